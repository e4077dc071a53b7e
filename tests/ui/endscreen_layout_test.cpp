// The shipped end screen and statistics popup as data: every reference the
// code reads is set, the offer panels and the badge take the parameters the
// code sets, and the leaderboard rows are complete.
#include "engine/render/register_types.h"
#include "ui/menu_endscreen.h"
#include "ui/popup_follow.h"
#include "ui/popup_level_stats.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// Runs against the scene "UITest", loaded afresh for each test. A test fetches one screen by type
// through FindOne, activates it where its animators are to be inspected, steps a frame and then
// reads its references. Failures here point to the scene data, not to the behaviour of the
// screens.
class EndscreenLayoutTest : public ScreenTest {
protected:
    void SetUp() override {
        // Comes before LoadScene so that the render types are registered by the time the scene's
        // components are created.
        RegisterRenderTypes();
        ASSERT_NE(world.LoadScene("UITest"), nullptr);
        // The preview object is optional: a scene without it loads just as well, and one that has
        // it gets it switched off before the first step.
        if (SceneObject* preview = world.Find("Preview")) preview->SetActive(false);
        Step(0.0f);
    }
    // Expects exactly one T in the scene. The count uses EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value. With no match the result is null and the caller's
    // ASSERT_NE ends the test; with two, the first is returned and the test goes on, already
    // marked as failed.
    template <typename T>
    T* FindOne() {
        std::vector<T*> found;
        world.FindObjectsOfType(found, true);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : found[0];
    }
};

TEST_F(EndscreenLayoutTest, the_end_screen_references_everything_it_drives) {
    Menu_Endscreen* e = FindOne<Menu_Endscreen>();
    ASSERT_NE(e, nullptr);
    e->Owner()->SetActive(true);   // animators read their controllers once live
    Step(1.0f / 60.0f);
    EXPECT_EQ(e->menuID, "MENU_ENDSCREEN");
    EXPECT_TRUE(e->infoRect && e->percentSlider && e->fadeColor);
    EXPECT_TRUE(e->statusLabel && e->percentLabel && e->diamondsCollectedLabel && e->crownsCollectedLabel && e->highscoreLabel);
    EXPECT_TRUE(e->playButton && e->playAgainRoot && e->playNextLevelRoot && e->leaderboardButton);
    EXPECT_TRUE(e->loseDiamondsParticle && e->loseCrownsParticle);
    ASSERT_FALSE(e->winLevelParticles.empty());
    for (const auto& p : e->winLevelParticles) EXPECT_TRUE(p);
    // Unlike winLevelParticles this list may be empty, but an entry that exists must be set.
    for (const auto& p : e->particlesToOverride) EXPECT_TRUE(p);
    EXPECT_NE(e->winColor, e->failedColor);
    // The three offer panels are switched through the same parameter name. The reference is
    // asserted first because the next line dereferences it.
    for (const Ref<Animator>& a : {e->followAnimator, e->rateAnimator, e->perfectRunInfoAnimator}) {
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->HasParameter("Active")) << a->Owner()->Name();
    }
    ASSERT_TRUE(e->perfectRunAnimator);
    EXPECT_TRUE(e->perfectRunAnimator->HasParameter("Collected"));
    EXPECT_TRUE(e->perfectRunAnimator->HasParameter("In"));
    ASSERT_EQ(e->leaderboardEntries.size(), 6u);
    for (const auto& row : e->leaderboardEntries) {
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->nameLabel && row->scoreLabel && row->positionLabel && row->profileImage && row->frame &&
                    row->loadingAnimation)
            << row->Owner()->Name();
        // The row's frame takes one of these two colours, so equal values would make the player's
        // own row look like the others.
        EXPECT_NE(row->playerColor, row->othersColor);
    }
}

TEST_F(EndscreenLayoutTest, the_statistics_popup_references_all_three_pages) {
    Popup_LevelStats* p = FindOne<Popup_LevelStats>();
    ASSERT_NE(p, nullptr);
    p->Owner()->SetActive(true);
    // HasParameter on categoryAnimator further down depends on this step having run after the
    // activation.
    Step(1.0f / 60.0f);
    EXPECT_EQ(p->popupID, "POPUP_LEVELSTATS");
    EXPECT_TRUE(p->levelPlayedRoot && p->gameModeRoot && p->titleLabel);
    EXPECT_TRUE(p->nameAndPercentLabel && p->collectablesLabel && p->statsLabel && p->backgroundImage && p->perfectRunBadge);
    EXPECT_TRUE(p->combinedPercentLabel && p->combinedCollectablesLabel && p->combinedStatsLabel &&
                p->combinedPerfectRunAmount && p->combinedBackgroundImage);
    EXPECT_TRUE(p->gameModeScoreLabel && p->gameModeCollectablesLabel && p->gameModeStatsLabel &&
                p->gameModePerfectRunBadge && p->gameModeBackgroundImage);
    ASSERT_TRUE(p->categoryAnimator);
    EXPECT_TRUE(p->categoryAnimator->HasParameter("Combined"));
    EXPECT_FALSE(p->popupAnimations.empty());
    // The follow popup stays as the scene left it, since nothing but its animation list is read.
    const Popup_Follow* f = FindOne<Popup_Follow>();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->popupAnimations.empty());
}

} // namespace
} // namespace kvx::test
