/*
 * Keeps one number, currentIndex, in step with the dots, labels, arrows, background and camera of
 * the map. Initialize builds the dots and subscribes to the managers' events; Setup then picks the
 * mode and position, and RefreshGameMode must have set the mode flags and levelLength before a
 * position is clamped or shown. Arrows and swipes go through UpdateSelectedLevel, which refreshes
 * the widgets and may start the tile cover. Tick advances that cover, and the background is
 * swapped only once the tiles are closed. The cover and the finger peek share camOffset and
 * transitionTimer, so their order within a frame matters.
 */
#include "ui/menu_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/gtc/quaternion.hpp>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "presentation/menu_music.h"
#include "services/share_image.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {

using GameModeType = GameManager::GameModeType;
using GameplayState = GameplayManager::GameplayState;

bool IsClassicMode(GameModeType m) { return m == GameModeType::classic || m == GameModeType::classicPlus; }
bool IsBlitzMode(GameModeType m) { return m == GameModeType::blitz || m == GameModeType::blitzPlus; }

// Opens a popup by its id; without a UIManager the request is dropped silently.
void PopIn(const char* id) {
    if (UIManager* ui = UIManager::Instance) ui->PopIn(id, false);
}

} // namespace

// Registration ----------------------------------------------------------------------

void Menu_MainMenu::LevelLink::RegisterFields(FieldBuilder<LevelLink>& f) { f.Field("levelId", &LevelLink::levelId); }

// The name is read from ptr, not from the parameter, because the parameter is empty after the
// move. A null material clears the name as well.
void Menu_MainMenu::MaterialLink::Set(std::shared_ptr<Material> material) {
    ptr = std::move(material);
    name = ptr ? ptr->Name() : std::string();
}

// Only the name is registered; the pointer is reached through Set and Get alone.
void Menu_MainMenu::MaterialLink::RegisterFields(FieldBuilder<MaterialLink>& f) { f.Field("name", &MaterialLink::name); }

void Menu_MainMenu::Level::RegisterFields(FieldBuilder<Level>& f) {
    f.Field("level", &Level::level);
    f.Field("levelDot", &Level::levelDot);
}

void Menu_MainMenu::TransitionTile::RegisterFields(FieldBuilder<TransitionTile>& f) {
    f.Field("tile", &TransitionTile::tile);
    f.Field("startDelay", &TransitionTile::startDelay);
}

// Registers the designer data, the run-time state and then the callable methods under string
// names. backgroundSceneLoaded and transitionRoot are left out; Initialize finds the latter again
// through the child named "Transition".
void Menu_MainMenu::RegisterType(TypeBuilder<Menu_MainMenu>& t) {
    RegisterMenuFields(t);
    t.Field("preloadAmount", &Menu_MainMenu::preloadAmount);
    t.Field("menuAnimator", &Menu_MainMenu::menuAnimator);
    t.Field("perfectRunIcon", &Menu_MainMenu::perfectRunIcon);
    t.Field("nextButton", &Menu_MainMenu::nextButton);
    t.Field("previousButton", &Menu_MainMenu::previousButton);
    t.Field("levelLabel", &Menu_MainMenu::levelLabel);
    t.Field("percentLabel", &Menu_MainMenu::percentLabel);
    t.Field("collectablesLabel", &Menu_MainMenu::collectablesLabel);
    t.Field("gameModeLabel", &Menu_MainMenu::gameModeLabel);
    t.Field("levelDotTemplate", &Menu_MainMenu::levelDotTemplate);
    t.Field("cameraTransform", &Menu_MainMenu::cameraTransform);
    t.Field("transitionDuration", &Menu_MainMenu::transitionDuration);
    t.Field("transitionHexagons", &Menu_MainMenu::transitionHexagons);
    t.Field("scrollCurve", &Menu_MainMenu::scrollCurve);
    t.Field("rateRoot", &Menu_MainMenu::rateRoot);
    t.Field("scrollDotRoot", &Menu_MainMenu::scrollDotRoot);
    t.Field("gameModeTipRoot", &Menu_MainMenu::gameModeTipRoot);
    t.Field("OrbitraButton", &Menu_MainMenu::OrbitraButton);
    t.Field("practiceButton", &Menu_MainMenu::practiceButton);

    t.Field("layoutGroup", &Menu_MainMenu::layoutGroup);
    t.Field("levels", &Menu_MainMenu::levels);
    t.Field("levelLength", &Menu_MainMenu::levelLength);
    t.Field("currentIndex", &Menu_MainMenu::currentIndex);
    t.Field("loadedBackgroundIndex", &Menu_MainMenu::loadedBackgroundIndex);
    t.Field("clickedPlay", &Menu_MainMenu::clickedPlay);
    t.Field("shownOnce", &Menu_MainMenu::shownOnce);
    t.Field("camOffset", &Menu_MainMenu::camOffset);
    t.Field("touchDownPos", &Menu_MainMenu::touchDownPos);
    t.Field("transitionSwitchDelay", &Menu_MainMenu::transitionSwitchDelay);
    t.Field("transitionTimer", &Menu_MainMenu::transitionTimer);
    t.Field("transitionIn", &Menu_MainMenu::transitionIn);
    t.Field("transitionMaterial", &Menu_MainMenu::transitionMaterial);
    t.Field("gameMode", &Menu_MainMenu::gameMode);
    t.Field("isClassic", &Menu_MainMenu::isClassic);
    t.Field("isBlitz", &Menu_MainMenu::isBlitz);
    t.Field("isNightmare", &Menu_MainMenu::isNightmare);

    t.Method("OnClickPlay", &Menu_MainMenu::OnClickPlay);
    t.Method("OnClickNext", &Menu_MainMenu::OnClickNext);
    t.Method("OnClickPrevious", &Menu_MainMenu::OnClickPrevious);
    t.Method("OnClickStats", &Menu_MainMenu::OnClickStats);
    t.Method("OnClickPractice", &Menu_MainMenu::OnClickPractice);
    t.Method("OnClickGameModes", &Menu_MainMenu::OnClickGameModes);
    t.Method("OnClickOptions", &Menu_MainMenu::OnClickOptions);
    t.Method("OnClickAchievements", &Menu_MainMenu::OnClickAchievements);
    t.Method("OnClickInvite", &Menu_MainMenu::OnClickInvite);
    t.Method("OnClickRate", &Menu_MainMenu::OnClickRate);
    t.Method("OnClickOrbitraBanner", &Menu_MainMenu::OnClickOrbitraBanner);
    t.Method("OnClickFacebook", &Menu_MainMenu::OnClickFacebook);
    t.Method("OnClickTwitter", &Menu_MainMenu::OnClickTwitter);
    t.Method("OnClickInstagram", &Menu_MainMenu::OnClickInstagram);
    t.Method("OnClickYoutube", &Menu_MainMenu::OnClickYoutube);
    t.Method("OnClickDiscord", &Menu_MainMenu::OnClickDiscord);
    t.Method("RefreshLevels", &Menu_MainMenu::RefreshLevels);
    t.Method("SetupLanguageStrings", &Menu_MainMenu::SetupLanguageStrings);
    t.Method("SetupLevels", &Menu_MainMenu::SetupLevels);
    t.Method("SetupTransition", &Menu_MainMenu::SetupTransition);
}

