// The route planner: the moves it finds through a level's route boxes, the
// places where it finds none, and the registration of the bot's types.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/type_registry.h"
#include "gameplay/autoplay.h"
#include "gameplay/register_types.h"

namespace kvx {
namespace {

using Box = LevelRoute::Box;
using Kind = RouteMove::Kind;

// Track units per beat, so a beat number times this is a z position: beat 10 lies at z = 15.
constexpr float kBeat = 1.5f;

// Boxes as the level templates make them, at a beat and lane.
Box Wall(float beat, int lane) { return {LevelRoute::Kind::kill, {lane * 1.5f - 0.6f, 0, beat * kBeat - 0.3f}, {lane * 1.5f + 0.6f, 2.8f, beat * kBeat + 0.3f}, 1, "KillBlock"}; }
Box Low(float beat, int lane) { return {LevelRoute::Kind::kill, {lane * 1.5f - 0.7f, 0, beat * kBeat - 0.15f}, {lane * 1.5f + 0.7f, 0.9f, beat * kBeat + 0.15f}, 2, "KillLow"}; }
// The bar leaves the space below 1.35 free, so only a runner lower than that passes under it. A
// jump does not help, as the bar reaches up to 1.85.
Box High(float beat, int lane) { return {LevelRoute::Kind::kill, {lane * 1.5f - 0.7f, 1.35f, beat * kBeat - 0.1f}, {lane * 1.5f + 0.7f, 1.85f, beat * kBeat + 0.1f}, 3, "KillHigh"}; }
// A beat long and a lane wide (1.5 each way), so gaps in lanes -1, 0 and 1 meet edge to edge and
// cover x from -2.25 to 2.25 with no strip to run on.
Box Gap(int beat, int lane) { return {LevelRoute::Kind::gap, {lane * 1.5f - 0.75f, -1, beat * kBeat - 0.75f}, {lane * 1.5f + 0.75f, 0, beat * kBeat + 0.75f}, 0, "gap"}; }
// lift raises the whole box: 1.6 puts it between 2.0 and 2.8.
Box Gem(float beat, int lane, float lift = 0.0f) { return {LevelRoute::Kind::collect, {lane * 1.5f - 0.4f, 0.4f + lift, beat * kBeat - 0.4f}, {lane * 1.5f + 0.4f, 1.2f + lift, beat * kBeat + 0.4f}, 4, "Diamond"}; }
// Widens a one-lane box over all three lanes, leaving its height and depth alone. The lane passed
// to make has no effect on the result, since both x bounds are overwritten. Only makers taking
// exactly a float and an int fit the pointer: Wall, Low and High.
Box AllLanes(Box (*make)(float, int), float beat, int lane = 0) {
    Box b = make(beat, lane);
    b.min.x = -2.3f;
    b.max.x = 2.3f;
    return b;
}

struct Result {
    bool complete = false;
    RoutePlan plan;
};

// Plans from z = 0 to the given beat, 24 beats being 36 units. Boxes beyond that need a larger
// beats argument. Each call uses a fresh planner, so no result depends on an earlier one.
Result Plan(const std::vector<Box>& boxes, float bpm, float beats = 24.0f) {
    RoutePlanner planner;
    Result r;
    r.complete = planner.Plan(boxes, 0.0f, beats * kBeat, RunnerModel::ForTempo(bpm), &r.plan);
    return r;
}

// Drops the positions, so a test can compare which moves were made and in what order without
// fixing where they start.
std::vector<Kind> Kinds(const RoutePlan& plan) {
    std::vector<Kind> k;
    for (const RouteMove& m : plan.moves) k.push_back(m.kind);
    return k;
}

TEST(RoutePlanner, each_obstacle_asks_for_its_one_move_at_every_tempo) {
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        std::vector<Kind> moves;
    };
    const std::vector<Case> cases = {
        {"an open track", {}, {}},
        {"a low barrier across the track", {AllLanes(Low, 10)}, {Kind::jump}},
        {"an overhead bar across the track", {AllLanes(High, 10)}, {Kind::glide}},
        {"a gap across the track", {Gap(10, -1), Gap(10, 0), Gap(10, 1)}, {Kind::jump}},
        {"a diamond in the right lane", {Gem(10, 1)}, {Kind::right}},
        {"a diamond high above the centre", {Gem(10, 0, 1.6f)}, {Kind::jump}},
        {"walls on the centre and right lanes", {Wall(10, 0), Wall(10, 1)}, {Kind::left}},
    };
    for (float bpm : {120.0f, 140.0f, 160.0f})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(static_cast<int>(bpm)) + " BPM");
            Result r = Plan(c.boxes, bpm);
            EXPECT_TRUE(r.complete);
            // The whole list is compared, so a needless extra move fails the case just as a
            // missing one does.
            EXPECT_EQ(Kinds(r.plan), c.moves);
        }
}

