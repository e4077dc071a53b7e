/*
 * Copies each change to the player's record into a field and writes it to CloudManager at once
 * under that field's key. The setters don't depend on each other, but the order inside one
 * matters: most assign the field before storing, while the two promotion setters store first and
 * keep what comes back. Only SetSessions asks for the cloud, and the two mute setters end by
 * raising an event.
 */
#include "persistence/player_stats.h"

#include "engine/core/log.h"
#include "persistence/cloud_manager.h"

namespace kvx {

namespace {

// The store, or null with one error line: the record then works from memory.
CloudManager* Store(const char* key) {
    // Looked up on every call and not kept, so a setter starts storing as soon as an Instance
    // exists. Until then each call logs its own error.
    if (CloudManager* c = CloudManager::Instance) return c;
    Log::Error(Str("PlayerStats: there is no CloudManager; '", key, "' is kept in memory only"));
    return nullptr;
}

} // namespace

void PlayerStats::RegisterType(TypeBuilder<PlayerStats>&) {}

// The field takes what Save returns, or the plain argument when there is no store.
void PlayerStats::SetHasDownloadedOrbitra(bool value) {
    CloudManager* c = Store(kHasDownloadedOrbitraKey);
    hasDownloadedOrbitra = c ? c->Save(value, kHasDownloadedOrbitraKey, false) : value;
}

void PlayerStats::SetOrbitraPrompts(int value) {
    CloudManager* c = Store(kOrbitraPromptsKey);
    orbitraPrompts = c ? c->Save(value, kOrbitraPromptsKey, false) : value;
}

void PlayerStats::SetQualitySetting(int value) {
    qualitySetting = value;
    if (CloudManager* c = Store(kQualitySettingKey)) c->ForceSave(value, kQualitySettingKey, false);
}

void PlayerStats::SetGameMode(int value) {
    gameMode = value;
    if (CloudManager* c = Store(kGameModeKey)) c->ForceSave(value, kGameModeKey, false);
}

// With sync off, Save writes the value as it is, so false can replace true. Turning sync on would
// make it a merge in which true wins, and the flag could no longer be cleared.
void PlayerStats::SetGameModeTip(bool value) {
    gameModeTip = value;
    if (CloudManager* c = Store(kGameModeTipKey)) c->Save(value, kGameModeTipKey, false);
}

void PlayerStats::SetFrameRateTarget(int value) {
    frameRateTarget = value;
    if (CloudManager* c = Store(kFrameRateTargetKey)) c->ForceSave(value, kFrameRateTargetKey, false);
}

void PlayerStats::SetLastLevelPlayed(int value) {
    lastLevelPlayed = value;
    if (CloudManager* c = Store(kLastLevelPlayedKey)) c->ForceSave(value, kLastLevelPlayedKey, false);
}

// The event comes last, so a listener that reads GetSoundMuted already sees the new state. It is
// raised even when the value did not change or could not be stored.
void PlayerStats::SetSoundMuted(bool value) {
    soundMuted = value;
    if (CloudManager* c = Store(kSoundMutedKey)) c->ForceSave(value, kSoundMutedKey, false);
    SoundMuteChanged.Raise(value);
}

void PlayerStats::SetMusicMuted(bool value) {
    musicMuted = value;
    if (CloudManager* c = Store(kMusicMutedKey)) c->ForceSave(value, kMusicMutedKey, false);
    MusicMuteChanged.Raise(value);
}

// The merged result is dropped on purpose. With 1 passed here and 40 in the cloud, both stores end
// at 40 while the field stays 1.
void PlayerStats::SetSessions(int value) {
    sessions = value;
    if (CloudManager* c = Store(kSessionsKey)) c->Save(value, kSessionsKey, true);
}

void PlayerStats::SetHasSeenIntro(bool value) {
    hasSeenIntro = value;
    if (CloudManager* c = Store(kHasSeenIntroKey)) c->ForceSave(value, kHasSeenIntroKey, false);
}

void PlayerStats::SetAutoSignInToGPGS(bool value) {
    autoSignInToGPGS = value;
    if (CloudManager* c = Store(kAutoSignInToGPGSKey)) c->ForceSave(value, kAutoSignInToGPGSKey, false);
}

void PlayerStats::SetAudioOffsetCorrection(int value) {
    audioOffsetCorrection = value;
    if (CloudManager* c = Store(kAudioOffsetCorrectionKey)) c->ForceSave(value, kAudioOffsetCorrectionKey, false);
}

void PlayerStats::SetVisualOffset(int value) {
    visualOffset = value;
    if (CloudManager* c = Store(kVisualOffsetKey)) c->ForceSave(value, kVisualOffsetKey, false);
}

void PlayerStats::SetReducedFlashing(bool value) {
    reducedFlashing = value;
    if (CloudManager* c = Store(kReducedFlashingKey)) c->ForceSave(value, kReducedFlashingKey, false);
}

void PlayerStats::SetCameraShake(int value) {
    cameraShake = value;
    if (CloudManager* c = Store(kCameraShakeKey)) c->ForceSave(value, kCameraShakeKey, false);
}

// Neither checks the range nor raises an event: materials change only when
// ColorPaletteSwitcher::ApplyCurrent runs, which GameManager's ComfortChanged triggers.
void PlayerStats::SetColorPalette(int value) {
    colorPalette = value;
    if (CloudManager* c = Store(kColorPaletteKey)) c->ForceSave(value, kColorPaletteKey, false);
}

void PlayerStats::SetFlashNoticeSeen(bool value) {
    flashNoticeSeen = value;
    if (CloudManager* c = Store(kFlashNoticeSeenKey)) c->ForceSave(value, kFlashNoticeSeenKey, false);
}

} // namespace kvx
