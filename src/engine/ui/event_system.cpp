/*
 * Turns the pointers that Input reports into enter, exit, press, click and drag calls on UI
 * objects. Update passes each pointer to Process, which lays out the UI, raycasts at the position
 * and then handles hover, press, drag and release in that order. The state between frames lives in
 * one PointerState per pointer: hover for the mouse, a slot for each other pointer. When routing
 * stops, ReleaseAll ends whatever is under way. Click takes an object path and feeds a press and
 * release into Input instead of calling handlers itself.
 */
#include "engine/ui/event_system.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace kvx {

namespace {
constexpr double kMultiClickSeconds = 0.3;

// An object counts as under itself, and a null object is under nothing. EnterExit and ClickPath
// both rely on the first rule.
bool IsUnder(const SceneObject* o, const SceneObject* ancestor) {
    for (; o; o = o->Parent())
        if (o == ancestor) return true;
    return false;
}
} // namespace

void EventSystem::RegisterType(TypeBuilder<EventSystem>& t) { t.Field("dragThreshold", &EventSystem::dragThreshold); }

EventSystem* EventSystem::Current() {
    World* w = World::TryGet();
    UiSystem* ui = w ? w->FindModule<UiSystem>() : nullptr;
    return ui ? ui->CurrentEventSystem() : nullptr;
}

// On false, the reason, if the caller wants one, says what stood in the way.
bool EventSystem::Click(const std::string& path, std::string* reason) {
    EventSystem* es = Current();
    if (!es) {
        // A disabled event system is not current, so say that it blocks rather than that none exists.
        if (World* w = World::TryGet(); w && w->FindObjectOfType<EventSystem>(true)) {
            if (reason) *reason = "UI input is blocked: the event system is disabled";
        } else if (reason) {
            *reason = "there is no event system";
        }
        return false;
    }
    return es->ClickPath(path, reason);
}

// Taking the current mouse position as the starting point keeps a resting mouse from counting as
// moved in the first Update.
void EventSystem::OnEnable() {
    UiSystem::Get().AddEventSystem(this);
    World& w = World::Get();
    lastMouse = w.FindModule<Input>() ? w.FindModule<Input>()->MousePosition() : glm::vec2(0.0f);
}

void EventSystem::OnDisable() {
    // Done before removal, so the closing events go out while this event system is still
    // registered.
    ReleaseAll();
    if (World* w = World::TryGet())
        if (UiSystem* ui = w->FindModule<UiSystem>()) ui->RemoveEventSystem(this);
}

// A PointerInputModule on the same object acts as a switch: when it is disabled, input is blocked
// although the event system stays enabled. Without such a module, being enabled is enough.
bool EventSystem::IsRouting() const {
    if (!IsActiveAndEnabled()) return false;
    if (auto* module = GetComponent<PointerInputModule>()) return module->IsActiveAndEnabled();
    return true;
}

// Keeps the threshold about the same physical distance on every screen: a dragThreshold of 10 at
// twice the default DPI gives 20 pixels.
float EventSystem::DragThresholdPixels() const {
    World* w = World::TryGet();
    Input* in = w ? w->FindModule<Input>() : nullptr;
    const float dpi = in ? in->Dpi() : Input::kDefaultDpi;
    return dragThreshold * dpi / Input::kDefaultDpi;
}

// A negative id asks about any pointer. The answer is the hit of the last Process call, not a new
// raycast.
bool EventSystem::IsPointerOverUi(int pointerId) const {
    if (pointerId < 0 || pointerId == Input::kMousePointer)
        if (hover.data.hit) return true;
    for (const auto& s : pointers)
        if (s.used && (pointerId < 0 || s.data.pointerId == pointerId) && s.data.hit) return true;
    return false;
}

// The scan goes on after finding a free slot, because a later slot may already belong to this id;
// taking the free one at once would split one finger over two states. A newly taken slot starts
// with clean data.
EventSystem::PointerState* EventSystem::StateFor(int id) {
    if (id == Input::kMousePointer) return &hover;
    PointerState* free = nullptr;
    for (auto& s : pointers) {
        if (s.used && s.data.pointerId == id) return &s;
        if (!s.used && !free) free = &s;
    }
    if (!free) return nullptr;   // more touches than slots: the extra ones are not routed
    free->used = true;
    free->data = PointerEventData{};
    free->data.pointerId = id;
    return free;
}

