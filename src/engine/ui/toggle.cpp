/*
 * Keeps an on/off state, shows it through a graphic's alpha and lets a group switch its other
 * members off. Clicks and both setters end in one change routine, which checks whether the group
 * refuses, stores the value, has the group turn the others off, then updates the graphic and
 * notifies. Enabling adds a toggle to its group's list; disabling takes it out.
 */
#include "engine/ui/toggle.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"

namespace kvx {

void Toggle::RegisterType(TypeBuilder<Toggle>& t) {
    RegisterSelectableFields(t);
    t.Field("isOn", &Toggle::isOn);
    t.Field("graphic", &Toggle::graphic);
    t.Field("group", &Toggle::group);
    t.Field("onValueChanged", &Toggle::onValueChangedCalls);
    t.Method("SetIsOn", &Toggle::SetIsOn);
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
    if (isOn == value) return;
    ToggleGroup* g = group.Get();
    // The last toggle on in a group that must keep one on stays on.
    if (!value && g && g->IsActiveAndEnabled() && !g->allowSwitchOff && IsActiveAndEnabled()) {
        if (g->FirstActiveToggle() == this) return;
    }
    // Stored before the group is told, so handlers of toggles going off already see this one on.
    // With A on and B clicked in an active group, A raises false, then B raises true.
    isOn = value;
    if (value && g && g->IsActiveAndEnabled()) g->NotifyToggleOn(this, notify);
    ShowGraphic();
    if (notify) {
        onValueChanged.Raise(isOn);
        InvokeAll(onValueChangedCalls, MethodArg(isOn), Owner() ? std::string_view(Owner()->Name()) : "toggle");
    }
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.Get()) {
        Color t = g->Tint();
        // Replaces the tint's own alpha with 1 or 0; red, green and blue are kept.
        t.a = isOn ? 1.0f : 0.0f;
        g->SetTint(t);
    }
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    SetIsOn(!isOn);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group.Get()) {
        g->Register(this);
        // Remembered so that OnDisable leaves the group joined here, even if the group field has
        // changed since.
        registeredGroupRef = g;
        // Joining a group that already has one on: this one gives way.
        if (isOn && g->IsActiveAndEnabled()) g->NotifyToggleOn(this, false);
    }
    ShowGraphic();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = registeredGroupRef.Get()) g->Unregister(this);
    registeredGroupRef.Reset();
    Selectable::OnDisable();
}

void Toggle::Update() {
    Selectable::Update();
    ShowGraphic();   // isOn may have been set as a field
}

// ToggleGroup -------------------------------------------------------------------

void ToggleGroup::RegisterType(TypeBuilder<ToggleGroup>& t) { t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

void ToggleGroup::Register(Toggle* t) {
    for (const auto& r : toggles)
        if (r.Get() == t) return;
    toggles.emplace_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
    std::erase_if(toggles, [t](const Ref<Toggle>& r) { return r.Get() == t || !r; });
}

bool ToggleGroup::AnyTogglesOn() const { return FirstActiveToggle() != nullptr; }

Toggle* ToggleGroup::FirstActiveToggle() const {
    for (const auto& r : toggles)
        if (Toggle* t = r.Get(); t && t->isOn && t->IsActiveAndEnabled()) return t;
    return nullptr;
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
    // With A first in the list and B just set on, FirstActiveToggle still returns A, so A would
    // refuse to go off while allowSwitchOff is false.
    const bool old = allowSwitchOff;
    allowSwitchOff = true;   // turning the others off must not be refused
    // Handlers run by SetIsOn may enable another toggle and grow the list; an index survives that,
    // an iterator might not.
    for (size_t i = 0; i < toggles.size(); ++i) {
        Toggle* t = toggles[i].Get();
        if (!t || t == on || !t->isOn) continue;
        if (notify)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = old;
}

} // namespace kvx
