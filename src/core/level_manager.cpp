/*
 * Takes over a level scene once it has loaded, poses its objects for their fly-in and moves the
 * run forward frame by frame. Events from GameplayManager start, end and restart the run, while
 * LevelManager::Tick does the work of a frame. The runner's z, read as beats, decides which
 * objects fly in and which decorations are awake, so code that reads it must come after the runner
 * has moved. When the music lock is on, the song's clock steers the time step of the run.
 * LevelIntro drives the same fly-in from a camera transform, and Splash holds its animation until
 * the Startup scene is in.
 */
#include "core/level_manager.h"
#include "core/track_grid.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"
#include "gameplay/pool_manager.h"
#include "presentation/glare.h"

namespace kvx {

LevelManager* LevelManager::Instance = nullptr;

namespace {

constexpr float kRunFov = 75.0f;           // the view outside a run's own field of view
constexpr float kFovChangeSeconds = 0.25f;
// The fly-in multiplies its timer by 4 to get a 0 to 1 ramp over this time, so the two numbers
// must change together.
constexpr float kStartTweenSeconds = 0.25f;   // the lookahead grows from 0 over this long
constexpr float kCullBehindBeats = 3.0f;

// A linear blend of two rotations, normalised (not a spherical one), on the short way round.
glm::quat NLerp(const glm::quat& a, glm::quat b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation, so turning the sign when the dot product is negative picks
    // the shorter of the two arcs.
    if (glm::dot(a, b) < 0.0f) b = -b;
    return glm::normalize(glm::quat(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                    a.z + (b.z - a.z) * t));
}

bool MusicMuted() { return GameManager::Instance && GameManager::Instance->GetIsMusicMuted(); }

void SetFov(const Ref<Camera>& camera, float fov) {
    if (Camera* c = camera.Get()) c->fieldOfView = fov;
}

// The absolute value of w is compared because both w = 1 and w = -1 mean no rotation.
bool IsIdentity(const glm::quat& q) { return std::abs(std::abs(q.w) - 1.0f) < 1e-6f; }

// The fly-in of the level objects around a runner at playerZ (the "tiles").
// Visits the objects from startUpdateIndex up to the first one still too far
// ahead, so the cost does not grow with the level's length; allocates nothing.
void UpdateLevelTiles(Level& level, float& startTween, int& startUpdateIndex, float playerZ, float beatOffset,
                      float deltaTime) {
    // The timer stops growing once it has passed the limit, and the min below cuts off what it
    // overshot. With tweenInBeat 8 and a timer of 0.125 s the lookahead is 8 * 0.5 = 4 beats.
    if (startTween < kStartTweenSeconds) startTween += deltaTime;
    const float lookahead = static_cast<float>(level.tweenInBeat) * std::min(1.0f, startTween * 4.0f);
    const float playerBeat = track::BeatOf(playerZ + beatOffset);

    const int count = static_cast<int>(level.levelObjects.size());
    for (int i = std::max(startUpdateIndex, 0); i < count; ++i) {
        LevelObject* object = level.levelObjects[static_cast<size_t>(i)].Get();
        if (!object) continue;
        // An object may move a separate transform instead of its own. PrepareLevel makes the same
        // choice when it records the poses, and the two must agree.
        Transform* moved = object->objectTransform ? object->objectTransform.Get() : object->GetTransform();
        const float objectBeat = track::BeatOf(moved->Position().z - beatOffset);

        // Objects more than three beats behind are switched off, and the start index moves up so
        // that later frames begin here rather than at the first object. An object that is not
        // cullable stays on, but is no longer visited once a later one has moved the index past
        // it. StartLevel and ResetToCheckpoint set the index back to 0.
        if (objectBeat - playerBeat < -kCullBehindBeats && object->cullable) {
            object->Owner()->SetActive(false);
            startUpdateIndex = i;
            continue;
        }
        // Stopping here relies on levelObjects being listed in the order in which they fly in: an
        // early object placed behind a late one would wait with it. The extra beat is a margin, as
        // this test uses where the object is now while the tween below uses its target.
        if (lookahead + playerBeat + 1.0f < object->tweenInBeatDelay + objectBeat) break;   // this and all later ones wait

        const float parentZ = object->objectParent ? object->objectParent->Position().z : 0.0f;
        const float targetBeat = std::floor(track::BeatOf(object->targetPos.z + parentZ));
        // With a lookahead of 8, no delay and a target on beat 20, t is 8 - 0.25 + playerBeat -
        // 20.25. So it leaves 0 when the runner passes beat 12.5 and reaches 1 at beat 13.5.
        const float reach = lookahead - 0.25f + playerBeat;
        if (reach < 0.0f || object->inPlace) continue;

        // The object flies in during exactly one beat.
        const float t = std::clamp(reach - (object->tweenInBeatDelay + targetBeat + 0.25f), 0.0f, 1.0f);
        if (t <= 0.0f) continue;
        object->Owner()->SetActive(true);
        moved->SetLocalScale(glm::vec3(object->scaleInWithTween ? t : 1.0f));
        // The pose is worked out afresh from the two stored ends, not added to the last one, so a
        // long frame or a jump to a checkpoint lands on the right place.
        moved->SetLocalPosition(object->startPos + (object->targetPos - object->startPos) * t);
        moved->SetLocalRotation(NLerp(object->startRot, object->targetRot, t));
        if (t >= 1.0f) object->ObjectInPlace();
    }
}

// Shader property ids, looked up once so the frame writes no names.
int OffsetId() {
    // The static is filled on the first call, which LevelManager::Initialize makes on purpose, so
    // that the lookup does not fall into a run.
    static const int id = Shader::PropertyToId("_Offset");
    return id;
}
int OpacityId() {
    static const int id = Shader::PropertyToId("_Opacity");
    return id;
}

std::shared_ptr<Material> LoadMaterial(const std::string& path) {
    return path.empty() ? nullptr : Material::Load(path);
}

} // namespace

// Level ------------------------------------------------------------------------------------

template <typename T>
void Level::RegisterLevelFields(TypeBuilder<T>& t) {
    // These are shared through a template so that LevelIntro can register the fields it inherits
    // on its own builder.
    t.Field("beatOffset", &Level::beatOffset);
    t.Field("tweenInBeat", &Level::tweenInBeat);
    t.Field("levelBPM", &Level::levelBPM);
    t.Field("levelFOV", &Level::levelFOV);
    t.Field("levelObjects", &Level::levelObjects);
    t.Field("levelDecore", &Level::levelDecore);
    t.Field("checkpoints", &Level::checkpoints);
    t.Field("rotateRoots", &Level::rotateRoots);
    t.Field("music", &Level::music);
    t.Field("length", &Level::length);
    t.Method("PlayMusic", &Level::PlayMusic);
    t.Method("PauseMusic", &Level::PauseMusic);
    t.Method("UnPauseMusic", &Level::UnPauseMusic);
}

void Level::RegisterType(TypeBuilder<Level>& t) { RegisterLevelFields(t); }

void Level::Awake() {
    GameplayManager* gameplay = GameplayManager::Instance;
    if (!gameplay) return;   // a level scene opened on its own
    // The callbacks hold a Ref and not this, so a call that comes after the level is gone finds
    // null and does nothing.
    const Ref<Level> self(this);
    startLevelHandle = gameplay->StartLevel.Add([self] {
        if (Level* l = self.Get())
            if (!MusicMuted()) l->PlayMusic();
    });
    playerDiedHandle = gameplay->PlayerDied.Add([self] {
        if (Level* l = self.Get())
            if (AudioSource* m = l->music.Get()) m->Stop();
    });
    // The manager is remembered so that OnDestroy takes the handles off the same object that gave
    // them, even if Instance has changed by then.
    subscribedTo = gameplay;
}

void Level::OnDestroy() {
    if (GameplayManager* gameplay = subscribedTo.Get()) {
        gameplay->StartLevel.Remove(startLevelHandle);
        gameplay->PlayerDied.Remove(playerDiedHandle);
    }
    subscribedTo.Reset();
}

void Level::PlayMusic() {
    AudioSource* m = music.Get();
    // A song that already plays is left alone, so a second call does not start it over.
    if (!m || MusicMuted() || m->IsPlaying()) return;
    m->Play();
}

void Level::PauseMusic() {
    if (AudioSource* m = music.Get()) m->Pause();
}

void Level::UnPauseMusic() {
    if (AudioSource* m = music.Get()) m->UnPause();
}

// LevelIntro ---------------------------------------------------------------------------------

void LevelIntro::RegisterType(TypeBuilder<LevelIntro>& t) {
    RegisterLevelFields(t);
    t.Field("player", &LevelIntro::player);
    t.Field("startTween", &LevelIntro::startTween);
    t.Field("startUpdateIndex", &LevelIntro::startUpdateIndex);
}

// The fly-in is measured from the transform of the player's camera-offset animator, which replaces
// whatever the player field held. If the manager, the player or the animator is absent, the field
// keeps its value, and the warning comes only when that is null too.
void LevelIntro::Start() {
    if (LevelManager* manager = LevelManager::Instance)
        if (Player* p = manager->player.Get())
            if (Animator* offset = p->cameraOffsetAnimator.Get()) player = offset->GetTransform();
    if (!player) Log::Warning(Str("LevelIntro on '", Owner()->Path(), "': no camera-offset transform to measure from"));
    // The intro plays its song whatever the music switch says.
    if (AudioSource* m = music.Get()) m->Play();
}

void LevelIntro::Update() {
    const Transform* from = player.Get();
    if (!from) return;
    // The intro passes no beat offset and keeps its own timer and start index, apart from those
    // that LevelManager uses for a run.
    UpdateLevelTiles(*this, startTween, startUpdateIndex, from->Position().z, 0.0f, World::Get().time.deltaTime);
}

// LevelManager -------------------------------------------------------------------------------

void LevelManager::RegisterType(TypeBuilder<LevelManager>& t) {
    t.Field("rotateRoots", &LevelManager::rotateRoots);
    t.Field("player", &LevelManager::player);
    t.Field("playerCamera", &LevelManager::playerCamera);
    t.Field("backgroundCamera", &LevelManager::backgroundCamera);
    t.Field("glare", &LevelManager::glare);
    t.Field("levelObjectsLayerMask", &LevelManager::levelObjectsLayerMask);
    t.Field("killMaterial", &LevelManager::killMaterial);
    t.Field("killLaserMaterial", &LevelManager::killLaserMaterial);
    t.Field("fadeMaterial", &LevelManager::fadeMaterial);
    t.Field("fadeLaserMaterial", &LevelManager::fadeLaserMaterial);
    t.Field("killAnimator", &LevelManager::killAnimator);
    t.Field("killMaterialOffset", &LevelManager::killMaterialOffset);
    t.Field("fadeMaterialOpacity", &LevelManager::fadeMaterialOpacity);
    t.Field("rotateCurve", &LevelManager::rotateCurve);
    t.Field("warmupCamera", &LevelManager::warmupCamera);

    // Run-time state, for tools and the harness.
    t.Field("loadedLevel", &LevelManager::loadedLevel);
    t.Field("loadedBackground", &LevelManager::loadedBackground);
    t.Field("isPlaying", &LevelManager::isPlaying);
    t.Field("isPaused", &LevelManager::isPaused);
    t.Field("rotateStart", &LevelManager::rotateStart);
    t.Field("rotateTarget", &LevelManager::rotateTarget);
    t.Field("rotationTimer", &LevelManager::rotationTimer);
    t.Field("checkpointRotation", &LevelManager::checkpointRotation);
    t.Field("startFov", &LevelManager::startFov);
    t.Field("currentFOV", &LevelManager::currentFOV);
    t.Field("targetFOV", &LevelManager::targetFOV);
    t.Field("fovTimer", &LevelManager::fovTimer);
    t.Field("fovDuration", &LevelManager::fovDuration);
    t.Field("startTween", &LevelManager::startTween);
    t.Field("startUpdateIndex", &LevelManager::startUpdateIndex);

    t.Method("RotateLevel", &LevelManager::RotateLevel);
    t.Method("ReachedEndportal", &LevelManager::ReachedEndportal);
    t.Method("PauseLevel", &LevelManager::PauseLevel);
    t.Method("UnPauseLevel", &LevelManager::UnPauseLevel);
    t.Field("lockToMusic", &LevelManager::lockToMusic);
    t.Field("deathMarkerTemplate", &LevelManager::deathMarkerTemplate);
    t.Field("deathMarker", &LevelManager::deathMarker);
    t.Field("musicErrorMs", &LevelManager::musicErrorMs);
    t.Field("musicLocked", &LevelManager::musicLocked);
    t.Method("StopMusic", &LevelManager::StopMusic);
    t.Method("SkipMusicTo", &LevelManager::SkipMusicTo);
    t.Method("UnloadCurrentLevel", &LevelManager::UnloadCurrentLevel);
    t.Method("CheckLoadedLevel", &LevelManager::CheckLoadedLevel);
}

// Must run after GameplayManager has set its Instance, because the run events are subscribed to
// here and nowhere later. The callbacks go through a Ref, so they do nothing once this object is
// gone.
void LevelManager::Initialize() {
    Instance = this;
    const Ref<LevelManager> self(this);
    if (GameplayManager* gameplay = GameplayManager::Instance) {
        gameplay->StartLevel.Add([self] {
            if (LevelManager* m = self.Get()) m->StartLevel();
        });
        gameplay->RestartLevel.Add([self] {
            if (LevelManager* m = self.Get()) m->RestartLevel();
        });
        gameplay->GameOver.Add([self] {
            if (LevelManager* m = self.Get()) m->GameOver();
        });
        gameplay->ReachedCheckpoint.Add([self](float percentage) {
            if (LevelManager* m = self.Get()) m->SaveCheckpoint(percentage);
        });
    } else {
        Log::Error("LevelManager: there is no GameplayManager before it in the manager order; runs are not followed");
    }
    // Held through a Ref: the world outlives this scene object in tests and tools.
    World::Get().sceneLoaded.Add([self](Scene* scene, LoadSceneMode mode) {
        if (LevelManager* m = self.Get()) m->LevelLoaded(scene, mode);
    });

    if (Player* p = player.Get()) p->Init();
    rotateStart = rotateTarget = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);

