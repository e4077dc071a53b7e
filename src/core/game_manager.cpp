/*
 * Holds the player's progress and settings in memory and ties them to the stores, the scenes and
 * the menus. Initialize() finds the PlayerStats record, subscribes to its events and calls Load();
 * Startup() relies on that and leads to the main menu or the intro. Finished runs update a Level
 * or a GameModeStats entry and store each changed value through CloudManager, while settings go
 * through the record. Background scenes are requested in CheckBackground() and adopted in
 * BackgroundLoaded() when they arrive. Level pointers handed around here point into the three
 * level arrays, so those arrays must not be resized while such a pointer is in use.
 */
#include "core/game_manager.h"

#include <cmath>
#include <utility>

#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/rating_prompt.h"
#include "presentation/menu_music.h"
#include "engine/platform/services.h"
#include "engine/platform/url_opener.h"
#include "gameplay/gameplay_manager.h"
#include "persistence/cloud_manager.h"
#include "presentation/quality.h"
#include "ui/ui_manager.h"
#include "services/game_service_manager.h"

namespace kvx {

// Null until Initialize() runs and again after the registered manager is destroyed, so code that
// may run outside that span has to test it.
GameManager* GameManager::Instance = nullptr;

namespace {

// The name must contain "Background": BackgroundLoaded() recognises its scenes by that word and
// would not make this one active without it.
constexpr const char* kComingSoonBackground = "Background_ComingSoon";
constexpr const char* kIntroScene = "Level_Intro";
constexpr const char* kFlashNoticePopup = "POPUP_FLASHNOTICE";
constexpr const char* kCameraOffsetPath = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset";

// A run's play time in whole seconds, halves to even (2.5 -> 2, 3.5 -> 4).
int RoundPlayTime(float seconds) { return static_cast<int>(std::nearbyint(static_cast<double>(seconds))); }

// A merging save with cloud sync that keeps the stored result; without a
// store the value stays in memory only.
template <typename T>
T StoreSynced(T value, const std::string& key) {
    // Save returns the value to keep, which after a merge need not be the one passed in. Callers
    // therefore assign the result back to the field instead of keeping their own number.
    if (CloudManager* cloud = CloudManager::Instance) return cloud->Save(value, key, true);
    return value;
}

// The setting can be a plain number cast from the record, so a value outside the enumerators is
// possible and ends at "unknown" after the switch.
const char* QualityName(GameManager::QualitySetting q) {
    switch (q) {
    case GameManager::QualitySetting::high: return "high";
    case GameManager::QualitySetting::medium: return "medium";
    case GameManager::QualitySetting::low: return "low";
    }
    return "unknown";
}

// The index of level in the array, or -1.
int IndexIn(const std::vector<GameManager::Level>& array, const GameManager::Level* level) {
    // Compares addresses, not level ids. A copy of a level, a level from another mode's array and
    // a null pointer all give -1.
    for (size_t i = 0; i < array.size(); ++i)
        if (&array[i] == level) return static_cast<int>(i);
    return -1;
}

} // namespace

// The strings are the names by which data and buttons reach these members, so renaming a C++
// member is harmless while its string stays the same, and changing a string breaks whatever still
// uses the old one.
void GameManager::RegisterType(TypeBuilder<GameManager>& t) {
    t.Field("facebookUrl", &GameManager::facebookUrl);
    t.Field("facebookFallbackUrl", &GameManager::facebookFallbackUrl);
    t.Field("twitterUrl", &GameManager::twitterUrl);
    t.Field("twitterFallbackUrl", &GameManager::twitterFallbackUrl);
    t.Field("youtubeUrl", &GameManager::youtubeUrl);
    t.Field("youtubeFallbackUrl", &GameManager::youtubeFallbackUrl);
    t.Field("discordUrl", &GameManager::discordUrl);
    t.Field("discordFallbackUrl", &GameManager::discordFallbackUrl);
    t.Field("instagramUrl", &GameManager::instagramUrl);
    t.Field("instagramFallbackUrl", &GameManager::instagramFallbackUrl);
    t.Field("moreGamesUrl", &GameManager::moreGamesUrl);
    t.Field("orbitraUrl", &GameManager::orbitraUrl);
    t.Field("diamondsPerLevel", &GameManager::diamondsPerLevel);
    t.Field("crownsPerLevel", &GameManager::crownsPerLevel);
    t.Field("levels", &GameManager::levels);
    t.Field("plusLevels", &GameManager::plusLevels);
    t.Field("nightmareLevels", &GameManager::nightmareLevels);
    t.Field("gameModes", &GameManager::gameModes);
    t.Field("audioManager", &GameManager::audioManager);
    t.Field("lowShaders", &GameManager::lowShaders);
    t.Field("highShaders", &GameManager::highShaders);

    // Handlers the menus' buttons bind to.
    t.Method("ToggleQuality", &GameManager::DiscardResult<&GameManager::ToggleQuality>);
    // The toggles return the new setting to C++ callers; DiscardResult wraps them so that they can
    // be bound as handlers without a result.
    t.Method("ToggleTargetFps", &GameManager::DiscardResult<&GameManager::ToggleTargetFps>);
    t.Method("ToggleSound", &GameManager::DiscardResult<&GameManager::ToggleSound>);
    t.Method("ToggleMusic", &GameManager::DiscardResult<&GameManager::ToggleMusic>);
    t.Method("SetHasSeenGameModeTip", &GameManager::SetHasSeenGameModeTip);
    t.Method("SetHasSeenIntro", &GameManager::SetHasSeenIntro);
    t.Method("SetAutoSignIn", &GameManager::SetAutoSignIn);
    t.Method("SwitchedLanguage", &GameManager::SwitchedLanguage);
    t.Method("RateGame", &GameManager::RateGame);
    t.Method("ShowFacebook", &GameManager::ShowFacebook);
    t.Method("ShowTwitter", &GameManager::ShowTwitter);
    t.Method("ShowYoutube", &GameManager::ShowYoutube);
    t.Method("ShowDiscord", &GameManager::ShowDiscord);
    t.Method("ShowInstagram", &GameManager::ShowInstagram);
    t.Method("ShowMoreGames", &GameManager::ShowMoreGames);
    t.Field("firstStartFlashNotice", &GameManager::firstStartFlashNotice);
    t.Method("DownloadOrbitra", &GameManager::DownloadOrbitra);
    t.Method("BeginIntro", &GameManager::BeginIntro);
    t.Method("IncreaseOrbitraPrompts", &GameManager::IncreaseOrbitraPrompts);
}

// Start-up and loading ------------------------------------------------------------

void GameManager::Initialize() {
    Instance = this;
    playerStats = Owner()->GetComponent<PlayerStats>();
    if (!playerStats) {
        // Without the record every setting and counter would have nowhere to
        // live; a fresh one keeps the game running and storing.
        Log::Error(Str("GameManager on '", Owner()->Path(), "': there is no PlayerStats beside it; one is added"));
        playerStats = Owner()->AddComponent<PlayerStats>();
    }
    // Held through a Ref: the world, the store and the record may outlive this object in tests and tools.
    const Ref<GameManager> self(this);
    // The subscriptions are made before Load() below, so that a change the record announces while
    // Load() fills it already finds its handler.
    World::Get().sceneLoaded.Add([self](Scene* scene, LoadSceneMode mode) {
        if (GameManager* game = self.Get()) game->BackgroundLoaded(scene, mode);
    });
    // The record's mute switches apply here, and another device's change of the record reloads it.
    playerStats->SoundMuteChanged.Add([self](bool muted) {
        if (GameManager* game = self.Get()) game->SetSoundMuteState(muted);
    });
    playerStats->MusicMuteChanged.Add([self](bool muted) {
        if (GameManager* game = self.Get()) game->SetMusicMuteState(muted);
    });
    if (CloudManager* cloud = CloudManager::Instance)
        cloud->RecordChangedExternally.Add([self] {
            if (GameManager* game = self.Get()) game->Load();
        });
    Load();
    // Must follow Load(): the target is read from the record, which Load() has just filled.
    SetFrameRateTarget();
    LocalizeRate();
}

// Takes one of two paths by the record's intro flag. A returning player gets the main menu; a new
// one gets the first level's background, with the intro loaded beside it either at once or after
// the flash notice. The quality checker is set up on both paths.
void GameManager::Startup() {
    const bool seenIntro = playerStats && playerStats->GetHasSeenIntro();
    if (seenIntro) {
        if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
    } else {
        // With no levels at all the null pointer selects the "coming soon" background.
        CheckBackground(levels.empty() ? nullptr : &levels[0], false);
        // Has to be set before BeginIntro() can run, because BeginIntro() returns at once while
        // this flag is false.
        isWatchingIntro = true;
        // The intro flashes: the first start on a device asks about flashing before it plays.
        UIManager* ui = UIManager::Instance;
        // The notice is shown only if it is switched on, was not seen before and the UI really has
        // the popup. If one of these fails the intro starts directly, so a missing popup cannot
        // leave the player waiting.
        if (firstStartFlashNotice && !GetHasSeenFlashNotice() && ui && ui->HasPopup(kFlashNoticePopup))
            ui->PopIn(kFlashNoticePopup, false);
        else BeginIntro();
    }
    // The intro's benchmark runs on the camera rig; a returning player's removes itself.
    SceneObject* cameraOffset = World::Get().Find(kCameraOffsetPath);
    if (IntroQualityChecker* checker = cameraOffset ? cameraOffset->GetComponent<IntroQualityChecker>() : nullptr)
        checker->Setup(seenIntro);
    else
        Log::Warning(Str("GameManager: no IntroQualityChecker on '", kCameraOffsetPath, "'; the graphics quality is not measured"));
}

void GameManager::BeginIntro() {
    // BeginIntro() is also bound as a handler, so it can be called more than once or at the wrong
    // time. introLoading stops a second copy of the scene from being loaded, and the other two
    // tests stop the intro once it is over or was seen earlier.
    if (introLoading || !isWatchingIntro || (playerStats && playerStats->GetHasSeenIntro())) return;
    introLoading = true;
    World::Get().LoadSceneAsync(kIntroScene, LoadSceneMode::Additive);
}

// Fills the levels in place. The names come from the localization and are set even without a cloud
// store; the progress values then keep what they had. Keys are the level id plus a suffix, so an
// id L1 gives L1_totalRetries, and they must match those in SaveLevelData() and ClassicGameOver().
void GameManager::LoadLevels(std::vector<Level>& levelArray) {
    CloudManager* cloud = CloudManager::Instance;
    Localization& text = Localization::Get();
    for (Level& level : levelArray) {
        level.name = text.GetText(level.levelId);
        if (!cloud) continue;
        const std::string& id = level.levelId;
        level.percentageCompleted = cloud->LoadFloat(id + "_percentageCompleted", true);
        level.diamondsCollected = cloud->LoadInt(id + "_diamondsCollected", true);
        level.crownsCollected = cloud->LoadInt(id + "_crownsCollected", true);
        level.perfectRunCompleted = cloud->LoadBool(id + "_perfectRunCompleted", true);
        // The spelling in this key is part of the stored data. Changing it in one place only, or
        // for existing saves, would make the reward count as not yet given.
        level.rewardRecieved = cloud->LoadBool(id + "_rewardRecieved", true);
        level.totalRetries = cloud->LoadInt(id + "_totalRetries", true);
        level.timeSpentInSeconds = cloud->LoadInt(id + "_timeSpentInSeconds", true);
        level.checkpointsUsed = cloud->LoadInt(id + "_checkpointsUsed", true);
        level.shieldsUsed = cloud->LoadInt(id + "_shieldsUsed", true);
    }
}

// Reads levels, then modes, then settings. The first two need no PlayerStats, so they are filled
// even when the missing record makes the function return early. It also runs again when another
// device changes the record, so it must cope with values that are already set.
void GameManager::Load() {
    CloudManager* cloud = CloudManager::Instance;
    if (!cloud) Log::Error("GameManager: there is no CloudManager; the player's record starts empty and is not stored");

    LoadLevels(levels);
    LoadLevels(plusLevels);
    LoadLevels(nightmareLevels);

    Localization& text = Localization::Get();
    for (GameModeStats& mode : gameModes) {
        mode.name = text.GetText(mode.gameModeId);
        if (!cloud) continue;
        // Modes and levels share suffixes such as _diamondsCollected, so a mode id must never
        // equal a level id; both would read and write the same stored value.
        const std::string& id = mode.gameModeId;
        mode.highscore = cloud->LoadInt(id + "_highscore", true);
        mode.diamondsCollected = cloud->LoadInt(id + "_diamondsCollected", true);
        mode.crownsCollected = cloud->LoadInt(id + "_crownsCollected", true);
        mode.perfectRunCompleted = cloud->LoadBool(id + "_perfectRunCompleted", true);
        mode.totalRetries = cloud->LoadInt(id + "_totalRetries", true);
        mode.timeSpentInSeconds = cloud->LoadInt(id + "_timeSpentInSeconds", true);
    }

    PlayerStats* record = playerStats.Get();
    if (!record) {
        Log::Error("GameManager: Load before Initialize found no PlayerStats; the player's settings are not loaded");
        return;
    }
    // Each value goes back through its setter, which stores it again.
    auto loadBool = [cloud](const char* key, bool sync) { return cloud ? cloud->LoadBool(key, sync) : false; };
    // Without a cloud store these helpers give false and 0, which the code below treats like a
    // first start.
    auto loadInt = [cloud](const char* key, bool sync) { return cloud ? cloud->LoadInt(key, sync) : 0; };

    record->SetHasDownloadedOrbitra(loadBool(PlayerStats::kHasDownloadedOrbitraKey, false));
    record->SetOrbitraPrompts(loadInt(PlayerStats::kOrbitraPromptsKey, false));

    record->SetAutoSignInToGPGS(loadBool(PlayerStats::kAutoSignInToGPGSKey, false));
    // The one setting here loaded with true as its second argument; the others in this block pass
    // false.
    record->SetHasSeenIntro(loadBool(PlayerStats::kHasSeenIntroKey, true));
    record->SetMusicMuted(loadBool(PlayerStats::kMusicMutedKey, false));
    record->SetSoundMuted(loadBool(PlayerStats::kSoundMutedKey, false));
    record->SetLastLevelPlayed(loadInt(PlayerStats::kLastLevelPlayedKey, false));
    record->SetGameMode(loadInt(PlayerStats::kGameModeKey, false));
    record->SetGameModeTip(loadBool(PlayerStats::kGameModeTipKey, false));
    record->SetSessions(loadInt(PlayerStats::kSessionsKey, false));

    // Only this device's own session count tells a first start; the cloud's
    // count of the player's other devices does not.
    if (record->GetSessions() != 0) {
        // Example: a stored count of 0 takes the other branch and sets both to high, then the last
        // line of Load() raises the count to 1. The next start reads 1 and comes here, so the
        // player's own choices are kept from then on.
        record->SetQualitySetting(loadInt(PlayerStats::kQualitySettingKey, false));
        record->SetFrameRateTarget(loadInt(PlayerStats::kFrameRateTargetKey, false));
    } else {
        record->SetQualitySetting(static_cast<int>(QualitySetting::high));
        record->SetFrameRateTarget(static_cast<int>(FrameRateTarget::high));
    }

    LoadComfort();
    // Comes after the quality setting is in place, since that setting decides which shader list is
    // chosen.
    WarmUpShaders();
    // Must stay behind the test for 0 above. Counting first would make the number at least 1
    // there, and the defaults for a first start would never be applied.
    record->SetSessions(record->GetSessions() + 1);
}

// Only the low setting selects lowShaders. Medium, high and a manager without a record all select
// highShaders.
void GameManager::WarmUpShaders() {
    const bool low = playerStats && playerStats->GetQualitySetting() == static_cast<int>(QualitySetting::low);
    warmedShaders = low ? "lowShaders" : "highShaders";
    Log::Debug(Str("GameManager: warming up ", warmedShaders, " (", (low ? lowShaders : highShaders).size(),
                   " shader variants)"));
}

// Writes all stored values of one level and takes back what Save returns for each, so level may
// change during the call. LevelStatsUpdated is raised even without a cloud store, because the
// values in memory may still have changed.
void GameManager::SaveLevelData(Level& level) {
    if (CloudManager* cloud = CloudManager::Instance) {
        const std::string& id = level.levelId;
        level.percentageCompleted = cloud->Save(level.percentageCompleted, id + "_percentageCompleted", true);
        level.diamondsCollected = cloud->Save(level.diamondsCollected, id + "_diamondsCollected", true);
        level.crownsCollected = cloud->Save(level.crownsCollected, id + "_crownsCollected", true);
        level.perfectRunCompleted = cloud->Save(level.perfectRunCompleted, id + "_perfectRunCompleted", true);
        level.rewardRecieved = cloud->Save(level.rewardRecieved, id + "_rewardRecieved", true);
        level.totalRetries = cloud->Save(level.totalRetries, id + "_totalRetries", true);
        level.timeSpentInSeconds = cloud->Save(level.timeSpentInSeconds, id + "_timeSpentInSeconds", true);
        level.checkpointsUsed = cloud->Save(level.checkpointsUsed, id + "_checkpointsUsed", true);
        level.shieldsUsed = cloud->Save(level.shieldsUsed, id + "_shieldsUsed", true);
    } else {
        Log::Error(Str("GameManager: there is no CloudManager; level '", level.levelId, "' is kept in memory only"));
    }
    LevelStatsUpdated.Raise();
}

// Modes and levels ------------------------------------------------------------------

std::vector<GameManager::Level>& GameManager::GetLevels(GameModeType mode) {
    // The plus modes share one array, and classic, blitz and endless share another. The result is
    // a reference to the member itself, which is what lets IndexIn() find a level by its address.
    switch (mode) {
    case GameModeType::classicPlus:
    case GameModeType::blitzPlus: return plusLevels;
    case GameModeType::nightmare: return nightmareLevels;
    case GameModeType::classic:
    case GameModeType::blitz:
    case GameModeType::endless: break;
    }
    return levels;   // also for a stored mode number the game does not know
}

// Searches only the array of the current mode, so an id that exists in another mode's array gives
// null. The pointer refers to the live entry, and changes made through it are seen everywhere.
GameManager::Level* GameManager::GetLevel(const std::string& levelId) {
    for (Level& level : GetLevels(GetCurrentGameModeType()))
        if (level.levelId == levelId) return &level;
    return nullptr;
}

// Returns the first entry of that type, or null when the data has none, so callers must test the
// result as BlitzGameOver() does.
GameManager::GameModeStats* GameManager::GetGameModeStats(GameModeType mode) {
    for (GameModeStats& stats : gameModes)
        if (stats.type == mode) return &stats;
    return nullptr;
}

GameManager::GameModeStats* GameManager::GetCurrentGameModeStats() { return GetGameModeStats(GetCurrentGameModeType()); }

// The stored number is cast without a range check. An unknown one passes through here, after which
// GetLevels() falls back to the normal levels and GetGameModeStats() finds no entry unless one has
// that type.
GameManager::GameModeType GameManager::GetCurrentGameModeType() const {
    return playerStats ? static_cast<GameModeType>(playerStats->GetGameMode()) : GameModeType::classic;
}

// The record is written before the event, so a listener that asks for the current mode already
// gets the new one.
void GameManager::SetGameMode(GameModeType mode) {
    if (playerStats) playerStats->SetGameMode(static_cast<int>(mode));
    GameModeChanged.Raise(mode);
}

// Gives 0 both for the first level and when the selected level is null or belongs to another mode.
// In an empty array 0 is not a valid index either, so callers should check the size before using
// it.
int GameManager::GetSelectedLevelIndex(GameModeType mode) {
    const int index = IndexIn(GetLevels(mode), selectedLevel);
    return index < 0 ? 0 : index;
}

// The level must be an element of one of the arrays, not a copy, because selectedLevel keeps the
// pointer and ClassicGameOver() later writes the run's result through it. A null level is allowed:
// it stores index 0, shows the "coming soon" background and loads nothing, whatever loadNow says.
void GameManager::SelectLevel(Level* level, bool loadNow, GameModeType mode) {
    const int index = IndexIn(GetLevels(mode), level);
    if (playerStats) playerStats->SetLastLevelPlayed(index < 0 ? 0 : index);
    selectedLevel = level;
    CheckBackground(level, false);
    if (loadNow && level && LevelManager::Instance) LevelManager::Instance->CheckLoadedLevel(level->levelScene);
}

void GameManager::SelectBackground(Level* level, bool followState) {
    const std::vector<Level>& array = GetLevels(GetCurrentGameModeType());
    const int index = IndexIn(array, level);
    // A level that is not in the array is stored as the position after the last one, unlike in
    // SelectLevel(), which stores 0. With 12 levels a null level stores 12, so code that reads the
    // number back must not use it as an index unchecked.
    if (playerStats) playerStats->SetLastLevelPlayed(index < 0 ? static_cast<int>(array.size()) : index);
    if (MenuMusic::Instance) MenuMusic::Instance->SwitchSong(level);
    CheckBackground(level, followState);
}

int GameManager::GetLastLevelPlayed() const { return playerStats ? playerStats->GetLastLevelPlayed() : 0; }

// Looks at the normal levels whatever the current mode is. Progress is a fraction, so 1.0 means
// completed.
bool GameManager::IsFirstLevelCompleted() const { return !levels.empty() && levels[0].percentageCompleted >= 1.0f; }

// Finished runs ----------------------------------------------------------------------

void GameManager::ClassicGameOver(float percentageComplete, int diamondsCollected, int crownsCollected, float playTime,
                                  bool hasUsedHelpers) {
    // Without a selected level there is nowhere to record the run, so nothing is changed and no
    // event is raised.
    if (!selectedLevel) return;
    Level& level = *selectedLevel;
    const std::string& id = level.levelId;
    if (!CloudManager::Instance)
        Log::Error(Str("GameManager: there is no CloudManager; the run on '", id, "' is kept in memory only"));
    const bool completed = percentageComplete >= 1.0f;

    // Time and the run count grow with each recorded run, completed or not. A run of 61.5 seconds
    // adds 62.
    level.timeSpentInSeconds = StoreSynced(level.timeSpentInSeconds + RoundPlayTime(playTime), id + "_timeSpentInSeconds");
    level.totalRetries = StoreSynced(level.totalRetries + 1, id + "_totalRetries");

    // A perfect run needs all collectables in this single run and no helpers; the best values kept
    // from earlier runs do not help. Once stored it is not announced again.
    if (completed && !level.perfectRunCompleted && diamondsCollected == diamondsPerLevel &&
        crownsCollected == crownsPerLevel && !hasUsedHelpers) {
        level.perfectRunCompleted = StoreSynced(true, id + "_perfectRunCompleted");
        perfectRun = true;
    }
    // Must come before the collectables, which test the updated value. With 0.8 stored, a run that
    // reaches 1.0 first raises the progress to 1.0, and its diamonds then count at once.
    if (percentageComplete > level.percentageCompleted)
        level.percentageCompleted = StoreSynced(percentageComplete, id + "_percentageCompleted");

    // Collectables count only once the level is completed, by this run or an earlier one.
    if (level.percentageCompleted >= 1.0f) {
        // Diamonds and crowns keep their best values separately. After one completed run with 7
        // diamonds and 1 crown and another with 5 and 3, the level holds 7 and 3, unless the merge
        // in the store returns something else.
        if (level.diamondsCollected < diamondsCollected)
            level.diamondsCollected = StoreSynced(diamondsCollected, id + "_diamondsCollected");
        if (level.crownsCollected < crownsCollected)
            level.crownsCollected = StoreSynced(crownsCollected, id + "_crownsCollected");
    }
    // The level is marked when the reward is earned, not when it is collected, so completing it
    // again does not earn a second one. rewardReady carries the news to
    // GetShouldPlayerBeRewarded().
    if (completed && !level.rewardRecieved) {
        level.rewardRecieved = StoreSynced(true, id + "_rewardRecieved");
        rewardReady = true;
    }
    LevelStatsUpdated.Raise();
}

// Records the run on the current mode's entry instead of a level. Unlike in the classic modes,
// collectables count even if the run did not complete anything.
void GameManager::BlitzGameOver(int highscore, int diamondsCollected, int crownsCollected, float playTime) {
    GameModeStats* stats = GetCurrentGameModeStats();
    if (!stats) {
        Log::Error(Str("GameManager: no game mode entry for mode ", static_cast<int>(GetCurrentGameModeType()),
                       "; the blitz run is not recorded"));
        return;
    }
    const std::string& id = stats->gameModeId;
    stats->timeSpentInSeconds = StoreSynced(stats->timeSpentInSeconds + RoundPlayTime(playTime), id + "_timeSpentInSeconds");
    stats->totalRetries = StoreSynced(stats->totalRetries + 1, id + "_totalRetries");

    // An equal score is not a new highscore; only a higher one is stored and announced.
    if (highscore > stats->highscore) {
        stats->highscore = StoreSynced(highscore, id + "_highscore");
        gotNewHighscore = true;
    }
    // Reports this run's score whether or not it beat the stored one.
    if (GameServiceManager* services = GameServiceManager::Instance) services->ReportScore(highscore, stats->androidLeaderboardId);

    if (diamondsCollected > stats->diamondsCollected)
        stats->diamondsCollected = StoreSynced(diamondsCollected, id + "_diamondsCollected");
    if (crownsCollected > stats->crownsCollected)
        stats->crownsCollected = StoreSynced(crownsCollected, id + "_crownsCollected");

    // The run's blitz progress counts completed levels: a perfect pass completed all of them.
    const float blitzLevels = GameplayManager::Instance ? GameplayManager::Instance->GetBlitzPercentageComplete() : 0.0f;
    // The totals are per level times the number of levels: with 3 crowns per level and 4 levels
    // the run needs exactly 12 crowns, and a progress of 3 gives 3 / 4 = 0.75, which is not
    // enough. Without a GameplayManager the progress is 0 and the test fails.
    if (!stats->perfectRunCompleted && crownsCollected == crownsPerLevel * stats->levels &&
        blitzLevels / static_cast<float>(stats->levels) >= 1.0f && diamondsCollected == diamondsPerLevel * stats->levels) {
        perfectRun = true;
        stats->perfectRunCompleted = StoreSynced(true, id + "_perfectRunCompleted");
    }
}

// Reading clears the flag, as in the two functions below. The first caller after a run gets true
// and a second one false, so one place should ask and pass the answer on.
bool GameManager::GetShouldPlayerBeRewarded() { return std::exchange(rewardReady, false); }

bool GameManager::GetAchievedPerfectRun() { return std::exchange(perfectRun, false); }

bool GameManager::GetGotNewHighscore() { return std::exchange(gotNewHighscore, false); }

// Backgrounds --------------------------------------------------------------------------

void GameManager::CheckBackground(const Level* level, bool followState) {
    // followState shows the "coming soon" scene even for a level with a background of its own.
    // This test comes first in the chain below, so level is only read when it is not null.
    const bool comingSoon = followState || !level || !level->hasBackground;
    const std::string wanted = comingSoon ? kComingSoonBackground : level->backgroundScene;
    World& world = World::Get();
    Scene* current = loadedBackground.Get();
    if (current && current->IsLoaded()) {
        // Moving between levels that share a background keeps the loaded scene and avoids a
        // needless reload.
        if (!followState && level && current->Name() == level->backgroundScene) return;
        world.UnloadSceneAsync(current);   // not waited for: the new one loads beside it
    }
    // loadedBackground is not changed here. It keeps pointing to the old scene until
    // BackgroundLoaded() receives the new one.
    world.LoadSceneAsync(wanted, LoadSceneMode::Additive);
}

void GameManager::BackgroundLoaded(Scene* scene, LoadSceneMode /*mode*/) {
    // This handler is called for other scenes too, such as the intro, and the name test leaves
    // those alone.
    if (!scene || scene->Name().find("Background") == std::string::npos) return;
    World& world = World::Get();
    // Made active before the previous background is unloaded, so the scene being removed is no
    // longer the active one.
    world.SetActiveScene(scene);   // its lighting and settings apply
    Scene* previous = loadedBackground.Get();
    // Covers requests that overlap. If B and then C are requested before either has arrived, B is
    // adopted first and unloaded here when C arrives, so only the last arrival stays.
    if (previous && previous != scene && previous->IsLoaded()) world.UnloadSceneAsync(previous);
    loadedBackground = Ref<Scene>(scene);
}

// Settings ----------------------------------------------------------------------------

void GameManager::StoreQuality(QualitySetting quality) {
    // Stored first because WarmUpShaders() and any listener that asks for the current quality read
    // it from the record.
    if (playerStats) playerStats->SetQualitySetting(static_cast<int>(quality));
    QualityChanged.Raise(quality);
    WarmUpShaders();
}

void GameManager::SetQualitySetting(QualitySetting quality) {
    Log::Info(Str("Set Quality: ", QualityName(quality)));
    StoreQuality(quality);
}

GameManager::QualitySetting GameManager::ToggleQuality() {
    // Steps down by one and goes from 0 to low. The cycle reaches all settings only as long as low
    // is the largest value of the enum.
    int next = static_cast<int>(GetCurrentQualitySetting()) - 1;
    if (next < 0) next = static_cast<int>(QualitySetting::low);
    const auto quality = static_cast<QualitySetting>(next);
    StoreQuality(quality);
    return quality;
}

GameManager::FrameRateTarget GameManager::ToggleTargetFps() {
    // Works like ToggleQuality(), but wraps to high, which must therefore be the largest value of
    // FrameRateTarget.
    int next = static_cast<int>(GetCurrentFrameRateTarget()) - 1;
    if (next < 0) next = static_cast<int>(FrameRateTarget::high);
    const auto target = static_cast<FrameRateTarget>(next);
    if (playerStats) playerStats->SetFrameRateTarget(next);
    FrameRateTargetChanged.Raise(target);
    // Needs the new value in the record, since it reads the target from there and not from an
    // argument.
    SetFrameRateTarget();
    return target;
}

GameManager::QualitySetting GameManager::GetCurrentQualitySetting() const {
    return playerStats ? static_cast<QualitySetting>(playerStats->GetQualitySetting()) : QualitySetting::high;
}

GameManager::FrameRateTarget GameManager::GetCurrentFrameRateTarget() const {
    return playerStats ? static_cast<FrameRateTarget>(playerStats->GetFrameRateTarget()) : FrameRateTarget::high;
}

// Returns the new mute state, so true means that the sound is now off. Without a record nothing
// changes and the result is false.
bool GameManager::ToggleSound() {
    if (!playerStats) return false;
    playerStats->SetSoundMuted(!playerStats->GetSoundMuted());   // the record applies it to the audio manager
    return playerStats->GetSoundMuted();
}

bool GameManager::ToggleMusic() {
    if (!playerStats) return false;
    playerStats->SetMusicMuted(!playerStats->GetMusicMuted());
    return playerStats->GetMusicMuted();
}

bool GameManager::GetIsSoundMuted() const { return playerStats && playerStats->GetSoundMuted(); }

bool GameManager::GetIsMusicMuted() const { return playerStats && playerStats->GetMusicMuted(); }

void GameManager::SetFrameRateTarget() {
    // Exactly the high target gives 60 frames per second; other values, or no record, give 30.
    const bool high = playerStats && playerStats->GetFrameRateTarget() == static_cast<int>(FrameRateTarget::high);
    World::Get().time.targetFrameRate = high ? 60 : 30;
}

void GameManager::SetSoundMuteState(bool muted) {
    if (AudioManager* audio = audioManager.Get())
        audio->SetMasterVolume(muted ? 0.0f : 1.0f);
    else
        Log::Warning("GameManager: there is no audio manager; the sound switch changes nothing audible");
}

// The state is kept in musicMuted even when no MenuMusic exists at the moment of the change.
void GameManager::SetMusicMuteState(bool muted) {
    musicMuted = muted;
    if (MenuMusic::Instance) MenuMusic::Instance->SetMusicMuted(muted);
}

// Load() has already counted the current start, so the first start on a device reads 1 here, not
// 0.
int GameManager::GetSessions() const { return playerStats ? playerStats->GetSessions() : 0; }

bool GameManager::GetHasSeenGameModeTip() const { return playerStats && playerStats->GetGameModeTip(); }

void GameManager::SetHasSeenGameModeTip() {
    if (playerStats) playerStats->SetGameModeTip(true);
}

// Ends the intro state in both places that BeginIntro() checks, so a late call to it no longer
// loads the scene.
void GameManager::SetHasSeenIntro() {
    if (playerStats) playerStats->SetHasSeenIntro(true);
    isWatchingIntro = false;
}

bool GameManager::GetShouldAutoSignIn() const { return playerStats && playerStats->GetAutoSignInToGPGS(); }

void GameManager::SetAutoSignIn(bool state) {
    if (playerStats) playerStats->SetAutoSignInToGPGS(state);
}

// Language and rating ----------------------------------------------------------------

void GameManager::SwitchedLanguage() {
    // Only the names are replaced, in place, so selectedLevel and other pointers into the arrays
    // stay valid. The event comes last so that listeners read the new texts.
    Localization& text = Localization::Get();
    for (std::vector<Level>* array : {&levels, &plusLevels, &nightmareLevels})
        for (Level& level : *array) level.name = text.GetText(level.levelId);
    for (GameModeStats& mode : gameModes) mode.name = text.GetText(mode.gameModeId);
    ChangedLanguage.Raise();
}

void GameManager::LocalizeRate() {
    IRatingPrompt* prompt = Services().ratingPrompt;
    if (!prompt) {
        Log::Warning("GameManager: there is no rating prompt; its texts are not set");
        return;
    }
    Localization& text = Localization::Get();
    RatingPromptTexts texts;
    texts.title = text.GetText("RATE_TITLE");
    texts.message = text.GetText("RATE_MESSAGE");
    texts.rate = text.GetText("RATE_YES");
    texts.never = text.GetText("RATE_NO");
    texts.later = text.GetText("RATE_LATER");
    prompt->SetTexts(texts);
}

void GameManager::RateGame(bool force) {
    // The texts are set again before each request, because the language may have changed since
    // Initialize() set them.
    LocalizeRate();
    if (IRatingPrompt* prompt = Services().ratingPrompt) prompt->RequestShow(force);
}

bool GameManager::GetHasRatedVersion() const {
    const IRatingPrompt* prompt = Services().ratingPrompt;
    return prompt && prompt->HasRatedVersion();
}

// Links ----------------------------------------------------------------------------------

void GameManager::OpenUrl(const std::string& url) {
    if (url.empty()) return;   // a link without a fallback
    if (IUrlOpener* opener = Services().urlOpener)
        opener->OpenUrl(url);
    else
        Log::Warning(Str("GameManager: there is no URL opener; '", url, "' is not opened"));
}

void GameManager::ShowUrl(const std::string& url, const std::string& fallbackUrl) {
    // Cleared before the link is opened. An older pause would otherwise suppress the fallback, and
    // clearing it afterwards could wipe out the pause that this link causes.
    launchedUrlApp = false;
    OpenUrl(url);
    StartRoutine(CheckApp(fallbackUrl));
}

// Takes the string by value because the routine outlives the call that starts it. A reference
// would dangle after the wait, for example to the temporary that ShowMoreGames() passes.
Routine GameManager::CheckApp(std::string fallbackUrl) {
    co_await WaitSeconds{1.0f};
    // A network's own app that opened sent this app to the background.
    if (!launchedUrlApp) OpenUrl(fallbackUrl);
}

// Ignores its argument, so both leaving and returning count. A player who comes back within the
// second does not get the fallback as well.
void GameManager::OnAppPause(bool /*paused*/) { launchedUrlApp = true; }

void GameManager::ShowFacebook() { ShowUrl(facebookUrl, facebookFallbackUrl); }
void GameManager::ShowTwitter() { ShowUrl(twitterUrl, twitterFallbackUrl); }
void GameManager::ShowYoutube() { ShowUrl(youtubeUrl, youtubeFallbackUrl); }
void GameManager::ShowDiscord() { ShowUrl(discordUrl, discordFallbackUrl); }
void GameManager::ShowInstagram() { ShowUrl(instagramUrl, instagramFallbackUrl); }
// The empty fallback makes CheckApp() end without opening anything, since OpenUrl() ignores an
// empty address.
void GameManager::ShowMoreGames() { ShowUrl(moreGamesUrl, std::string()); }

void GameManager::DownloadOrbitra() {
    OpenUrl(orbitraUrl);
    // Records that the link was chosen; nothing here checks whether an installation followed.
    if (playerStats) playerStats->SetHasDownloadedOrbitra(true);
}

bool GameManager::GetHasDownloadedOrbitra() const { return playerStats && playerStats->GetHasDownloadedOrbitra(); }

void GameManager::IncreaseOrbitraPrompts() {
    if (playerStats) playerStats->SetOrbitraPrompts(playerStats->GetOrbitraPrompts() + 1);
}

int GameManager::GetOrbitraPrompts() const { return playerStats ? playerStats->GetOrbitraPrompts() : 0; }

void GameManager::OnDestroy() {
    // A second manager that is destroyed must not clear the pointer to the one still in use.
    if (Instance == this) Instance = nullptr;
}

} // namespace kvx