// Texts ---------------------------------------------------------------------------

std::string Menu_MainMenu::CompletionText(float percentageCompleted) {
    char buffer[24];
    // Rounding down keeps an unfinished level from showing 100%: 0.738 gives 73% and 0.999 gives
    // 99%. The buffer holds any int with its sign, the percent sign and the terminator.
    std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(std::floor(percentageCompleted * 100.0f)));
    return buffer;
}

std::string Menu_MainMenu::CollectablesText(int diamonds, int crowns) {
    return "<sprite name=diamond> " + std::to_string(diamonds) + " <sprite name=crown> " + std::to_string(crowns);
}

// Returns a localization key, not display text; callers pass it to GetText.
std::string Menu_MainMenu::ModeTerm(GameModeType mode) {
    switch (mode) {
        case GameModeType::classic: return "GAMEMODE_CLASSIC";
        case GameModeType::classicPlus: return "GAMEMODE_CLASSIC+";
        case GameModeType::blitz: return "GAMEMODE_BLITZ";
        case GameModeType::blitzPlus: return "GAMEMODE_BLITZ+";
        case GameModeType::endless: return "GAMEMODE_ENDLESS";
        case GameModeType::nightmare: return "GAMEMODE_NIGHTMARE";
    }
    // Reached only when mode holds a value outside the listed ones, which then reads as classic.
    return "GAMEMODE_CLASSIC";
}

float Menu_MainMenu::InverseLerp(float a, float b, float v) {
    // Equal ends would divide by zero, so they count as progress 0. The ends may also be given in
    // descending order: from 20 to -20, the value 10 gives -10 / -40 = 0.25.
    if (a == b) return 0.0f;
    return std::clamp((v - a) / (b - a), 0.0f, 1.0f);
}

// Start-up ------------------------------------------------------------------------

Menu_MainMenu::Level& Menu_MainMenu::AddDot() {
    // The record is added even when the template, its row or the copy is missing. Its dot
    // reference then stays empty, and the users of levelDot check for that.
    Level record;
    Menu_MainMenu_LevelDot* original = levelDotTemplate.Get();
    SceneObject* source = original ? original->Owner() : nullptr;
    Transform* row = source ? source->GetTransform()->Parent() : nullptr;
    if (source && row) {
        SceneObject* copy = SceneFile::Clone(source, row);
        if (copy) {
            // The size is read before the record is pushed, so the first copy is LevelDot0 and
            // each number equals the dot's index in levels.
            copy->SetName("LevelDot" + std::to_string(levels.size()));
            copy->GetTransform()->SetLocalScale(glm::vec3(1.0f));
            // Initialize switches the template off after the first batch, so a copy made later
            // must have its active state set here. SetupLevels decides afterwards whether the dot
            // stays visible.
            copy->SetActive(true);
            record.levelDot = Ref<Menu_MainMenu_LevelDot>(copy->GetComponent<Menu_MainMenu_LevelDot>());
        }
    }
    levels.push_back(std::move(record));
    // The reference holds only until the next AddDot, because a growing vector can move its
    // elements.
    return levels.back();
}

