// What the shipped game shows: each colour palette keeps hazards,
// collectables and the track apart in every background for the vision it is
// made for (high contrast for every vision), checked on screenshots with the
// deficiency simulated; and reduced flashing leaves no flash in a run that
// has a white flash, a broken shield and a death, where the normal look has.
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

TEST_P(PaletteTest, keeps_hazards_collectables_and_the_track_apart_in_every_background) {
    ASSERT_TRUE(Game().Ok()) << Game().Error();
    const PaletteCase c = GetParam();
    for (const std::string& bg : CheckGame::Backgrounds()) {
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
                                                           Vision::tritanopia}}));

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

TEST(ReducedFlashing, leaves_no_flash_in_a_run_that_flashes_without_it) {
    ASSERT_TRUE(Game().Ok()) << Game().Error();
    FlashMeter normal(60.0), reduced(60.0);
    ASSERT_TRUE(Game().RecordRun("LEVEL1", false, 4.2, &normal));
    ASSERT_TRUE(Game().RecordRun("LEVEL1", true, 4.2, &reduced));
    EXPECT_GE(normal.MaxFlashesPerSecond(), 1);
    EXPECT_GT(normal.LargestQuickChange(), 0.3);
    EXPECT_EQ(reduced.MaxFlashesPerSecond(), 0);
    EXPECT_LT(reduced.LargestQuickChange(), 0.15);
}

} // namespace
} // namespace kvx::access