TEST(RoutePlanner, a_jump_starts_shortly_before_the_barrier_it_clears) {
    for (float bpm : {120.0f, 160.0f}) {
        Result r = Plan({AllLanes(Low, 12)}, bpm);
        ASSERT_EQ(r.plan.moves.size(), 1u);
        // Measured to the barrier's centre at z = 18. The bounds below therefore put the start of
        // the jump between z = 15.75 and 17.7, while the barrier's near face is at 17.85.
        const float before = 12 * kBeat - r.plan.moves[0].z;
        EXPECT_GT(before, 0.3f) << bpm;          // the capsule is off the ground before it reaches the barrier
        EXPECT_LT(before, 1.5f * kBeat) << bpm;  // and not so early that it lands on it
    }
}

TEST(RoutePlanner, a_jump_then_a_glide_two_beats_apart_is_planned_in_order) {
    // The centres are 3 units apart, which at 160 BPM (4 units a second) leaves 0.75 s to get from
    // the jump into the glide.
    Result r = Plan({AllLanes(Low, 8), AllLanes(High, 10)}, 160.0f);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(Kinds(r.plan), (std::vector<Kind>{Kind::jump, Kind::glide}));
}

TEST(RoutePlanner, a_slalom_of_walls_crosses_two_lanes_between_them) {
    // Beat 8 leaves only the left lane open and beat 12 only the right one. A move shifts the
    // runner by one lane, so the crossing takes two rights within 6 units.
    Result r = Plan({Wall(8, 0), Wall(8, 1), Gem(8, -1), Wall(12, -1), Wall(12, 0), Gem(12, 1)}, 160.0f);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(Kinds(r.plan), (std::vector<Kind>{Kind::left, Kind::right, Kind::right}));
}

TEST(RoutePlanner, with_every_lane_walled_it_reports_how_far_it_got_and_what_stands_there) {
    Result r = Plan({Wall(12, -1), Wall(12, 0), Wall(12, 1)}, 140.0f);
    EXPECT_FALSE(r.complete);
    EXPECT_LT(r.plan.reachedZ, 12 * kBeat);
    // The walls stand at z = 18, so the planner must get past 16.5; giving up early would fail
    // here.
    EXPECT_GT(r.plan.reachedZ, 11 * kBeat);
    ASSERT_FALSE(r.plan.blocking.empty());
    EXPECT_TRUE(std::any_of(r.plan.blocking.begin(), r.plan.blocking.end(),
                            [](const Box* b) { return b->what == "KillBlock"; }));
}

TEST(RoutePlanner, a_collectable_it_cannot_reach_makes_the_route_fail) {
    // A wall in the right lane on the very beat of a diamond in it.
    Result r = Plan({Wall(10, 1), Gem(10, 1)}, 120.0f);
    // The centre and left lanes are open to the end, so it is the missed diamond alone that makes
    // the plan incomplete.
    EXPECT_FALSE(r.complete);
}

TEST(RoutePlanner, a_collectable_on_the_seam_of_two_time_steps_is_still_taken) {
    // At 160 BPM a step is 0.1333 units: z = 306 falls on a seam between two steps.
    std::vector<Box> boxes = {Gem(204, 0)};
    // Diamonds every 8 beats, up to beat 192, give the runner a reason to be in the centre lane
    // all the way. They are added after the one at beat 204, so the boxes do not arrive in track
    // order.
    for (int beat = 0; beat < 200; beat += 8) boxes.push_back(Gem(static_cast<float>(beat), 0));
    // The centre wall and the left diamond at beat 200 force a left move, and the diamond at beat
    // 204 then forces the move back. Without that right move the seam diamond was not taken.
    boxes.push_back(Wall(200, 0));
    boxes.push_back(Gem(200, -1));
    Result r = Plan(boxes, 160.0f, 210.0f);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(Kinds(r.plan), (std::vector<Kind>{Kind::left, Kind::right}));
}

