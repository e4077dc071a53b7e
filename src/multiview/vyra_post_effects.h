// The rig's post-effects controller, seen from the rig: the component that
// copies the host camera's image effects onto every view camera (the host no
// longer renders, so effects left on it would never run). The rig adds the
// component type registered under kTypeName when a state is applied and
// removes it when the rig is disabled or the display controller is gone.
#pragma once

namespace kvx::vyra {

class IVyraPostEffectsController {
public:
    static constexpr const char* kTypeName = "VyraPostEffectsController";
    virtual ~IVyraPostEffectsController() = default;
    virtual void ForceUpdate() = 0;      // copy the effects again now
    virtual void RestoreEffects() = 0;   // take the copies off the views
    virtual void Step() = 0;             // the per-frame step, run at once after adding
};

} // namespace kvx::vyra
