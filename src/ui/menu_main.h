// Menu_MainMenu ("MENU_MAINMENU"): the level map of the current game mode.
// It shows one position at a time: a level of the mode's array (its name,
// completion, collectables and perfect-run mark), or in the blitz modes the
// mode's own record, and after the last level a follow slot that shows the
// coming-soon background. Arrows and horizontal swipes move the selection;
// a row of dots shows where it is. Play starts a run on the selected level.
//
// A selection change covers the screen with hexagon tiles (phase in), swaps
// the background behind them, waits 0.1 s and uncovers it again at 0.4 times
// the speed (phase out). Dragging a finger sideways peeks at the neighbour:
// the camera moves along x through scrollCurve and springs back on release.
//
// Contents: records · designer data · run-time state · screen calls ·
// buttons · callbacks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/game_types.h"
#include "engine/animation/animator.h"
#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/text/label.h"
#include "ui/menu.h"
#include "ui/menu_main_level_dot.h"

namespace kvx {

class Material;

class Menu_MainMenu : public Menu {
public:

    static constexpr float kSwitchDelay = 0.1f;        // seconds between covering and uncovering
    static constexpr float kPhaseOutSpeed = 0.4f;      // the uncovering runs at this share of the clock
    static constexpr float kPeekMinTimer = 0.05f;      // no peeking during the first moments of a phase
    static constexpr float kPeekReturnSpeed = 20.0f;   // camera units per second back to 0
    static constexpr float kTileSpan = 20.0f;          // tiles' local x from -20 to 20 set their order
    static constexpr const char* kTintProperty = "_TintColor";

    // Records ---------------------------------------------------------------------

    // A level of one of GameManager's arrays, or none (the follow slot, a
    // spare dot). levelId mirrors the level for readers of the data.
    struct LevelLink {
        LevelRecord* ptr = nullptr;
        std::string levelId;

        void Set(LevelRecord* level) {
            ptr = level;
            levelId = level ? level->levelId : std::string();
        }
        LevelRecord* Get() const { return ptr; }
        explicit operator bool() const { return ptr != nullptr; }

        static void RegisterFields(FieldBuilder<LevelLink>& f);
    };

    // A shared material; name mirrors it for readers of the data.
    struct MaterialLink {
        std::shared_ptr<Material> ptr;
        std::string name;

        void Set(std::shared_ptr<Material> material);
        Material* Get() const { return ptr.get(); }

        static void RegisterFields(FieldBuilder<MaterialLink>& f);
    };

    // One position of the map: its level (none on the follow slot) and its dot.
    struct Level {
        LevelLink level;
        Ref<Menu_MainMenu_LevelDot> levelDot;

        static void RegisterFields(FieldBuilder<Level>& f);
    };

    // One hexagon of the cover; startDelay shapes the sweep across the screen.
    struct TransitionTile {
        Ref<Transform> tile;
        float startDelay = 0.0f;

        static void RegisterFields(FieldBuilder<TransitionTile>& f);
    };

    // Designer data ---------------------------------------------------------------

    int preloadAmount = 12;                  // dots made at start-up
    Ref<Animator> menuAnimator;              // bools "FollowState", "NotAvailableState"
    Ref<Animator> perfectRunIcon;            // bool "Active"
    Ref<Animator> nextButton;                // bool "Active"
    Ref<Animator> previousButton;            // bool "Active"
    Ref<Label> levelLabel, percentLabel, collectablesLabel, gameModeLabel;
    Ref<Menu_MainMenu_LevelDot> levelDotTemplate;   // a child of the dot row
    // The camera moved along x for the peek. Left empty in the data, the
    // menu takes LevelManager's player camera (the screens' template cannot
    // name the main scene's rig).
    Ref<Transform> cameraTransform;
    float transitionDuration = 0.3f;         // seconds of one phase at full speed
    std::vector<TransitionTile> transitionHexagons;   // filled by SetupTransition
    AnimationCurve scrollCurve;              // drag (screen widths times speed) to camera offset
    Ref<SceneObject> rateRoot, scrollDotRoot, gameModeTipRoot, OrbitraButton;
    Ref<SceneObject> practiceButton;   // shown on a level the player has played (classic modes, nightmare)

