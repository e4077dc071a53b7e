// LevelManager: loads and unloads level scenes, prepares every level object
// of a fresh level for its fly-in, and during a run drives the player, the
// fly-in of the level objects ("tiles"), the level rotation, the field of
// view, the shared kill and fade materials and the progress report. Level is
// the component at the root of every level scene; LevelIntro is the variant
// the first-start intro uses; Splash runs the boot splash.
//
// Designer fields that name materials hold resource paths ("Materials/Kill");
// the material itself is resolved when the manager initialises.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/manager.h"
#include "engine/core/curve.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "gameplay/music_lock.h"

namespace kvx {

class Animator;
class AudioSource;
class Background;
class Camera;
class Collider;
class GameplayManager;
class Glare;
class LevelDecore;
class LevelObject;
class Material;
class Player;
class SceneObject;
class Checkpoint;
class Transform;

class Level : public Component {
public:
    float beatOffset = 0.0f;    // the level root sits at z = -beatOffset
    int tweenInBeat = 8;        // beats ahead of the player that objects fly in
    float levelBPM = 160.0f;
    float levelFOV = 90.0f;
    std::vector<Ref<LevelObject>> levelObjects;   // ascending z
    std::vector<Ref<LevelDecore>> levelDecore;
    std::vector<Ref<Checkpoint>> checkpoints;
    std::vector<Ref<Transform>> rotateRoots;
    Ref<AudioSource> music;
    int length = 0;             // beats

    void Awake() override;      // subscribes to the run's StartLevel and PlayerDied
    void OnDestroy() override;
    void PlayMusic();
    void PauseMusic();
    void UnPauseMusic();

    static void RegisterType(TypeBuilder<Level>& t);
    // The fields and methods every level has; LevelIntro's RegisterType calls it too.
    template <typename T> static void RegisterLevelFields(TypeBuilder<T>& t);

private:
    EventHandle startLevelHandle = 0, playerDiedHandle = 0;
    Ref<GameplayManager> subscribedTo;   // the handles belong to this manager's callbacks
};

class LevelIntro : public Level {
public:
    Ref<Transform> player;      // measured from: the player's camera-offset animator transform
    float startTween = 0.0f;
    int startUpdateIndex = 0;

    void Start() override;
    void Update() override;

    static void RegisterType(TypeBuilder<LevelIntro>& t);
};

class LevelManager : public Manager {
public:
    static LevelManager* Instance;

    // Designer data ---------------------------------------------------------------
    std::vector<Ref<Transform>> rotateRoots;  // first: the main scene's own rotation root
    Ref<Player> player;
    Ref<Camera> playerCamera, backgroundCamera;
    Ref<Glare> glare;
    int levelObjectsLayerMask = -1;     // layer bits (all); an int like Camera::cullingMask, so scenes can set it
    std::string killMaterial, killLaserMaterial, fadeMaterial, fadeLaserMaterial;   // resource paths
    Ref<Animator> killAnimator;     // "Active"; animates killMaterialOffset and fadeMaterialOpacity
    float killMaterialOffset = 0.0f;
    float fadeMaterialOpacity = 0.0f;
    AnimationCurve rotateCurve;
    Ref<Camera> warmupCamera;
    bool lockToMusic = true;        // the run follows the song's audio clock (MusicLock); false: frame time only
    std::string deathMarkerTemplate = "Gameplay/DeathMarker";   // shown where the runner died last, while practising
    Ref<SceneObject> deathMarker;   // made from the template the first time it is needed

    // Run-time state --------------------------------------------------------------
    Ref<Level> loadedLevel;
    Ref<Scene> loadedLevelScene;
    Ref<Background> loadedBackground;
    bool isPlaying = false, isPaused = false;
    glm::quat rotateStart{1, 0, 0, 0}, rotateTarget{1, 0, 0, 0};
    float rotationTimer = 1.0f;
    glm::vec3 checkpointRotation{0.0f};
    float startFov = 75.0f, currentFOV = 75.0f, targetFOV = 75.0f, fovTimer = 0.0f, fovDuration = 0.25f;
    float startTween = 0.0f;
    int startUpdateIndex = 0;
    // The run's clock against the music's (MusicLock): where the run stood after this frame's step,
    // less where the song (less the audio offset) says it should, in ms; 0 while nothing locks.
    float musicErrorMs = 0.0f;
    bool musicLocked = false;   // this frame's run step followed the music
    MusicLock musicLock;

