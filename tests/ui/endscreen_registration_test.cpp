// The end screen, its leaderboard rows and the statistics and follow popups
// are known to the type registry field by field and handler by handler, as
// the scene files and the automation harness address them.
#include <string>
#include <vector>

#include "ui_test_support.h"

namespace kvx::test {
namespace {

// One type and the names to look up in it. The pointers refer to string literals, so they stay
// valid for as long as the table is used. An empty list, as the leaderboard row has for its
// methods, checks nothing beyond the type itself.
struct Named {
    const char* type;
    std::vector<const char*> fields;
    std::vector<const char*> methods;
};

// The check runs one way: a name in the table must be found in the registry, but a registered
// member that the table lacks goes unnoticed. A new field or handler is therefore covered only
// once it is added here by hand.
TEST(EndscreenRegistration, every_field_and_handler_of_the_end_screen_and_its_popups_is_registered_by_name) {
    // Created before the first lookup and kept as a local until the test ends, so the screen types
    // are registered throughout.
    ScreenRegistrations registrations;
    const std::vector<Named> table = {
        {"Menu_Endscreen",
         {"menuID", "menuAnimations", "infoRect", "particleAlpha", "particlesToOverride", "percentSlider", "fadeColor",
          "winColor", "failedColor", "statusLabel", "percentLabel", "diamondsCollectedLabel", "crownsCollectedLabel",
          "highscoreLabel", "playButton", "playAgainRoot", "playNextLevelRoot", "leaderboardButton", "followAnimator",
          "rateAnimator", "perfectRunInfoAnimator", "perfectRunAnimator", "loseDiamondsParticle", "loseCrownsParticle",
          "winLevelParticles", "leaderboardEntries", "offerState", "playedLevel", "levelCompletedFirstTime",
          "perfectRunAchieved", "gotNewHighscore", "rewardTimer", "diamondsCollected", "crownsCollected",
          "loseCollectablesTimer", "gameMode", "isBlitz", "isClassic", "isNightmare"},
         {"OnClickPlay", "OnClickNext", "OnClickHome", "OnClickFollow", "OnClickRate", "OnClickLeaderboard",
          "OnClickPerfectRunInfo", "OnClickStats", "OnClickShare", "SetupOfferState", "RefreshLevelInfo", "CheckRate"}},
        {"Menu_Endscreen_LeaderboardEntry",
         {"playerColor", "othersColor", "nameLabel", "scoreLabel", "positionLabel", "profileImage", "frame",
          "loadingAnimation"},
         {}},
        {"Popup_LevelStats",
         {"popupID", "fadeBackground", "levelPlayedRoot", "gameModeRoot", "nameAndPercentLabel", "collectablesLabel",
          "statsLabel", "backgroundImage", "perfectRunBadge", "combinedPercentLabel", "combinedCollectablesLabel",
          "combinedStatsLabel", "combinedPerfectRunAmount", "combinedBackgroundImage", "gameModeScoreLabel",
          "gameModeCollectablesLabel", "gameModeStatsLabel", "gameModePerfectRunBadge", "gameModeBackgroundImage",
          "titleLabel", "categoryAnimator", "loadedSprite", "combinedLoadedSprite", "isBlitz", "isClassic",
          "isNightmare"},
         {"OnClickClose", "OnClickShare", "OnClickShareCombined", "OnClickCombined", "OnClickSeparate"}},
        {"Popup_Follow",
         {"popupID"},
         {"OnClickFacebook", "OnClickTwitter", "OnClickInstagram", "OnClickYoutube", "OnClickDiscord", "OnClickClose"}},
    };
    const TypeRegistry& r = TypeRegistry::Get();
    for (const Named& n : table) {
        const TypeInfo* t = r.Find(n.type);
        // An unknown type ends the test, because the loops below dereference t. Types further down
        // the table are then not checked in that run.
        ASSERT_NE(t, nullptr) << n.type;
        // EXPECT lets the loop go on, so one run reports all missing names of a type, as
        // "type.member".
        for (const char* f : n.fields) EXPECT_NE(t->FindField(f), nullptr) << n.type << "." << f;
        for (const char* m : n.methods) EXPECT_NE(t->FindMethod(m), nullptr) << n.type << "." << m;
    }
    // The enum is looked up under its owner's name with a dot, not with the C++ scope operator.
    EXPECT_NE(r.FindEnum("Menu_Endscreen.OfferState"), nullptr);
}

} // namespace
} // namespace kvx::test