void Menu_MainMenu::Initialize() {
    Menu::Initialize();

    // The screens live as long as the world and the managers; the handlers hold
    // weak references all the same, so a destroyed menu is simply not called.
    const Ref<Menu_MainMenu> self(this);
    // The match is on any scene name that contains "Background". The flag is set once and is not
    // cleared here.
    World::Get().sceneLoaded.Add([self](Scene* scene, LoadSceneMode) {
        Menu_MainMenu* m = self.Get();
        if (m && scene && scene->Name().find("Background") != std::string::npos) m->backgroundSceneLoaded = true;
    });
    if (GameManager* game = GameManager::Instance) {
        game->LevelStatsUpdated.Add([self] {
            if (Menu_MainMenu* m = self.Get()) m->RefreshLevels();
        });
        game->ChangedLanguage.Add([self] {
            if (Menu_MainMenu* m = self.Get()) m->SetupLanguageStrings();
        });
        game->GameModeChanged.Add([self](GameModeType mode) {
            if (Menu_MainMenu* m = self.Get()) m->GameModeChanged(mode);
        });
        // The mode must be known before SetupLevels runs at the end, since that call picks the
        // level array by gameMode.
        gameMode = game->GetCurrentGameModeType();
    }

    // The preloaded copies are made before the template is switched off below. The template itself
    // is not in levels, so hiding it leaves just the copies in the row.
    for (int i = 0; i < preloadAmount; ++i) AddDot();

    if (Menu_MainMenu_LevelDot* original = levelDotTemplate.Get()) {
        if (SceneObject* row = original->Owner()->Parent()) layoutGroup = Ref<GridLayoutGroup>(row->GetComponent<GridLayoutGroup>());
        original->Owner()->SetActive(false);
    }
    if (!transitionHexagons.empty()) {
        if (Transform* first = transitionHexagons.front().tile.Get())
            if (MeshRenderer* r = first->Owner()->GetComponent<MeshRenderer>()) {
                // The menu's object is inactive at start-up, so its renderers have not woken yet.
                if (!r->SharedMaterial()) r->ReloadDesignerData();
                // Only the first tile's material is kept. Because it is the shared one, a single
                // colour change in SetTint reaches every tile that uses it.
                transitionMaterial.Set(r->SharedMaterial());
            }
    }

    // The peek camera: the scene's, or the run's own camera.
    if (!cameraTransform && LevelManager::Instance) {
        if (Camera* cam = LevelManager::Instance->playerCamera.Get()) cameraTransform = Ref<Transform>(cam->Owner()->GetTransform());
    }
    // The cover hangs in front of that camera, in its local pose, and is shown
    // only while this menu's object is active.
    if (SceneObject* cover = Owner()->FindChild("Transition")) {
        transitionRoot = Ref<SceneObject>(cover);
        if (Transform* cam = cameraTransform.Get()) {
            cover->GetTransform()->SetParent(cam, false);
            // Once it hangs under the camera, the cover no longer follows this menu's active
            // state. It is matched once here and afterwards by OnEnable and OnDisable.
            cover->SetActive(Owner()->ActiveInHierarchy());
        }
    }

    if (SwipeManager* swipes = SwipeManager::Instance) {
        swipes->SwipeLeft.Add([self] {
            if (Menu_MainMenu* m = self.Get()) m->OnClickPrevious();
        });
        swipes->SwipeRight.Add([self] {
            if (Menu_MainMenu* m = self.Get()) m->OnClickNext();
        });
    }

    // Runs last because it needs the mode, the preloaded dots and the grid found above.
    SetupLevels();
}

void Menu_MainMenu::OnEnable() {
    // The parent check skips a cover that is still this menu's child, as it already appears and
    // disappears with its parent.
    if (SceneObject* cover = transitionRoot.Get(); cover && cover->Parent() != Owner()) cover->SetActive(true);
}

void Menu_MainMenu::OnDisable() {
    if (SceneObject* cover = transitionRoot.Get(); cover && cover->Parent() != Owner()) cover->SetActive(false);
}

