// ScreenResolutionNotifier: raises OnResolutionChanged on the first frame and
// whenever the screen's size changes. One per process, on an object of its own.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"

namespace kvx::vyra {

class ScreenResolutionNotifier final : public Component {
public:
    static constexpr const char* kObjectName = "ScreenResolutionNotifier";
    static ScreenResolutionNotifier* Instance();   // made on first use
    static void RegisterType(TypeBuilder<ScreenResolutionNotifier>&) {}

    Event<glm::vec2> OnResolutionChanged;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    glm::vec2 _prevResolution{0.0f};
    bool duplicate = false;
};

} // namespace kvx::vyra
