// Value types: animation curves, colours, layers and the seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/color.h"
#include "engine/core/curve.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"

namespace kvx {
namespace {

// One evaluation: the curve is held by value, so a case can carry its own wrap modes.
struct CurveCase {
    const char* what;
    AnimationCurve curve;
    float t;
    float expected;
};

// Takes the curve by value and changes that copy, so a shared curve such as ramp can be wrapped in
// several ways within one table.
AnimationCurve Wrapped(AnimationCurve c, CurveWrap pre, CurveWrap post) {
    c.preWrap = pre;
    c.postWrap = post;
    return c;
}

TEST(AnimationCurve, evaluates_segments_tangents_and_wrap_modes) {
    const float inf = std::numeric_limits<float>::infinity();
    const AnimationCurve ramp = AnimationCurve::Linear(0, 0, 1, 10);
    // With zero tangents the segment is 3u^2 - 2u^3, so u = 0.25 gives 0.1875 - 0.03125 = 0.15625.
    const AnimationCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});           // smoothstep
    const AnimationCurve hill({{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 0, 0, 0}});
    // A key is time, value, incoming tangent, outgoing tangent. Both values are 0, so the height
    // comes from the tangents alone: at the middle 0.125 * 2 + (-0.125) * (-2) = 0.5.
    const AnimationCurve sloped({{0, 0, 2, 2}, {1, 0, -2, -2}});       // up, then back down
    // An infinite tangent marks a step: the left value holds right up to the next key, where the
    // new value starts. Putting infinity into the cubic formula would give no usable number.
    const AnimationCurve stepped({{0, 3, 0, inf}, {1, 7, inf, 0}});
    // Spans 2 to 4, so wrapping has to work from the first key's time and not from zero. Both t =
    // 5 and t = 1 land on 3, the middle, which gives 0.5.
    const AnimationCurve late = Wrapped(AnimationCurve::Linear(2, 0, 4, 1), CurveWrap::Loop, CurveWrap::Loop);
    // On the 0 to 1 ramp, looping 3.75 leaves 0.75 and gives 7.5, and looping -0.25 also gives
    // 0.75. Ping-pong runs back on odd laps: 1.25 becomes 0.75, while 2.25 is forward again at
    // 0.25 and gives 2.5.
    const CurveCase cases[] = {
        {"linear middle", ramp, 0.5f, 5.0f},
        {"linear at a key", ramp, 1.0f, 10.0f},
        {"clamped before", ramp, -3.0f, 0.0f},
        {"clamped after", ramp, 7.0f, 10.0f},
        {"loop after", Wrapped(ramp, CurveWrap::Clamp, CurveWrap::Loop), 1.25f, 2.5f},
        {"loop far after", Wrapped(ramp, CurveWrap::Clamp, CurveWrap::Loop), 3.75f, 7.5f},
        {"loop before", Wrapped(ramp, CurveWrap::Loop, CurveWrap::Clamp), -0.25f, 7.5f},
        {"ping-pong after", Wrapped(ramp, CurveWrap::Clamp, CurveWrap::PingPong), 1.25f, 7.5f},
        {"ping-pong second lap", Wrapped(ramp, CurveWrap::Clamp, CurveWrap::PingPong), 2.25f, 2.5f},
        {"ping-pong before", Wrapped(ramp, CurveWrap::PingPong, CurveWrap::Clamp), -0.25f, 2.5f},
        {"flat tangents ease", flat, 0.25f, 0.15625f},
        {"flat tangents middle", flat, 0.5f, 0.5f},
        {"second segment", hill, 1.5f, 5.0f},
        {"second segment eased", hill, 1.25f, 10.0f - 1.5625f},
        {"tangents shape the segment", sloped, 0.5f, 0.5f},
        {"stepped holds the left key", stepped, 0.99f, 3.0f},
        {"stepped at the right key", stepped, 1.0f, 7.0f},
        {"keys not at zero loop", late, 5.0f, 0.5f},
        {"keys not at zero loop before", late, 1.0f, 0.5f},
        {"one key is constant", AnimationCurve::Constant(4.0f), 100.0f, 4.0f},
        {"no keys is zero", AnimationCurve(), 1.0f, 0.0f},
    };
    for (const CurveCase& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-4f) << c.what;
    // Duration is the last key's time less the first's, 4 - 2, not the last time itself.
    EXPECT_FLOAT_EQ(late.Duration(), 2.0f);
}

TEST(AnimationCurve, sort_keys_orders_by_time_and_keeps_equal_times_in_order) {
    // Two keys share time 1. The one written first, with value 10, must stay ahead of 11, so the
    // sort has to be stable.
    AnimationCurve c({{2, 20}, {0, 0}, {1, 10}, {1, 11}});
    c.SortKeys();
    ASSERT_EQ(c.keys.size(), 4u);
    EXPECT_EQ(c.keys[0].time, 0.0f);
    EXPECT_EQ(c.keys[1].value, 10.0f);
    EXPECT_EQ(c.keys[2].value, 11.0f);
    EXPECT_EQ(c.keys[3].time, 2.0f);
}

