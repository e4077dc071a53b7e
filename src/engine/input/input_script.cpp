/*
 * Queues scripted keys, taps and drags and plays them into Input one step per beforeFrame call,
 * while flicks and swipes are handed to Input directly as finished gestures. The queueing calls
 * only append an entry; Feed walks keys, then taps, then drags, advances the state held in each
 * entry and erases the finished ones. Taps and drags draw their pointer ids from one shared
 * counter.
 */
#include "engine/input/input_script.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace kvx {

InputScript::InputScript() : InputScript(Input::Get()) {}

InputScript::InputScript(Input& in) : input(in) {
    hook = input.beforeFrame.Add([this](double now) { Feed(now); });
}

InputScript::~InputScript() {
    // A world tears its modules down newest first, so Input is still alive here.
    input.beforeFrame.Remove(hook);
}

InputScript& InputScript::Get() { return World::Get().Module<InputScript>(); }

void InputScript::Flick(SwipeDirection direction) {
    input.InjectGesture(GestureKind::Flick, direction, GestureSource::Script);
}

bool InputScript::Swipe(SwipeDirection direction) {
    if (direction != SwipeDirection::Left && direction != SwipeDirection::Right) {
        Log::Warning(Str("a swipe goes left or right, not ", SwipeDirectionName(direction), "; nothing injected"));
        return false;
    }
    input.InjectGesture(GestureKind::Swipe, direction, GestureSource::Script);
    return true;
}

bool InputScript::Key(std::string_view name) {
    std::optional<KeyChord> chord = ParseKeyChord(name);
    if (!chord) {
        Log::Warning(Str("unknown key \"", name, "\"; nothing pressed"));
        return false;
    }
    keys.push_back({*chord, false});
    return true;
}

void InputScript::Tap(glm::vec2 position) { taps.push_back({NextPointerId(), position, false}); }

void InputScript::Drag(glm::vec2 from, glm::vec2 to, float seconds) {
    PendingDrag d;
    d.id = NextPointerId();
    d.from = from;
    d.to = to;
    // Keeps negative values free for Feed, which writes -1 to mark a finished drag. Unclamped, a
    // drag of -5 seconds would be erased right after its pointer went down and would get no up.
    d.seconds = std::max(0.0f, seconds);
    drags.push_back(d);
}

int InputScript::NextPointerId() {
    int id = nextId++;
    // Ids run from 100 to 1099: after 1099 is handed out nextId is 1100, so it returns to 100.
    if (nextId > kFirstPointerId + 999) nextId = kFirstPointerId;
    return id;
}

void InputScript::PressChord(const KeyChord& c, bool down) {
    const std::pair<uint8_t, kvx::Key> mods[] = {
        {kModShift, kvx::Key::LeftShift}, {kModCtrl, kvx::Key::LeftCtrl}, {kModAlt, kvx::Key::LeftAlt}};
    if (down) {
        for (const auto& [bit, key] : mods)
            if (c.modifiers & bit) input.PressKey(key);
        input.PressKey(c.key);
    } else {
        // Mirrors the press order, so the modifiers are held around both edges of the main key.
        input.ReleaseKey(c.key);
        for (const auto& [bit, key] : mods)
            if (c.modifiers & bit) input.ReleaseKey(key);
    }
}

void InputScript::Feed(double now) {
    for (PendingKey& k : keys) {
        PressChord(k.chord, !k.pressed);
        k.pressed = !k.pressed;
    }
    // Entries are released in the frame after their press: those now unpressed are done.
    std::erase_if(keys, [](const PendingKey& k) { return !k.pressed; });

    for (PendingTap& t : taps) {
        if (!t.down) input.PointerDown(t.id, t.position.x, t.position.y, now);
        else input.PointerUp(t.id, t.position.x, t.position.y, now);
        t.down = !t.down;
    }
    std::erase_if(taps, [](const PendingTap& t) { return !t.down; });

    for (PendingDrag& d : drags) {
        if (!d.started) {
            // This step only puts the pointer down and starts the clock, so even a drag of zero
            // seconds gets its up in a later call.
            d.started = true;
            d.startTime = now;
            input.PointerDown(d.id, d.from.x, d.from.y, now);
            continue;
        }
        const double elapsed = now - d.startTime;
        // Testing for zero seconds first also keeps the division below from dividing by zero. With
        // seconds 0.5, an elapsed time of 0.25 gives f = 0.5, the midpoint; the tolerance lets a
        // frame that misses 0.5 by rounding finish the drag.
        const bool done = d.seconds <= 0.0f || elapsed >= d.seconds - 1e-6;
        const float f = done ? 1.0f : static_cast<float>(elapsed / d.seconds);
        const glm::vec2 p = d.from + (d.to - d.from) * f;
        input.PointerMove(d.id, p.x, p.y, now);
        if (done) {
            input.PointerUp(d.id, p.x, p.y, now);
            d.seconds = -1.0f;   // finished
        }
    }
    std::erase_if(drags, [](const PendingDrag& d) { return d.seconds < 0.0f; });
}

} // namespace kvx
