// Starting a level by its id, for the command line (--level ID --mode MODE)
// and the automation harness ({"do":"level"}).
//
// SelectLevelById stores the choice the way the level map does and has the
// level's scene loaded. LevelLauncher, placed in the main scene, waits until
// that scene is ready, opens the in-run menu and starts the run as the
// player's start flick would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/game_types.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class GameManager;
// "classic", "classicPlus", ... as the enum names them, or a mode's id
// ("GAMEMODE_CLASSIC"), or its number. Case does not matter.
std::optional<GameModeType> ParseGameMode(std::string_view text);
std::string GameModeNames();   // "classic, classicPlus, ..." for error messages

// The level with this id in the array the mode plays, or null with error set
// to a message that lists the ids the mode offers.
LevelRecord* FindLevelForMode(GameManager& game, std::string_view levelId, GameModeType mode,
                                     std::string* error);

// Switches to the mode, selects the level and has its scene loaded; the run
// is reset and waits for its start. False (with error) when the id is unknown
// or the game director is missing.
bool SelectLevelById(std::string_view levelId, GameModeType mode, std::string* error);

// True once the selected level's scene is the loaded level.
bool IsSelectedLevelLoaded();

// Closes the popup shown over the menus (and drops the waiting ones), as the
// player would before starting a run; false when none is open.
bool CloseOpenPopup();

class LevelLauncher : public Component {
public:
    std::string levelId;
    GameModeType mode = GameModeType::classic;
    int framesWaited = 0;

    void Update() override;

    static void RegisterType(TypeBuilder<LevelLauncher>& t);

private:
    bool selected = false;
    bool started = false;
};

} // namespace kvx