    killMaterialAsset = LoadMaterial(killMaterial);
    killLaserMaterialAsset = LoadMaterial(killLaserMaterial);
    fadeMaterialAsset = LoadMaterial(fadeMaterial);
    fadeLaserMaterialAsset = LoadMaterial(fadeLaserMaterial);
    // The results are dropped on purpose: the calls only fill the cached ids before the first
    // frame needs them.
    OffsetId();
    OpacityId();
}

void LevelManager::Startup() {
    // Started here rather than in Initialize: the manager loop initialises
    // while the managers' objects are still being activated, and a routine
    // cannot start on an object that is not active yet.
    StartRoutine(DestroyWarmupObjects());
}

void LevelManager::OnDestroy() {
    // The pointer is cleared only if it still names this object, so that a manager which has
    // already taken its place stays reachable.
    if (Instance == this) Instance = nullptr;
}

Routine LevelManager::DestroyWarmupObjects() {
    co_await WaitSeconds{0.1f};
    // One frame of drawing everything was enough for the driver to prepare it.
    if (Camera* c = warmupCamera.Get()) c->SetEnabled(false);
}

// Gives the z that the tiles, the decorations, the progress and the music lock all measure from.
// The follow root comes before the player's own transform, and without a player the result is 0.
float LevelManager::RunnerZ() const {
    const Player* p = player.Get();
    if (!p) return 0.0f;
    const Transform* runner = p->followRoot ? p->followRoot.Get() : p->GetTransform();
    return runner->Position().z;
}

