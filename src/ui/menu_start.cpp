/*
 * Names the level a run would start on and starts that run. Enabling the screen writes the mode
 * and level into the label; the play button selects the level, sets the gameplay states and pushes
 * the in-game menu. Both go through LevelToPlay when they run and keep no result, so the click
 * follows the mode current at that moment.
 */
#include "ui/menu_start.h"

#include <algorithm>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "gameplay/gameplay_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {

// The last played level of the mode, or the first playable one when that
// one is announced but not yet available; null when the mode has none.
GameManager::Level* LevelToPlay(GameManager& game, GameManager::GameModeType mode) {
    std::vector<GameManager::Level>& levels = game.GetLevels(mode);
    if (levels.empty()) return nullptr;
    // The stored index may not fit this mode's array: with 5 levels a stored 7 becomes 4 and -1
    // becomes 0. The empty check has to come first, because the upper bound would otherwise be -1,
    // below the lower one.
    const int last = std::clamp(game.GetLastLevelPlayed(), 0, static_cast<int>(levels.size()) - 1);
    if (!levels[static_cast<size_t>(last)].notYetAvailable) return &levels[static_cast<size_t>(last)];
    for (GameManager::Level& level : levels)
        if (!level.notYetAvailable) return &level;
    return nullptr;
}

} // namespace

void Menu_Start::RegisterType(TypeBuilder<Menu_Start>& t) {
    t.Field("levelLabel", &Menu_Start::levelLabel);
    t.Method("OnClickPlay", &Menu_Start::OnClickPlay);
}

void Menu_Start::OnEnable() {
    Label* label = levelLabel.Get();
    GameManager* game = GameManager::Instance;
    if (!label || !game) return;
    const GameManager::GameModeType mode = game->GetCurrentGameModeType();
    const GameManager::Level* level = LevelToPlay(*game, mode);
    const GameManager::GameModeStats* stats = game->GetGameModeStats(mode);
    std::string text = stats ? Localization::Get().GetText(stats->gameModeId) : std::string();
    // A level without a name shows its id, and the separator is left out when the mode text is
    // empty.
    if (level) text += (text.empty() ? "" : "  <color=#FF3DF0>|</color>  ") + (level->name.empty() ? level->levelId : level->name);
    label->SetText(text);
}

void Menu_Start::OnClickPlay() {
    GameManager* game = GameManager::Instance;
    GameplayManager* gm = GameplayManager::Instance;
    if (!game || !gm) return;
    const GameManager::GameModeType mode = game->GetCurrentGameModeType();
    GameManager::Level* level = LevelToPlay(*game, mode);
    if (!level) return;
    game->SelectLevel(level, true, mode);
    gm->SetState(GameplayManager::GameplayState::restart);
    gm->SetState(GameplayManager::GameplayState::waiting);
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_INGAME");
}

} // namespace kvx
