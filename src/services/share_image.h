// ShareImage: the share card. It fills a hidden 700 x 700 canvas with the
// player's results, renders it off-screen through its own camera and hands
// the picture and a short text to the platform's share sheet.
//
// Five cards: one level's statistics, all levels of the current mode, a blitz
// mode's statistics, a level-complete brag and a download invitation. Each
// switches its group of elements on, sets the labels it shows (the others
// keep what they had), loads the card's artwork, renders and shares, and
// unloads the artwork again. A card that cannot be rendered or shared logs
// "Share Failed" as an error and the game goes on.
//
// The capture camera is kept disabled in the scene (it renders only when
// asked) and the card canvas follows it in screen-space-camera mode; the
// canvas is enabled only while the card renders.
//
// Cost: one render of the card canvas and one read-back of 700 x 700 RGBA
// (about 2 MB through the GPU) per share; the PNG is encoded by the share
// sheet off the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "engine/platform/share_sheet.h"

namespace kvx {

class Camera;
class Canvas;
class Image;
class Label;
class SceneObject;
struct Sprite;

class ShareImage : public Component {
public:
    static ShareImage* Instance;

    static constexpr int kCardSize = 700;   // pixels, square
    static constexpr const char* kBackgroundFolder = "UI/BackgroundIcons/";
    static constexpr const char* kCombinedBackground = "COMBINED";
    static constexpr const char* kLogoPath = "UI/Logo/Logo_combined";
    static constexpr const char* kAppStoreBadgePath = "UI/Other/Badge_AppStore";
    static constexpr const char* kGooglePlayBadgePath = "UI/Other/Badge_GooglePlay";
    static constexpr const char* kIconPath = "UI/Other/Icon_low_android";
    static constexpr float kShareDelay = 0.1f;   // seconds before the sheet is shown
    static const Color kCombinedBottomColor;     // (0.22, 0.08, 0.12, 1)

    // Designer data ---------------------------------------------------------------
    Ref<Camera> captureCamera;
    Ref<Canvas> shareCanvas;
    Color combinedColor;                         // kept for the scene; the combined card uses kCombinedBottomColor
    Ref<SceneObject> shareStatsRoot, shareLevelCompleteRoot, inviteRoot, perfectRunAmountRoot;
    // Statistics cards.
    Ref<Label> perfectRunsLabel, nameAndPercentageLabel, collectablesLabel, statsLabel;
    // Level-complete card.
    Ref<Label> levelCompleteStatsLabel, bragNameLabel, percentageLabel, diamondsLabel, crownsLabel;
    std::vector<Ref<Image>> logoImages, iconImages, appstoreBadges, googleplayBadges, backgroundImages, bottomImages;
    std::vector<Ref<SceneObject>> perfectRunIcons;

    // Cards -------------------------------------------------------------------------
    void ShareLevelStats(const LevelRecord& level);
    void ShareCombinedStats();                   // the current mode's available levels
    void ShareGameModeStats(const GameModeStats& gameMode);
    void ShareLevelComplete(const LevelRecord& level);
    void InviteFriend();

    // Steps -------------------------------------------------------------------------
    // The card's artwork: the background into every background image (half as
    // tall as wide), logo, badges and icon, the bottom colour, the perfect-run icons.
    void LoadAssets(const std::string& levelBackground, const Color& bottomColor, bool perfectRunActive);
    void UnloadAssets();                         // clears the images and lets the artwork go
    // Renders the canvas once into a 700 x 700 target, reads it back and
    // starts Share with the picture and `text`. False when the card could not
    // be rendered; the canvas is disabled again either way.
    bool RenderAndShare(const std::string& text);
    // The share sheet's completion: the share event with the place it went, or "Share Failed".
    void FinishedSharing(const ShareResult& result);

    void Start() override;                       // becomes Instance; hides the card canvas
    void OnDestroy() override;
    static void RegisterType(TypeBuilder<ShareImage>& t);

private:
    // Waits kShareDelay, then shows the sheet if it is ready; the picture goes either way.
    Routine Share(ShareRequest screenshot);
    // Each card runs its steps through this: "Share Failed" on any failure, and the artwork always goes.
    template <typename Fill> void RunCard(const char* card, Fill&& fill);
    const LevelRecord* RandomClassicLevel() const;
    void SetCanvasEnabled(bool enabled);

    std::shared_ptr<const Sprite> backgroundSprite, logoSprite, appStoreSprite, googlePlaySprite, iconSprite;
};

} // namespace kvx