// Returns false and leaves the output untouched when there is no song to follow. A looping source
// does not count, because its time starts over while the runner goes on.
bool LevelManager::MusicSeconds(double* seconds) const {
    const Level* level = loadedLevel.Get();
    const AudioSource* m = level ? level->music.Get() : nullptr;
    if (!m || !m->IsPlaying() || m->loop) return false;
    *seconds = m->SmoothTime();
    return true;
}

// Turns the runner's position into the time at which the song should be there. Beat 32 at 160 BPM
// gives 32 * 60 / 160 = 12 seconds. A missing level or a BPM of 0 gives 0, which also avoids the
// division.
double LevelManager::RunSeconds() const {
    const Level* level = loadedLevel.Get();
    if (!level || level->levelBPM <= 0.0f) return 0.0;
    return static_cast<double>(track::BeatOf(RunnerZ())) * 60.0 / level->levelBPM;
}

// Returns the time step the run should take this frame. Without a usable song the frame's own
// delta comes back unchanged and the error reads 0, so a muted run still moves.
float LevelManager::LockedRunDelta(float frameDelta) {
    double music = 0.0;
    musicLocked = lockToMusic && MusicSeconds(&music);
    if (!musicLocked) {
        musicErrorMs = 0.0f;
        return frameDelta;
    }
    // The player's offset is given in milliseconds and taken off the song time: with 50 ms, a song
    // at 10.00 s is compared with the run as 9.95 s.
    const double offset = GameManager::Instance ? GameManager::Instance->GetAudioOffsetMs() / 1000.0 : 0.0;
    const float step = musicLock.Step(frameDelta, RunSeconds(), music - offset);
    musicErrorMs = static_cast<float>(musicLock.LastError() * 1000.0);
    return step;
}

