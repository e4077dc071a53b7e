/*
 * Selects a level by id and brings its run to a start without a player's input. SelectLevelById
 * resolves the id within a mode and hands the level to GameManager; LevelLauncher then advances a
 * little on each Update. It waits for the level's scene, for the waiting state, for popups to go
 * and for the in-run menu, in that order, before raising the start flick. Each condition is read
 * afresh from the managers, so a step that has not taken effect is simply tried again on a later
 * update.
 */
#include "core/level_launcher.h"

#include <cctype>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/strings.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "ui/popup.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {

using Mode = GameManager::GameModeType;

struct ModeName {
    Mode mode;
    const char* name;
};
constexpr ModeName kModes[] = {{Mode::classic, "classic"},     {Mode::classicPlus, "classicPlus"},
                               {Mode::blitz, "blitz"},         {Mode::blitzPlus, "blitzPlus"},
                               {Mode::endless, "endless"},     {Mode::nightmare, "nightmare"}};

// Waiting longer than this for a level scene means it will not come (a bad level file).
constexpr int kMaxFramesToWait = 600;

} // namespace

// Tries the fixed names first, then the ids of the running GameManager, then a single digit, so
// without a GameManager the ids are not recognised. "3" becomes the Mode of value 3, while "12" is
// refused for its length.
std::optional<GameManager::GameModeType> ParseGameMode(std::string_view text) {
    for (const ModeName& m : kModes)
        if (EqualsNoCase(text, m.name)) return m.mode;
    if (GameManager::Instance)
        for (const GameManager::GameModeStats& stats : GameManager::Instance->gameModes)
            if (EqualsNoCase(text, stats.gameModeId)) return stats.type;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') return static_cast<Mode>(text[0] - '0');
    return std::nullopt;
}

std::string GameModeNames() {
    std::string names;
    for (const ModeName& m : kModes) {
        if (!names.empty()) names += ", ";
        names += m.name;
    }
    return names;
}

// The first matching id ends the search, even when that level is not yet available. The result
// points into the game's own vector, so it holds only as long as that vector is not resized.
GameManager::Level* FindLevelForMode(GameManager& game, std::string_view levelId, Mode mode, std::string* error) {
    std::vector<GameManager::Level>& levels = game.GetLevels(mode);
    std::string valid;
    for (GameManager::Level& level : levels) {
        if (EqualsNoCase(level.levelId, levelId)) {
            if (level.notYetAvailable) {
                if (error) *error = "level " + level.levelId + " is not available yet";
                return nullptr;
            }
            return &level;
        }
        if (level.notYetAvailable) continue;
        if (!valid.empty()) valid += ", ";
        valid += level.levelId;
    }
    if (error) *error = "no level \"" + std::string(levelId) + "\" in this mode; valid ids: " + valid;
    return nullptr;
}

bool SelectLevelById(std::string_view levelId, Mode mode, std::string* error) {
    GameManager* game = GameManager::Instance;
    if (!game) {
        if (error) *error = "the game director is not running";
        return false;
    }
    // The lookup comes before the calls that change the game, so a wrong id leaves intro, mode and
    // selection alone.
    GameManager::Level* level = FindLevelForMode(*game, levelId, mode, error);
    if (!level) return false;
    // The first-start intro would load a level scene of its own; a chosen level replaces it.
    if (game->IsWatchingIntro()) game->SetHasSeenIntro();
    if (game->GetCurrentGameModeType() != mode) game->SetGameMode(mode);
    game->SelectLevel(level, true, mode);
    if (GameplayManager::Instance) {
        GameplayManager::Instance->SetState(GameplayManager::GameplayState::restart);
    }
    return true;
}

// Returns true also while a popup is still on its way out, which keeps LevelLauncher waiting until
// it has gone. The queue is emptied first so no waiting popup is left to follow, and one already
// in popOut is not told to leave twice.
bool CloseOpenPopup() {
    UIManager* ui = UIManager::Instance;
    if (!ui || !ui->IsAnyPopupActive()) return false;
    ui->ClearPopupQueue();
    if (Popup* popup = ui->GetActivePopup().popup.Get(); popup && popup->currentState != Popup::State::popOut)
        popup->PopOut();
    return true;
}

// Comparing scene names matters when another level was loaded before: its scene may still be there
// after the selection has changed.
bool IsSelectedLevelLoaded() {
    GameManager* game = GameManager::Instance;
    LevelManager* levels = LevelManager::Instance;
    if (!game || !levels || !game->GetSelectedLevel()) return false;
    Scene* scene = levels->loadedLevelScene.Get();
    return levels->GetLoadedLevel() && scene && scene->Name() == game->GetSelectedLevel()->levelScene;
}

void LevelLauncher::Update() {
    if (started) return;
    if (!selected) {
        std::string error;
        if (!SelectLevelById(levelId, mode, &error)) {
            Log::Error("LevelLauncher: " + error);
            // Setting started ends the attempt, so a bad id is logged once and not on every
            // update.
            started = true;
            return;
        }
        selected = true;
        return;
    }
    GameplayManager* run = GameplayManager::Instance;
    if (!run) return;
    // This is the only successful end. Raising the flick or calling PlaySelectedLevel does not set
    // started, so the start is repeated until the state really is playing.
    if (run->GetGameplayState() == GameplayManager::GameplayState::playing) {
        started = true;
        World::Get().Destroy(this);
        return;
    }
    if (!IsSelectedLevelLoaded()) {
        // Testing for equality logs the error once, on the 600th update spent waiting here. The
        // wait itself goes on, so a scene that arrives later still starts.
        if (++framesWaited == kMaxFramesToWait)
            Log::Error("LevelLauncher: the scene of level " + levelId + " did not load");
        return;
    }
    if (run->GetGameplayState() != GameplayManager::GameplayState::waiting) return;

    UIManager* ui = UIManager::Instance;
    if (!ui) {
        run->PlaySelectedLevel();
        return;
    }
    // A popup of the menus (the first visit's prompts) would hold the start: it is closed.
    if (CloseOpenPopup()) return;
    const UIManager::menuObject& active = ui->GetActiveMenu();
    if (active.menuID != "MENU_INGAME" || !ui->IsAnyMenuActive()) {
        // The menu is pushed only when no transition is running, since this branch is reached
        // again on each update until the menu is active.
        if (!ui->IsAnyMenuInTransition() && active.menuID != "MENU_INGAME") ui->PushIn("MENU_INGAME");
        return;
    }
    // The in-run menu starts the run on the start flick once its intro has played.
    if (SwipeManager::Instance) SwipeManager::Instance->FlickUp.Raise();
    else run->PlaySelectedLevel();
}

void LevelLauncher::RegisterType(TypeBuilder<LevelLauncher>& t) {
    t.Field("levelId", &LevelLauncher::levelId);
    t.Field("mode", &LevelLauncher::mode);
    t.Field("framesWaited", &LevelLauncher::framesWaited);
}

} // namespace kvx
