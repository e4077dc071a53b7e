// LogicSystem: calls the managers' phases, always in the order of managerOrder.
#pragma once

#include <vector>

#include "core/manager.h"

namespace kvx {

class LogicSystem : public Component {
public:
    std::vector<Ref<Manager>> managerOrder;   // designer data; fixed for the life of the app

    void Awake() override;         // Initialize on every manager
    void Start() override;         // Startup on every manager, then releases start-up scratch memory
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;

    static void RegisterType(TypeBuilder<LogicSystem>& t);

private:
    std::vector<Manager*> live;    // resolved once at Awake; managers live as long as the system
};

} // namespace kvx