void Menu_MainMenu::SetupTransition() {
    // Rebuilds the list from nothing, so repeated calls do not add tiles twice. The start delays
    // are left at 0 because StartTransition computes them for each move.
    transitionHexagons.clear();
    SceneObject* cover = transitionRoot ? transitionRoot.Get() : Owner()->FindChild("Transition");
    if (!cover) return;
    std::vector<MeshRenderer*> renderers;
    cover->GetComponentsInChildren(renderers, true);
    // Tiles are ordered along the x + z diagonal: x 3, z 1 (sum 4) comes before x 2, z 5 (sum 7).
    // The stable sort keeps tiles with equal sums in the order they were found. The front tile
    // also supplies the material that Initialize keeps.
    std::stable_sort(renderers.begin(), renderers.end(), [](const MeshRenderer* a, const MeshRenderer* b) {
        const glm::vec3 pa = a->Owner()->GetTransform()->LocalPosition();
        const glm::vec3 pb = b->Owner()->GetTransform()->LocalPosition();
        return pa.x + pa.z < pb.x + pb.z;
    });
    for (MeshRenderer* r : renderers) transitionHexagons.push_back({Ref<Transform>(r->Owner()->GetTransform()), 0.0f});
}

// The map ---------------------------------------------------------------------------

GameManager::Level* Menu_MainMenu::LevelAt(int index) const {
    // Both upper limits are needed. levelLength shuts out the follow slot and spare dots, while
    // the size check covers a menu without a template, where levels can hold fewer entries than
    // the mode has levels.
    if (index < 0 || index >= levelLength || index >= static_cast<int>(levels.size())) return nullptr;
    return levels[static_cast<size_t>(index)].level.Get();
}

// Must run again whenever the mode changes, since both the level pointers and the visible dots
// depend on the mode's array.
void Menu_MainMenu::SetupLevels() {
    GameManager* game = GameManager::Instance;
    std::vector<GameManager::Level>* array = game ? &game->GetLevels(gameMode) : nullptr;
    // Without a GameManager the length is 0, which leaves position 0 as the follow slot.
    levelLength = array ? static_cast<int>(array->size()) : 0;
    // A mode with more levels than the preloaded dots gets more: the follow slot needs one too.
    while (static_cast<int>(levels.size()) < levelLength + 1 && levelDotTemplate) AddDot();

    // The first entry past the levels becomes the follow slot and the rest are hidden. With 12
    // dots and 9 levels, dots 0 to 8 carry levels, dot 9 is the follow slot, and dots 10 and 11
    // are off.
    bool followShown = false;
    for (size_t i = 0; i < levels.size(); ++i) {
        Level& record = levels[i];
        bool shown = true;
        if (static_cast<int>(i) < levelLength) {
            // Stores a pointer into the manager's own array, so it holds only while that array
            // keeps its elements in place. This branch cannot run without an array, because
            // levelLength would be 0.
            record.level.Set(&(*array)[i]);
        } else {
            record.level.Set(nullptr);
            shown = !followShown;
            followShown = true;
        }
        if (Menu_MainMenu_LevelDot* dot = record.levelDot.Get()) dot->Owner()->SetActive(shown);
    }
    if (GridLayoutGroup* grid = layoutGroup.Get()) {
        SceneObject* row = grid->Owner();
        // A row that is switched off, as in the blitz and endless modes, is left alone; toggling
        // it would make it visible.
        if (row->ActiveSelf()) {   // arrange the row again for its new set of dots
            row->SetActive(false);
            row->SetActive(true);
        }
    }
}

void Menu_MainMenu::Setup() {
    Menu::Setup();
    if (GameplayManager* gameplay = GameplayManager::Instance) gameplay->EndPractice();   // back on the map, a practice is over
    GameManager* game = GameManager::Instance;
    // Comes before the position is read, because it sets the levelLength that the clamp below
    // relies on. Passing false checks the background and music instead of selecting the background
    // outright.
    RefreshGameMode(game ? game->GetCurrentGameModeType() : gameMode, false);

    // The tip appears from the second session on, until the player has opened the mode popup once.
    if (SceneObject* tip = gameModeTipRoot.Get()) tip->SetActive(game && !game->GetHasSeenGameModeTip() && game->GetSessions() > 1);

    // Tick does nothing but centre the camera while this is set, so the map would stay frozen
    // after a run without the reset.
    clickedPlay = false;
    // The stored position may come from a mode with more levels (or another
    // device): it is kept inside this mode's map, the follow slot included.
    currentIndex = std::clamp(game ? game->GetLastLevelPlayed() : 0, 0, levelLength);
    // currentIndex was just assigned directly, so each dot is set here. UpdateSelectedLevel
    // touches only the old and the new dot and would leave an earlier one lit.
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) ToggleDot(i, i == currentIndex);

    // A direction of 0 with forceLoad starts the cover without a move, unless this position's
    // background was already asked for. loadedBackgroundIndex begins at -100, which matches no
    // position, so the first opening in a level mode gets a cover.
    UpdateSelectedLevel(0, true);
    SetupLanguageStrings();

    if (SceneObject* rate = rateRoot.Get()) rate->SetActive(game && !game->GetHasRatedVersion());

    // A missing GameManager counts as downloaded. That keeps the prompt block below, which uses
    // game unchecked, from running without one.
    const bool orbitraDownloaded = !game || game->GetHasDownloadedOrbitra();
    if (!shownOnce) {
        shownOnce = true;
        if (!orbitraDownloaded) {
            const int prompts = game->GetOrbitraPrompts();
            // The popup opens at counts 0, 1, 5, 9 and so on. At 2, 3 and 4 only the counter call
            // below runs.
            if (prompts == 0 || prompts % 4 == 1) PopIn("POPUP_DOWNLOADORBITRA");
            game->IncreaseOrbitraPrompts();
        }
    }
    if (SceneObject* banner = OrbitraButton.Get()) banner->SetActive(!orbitraDownloaded);
}

