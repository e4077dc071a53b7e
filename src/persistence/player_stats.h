// PlayerStats: the player's stored record, a component beside GameManager.
//
// Every setter stores at once through CloudManager (no batching, no save
// step); a getter returns the in-memory field. Write modes, per key:
//   forced local   ForceSave(v, key, false): the value as it is, this device only
//   local          Save(v, key, false)
//   merge cloud    Save(v, key, true): larger wins, both sides
// The "playerSettings_" keys stay on this device except hasSeenIntro (loaded
// with a cloud merge) and sessions (stored with one). GameManager::Load reads
// the record back in its fixed order.
//
// Without a CloudManager the setters keep the value in memory and log an error.
//
// The two mute switches raise their event once stored; GameManager listens and
// applies them (the sound's master volume, the menu music).
#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"

namespace kvx {

class PlayerStats : public Component {
public:
    static constexpr const char* kHasDownloadedOrbitraKey = "playerStats_hasDownloadedOrbitra";
    static constexpr const char* kOrbitraPromptsKey = "playerStats_orbitraPrompts";
    static constexpr const char* kQualitySettingKey = "playerSettings_qualitySetting";
    static constexpr const char* kGameModeKey = "playerSettings_gameMode";
    static constexpr const char* kGameModeTipKey = "playerSettings_gameModeTip";
    static constexpr const char* kFrameRateTargetKey = "playerSettings_frameRateTarget";
    static constexpr const char* kLastLevelPlayedKey = "playerSettings_lastLevelPlayed";
    static constexpr const char* kSoundMutedKey = "playerSettings_soundMuted";
    static constexpr const char* kMusicMutedKey = "playerSettings_musicMuted";
    static constexpr const char* kSessionsKey = "playerSettings_sessions";
    static constexpr const char* kHasSeenIntroKey = "playerSettings_hasSeenIntro";
    static constexpr const char* kAutoSignInToGPGSKey = "playerSettings_autoSignInToGPGS";
    // Comfort and access: this device's and this person's, never synced.
    static constexpr const char* kAudioOffsetCorrectionKey = "playerSettings_audioOffsetCorrection";
    static constexpr const char* kVisualOffsetKey = "playerSettings_visualOffset";
    static constexpr const char* kReducedFlashingKey = "playerSettings_reducedFlashing";
    static constexpr const char* kCameraShakeKey = "playerSettings_cameraShake";
    static constexpr const char* kColorPaletteKey = "playerSettings_colorPalette";
    static constexpr const char* kFlashNoticeSeenKey = "playerSettings_flashNoticeSeen";

    // The sibling-game promotion state: stored first (local), then the stored value is kept.
    bool GetHasDownloadedOrbitra() const { return hasDownloadedOrbitra; }
    void SetHasDownloadedOrbitra(bool value);
    int GetOrbitraPrompts() const { return orbitraPrompts; }
    void SetOrbitraPrompts(int value);

    // Per-device settings: assigned first, then stored.
    int GetQualitySetting() const { return qualitySetting; }   // QualitySetting (core/game_types.h)
    void SetQualitySetting(int value);                         // forced local
    int GetGameMode() const { return gameMode; }               // GameModeType
    void SetGameMode(int value);                               // forced local
    bool GetGameModeTip() const { return gameModeTip; }
    void SetGameModeTip(bool value);                           // local
    int GetFrameRateTarget() const { return frameRateTarget; } // FrameRateTarget: 0 = 30 fps, 1 = 60
    void SetFrameRateTarget(int value);                        // forced local
    int GetLastLevelPlayed() const { return lastLevelPlayed; } // index in the current mode's level list
    void SetLastLevelPlayed(int value);                        // forced local
    bool GetSoundMuted() const { return soundMuted; }
    void SetSoundMuted(bool value);                            // forced local, then SoundMuteChanged
    bool GetMusicMuted() const { return musicMuted; }
    void SetMusicMuted(bool value);                            // forced local, then MusicMuteChanged
    int GetSessions() const { return sessions; }
    // Merge cloud; the field keeps the value given, so a first start on this
    // device is still seen as one while the cloud counts the other devices too.
    void SetSessions(int value);
    bool GetHasSeenIntro() const { return hasSeenIntro; }
    void SetHasSeenIntro(bool value);                          // forced local; loads with a cloud merge
    bool GetAutoSignInToGPGS() const { return autoSignInToGPGS; }
    void SetAutoSignInToGPGS(bool value);                      // forced local

    Event<bool> SoundMuteChanged;   // the new state, after every SetSoundMuted
    Event<bool> MusicMuteChanged;   // the new state, after every SetMusicMuted

    // Comfort and access, all forced local (see GameManager's comfort section for their meaning).
    int GetAudioOffsetCorrection() const { return audioOffsetCorrection; }   // ms on top of the device's latency
    void SetAudioOffsetCorrection(int value);
    int GetVisualOffset() const { return visualOffset; }       // ms
    void SetVisualOffset(int value);
    bool GetReducedFlashing() const { return reducedFlashing; }
    void SetReducedFlashing(bool value);
    int GetCameraShake() const { return cameraShake; }         // GameManager::CameraShake: 0 full .. 3 off
    void SetCameraShake(int value);
    int GetColorPalette() const { return colorPalette; }       // GameManager::ColorPalette
    void SetColorPalette(int value);
    bool GetFlashNoticeSeen() const { return flashNoticeSeen; }
    void SetFlashNoticeSeen(bool value);

    static void RegisterType(TypeBuilder<PlayerStats>& t);

private:
    bool hasDownloadedOrbitra = false;
    int orbitraPrompts = 0;
    int qualitySetting = 0;
    int gameMode = 0;
    bool gameModeTip = false;
    int frameRateTarget = 0;
    int lastLevelPlayed = 0;
    bool soundMuted = false;
    bool musicMuted = false;
    int sessions = 0;
    bool hasSeenIntro = false;
    bool autoSignInToGPGS = false;
    int audioOffsetCorrection = 0;
    int visualOffset = 0;
    bool reducedFlashing = false;
    int cameraShake = 0;
    int colorPalette = 0;
    bool flashNoticeSeen = false;
};

} // namespace kvx
