// EventTrigger: forwards pointer down, up and click on its element to
// persistent handlers from scene data, and to code handlers.
//
//   {"type": "EventTrigger", "pointerDown": [CALL, ...], "pointerUp": [...], "pointerClick": [...]}
//
// CALL is a PersistentCall (persistent_call.h). It receives the events as the
// nearest handler of each kind upward from the hit element, like a button.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/ui/persistent_call.h"
#include "engine/ui/pointer_events.h"

namespace kvx {

class EventTrigger final : public Component,
                           public IPointerDownHandler,
                           public IPointerUpHandler,
                           public IPointerClickHandler {
public:
    std::vector<PersistentCall> pointerDown;
    std::vector<PersistentCall> pointerUp;
    std::vector<PersistentCall> pointerClick;
    Event<const PointerEventData&> onPointerDown, onPointerUp, onPointerClick;

    static void RegisterType(TypeBuilder<EventTrigger>& t);

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
};

} // namespace kvx
