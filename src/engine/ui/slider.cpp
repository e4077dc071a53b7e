/*
 * Keeps a number within its limits and mirrors it into the anchors of two rects. Pointer input
 * goes from DragTo through SetNormalizedValue and SetValue to Set, which stores, redraws and then
 * notifies. Update applies the value again and reads it through Value, so a field written directly
 * is displayed clamped, though without a notification.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

void Slider::RegisterType(TypeBuilder<Slider>& t) {
    RegisterSelectableFields(t);
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
    t.Field("direction", &Slider::direction);
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    t.Field("value", &Slider::value);
    t.Field("onValueChanged", &Slider::onValueChangedCalls);
    t.Method("SetValue", &Slider::SetValue);
}

float Slider::ClampValue(float v) const {
    // std::clamp needs its low bound first, so the limits are sorted to let minValue exceed
    // maxValue.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

float Slider::Value() const { return ClampValue(value); }

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
    const float nv = ClampValue(v);
    const bool changed = nv != value;
    value = nv;
    // The value and the rects are up to date before the handlers run, so a handler that reads them
    // sees the new state, and one that sets the same value again raises no further event.
    UpdateVisuals();
    if (changed && notify) {
        onValueChanged.Raise(value);
        InvokeAll(onValueChangedCalls, MethodArg(value), Owner() ? std::string_view(Owner()->Name()) : "slider");
    }
}

float Slider::NormalizedValue() const {
    if (minValue == maxValue) return 0.0f;
    // Also works for reversed limits: from 10 to 0, a value of 7.5 gives (7.5 - 10) / (0 - 10) =
    // 0.25.
    return std::clamp((Value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

// The cross axis keeps anchors 0 to 1. With n = 0.25, a left-to-right fill spans 0 to 0.25 and its
// handle sits at 0.25; right-to-left, the fill spans 0.75 to 1 and the handle sits at 0.75.
void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float n = NormalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        glm::vec2 aMin(0.0f), aMax(1.0f);
        Image* image = fill->GetComponent<Image>();
        if (image && image->type == ImageType::Filled) {
            image->fillAmount = n;
        } else if (Reversed()) {
            aMin[axis] = 1.0f - n;
        } else {
            aMax[axis] = n;
        }
        fill->anchorMin = aMin;
        fill->anchorMax = aMax;
    }
    if (RectTransform* handle = handleRect.Get()) {
        glm::vec2 aMin(0.0f), aMax(1.0f);
        aMin[axis] = aMax[axis] = Reversed() ? 1.0f - n : n;
        handle->anchorMin = aMin;
        handle->anchorMax = aMax;
    }
}

void Slider::DragTo(const PointerEventData& e) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get(); h && h->Owner()->Parent())
        area = h->Owner()->Parent()->GetComponent<RectTransform>();
    if (!area)
        if (RectTransform* f = fillRect.Get(); f && f->Owner()->Parent())
            area = f->Owner()->Parent()->GetComponent<RectTransform>();
    if (!area) area = GetComponent<RectTransform>();
    if (!area) return;
    Canvas* canvas = area->RootCanvas();
    if (!canvas) return;
    const glm::vec2 local = area->CanvasToLocalPoint(canvas->ScreenToCanvas(e.position));
    const Rect r = area->GetRect();
    const int axis = Axis();
    const float size = axis == 0 ? r.width : r.height;
    if (size <= 0.0f) return;
    // Measured from the rect's own start edge: r.x = -100, width 200 and a local x of 50 give 150
    // / 200 = 0.75, which becomes 0.25 when reversed.
    const float t = std::clamp((local[axis] - (axis == 0 ? r.x : r.y)) / size, 0.0f, 1.0f);
    SetNormalizedValue(Reversed() ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    e.useDragThreshold = false;
    DragTo(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (!IsInteractable()) return;
    DragTo(e);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    value = ClampValue(value);
    UpdateVisuals();
}

void Slider::Update() {
    Selectable::Update();
    UpdateVisuals();   // the value may have been set as a field
}

} // namespace kvx
