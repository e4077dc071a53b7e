// Slider: a value between minValue and maxValue, shown by a fill rect and a
// handle rect and set by pressing and dragging.
//
// The fill's anchors span from the start edge to the value along the slider's
// direction (if the fill holds a filled Image, its fillAmount is set instead
// and its anchors cover the whole area); the handle's anchors sit at the value.
// A press sets the value where the pointer is and drags at once (no drag
// threshold); the value follows the pointer across the handle's parent rect
// (else the fill's parent, else the slider's own rect). wholeNumbers rounds.
// Every change raises onValueChanged and runs the persistent handlers
// ("onValueChanged"; CallArgument::Dynamic passes the new value).
#pragma once

#include <vector>

#include "engine/core/event.h"
#include "engine/ui/selectable.h"

namespace kvx {

class RectTransform;

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IDragHandler {
public:
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    float value = 0.0f;
    std::vector<PersistentCall> onValueChangedCalls;   // "onValueChanged" in scene data
    Event<float> onValueChanged;

    static void RegisterType(TypeBuilder<Slider>& t);

    float Value() const;                       // clamped (and rounded) as shown
    void SetValue(float v);                    // notifies on change
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float n);
    int Axis() const { return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1; }
    bool Reversed() const { return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom; }

    // Applies the value to the fill and handle rects (the UI pass sees it at once).
    void UpdateVisuals();

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEnable() override;
    void Update() override;

private:
    float ClampValue(float v) const;
    void Set(float v, bool notify);
    void DragTo(const PointerEventData& e);
};

} // namespace kvx
