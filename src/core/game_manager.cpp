#include "core/game_manager.h"

#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "persistence/cloud_manager.h"

namespace kvx {

GameManager* GameManager::Instance = nullptr;

void GameManager::Level::RegisterFields(FieldBuilder<Level>& f) {
    f.Field("levelId", &Level::levelId);
    f.Field("backgroundId", &Level::backgroundId);
    f.Field("levelScene", &Level::levelScene);
    f.Field("backgroundScene", &Level::backgroundScene);
    f.Field("menuMusic", &Level::menuMusic);
    f.Field("levelColor", &Level::levelColor);
    f.Field("notYetAvailable", &Level::notYetAvailable);
    f.Field("hasBackground", &Level::hasBackground);
    f.Field("hasMusic", &Level::hasMusic);
    // Filled by Load; registered so that tools and the harness can read them.
    f.Field("name", &Level::name);
    f.Field("percentageCompleted", &Level::percentageCompleted);
    f.Field("diamondsCollected", &Level::diamondsCollected);
    f.Field("crownsCollected", &Level::crownsCollected);
    f.Field("perfectRunCompleted", &Level::perfectRunCompleted);
    f.Field("rewardRecieved", &Level::rewardRecieved);
    f.Field("totalRetries", &Level::totalRetries);
    f.Field("timeSpentInSeconds", &Level::timeSpentInSeconds);
    f.Field("checkpointsUsed", &Level::checkpointsUsed);
    f.Field("shieldsUsed", &Level::shieldsUsed);
}

void GameManager::GameModeStats::RegisterFields(FieldBuilder<GameModeStats>& f) {
    f.Field("type", &GameModeStats::type);
    f.Field("gameModeId", &GameModeStats::gameModeId);
    f.Field("levels", &GameModeStats::levels);
    f.Field("androidLeaderboardId", &GameModeStats::androidLeaderboardId);
    f.Field("iOSLeaderboardId", &GameModeStats::iOSLeaderboardId);
    f.Field("name", &GameModeStats::name);
    f.Field("highscore", &GameModeStats::highscore);
    f.Field("diamondsCollected", &GameModeStats::diamondsCollected);
    f.Field("crownsCollected", &GameModeStats::crownsCollected);
    f.Field("perfectRunCompleted", &GameModeStats::perfectRunCompleted);
    f.Field("totalRetries", &GameModeStats::totalRetries);
    f.Field("timeSpentInSeconds", &GameModeStats::timeSpentInSeconds);
}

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
    t.Field("diamondsPerLevel", &GameManager::diamondsPerLevel);
    t.Field("crownsPerLevel", &GameManager::crownsPerLevel);
    t.Field("levels", &GameManager::levels);
    t.Field("plusLevels", &GameManager::plusLevels);
    t.Field("nightmareLevels", &GameManager::nightmareLevels);
    t.Field("gameModes", &GameManager::gameModes);
    t.Field("audioManager", &GameManager::audioManager);
    t.Field("lowShaders", &GameManager::lowShaders);
    t.Field("highShaders", &GameManager::highShaders);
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
    Load();
    SetFrameRateTarget();
}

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
        level.rewardRecieved = cloud->LoadBool(id + "_rewardRecieved", true);
        level.totalRetries = cloud->LoadInt(id + "_totalRetries", true);
        level.timeSpentInSeconds = cloud->LoadInt(id + "_timeSpentInSeconds", true);
        level.checkpointsUsed = cloud->LoadInt(id + "_checkpointsUsed", true);
        level.shieldsUsed = cloud->LoadInt(id + "_shieldsUsed", true);
    }
}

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
    auto loadInt = [cloud](const char* key, bool sync) { return cloud ? cloud->LoadInt(key, sync) : 0; };

    record->SetHasDownloadedOrbitra(loadBool(PlayerStats::kHasDownloadedOrbitraKey, false));
    record->SetOrbitraPrompts(loadInt(PlayerStats::kOrbitraPromptsKey, false));

    record->SetAutoSignInToGPGS(loadBool(PlayerStats::kAutoSignInToGPGSKey, false));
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
        record->SetQualitySetting(loadInt(PlayerStats::kQualitySettingKey, false));
        record->SetFrameRateTarget(loadInt(PlayerStats::kFrameRateTargetKey, false));
    } else {
        record->SetQualitySetting(static_cast<int>(QualitySetting::high));
        record->SetFrameRateTarget(static_cast<int>(FrameRateTarget::high));
    }

    WarmUpShaders();
    record->SetSessions(record->GetSessions() + 1);
}

void GameManager::WarmUpShaders() {
    const bool low = playerStats && playerStats->GetQualitySetting() == static_cast<int>(QualitySetting::low);
    warmedShaders = low ? "lowShaders" : "highShaders";
    Log::Debug(Str("GameManager: warming up ", warmedShaders, " (", (low ? lowShaders : highShaders).size(),
                   " shader variants)"));
}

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

GameManager::Level* GameManager::GetLevel(const std::string& levelId) {
    for (Level& level : GetLevels(GetCurrentGameModeType()))
        if (level.levelId == levelId) return &level;
    return nullptr;
}

GameManager::GameModeStats* GameManager::GetGameModeStats(GameModeType mode) {
    for (GameModeStats& stats : gameModes)
        if (stats.type == mode) return &stats;
    return nullptr;
}

GameManager::GameModeStats* GameManager::GetCurrentGameModeStats() { return GetGameModeStats(GetCurrentGameModeType()); }

GameManager::GameModeType GameManager::GetCurrentGameModeType() const {
    return playerStats ? static_cast<GameModeType>(playerStats->GetGameMode()) : GameModeType::classic;
}

// Settings ----------------------------------------------------------------------------

void GameManager::SetFrameRateTarget() {
    const bool high = playerStats && playerStats->GetFrameRateTarget() == static_cast<int>(FrameRateTarget::high);
    World::Get().time.targetFrameRate = high ? 60 : 30;
}

void GameManager::SetSoundMuteState(bool muted) {
    if (AudioManager* audio = audioManager.Get())
        audio->SetMasterVolume(muted ? 0.0f : 1.0f);
    else
        Log::Warning("GameManager: there is no audio manager; the sound switch changes nothing audible");
}

void GameManager::SetMusicMuteState(bool muted) { musicMuted = muted; }

int GameManager::GetSessions() const { return playerStats ? playerStats->GetSessions() : 0; }

void GameManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

} // namespace kvx
