// EventSystem and PointerInputModule: route the frame's pointers to the UI.
//
// Each frame (the event system's Update), while the event system is enabled
// and the input module on its object (if there is one) is enabled too:
//   the UI pass runs for the input screen size (UiSystem::UpdateLayout), then
//   every pointer of Input (touches, the mouse's left button) is hit-tested
//   against the enabled canvases (topmost raycast-target graphic: higher
//   sorting order first, then later in hierarchy order; pointer_events.h says
//   who receives what) and delivered: enter/exit, down, drag, up and click.
//   A pointer that goes down and up in one frame gives down, up and click.
//   The mouse without a button gives enter/exit only (hover), once it has moved.
// Disabling either component blocks all UI input: pointers held then are
// released without a click (up and exit go to what they pressed and entered).
//
// Harness support: ClickPath(path) aims a pointer at the centre of the
// element at a scene path and sends it down and up through Input, so the
// click arrives on the next frame by the ordinary route. It answers false,
// with a reason, when the element is not found, not active, not
// interactable, or when UI input is blocked or something else is on top.
//
// Cost: routing allocates nothing in the steady state; a hit test is
// O(graphics on the enabled canvases).
#pragma once

#include <array>
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/pointer_events.h"

namespace kvx {

class Graphic;
class SceneObject;

class PointerInputModule final : public Component {
public:
    static void RegisterType(TypeBuilder<PointerInputModule>&) {}
};

class EventSystem final : public Component {
public:
    float dragThreshold = 10.0f;              // pixels at 96 dpi; scaled by the screen's dpi

    static void RegisterType(TypeBuilder<EventSystem>& t);

    // The most recently enabled event system, or null.
    static EventSystem* Current();
    // ClickPath on the current event system; false with a reason when there is none.
    static bool Click(const std::string& scenePath, std::string* reason = nullptr);

    bool ClickPath(const std::string& scenePath, std::string* reason = nullptr);
    // Whether routing runs: this component and its input module enabled.
    bool IsRouting() const;
    // Whether a pointer (by id; -1: any) is over a UI element now.
    bool IsPointerOverUi(int pointerId = -1) const;

    // Routes this frame's pointers; the world calls it every frame.
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

    static constexpr int kClickPointerId = 900;   // the pointer ClickPath uses

private:
    struct PointerState {
        bool used = false;
        bool seenThisFrame = false;
        PointerEventData data;
    };
    PointerState* StateFor(int id);
    void Process(PointerState& s, bool pressed, bool held, bool released, const glm::vec2& position,
                 const glm::vec2& delta, double now);
    void EnterExit(PointerEventData& e, SceneObject* target);
    void ReleaseAll();
    float DragThresholdPixels() const;

    std::array<PointerState, 12> pointers{};
    PointerState hover;                       // the mouse without a button
    glm::vec2 lastMouse{0.0f};
    bool mouseMoved = false;
    bool wasRouting = false;
    uint64_t enableOrder = 0;
};

// Delivery helpers: the first object from `start` upward with an active,
// enabled component implementing H, and calling every such component on one object.
template <typename H> SceneObject* FindHandlerUpward(SceneObject* start);
template <typename H, typename F> bool ExecuteOn(SceneObject* target, F&& call);

} // namespace kvx

#include "engine/core/scene_object.h"

namespace kvx {

template <typename H>
SceneObject* FindHandlerUpward(SceneObject* start) {
    for (SceneObject* o = start; o; o = o->Parent()) {
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components())
            if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
    return nullptr;
}

template <typename H, typename F>
bool ExecuteOn(SceneObject* target, F&& call) {
    if (!target || !target->ActiveInHierarchy()) return false;
    bool any = false;
    // By index: a handler may add components; the ones added are not called now.
    const size_t n = target->Components().size();
    for (size_t i = 0; i < n && i < target->Components().size(); ++i) {
        Component* c = target->Components()[i].get();
        if (!c->IsActiveAndEnabled()) continue;
        if (H* h = dynamic_cast<H*>(c)) {
            call(*h);
            any = true;
        }
    }
    return any;
}

} // namespace kvx
