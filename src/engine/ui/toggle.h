// Toggle and ToggleGroup: an on/off selectable, and a set of toggles of which
// at most one is on.
//
// A click while interactable flips isOn. Every change (from a click or from
// SetIsOn) raises onValueChanged with the new value and runs the persistent
// handlers ("onValueChanged"; CallArgument::Dynamic passes the new value).
// `graphic` (the check mark) is shown while on and hidden while off, through
// its tint's alpha. With a group, turning one toggle on turns the group's
// others off; without allowSwitchOff the last one on cannot be clicked off.
#pragma once

#include <vector>

#include "engine/core/event.h"
#include "engine/ui/selectable.h"

namespace kvx {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    bool isOn = true;
    Ref<Graphic> graphic;
    Ref<ToggleGroup> group;
    std::vector<PersistentCall> onValueChangedCalls;   // "onValueChanged" in scene data
    Event<bool> onValueChanged;

    static void RegisterType(TypeBuilder<Toggle>& t);

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);                 // notifies on change
    void SetIsOnWithoutNotify(bool value);

    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Set(bool value, bool notify);
    void ShowGraphic();
    Ref<ToggleGroup> registeredGroupRef;
};

class ToggleGroup final : public Component {
public:
    bool allowSwitchOff = false;
    static void RegisterType(TypeBuilder<ToggleGroup>& t);

    bool AnyTogglesOn() const;
    Toggle* FirstActiveToggle() const;

    // Toggle plumbing.
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyToggleOn(Toggle* t, bool notify);
    size_t ToggleCount() const { return toggles.size(); }

private:
    std::vector<Ref<Toggle>> toggles;
};

} // namespace kvx
