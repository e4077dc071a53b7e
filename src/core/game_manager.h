// GameManager: the game director. It knows the content (six modes, three
// level arrays) and the player's standing across runs, which it reads from
// the player record and the cloud-synced store at start-up and writes back
// at once on every change.
//
// Contents: shared types · designer data · run-time state · start-up
// and loading · modes and levels · settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "core/manager.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "persistence/player_stats.h"

namespace kvx {

class GameManager : public Manager {
public:
    static GameManager* Instance;

    // The shared types (core/game_types.h) under the names scenes and screens know.
    using GameModeType = kvx::GameModeType;
    using QualitySetting = kvx::QualitySetting;
    using FrameRateTarget = kvx::FrameRateTarget;
    using Level = LevelRecord;
    using GameModeStats = kvx::GameModeStats;

    // Designer data (no code defaults) ------------------------------------------

    std::string facebookUrl, facebookFallbackUrl;   // an app link and its web fallback
    std::string twitterUrl, twitterFallbackUrl;
    std::string youtubeUrl, youtubeFallbackUrl;
    std::string discordUrl, discordFallbackUrl;
    std::string instagramUrl, instagramFallbackUrl;
    std::string moreGamesUrl;
    std::string orbitraUrl;                         // the sibling game's store page
    int diamondsPerLevel = 0;                       // collectables one level holds
    int crownsPerLevel = 0;
    std::vector<Level> levels, plusLevels, nightmareLevels;   // fixed in size after the scene loads
    std::vector<GameModeStats> gameModes;
    Ref<AudioManager> audioManager;                 // its master volume follows the sound switch
    std::vector<std::string> lowShaders, highShaders;   // shader variants prepared ahead of use, by name
    bool firstStartFlashNotice = true;              // the first start asks about flashing before the intro (preview scenes: false)

    // Run-time state ------------------------------------------------------------

    Level* selectedLevel = nullptr;     // into one of the arrays, which never resize
    Ref<Scene> loadedBackground;        // the background scene now loaded, if any
    Ref<PlayerStats> playerStats;       // the record on this object
    bool rewardReady = false;           // one-shot flags of the last run
    bool perfectRun = false;
    bool gotNewHighscore = false;
    bool isWatchingIntro = false;       // the intro runs instead of the main menu
    bool launchedUrlApp = false;        // set by every pause and resume; a link's app took over
    bool musicMuted = false;            // the menu music reads it
    std::string warmedShaders;          // "lowShaders" or "highShaders": the collection last asked for

    Event<> LevelStatsUpdated;                      // after ClassicGameOver and every SaveLevelData
    Event<QualitySetting> QualityChanged;           // SetQualitySetting, ToggleQuality
    Event<FrameRateTarget> FrameRateTargetChanged;  // ToggleTargetFps
    Event<GameModeType> GameModeChanged;            // SetGameMode
    Event<> ChangedLanguage;                        // SwitchedLanguage, after the names are re-read

    // Start-up and loading --------------------------------------------------------

    // Sets Instance, takes the PlayerStats beside it, listens for background
    // scenes, loads the record, sets the frame rate, sets the rating texts.
    void Initialize() override;
    // The main menu, or on the very first start the intro with the first level's background.
    void Startup() override;
    // The whole record in its fixed order: level arrays, modes, player settings,
    // the first-start defaults, the shader set, one more session. Every value
    // goes through its setter, so each load is stored again at once. Also run
    // on an external cloud change of the record.
    void Load();
    // Names and the nine stored fields of each level of one array, in array order.
    void LoadLevels(std::vector<Level>& levelArray);
    // Every stored field of the level through the merging save, keeping what each returns.
    void SaveLevelData(Level& level);

    // Modes and levels --------------------------------------------------------------

    std::vector<Level>& GetLevels(GameModeType mode);          // the array the mode plays
    Level* GetLevel(const std::string& levelId);                // in the current mode's array; null if absent
    GameModeStats* GetGameModeStats(GameModeType mode);         // first entry of that type; null if absent
    GameModeStats* GetCurrentGameModeStats();
    GameModeType GetCurrentGameModeType() const;                // from the record
    void SetGameMode(GameModeType mode);                        // stores it, raises GameModeChanged

    Level* GetSelectedLevel() { return selectedLevel; }
    int GetSelectedLevelIndex(GameModeType mode);               // in the mode's array; 0 if absent
    // Remembers the level as the last played, shows its background, and with
    // loadNow has its scene loaded. The index is taken in the mode's array.
    void SelectLevel(Level* level, bool loadNow, GameModeType mode);
    // For the level map while it scrolls: remembers the position (the array's
    // length for the entry after the last level, which passes null) and shows
    // the background; followState shows the coming-soon one.
    void SelectBackground(Level* level, bool followState);
    int GetLastLevelPlayed() const;
    bool IsFirstLevelCompleted() const;                         // levels[0] at 1 or more

    // Records a finished classic run on the selected level; nothing without one.
    // hasUsedHelpers: a checkpoint or a shield was used in the run.
    void ClassicGameOver(float percentageComplete, int diamondsCollected, int crownsCollected, float playTime,
                         bool hasUsedHelpers);
    // Records a finished blitz run on the current mode's stats.
    void BlitzGameOver(int highscore, int diamondsCollected, int crownsCollected, float playTime);
    // One-shot reads of the last run's flags: each returns its flag and clears it.
    bool GetShouldPlayerBeRewarded();
    bool GetAchievedPerfectRun();
    bool GetGotNewHighscore();