    // The shared materials, resolved from the paths above (null when a path is empty).
    std::shared_ptr<Material> killMaterialAsset, killLaserMaterialAsset, fadeMaterialAsset, fadeLaserMaterialAsset;

    void Initialize() override;
    void Startup() override;        // starts the warm-up camera's routine (see the .cpp)
    void Tick() override;
    void OnDestroy() override;      // Instance forgets a manager that is gone

    void CheckLoadedLevel(const std::string& levelScene);
    void LevelLoaded(Scene* scene, LoadSceneMode mode);
    void ForceLoadLevel(Level* level, Scene* scene);
    void UnloadCurrentLevel();
    Level* GetLoadedLevel() const;
    void StartLevel();
    void GameOver();
    void RestartLevel();
    void ResetToCheckpoint();
    void SaveCheckpoint(float percentage);
    void RotateLevel(int direction);          // LevelObject_Rotator::Direction: left 0, right 1
    void ReachedEndportal();
    void PlayerWasKilledByObject(Collider* col, glm::vec3 rayPoint, glm::vec3 playerPos);
    void PauseLevel();
    void UnPauseLevel(bool startMusic);
    bool IsPaused() const { return isPaused; }
    void StopMusic();
    void SkipMusicTo(float seconds);
    void SetupGlarePosition(glm::vec3 position);
    void SetCurrentBackground(Background* background);
    Background* GetCurrentBackground() const;
    // Practice: the marker at the selected level's last death, or hidden (not practising, no death yet).
    void PlaceDeathMarker();
    // The song's position now (AudioSource::SmoothTime), when the level's music plays and does not loop.
    bool MusicSeconds(double* seconds) const;
    // Where the runner stands, in seconds of the song: one beat of track per beat of music.
    double RunSeconds() const;
    // The run's step for this frame: the frame's own, kept on the music by musicLock (music_lock.h).
    float LockedRunDelta(float frameDelta);

    // The fly-in of the level objects around the player; public for the intro and the tests.
    void UpdateTiles(float deltaTime);

    // Decorations wake only within sight of the runner: from kDecoreAheadBeats
    // ahead to kDecoreBehindBeats behind. Far scenery of a long level then
    // costs nothing each frame (no physics, no drawing, no updates), so a
    // frame costs the same on a level of any length. Called every frame.
    static constexpr float kDecoreAheadBeats = 150.0f;   // beyond the far plane and the fog
    static constexpr float kDecoreBehindBeats = 8.0f;
    void UpdateDecore();
    int AwakeDecoreCount() const { return decoreTo - decoreFrom; }

    static void RegisterType(TypeBuilder<LevelManager>& t);

private:
    Routine DestroyWarmupObjects();
    void PrepareLevel(Level* level, Scene* scene);
    float RunnerZ() const;              // the follow root's world z (the player's own without one)
    void SetFovAtOnce(float fov);       // both cameras, with no change pending
    void PutDecoreToSleep();            // every decoration inactive; the window starts again
    std::array<RaycastHit, 20> deathHits{};
    // The loaded level's decorations by ascending z, and the awake ones [decoreFrom, decoreTo).
    std::vector<Ref<LevelDecore>> decoreByZ;
    std::vector<float> decoreZ;
    int decoreFrom = 0, decoreTo = 0;
};

// The boot splash: loads "Startup" replacing every scene, then animates out.
class Splash : public Component {
public:
    Ref<Animator> animator;   // bool "Loaded"; state "Done" on layer 0 ends the splash
    float delay = 1.0f;
    bool loaded = false;

    void Start() override;
    void Update() override;
    void StartLoading();      // called by the splash animation

    static void RegisterType(TypeBuilder<Splash>& t);

private:
    Routine LoadRoutine();
};

} // namespace kvx
