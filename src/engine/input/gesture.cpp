/*
 * Turns pointer strokes into swipe and flick gestures. Down claims a stroke slot, Move and Up feed
 * Sample and then CheckArmed, and Update runs CheckArmed alone, so a pointer held still can
 * resolve too. Emit appends the result to output and finishes the stroke, which therefore gives at
 * most one gesture. The times passed in must share one clock, in the unit of the duration
 * thresholds.
 */
#include "engine/input/gesture.h"

#include <cctype>
#include <cmath>

#include <glm/geometric.hpp>

namespace kvx {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// True when v lies within angleDegrees of the axis its larger component points along.
bool WithinAxis(float major, float minor, float angleDegrees) {
    // Signs are dropped, so both directions of an axis pass alike. At 45 degrees the tangent is 1,
    // and a major of 100 allows a minor up to 100.
    return std::fabs(minor) <= std::tan(angleDegrees * kDegToRad) * std::fabs(major);
}

} // namespace

const char* SwipeDirectionName(SwipeDirection d) {
    switch (d) {
        case SwipeDirection::Up: return "up";
        case SwipeDirection::Down: return "down";
        case SwipeDirection::Left: return "left";
        case SwipeDirection::Right: return "right";
    }
    return "?";
}

const char* GestureKindName(GestureKind k) { return k == GestureKind::Flick ? "flick" : "swipe"; }

std::optional<SwipeDirection> ParseSwipeDirection(std::string_view name) {
    for (SwipeDirection d : {SwipeDirection::Up, SwipeDirection::Down, SwipeDirection::Left, SwipeDirection::Right}) {
        std::string_view n = SwipeDirectionName(d);
        // Equal lengths keep name[i] in range below. The table names are lower case, so only the
        // input is folded.
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == n[i];
        if (same) return d;
    }
    return std::nullopt;
}

GestureRecognizer::GestureRecognizer() { output.reserve(4 * kMaxStrokes); }

// Sample divides by dpi, so zero, negative and NaN values fall back to the default.
void GestureRecognizer::SetDpi(float value) { dpi = value > 0.0f ? value : kDefaultDpi; }

GestureRecognizer::Stroke* GestureRecognizer::Find(int id) {
    for (Stroke& s : strokes)
        if (s.active && s.id == id) return &s;
    return nullptr;
}

int GestureRecognizer::ActiveStrokes() const {
    int n = 0;
    for (const Stroke& s : strokes) n += s.active;
    return n;
}

// A repeated id restarts its own stroke. With every slot taken the new pointer is dropped, and its
// later Move and Up find nothing.
void GestureRecognizer::Down(int id, glm::vec2 position, double time) {
    Stroke* s = Find(id);
    if (!s) {
        for (Stroke& free : strokes)
            if (!free.active) {
                s = &free;
                break;
            }
    }
    if (!s) return;
    *s = Stroke{};
    s->id = id;
    s->active = true;
    s->origin = s->last = s->settleRef = position;
    s->originTime = s->lastTime = s->settleTime = time;
}

void GestureRecognizer::Move(int id, glm::vec2 position, double time) {
    if (Stroke* s = Find(id)) {
        Sample(*s, position, time);
        CheckArmed(*s, time, false);
    }
}

void GestureRecognizer::Up(int id, glm::vec2 position, double time) {
    Stroke* s = Find(id);
    if (!s) return;
    // The last position may complete a swipe or arm a flick, so it is sampled before the release
    // check.
    Sample(*s, position, time);
    CheckArmed(*s, time, true);
    s->active = false;
}

void GestureRecognizer::Cancel(int id) {
    if (Stroke* s = Find(id)) s->active = false;
}

void GestureRecognizer::CancelAll() {
    for (Stroke& s : strokes) s.active = false;
}

void GestureRecognizer::Update(double now) {
    for (Stroke& s : strokes)
        if (s.active) CheckArmed(s, now, false);
}

void GestureRecognizer::Sample(Stroke& s, glm::vec2 position, double time) {
    if (s.finished) return;
    const float slopPx = thresholds.slop * dpi;
    s.last = position;
    s.lastTime = time;
    if (!s.moving) {
        if (glm::distance(position, s.origin) < slopPx) {
            // Only the time moves, not the origin: a finger that rests for a second and then darts
            // off is timed from its last resting sample.
            s.originTime = time;   // still resting: motion has not started
            return;
        }
        s.moving = true;
        s.settleRef = position;
        s.settleTime = time;
    } else if (glm::distance(position, s.settleRef) >= slopPx) {
        // The reference moves only after a full slop of travel, so jitter does not restart the
        // settle clock.
        s.settleRef = position;
        s.settleTime = time;
    }

    const glm::vec2 d = position - s.origin;
    const float length = glm::length(d) / dpi;            // inches
    const float elapsed = static_cast<float>(time - s.originTime);
    const bool horizontal = std::fabs(d.x) >= std::fabs(d.y);

    // Tested before the flick, so a long enough stroke becomes a swipe even when a flick is
    // already armed.
    if (horizontal && std::fabs(d.x) / dpi >= thresholds.swipeMinLength &&
        elapsed <= thresholds.swipeMaxDuration && WithinAxis(d.x, d.y, thresholds.swipeAngle)) {
        Emit(s, GestureKind::Swipe, d.x < 0.0f ? SwipeDirection::Left : SwipeDirection::Right, time);
        return;
    }

    // The first test avoids dividing by zero when both samples carry the same time.
    const bool fastEnough = elapsed <= 1e-6f || length / elapsed >= thresholds.flickMinSpeed;
    if (length < thresholds.flickMinLength || elapsed > thresholds.flickMaxDuration || !fastEnough) return;
    if (horizontal) {
        // A horizontal flick is only armed, as it may still grow into a swipe. No vertical swipe
        // exists, so a vertical flick is emitted at once.
        if (!s.flickArmed && WithinAxis(d.x, d.y, thresholds.flickAngle)) {
            s.flickArmed = true;
            s.armedDirection = d.x < 0.0f ? SwipeDirection::Left : SwipeDirection::Right;
        }
    } else if (WithinAxis(d.y, d.x, thresholds.flickAngle)) {
        Emit(s, GestureKind::Flick, d.y < 0.0f ? SwipeDirection::Up : SwipeDirection::Down, time);
    }
}

void GestureRecognizer::CheckArmed(Stroke& s, double now, bool released) {
    if (s.finished || !s.moving) return;
    const double elapsed = now - s.originTime;
    if (s.flickArmed) {
        // An armed flick goes out on release, once the pointer settles, or when it is too late for
        // a swipe.
        if (released || now - s.settleTime >= thresholds.flickSettleTime || elapsed > thresholds.swipeMaxDuration)
            Emit(s, GestureKind::Flick, s.armedDirection, now);
    } else if (elapsed > thresholds.swipeMaxDuration) {
        s.finished = true;   // too old to become anything
    }
}

// When an armed flick resolves by settling, duration includes that wait, while end is the last
// sampled position.
void GestureRecognizer::Emit(Stroke& s, GestureKind kind, SwipeDirection dir, double time) {
    Gesture g;
    g.kind = kind;
    g.direction = dir;
    g.source = GestureSource::Pointer;
    g.pointerId = s.id;
    g.start = s.origin;
    g.end = s.last;
    g.duration = static_cast<float>(time - s.originTime);
    g.time = time;
    output.push_back(g);
    s.finished = true;
    s.flickArmed = false;
}

} // namespace kvx