    // Shows the level's background behind menus and runs; followState or a
    // level without art shows "Background_ComingSoon". Loads only on a change.
    void CheckBackground(const Level* level, bool followState);
    // On the world's scene-loaded notification: a background scene becomes
    // the active scene and replaces the one remembered before.
    void BackgroundLoaded(Scene* scene, LoadSceneMode mode);

    // Settings ----------------------------------------------------------------------

    void SetQualitySetting(QualitySetting quality);   // stores it, raises QualityChanged, prepares shaders
    QualitySetting ToggleQuality();                     // high -> low -> medium -> high
    FrameRateTarget ToggleTargetFps();                  // high <-> low; applies it to the engine
    QualitySetting GetCurrentQualitySetting() const;
    FrameRateTarget GetCurrentFrameRateTarget() const;
    void SetFrameRateTarget();                 // the engine's target: 60 for high, 30 otherwise
    bool ToggleSound();                        // flips the stored switch; returns the new state
    bool ToggleMusic();
    bool GetIsSoundMuted() const;
    bool GetIsMusicMuted() const;
    void SetSoundMuteState(bool muted);        // the audio manager's master volume: 0 or 1
    void SetMusicMuteState(bool muted);        // kept for the menu music
    int GetSessions() const;
    bool GetHasSeenGameModeTip() const;
    void SetHasSeenGameModeTip();
    void SetHasSeenIntro();                    // also ends isWatchingIntro
    bool IsWatchingIntro() const { return isWatchingIntro; }
    bool GetShouldAutoSignIn() const;
    void SetAutoSignIn(bool state);

    // Comfort and access (game_manager_comfort.cpp) ------------------------------
    // Per device and person, stored locally, never synced. Every change raises ComfortChanged.
    enum class CameraShake : int32_t { full = 0, half = 1, quarter = 2, off = 3 };
    enum class ColorPalette : int32_t { standard = 0, protanopia = 1, deuteranopia = 2, tritanopia = 3, highContrast = 4 };
    static constexpr int kOffsetLimitMs = 300;          // both offsets lie in -300..+300 ms
    Event<> ComfortChanged;

    // The audio offset: how much later than the mixer's clock the player hears (and answers) the
    // music. The run's clock is the song's position less this (docs/audio.md, "Latency"). Its
    // default is the output latency the audio device reports; the stored value is the player's
    // correction on top of it, so a change of device keeps the personal part.
    int GetDeviceLatencyMs() const;                     // the audio device's report, rounded
    int GetAudioOffsetMs() const;                       // device latency + correction, clamped to the limit
    void SetAudioOffsetMs(int ms);                      // clamped; stores the correction
    // The visual offset: how much earlier than the run's clock the picture's beat is drawn.
    int GetVisualOffsetMs() const;
    void SetVisualOffsetMs(int ms);                     // clamped
    bool GetReducedFlashing() const;
    void SetReducedFlashing(bool on);
    bool ToggleReducedFlashing();                       // returns the new state
    CameraShake GetCameraShake() const;
    CameraShake ToggleCameraShake();                    // full -> half -> quarter -> off -> full
    float GetCameraShakeScale() const;                  // 1, 0.5, 0.25 or 0
    ColorPalette GetColorPalette() const;
    void SetColorPalette(ColorPalette palette);
    ColorPalette ToggleColorPalette();                  // standard -> protanopia -> ... -> highContrast -> standard
    bool GetHasSeenFlashNotice() const;
    void SetHasSeenFlashNotice();
    // Where the player died last in each level (a fraction of it), this session; -1: not yet.
    void SetLastDeath(const std::string& levelId, float percentage);
    float GetLastDeath(const std::string& levelId) const;
    bool IsLevelStarted(const Level& level) const;      // played at least once: practice is open for it
    // The first start's intro, after the flashing notice has been answered (no-op once the intro
    // has been seen or is loading).
    void BeginIntro();

    // Language and rating -----------------------------------------------------------

    void SwitchedLanguage();                   // re-reads every level and mode name, raises ChangedLanguage
    void LocalizeRate();                       // the rating prompt's texts in the current language
    void RateGame(bool force);                 // force: now; else when the prompt's own rules allow
    bool GetHasRatedVersion() const;           // the prompt may not ask again for this version

    // Links -------------------------------------------------------------------------

    // Opens url (usually a network's own app); after 1 s of game time opens
    // fallbackUrl unless the app was paused or resumed meanwhile.
    void ShowUrl(const std::string& url, const std::string& fallbackUrl);
    void ShowFacebook();
    void ShowTwitter();
    void ShowYoutube();
    void ShowDiscord();
    void ShowInstagram();
    void ShowMoreGames();
    void DownloadOrbitra();                    // the sibling game's store page; remembers it
    bool GetHasDownloadedOrbitra() const;
    void IncreaseOrbitraPrompts();
    int GetOrbitraPrompts() const;

    void OnAppPause(bool paused) override;

    void OnDestroy() override;
    static void RegisterType(TypeBuilder<GameManager>& t);

private:
    // Menus bind handlers that return nothing; this drops a toggle's result.
    template <auto Fn> void DiscardResult() { (void)(this->*Fn)(); }
    void WarmUpShaders();
    void LoadComfort();
    bool introLoading = false;
    std::vector<std::pair<std::string, float>> lastDeaths;   // by level id
    void StoreQuality(QualitySetting quality);
    Routine CheckApp(std::string fallbackUrl);
    static void OpenUrl(const std::string& url);
};

} // namespace kvx