// The order matters here: the locked step is settled first, then the roots turn, the player moves,
// and only then are tiles, progress and decorations worked out from the new position.
void LevelManager::Tick() {
    GameplayManager* gameplay = GameplayManager::Instance;
    float runDelta = gameplay ? gameplay->gameplayDeltaTime : 0.0f;

    if (isPlaying && gameplay && gameplay->currentState == GameplayManager::GameplayState::playing) {
        // Everything the run moves this frame (the runner, the objects' timers) takes the locked step.
        runDelta = LockedRunDelta(runDelta);
        // Written back so that code reading gameplayDeltaTime later in the frame moves by the same
        // step as the runner. Otherwise the two would drift apart whenever the lock corrects the
        // step.
        gameplay->gameplayDeltaTime = runDelta;
        if (rotationTimer < 1.0f) {
            rotationTimer += runDelta * 1.5f;   // a quarter turn takes 2/3 s
            // The last step can carry the timer a little past 1, so the curve may be read beyond
            // its end. NLerp limits the curve's result to the range 0 to 1, which means a curve
            // cannot swing the level past its target.
            const glm::quat q = NLerp(rotateStart, rotateTarget, rotateCurve.Evaluate(rotationTimer));
            for (const Ref<Transform>& root : rotateRoots)
                if (Transform* r = root.Get()) r->SetRotation(q);
        }
        if (Player* p = player.Get()) p->Tick();
        UpdateTiles(runDelta);
    } else {
        musicLocked = false;
        musicErrorMs = 0.0f;
    }

    // Progress depends on isPlaying alone, so it is also reported while the gameplay state is
    // something other than playing.
    if (isPlaying && gameplay) {
        const Level* level = loadedLevel.Get();
        if (level && level->length > 0)
            gameplay->PercentageIncreased(track::Progress(RunnerZ(), level->length));
    }

    UpdateDecore();

    // Runs on unscaled time, so a pause does not freeze the change. The test also keeps the
    // division below from meeting a duration of 0. Going from 75 to 160 over 1.25 s, the view is
    // at 117.5 after 0.625 s.
    if (fovTimer < fovDuration) {
        fovTimer = std::min(fovTimer + World::Get().time.unscaledDeltaTime, fovDuration);
        currentFOV = startFov + (targetFOV - startFov) * fovTimer / fovDuration;
        SetFov(playerCamera, currentFOV);
        SetFov(backgroundCamera, currentFOV);
    }

    // These values go to the materials on every tick, whether a run is on or not, so a change to
    // either field shows by the next tick.
    if (killMaterialAsset) killMaterialAsset->SetFloat(OffsetId(), killMaterialOffset);
    if (killLaserMaterialAsset) killLaserMaterialAsset->SetFloat(OffsetId(), killMaterialOffset);
    if (fadeMaterialAsset) fadeMaterialAsset->SetFloat(OpacityId(), fadeMaterialOpacity);
    if (fadeLaserMaterialAsset) fadeLaserMaterialAsset->SetFloat(OpacityId(), fadeMaterialOpacity);
}

void LevelManager::UpdateTiles(float deltaTime) {
    Level* level = loadedLevel.Get();
    if (!level) return;
    UpdateLevelTiles(*level, startTween, startUpdateIndex, RunnerZ(), level->beatOffset, deltaTime);
}

