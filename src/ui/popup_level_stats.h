// Popup_LevelStats ("POPUP_LEVELSTATS"): the player's statistics. In the
// classic modes and nightmare it has two pages switched by two tabs, the
// selected level (name and completion, collectables, perfect-run badge, play
// time, retries, checkpoints and shields, the level's background picture)
// and the sums over every available level of the mode; in the blitz modes
// one page with the mode's statistics. Either page can be shared as a card.
//
// Setup fills every page at once; the tabs only switch the category
// animator's bool "Combined". The pictures ("UI/BackgroundIcons/" + the
// level's backgroundId in upper case, and "UI/BackgroundIcons/Combined") are
// loaded on each opening and released when the popup's object is
// deactivated, so nothing stays in memory while it is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/animation/animator.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

struct Sprite;

class Popup_LevelStats : public Popup {
public:
    static constexpr const char* kBackgroundFolder = "UI/BackgroundIcons/";
    static constexpr const char* kCombinedPicture = "UI/BackgroundIcons/Combined";

    // Designer data ---------------------------------------------------------------------
    Ref<SceneObject> levelPlayedRoot;   // the level and combined pages
    Ref<SceneObject> gameModeRoot;      // the blitz page
    // Level page.
    Ref<Label> nameAndPercentLabel;
    Ref<Label> collectablesLabel;
    Ref<Label> statsLabel;
    Ref<Image> backgroundImage;
    Ref<SceneObject> perfectRunBadge;
    // Combined page.
    Ref<Label> combinedPercentLabel;
    Ref<Label> combinedCollectablesLabel;
    Ref<Label> combinedStatsLabel;
    Ref<Label> combinedPerfectRunAmount;
    Ref<Image> combinedBackgroundImage;
    // Blitz page.
    Ref<Label> gameModeScoreLabel;
    Ref<Label> gameModeCollectablesLabel;
    Ref<Label> gameModeStatsLabel;
    Ref<SceneObject> gameModePerfectRunBadge;
    Ref<Image> gameModeBackgroundImage;
    Ref<Label> titleLabel;
    Ref<Animator> categoryAnimator;     // bool "Combined": the combined page is shown

    // Run-time state ----------------------------------------------------------------------
    // The resource paths of the pictures held while the popup is open ("" = none).
    std::string loadedSprite;           // the level's picture, or in blitz the combined one
    std::string combinedLoadedSprite;   // the combined page's picture
    bool isBlitz = false;               // blitz or blitzPlus
    bool isClassic = false;             // classic or classicPlus
    bool isNightmare = false;

    void Setup() override;
    void OnDisable() override;          // releases the pictures

    // The close button, and the back key (UIManager reads it every frame and calls OnBackKey).
    void OnClickClose() override;
    void OnClickShare();
    void OnClickShareCombined();
    void OnClickCombined();
    void OnClickSeparate();

    // Texts ---------------------------------------------------------------------------------
    // "<color=black><size=-90>" + name + "<color=white></size>\n" + floor(percent x 100) + "%"
    static std::string LevelNameText(const std::string& name, float percentageCompleted);
    // "<color=black><size=-90>Kovalux<color=white></size>\n" + percent + " %"
    static std::string CombinedPercentText(int percent);
    // "<color=black><size=-90>" + name + "<color=white></size>\n" + highscore + "<size=-70>p</size>"
    static std::string BlitzScoreText(const std::string& name, int highscore);
    // d + "/" + dMax + " <sprite name=diamond>" + ten blanks + c + "/" + cMax + " <sprite name=crown>"
    static std::string CollectablesText(int diamonds, int diamondsMax, int crowns, int crownsMax);
    // The level picture's resource path: the folder and the background id in upper case.
    static std::string LevelPicturePath(const std::string& backgroundId);

    static void RegisterType(TypeBuilder<Popup_LevelStats>& t);

private:
    // Loads a picture into the image; a missing picture leaves the image without one.
    void LoadPicture(const std::string& path, const Ref<Image>& image, std::string& heldPath,
                     std::shared_ptr<const Sprite>& held);
    void ReleasePictures();

    std::shared_ptr<const Sprite> levelSprite;      // held for loadedSprite
    std::shared_ptr<const Sprite> combinedSprite;   // held for combinedLoadedSprite
    Ref<Image> levelSpriteImage;                    // the image that shows levelSprite
};

} // namespace kvx
