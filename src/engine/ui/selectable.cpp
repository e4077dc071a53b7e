/*
 * Turns pointer events and interactability into a visual state, and clicks into calls. The pointer
 * handlers just set flags; Update derives the state from them, and a change starts a fade that
 * later updates carry to the target graphic's tint. OnEnable and OnDisable bypass the fade and set
 * the tint at once. Button adds a click path that ends in Press, which code can also call
 * directly.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

void ColorBlock::RegisterFields(FieldBuilder<ColorBlock>& f) {
    f.Field("normalColor", &ColorBlock::normalColor);
    f.Field("highlightedColor", &ColorBlock::highlightedColor);
    f.Field("pressedColor", &ColorBlock::pressedColor);
    f.Field("disabledColor", &ColorBlock::disabledColor);
    f.Field("colorMultiplier", &ColorBlock::colorMultiplier);
    f.Field("fadeDuration", &ColorBlock::fadeDuration);
}

bool Selectable::IsInteractable() const {
    if (!interactable || !IsActiveAndEnabled()) return false;
    const RectTransform* rt = GetComponent<RectTransform>();
    return !rt || rt->GroupsAllowInteraction();
}

SelectionState Selectable::CurrentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    // Pressed needs both flags, so dragging off a held element shows Normal and dragging back
    // shows Pressed again.
    if (pointerDown && pointerInside) return SelectionState::Pressed;
    if (pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

Color Selectable::TargetTint(SelectionState s) const {
    Color c;
    switch (s) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    const float m = colors.colorMultiplier;
    // Just the upper end is limited: with a multiplier of 1.5, 0.78 becomes 1.17 and is cut to
    // 1.0, while an alpha of 0.5 becomes 0.75.
    return {std::min(c.r * m, 1.0f), std::min(c.g * m, 1.0f), std::min(c.b * m, 1.0f), std::min(c.a * m, 1.0f)};
}

void Selectable::StartFade(SelectionState s, bool instant) {
    shownState = s;
    hasShownState = true;
    Graphic* g = TargetGraphic();
    fadeTo = TargetTint(s);
    // Starting from the tint now on the graphic lets a fade that is interrupted halfway go on
    // without a jump.
    fadeFrom = g ? g->Tint() : fadeTo;
    fadeElapsed = 0.0f;
    fadeLength = instant ? 0.0f : std::max(colors.fadeDuration, 0.0f);
    // Update skips a zero-length fade, so the tint has to be set here.
    if (g && fadeLength == 0.0f) g->SetTint(fadeTo);
}

void Selectable::OnEnable() { StartFade(CurrentState(), true); }

void Selectable::OnDisable() {
    pointerInside = false;
    pointerDown = false;
    // A disabled component clears its state at once: the graphic shows the normal colour.
    if (Graphic* g = TargetGraphic()) g->SetTint(TargetTint(SelectionState::Normal));
    hasShownState = false;
}

void Selectable::Update() {
    const SelectionState s = CurrentState();
    if (!hasShownState || s != shownState) StartFade(s, !hasShownState);
    // Entered only with a positive fadeLength, so the division below cannot be by zero. Without a
    // world the fade holds still.
    if (fadeElapsed < fadeLength) {
        World* w = World::TryGet();
        fadeElapsed = std::min(fadeLength, fadeElapsed + (w ? w->time.unscaledDeltaTime : 0.0f));
        if (Graphic* g = TargetGraphic()) g->SetTint(Color::Lerp(fadeFrom, fadeTo, fadeElapsed / fadeLength));
    }
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pointerDown = true;
}

void Selectable::OnPointerUp(PointerEventData&) { pointerDown = false; }
// Recorded even while not interactable, so an element made interactable under a resting pointer
// turns Highlighted without a new event.
void Selectable::OnPointerEnter(PointerEventData&) { pointerInside = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside = false; }

// Button ------------------------------------------------------------------------

void Button::RegisterType(TypeBuilder<Button>& t) {
    RegisterSelectableFields(t);
    t.Field("onClick", &Button::onClickCalls);
    t.Method("Press", &Button::Press);
}

void Button::Press() {
    if (!IsInteractable()) return;
    // Counted before the handlers run, so a handler that reads ClickCount sees this click
    // included.
    ++clicks;
    onClick.Raise();
    InvokeAll(onClickCalls, {}, Owner() ? std::string_view(Owner()->Name()) : std::string_view("button"));
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

} // namespace kvx
