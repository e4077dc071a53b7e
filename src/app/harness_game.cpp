/*
 * Answers questions about the running game and drives it through the managers' singletons and the
 * World. The value functions return JSON, and a missing manager or object gives null with the
 * error text filled in; the menu and popup queries also return a plain null when nothing is shown.
 * The driving functions act on the same managers. LoadLevel is the one that lets time pass: it
 * calls the caller's stepFrame until the game reaches the wanted condition or a frame limit runs
 * out.
 */
#include "app/harness_game.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/game_manager.h"
#include "core/level_launcher.h"
#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/ui/text/label.h"
#include "gameplay/autoplay.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "services/game_service_manager.h"
#include "ui/ui_manager.h"

namespace kvx::harness {

using OJson = nlohmann::ordered_json;

namespace {

const char* StateName(GameplayManager::GameplayState state) {
    using S = GameplayManager::GameplayState;
    switch (state) {
    case S::waiting: return "waiting";
    case S::playing: return "playing";
    case S::died: return "died";
    case S::dead: return "dead";
    case S::useCheckpoint: return "useCheckpoint";
    case S::gameOver: return "gameOver";
    case S::restart: return "restart";
    case S::intro: return "intro";
    }
    // Reached for a value that matches none of the cases above.
    return "?";
}

// Floats as the shortest decimal that reads back the same, like the field query.
OJson Number(float v) {
    // JSON has no way to write infinity or NaN, so these become null.
    if (!std::isfinite(v)) return nullptr;
    char text[32];
    // to_chars without a precision writes the shortest text that gives the same float, so 0.1f is
    // written 0.1; widened to double it would print as 0.10000000149011612. The text has no
    // terminating zero, hence the explicit length in the next line.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return OJson::parse(std::string_view(text, static_cast<size_t>(end - text)));
}

// A frame cap for a level scene to load: a few frames normally, far more than that means it will not.
constexpr int kLoadFrames = 600;

} // namespace

OJson RunStateValue(std::string* error) {
    if (!GameplayManager::Instance) {
        *error = "the game has no GameplayManager";
        return nullptr;
    }
    return StateName(GameplayManager::Instance->GetGameplayState());
}

OJson PlayerValue(std::string* error) {
    // Each link may be missing: the manager, the player it refers to, and the player's node. All
    // three cases end in the one error below.
    Player* player = LevelManager::Instance ? LevelManager::Instance->player.Get() : nullptr;
    Transform* body = player ? player->playerNode.Get() : nullptr;
    if (!body) {
        *error = "the game has no player";
        return nullptr;
    }
    const glm::vec3 p = body->Position();
    OJson v;
    v["position"] = OJson::array({Number(p.x), Number(p.y), Number(p.z)});
    v["lane"] = player->currentLane;
    return v;
}

OJson RunValue(std::string* error) {
    const GameplayManager* run = GameplayManager::Instance;
    if (!run) {
        *error = "the game has no GameplayManager";
        return nullptr;
    }
    OJson v;
    v["percentage"] = Number(run->GetPercentCompleted());
    v["diamonds"] = run->GetDiamondsCollected();
    v["crowns"] = run->GetCrownsCollected();
    v["checkpoint"] = run->checkpointReached;
    v["shields"] = OJson{{"active", run->shieldsActive}, {"spent", run->shieldsSpent}};
    v["score"] = run->GetCurrentScore();
    v["playTime"] = Number(run->playTime);
    return v;
}

// A wrong mode is refused before SelectLevelById is called, so it does not change the selected
// level. Both waiting for the scene and waiting for the menu depend on stepFrame really advancing
// the game.
bool LoadLevel(const std::string& id, const std::string& mode, const std::function<void()>& stepFrame, std::string* error) {
    // The managers' start-up (the menus or the first start's intro) runs in the first frame; the choice comes after it.
    if (World::Get().time.frameCount == 0) stepFrame();
    if (!GameManager::Instance) {
        *error = "the game has no GameManager";
        return false;
    }
    // An empty mode leaves this value in use, so the level is chosen in the game's current mode.
    GameManager::GameModeType m = GameManager::Instance->GetCurrentGameModeType();
    if (!mode.empty()) {
        auto parsed = ParseGameMode(mode);
        if (!parsed) {
            *error = "\"mode\" " + mode + " is not a mode (" + GameModeNames() + ")";
            return false;
        }
        m = *parsed;
    }
    if (!SelectLevelById(id, m, error)) return false;
    // Tests before stepping, so a level that is already loaded costs no frame. The test is
    // repeated after the loop, because the loop also ends when the 600 frames are used up.
    for (int i = 0; i < kLoadFrames && !IsSelectedLevelLoaded(); ++i) stepFrame();
    if (!IsSelectedLevelLoaded()) {
        *error = "the scene of level " + id + " did not load";
        return false;
    }
    // As the level map's play button does: the in-run menu comes in and the run waits for its start flick.
    if (UIManager* ui = UIManager::Instance) {
        // CloseOpenPopup() is called once per frame until it reports false, and the frames between
        // give the game time to act on it.
        for (int i = 0; i < kLoadFrames && CloseOpenPopup(); ++i) stepFrame();
        // Pushed only if it is not on top already, so loading a second level from within a run
        // does not stack the menu twice.
        if (ui->GetActiveMenu().menuID != "MENU_INGAME") ui->PushIn("MENU_INGAME");
        // The identifier alone is not enough; the menu must also count as active. Unlike the scene
        // wait, running out of frames here does not make the function fail.
        for (int i = 0; i < kLoadFrames && !(ui->GetActiveMenu().menuID == "MENU_INGAME" && ui->IsAnyMenuActive()); ++i)
            stepFrame();
    }
    return true;
}

// An existing bot is switched either way. Without one, on creates it through Autoplay::Enable, and
// off has nothing to do.
void SetAutoplay(World& world, bool on) {
    Autoplay* bot = world.FindObjectOfType<Autoplay>(true);
    if (bot) bot->SetEnabled(on);
    else if (on) Autoplay::Enable(world);
}

OJson ActiveMenuValue(std::string* error) {
    UIManager* ui = UIManager::Instance;
    if (!ui) {
        *error = "the game has no UIManager";
        return nullptr;
    }
    // Null with error left untouched means that no menu is shown, which is a valid answer. Callers
    // must look at error to tell it from a failure; ActivePopupValue works the same way.
    if (!ui->IsAnyMenuActive()) return nullptr;
    return ui->GetActiveMenu().menuID;
}

OJson ActivePopupValue(std::string* error) {
    UIManager* ui = UIManager::Instance;
    if (!ui) {
        *error = "the game has no UIManager";
        return nullptr;
    }
    if (!ui->IsAnyPopupActive()) return nullptr;
    return ui->GetActivePopup().popupID;
}

OJson LabelValue(World& world, const std::string& path, std::string* error) {
    SceneObject* object = world.Find(path);
    if (!object) {
        *error = "no object at \"" + path + "\"";
        return nullptr;
    }
    Label* label = object->GetComponent<Label>();
    if (!label) {
        *error = "\"" + path + "\" has no label";
        return nullptr;
    }
    return label->text;
}

OJson AchievementValue(const std::string& id, std::string* error) {
    GameServiceManager* services = GameServiceManager::Instance;
    if (!services) {
        *error = "the game has no GameServiceManager";
        return nullptr;
    }
    for (const GameServiceManager::Achievement& a : services->achievements) {
        if (a.id != id) continue;
        OJson v;
        v["unlocked"] = a.isUnlocked;
        v["progress"] = a.progress;
        return v;
    }
    // Lists the known identifiers in the message, so a mistyped one can be corrected from the
    // error alone.
    std::string ids;
    for (const GameServiceManager::Achievement& a : services->achievements) ids += (ids.empty() ? "" : ", ") + a.id;
    *error = "no achievement \"" + id + "\" (" + ids + ")";
    return nullptr;
}

// The target is looked up as a menu, then as a popup, whose match replaces a menu's, and as a
// scene path if neither gave an object. True means that at least one component had the method.
bool CallHandler(World& world, const std::string& target, const std::string& method, std::string* error) {
    SceneObject* object = nullptr;
    if (UIManager* ui = UIManager::Instance) {
        for (const UIManager::menuObject& m : ui->menus)
            if (m.menuID == target) object = m.root.Get();
        for (const UIManager::popupObject& p : ui->popups)
            if (p.popupID == target) object = p.root.Get();
    }
    if (!object) object = world.Find(target);
    if (!object) {
        *error = "no screen or object \"" + target + "\"";
        return false;
    }
    bool called = false;
    // Held by reference and measured again on each pass, so components that a handler adds are
    // visited too. Iterators could be left dangling when the list grows.
    const auto& components = object->Components();
    for (size_t i = 0; i < components.size(); ++i) {   // by index: a handler may add components
        Component* c = components[i].get();
        if (!c || !c->Type() || !c->Type()->FindMethod(method)) continue;
        TypeRegistry::Get().InvokeMethod(c, method);
        called = true;
    }
    if (!called) *error = "no component of \"" + target + "\" has a handler \"" + method + "\"";
    return called;
}

bool SetLanguage(const std::string& code, std::string* error) {
    Localization& text = Localization::Get();
    if (!text.SetLanguage(code)) {
        std::string codes;
        for (const std::string& c : text.LanguageCodes()) codes += (codes.empty() ? "" : ", ") + c;
        *error = "no language \"" + code + "\" (" + codes + ")";
        return false;
    }
    // The language itself is already set by now; this tells the game about the change, and is
    // skipped when no GameManager exists.
    if (GameManager::Instance) GameManager::Instance->SwitchedLanguage();
    return true;
}

} // namespace kvx::harness