TEST(Color, parses_hex_and_names) {
    struct Case {
        const char* text;
        bool ok;
        Color expected;
    };
    // Hex needs the leading # and six or eight digits, in either case; without a fourth pair alpha
    // is 1. Named colours include both spellings of grey.
    const Case cases[] = {
        {"#FF0000", true, {1, 0, 0, 1}},
        {"#ff8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#00000080", true, {0, 0, 0, 128 / 255.0f}},
        {"white", true, Color::White()},
        {"clear", true, Color::Clear()},
        {"grey", true, {0.5f, 0.5f, 0.5f, 1}},
        {"gray", true, {0.5f, 0.5f, 0.5f, 1}},
        {"#FFF", false, {}},
        {"#GG0000", false, {}},
        {"FF0000", false, {}},
        {"", false, {}},
        {"mauve", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so a parser that writes some channels before
        // it finds the fault is caught.
        Color out(9, 9, 9, 9);
        EXPECT_EQ(ParseColor(c.text, &out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(out.r, c.expected.r, 1e-6f) << c.text;
            EXPECT_NEAR(out.g, c.expected.g, 1e-6f) << c.text;
            EXPECT_NEAR(out.b, c.expected.b, 1e-6f) << c.text;
            EXPECT_NEAR(out.a, c.expected.a, 1e-6f) << c.text;
        } else {
            EXPECT_EQ(out, Color(9, 9, 9, 9)) << "a failed parse leaves the colour: " << c.text;
        }
    }
    Color mid = Color::Lerp(Color::Black(), Color::White(), 0.25f);
    // Alpha is 1 at both ends and so stays 1 while the other channels move a quarter of the way.
    EXPECT_EQ(mid, Color(0.25f, 0.25f, 0.25f, 1.0f));
}

TEST(Layers, names_masks_and_custom_names) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("UI"), 5);
    EXPECT_EQ(Layers::NameToLayer("Nothing"), -1);
    EXPECT_EQ(Layers::NameToLayer(""), -1) << "unnamed layers are not found by an empty name";
    // An unknown name adds no bit. NameToLayer gives -1 for it, which must not be used as a shift
    // count. The result is 1 + 32 = 33.
    EXPECT_EQ(Layers::Mask({"Default", "UI", "Nothing"}), (1u << 0) | (1u << 5));
    ASSERT_TRUE(Layers::SetName(12, "Obstacles"));
    EXPECT_EQ(Layers::NameToLayer("Obstacles"), 12);
    EXPECT_EQ(Layers::LayerToName(12), "Obstacles");
    // Valid layers are 0 to 31, one for each bit of a 32-bit mask. Setting a name outside that is
    // refused, and reading one gives an empty text.
    EXPECT_FALSE(Layers::SetName(32, "Nope"));
    EXPECT_FALSE(Layers::SetName(-1, "Nope"));
    EXPECT_EQ(Layers::LayerToName(40), "");
    // Layer names are shared by the whole program, so the name is taken off again for the tests
    // that follow.
    Layers::SetName(12, "");
}

TEST(Random, the_same_seed_gives_the_same_sequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t x = a.Next();
        EXPECT_EQ(x, b.Next());
        // The comparison comes before |=, which does not short-circuit, so c is drawn from on each
        // turn and stays in step with a and b.
        differs |= x != c.Next();
    }
    EXPECT_TRUE(differs) << "another seed gives another sequence";

    Random d(7);
    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i) first.push_back(d.Next());
    // Seeding again restarts the sequence from its beginning, whatever has been drawn since.
    d.Seed(7);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Next(), first[static_cast<size_t>(i)]);
}

TEST(Random, ranges_stay_within_their_bounds) {
    // A fixed seed makes the 2000 draws the same on each run, so the test cannot fail by chance.
    Random r(1);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        float v = r.Value();
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        float f = r.Range(-2.0f, 3.0f);
        EXPECT_GE(f, -2.0f);
        // The float range may reach its upper bound, while the int range below excludes it:
        // Range(-1, 2) gives -1, 0 or 1. The two flags check that both ends really come up.
        EXPECT_LE(f, 3.0f);
        int n = r.Range(-1, 2);
        EXPECT_GE(n, -1);
        EXPECT_LT(n, 2);
        sawLow |= n == -1;
        sawHigh |= n == 1;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // An empty or reversed int range gives its first argument. Taking a remainder by the width
    // would divide by zero for 5, 5.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 1), 5);
}

} // namespace
} // namespace kvx
