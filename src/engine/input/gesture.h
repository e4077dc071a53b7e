// Gestures: four-direction flicks and left/right swipes, and the recogniser
// that tells them apart in pointer strokes.
//
// Screen coordinates are pixels with y growing downwards, so "up" is -y.
// Lengths are judged in inches (pixels / dpi), so a flick is the same
// movement of the finger on a 96-dpi monitor and a 450-dpi phone.
//
// How a stroke is classified (thresholds below, all in GestureThresholds):
//   - Motion starts when the pointer leaves a small circle (slop) around the
//     point where it went down; the stroke's time counts from the last sample
//     inside that circle, so resting a thumb before flicking does not make
//     the flick "slow".
//   - Flick: displacement >= flickMinLength, within flickMaxDuration of the
//     motion start, average speed >= flickMinSpeed, within flickAngle of an
//     axis. An up or down flick is delivered at the first sample that meets
//     this, while the finger is still down.
//   - Swipe: a horizontal displacement >= swipeMinLength within
//     swipeMaxDuration, within swipeAngle of the horizontal. Delivered at the
//     first sample that meets it.
//   - A horizontal stroke that met the flick test could still grow into a
//     swipe, so its flick waits: it is delivered on release, once the finger
//     has stopped for flickSettleTime, or when swipeMaxDuration has passed;
//     whichever comes first. A swipe reached before that replaces it.
//   - Each stroke gives at most one gesture; after it (or once the stroke is
//     too old to become one) the rest of the stroke is ignored.
//   - Taps, holds, slow drags, short jitters and diagonal strokes give nothing.
//
// The recogniser is plain data and arithmetic: no allocation after
// construction, no clock of its own (every call carries its time), no SDL.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

namespace kvx {

enum class SwipeDirection : uint8_t { Up = 0, Down, Left, Right };
enum class GestureKind : uint8_t { Flick = 0, Swipe };
// Where a gesture came from: a touch or mouse stroke, a bound key, a bound
// gamepad input, or a script that injected it directly.
enum class GestureSource : uint8_t { Pointer = 0, Key, Gamepad, Script };

const char* SwipeDirectionName(SwipeDirection d);   // "up", "down", "left", "right"
const char* GestureKindName(GestureKind k);         // "flick", "swipe"
std::optional<SwipeDirection> ParseSwipeDirection(std::string_view name);   // the names above, any case

struct Gesture {
    GestureKind kind = GestureKind::Flick;
    SwipeDirection direction = SwipeDirection::Up;
    GestureSource source = GestureSource::Pointer;
    int pointerId = -1;             // the stroke's pointer, -1 for keys, pads and scripts
    glm::vec2 start{0.0f};          // pixels, the motion start (pointer gestures only)
    glm::vec2 end{0.0f};            // pixels, where the stroke was when recognised
    float duration = 0.0f;          // seconds from motion start to recognition
    double time = 0.0;              // seconds, when recognised (real-time clock)
};

struct GestureThresholds {
    float slop = 0.04f;              // inches (1 mm): movement below this is not yet motion
    float flickMinLength = 0.20f;    // inches (5 mm)
    float flickMaxDuration = 0.25f;  // seconds from motion start
    float flickMinSpeed = 1.5f;      // inches per second, average over the stroke so far
    float flickAngle = 30.0f;        // degrees either side of the axis
    float flickSettleTime = 0.06f;   // seconds still before a held horizontal flick is delivered
    float swipeMinLength = 1.00f;    // inches (25 mm), horizontal strokes only
    float swipeMaxDuration = 0.60f;  // seconds from motion start
    float swipeAngle = 25.0f;        // degrees either side of the horizontal
};

class GestureRecognizer {
public:
    static constexpr int kMaxStrokes = 10;   // simultaneous pointers; more are ignored
    static constexpr float kDefaultDpi = 96.0f;

    GestureRecognizer();

    void SetDpi(float dpi);                  // <= 0: unknown, kDefaultDpi
    float Dpi() const { return dpi; }
    void SetThresholds(const GestureThresholds& t) { thresholds = t; }
    const GestureThresholds& Thresholds() const { return thresholds; }

    // Pointer samples, in order, with times in seconds on one clock.
    void Down(int id, glm::vec2 position, double time);
    void Move(int id, glm::vec2 position, double time);
    void Up(int id, glm::vec2 position, double time);
    void Cancel(int id);                     // the stroke ends with no gesture (focus lost, ...)
    void CancelAll();
    // Once per frame: delivers held horizontal flicks that have settled or timed out.
    void Update(double now);

    int ActiveStrokes() const;

    // Gestures recognised since the last ClearOutput, in order.
    std::span<const Gesture> Output() const { return output; }
    void ClearOutput() { output.clear(); }

private:
    struct Stroke {
        int id = 0;
        bool active = false;
        bool moving = false;        // left the slop circle
        bool finished = false;      // gave its gesture or can no longer give one
        bool flickArmed = false;    // a horizontal flick is waiting for the swipe test
        SwipeDirection armedDirection = SwipeDirection::Left;
        glm::vec2 origin{0.0f};     // pixels; down point, then motion start
        double originTime = 0.0;
        glm::vec2 last{0.0f};
        double lastTime = 0.0;
        glm::vec2 settleRef{0.0f};  // last point that counted as progress
        double settleTime = 0.0;
    };

    Stroke* Find(int id);
    void Sample(Stroke& s, glm::vec2 position, double time);
    void CheckArmed(Stroke& s, double now, bool released);
    void Emit(Stroke& s, GestureKind kind, SwipeDirection dir, double time);

    std::array<Stroke, kMaxStrokes> strokes{};
    std::vector<Gesture> output;    // reserved; a frame never gives more than a few
    GestureThresholds thresholds;
    float dpi = kDefaultDpi;
};

} // namespace kvx