void Menu_MainMenu::RefreshGameMode(GameModeType newGameMode, bool selectBackground) {
    // Classic modes keep the current position, and the other modes return to 0. Blitz and endless
    // hide the dot row, and endless also hides the collectables; nightmare keeps both.
    bool collectables = true, dots = true;
    switch (newGameMode) {
        case GameModeType::classic:
        case GameModeType::classicPlus: break;
        case GameModeType::blitz:
        case GameModeType::blitzPlus:
            dots = false;
            currentIndex = 0;
            break;
        case GameModeType::endless:
            collectables = false;
            dots = false;
            currentIndex = 0;
            break;
        case GameModeType::nightmare: currentIndex = 0; break;
    }
    if (Label* l = collectablesLabel.Get()) l->SetEnabled(collectables);
    SetLabel(gameModeLabel, Localization::Get().GetText(ModeTerm(newGameMode)));
    if (SceneObject* row = scrollDotRoot.Get()) row->SetActive(dots);

    // The mode and its flags must be in place before the next calls: SetupLevels reads gameMode,
    // and UpdateSelectedLevel chooses its labels and arrows by the flags.
    gameMode = newGameMode;
    isClassic = IsClassicMode(gameMode);
    isBlitz = IsBlitzMode(gameMode);
    isNightmare = gameMode == GameModeType::nightmare;

    SetupLevels();
    currentIndex = std::clamp(currentIndex, 0, levelLength);   // the kept position may not exist in this mode
    // Neither a move nor a forced load, so this refreshes the widgets without starting the cover.
    // The background is handled directly below.
    UpdateSelectedLevel(0, false);

    // On the follow slot the level is null, so the flag tells the manager that this is the follow
    // position.
    const bool followState = currentIndex >= levelLength;
    GameManager::Level* level = LevelAt(currentIndex);
    if (GameManager* game = GameManager::Instance) {
        if (selectBackground) {
            game->SelectBackground(level, followState);
        } else {
            game->CheckBackground(level, followState);
            if (MenuMusic* music = MenuMusic::Instance) music->SwitchSong(level);
        }
    }
}

void Menu_MainMenu::UpdateSelectedLevel(int moveDirection, bool forceLoad) {
    const int target = currentIndex + moveDirection;
    // levelLength itself is accepted because it is the follow slot. With 9 levels the valid
    // targets are 0 to 9, and a step to -1 or 10 changes nothing.
    if (target < 0 || target > levelLength) return;

    // The old dot is cleared before the index changes. For a move of 0 the same dot goes off and
    // on again and ends up selected.
    ToggleDot(currentIndex, false);
    currentIndex = std::clamp(target, 0, levelLength);
    ToggleDot(currentIndex, true);

    GameManager::Level* level = LevelAt(currentIndex);
    const bool follow = currentIndex > levelLength - 1;
    const bool notAvailable = level && level->notYetAvailable;
    const bool arrows = isClassic || isNightmare;

    // The next arrow stays on at the last level, because the follow slot still lies after it. With
    // 9 levels it is on for positions 0 to 8 and off at 9.
    SetAnimatorBool(nextButton, "Active", currentIndex < levelLength && arrows);
    SetAnimatorBool(previousButton, "Active", currentIndex > 0 && arrows);
    // The two states exclude each other: the follow slot has no level, and only a level can be
    // marked as not yet available.
    SetAnimatorBool(menuAnimator, "FollowState", follow && !notAvailable);
    SetAnimatorBool(menuAnimator, "NotAvailableState", notAvailable);

    if (arrows) {
        // On the follow slot or an unavailable level the labels keep their previous texts; only
        // the animator states change.
        if (level && !notAvailable) {
            // A level's own name wins; an empty one falls back to its id, used as a localization
            // key.
            SetLabel(levelLabel, level->name.empty() ? Localization::Get().GetText(level->levelId) : level->name);
            SetLabel(percentLabel, CompletionText(level->percentageCompleted));
            SetLabel(collectablesLabel, CollectablesText(level->diamondsCollected, level->crownsCollected));
            SetAnimatorBool(perfectRunIcon, "Active", level->perfectRunCompleted);
        }
        // A plain refresh (0, false) never starts a cover, so statistics and language updates can
        // call this method freely. The index comparison stops a second cover for a position
        // already asked for.
        if ((moveDirection != 0 || forceLoad) && currentIndex != loadedBackgroundIndex) StartTransition(moveDirection);
    } else if (isBlitz) {
        GameManager* game = GameManager::Instance;
        if (const GameManager::GameModeStats* stats = game ? game->GetCurrentGameModeStats() : nullptr) {
            SetLabel(levelLabel, Localization::Get().GetText(stats->gameModeId));
            SetAnimatorBool(perfectRunIcon, "Active", stats->perfectRunCompleted);
            SetLabel(percentLabel, std::to_string(stats->highscore) + "p");
            SetLabel(collectablesLabel, CollectablesText(stats->diamondsCollected, stats->crownsCollected));
        }
    }
    // endless: the labels stay as they are.
    const GameManager* game = GameManager::Instance;
    // Blitz and endless never show the button because arrows is false there. OnClickPractice tests
    // the same conditions again.
    if (SceneObject* practice = practiceButton.Get())
        practice->SetActive(arrows && level && !notAvailable && game && game->IsLevelStarted(*level));
}

