/*
 * Each pointer handler raises its code event first and then invokes the matching persistent calls
 * with the owner's name, so code subscribers run before the calls set up in scene data.
 */
#include "engine/ui/event_trigger.h"

#include "engine/core/scene_object.h"

namespace kvx {

void EventTrigger::RegisterType(TypeBuilder<EventTrigger>& t) {
    t.Field("pointerDown", &EventTrigger::pointerDown);
    t.Field("pointerUp", &EventTrigger::pointerUp);
    t.Field("pointerClick", &EventTrigger::pointerClick);
}

void EventTrigger::OnPointerDown(PointerEventData& e) {
    onPointerDown.Raise(e);
    InvokeAll(pointerDown, {}, Owner()->Name());
}

void EventTrigger::OnPointerUp(PointerEventData& e) {
    onPointerUp.Raise(e);
    InvokeAll(pointerUp, {}, Owner()->Name());
}

void EventTrigger::OnPointerClick(PointerEventData& e) {
    onPointerClick.Raise(e);
    InvokeAll(pointerClick, {}, Owner()->Name());
}

} // namespace kvx
