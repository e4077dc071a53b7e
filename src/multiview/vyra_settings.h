// VyraSettings: the display's user-visible choices (profile, state id,
// decorators, antialiasing), on an object "Vyrascope.VyraSettings" of their
// own. They live while the app runs; nothing stores them.
//
// AntiAliasingHelper: the antialiasing choices, 1, 2, 4 and 8 samples.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "multiview/vyra_state.h"

namespace kvx::vyra {

class VyraSettings final : public Component {
public:
    static constexpr const char* kObjectName = "Vyrascope.VyraSettings";

    std::string _profileStubName = "GRATING_4X4";
    VyraStateDecorators _decorators;
    std::string _vyraStateId = "HPO";
    int _antiAliasing = 1;

    static void RegisterType(TypeBuilder<VyraSettings>& t);
    std::string ToString() const;
};

struct AntiAliasingHelper {
    static std::vector<int> Values() { return {1, 2, 4, 8}; }
    static std::vector<std::string> NamedValues() { return {"None", "2 samples", "4 samples", "8 samples"}; }
    // The value of the first name equal to name (case-sensitive), or none.
    static std::optional<int> GetValue(const std::string& name);
};

} // namespace kvx::vyra
