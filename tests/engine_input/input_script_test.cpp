/*
 * Checks that scripted input takes the same path as real input. A test queues keys, taps, gestures
 * or drags on the script, steps the world with Frame(), then reads the input state or the gestures
 * gathered in events. Keys go through the bindings and drags through the recogniser, while flicks
 * and swipes arrive as finished gestures. Busy() tells whether anything is still to be fed, and
 * RunOut steps on that basis.
 */
#include "engine/input/input_script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine_input/input_test_support.h"

namespace kvx {
namespace {

using Strings = std::vector<std::string>;

class InputScriptTest : public test::InputWorld {
protected:
    InputScript& script = world.Module<InputScript>();

    // Steps until the script has fed everything, then two more frames;
    // returns every gesture raised on the way.
    Strings RunOut() {
        Strings all;
        // At least two frames run even when the script is idle, and 600 frames (ten seconds at 60
        // per second) cap a script that stays busy, so the loop ends instead of hanging.
        for (int i = 0; i < 600 && (script.Busy() || i < 2); ++i) {
            Frame();
            all.insert(all.end(), events.begin(), events.end());
        }
        // A released pointer is still listed in its release frame, so the extra frames let it drop
        // out before a caller counts pointers.
        for (int i = 0; i < 2; ++i) {
            Frame();
            all.insert(all.end(), events.begin(), events.end());
        }
        return all;
    }
};

TEST_F(InputScriptTest, AKeyIsPressedInTheNextFrameAndReleasedInTheOneAfter) {
    ASSERT_TRUE(script.Key("Shift+Left"));
    EXPECT_TRUE(script.Busy());
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Left));
    EXPECT_TRUE(input.GetKey(Key::LeftShift));
    EXPECT_EQ(events, Strings{"swipe left"}) << "the bindings apply to scripted keys";
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::Left));
    EXPECT_TRUE(input.GetKeyUp(Key::LeftShift));
    EXPECT_FALSE(script.Busy());
    Frame();
    EXPECT_FALSE(input.GetKeyUp(Key::Left));

    ASSERT_TRUE(script.Key("Escape"));
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Back));
}

TEST_F(InputScriptTest, AnUnknownKeyIsRefusedWithAWarning) {
    Log::Capture log;
    EXPECT_FALSE(script.Key("Hyperspace"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Hyperspace"), 1u);
    EXPECT_FALSE(script.Busy());
}

TEST_F(InputScriptTest, FlicksAndSwipesArriveInTheNextFrameOnly) {
    script.Flick(SwipeDirection::Down);
    EXPECT_TRUE(script.Swipe(SwipeDirection::Right));
    // Created after the accepted swipe so that the count covers only the refused one.
    Log::Capture log;
    EXPECT_FALSE(script.Swipe(SwipeDirection::Up));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    Frame();
    EXPECT_EQ(events, (Strings{"flick down", "swipe right"}));
    for (const Gesture& g : input.Gestures()) EXPECT_EQ(g.source, GestureSource::Script);
    Frame();
    EXPECT_TRUE(events.empty());
}

TEST_F(InputScriptTest, ATapPressesAndReleasesAPointerWithoutAGesture) {
    script.Tap({320, 240});
    Frame();
    ASSERT_EQ(input.PointerCount(), 1);
    EXPECT_TRUE(input.GetPointer(0).pressed);
    EXPECT_EQ(input.GetPointer(0).position, glm::vec2(320, 240));
    Frame();
    EXPECT_TRUE(input.GetPointer(0).released);
    EXPECT_FALSE(script.Busy());
    EXPECT_TRUE(RunOut().empty());
}

TEST_F(InputScriptTest, DragsGoThroughTheRecogniserAtTheScreensDpi) {
    struct Case {
        float dpi;
        glm::vec2 from, to;
        float seconds;
        Strings expected;
    };
    // Flicks need 0.2 in and swipes 1 in: 50 px is 0.52 in at 96 dpi but 0.125 in at 400, and 180
    // px at 400 dpi is 0.45 in, still a flick.
    const Case cases[] = {
        {96, {500, 500}, {500, 450}, 0.05f, {"flick up"}},
        {96, {500, 300}, {500, 360}, 0.08f, {"flick down"}},
        {96, {500, 300}, {460, 300}, 0.05f, {"flick left"}},
        {96, {500, 300}, {650, 300}, 0.10f, {"swipe right"}},
        {96, {500, 300}, {350, 300}, 0.20f, {"swipe left"}},
        {96, {500, 500}, {500, 470}, 1.00f, {}},            // too slow
        {96, {500, 500}, {560, 440}, 0.05f, {}},            // diagonal
        {400, {500, 500}, {500, 450}, 0.05f, {}},           // 50 px is too short on a phone
        {400, {500, 900}, {500, 700}, 0.08f, {"flick up"}},
        {400, {900, 1000}, {400, 1000}, 0.10f, {"swipe left"}},
        {400, {300, 1000}, {480, 1000}, 0.10f, {"flick right"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.to.x - c.from.x) + ", " +
                     std::to_string(c.to.y - c.from.y) + " px in " + std::to_string(c.seconds) + " s");
        input.SetDpi(c.dpi);
        script.Drag(c.from, c.to, c.seconds);
        EXPECT_EQ(RunOut(), c.expected);
        // The cases share one input, so a pointer left over here would leak into the next drag.
        EXPECT_EQ(input.PointerCount(), 0);
    }
}

TEST_F(InputScriptTest, TwoDragsAtOnceUseTwoPointers) {
    script.Drag({100, 500}, {100, 440}, 0.05f);
    script.Drag({700, 500}, {700, 560}, 0.05f);
    Frame();
    ASSERT_EQ(input.PointerCount(), 2);
    EXPECT_NE(input.GetPointer(0).id, input.GetPointer(1).id);
    Strings all = RunOut();
    // Both flicks may be raised in the same frame, so the order between them is left open.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Strings{"flick down", "flick up"}));
}

} // namespace
} // namespace kvx