TEST(RoutePlanner, the_planner_plans_again_with_the_same_answer) {
    // One planner serves both calls, so anything left over from the first plan would show up as a
    // difference in the second.
    RoutePlanner planner;
    RoutePlan a, b;
    const std::vector<Box> boxes = {AllLanes(Low, 8), Wall(12, 0), Gem(12, 1)};
    ASSERT_TRUE(planner.Plan(boxes, 0.0f, 24 * kBeat, RunnerModel::ForTempo(140.0f), &a));
    ASSERT_TRUE(planner.Plan(boxes, 0.0f, 24 * kBeat, RunnerModel::ForTempo(140.0f), &b));
    // Stops the test on a mismatch, as the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.moves.size(), b.moves.size());
    for (size_t i = 0; i < a.moves.size(); ++i) {
        // Exact equality is meant: the same input has to give the same floats, not merely close
        // ones.
        EXPECT_EQ(a.moves[i].z, b.moves[i].z);
        EXPECT_EQ(a.moves[i].kind, b.moves[i].kind);
    }
}

TEST(RunnerModel, slow_songs_stretch_jumps_and_glides_by_a_quarter) {
    // 160 beats a minute times 1.5 units a beat, over 60 seconds, is 4 units a second.
    EXPECT_FLOAT_EQ(RunnerModel::ForTempo(160.0f).speed, 4.0f);
    // The stretch is 1.25 at 120 BPM (0.6 s becomes 0.75 s), 1.125 at 130 and gone by 140.
    EXPECT_FLOAT_EQ(RunnerModel::ForTempo(120.0f).jumpTime, 0.75f);
    EXPECT_FLOAT_EQ(RunnerModel::ForTempo(140.0f).jumpTime, 0.6f);
    EXPECT_FLOAT_EQ(RunnerModel::ForTempo(130.0f).glideTime, 0.6f * 1.125f);
    // These heights fit the boxes above: a jump's bottom at 1.4 clears the low barrier's 0.9, a
    // glide's top at 1.1 stays under the bar's 1.35, and a standing top of 1.8 hits that bar yet
    // misses the diamond lifted to 2.0, which a jump's 2.2 reaches.
    const RunnerModel m = RunnerModel::ForTempo(160.0f, 0.6f, 0.6f, 0.5f, 0.3f);
    EXPECT_FLOAT_EQ(m.jumpBottom, 1.4f);
    EXPECT_FLOAT_EQ(m.jumpTop, 2.2f);
    EXPECT_FLOAT_EQ(m.glideTop, 1.1f);
    EXPECT_FLOAT_EQ(m.standTop, 1.8f);
}

TEST(AutoplayRegistration, the_route_and_the_bot_register_every_field_by_name) {
    RegisterGameplayTypes();
    struct Type {
        const char* name;
        std::vector<const char*> fields;
    };
    // Fields are looked up by string, so renaming one in its registration still compiles and is
    // caught only here.
    const Type types[] = {
        {"LevelRoute", {"background", "boxes"}},
        {"Autoplay", {"useCheckpoints", "startDelay", "planned", "planComplete", "nextMove", "movesMade", "waitTimer",
                      "plannedFromZ", "plans", "startZOffset"}},
        {"IntroEvents", {"checkerPath", "forwarded"}},
    };
    for (const Type& type : types) {
        SCOPED_TRACE(type.name);
        const TypeInfo* info = TypeRegistry::Get().Find(type.name);
        ASSERT_NE(info, nullptr);
        for (const char* f : type.fields) EXPECT_NE(info->FindField(f), nullptr) << f;
    }
    // Find is dereferenced unchecked because the ASSERT_NE above ends the test if IntroEvents is
    // not registered.
    for (const char* m : {"Finished", "FadeOut", "ResetTimer"})
        EXPECT_NE(TypeRegistry::Get().Find("IntroEvents")->FindMethod(m), nullptr) << m;
}

} // namespace
} // namespace kvx