// Keeps the decorations in [decoreFrom, decoreTo) awake and the rest asleep. Both indices point
// into lists sorted by z and only move forward, so a frame pays only for what enters or leaves the
// window. They go back to 0 through PutDecoreToSleep.
void LevelManager::UpdateDecore() {
    const int count = static_cast<int>(decoreByZ.size());
    if (count == 0) return;
    const float z = RunnerZ();
    const float ahead = z + track::ZOfBeat(kDecoreAheadBeats), behind = z - track::ZOfBeat(kDecoreBehindBeats);
    // The runner went back (a restart or a checkpoint): the window starts again from the start.
    if (decoreFrom < count && decoreFrom > 0 && decoreZ[static_cast<size_t>(decoreFrom)] > ahead) PutDecoreToSleep();
    // The front end moves before the back end, because decoreFrom may not pass decoreTo. After a
    // long jump forward, the decorations jumped over are switched on here and off again by the
    // next loop, in the same call.
    while (decoreTo < count && decoreZ[static_cast<size_t>(decoreTo)] < ahead) {
        if (LevelDecore* d = decoreByZ[static_cast<size_t>(decoreTo)].Get()) d->Owner()->SetActive(true);
        ++decoreTo;
    }
    while (decoreFrom < decoreTo && decoreZ[static_cast<size_t>(decoreFrom)] < behind) {
        if (LevelDecore* d = decoreByZ[static_cast<size_t>(decoreFrom)].Get()) d->Owner()->SetActive(false);
        ++decoreFrom;
    }
}

// Only the window has to be walked, since nothing outside it was woken by UpdateDecore. Call
// UpdateDecore afterwards to wake what is near the runner.
void LevelManager::PutDecoreToSleep() {
    for (int i = decoreFrom; i < decoreTo; ++i)
        if (LevelDecore* d = decoreByZ[static_cast<size_t>(i)].Get()) d->Owner()->SetActive(false);
    decoreFrom = decoreTo = 0;
}

// Loading ------------------------------------------------------------------------------------

void LevelManager::CheckLoadedLevel(const std::string& levelScene) {
    const Scene* current = loadedLevelScene.Get();
    if (current && current->IsLoaded() && current->Name() == levelScene) return;   // already there
    // This only asks for the scene. The level is taken over in LevelLoaded, when the world reports
    // the scene as loaded.
    World::Get().LoadSceneAsync(levelScene, LoadSceneMode::Additive);
}

// Called for each scene the world loads, so scenes without "Level_" somewhere in their name are
// passed over.
void LevelManager::LevelLoaded(Scene* scene, LoadSceneMode /*mode*/) {
    if (!scene || scene->Name().find("Level_") == std::string::npos) return;   // not a level
    // Has to come before PrepareLevel, as it clears the level, scene and decoration records that
    // PrepareLevel fills.
    UnloadCurrentLevel();
    Level* level = scene->Roots().empty() ? nullptr : scene->Roots().front()->GetComponent<Level>();
    if (!level) {
        // Remembered anyway, so that the next level unloads it.
        loadedLevelScene = Ref<Scene>(scene);
        Log::Error(Str("LevelManager: scene '", scene->Name(), "' has no Level on its first root object; it is not played"));
        return;
    }
    PrepareLevel(level, scene);
}

// Takes a level that is already at hand, with no check of the scene's name. Unlike LevelLoaded it
// does not unload the level that was there before.
void LevelManager::ForceLoadLevel(Level* level, Scene* scene) {
    if (!level) return;
    PrepareLevel(level, scene);
}

// Records each object's authored pose as its target and then moves it to its start pose. It must
// therefore run once per loaded level: a second pass would read the start poses as targets.
void LevelManager::PrepareLevel(Level* level, Scene* scene) {
    loadedLevelScene = Ref<Scene>(scene);
    loadedLevel = Ref<Level>(level);

    // Done first, because the decorations' world z is read further down and has to include this
    // shift.
    level->GetTransform()->SetLocalPosition(glm::vec3(0.0f, 0.0f, -level->beatOffset));

    // The main scene's own root turns with every level's.
    rotateRoots.resize(std::min<size_t>(rotateRoots.size(), 1));
    rotateRoots.insert(rotateRoots.end(), level->rotateRoots.begin(), level->rotateRoots.end());

    Random& random = World::Get().random;
    for (const Ref<LevelObject>& ref : level->levelObjects) {
        LevelObject* object = ref.Get();
        if (!object) continue;
        Transform* moved = object->objectTransform ? object->objectTransform.Get() : object->GetTransform();
        object->targetPos = moved->LocalPosition();
        object->targetRot = moved->LocalRotation();

        const Transform* start = object->startTransform.Get();
        if (!start) {
            object->startPos = object->targetPos;   // it only becomes visible, and may scale in
            object->startRot = object->targetRot;
        } else {
            // A start transform left without rotation means a random one, and one left at the
            // origin means a random place: up to 0.1 to either side, 0.5 to 2 up and 2 further
            // along z from the target.
            if (IsIdentity(start->LocalRotation())) {
                // The three draws are separate statements because C++ does not fix the order in
                // which function arguments are evaluated. This way x, y and z take their numbers
                // in the same order everywhere.
                const float x = random.Range(-180.0f, 180.0f);
                const float y = random.Range(-180.0f, 180.0f);
                const float z = random.Range(-180.0f, 180.0f);
                object->startRot = Transform::EulerToQuat(glm::vec3(x, y, z));
            } else {
                object->startRot = start->Rotation();
            }
            if (start->LocalPosition() == glm::vec3(0.0f)) {
                const float x = random.Range(-0.1f, 0.1f);
                const float y = random.Range(0.5f, 2.0f);
                object->startPos = object->targetPos + glm::vec3(x, y, 2.0f);
            } else {
                // The start position is an offset in the object's own frame, so it turns with the
                // object. For one rotated 90 degrees about z, an offset of (1, 0, 0) starts it one
                // unit along y from its target.
                object->startPos = moved->LocalPosition() + moved->LocalRotation() * start->LocalPosition();
            }
        }
        moved->SetLocalPosition(object->startPos);
        moved->SetLocalRotation(object->startRot);
        object->Owner()->SetActive(false);
        // Woken now, so that its fly-in costs a run's frame nothing but enabling it.
        World::Get().AwakeAhead(object->Owner());
    }

    // The decorations sleep until the runner comes within sight of them (the
    // intro's scenery stays as it is: its camera moves on its own).
    decoreByZ.clear();
    decoreZ.clear();
    decoreFrom = decoreTo = 0;
    // The lists are already empty at this point, so UpdateDecore has nothing to do during the
    // intro.
    if (dynamic_cast<LevelIntro*>(level)) return;
    std::vector<std::pair<float, Ref<LevelDecore>>> byZ;
    for (const Ref<LevelDecore>& ref : level->levelDecore)
        if (LevelDecore* d = ref.Get()) byZ.emplace_back(d->GetTransform()->Position().z, ref);
    // The window in UpdateDecore needs rising z. The stable sort keeps decorations with equal z in
    // the order the level lists them.
    std::stable_sort(byZ.begin(), byZ.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [z, ref] : byZ) {
        ref->Owner()->SetActive(false);
        decoreZ.push_back(z);
        decoreByZ.push_back(ref);
    }
    // Wakes the decorations that are in sight from where the runner stands now, before any run has
    // begun.
    UpdateDecore();
}

