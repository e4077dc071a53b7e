// Menu_Endscreen ("MENU_ENDSCREEN"): the screen after a run. It shows whether
// the level was completed or failed, the completion (the score in blitz),
// the collectables the run kept, and a celebration for a completion, a new
// blitz highscore or a perfect run. At most one offer panel is shown per
// run (follow, rate or the perfect-run info). From here the player replays,
// goes on to the next level, goes home, shares, opens the statistics or the
// leaderboard; in blitz a small leaderboard fills in when scores arrive.
//
// Timeline of one end screen (scaled time, counted only while no menu moves):
//   failed run      1.5 s, then the shown diamonds and crowns drain one
//                   every 0.1 s, each with its particle burst
//   completed run   1.5 s, then "sfx_levelwin" and the win particles
//   perfect run     the perfect-run animation at once, 2 s, a 1.2 s pause,
//                   then the celebration
//   blitz highscore 1.5 s, then the celebration
//
// Contents: the leaderboard row · the screen's designer data · run-time state ·
// lifecycle · buttons · helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text/label.h"
#include "presentation/ui_effects.h"
#include "services/game_service_manager.h"
#include "ui/menu.h"

namespace kvx {

class Texture;

// One row of the end screen's leaderboard.
class Menu_Endscreen_LeaderboardEntry : public Component {
public:
    // Designer data.
    Color playerColor;                // the frame of the player's own row
    Color othersColor;
    Ref<Label> nameLabel;
    Ref<Label> scoreLabel;
    Ref<Label> positionLabel;
    Ref<RawImage> profileImage;       // enabled only with a picture
    Ref<Image> frame;
    Ref<SceneObject> loadingAnimation;   // shown while the row has no picture

    // Writes the three labels, shows the picture or the loading animation, tints the frame.
    void Setup(const std::string& name, const std::string& score, const std::string& position,
               std::shared_ptr<Texture> profile, bool isPlayer);

    static void RegisterType(TypeBuilder<Menu_Endscreen_LeaderboardEntry>& t);
};

class Menu_Endscreen : public Menu {
public:
    // The offer panel chosen for one end screen (values as stored by the designer data).
    enum class OfferState : int32_t { none = 0, follow = 4, rate = 5, perfectRunInfo = 6 };

    static constexpr float kRewardDelay = 1.5f;         // settled screen to celebration
    static constexpr float kPerfectRunDelay = 2.0f;     // the perfect-run animation before its pause
    static constexpr float kPerfectRunPause = 1.2f;
    static constexpr float kLoseDelay = 1.5f;           // settled screen to the first lost collectable
    static constexpr float kLoseInterval = 0.1f;        // between two lost collectables
    static constexpr float kInfoYWithOffer = 300.0f;    // infoRect's anchored y
    static constexpr float kInfoYWithoutOffer = 150.0f;
    static constexpr const char* kWinSound = "sfx_levelwin";

    // Designer data ----------------------------------------------------------------
    Ref<RectTransform> infoRect;      // the information panel; moved up when an offer shows
    float particleAlpha = 1.0f;       // animated by the screen's animation
    std::vector<Ref<OverrideParticleSystemAlpha>> particlesToOverride;   // get particleAlpha every frame
    Ref<Slider> percentSlider;        // 0..1
    Ref<Image> fadeColor;             // tinted winColor or failedColor
    Color winColor;
    Color failedColor;
    Ref<Label> statusLabel;
    Ref<Label> percentLabel;
    Ref<Label> diamondsCollectedLabel;
    Ref<Label> crownsCollectedLabel;
    Ref<Label> highscoreLabel;        // enabled only for a new blitz highscore
    Ref<SceneObject> playButton;
    Ref<SceneObject> playAgainRoot;
    Ref<SceneObject> playNextLevelRoot;
    Ref<SceneObject> leaderboardButton;   // blitz modes only
    Ref<Animator> followAnimator;     // bool "Active" on the offer panels
    Ref<Animator> rateAnimator;
    Ref<Animator> perfectRunInfoAnimator;
    Ref<Animator> perfectRunAnimator; // triggers "Collected" (this run) and "In" (an earlier run)
    Ref<ParticleSystem> loseDiamondsParticle;
    Ref<ParticleSystem> loseCrownsParticle;
    std::vector<Ref<ParticleSystem>> winLevelParticles;
    std::vector<Ref<Menu_Endscreen_LeaderboardEntry>> leaderboardEntries;

    // Run-time state ---------------------------------------------------------------
    OfferState offerState = OfferState::none;
    LevelRecord playedLevel;   // a copy of the level the run played (classic modes and nightmare)
    bool levelCompletedFirstTime = false;
    bool perfectRunAchieved = false;
    bool gotNewHighscore = false;
    float rewardTimer = 0.0f;         // seconds to the celebration
    int diamondsCollected = 0;        // the counts shown
    int crownsCollected = 0;
    float loseCollectablesTimer = 0.0f;   // seconds to the next lost collectable; 0 = none
    GameModeType gameMode = GameModeType::classic;
    bool isBlitz = false;             // blitz or blitzPlus
    bool isClassic = false;           // classic or classicPlus
    bool isNightmare = false;

    // Lifecycle ---------------------------------------------------------------------
    void Initialize() override;       // listens for leaderboard rows
    void Setup() override;            // reads the finished run; each end of run
    void Tick() override;
    void OnBackKey() override;        // home

    // Buttons -------------------------------------------------------------------------
    void OnClickPlay();
    void OnClickNext();
    void OnClickHome();
    void OnClickFollow();
    void OnClickRate();
    void OnClickLeaderboard();
    void OnClickPerfectRunInfo();
    void OnClickStats();
    void OnClickShare();

    // On GameServiceManager.ScoresChanged: fills every row, empty rows past the scores.
    void OnLeaderboardLoaded(const std::vector<GameServiceManager::ScoreEntry>& scores);
    // The offer panel of offerState ("Active" on its animator) and the information panel's height.
    void SetupOfferState();
    // The completion or score, the slider and the collectables as now shown.
    void RefreshLevelInfo();
    // Asks for a rating (under the prompt's own rules) once "LEVEL3" has been completed.
    void CheckRate();

    // Texts ----------------------------------------------------------------------------
    static std::string CompletionText(float percent);   // floor(percent x 100) + "<size=-25>%</size>"
    static std::string ScoreText(int score);            // score + "<size=-25>p</size>"
    static std::string DiamondsText(int shown, int maximum);   // "<sprite name=diamond> 3/20"
    static std::string CrownsText(int shown, int maximum);     // "<sprite name=crown> 1/3"
    static std::string LeaderboardScoreText(int value);        // value + "<size=-20>p"
    static std::string LeaderboardPositionText(int rank);      // "<size=-20>#</size>" + rank

    static void RegisterType(TypeBuilder<Menu_Endscreen>& t);

private:
    void ChooseOffer();
    void PlayCelebration();
    // The level at `index` of the played mode's array; null outside it.
    LevelRecord* LevelAt(int index) const;
    void SelectAndStart(LevelRecord* level);

    int playedLevelIndex = -1;        // in the mode's array; -1 = none (blitz, endless)
};

} // namespace kvx
