/*
 * Feeds timed pointer positions to a GestureRecognizer and checks which flicks and swipes come
 * out. Strokes come either from a recorded table, run through Classify, or from calls written out
 * here: Down, then Move and Update with rising times, then Up or Cancel. Gestures gather in Output
 * until ClearOutput. An upward or downward flick is given as soon as a move meets it, but a
 * sideways one is held back while the stroke can still grow into a swipe. Positions are pixels
 * with y growing downwards, and lengths are judged in inches through the dpi.
 */
#include "engine/input/gesture.h"

#include <gtest/gtest.h>

#include "engine_input/recorded_strokes.h"

namespace kvx {
namespace {

using test::Classify;
using test::RecordedStroke;
using test::RecordedStrokes;

// Lists the gestures for a failure message; an empty list reads "nothing" so that the message does
// not end in a blank.
std::string Describe(const std::vector<Gesture>& gs) {
    std::string s;
    for (const Gesture& g : gs) s += std::string(GestureKindName(g.kind)) + " " + SwipeDirectionName(g.direction) + "; ";
    return s.empty() ? "nothing" : s;
}

TEST(GestureRecognizer, EveryRecordedStrokeIsClassifiedAsExpected) {
    // One recognizer serves the whole table, so a stroke left active would carry over into the
    // next; the check on ActiveStrokes guards against that.
    GestureRecognizer r;
    for (const RecordedStroke& s : RecordedStrokes()) {
        SCOPED_TRACE(s.name);
        test::Classified c = Classify(r, s);
        // A recording without an expected gesture must be refused, and there is then no gesture to
        // compare.
        if (!s.expected) {
            EXPECT_TRUE(c.gestures.empty()) << "got " << Describe(c.gestures);
            continue;
        }
        ASSERT_EQ(c.gestures.size(), 1u) << "got " << Describe(c.gestures);
        EXPECT_EQ(c.gestures[0].kind, s.expected->kind) << "got " << Describe(c.gestures);
        EXPECT_EQ(c.gestures[0].direction, s.expected->direction) << "got " << Describe(c.gestures);
        EXPECT_EQ(c.beforeRelease, s.expected->beforeRelease);
        EXPECT_EQ(r.ActiveStrokes(), 0);
    }
}

TEST(GestureRecognizer, TheTableCoversEveryGestureAtBothDpis) {
    // Guards the table itself: each gesture and the refusals appear on both devices.
    for (float dpi : {96.0f, 400.0f}) {
        // Counted by the direction's enum value, so the four directions must keep the values 0 to
        // 3.
        int flicks[4] = {}, swipes[4] = {}, nothing = 0;
        for (const RecordedStroke& s : RecordedStrokes()) {
            if (s.dpi != dpi) continue;
            if (!s.expected) ++nothing;
            else if (s.expected->kind == GestureKind::Flick) ++flicks[static_cast<int>(s.expected->direction)];
            else ++swipes[static_cast<int>(s.expected->direction)];
        }
        // Flicks are needed in all four directions, swipes only to the left and right.
        for (int d = 0; d < 4; ++d) EXPECT_GE(flicks[d], 1) << dpi << " dpi, direction " << d;
        EXPECT_GE(swipes[static_cast<int>(SwipeDirection::Left)], 1) << dpi;
        EXPECT_GE(swipes[static_cast<int>(SwipeDirection::Right)], 1) << dpi;
        EXPECT_GE(nothing, 4) << dpi;
    }
}

TEST(GestureRecognizer, AStrokeGivesOneGestureEvenIfItGoesOnToMeetAnother) {
    GestureRecognizer r;
    r.Down(1, {500, 500}, 0.0);
    // 30 px at 96 dpi is 0.3125 in, above the 0.2 in a flick needs.
    r.Move(1, {500, 470}, 0.02);   // flick up: 0.31 in in 20 ms
    ASSERT_EQ(r.Output().size(), 1u);
    // The stroke has already given its gesture, so neither this move, the swipe-length one after
    // it nor the release may add another.
    r.Move(1, {500, 600}, 0.04);   // then down, fast
    r.Move(1, {300, 600}, 0.06);   // then a swipe's worth to the left
    r.Update(0.2);
    r.Up(1, {300, 600}, 0.2);
    ASSERT_EQ(r.Output().size(), 1u);
    EXPECT_EQ(r.Output()[0].direction, SwipeDirection::Up);
}

TEST(GestureRecognizer, AHorizontalFlickWaitsAndBecomesASwipeWhenTheStrokeGoesOn) {
    GestureRecognizer r;   // 96 dpi
    r.Down(1, {500, 300}, 0.0);
    r.Move(1, {470, 300}, 0.03);   // meets the flick test
    r.Update(0.03);
    EXPECT_TRUE(r.Output().empty()) << "a horizontal flick must not be given while it can still become a swipe";
    r.Move(1, {430, 300}, 0.06);
    // Length counts from the press at 500, not from where the flick was met: 500 - 395 = 105 px,
    // above the 96 px, one inch, of a swipe. The held flick is replaced, so one gesture comes out
    // and not two.
    r.Move(1, {395, 300}, 0.09);   // 105 px: a swipe
    ASSERT_EQ(r.Output().size(), 1u);
    EXPECT_EQ(r.Output()[0].kind, GestureKind::Swipe);
    EXPECT_EQ(r.Output()[0].direction, SwipeDirection::Left);
}

TEST(GestureRecognizer, AnArmedHorizontalFlickIsGivenWhenTheSwipeWindowCloses) {
    GestureRecognizer r;
    r.Down(1, {500, 300}, 0.0);
    r.Move(1, {470, 300}, 0.03);
    // Keeps creeping, 4 px every third frame: never still for the settle
    // time, never the 96 px of a swipe before the swipe window closes.
    double t = 0.03;
    float x = 470;
    // Stops at the first gesture. The limit of 60 frames, 0.96 s, ends the test if none comes. The
    // creep would need 17 steps of 4 px to cover the 66 px still missing from a swipe, which is
    // frame 51, at about 0.85 s.
    for (int i = 1; i <= 60 && r.Output().empty(); ++i) {
        t += 0.016;
        if (i % 3 == 0) x -= 4.0f;
        r.Move(1, {x, 300}, t);
        r.Update(t);
    }
    ASSERT_EQ(r.Output().size(), 1u);
    EXPECT_EQ(r.Output()[0].kind, GestureKind::Flick);
    EXPECT_GT(t, r.Thresholds().swipeMaxDuration);
    // The flick must come within about three 16 ms frames of the window closing, so it is Update
    // that gives it, without waiting for a release.
    EXPECT_LT(t, r.Thresholds().swipeMaxDuration + 0.05);
}

TEST(GestureRecognizer, PointersAreRecognisedIndependently) {
    GestureRecognizer r;
    r.Down(1, {100, 500}, 0.0);
    r.Down(2, {700, 500}, 0.0);
    r.Move(1, {100, 470}, 0.02);   // pointer 1 flicks up
    r.Move(2, {700, 530}, 0.02);   // pointer 2 flicks down
    // Both strokes are still down, each with its own start point. The output follows the order in
    // which the moves completed the gestures.
    ASSERT_EQ(r.Output().size(), 2u);
    EXPECT_EQ(r.Output()[0].pointerId, 1);
    EXPECT_EQ(r.Output()[0].direction, SwipeDirection::Up);
    EXPECT_EQ(r.Output()[1].pointerId, 2);
    EXPECT_EQ(r.Output()[1].direction, SwipeDirection::Down);
}

TEST(GestureRecognizer, ACancelledStrokeGivesNothing) {
    GestureRecognizer r;
    r.Down(1, {500, 300}, 0.0);
    r.Move(1, {460, 300}, 0.03);   // an armed horizontal flick
    r.Cancel(1);
    // Long after the stroke began: a held flick that outlived Cancel would be given here.
    r.Update(1.0);
    r.Up(1, {460, 300}, 1.0);      // an up for a cancelled stroke is ignored
    EXPECT_TRUE(r.Output().empty());
    EXPECT_EQ(r.ActiveStrokes(), 0);
}

TEST(GestureRecognizer, AGestureCarriesWhereAndWhenItWasMade) {
    GestureRecognizer r;
    r.Down(3, {200, 400}, 1.0);
    r.Move(3, {200, 400.5f}, 1.2);   // resting inside the slop: motion starts later
    r.Move(3, {200, 380}, 1.22);
    ASSERT_EQ(r.Output().size(), 1u);
    const Gesture& g = r.Output()[0];
    EXPECT_EQ(g.pointerId, 3);
    EXPECT_EQ(g.source, GestureSource::Pointer);
    EXPECT_EQ(g.start, glm::vec2(200, 400));
    EXPECT_EQ(g.end, glm::vec2(200, 380));
    // Time counts from the last rest at 1.2, not from the press at 1.0, so it is 0.02 s and not
    // 0.22. The start position above is still that of the press.
    EXPECT_NEAR(g.duration, 0.02, 1e-6);
    EXPECT_DOUBLE_EQ(g.time, 1.22);
}

TEST(GestureRecognizer, ThresholdsAreInInchesAndCanBeChanged) {
    GestureRecognizer r;
    // Makes one complete upward stroke of the given length in 0.05 s and tells whether it gave
    // anything. Clearing first keeps an earlier call's gesture from counting, and the Up frees
    // pointer 1 for the next call.
    auto flickUp = [&r](float pixels) {
        r.ClearOutput();
        r.Down(1, {500, 1000}, 0.0);
        r.Move(1, {500, 1000 - pixels}, 0.05);
        r.Up(1, {500, 1000 - pixels}, 0.05);
        return !r.Output().empty();
    };
    r.SetDpi(200);   // 0.2 in = 40 px
    EXPECT_FALSE(flickUp(38));
    EXPECT_TRUE(flickUp(42));
    r.SetDpi(0);     // unknown: 96 dpi, 0.2 in = 19.2 px
    EXPECT_EQ(r.Dpi(), GestureRecognizer::kDefaultDpi);
    EXPECT_TRUE(flickUp(21));
    GestureThresholds t;
    // Half an inch at 96 dpi is 48 px, so 40 px, enough a moment ago, now falls short and 50 px
    // passes.
    t.flickMinLength = 0.5f;
    r.SetThresholds(t);
    EXPECT_FALSE(flickUp(40));
    EXPECT_TRUE(flickUp(50));
}

TEST(GestureRecognizer, DirectionNamesRoundTrip) {
    for (SwipeDirection d : {SwipeDirection::Up, SwipeDirection::Down, SwipeDirection::Left, SwipeDirection::Right})
        EXPECT_EQ(ParseSwipeDirection(SwipeDirectionName(d)), d);
    // Parsing ignores case, and an unknown word gives an empty optional instead of some default
    // direction.
    EXPECT_EQ(ParseSwipeDirection("LEFT"), SwipeDirection::Left);
    EXPECT_FALSE(ParseSwipeDirection("sideways"));
}

} // namespace
} // namespace kvx