// Forgets the level at once although its scene goes away later, so from here on GetLoadedLevel
// returns null. With no level loaded it still resets the pools.
void LevelManager::UnloadCurrentLevel() {
    if (PoolManager::Instance) PoolManager::Instance->ResetAll();
    decoreByZ.clear();
    decoreZ.clear();
    decoreFrom = decoreTo = 0;
    Scene* scene = loadedLevelScene.Get();
    if (scene && scene->IsLoaded()) World::Get().UnloadSceneAsync(scene);   // not waited for
    loadedLevelScene.Reset();
    loadedLevel.Reset();
}

Level* LevelManager::GetLoadedLevel() const { return loadedLevel.Get(); }

// The run ------------------------------------------------------------------------------------

void LevelManager::StartLevel() {
    const Level* level = loadedLevel.Get();
    // Without a level the player is set up for 160 BPM, and the view below stays at the run
    // default.
    if (Player* p = player.Get()) p->Setup(level ? level->levelBPM : 160.0f);
    startUpdateIndex = 0;
    isPlaying = true;
    startFov = kRunFov;
    targetFOV = level ? level->levelFOV : kRunFov;
    fovTimer = 0.0f;
    fovDuration = kFovChangeSeconds;
}

void LevelManager::GameOver() {
    isPlaying = false;
    targetFOV = kRunFov;   // from startFov, which is kept
    fovTimer = 0.0f;
    fovDuration = kFovChangeSeconds;
}

// The timer is set equal to the duration, which is how Tick knows that there is nothing left to
// blend. This also cancels a change that was under way.
void LevelManager::SetFovAtOnce(float fov) {
    SetFov(playerCamera, fov);
    SetFov(backgroundCamera, fov);
    startFov = currentFOV = targetFOV = fov;
    fovDuration = kFovChangeSeconds;
    fovTimer = fovDuration;   // no change pending
}

// Puts the manager, the player and the level back to the state before a run, and leaves isPlaying
// off until StartLevel. The manager's own part comes first, so it is done even when no level is
// loaded.
void LevelManager::RestartLevel() {
    PlaceDeathMarker();
    SetFovAtOnce(kRunFov);
    isPaused = false;
    isPlaying = false;
    rotateStart = rotateTarget = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // The lookahead has to grow from nothing again, so the first objects of the new run fly in
    // rather than appear all at once.
    startTween = 0.0f;
    // A timer of 1 means no turn is pending. Anything lower would make Tick overwrite the angles
    // set below.
    rotationTimer = 1.0f;
    for (const Ref<Transform>& root : rotateRoots)
        if (Transform* r = root.Get()) r->SetLocalEulerAngles(glm::vec3(0.0f));
    // The player goes back before the decorations are handled, because UpdateDecore at the end
    // reads the runner's position.
    if (Player* p = player.Get()) p->Restart();
    if (Animator* a = killAnimator.Get()) a->SetBool("Active", false);

    Level* level = loadedLevel.Get();
    if (!level) return;
    for (const Ref<LevelObject>& ref : level->levelObjects)
        if (LevelObject* object = ref.Get()) {
            object->Restart();
            object->Owner()->SetActive(false);
        }
    for (const Ref<LevelDecore>& ref : level->levelDecore)
        if (LevelDecore* decore = ref.Get()) decore->Restart();
    PutDecoreToSleep();
    UpdateDecore();
    for (const Ref<Checkpoint>& ref : level->checkpoints)
        if (Checkpoint* checkpoint = ref.Get()) checkpoint->Restart();
}

