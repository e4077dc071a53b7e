// What the shipped game shows: each colour palette keeps hazards,
// collectables and the track apart in every background for the vision it is
// made for (high contrast for every vision), checked on screenshots with the
// deficiency simulated; and with reduced flashing the run's full-screen
// flashes add less than a tenth of the light, measured against the same run
// recorded without them.
#include "game_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvx::access {
namespace {

// One game for the binary: starting it and its first drawing cost a second or two. It is put away
// before the process's own statics go.
std::unique_ptr<CheckGame> gGame;

CheckGame& Game() {
    if (!gGame) gGame = std::make_unique<CheckGame>(KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content", 480, 270);
    return *gGame;
}

class GameEnvironment : public ::testing::Environment {
public:
    void TearDown() override { gGame.reset(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GameEnvironment);

constexpr double kMinDifference = 20.0;   // CIEDE2000: clearly different colours
constexpr double kMinContrast = 3.0;      // against the track, the WCAG ratio for things to see

struct PaletteCase {
    int palette;
    std::vector<Vision> visions;
};

class PaletteTest : public ::testing::TestWithParam<PaletteCase> {};

std::string PaletteName(const ::testing::TestParamInfo<PaletteCase>& info) {
    static const char* const kNames[] = {"standard", "protanopia", "deuteranopia", "tritanopia", "high_contrast"};
    return kNames[info.param.palette];
}

TEST_P(PaletteTest, keeps_hazards_collectables_and_the_track_apart_in_every_background) {
    ASSERT_TRUE(Game().Ok()) << Game().Error();
    const PaletteCase c = GetParam();
    for (const std::string& bg : Game().Backgrounds()) {
        Lineup lineup;
        ASSERT_TRUE(Game().ShootLineup(bg, c.palette, &lineup)) << bg;
        for (Vision v : c.visions) {
            SCOPED_TRACE(bg + " seen with " + VisionName(v));
            const Separation s = Measure(lineup, v);
            EXPECT_GE(s.hazardCollectable, kMinDifference);
            EXPECT_GE(s.hazardFloor, kMinDifference);
            EXPECT_GE(s.collectableFloor, kMinDifference);
            EXPECT_GE(s.hazardFloorContrast, kMinContrast);
            EXPECT_GE(s.collectableFloorContrast, kMinContrast);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest,
                         ::testing::Values(PaletteCase{1, {Vision::protanopia}}, PaletteCase{2, {Vision::deuteranopia}},
                                           PaletteCase{3, {Vision::tritanopia}},
                                           PaletteCase{4, {Vision::normal, Vision::protanopia, Vision::deuteranopia,
                                                           Vision::tritanopia}}),
                         PaletteName);

TEST(PaletteLook, the_standard_look_comes_back_and_the_palettes_change_the_picture) {
    ASSERT_TRUE(Game().Ok()) << Game().Error();
    Lineup standard, protan, again;
    ASSERT_TRUE(Game().ShootLineup("Background_Neon", 0, &standard));
    ASSERT_TRUE(Game().ShootLineup("Background_Neon", 1, &protan));
    ASSERT_TRUE(Game().ShootLineup("Background_Neon", 0, &again));
    auto hazard = [](const Lineup& l) {
        return MeanColor(l.rgba, l.width, l.height, l.hazard.x0, l.hazard.y0, l.hazard.x1, l.hazard.y1);
    };
    EXPECT_GT(DeltaE2000(hazard(standard), hazard(protan)), 10.0);
    EXPECT_LT(DeltaE2000(hazard(standard), hazard(again)), 1.0);
    // The standard look's hazard against its track fades for a protanope: what the palette is for.
    EXPECT_LT(Measure(standard, Vision::protanopia).hazardFloorContrast, kMinContrast);
}

TEST(ReducedFlashing, the_full_screen_flashes_add_less_than_a_tenth_of_the_light_and_the_run_keeps_under_three_flashes) {
    ASSERT_TRUE(Game().Ok()) << Game().Error();
    FlashMeter normal(60.0), reduced(60.0);
    std::vector<RegionLuminance> normalWith, normalWithout, reducedWith, reducedWithout;
    ASSERT_TRUE(Game().RecordRun("LEVEL1", false, 2.8, true, &normal, &normalWith));
    ASSERT_TRUE(Game().RecordRun("LEVEL1", false, 2.8, false, nullptr, &normalWithout));
    ASSERT_TRUE(Game().RecordRun("LEVEL1", true, 2.8, true, &reduced, &reducedWith));
    ASSERT_TRUE(Game().RecordRun("LEVEL1", true, 2.8, false, nullptr, &reducedWithout));
    // What the flashes themselves add: strong flashes normally, gentle ones with the option.
    EXPECT_GT(LargestDifference(normalWith, normalWithout), 0.3);
    EXPECT_LT(LargestDifference(reducedWith, reducedWithout), 0.1);
    // The whole picture (the track streaming past on the beat included) within the guideline.
    EXPECT_LE(reduced.MaxFlashesPerSecond(), 3);
    EXPECT_LT(reduced.LargestQuickChange(), normal.LargestQuickChange() / 2.0);
}

} // namespace
} // namespace kvx::access
