// Manager: base of every long-lived piece of game logic.
//
// Managers are not driven by the engine's per-frame calls but by LogicSystem,
// which calls each phase on every manager in its list order. Each manager
// type has a static Instance, assigned first thing in its Initialize.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Manager : public Component {
public:
    virtual void Initialize() {}   // once, when the LogicSystem object is created
    virtual void Startup() {}      // once, before the first frame; every Initialize has run
    virtual void FixedTick() {}    // every fixed step
    virtual void Tick() {}         // every frame
    virtual void LateTick() {}     // every frame, after all per-frame updates

    static void RegisterType(TypeBuilder<Manager>&) {}
};

} // namespace kvx