// Resumes at the saved checkpoint. The player is not moved here, so the runner must already stand
// at the checkpoint: the decorations and tiles below are placed from its position.
void LevelManager::ResetToCheckpoint() {
    if (Animator* a = killAnimator.Get()) a->SetBool("Active", false);
    isPlaying = true;
    startUpdateIndex = 0;
    SetFovAtOnce(kRunFov);

    Level* level = loadedLevel.Get();
    if (!level) return;
    const float percentage = GameplayManager::Instance ? GameplayManager::Instance->GetCheckpointPercentage() : 0.0f;
    // The nearest whole beat, halves to even (the player uses the same rule).
    const double beat = std::nearbyint(static_cast<double>(percentage) * level->length);

    if (AudioSource* m = level->music.Get()) {
        const bool muted = MusicMuted();
        if (!muted) m->Play();
        // Converts the beat into seconds of the song: beat 64 at 160 BPM is 64 / 160 * 60 = 24 s.
        // The position is set even while muted, when the source is neither played nor paused.
        m->SetTime(level->levelBPM > 0.0f ? beat / level->levelBPM * 60.0 : 0.0);
        if (!muted) m->Pause();   // waits there for the next start swipe
    }

    for (const Ref<Transform>& root : rotateRoots)
        if (Transform* r = root.Get()) r->SetLocalEulerAngles(checkpointRotation);
    const Transform* first = rotateRoots.empty() ? nullptr : rotateRoots.front().Get();
    // Read back from the first root, so that the next RotateLevel builds its target on the
    // checkpoint's rotation and not on the one the runner died in.
    rotateStart = rotateTarget = first ? first->Rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    rotationTimer = 1.0f;

    for (const Ref<LevelObject>& ref : level->levelObjects)
        if (LevelObject* object = ref.Get()) {
            // Each object starts over and is hidden. UpdateTiles below then walks the whole list
            // from index 0 and brings back those within reach.
            object->Restart();
            object->Owner()->SetActive(false);
        }
    for (const Ref<LevelDecore>& ref : level->levelDecore)
        if (LevelDecore* decore = ref.Get()) decore->Restart();
    PutDecoreToSleep();
    UpdateDecore();

    // The objects around the runner are in place before the run resumes.
    UpdateTiles(GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f);
    PlaceDeathMarker();
}

// Shows where the last death happened, in practice only. The death is a share of the level's
// length, and a negative value means there is none to show. The marker is made the first time it
// is needed and then reused.
void LevelManager::PlaceDeathMarker() {
    const GameplayManager* gameplay = GameplayManager::Instance;
    GameManager* game = GameManager::Instance;
    const Level* level = loadedLevel.Get();
    const GameManager::Level* selected = game ? game->GetSelectedLevel() : nullptr;
    const float death = selected ? game->GetLastDeath(selected->levelId) : -1.0f;
    const bool show = gameplay && gameplay->practice && level && level->length > 0 && death >= 0.0f;
    if (!show) {
        if (SceneObject* m = deathMarker.Get()) m->SetActive(false);
        return;
    }
    if (!deathMarker && !deathMarkerTemplate.empty() && Owner()) {
        deathMarker = Ref<SceneObject>(SceneFile::InstantiateTemplate(deathMarkerTemplate, nullptr, Owner()->GetScene()));
        if (!deathMarker) {
            Log::Warning(Str("LevelManager: the death marker '", deathMarkerTemplate, "' did not load; practice shows no marker"));
            // Clearing the name stops further attempts, so a template that does not load is warned
            // about once and not at each restart.
            deathMarkerTemplate.clear();
            return;
        }
    }
    SceneObject* m = deathMarker.Get();
    if (!m) return;
    const float beat = death * static_cast<float>(level->length);
    // The beat offset is taken off because PrepareLevel shifts the level's root back by it. A
    // death at 0.25 in a level of 200 beats is placed at beat 50.
    m->GetTransform()->SetPosition(glm::vec3(0.0f, 0.0f, track::ZOfBeat(beat) - level->beatOffset));
    m->SetActive(true);
}

// The first root speaks for all of them, since a turn gives each root the same rotation.
// ResetToCheckpoint puts this angle back on every root.
void LevelManager::SaveCheckpoint(float /*percentage*/) {
    const Transform* first = rotateRoots.empty() ? nullptr : rotateRoots.front().Get();
    if (first) checkpointRotation = first->LocalEulerAngles();
}

void LevelManager::RotateLevel(int direction) {
    const Transform* first = rotateRoots.empty() ? nullptr : rotateRoots.front().Get();
    if (!first) return;
    // Starts from where the level is now, even in the middle of a turn, so that a new turn does
    // not make it jump.
    rotateStart = first->Rotation();
    // Turns build on the previous target, so overlapping ones still land on a multiple of 90 degrees.
    const float degrees = direction == 1 ? 90.0f : -90.0f;
    rotateTarget = rotateTarget * glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f));
    rotationTimer = 0.0f;
}

void LevelManager::ReachedEndportal() {
    // Begins at the view of this moment, so a change still under way passes into this one without
    // a jump.
    startFov = currentFOV;
    targetFOV = 160.0f;
    fovTimer = 0.0f;
    fovDuration = 1.25f;
}

