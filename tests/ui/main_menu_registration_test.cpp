// The level map's and the game-mode chooser's designer data, run-time state
// and handlers are known to the type registry by name, as the layout and the
// automation harness address them.
#include <string>
#include <vector>

#include "ui_test_support.h"

namespace kvx::test {
namespace {

// The registrations object is created before the first lookup, because the registry is asked for
// types by string and can only answer for what has been registered. Each type or record pointer is
// checked with ASSERT, since the lines after it dereference the pointer, while the members use
// EXPECT so that one run reports all the missing names.
TEST(MainMenuRegistration, every_field_record_and_handler_is_registered_by_name) {
    ScreenRegistrations registrations;
    const TypeRegistry& r = TypeRegistry::Get();

    const TypeInfo* menu = r.Find("Menu_MainMenu");
    ASSERT_NE(menu, nullptr);
    // These strings have to match the registered spelling exactly, including the capital first
    // letter of OrbitraButton. Renaming a member in C++ alone would still compile; a lookup by its
    // old or new name shows up the mismatch here.
    for (const char* f : {"menuID", "menuAnimations", "preloadAmount", "menuAnimator", "perfectRunIcon", "nextButton",
                          "previousButton", "levelLabel", "percentLabel", "collectablesLabel", "gameModeLabel",
                          "levelDotTemplate", "cameraTransform", "transitionDuration", "transitionHexagons", "scrollCurve",
                          "rateRoot", "scrollDotRoot", "gameModeTipRoot", "OrbitraButton", "layoutGroup", "levels",
                          "levelLength", "currentIndex", "loadedBackgroundIndex", "clickedPlay", "shownOnce", "camOffset",
                          "touchDownPos", "transitionSwitchDelay", "transitionTimer", "transitionIn", "transitionMaterial",
                          "gameMode", "isClassic", "isBlitz", "isNightmare"})
        EXPECT_NE(menu->FindField(f), nullptr) << "Menu_MainMenu." << f;
    for (const char* m : {"OnClickPlay", "OnClickNext", "OnClickPrevious", "OnClickStats", "OnClickGameModes",
                          "OnClickOptions", "OnClickAchievements", "OnClickInvite", "OnClickRate", "OnClickOrbitraBanner",
                          "OnClickFacebook", "OnClickTwitter", "OnClickInstagram", "OnClickYoutube", "OnClickDiscord",
                          "RefreshLevels", "SetupLanguageStrings", "SetupLevels", "SetupTransition"})
        EXPECT_NE(menu->FindMethod(m), nullptr) << "Menu_MainMenu." << m;

    // Two naming forms are in use: the level record is found under its owner's name and a dot, the
    // tile record under its bare name. Moving a record into or out of a class therefore matters to
    // whoever looks it up.
    const RecordInfo* level = r.FindRecord(std::string_view("Menu_MainMenu.Level"));
    ASSERT_NE(level, nullptr);
    EXPECT_NE(level->FindField("level"), nullptr);
    EXPECT_NE(level->FindField("levelDot"), nullptr);
    const RecordInfo* tile = r.FindRecord(std::string_view("TransitionTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->FindField("tile"), nullptr);
    EXPECT_NE(tile->FindField("startDelay"), nullptr);

    const TypeInfo* dot = r.Find("Menu_MainMenu_LevelDot");
    ASSERT_NE(dot, nullptr);
    EXPECT_NE(dot->FindField("dotAnimator"), nullptr);
    EXPECT_NE(dot->FindMethod("ToggleState"), nullptr);

    const TypeInfo* modes = r.Find("Popup_GameModes");
    ASSERT_NE(modes, nullptr);
    for (const char* f : {"popupID", "popupAnimations", "currentState"}) EXPECT_NE(modes->FindField(f), nullptr) << f;
    for (const char* m : {"OnClickClassic", "OnClickClassicPlus", "OnClickBlitz", "OnClickBlitzPlus", "OnClickEndless",
                          "OnClickNightmare", "OnClickClose"})
        EXPECT_NE(modes->FindMethod(m), nullptr) << "Popup_GameModes." << m;
}

} // namespace
} // namespace kvx::test
