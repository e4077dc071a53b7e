// The harness's view of a run: the queries and steps that read and drive the
// game itself (the run state, the player, the run's counts, choosing a level,
// the autoplay bot). Kept apart from harness.cpp, which knows only the engine
// and the stores.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kvx {

class World;

namespace harness {

// The run state's name ("waiting", "playing", ...), or null with error set.
nlohmann::ordered_json RunStateValue(std::string* error);
// {"position": [x, y, z], "lane": -1|0|1} of the runner's body.
nlohmann::ordered_json PlayerValue(std::string* error);
// {"percentage", "diamonds", "crowns", "checkpoint", "shields", "score", "playTime"}.
nlohmann::ordered_json RunValue(std::string* error);
// Selects the level in the mode (empty: the current one), runs frames until
// its scene is loaded and prepared, and brings in the in-run menu, where the
// run waits for its start flick. False with error for an unknown id or mode,
// or a scene that does not load.
bool LoadLevel(const std::string& id, const std::string& mode, const std::function<void()>& stepFrame, std::string* error);
// Switches the autoplay bot on or off for the runs that follow.
void SetAutoplay(World& world, bool on);

// The identifier of the menu or popup now shown, or null.
nlohmann::ordered_json ActiveMenuValue(std::string* error);
nlohmann::ordered_json ActivePopupValue(std::string* error);
// The text of the label at a scene path.
nlohmann::ordered_json LabelValue(World& world, const std::string& path, std::string* error);
// {"unlocked": bool, "progress": 0..1} of an achievement by its id.
nlohmann::ordered_json AchievementValue(const std::string& id, std::string* error);
// Calls a bound handler on every component of the target that has it, as a
// button would. The target is a screen identifier ("MENU_MAINMENU") or a scene path.
bool CallHandler(World& world, const std::string& target, const std::string& method, std::string* error);
// Sets the language and has every visible text rebuilt.
bool SetLanguage(const std::string& code, std::string* error);

} // namespace harness
} // namespace kvx
