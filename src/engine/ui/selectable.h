// Selectable and Button: interactive elements with colour states.
//
// A selectable tints its target graphic (default: the graphic on its own
// object) by state, fading over colors.fadeDuration seconds of unscaled time:
//   disabled     not interactable (a disabled component shows normal: it
//                clears its state and stops updating)
//   pressed      a pointer went down on it and is still over it
//   highlighted  a pointer is over it
//   normal       otherwise
// The tint multiplies the graphic's own colour (Graphic::Tint), so code that
// sets the colour keeps its value. A non-interactable selectable still
// catches the pointer (what lies below does not get it) but does nothing.
//
// Button: on a click while interactable, raises onClick (code handlers) and
// then runs its persistent handlers from scene data ("onClick").
#pragma once

#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/persistent_call.h"
#include "engine/ui/pointer_events.h"

namespace kvx {

class Graphic;

struct ColorBlock {
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;           // seconds, unscaled
    static void RegisterFields(FieldBuilder<ColorBlock>& f);
};

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3 };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    // Designer data ---------------------------------------------------------
    bool interactable = true;
    Ref<Graphic> targetGraphic;          // null: the graphic on this object
    ColorBlock colors;

    template <typename T> static void RegisterSelectableFields(TypeBuilder<T>& t) {
        t.Field("interactable", &Selectable::interactable);
        t.Field("targetGraphic", &Selectable::targetGraphic);
        t.Field("colors", &Selectable::colors);
    }

    // Interactable, enabled and allowed by the enclosing canvas groups.
    bool IsInteractable() const;
    void SetInteractable(bool value) { interactable = value; }
    SelectionState CurrentState() const;
    Graphic* TargetGraphic() const;
    bool IsPointerInside() const { return pointerInside; }
    bool IsPointerDown() const { return pointerDown; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Color TargetTint(SelectionState s) const;
    void StartFade(SelectionState s, bool instant);
    bool pointerInside = false;
    bool pointerDown = false;
    SelectionState shownState = SelectionState::Normal;
    bool hasShownState = false;
    Color fadeFrom, fadeTo;
    float fadeElapsed = 0.0f, fadeLength = 0.0f;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    std::vector<PersistentCall> onClickCalls;   // "onClick" in scene data
    Event<> onClick;                            // code handlers, raised before the persistent ones

    static void RegisterType(TypeBuilder<Button>& t);

    // A click now, as the event system gives it: nothing when not interactable.
    void Press();
    int ClickCount() const { return clicks; }   // clicks delivered, for tests and stats

    void OnPointerClick(PointerEventData& e) override;

private:
    int clicks = 0;
};

} // namespace kvx