// Only objects whose state changes are told, innermost first, exits before enters. Moving from A
// to its sibling B under P calls exit on A and enter on B, and P hears nothing. Moving from a
// child to its parent only exits the child. A null target exits the whole chain up to the root.
void EventSystem::EnterExit(PointerEventData& e, SceneObject* target) {
    SceneObject* old = e.pointerEnter.Get();
    if (old == target) return;
    // The nearest object that holds both: neither it nor its ancestors change.
    SceneObject* common = nullptr;
    for (SceneObject* a = old; a; a = a->Parent())
        if (target && IsUnder(target, a)) {
            common = a;
            break;
        }
    for (SceneObject* o = old; o && o != common; o = o->Parent())
        ExecuteOn<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    // Set between the two loops: exit handlers still find the old object in the event data, enter
    // handlers the new one.
    e.pointerEnter = target;
    for (SceneObject* o = target; o && o != common; o = o->Parent())
        ExecuteOn<IPointerEnterHandler>(o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void EventSystem::Process(PointerState& s, bool pressed, bool held, bool released, const glm::vec2& position,
                          const glm::vec2& delta, double now) {
    PointerEventData& e = s.data;
    e.position = position;
    e.delta = delta;
    // A fresh pass per pointer: the handlers of the previous one may have changed the UI.
    UiSystem& ui = UiSystem::Get();
    ui.UpdateLayout();
    Graphic* g = ui.Raycast(position);
    e.hit = g;
    SceneObject* hitObj = g ? g->Owner() : nullptr;
    // Handlers may destroy objects: keep a handle to what was hit.
    Ref<SceneObject> hitRef(hitObj);

    // The press block stands before the release block, so a call with both flags set still makes a
    // complete click.
    if (pressed) {
        e.pressPosition = position;
        e.eligibleForClick = true;
        e.dragging = false;
        // Reset before OnPointerDown runs, so a handler can switch the threshold off there for
        // this press.
        e.useDragThreshold = true;
        EnterExit(e, hitRef.Get());
        SceneObject* press = FindHandlerUpward<IPointerDownHandler>(hitRef.Get());
        ExecuteOn<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
        // An object that takes clicks but not presses is still recorded as pressed; otherwise the
        // comparison on release could not match it.
        if (!press) press = FindHandlerUpward<IPointerClickHandler>(hitRef.Get());
        if (press && e.pointerPress.Get() == press && now - e.clickTime < kMultiClickSeconds)
            ++e.clickCount;
        else
            e.clickCount = 1;
        e.clickTime = now;
        e.pointerPress = press;
        e.rawPointerPress = hitRef.Get();
        e.pointerDrag = FindHandlerUpward<IDragHandler>(hitRef.Get());
    } else {
        EnterExit(e, hitRef.Get());
    }

    // Release is included so that the last movement of a stroke still reaches the drag handler. A
    // pointer that holds still sends no drag events.
    if ((held || released) && delta != glm::vec2(0.0f)) {
        if (SceneObject* drag = e.pointerDrag.Get()) {
            // The distance is measured straight from the press point, not summed over frames:
            // pressed at (100, 100) and now at (106, 108) is 10 pixels, which starts a drag at a
            // threshold of 10. OnBeginDrag still sees dragging as false.
            if (!e.dragging &&
                (!e.useDragThreshold || glm::length(position - e.pressPosition) >= DragThresholdPixels())) {
                ExecuteOn<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
                e.dragging = true;
            }
            if (e.dragging) {
                SceneObject* press = e.pointerPress.Get();
                // When the pressed object is itself the drag target, this is skipped, so a drag on
                // it can still end in a click.
                if (press && press != e.pointerDrag.Get()) {
                    // Dragging something else than what was pressed: the press ends without a click.
                    ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                    e.eligibleForClick = false;
                    e.pointerPress.Reset();
                    e.rawPointerPress.Reset();
                }
                ExecuteOn<IDragHandler>(e.pointerDrag.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
            }
        }
    }

    if (released) {
        SceneObject* press = e.pointerPress.Get();
        ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        // Looks up the click handler under the release point. Pressing A and letting go over B
        // gives A its pointer up but no click to either.
        SceneObject* clickHandler = FindHandlerUpward<IPointerClickHandler>(hitRef.Get());
        if (press && press == clickHandler && e.eligibleForClick)
            ExecuteOn<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
        if (e.dragging)
            ExecuteOn<IEndDragHandler>(e.pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
        e.pointerPress.Reset();
        e.rawPointerPress.Reset();
        e.pointerDrag.Reset();
        e.eligibleForClick = false;
        e.dragging = false;
        // The mouse keeps its hover state after a release, as it still points at something. A
        // finger gives its slot back for the next touch.
        if (e.pointerId != Input::kMousePointer) {
            EnterExit(e, nullptr);   // a finger that lifts is over nothing
            e.hit.Reset();
            s.used = false;
        }
    }
}

// Objects get their pointer up, drag end and exit, but no click, so none stays stuck as pressed or
// hovered. The data is then wiped except for the id, which hover needs to remain the mouse's
// state.
void EventSystem::ReleaseAll() {
    auto release = [this](PointerState& s) {
        PointerEventData& e = s.data;
        ExecuteOn<IPointerUpHandler>(e.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        if (e.dragging) ExecuteOn<IEndDragHandler>(e.pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
        EnterExit(e, nullptr);
        const int id = e.pointerId;
        e = PointerEventData{};
        e.pointerId = id;
        s.used = false;
    };
    for (auto& s : pointers)
        if (s.used) release(s);
    release(hover);
    wasRouting = false;
}

void EventSystem::Update() {
    if (!IsRouting()) {
        // wasRouting makes this happen once, on the first Update after routing stops.
        if (wasRouting) ReleaseAll();
        return;
    }
    wasRouting = true;
    World& w = World::Get();
    Input& in = w.Module<Input>();
    const double now = w.time.realtimeSinceStartup;

    bool mouseInList = false;
    for (int i = 0; i < in.PointerCount(); ++i) {
        const Pointer& p = in.GetPointer(i);
        if (p.id == Input::kMousePointer) mouseInList = true;
        PointerState* s = StateFor(p.id);
        if (!s) continue;
        // A stroke that began while routing was off has no press here; it only moves the hover.
        Process(*s, p.pressed, p.held, p.released, p.position, p.delta, now);
        if (!IsRouting()) return;   // a handler blocked input
    }
    const glm::vec2 mouse = in.MousePosition();
    // The flag latches: a mouse that has not moved yet hovers nothing, but after its first
    // movement it is processed even while still, so hover follows UI that appears or moves beneath
    // it.
    if (mouse != lastMouse) mouseMoved = true;
    if (!mouseInList && mouseMoved) Process(hover, false, false, false, mouse, mouse - lastMouse, now);
    lastMouse = mouse;
}

// Every check comes before any input is sent, so a refused click has no effect on the pointers.
// True means the press and release were handed to Input, not that a handler has run.
bool EventSystem::ClickPath(const std::string& path, std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    World& w = World::Get();
    SceneObject* o = w.Find(path);
    if (!o) return fail("no object at '" + path + "'");
    if (!o->ActiveInHierarchy()) return fail("'" + path + "' is not active");
    if (!IsRouting()) return fail("UI input is blocked: the event system is disabled");
    if (auto* sel = o->GetComponent<Selectable>(); sel && !sel->IsInteractable())
        return fail("'" + path + "' is not interactable");
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt) return fail("'" + path + "' is not a UI element");
    UiSystem& ui = UiSystem::Get();
    // Both the centre and the raycast below depend on current rectangles, so layout has to come
    // first.
    ui.UpdateLayout();
    if (!rt->RootCanvas() || !rt->RootCanvas()->IsActiveAndEnabled())
        return fail("'" + path + "' is not under an enabled canvas");
    const glm::vec2 centre = rt->ScreenCenter();
    Graphic* hit = ui.Raycast(centre);
    if (!hit) return fail("nothing to hit at the centre of '" + path + "' (no raycast target)");
    // A hit on a child is fine, such as a label inside a button; anything outside the subtree
    // counts as covering it.
    if (!IsUnder(hit->Owner(), o))
        return fail("'" + path + "' is covered by '" + hit->Owner()->Path() + "'");
    // The search climbs from the object that was hit, so the handler may also sit above the named
    // object.
    if (!FindHandlerUpward<IPointerClickHandler>(hit->Owner()) && !FindHandlerUpward<IPointerDownHandler>(hit->Owner()))
        return fail("'" + path + "' has nothing that takes a click");
    Input& in = w.Module<Input>();
    const double now = w.time.realtimeSinceStartup;
    in.PointerDown(kClickPointerId, centre.x, centre.y, now);
    in.PointerUp(kClickPointerId, centre.x, centre.y, now);
    return true;
}

} // namespace kvx
