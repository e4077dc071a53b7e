// InputScript: scripted input for the automation harness and tests. Each
// call schedules input that a small driver feeds to Input frame by frame
// (through Input::beforeFrame), so it arrives exactly as a device's would.
//
//   Flick(dir) / Swipe(dir)   the gesture is delivered in the next frame, as
//                             given (source Script); no stroke is simulated
//   Key("Shift+Left")         pressed in the next frame, released in the one
//                             after, modifiers around it; bindings apply, so
//                             this gives a swipe
//   Tap(p)                    pointer down in the next frame, up in the one after
//   Drag(from, to, seconds)   a real pointer stroke: down in the next frame,
//                             then one move per frame along the line, up when
//                             the time has passed; goes through the recogniser
//                             with the frames' real-time stamps, so what it
//                             gives depends on the thresholds and the dpi
// Several drags and keys may run at once; each drag has its own pointer id.
#pragma once

#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/input/gesture.h"
#include "engine/input/input_bindings.h"

namespace kvx {

class Input;

class InputScript : public WorldModule {
public:
    static constexpr int kFirstPointerId = 100;    // above any device's pointer ids

    InputScript();                                 // drives Input::Get() of the current world
    explicit InputScript(Input& input);
    ~InputScript() override;
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    static InputScript& Get();                     // World::Get().Module<InputScript>()

    void Flick(SwipeDirection direction);
    bool Swipe(SwipeDirection direction);          // Left or Right; false (and a warning) otherwise
    bool Key(std::string_view name);               // a key name or chord; false (and a warning) when unknown
    void Tap(glm::vec2 position);
    void Drag(glm::vec2 from, glm::vec2 to, float seconds);   // seconds <= 0: down and up in consecutive frames

    bool Busy() const { return !keys.empty() || !drags.empty() || !taps.empty(); }   // something still to feed

private:
    struct PendingKey {
        KeyChord chord;
        bool pressed = false;
    };
    struct PendingDrag {
        int id = 0;
        glm::vec2 from{0.0f}, to{0.0f};
        float seconds = 0.0f;
        bool started = false;
        double startTime = 0.0;
    };
    struct PendingTap {
        int id = 0;
        glm::vec2 position{0.0f};
        bool down = false;
    };

    void Feed(double now);
    void PressChord(const KeyChord& c, bool down);
    int NextPointerId();

    Input& input;
    EventHandle hook = 0;
    std::vector<PendingKey> keys;
    std::vector<PendingDrag> drags;
    std::vector<PendingTap> taps;
    int nextId = kFirstPointerId;
};

} // namespace kvx
