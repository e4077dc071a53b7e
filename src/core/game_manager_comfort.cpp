// GameManager: comfort and access settings. The stored values live in the
// player record (PlayerStats) under "playerSettings_" keys that never reach the
// cloud: latency, flashing, shake and colours belong to this machine and this
// person.
#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "persistence/cloud_manager.h"

namespace kvx {

namespace {

// Holds an offset within -300..+300 ms: 450 becomes 300, and -20 stays as it is.
int ClampOffset(int ms) { return std::clamp(ms, -GameManager::kOffsetLimitMs, GameManager::kOffsetLimitMs); }

// Supplies text for the log line only. The return after the switch covers a value outside the four
// enumerators.
const char* ShakeName(GameManager::CameraShake s) {
    switch (s) {
    case GameManager::CameraShake::full: return "full";
    case GameManager::CameraShake::half: return "half";
    case GameManager::CameraShake::quarter: return "quarter";
    case GameManager::CameraShake::off: return "off";
    }
    return "?";
}

} // namespace

// Copies the stored comfort values into the player record through its setters, and does nothing
// when the record or the cloud manager is missing. ComfortChanged is not raised here, so listeners
// aren't told about the load.
void GameManager::LoadComfort() {
    PlayerStats* record = playerStats.Get();
    CloudManager* cloud = CloudManager::Instance;
    if (!record || !cloud) return;
    // The correction is left unclamped because it is relative to the device latency. With a 40 ms
    // device and a chosen offset of -300 it is -340, and clamping it to -300 would bring the
    // offset back as -260.
    record->SetAudioOffsetCorrection(cloud->LoadInt(PlayerStats::kAudioOffsetCorrectionKey, false));
    record->SetVisualOffset(ClampOffset(cloud->LoadInt(PlayerStats::kVisualOffsetKey, false)));
    record->SetReducedFlashing(cloud->LoadBool(PlayerStats::kReducedFlashingKey, false));
    // Keeps a stored number within the enumerators 0..3; the palette below does the same with
    // 0..4.
    record->SetCameraShake(std::clamp(cloud->LoadInt(PlayerStats::kCameraShakeKey, false), 0, 3));
    record->SetColorPalette(std::clamp(cloud->LoadInt(PlayerStats::kColorPaletteKey, false), 0, 4));
    record->SetFlashNoticeSeen(cloud->LoadBool(PlayerStats::kFlashNoticeSeenKey, false));
}

int GameManager::GetDeviceLatencyMs() const {
    World* world = World::TryGet();
    if (!world) return 0;
    // Seconds to whole milliseconds, rounded to nearest: 0.0116 s gives 12.
    return static_cast<int>(std::lround(world->Module<AudioSystem>().OutputLatency() * 1000.0));
}

int GameManager::GetAudioOffsetMs() const {
    const int correction = playerStats ? playerStats->GetAudioOffsetCorrection() : 0;
    // The sum is clamped, not its parts: 250 ms of latency and a correction of 100 give 300, while
    // the stored correction stays 100.
    return ClampOffset(GetDeviceLatencyMs() + correction);
}

void GameManager::SetAudioOffsetMs(int ms) {
    if (!playerStats) return;
    const int offset = ClampOffset(ms);
    // Stores only the difference from the device latency. Asking for 100 on a 40 ms device stores
    // 60, so a device reporting 120 ms later yields 180.
    playerStats->SetAudioOffsetCorrection(offset - GetDeviceLatencyMs());
    Log::Info(Str("Set audio offset: ", offset, " ms (device ", GetDeviceLatencyMs(), " ms)"));
    // Raised after the store, so a handler that calls GetAudioOffsetMs reads the new value.
    ComfortChanged.Raise();
}

int GameManager::GetVisualOffsetMs() const { return playerStats ? ClampOffset(playerStats->GetVisualOffset()) : 0; }

void GameManager::SetVisualOffsetMs(int ms) {
    if (!playerStats) return;
    playerStats->SetVisualOffset(ClampOffset(ms));
    Log::Info(Str("Set visual offset: ", GetVisualOffsetMs(), " ms"));
    ComfortChanged.Raise();
}

bool GameManager::GetReducedFlashing() const { return playerStats && playerStats->GetReducedFlashing(); }

void GameManager::SetReducedFlashing(bool on) {
    if (!playerStats) return;
    playerStats->SetReducedFlashing(on);
    Log::Info(Str("Set reduced flashing: ", on ? "on" : "off"));
    ComfortChanged.Raise();
}

bool GameManager::ToggleReducedFlashing() {
    SetReducedFlashing(!GetReducedFlashing());
    // Reads the state back instead of assuming the flip worked: without a player record the setter
    // returns early and this gives false.
    return GetReducedFlashing();
}

GameManager::CameraShake GameManager::GetCameraShake() const {
    // Clamped on reading too, so the cast yields a named enumerator whatever the record holds.
    // Without a record the shake is full.
    return playerStats ? static_cast<CameraShake>(std::clamp(playerStats->GetCameraShake(), 0, 3)) : CameraShake::full;
}

GameManager::CameraShake GameManager::ToggleCameraShake() {
    // The modulo closes the cycle: off is 3, and (3 + 1) % 4 is 0, full. A new enumerator needs
    // this 4 and the upper bounds of 3 changed together.
    const CameraShake next = static_cast<CameraShake>((static_cast<int>(GetCameraShake()) + 1) % 4);
    if (playerStats) playerStats->SetCameraShake(static_cast<int>(next));
    Log::Info(Str("Set camera shake: ", ShakeName(next)));
    ComfortChanged.Raise();
    return next;
}

float GameManager::GetCameraShakeScale() const {
    switch (GetCameraShake()) {
    case CameraShake::full: return 1.0f;
    case CameraShake::half: return 0.5f;
    case CameraShake::quarter: return 0.25f;
    case CameraShake::off: return 0.0f;
    }
    return 1.0f;
}

GameManager::ColorPalette GameManager::GetColorPalette() const {
    return playerStats ? static_cast<ColorPalette>(std::clamp(playerStats->GetColorPalette(), 0, 4)) : ColorPalette::standard;
}

void GameManager::SetColorPalette(ColorPalette palette) {
    if (!playerStats) return;
    // Limits a value cast from an arbitrary integer to 0..4 before it is stored.
    playerStats->SetColorPalette(std::clamp(static_cast<int>(palette), 0, 4));
    Log::Info(Str("Set colour palette: ", static_cast<int>(GetColorPalette())));
    ComfortChanged.Raise();
}

GameManager::ColorPalette GameManager::ToggleColorPalette() {
    // Steps by number and wraps after highContrast: (4 + 1) % 5 is 0, standard.
    SetColorPalette(static_cast<ColorPalette>((static_cast<int>(GetColorPalette()) + 1) % 5));
    return GetColorPalette();
}

bool GameManager::GetHasSeenFlashNotice() const { return playerStats && playerStats->GetFlashNoticeSeen(); }

void GameManager::SetHasSeenFlashNotice() {
    if (playerStats) playerStats->SetFlashNoticeSeen(true);
}

void GameManager::SetLastDeath(const std::string& levelId, float percentage) {
    // Overwrites the entry of a level already in the list, so each id appears once and the lookup
    // can stop at its first match.
    for (auto& [id, at] : lastDeaths)
        if (id == levelId) {
            at = percentage;
            return;
        }
    lastDeaths.emplace_back(levelId, percentage);
}

float GameManager::GetLastDeath(const std::string& levelId) const {
    for (const auto& [id, at] : lastDeaths)
        if (id == levelId) return at;
    // Negative because 0 is a valid place to die, the very start of the level.
    return -1.0f;
}

bool GameManager::IsLevelStarted(const Level& level) const {
    // Any one sign of play is enough. The comparison with the last death is >= 0, so a death at 0
    // counts while the -1 for no death does not.
    return level.totalRetries > 0 || level.percentageCompleted > 0.0f || level.timeSpentInSeconds > 0 || GetLastDeath(level.levelId) >= 0.0f;
}

} // namespace kvx
