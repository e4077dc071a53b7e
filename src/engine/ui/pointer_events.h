// Pointer events of the UI: the data each delivery carries and the handler
// interfaces components implement to receive them.
//
// The event system hits the topmost raycast-target graphic under a pointer
// and looks upward from its object (the object itself first) for the first
// object with an active, enabled component implementing the handler; every
// such component on that object receives the event.
//   down     the pointer went down over it
//   up       the pointer that went down over it went up (wherever it is now)
//   click    up over the same element that received the down, with no drag in between
//            that moved the press to another element
//   enter / exit   the pointer came over / left it (its children count as inside)
//   begin drag / drag / end drag   moves beyond the drag threshold while held
#pragma once

#include <glm/glm.hpp>

#include "engine/core/object.h"

namespace kvx {

class SceneObject;
class Graphic;

struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.0f};           // screen pixels, y down
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};
    double clickTime = 0.0;             // real time of the last press
    int clickCount = 0;                 // presses in a row on the same element
    Ref<Graphic> hit;                   // the graphic under the pointer now
    Ref<SceneObject> pointerEnter;      // the object the pointer is over
    Ref<SceneObject> pointerPress;      // the object that received the down (or will receive the click)
    Ref<SceneObject> rawPointerPress;   // the object hit when it went down
    Ref<SceneObject> pointerDrag;       // the object receiving drags
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;       // a down handler may clear it to drag at once (sliders)
};

class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };

} // namespace kvx