void Menu_MainMenu::StartTransition(int moveDirection) {
    for (TransitionTile& t : transitionHexagons) {
        const Transform* tile = t.tile.Get();
        const float x = tile ? tile->LocalPosition().x : 0.0f;
        float p = 0.0f;
        // Spreads the tiles along x in the direction of the move. Going forward, x -20, 0 and 20
        // give p 0, 0.5 and 1, hence values of 0, 0.15 and 0.3 s at the default duration; going
        // back mirrors this. With no direction every tile gets 0 and they move together.
        if (moveDirection > 0) p = InverseLerp(-kTileSpan, kTileSpan, x);
        else if (moveDirection < 0) p = InverseLerp(kTileSpan, -kTileSpan, x);
        t.startDelay = transitionDuration * p;
    }
    transitionIn = true;
    if (transitionTimer >= transitionDuration) transitionTimer = 0.0f;   // a running cover goes on from where it is
    // Recorded when the cover starts, not when the background changes, so repeated requests for
    // the same position do not restart it. Stepping back during the cover differs from this value
    // and does start a new one.
    loadedBackgroundIndex = currentIndex;
}

// Every frame ---------------------------------------------------------------------------

void Menu_MainMenu::Tick() {
    Menu::Tick();
    Transform* cam = cameraTransform.Get();
    // Writes only the x part of the camera's local position, and only when it differs, so the
    // other axes and an unmoved transform stay untouched.
    auto setCameraX = [cam](float x) {
        if (!cam) return;
        glm::vec3 p = cam->LocalPosition();
        if (p.x == x) return;
        p.x = x;
        cam->SetLocalPosition(p);
    };
    // Applies the offset computed in the previous frame. It runs before the popup check, so the
    // camera keeps its offset while a popup is open.
    setCameraX(camOffset);
    // After play the camera is held at the centre, and cover and peek stand still until Setup
    // clears the flag.
    if (clickedPlay) {
        setCameraX(0.0f);
        return;
    }
    // An open popup pauses both the cover and the peek; their timers continue from the same values
    // once it closes.
    if (UIManager::Instance && UIManager::Instance->IsAnyPopupActive()) return;

    const float dt = World::Get().time.deltaTime;
    // The cover goes first because it can reset transitionTimer and mirror camOffset. TickPeek
    // then sees the timer at 0 and returns, so the mirrored offset is not eased back in the same
    // frame.
    TickTransition(dt);
    TickPeek(dt);
    // The back key is UIManager's: without a popup it reaches OnBackKey, which quits from here.
}

// The colour stays white and only its alpha moves: from 0 to 1 while covering, from 1 to 0 while
// uncovering.
void Menu_MainMenu::SetTint(float t, bool in) {
    Material* m = transitionMaterial.Get();
    if (!m) return;
    const Color clear{1.0f, 1.0f, 1.0f, 0.0f};
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    m->SetColor(kTintProperty, in ? Color::Lerp(clear, white, t) : Color::Lerp(white, clear, t));
}

// Puts all tiles in a resting pose without rotation: scale 1 once the screen is covered, 0 once it
// is uncovered.
void Menu_MainMenu::SetTileIdle(float scale) {
    for (const TransitionTile& t : transitionHexagons) {
        if (Transform* tile = t.tile.Get()) {
            tile->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            tile->SetLocalScale(glm::vec3(scale));
        }
    }
}

