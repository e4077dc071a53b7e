/*
 * Passes a component's requests on to its owner object and to the current world, and does nothing,
 * or returns null or an empty name, when the one it needs is absent.
 */
#include "engine/core/component.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace kvx {

Transform* Component::GetTransform() const { return owner ? owner->GetTransform() : nullptr; }

const std::string& Component::Name() const {
    static const std::string empty;
    return owner ? owner->Name() : empty;
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // The flag is already stored, so under an inactive owner only the flag changes.
    if (!owner || !owner->ActiveInHierarchy() || destroyed) return;
    World* w = World::TryGet();
    if (!w) return;
    if (value)
        w->ActivateComponent(this);
    else
        w->DeactivateComponent(this);
}

void Component::StartRoutine(Routine routine) {
    if (World* w = World::TryGet()) w->AddRoutine(this, std::move(routine));
}

void Component::StopAllRoutines() {
    if (World* w = World::TryGet()) w->StopRoutines(this);
}

} // namespace kvx