    // Run-time state --------------------------------------------------------------

    Ref<GridLayoutGroup> layoutGroup;        // the dot row's grid
    std::vector<Level> levels;               // one per dot
    int levelLength = 0;                     // levels of the current mode
    int currentIndex = 0;                    // 0..levelLength; levelLength is the follow slot
    int loadedBackgroundIndex = -100;        // position whose background was last asked for
    bool clickedPlay = false;
    bool shownOnce = false;
    float camOffset = 0.0f;
    glm::vec2 touchDownPos{0.0f};            // screen pixels
    float transitionSwitchDelay = 0.0f;
    float transitionTimer = 0.0f;
    bool transitionIn = false;
    MaterialLink transitionMaterial;         // the first tile's shared material: every tile's tint
    GameModeType gameMode = GameModeType::classic;
    bool isClassic = false;                  // classic or classicPlus
    bool isBlitz = false;                    // blitz or blitzPlus
    bool isNightmare = false;

    // Screen calls ----------------------------------------------------------------

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnEnable() override;    // the cover shows with the menu
    void OnDisable() override;

    // Moves the selection by moveDirection (-1, 0, +1) and shows the position;
    // moves outside 0..levelLength are ignored. A change of position (or
    // forceLoad) starts the cover on the level modes.
    void UpdateSelectedLevel(int moveDirection, bool forceLoad);
    // Hands the mode's levels to the dots: one per level, then the follow slot.
    void SetupLevels();
    // Labels, dots and background for a mode; selectBackground swaps the
    // background at once (a mode chosen in the popup), else only makes sure it
    // is there and the music follows.
    void RefreshGameMode(GameModeType newGameMode, bool selectBackground);
    // Design time: one tile per mesh renderer under the child "Transition",
    // ordered by local x + local z.
    void SetupTransition();

    // Buttons ---------------------------------------------------------------------

    void OnClickPlay();
    void OnClickNext();
    void OnClickPrevious();
    void OnClickStats();
    void OnClickPractice();            // selects and loads the level, opens "POPUP_PRACTICE"
    void OnClickGameModes();
    void OnClickOptions();
    void OnClickAchievements();
    void OnClickInvite();
    void OnClickRate();
    void OnClickOrbitraBanner();
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();
    void OnClickDiscord();

    // Callbacks -------------------------------------------------------------------

    void RefreshLevels();                    // GameManager.LevelStatsUpdated
    void SetupLanguageStrings();             // GameManager.ChangedLanguage
    void GameModeChanged(GameModeType mode); // GameManager.GameModeChanged

    // The level at a position, or null (follow slot, spare dot, out of range).
    LevelRecord* LevelAt(int index) const;
    // Whether a background scene has loaded since start-up (scene-loaded notification).
    bool HasSeenBackgroundLoad() const { return backgroundSceneLoaded; }

    static std::string CompletionText(float percentageCompleted);   // "73%"
    static std::string CollectablesText(int diamonds, int crowns);  // "<sprite name=diamond> 4 <sprite name=crown> 1"
    static std::string ModeTerm(GameModeType mode);                 // "GAMEMODE_CLASSIC", ...
    static float InverseLerp(float a, float b, float v);            // clamped to 0..1; 0 when a = b

    static void RegisterType(TypeBuilder<Menu_MainMenu>& t);

private:
    void SetLabel(const Ref<Label>& label, const std::string& text);
    void SetAnimatorBool(const Ref<Animator>& animator, const char* name, bool value);
    void ToggleDot(int index, bool selected);
    void StartTransition(int moveDirection);
    void TickTransition(float dt);
    void TickPeek(float dt);
    void SetTileIdle(float scale);
    void SetTint(float t, bool in);
    Level& AddDot();

    bool backgroundSceneLoaded = false;
    Ref<SceneObject> transitionRoot;   // the child "Transition", carried by the camera while the menu is up
};

} // namespace kvx