void Menu_MainMenu::TickTransition(float dt) {
    // The frame that brings the delay to 0 or below still returns, so uncovering begins one frame
    // later.
    if (transitionSwitchDelay > 0.0f) {
        transitionSwitchDelay -= dt;
        return;
    }
    // A timer at or past the duration is what marks the cover as idle; there is no separate flag
    // for it.
    if (transitionTimer >= transitionDuration) return;

    // At the default 0.3 s, covering takes 0.3 s and uncovering takes 0.3 / 0.4 = 0.75 s.
    transitionTimer += transitionIn ? dt : dt * kPhaseOutSpeed;
    const float t = InverseLerp(0.0f, transitionDuration, transitionTimer);
    if (transitionIn) {
        SetTint(t, true);
        const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
        for (const TransitionTile& tile : transitionHexagons) {
            Transform* tr = tile.tile.Get();
            if (!tr) continue;
            // startDelay shortens the tile's ramp: all tiles start with the phase, and a tile with
            // 0.15 of 0.3 s is fully open at 0.15 s, while one with 0 needs the full 0.3 s.
            const float q = InverseLerp(0.0f, transitionDuration - tile.startDelay, transitionTimer);
            glm::vec3 p = tr->LocalPosition();
            if (p.y != 0.0f) {
                p.y = 0.0f;
                tr->SetLocalPosition(p);
            }
            tr->SetLocalRotation(glm::slerp(turned, none, q));
            tr->SetLocalScale(glm::vec3(q));
        }
        if (transitionTimer >= transitionDuration) {
            // Covered: the background changes behind the tiles.
            currentIndex = std::clamp(currentIndex, 0, levelLength);
            // Uses the position held at this moment, so several quick moves during one cover lead
            // to a single background change.
            if (GameManager* game = GameManager::Instance) game->SelectBackground(LevelAt(currentIndex), currentIndex >= levelLength);
            transitionSwitchDelay = kSwitchDelay;
            transitionTimer = 0.0f;
            transitionIn = false;
            camOffset = -camOffset;   // the new view comes in from the side the finger pulled
            // Gives all tiles full size and no rotation whatever their ramps reached, because the
            // uncovering phase changes only the tint.
            SetTileIdle(1.0f);
        }
    } else {
        SetTint(t, false);
        // Tiles keep their full size while they fade and shrink to 0 only at the end, when they
        // are already transparent.
        if (transitionTimer >= transitionDuration) SetTileIdle(0.0f);
    }
}

void Menu_MainMenu::TickPeek(float dt) {
    // Also holds the mirrored offset after a background change. The timer stands at 0 for the 0.1
    // s delay and then needs 0.05 / 0.4 = 0.125 s, so easing back starts after roughly 0.225 s.
    if (transitionTimer < kPeekMinTimer) return;
    const Input& input = Input::Get();
    const Pointer* pointer = input.PointerCount() > 0 ? &input.GetPointer(0) : nullptr;
    if (pointer && pointer->pressed) touchDownPos = pointer->position;
    if (pointer && pointer->held) {
        const float width = static_cast<float>(input.ScreenWidth());
        if (width <= 0.0f) return;
        // Dense screens get a faster peek: 2 at 100 dpi or less, 6 at 300 and 10 at 500 or more.
        const float speed = 2.0f + (10.0f - 2.0f) * InverseLerp(100.0f, 500.0f, input.Dpi());
        const float x = pointer->position.x;
        // A drag from x 600 to 400 on a screen 1000 pixels wide at 300 dpi feeds the curve 6 *
        // (0.6 - 0.4) = 1.2. A drag to the right feeds it a negative value, and the result is then
        // negated below.
        camOffset = scrollCurve.Evaluate(speed * (touchDownPos.x / width - x / width));
        if (x > touchDownPos.x) camOffset = -camOffset;
    } else if (transitionSwitchDelay <= 0.0f && !transitionIn && camOffset != 0.0f) {
        // Runs only with no finger down and no covering or switch delay under way. At 0.016 s a
        // frame the step is 0.32, so an offset of 0.5 goes to 0.18 and then straight to 0; without
        // the snap it would swing around 0.
        const float step = kPeekReturnSpeed * dt;
        camOffset = std::abs(camOffset) <= step ? 0.0f : camOffset - std::copysign(step, camOffset);
    }
}

// Buttons ------------------------------------------------------------------------------

void Menu_MainMenu::OnClickPlay() {
    GameManager* game = GameManager::Instance;
    GameManager::Level* level = LevelAt(currentIndex);
    // On the follow slot or an unavailable level the button does nothing.
    if (!game || !level || level->notYetAvailable) return;
    if (isClassic) {
        // Classic modes only select the level here, whereas the other modes also drive the
        // gameplay state themselves.
        game->SelectLevel(level, true, gameMode);
        clickedPlay = true;
    } else {
        clickedPlay = true;
        if (isBlitz) {
            currentIndex = 0;   // a blitz chain always starts on the mode's first level
            level = LevelAt(0);
            if (!level) return;
        }
        game->SelectLevel(level, true, gameMode);
        if (GameplayManager* gm = GameplayManager::Instance) {
            // The run is restarted and then set to waiting, in that order and after SelectLevel,
            // so both states apply to the level just chosen.
            gm->SetState(GameplayState::restart);
            gm->SetState(GameplayState::waiting);
        }
    }
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_INGAME");
}

