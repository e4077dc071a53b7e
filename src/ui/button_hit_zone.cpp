/*
 * Builds an enlarged touch area as a child object and passes its pointer events back to the
 * button. Awake fixes the size through ZoneSize, finds or creates the child, lays out its rect and
 * then hooks three callbacks to its EventTrigger. Each callback goes through Forward, which runs
 * the matching handler interface on the button's object, so the button reacts as it would to a
 * direct hit.
 */
#include "ui/button_hit_zone.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

namespace {

// Hands a pointer event to the handlers of one kind on `target`, as if it
// had been hit there.
template <typename H, typename F>
void Forward(SceneObject* target, const PointerEventData& e, F call) {
    // Handlers take a mutable event while the trigger hands out a const one, so they work on a
    // copy and their changes do not reach the trigger's event.
    PointerEventData copy = e;
    ExecuteOn<H>(target, [&](H& h) { call(h, copy); });
}

} // namespace

void ButtonHitZone::RegisterType(TypeBuilder<ButtonHitZone>& t) {
    t.Field("width", &ButtonHitZone::width);
    t.Field("height", &ButtonHitZone::height);
}

glm::vec2 ButtonHitZone::ZoneSize() const {
    glm::vec2 own{0.0f};
    if (RectTransform* rt = GetComponent<RectTransform>()) {
        // The rect is recalculated first, since Size is read right after it.
        rt->Recalculate();
        own = rt->Size();
    }
    // Each axis is raised on its own: fields of 80 x 20 on a 50 x 40 button give 80 x 40.
    return {std::max(width, own.x), std::max(height, own.y)};
}

void ButtonHitZone::Awake() {
    SceneObject* button = Owner();
    if (!button) return;
    const glm::vec2 size = ZoneSize();
    width = size.x;
    height = size.y;
    // A copied button (a template's clone) brings the zone along; reuse it.
    SceneObject* child = button->FindChild(kChildName);
    if (!child) child = button->CreateChild(kChildName);
    zone = Ref<SceneObject>(child);
    child->GetTransform()->SetLocalPosition(glm::vec3(0.0f));
    child->GetTransform()->SetLocalScale(glm::vec3(1.0f));
    RectTransform* rt = child->GetComponent<RectTransform>();
    if (!rt) rt = child->AddComponent<RectTransform>();
    // With both anchors on the same point, sizeDelta is the full size of the zone and not an
    // offset from the parent's size.
    rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0.5f);
    rt->anchoredPosition = glm::vec2(0.0f);
    rt->sizeDelta = size;
    if (!child->GetComponent<EmptyGraphic>()) child->AddComponent<EmptyGraphic>()->raycastTarget = true;
    EventTrigger* trigger = child->GetComponent<EventTrigger>();
    if (!trigger) trigger = child->AddComponent<EventTrigger>();
    Ref<SceneObject> target(button);
    trigger->onPointerDown.Add([target](const PointerEventData& e) {
        Forward<IPointerDownHandler>(target.Get(), e, [](IPointerDownHandler& h, PointerEventData& d) { h.OnPointerDown(d); });
    });
    trigger->onPointerUp.Add([target](const PointerEventData& e) {
        Forward<IPointerUpHandler>(target.Get(), e, [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
    });
    trigger->onPointerClick.Add([target](const PointerEventData& e) {
        Forward<IPointerClickHandler>(target.Get(), e, [](IPointerClickHandler& h, PointerEventData& d) { h.OnPointerClick(d); });
    });
}

} // namespace kvx