// Shows what killed the runner. A sweep from the ray point towards the player finds what blocks
// the view, then the blockers are faded and the culprit is marked. Only level parts active at this
// moment take part.
void LevelManager::PlayerWasKilledByObject(Collider* col, glm::vec3 rayPoint, glm::vec3 playerPos) {
    if (Animator* a = killAnimator.Get()) {
        a->SetBool("Active", true);
        a->Play("Active", 0, 0.0f);
    }

    const glm::vec3 toPlayer = playerPos - rayPoint;
    const float distance = glm::length(toPlayer);
    // Kill parts are triggers, so the cast includes them.
    const int hits = Physics::SphereCastNonAlloc(rayPoint, 0.3f, toPlayer, deathHits.data(),
                                                 static_cast<int>(deathHits.size()), distance * 0.8f,
                                                 static_cast<uint32_t>(levelObjectsLayerMask), QueryTriggers::Collide);
    Level* level = loadedLevel.Get();
    if (!level) return;

    bool somethingElseInTheWay = false;
    for (int i = 0; i < hits; ++i)
        if (deathHits[static_cast<size_t>(i)].collider != col) somethingElseInTheWay = true;

    if (somethingElseInTheWay) {
        // Obstacles between the camera and the runner turn see-through.
        for (const Ref<LevelObject>& ref : level->levelObjects)
            if (LevelObject* o = ref.Get(); o && o->Owner()->ActiveInHierarchy()) o->FadeObjectsWithCollider(deathHits.data(), hits);
        for (const Ref<LevelDecore>& ref : level->levelDecore)
            if (LevelDecore* d = ref.Get(); d && d->Owner()->ActiveInHierarchy()) d->FadeObjectsWithCollider(deathHits.data(), hits);
    }
    if (col) {
        // The culprit lights up.
        for (const Ref<LevelObject>& ref : level->levelObjects)
            if (LevelObject* o = ref.Get(); o && o->Owner()->ActiveInHierarchy()) o->ObjectKilledPlayer(col);
        for (const Ref<LevelDecore>& ref : level->levelDecore)
            if (LevelDecore* d = ref.Get(); d && d->Owner()->ActiveInHierarchy()) d->ObjectKilledPlayer(col);
    }
}

// Pause and music ----------------------------------------------------------------------------

void LevelManager::PauseLevel() {
    // Scaled time stands still from here on, but the field-of-view change in Tick runs on unscaled
    // time and goes on.
    World::Get().time.timeScale = 0.0f;
    isPaused = true;
    if (Level* level = loadedLevel.Get()) level->PauseMusic();
}

// Time runs again in any case. The song stays silent if the caller does not want it or the music
// is muted.
void LevelManager::UnPauseLevel(bool startMusic) {
    World::Get().time.timeScale = 1.0f;
    isPaused = false;
    if (!startMusic || MusicMuted()) return;
    Level* level = loadedLevel.Get();
    AudioSource* m = level ? level->music.Get() : nullptr;
    if (!m) return;
    m->UnPause();
    // UnPause only continues a song that was paused. One that was never started, for instance
    // because it was muted at the time, has to be played here.
    if (!m->IsPlaying()) m->Play();
}

void LevelManager::StopMusic() {
    if (Level* level = loadedLevel.Get())
        if (AudioSource* m = level->music.Get()) m->Stop();
}

void LevelManager::SkipMusicTo(float seconds) {
    if (Level* level = loadedLevel.Get())
        if (AudioSource* m = level->music.Get()) m->SetTime(seconds);
}

void LevelManager::SetupGlarePosition(glm::vec3 position) {
    if (Glare* g = glare.Get()) g->SetNewPos(position);
}

void LevelManager::SetCurrentBackground(Background* background) { loadedBackground = Ref<Background>(background); }

Background* LevelManager::GetCurrentBackground() const { return loadedBackground.Get(); }

// Splash -------------------------------------------------------------------------------------

void Splash::RegisterType(TypeBuilder<Splash>& t) {
    t.Field("animator", &Splash::animator);
    t.Field("delay", &Splash::delay);
    t.Field("loaded", &Splash::loaded);
    t.Method("StartLoading", &Splash::StartLoading);
}

void Splash::Start() {
    // Overrides whatever value was set for the field, so the opening hold lasts one second.
    delay = 1.0f;
    // The load in LoadRoutine replaces the current scene. Without this the splash, and the routine
    // waiting on it, would go away with the old one.
    World::Get().DontDestroyOnLoad(Owner());   // the splash outlives the scene it came with
}

void Splash::Update() {
    Animator* a = animator.Get();
    if (!a) return;
    // This platform shows no engine splash screen before the game's own, so
    // the hold starts at once: the animation waits for `delay`, then plays
    // (and its event starts the load); once "Startup" is in, it waits again
    // and is told "Loaded".
    const float dt = World::Get().time.deltaTime;
    if (!loaded) {
        if (delay > 0.0f) {
            delay -= dt;
            // Speed 0 holds the animation on its first pose while the delay runs down.
            a->speed = 0.0f;
        } else {
            a->speed = 1.0f;
        }
    } else {
        a->speed = 1.0f;
        if (delay > 0.0f)
            delay -= dt;
        else
            a->SetBool("Loaded", true);
    }
    // The splash removes itself once its animation has come to the "Done" state, which ends its
    // Update as well.
    if (a->IsReady() && a->CurrentStateName(0) == "Done") World::Get().Destroy(Owner());
}

void Splash::StartLoading() { StartRoutine(LoadRoutine()); }

// The new delay and the loaded flag are set with no wait between them, so Update does not see one
// without the other. It then holds for another half second before it reports "Loaded".
Routine Splash::LoadRoutine() {
    co_await World::Get().LoadSceneAsync("Startup", LoadSceneMode::Single);
    loaded = true;
    delay = 0.5f;
}

} // namespace kvx