void Menu_MainMenu::OnClickNext() { UpdateSelectedLevel(+1, false); }

void Menu_MainMenu::OnClickPrevious() { UpdateSelectedLevel(-1, false); }

void Menu_MainMenu::OnClickPractice() {
    GameManager* game = GameManager::Instance;
    GameManager::Level* level = LevelAt(currentIndex);
    // Repeats the conditions that show the practice button, so a call made while it is hidden has
    // no effect.
    if (!game || !level || level->notYetAvailable || !game->IsLevelStarted(*level) || !(isClassic || isNightmare)) return;
    game->SelectLevel(level, true, gameMode);
    if (UIManager* ui = UIManager::Instance) ui->PopIn("POPUP_PRACTICE", false);
}

void Menu_MainMenu::OnClickStats() {
    GameManager::Level* level = LevelAt(currentIndex);
    if (!level) return;   // the follow slot has no statistics
    // The level is selected before the popup opens. Play and practice pass true as the second
    // argument; this call passes false.
    if (GameManager* game = GameManager::Instance) game->SelectLevel(level, false, gameMode);
    PopIn("POPUP_LEVELSTATS");
}

void Menu_MainMenu::OnClickGameModes() {
    // Hides the tip at once; the stored mark below keeps Setup from showing it again.
    if (SceneObject* tip = gameModeTipRoot.Get()) tip->SetActive(false);
    if (GameManager* game = GameManager::Instance) game->SetHasSeenGameModeTip();
    PopIn("POPUP_GAMEMODES");
}

void Menu_MainMenu::OnClickOptions() { PopIn("POPUP_OPTIONS"); }

void Menu_MainMenu::OnClickAchievements() { PopIn("POPUP_ACHIEVEMENTS"); }

void Menu_MainMenu::OnClickInvite() {
    if (ShareImage* share = ShareImage::Instance) share->InviteFriend();
}

void Menu_MainMenu::OnClickRate() {
    if (GameManager* game = GameManager::Instance) game->RateGame(true);
    // Hidden immediately, whatever comes of the rating. The next Setup decides again from
    // GetHasRatedVersion.
    if (SceneObject* rate = rateRoot.Get()) rate->SetActive(false);
}

void Menu_MainMenu::OnClickOrbitraBanner() {
    if (GameManager* game = GameManager::Instance) game->DownloadOrbitra();
    if (SceneObject* banner = OrbitraButton.Get()) banner->SetActive(false);
}

void Menu_MainMenu::OnClickFacebook() {
    if (GameManager* game = GameManager::Instance) game->ShowFacebook();
}

void Menu_MainMenu::OnClickTwitter() {
    if (GameManager* game = GameManager::Instance) game->ShowTwitter();
}

void Menu_MainMenu::OnClickInstagram() {
    if (GameManager* game = GameManager::Instance) game->ShowInstagram();
}

void Menu_MainMenu::OnClickYoutube() {
    if (GameManager* game = GameManager::Instance) game->ShowYoutube();
}

void Menu_MainMenu::OnClickDiscord() {
    if (GameManager* game = GameManager::Instance) game->ShowDiscord();
}

// Callbacks ------------------------------------------------------------------------------

void Menu_MainMenu::RefreshLevels() {
    // A hidden menu skips the refresh, because Setup rebuilds the same widgets when the map is
    // opened.
    if (Owner()->ActiveInHierarchy()) UpdateSelectedLevel(0, false);
}

void Menu_MainMenu::SetupLanguageStrings() {
    // The mode's name and the levels' names are read again in the new language.
    SetLabel(gameModeLabel, Localization::Get().GetText(ModeTerm(gameMode)));
    RefreshLevels();
}

void Menu_MainMenu::GameModeChanged(GameModeType mode) {
    // While the menu is switched off the change is ignored here, and Setup reads the current mode
    // from GameManager later. When it is on, the new mode's background is selected at once.
    if (Owner()->ActiveSelf()) RefreshGameMode(mode, true);
}

// Helpers ------------------------------------------------------------------------------------

void Menu_MainMenu::SetLabel(const Ref<Label>& label, const std::string& text) {
    // An unset or destroyed label is skipped, so a layout may leave out any of them.
    if (Label* l = label.Get()) l->SetText(text);
}

void Menu_MainMenu::SetAnimatorBool(const Ref<Animator>& animator, const char* name, bool value) {
    if (Animator* a = animator.Get()) a->SetBool(name, value);
}

void Menu_MainMenu::ToggleDot(int index, bool selected) {
    // The index can lie outside levels, for example on the follow slot when no template was there
    // to make its dot.
    if (index < 0 || index >= static_cast<int>(levels.size())) return;
    if (Menu_MainMenu_LevelDot* dot = levels[static_cast<size_t>(index)].levelDot.Get()) dot->ToggleState(selected);
}

} // namespace kvx
