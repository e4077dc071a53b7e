/*
 * Turns the key, pointer and gamepad events queued between frames into one frame's state, presses
 * and gestures, and loads and saves the bindings behind them. The feeding calls only append to
 * queue; BeginFrame swaps it with applying, wipes the last frame's edges and runs the events
 * through Apply in order. Keys and pad inputs reach FireAction through the bindings, pointer
 * samples go to the recogniser, and both end in the gestures array. Sticks are judged once the
 * queue is done, because axis events only store values. The gesture events are raised last, when
 * the state no longer changes.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace kvx {

namespace {

// Named without its extension, which LoadBindings passes separately at each lookup.
constexpr const char* kBindingsResource = "Settings/InputBindings";
constexpr const char* kBindingsFileName = "InputBindings.json";

// Writes *dir only when it returns true; FireAction passes an uninitialised variable and reads it
// only in that case.
bool IsFlickAction(InputAction a, SwipeDirection* dir) {
    switch (a) {
        case InputAction::Up: *dir = SwipeDirection::Up; return true;
        case InputAction::Down: *dir = SwipeDirection::Down; return true;
        case InputAction::Left: *dir = SwipeDirection::Left; return true;
        case InputAction::Right: *dir = SwipeDirection::Right; return true;
        default: return false;
    }
}

} // namespace

// Without a current world there is no hook, and BeginFrame has to be called by hand.
Input::Input() {
    queue.reserve(256);
    applying.reserve(256);
    gestures.reserve(32);
    presses.reserve(32);
    // ApplyKey fires any value >= 0 on release, so the zeroes of the member's initialiser would
    // read as an action; -1 means none.
    keyAction.fill(-1);
    world = World::TryGet();
    if (world) hook = world->preUpdate.Add([this] { BeginFrame(world->time.realtimeSinceStartup); });
}

// The hook's lambda holds this, so it must be gone before the object is.
Input::~Input() {
    if (world && hook) world->preUpdate.Remove(hook);
}

Input& Input::Get() { return World::Get().Module<Input>(); }

// Frame ------------------------------------------------------------------------

void Input::BeginFrame(double now) {
    // Skipped once LoadBindings or SetBindings has run, so bindings chosen before the first frame
    // are not overwritten.
    if (!bindingsLoaded) LoadBindings();
    beforeFrame.Raise(now);

    // Handlers of beforeFrame have run by now, so what they fed is part of this frame. After the
    // swap, anything newly queued lands in the other vector and waits for the next frame, and the
    // loop over applying never sees its vector grow.
    std::swap(queue, applying);
    keyDown.reset();
    keyUp.reset();
    // Packs the pointers still held to the front, keeping their order: held A, released B, held C
    // becomes A, C with a count of 2. kept never exceeds i, so no entry is overwritten before it
    // is read.
    size_t kept = 0;
    for (size_t i = 0; i < static_cast<size_t>(pointerCount); ++i) {
        if (!pointers[i].held) continue;
        Pointer p = pointers[i];
        p.pressed = p.released = false;
        p.delta = glm::vec2(0.0f);
        pointers[kept++] = p;
    }
    pointerCount = static_cast<int>(kept);
    for (GamepadState& pad : pads) {
        pad.pressed.reset();
        pad.released.reset();
    }
    gestures.clear();
    presses.clear();

    for (const QueuedEvent& e : applying) Apply(e, now);
    applying.clear();

    // Runs after this frame's samples, so a release or a longer stroke is known to the recogniser
    // before it decides whether a waiting flick has settled.
    recognizer.Update(now);
    DrainRecognizer();
    // X and Y arrive as separate events; judging the stick only now avoids picking a direction
    // from a half-updated pair.
    for (GamepadState& pad : pads)
        if (pad.connected) ApplyStick(pad, now);

    // Handlers may inject or press keys: those go to the queue for the next frame.
    for (size_t i = 0; i < gestures.size(); ++i) {
        // Indexed and copied, so no reference into the vector is held while handlers run.
        const Gesture g = gestures[i];
        gestured.Raise(g);
        if (g.kind == GestureKind::Flick) flicked.Raise(g.direction);
        else swiped.Raise(g.direction);
    }
}

// Long on purpose: one case per kind of queued event, each a few lines.
void Input::Apply(const QueuedEvent& e, double now) {
    switch (e.type) {
        case EventType::KeyDown: ApplyKey(static_cast<Key>(e.code), true, now); break;
        case EventType::KeyUp: ApplyKey(static_cast<Key>(e.code), false, now); break;
        case EventType::PointerDown: {
            // Done before the checks below, so the mouse position follows even a press that is
            // then ignored.
            if (e.id == kMousePointer) mousePosition = {e.x, e.y};
            Pointer* p = FindPointerMutable(e.id);
            if (p && p->held) break;   // already down
            if (!p) {
                // Pointers released this frame still take up a slot. A pointer dropped here has no
                // entry, so its later moves and its release are dropped too.
                if (pointerCount >= kMaxPointers) break;
                p = &pointers[static_cast<size_t>(pointerCount++)];
                *p = Pointer{};
            }
            // A pointer that went up earlier in this frame and down again keeps its released edge.
            p->id = e.id;
            p->kind = e.id == kMousePointer ? PointerKind::Mouse : PointerKind::Touch;
            p->position = p->downPosition = {e.x, e.y};
            p->downTime = e.time;
            p->pressed = p->held = true;
            {
                InputPress press;
                press.source = PressSource::Pointer;
                press.slot = e.id;
                press.position = {e.x, e.y};
                // The event's own time, not the frame's; key and pad presses are stamped with now
                // instead.
                press.time = e.time;
                presses.push_back(press);
            }
            recognizer.Down(e.id, {e.x, e.y}, e.time);
            // Draining after each sample keeps pointer gestures in order with those that keys and
            // pads give in the same queue.
            DrainRecognizer();
            break;
        }
        case EventType::PointerMove: {
            if (e.id == kMousePointer) mousePosition = {e.x, e.y};
            Pointer* p = FindPointerMutable(e.id);
            if (!p || !p->held) break;
            // Sums all moves of the frame, so it must read the old position first: from x 100 to
            // 110 and then 125 gives 10 + 15 = 25.
            p->delta += glm::vec2(e.x, e.y) - p->position;
            p->position = {e.x, e.y};
            recognizer.Move(e.id, {e.x, e.y}, e.time);
            DrainRecognizer();
            break;
        }
        case EventType::PointerUp:
        case EventType::PointerCancel: {
            Pointer* p = FindPointerMutable(e.id);
            if (!p || !p->held) break;
            p->held = false;
            p->released = true;
            // A cancel carries no position (x and y are 0), so it leaves before the lines below,
            // which would make the pointer jump to the corner.
            if (e.type == EventType::PointerCancel) {
                recognizer.Cancel(e.id);
                break;
            }
            if (e.id == kMousePointer) mousePosition = {e.x, e.y};
            p->delta += glm::vec2(e.x, e.y) - p->position;
            p->position = {e.x, e.y};
            recognizer.Up(e.id, {e.x, e.y}, e.time);
            DrainRecognizer();
            break;
        }
        case EventType::PadConnect: pads[static_cast<size_t>(e.id)].connected = true; break;
        case EventType::PadDisconnect: {
            // Held buttons are let go through ApplyPadButton, so they give released edges and end
            // a back press. That call sets connected to true, so connected must be cleared after
            // the loop.
            GamepadState& pad = pads[static_cast<size_t>(e.id)];
            for (int b = 0; b < kGamepadButtonCount; ++b)
                if (pad.held[static_cast<size_t>(b)]) ApplyPadButton(e.id, static_cast<GamepadButton>(b), false, now);
            pad.axes.fill(0.0f);
            pad.leftStick = glm::vec2(0.0f);
            pad.stickLatched = false;
            pad.connected = false;
            break;
        }
        case EventType::PadButton: ApplyPadButton(e.id, static_cast<GamepadButton>(e.code), e.code2 != 0, now); break;
        case EventType::PadAxis: {
            GamepadState& pad = pads[static_cast<size_t>(e.id)];
            pad.connected = true;
            pad.axes[e.code] = e.x;
            break;
        }
        case EventType::Gesture:
            AddGesture(static_cast<GestureKind>(e.code), static_cast<SwipeDirection>(e.code2),
                       static_cast<GestureSource>(e.code3), now);
            break;
        case EventType::ReleaseAll: {
            // Going through ApplyKey gives each key its up edge. Releasing a key bound to back
            // also releases Key::Back; the held tests keep that from happening twice.
            for (int k = 1; k < kKeyCount; ++k)
                if (keyHeld[static_cast<size_t>(k)]) ApplyKey(static_cast<Key>(k), false, now);
            for (size_t i = 0; i < static_cast<size_t>(pointerCount); ++i) {
                if (!pointers[i].held) continue;
                pointers[i].held = false;
                pointers[i].released = true;
            }
            // The loop above only changes the pointer list; the recogniser tracks its own strokes
            // and must drop them as well.
            recognizer.CancelAll();
            for (int slot = 0; slot < kMaxGamepads; ++slot)
                for (int b = 0; b < kGamepadButtonCount; ++b)
                    if (pads[static_cast<size_t>(slot)].held[static_cast<size_t>(b)])
                        ApplyPadButton(slot, static_cast<GamepadButton>(b), false, now);
            break;
        }
    }
}

// Changes one key's state, ignoring repeats, and fires its bound action. FireAction calls back
// into it with Key::Back, so a key bound to back drives that key's held state and edges like a
// real one.
void Input::ApplyKey(Key key, bool down, double now) {
    if (key == Key::None || key >= Key::Count) return;
    const size_t k = Idx(key);
    if (down) {
        if (keyHeld[k]) return;
        // Read before the key itself counts as held: Shift pressed alone has no shift bit, while K
        // pressed after it has kModShift.
        const uint8_t mods = Modifiers();
        keyHeld[k] = true;
        keyDown[k] = true;
        keyAction[k] = -1;
        InputPress press;
        press.key = key;
        press.modifiers = mods;
        press.time = now;
        presses.push_back(press);
        // The press is already recorded, so a screen that suspends bindings still sees it. With
        // keyAction left at -1, the release fires nothing. Stopping at Key::Back also ends the
        // recursion from FireAction.
        if (key == Key::Back || bindingsSuspended) return;
        if (std::optional<InputAction> a = bindings.ActionForKey(key, mods)) {
            // Remembered so that the release ends the same action even if the modifiers or the
            // bindings have changed by then. If Shift+K gives back and Shift is let go first, a
            // fresh lookup for K could miss it.
            keyAction[k] = static_cast<int8_t>(*a);
            FireAction(*a, GestureSource::Key, true, now);
        }
    } else {
        if (!keyHeld[k]) return;
        keyHeld[k] = false;
        keyUp[k] = true;
        // Not subject to bindingsSuspended: a back press begun before the suspension must still
        // end.
        if (keyAction[k] >= 0) FireAction(static_cast<InputAction>(keyAction[k]), GestureSource::Key, false, now);
        keyAction[k] = -1;
    }
}

void Input::ApplyPadButton(int slot, GamepadButton button, bool down, double now) {
    GamepadState& pad = pads[static_cast<size_t>(slot)];
    const size_t b = static_cast<size_t>(button);
    pad.connected = true;   // a backend that missed the connection still gets its buttons through
    // Only a real change makes an edge, a press entry or an action, so a backend may repeat a
    // button's state.
    if (pad.held[b] == down) return;
    pad.held[b] = down;
    (down ? pad.pressed : pad.released)[b] = true;
    if (down) {
        InputPress press;
        press.source = PressSource::Gamepad;
        press.pad = ToPadInput(button);
        press.slot = slot;
        press.time = now;
        presses.push_back(press);
    }
    if (bindingsSuspended && down) return;   // a release still ends what a press began before
    if (std::optional<InputAction> a = bindings.ActionForPad(ToPadInput(button)))
        FireAction(*a, GestureSource::Gamepad, down, now);
}

// Rescales the left stick, then turns a push past the flick limit into a single press and action.
// Runs once per frame for each connected pad.
void Input::ApplyStick(GamepadState& pad, double now) {
    const glm::vec2 raw(pad.axes[static_cast<size_t>(GamepadAxis::LeftX)],
                        pad.axes[static_cast<size_t>(GamepadAxis::LeftY)]);
    const float mag = glm::length(raw);
    const StickSettings& s = bindings.stick;
    // The test against 0 guards the division by mag when the dead zone is 0. Beyond the dead zone
    // the length is stretched to start from 0: with a dead zone of 0.2, a raw 0.6 becomes 0.4 /
    // 0.8 = 0.5. The cap at 1 matters for corners, where raw (1, 1) has length 1.41.
    if (mag <= s.deadZone || mag <= 0.0f) pad.leftStick = glm::vec2(0.0f);
    else pad.leftStick = raw / mag * std::min(1.0f, (mag - s.deadZone) / (1.0f - s.deadZone));

    const glm::vec2 v = pad.leftStick;
    const float amount = glm::length(v);
    // Two limits keep a wavering stick from repeating. With flick 0.7 and release 0.4, amounts of
    // 0.8, 0.6, 0.8 give one flick, and 0.8, 0.3, 0.8 give two. The frame that clears the latch
    // gives nothing itself.
    if (pad.stickLatched) {
        if (amount <= s.release) pad.stickLatched = false;
        return;
    }
    if (amount < s.flick) return;
    // Latched before the suspension test, so a stick still pushed when the bindings resume does
    // not fire then.
    pad.stickLatched = true;
    // The longer axis wins and a tie counts as horizontal; y grows downwards, so a negative y is
    // up.
    PadInput which = std::fabs(v.x) >= std::fabs(v.y) ? (v.x < 0.0f ? PadInput::StickLeft : PadInput::StickRight)
                                                       : (v.y < 0.0f ? PadInput::StickUp : PadInput::StickDown);
    InputPress press;
    press.source = PressSource::Gamepad;
    press.pad = which;
    // The slot is worked out from the address, so pad must be an element of pads, not a copy.
    press.slot = static_cast<int>(&pad - pads.data());
    press.time = now;
    presses.push_back(press);
    if (bindingsSuspended) return;
    if (std::optional<InputAction> a = bindings.ActionForPad(which)) {
        FireAction(*a, GestureSource::Gamepad, true, now);
        // The latch clears without firing anything, so no later release would come and Key::Back
        // would stay held.
        if (*a == InputAction::Back) FireAction(*a, GestureSource::Gamepad, false, now);   // a tap of back
    }
}

// Back has a down and an up and becomes Key::Back; the other actions are momentary and act on the
// press alone.
void Input::FireAction(InputAction action, GestureSource source, bool down, double now) {
    if (action == InputAction::Back) {
        ApplyKey(Key::Back, down, now);
        return;
    }
    if (!down) return;
    SwipeDirection dir;
    if (IsFlickAction(action, &dir)) AddGesture(GestureKind::Flick, dir, source, now);
    else if (action == InputAction::SwipeLeft) AddGesture(GestureKind::Swipe, SwipeDirection::Left, source, now);
    else if (action == InputAction::SwipeRight) AddGesture(GestureKind::Swipe, SwipeDirection::Right, source, now);
}

// Start, end and duration keep their zero defaults, as there is no stroke behind these gestures.
void Input::AddGesture(GestureKind kind, SwipeDirection dir, GestureSource source, double now) {
    Gesture g;
    g.kind = kind;
    g.direction = dir;
    g.source = source;
    g.pointerId = -1;
    g.time = now;
    gestures.push_back(g);
}

// Output must be cleared each time, or the next drain would add the same gestures again.
void Input::DrainRecognizer() {
    for (const Gesture& g : recognizer.Output()) gestures.push_back(g);
    recognizer.ClearOutput();
}

// Keys ---------------------------------------------------------------------------

void Input::PressKey(Key key) { Queue({EventType::KeyDown, static_cast<uint8_t>(key)}); }
void Input::ReleaseKey(Key key) { Queue({EventType::KeyUp, static_cast<uint8_t>(key)}); }

// Reads the state as applied so far, so inside the queue it reflects the modifiers at that event,
// not at the end of the frame.
uint8_t Input::Modifiers() const {
    uint8_t m = kModNone;
    if (keyHeld[Idx(Key::LeftShift)] || keyHeld[Idx(Key::RightShift)]) m |= kModShift;
    if (keyHeld[Idx(Key::LeftCtrl)] || keyHeld[Idx(Key::RightCtrl)]) m |= kModCtrl;
    if (keyHeld[Idx(Key::LeftAlt)] || keyHeld[Idx(Key::RightAlt)]) m |= kModAlt;
    return m;
}

// Pointers -----------------------------------------------------------------------

void Input::PointerDown(int id, float x, float y, double time) {
    // The three zeroes fill code, code2 and code3, which pointer events do not use.
    Queue({EventType::PointerDown, 0, 0, 0, id, x, y, time});
}
void Input::PointerMove(int id, float x, float y, double time) {
    Queue({EventType::PointerMove, 0, 0, 0, id, x, y, time});
}
void Input::PointerUp(int id, float x, float y, double time) {
    Queue({EventType::PointerUp, 0, 0, 0, id, x, y, time});
}
void Input::PointerCancel(int id) { Queue({EventType::PointerCancel, 0, 0, 0, id}); }

// Also finds a pointer released this frame. The result points into pointers, whose entries shift
// when the next BeginFrame packs them.
Pointer* Input::FindPointerMutable(int id) {
    for (size_t i = 0; i < static_cast<size_t>(pointerCount); ++i)
        if (pointers[i].id == id) return &pointers[i];
    return nullptr;
}

const Pointer* Input::FindPointer(int id) const { return const_cast<Input*>(this)->FindPointerMutable(id); }

bool Input::AnyPointerPressed() const {
    for (size_t i = 0; i < static_cast<size_t>(pointerCount); ++i)
        if (pointers[i].pressed) return true;
    return false;
}

// Screen -------------------------------------------------------------------------

void Input::SetScreenSize(int width, int height) {
    screenWidth = std::max(0, width);
    screenHeight = std::max(0, height);
}

void Input::SetDpi(float value) {
    // NaN fails the first test and infinity the second; both fall back to the default.
    dpi = value > 0.0f && std::isfinite(value) ? value : kDefaultDpi;
    recognizer.SetDpi(dpi);
}

// Gamepads -----------------------------------------------------------------------

void Input::GamepadConnected(int slot) {
    // Slots are checked before queueing because Apply indexes pads with them unchecked.
    if (slot >= 0 && slot < kMaxGamepads) Queue({EventType::PadConnect, 0, 0, 0, slot});
}

void Input::GamepadDisconnected(int slot) {
    if (slot >= 0 && slot < kMaxGamepads) Queue({EventType::PadDisconnect, 0, 0, 0, slot});
}

void Input::SetGamepadButton(int slot, GamepadButton button, bool down) {
    if (slot < 0 || slot >= kMaxGamepads || button >= GamepadButton::Count) return;
    Queue({EventType::PadButton, static_cast<uint8_t>(button), static_cast<uint8_t>(down), 0, slot});
}

void Input::SetGamepadAxis(int slot, GamepadAxis axis, float value) {
    // A NaN would pass through std::clamp. In ApplyStick it compares false with both limits, so it
    // would give a flick and then hold the latch.
    if (slot < 0 || slot >= kMaxGamepads || axis >= GamepadAxis::Count || !std::isfinite(value)) return;
    Queue({EventType::PadAxis, static_cast<uint8_t>(axis), 0, 0, slot, std::clamp(value, -1.0f, 1.0f)});
}

int Input::GamepadCount() const {
    int n = 0;
    for (const GamepadState& p : pads) n += p.connected;
    return n;
}

// Queued like the rest, so events fed earlier are applied first: a key pressed just before focus
// is lost still shows both its edges.
void Input::ReleaseAll() { Queue({EventType::ReleaseAll}); }

// Gestures -----------------------------------------------------------------------

void Input::InjectGesture(GestureKind kind, SwipeDirection direction, GestureSource source) {
    // Goes straight to AddGesture when applied, so suspended bindings do not stop it. Called from
    // a beforeFrame handler, it is delivered in that same frame.
    Queue({EventType::Gesture, static_cast<uint8_t>(kind), static_cast<uint8_t>(direction),
           static_cast<uint8_t>(source)});
}

// Bindings -----------------------------------------------------------------------

std::string Input::PlayerBindingsFile() const {
    return bindingsDir.empty() ? std::string() : (std::filesystem::path(bindingsDir) / kBindingsFileName).string();
}

bool Input::SaveBindings() {
    const std::string file = PlayerBindingsFile();
    if (file.empty()) {
        Log::Warning("input bindings: there is no data dir; the new bindings last until the game quits");
        return false;
    }
    // Written beside it and renamed over it: a crash mid-write leaves the old file whole.
    const std::string temp = file + ".new";
    {
        // The inner block destroys the stream before the rename, so buffered text is written out
        // and the file is no longer open when it is moved.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bindings.ToJson();
        if (!out) {
            Log::Error(Str("input bindings: ", temp, " cannot be written; the new bindings last until the game quits"));
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        Log::Error(Str("input bindings: ", file, " cannot be replaced (", ec.message(), ")"));
        return false;
    }
    Log::Info(Str("input bindings: saved ", file));
    return true;
}

bool Input::ResetBindings() {
    const std::string file = PlayerBindingsFile();
    std::error_code ec;
    // A file that does not exist is no error here: remove leaves ec clear. It must go before
    // LoadBindings, which would otherwise read it back in.
    if (!file.empty()) std::filesystem::remove(file, ec);
    LoadBindings(bindingsDir);
    if (ec) {
        Log::Error(Str("input bindings: ", file, " cannot be removed (", ec.message(), "); it applies again at the next start"));
        return false;
    }
    return true;
}

void Input::LoadBindings(const std::string& dataDir) {
    // Set whatever is found below, so a missing file does not make every frame try again.
    bindingsLoaded = true;
    // ResetBindings passes bindingsDir itself, so this may be a self-assignment, which std::string
    // allows.
    bindingsDir = dataDir;
    InputBindings b = InputBindings::Defaults();
    // With no content roots the lookup and its warning are skipped, and the built-in defaults
    // stand.
    if (!Resources::Roots().empty()) {
        if (std::optional<std::string> path = Resources::Resolve(kBindingsResource, {".json"})) {
            std::string text;
            if (Resources::LoadText(kBindingsResource, &text, nullptr, {".json"})) b.Apply(text, *path);
        } else {
            Log::Warning(Str("no ", kBindingsResource, ".json in the content; the built-in input bindings apply"));
        }
    }
    if (!dataDir.empty()) {
        const std::filesystem::path file = std::filesystem::path(dataDir) / kBindingsFileName;
        std::ifstream in(file, std::ios::binary);
        // A player without a file of their own is the normal case, so nothing is logged.
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            // Applied after the shipped file, so the player's entries win.
            b.Apply(text.str(), file.string());
            Log::Info(Str("input bindings: applied ", file.string()));
        }
    }
    // Built up in a local and put in place in one step, so bindings never holds a half-layered
    // set.
    bindings = std::move(b);
}

} // namespace kvx
