#include "gameplay/player.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/track_grid.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/curved_world.h"
#include "gameplay/gameplay_manager.h"
#include "ui/menu_animation.h"

namespace kvx {

namespace {

// The share of the camera shake the player keeps (the comfort option); all of it without a director.
float ShakeScale() { return GameManager::Instance ? GameManager::Instance->GetCameraShakeScale() : 1.0f; }

constexpr float kDeathHeight = -2.0f;        // body local y below which the runner fell into a gap
constexpr float kProbeHeight = 2.0f;         // the ground probes start this far above the body
constexpr float kProbeLength = 3.0f;
constexpr float kFallSpeed = 7.0f;           // units per second while unsupported
constexpr float kRecoverSpeed = 5.0f;        // units per second back up to the ground
constexpr float kPointOfNoReturn = -0.5f;    // a fall deeper than this cannot be stopped
constexpr float kMoveFallLimit = -0.2f;      // lane changes and jumps only above this fall depth
constexpr float kJumpHoldsUp = 0.2f;         // a jump with this much left holds the runner up
constexpr float kJumpRetrigger = 0.1f;       // a new jump may start with this much of the old one left
constexpr float kDefaultCapsuleHeight = 1.8f;
constexpr float kRestNearClip = 0.6f;
constexpr float kDeathNearClip = 0.01f;
constexpr float kPortalRollTime = 2.0f;      // seconds of portal roll; 22.5 degrees a second

float Blend(float a, float b, float k) { return a + (b - a) * k; }
glm::vec3 Blend(const glm::vec3& a, const glm::vec3& b, float k) { return a + (b - a) * k; }

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
float RoundHalfToEven(float v) {
    const float f = std::floor(v);
    const float rest = v - f;
    if (rest > 0.5f) return f + 1.0f;
    if (rest < 0.5f) return f;
    return std::fmod(f, 2.0f) == 0.0f ? f : f + 1.0f;
}

// A uniform point in the unit disc, from the world's seeded generator.
glm::vec2 RandomInsideUnitCircle() {
    Random& r = World::Get().random;
    const float angle = r.Value() * 6.28318530718f;
    const float radius = std::sqrt(r.Value());
    return {std::cos(angle) * radius, std::sin(angle) * radius};
}

// The rotation whose +Z is `forward` and whose +Y leans towards `up`.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const glm::vec3 z = glm::normalize(forward);
    glm::vec3 x = glm::cross(up, z);
    if (glm::dot(x, x) < 1e-12f) x = glm::cross(glm::vec3(1, 0, 0), z);   // forward along up: any right will do
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    return glm::quat_cast(glm::mat3(x, y, z));
}

// The first active object with this name in any loaded scene, searched depth first.
SceneObject* FindActiveByName(const SceneObject* o, std::string_view name) {
    if (!o->ActiveInHierarchy()) return nullptr;
    if (o->Name() == name) return const_cast<SceneObject*>(o);
    for (const auto& child : o->Children())
        if (SceneObject* found = FindActiveByName(child.get(), name)) return found;
    return nullptr;
}

SceneObject* FindActiveByName(std::string_view name) {
    World& w = World::Get();
    for (size_t i = 0; i < w.SceneCount(); ++i) {
        Scene* s = w.GetSceneAt(i);
        if (!s->IsLoaded()) continue;
        for (const auto& root : s->Roots())
            if (SceneObject* found = FindActiveByName(root.get(), name)) return found;
    }
    return nullptr;
}

bool SpectatorMode() { return DebugManager::Instance && DebugManager::Instance->spectatorMode; }

} // namespace

// Player: default curves ---------------------------------------------------------------

AnimationCurve Player::DefaultSwitchLaneCurve() {
    // A quick start that eases into the lane: the weight blends from the present x each frame.
    return AnimationCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
}

AnimationCurve Player::DefaultJumpCurve() {
    // Up to 1.2 units at 35 % of the jump, and most of the way down by 70 %: when a jump stops
    // holding the runner up (0.2 s before its end, at 67 % of the shortest jump) the ground
    // probes, 2 above the body and 3 long, must reach the track again.
    return AnimationCurve(
        {{0.0f, 0.0f, 0.0f, 6.0f}, {0.35f, 1.2f, 0.0f, 0.0f}, {0.7f, 0.45f, -2.4f, -2.4f}, {1.0f, 0.0f, -0.6f, 0.0f}});
}

AnimationCurve Player::DefaultGlideCurve() {
    // A glide starts at 20 % (its timer starts at 0.8 of its length): a quick duck, held, then back up.
    return AnimationCurve({{0.0f, 0.0f}, {0.3f, -0.6f}, {0.75f, -0.6f}, {1.0f, 0.0f}});
}

AnimationCurve Player::DefaultLaneChangeClipCurve() {
    // Close to the eye while the camera sweeps past the edges of obstacles, back to the rest value after 0.3 s.
    return AnimationCurve({{0.0f, 0.05f}, {0.3f, kRestNearClip}});
}

AnimationCurve Player::DefaultHeadBobY() {
    // Two footfalls per cycle, 0.04 high before the 1.5 scale.
    return AnimationCurve({{0.0f, 0.0f, 0.0f, 0.3f},
                           {0.25f, 0.04f, 0.0f, 0.0f},
                           {0.5f, 0.0f, -0.3f, 0.3f},
                           {0.75f, 0.04f, 0.0f, 0.0f},
                           {1.0f, 0.0f, -0.3f, 0.0f}});
}

AnimationCurve Player::DefaultHeadBobX() {
    // One sway left and right per cycle, 0.03 either side.
    return AnimationCurve({{0.0f, 0.0f, 0.19f, 0.19f},
                           {0.25f, 0.03f, 0.0f, 0.0f},
                           {0.5f, 0.0f, -0.19f, -0.19f},
                           {0.75f, -0.03f, 0.0f, 0.0f},
                           {1.0f, 0.0f, 0.19f, 0.19f}});
}

Player::Player()
    : switchLaneCurve(DefaultSwitchLaneCurve()),
      jumpCurve(DefaultJumpCurve()),
      glideCurve(DefaultGlideCurve()),
      laneChangeClipCurve(DefaultLaneChangeClipCurve()),
      headBobY(DefaultHeadBobY()),
      headBobX(DefaultHeadBobX()) {}

// Player: set-up -------------------------------------------------------------------------

void Player::Init() {
    if (Transform* f = followRoot.Get()) startPos = f->LocalPosition();
    if (Transform* c = cameraNode.Get()) {
        cameraOffset = c->LocalPosition();
        if (Transform* cam = c->Find("GameCamera")) playerCamera = cam->GetComponent<Camera>();
    }
    if (CapsuleCollider* capsule = playerCollider.Get()) {
        defaultHeight = capsule->height;
        defaultCenter = capsule->center;
        playerColliderTransform = capsule->GetTransform();
    }
    if (!levelParticles.empty())
        if (ParticleSystem* first = levelParticles.front().Get()) particleLockRotation = first->GetTransform()->Rotation();

    if (subscribed) return;
    subscribed = true;
    // The handlers hold a weak handle: a player that is gone is simply not called.
    Ref<Player> self(this);
    if (GameplayManager* gm = GameplayManager::Instance)
        gm->MoveToCheckpoint.Add([self] {
            if (Player* p = self.Get()) p->MoveToCheckpoint();
        });
    if (SwipeManager* sm = SwipeManager::Instance) {
        sm->FlickUp.Add([self] {
            if (Player* p = self.Get()) p->SwipedUp();
        });
        sm->FlickDown.Add([self] {
            if (Player* p = self.Get()) p->SwipedDown();
        });
        sm->FlickLeft.Add([self] {
            if (Player* p = self.Get()) p->SwipedLeft();
        });
        sm->FlickRight.Add([self] {
            if (Player* p = self.Get()) p->SwipedRight();
        });
    } else {
        Log::Warning("Player: no SwipeManager is initialised before the player; swipes will not move it");
    }
}

float Player::TempoMultiplier(float bpm) {
    // 0 at 140 BPM or faster, 1 at 120 or slower: slow songs get up to 25 % longer moves.
    const float slow = std::clamp((140.0f - bpm) / 20.0f, 0.0f, 1.0f);
    return 1.0f + 0.25f * slow;
}

void Player::Setup(float bpm) {
    runSpeed = track::RunSpeed(bpm);   // one beat of track per beat of music
    inputBlockTimer = 0.2f;
    immortalTimer = 1.0f;
    SetCameraBool("Playing", true);
    levelJumpMultiplier = levelGlideMultiplier = TempoMultiplier(bpm);
    SetParticlesEmitting(true);
    ResetSwipes();
}

// Player: the frame ----------------------------------------------------------------------

bool Player::IsRunning() const {
    return GameplayManager::Instance &&
           GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing;
}

bool Player::GroundBelow(const glm::vec3& bodyLocal) {
    const Transform* own = GetTransform();
    const glm::vec3 up = own->Up();
    const glm::vec3 down = -up;
    const glm::vec3 fwd(0.0f, 0.0f, 1.0f);
    // Half the distance still to go to the lane: while changing lanes the front
    // and rear probes lean back towards the lane being left.
    const float a = (bodyLocal.x - track::LaneX(currentLane)) * 0.5f;
    const glm::vec3 origin = playerNode->Position() + up * kProbeHeight;
    const glm::vec3 dirs[3] = {Blend(down, fwd, 0.27f) + glm::vec3(-a, 0.0f, 0.0f), down,
                               Blend(down, -fwd, 0.17f) + glm::vec3(a, 0.0f, 0.0f)};
    // One sync for the three rays (the level may have turned this frame); each query would
    // otherwise compare every collider again.
    PhysicsWorld& physics = Physics::Get();
    physics.SyncTransforms();
    const bool autoSync = physics.autoSyncTransforms;
    physics.autoSyncTransforms = false;
    const uint32_t mask = static_cast<uint32_t>(obstacleMask);
    bool hit = false;
    for (const glm::vec3& d : dirs)
        if ((hit = physics.Raycast(origin, d, rayHit.data(), kProbeLength, mask))) break;
    physics.autoSyncTransforms = autoSync;
    return hit;
}

void Player::Tick() {
    if (LevelManager::Instance && LevelManager::Instance->IsPaused()) return;
    Transform* body = playerNode.Get();
    Transform* follow = followRoot.Get();
    if (!body || !follow) return;
    const float dt = GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : World::Get().time.deltaTime;

    // Fell into a gap. The death ends the run, so the rest of the frame's movement is skipped.
    if (body->LocalPosition().y < kDeathHeight) {
        Die(nullptr);
        if (!IsRunning()) {
            ResetSwipes();
            return;
        }
    }

    AdvanceTimers(dt);
    glm::vec3 local = body->LocalPosition();
    UpdateFall(local, dt);
    const bool inputBlocked = inputBlockTimer > 0.0f || enteredPortal;
    ChangeLanes(inputBlocked);
    StartMoves(inputBlocked);
    const float height = MoveHeight();

    // The body: height eases in, x follows the lane curve.
    local.y += (height + fallLength - local.y) * std::min(1.0f, 15.0f * dt);
    const float laneProgress = laneSwitchDuration > 0.0f ? std::min(1.0f, switchLaneTimer / laneSwitchDuration) : 1.0f;
    const float w = std::clamp(switchLaneCurve.Evaluate(laneProgress), 0.0f, 1.0f);
    local.x = Blend(local.x, track::LaneX(currentLane), w);
    body->SetLocalPosition(local);
    if (Transform* ct = playerColliderTransform.Get()) ct->SetLocalPosition(glm::vec3(local.x, 0.0f, local.z));

    // Forward.
    follow->Translate(glm::vec3(0.0f, 0.0f, runSpeed * dt));

    MoveCamera(local.x, dt);

    // The ambient particles keep their world rotation while the camera rolls.
    for (const Ref<ParticleSystem>& ps : levelParticles)
        if (ParticleSystem* p = ps.Get()) p->GetTransform()->SetRotation(particleLockRotation);

    ResetSwipes();
}

void Player::AdvanceTimers(float dt) {
    if (inputBlockTimer > 0.0f) inputBlockTimer -= dt;
    if (jumpTimer > 0.0f) jumpTimer -= dt;
    if (slideTimer > 0.0f) slideTimer -= dt;
    if (immortalTimer > 0.0f) immortalTimer -= dt;
    switchLaneTimer += dt;
    SetNearClip(laneChangeClipCurve.Evaluate(switchLaneTimer));
}

void Player::UpdateFall(const glm::vec3& bodyLocal, float dt) {
    // Falling: no ground under any probe, or already past the point of no return.
    const bool unsupported = !SpectatorMode() && immortalTimer <= 0.0f && !GroundBelow(bodyLocal);
    if ((unsupported || fallLength < kPointOfNoReturn) && jumpTimer < kJumpHoldsUp) {
        fallLength -= kFallSpeed * dt;
    } else if (fallLength < 0.0f) {
        fallLength = std::min(0.0f, fallLength + kRecoverSpeed * dt);
    }
}

void Player::ChangeLanes(bool inputBlocked) {
    // A left and a right swipe in one frame both apply.
    const bool canMove = fallLength > kMoveFallLimit && !inputBlocked;
    if (canMove && left) {
        currentLane = std::max(-1, currentLane - 1);
        switchLaneTimer = 0.0f;
        hasPlayedGlideEndSound = true;
        PlayAtPlayer("sfx_changelane");
    }
    if (canMove && right) {
        currentLane = std::min(1, currentLane + 1);
        switchLaneTimer = 0.0f;
        hasPlayedGlideEndSound = true;
        PlayAtPlayer("sfx_changelane");
    }
}

void Player::StartMoves(bool inputBlocked) {
    const float jumpLength = jumpDuration * levelJumpMultiplier;
    const float glideLength = slideDuration * levelGlideMultiplier;

    // Glide: ends a jump; may restart once half of the present glide is over.
    if (down && !inputBlocked && slideTimer <= 0.5f * glideLength) {
        jumpTimer = 0.0f;
        slideTimer = 0.8f * glideLength;
        PlayAtPlayer("sfx_glide");
        hasPlayedGlideEndSound = false;
    }

    // Jump: may restart in the last tenth of a second of a jump.
    if (up && !inputBlocked && jumpTimer <= kJumpRetrigger && fallLength > kMoveFallLimit) {
        jumpTimer = jumpLength;
        if (slideTimer > 0.5f * glideLength) slideTimer = 0.0f;
        PlayAtPlayer("sfx_jump");
        hasPlayedLandSound = false;
    }
}

float Player::MoveHeight() {
    const float jumpLength = jumpDuration * levelJumpMultiplier;
    const float glideLength = slideDuration * levelGlideMultiplier;
    if (jumpTimer > 0.0f) {
        if (jumpTimer > 0.05f)
            SetCapsule(0.8f, glm::vec3(0.0f, 1.8f, defaultCenter.z));
        else
            SetCapsule(defaultHeight, defaultCenter);
        const float q = 1.0f - jumpTimer / jumpLength;
        if (q > 0.6f && !hasPlayedLandSound) {
            hasPlayedLandSound = true;
            PlayAtPlayer("sfx_jump_land");
        }
        return jumpCurve.Evaluate(q);
    }
    if (slideTimer > 0.0f) {
        if (slideTimer < 0.9f * glideLength)
            SetCapsule(1.0f, glm::vec3(0.0f, 0.6f, defaultCenter.z));
        else
            SetCapsule(defaultHeight, defaultCenter);
        const float q = 1.0f - slideTimer / glideLength;
        const float height = glideCurve.Evaluate(q);
        if (q > 0.6f && !hasPlayedGlideEndSound) {
            hasPlayedGlideEndSound = true;
            PlayAtPlayer("sfx_glide_end");
        }
        return height;
    }
    SetCapsule(defaultHeight, defaultCenter);
    return 0.0f;
}

void Player::MoveCamera(float bodyX, float dt) {
    // Head bob, only on the ground.
    if (jumpTimer <= 0.0f && slideTimer <= 0.0f) {
        bobTimer += dt * runSpeed * 0.375f;
        if (bobTimer > 1.0f) bobTimer -= std::floor(bobTimer);
    }
    const float bx = headBobX.Evaluate(bobTimer);
    const float by = headBobY.Evaluate(bobTimer) * 1.5f;

    // Lean into the lane change.
    const float tiltTarget = std::clamp((track::LaneX(currentLane) - bodyX) * -15.0f, -15.0f, 15.0f);
    tiltOffset += (tiltTarget - tiltOffset) * std::min(1.0f, 5.0f * dt);

    // Shake (the level is not paused here: a paused level returned before).
    if (shakeMagnitute > 0.0f) {
        shakeMagnitute -= dt;
        const glm::vec2 r = RandomInsideUnitCircle() * shakeMagnitute;
        shakeOffset = (shakeOffset + glm::vec3(r.x, r.y, 0.0f)) * 0.5f;
    }

    // The roll into the end portal, on the engine's clock.
    if (enteredPortal) portalTimer = std::min(kPortalRollTime, portalTimer + World::Get().time.deltaTime);

    if (Transform* rig = cameraNode.Get()) {
        rig->SetLocalPosition(cameraOffset + shakeOffset * ShakeScale() + glm::vec3(bx, by, 0.0f));
        rig->SetLocalEulerAngles(glm::vec3(-12.0f * by, 0.0f, 5.0f * bx + tiltOffset - 22.5f * portalTimer));
    }
}

// Player: contacts and death -------------------------------------------------------------

void Player::TriggerEntered(Collider* col) {
    if (!col || !col->Owner()) return;
    SceneObject* other = col->Owner();
    if (other->CompareTag("Obstacle")) {
        const float depth = col->Bounds().Size().z;
        const float centerZ = col->GetTransform()->Position().z;
        const float bodyZ = playerNode ? playerNode->Position().z : GetTransform()->Position().z;
        // Brushing the rear part of a long obstacle is forgiven.
        const bool counts = depth < 0.3f || bodyZ < centerZ + 0.6f * depth;
        if (!counts || immortalTimer > 0.0f) return;
        GameplayManager* gm = GameplayManager::Instance;
        if (gm && gm->IsShieldActive()) {
            gm->SpendShield();
            immortalTimer = 0.1f;
        } else {
            Die(col);
        }
    } else if (other->CompareTag("EndTrigger")) {
        SetFadeActive(true);
        enteredPortal = true;
        if (LevelManager::Instance) LevelManager::Instance->ReachedEndportal();
    } else if (other->CompareTag("ShakeTrigger")) {
        const Transform* cam = playerCamera ? playerCamera->GetTransform() : cameraNode.Get();
        if (!cam) return;
        const glm::vec3 triggerPos = col->GetTransform()->Position();
        const glm::vec3 camPos = cam->Position();
        if (triggerPos.z <= camPos.z - 2.0f) return;   // already behind the camera
        const float k = std::clamp(1.0f - glm::distance(camPos, triggerPos) / 10.0f, 0.0f, 1.0f);
        shakeMagnitute = std::clamp(shakeMagnitute + 0.75f * k, 0.0f, 0.5f);
    }
}

void Player::Die(Collider* col) {
    if (SpectatorMode()) return;
    GameplayManager* gm = GameplayManager::Instance;
    if (enteredPortal) {
        // Inside the end portal a contact finishes the level.
        if (gm) gm->SetState(GameplayManager::GameplayState::gameOver);
        SetFadeActive(false);
    } else {
        if (IsRunning()) {
            gm->FlashScreen(GameplayManager::FlashType::redSlow);
            SetNearClip(kDeathNearClip);
            SetCameraBool("Dead", true);
            gm->SetState(GameplayManager::GameplayState::died);
        }
        if (LevelManager* lm = LevelManager::Instance) {
            glm::vec3 p = playerNode ? playerNode->Position() : GetTransform()->Position();
            p.x = track::LaneX(currentLane);
            const glm::vec3 from = rayPoint ? rayPoint->Position() : p;
            lm->PlayerWasKilledByObject(col, from, p);
        }
    }
    SetParticlesEmitting(false);
}

bool Player::IsDirectionClear(glm::vec3 direction, float distance, glm::vec4 /*color*/) {
    const Transform* body = playerNode ? playerNode.Get() : GetTransform();
    const float len = glm::length(direction);
    if (len <= 0.0f) return true;
    const glm::vec3 origin = body->Position() + body->Up() * 2.0f;
    return !Physics::Get().Raycast(origin, direction / len, rayHit.data(), distance, static_cast<uint32_t>(obstacleMask));
}

// Player: restarts -----------------------------------------------------------------------

void Player::Restart() {
    bobTimer = fallLength = slideTimer = switchLaneTimer = jumpTimer = shakeMagnitute = 0.0f;
    currentLane = 0;
    immortalTimer = 0.2f;
    shakeOffset = glm::vec3(0.0f);
    SetNearClip(kRestNearClip);
    SetCapsule(kDefaultCapsuleHeight, defaultCenter);
    if (Transform* body = playerNode.Get()) body->SetLocalPosition(glm::vec3(0.0f));
    if (Transform* ct = playerColliderTransform.Get()) {
        glm::vec3 p = ct->LocalPosition();
        ct->SetLocalPosition(glm::vec3(0.0f, 0.0f, p.z));
    }
    if (Transform* rig = cameraNode.Get()) {
        rig->SetLocalPosition(cameraOffset);
        rig->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    if (Transform* f = followRoot.Get()) f->SetLocalPosition(startPos);
    ResetSwipes();
    SetCameraBool("Dead", false);
    SetCameraBool("Playing", false);
    SetFadeActive(false);
    enteredPortal = false;
    portalTimer = 0.0f;
    SetParticlesEmitting(false);
}

void Player::MoveToCheckpoint() {
    Restart();
    if (Transform* body = playerNode.Get()) body->SetLocalPosition(glm::vec3(0.0f));
    float beat = 0.0f;
    if (GameplayManager::Instance && LevelManager::Instance)
        if (Level* level = LevelManager::Instance->GetLoadedLevel())
            beat = RoundHalfToEven(GameplayManager::Instance->checkpointPercentage * static_cast<float>(level->length));
    // Back on the lane centre at the checkpoint's beat, at the follow root's resting height (the
    // scene rests it at y = -2). A fixed height that differed from the resting one would drop the
    // runner off its track.
    if (Transform* f = followRoot.Get()) f->SetLocalPosition(glm::vec3(0.0f, startPos.y, track::ZOfBeat(beat)));
    SetCameraBool("Playing", true);
    SetParticlesEmitting(true);
}

// Player: helpers ------------------------------------------------------------------------

void Player::SetCapsule(float height, const glm::vec3& center) {
    if (CapsuleCollider* c = playerCollider.Get()) {
        c->height = height;
        c->center = center;
    }
}

void Player::SetParticlesEmitting(bool emitting) {
    for (const Ref<ParticleSystem>& ref : levelParticles) {
        ParticleSystem* ps = ref.Get();
        if (!ps) continue;
        ps->emissionEnabled = emitting;
        if (emitting && !ps->IsPlaying()) ps->Play();
    }
}

void Player::PlayAtPlayer(const char* sound) {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(sound, playerNode ? playerNode.Get() : GetTransform(), 1.0f);
}

void Player::SetCameraBool(const char* name, bool value) {
    if (Animator* a = cameraOffsetAnimator.Get()) a->SetBool(name, value);
}

void Player::SetFadeActive(bool value) {
    if (Animator* a = fadeAnimator.Get()) a->SetBool("Active", value);
}

void Player::SetNearClip(float value) {
    if (Camera* cam = playerCamera.Get()) cam->nearClip = value;
}

void Player::RegisterType(TypeBuilder<Player>& t) {
    // Designer data.
    t.Field("cameraOffsetAnimator", &Player::cameraOffsetAnimator)
        .Field("followRoot", &Player::followRoot)
        .Field("playerNode", &Player::playerNode)
        .Field("cameraNode", &Player::cameraNode)
        .Field("playerCollider", &Player::playerCollider)
        .Field("switchLaneCurve", &Player::switchLaneCurve)
        .Field("jumpCurve", &Player::jumpCurve)
        .Field("glideCurve", &Player::glideCurve)
        .Field("laneChangeClipCurve", &Player::laneChangeClipCurve)
        .Field("headBobY", &Player::headBobY)
        .Field("headBobX", &Player::headBobX)
        .Field("obstacleMask", &Player::obstacleMask)
        .Field("fadeAnimator", &Player::fadeAnimator)
        .Field("rayPoint", &Player::rayPoint)
        .Field("levelParticles", &Player::levelParticles)
        .Field("laneSwitchDuration", &Player::laneSwitchDuration)
        .Field("jumpDuration", &Player::jumpDuration)
        .Field("slideDuration", &Player::slideDuration);
    // Run-time state.
    t.Field("currentLane", &Player::currentLane)
        .Field("jumpTimer", &Player::jumpTimer)
        .Field("slideTimer", &Player::slideTimer)
        .Field("switchLaneTimer", &Player::switchLaneTimer)
        .Field("inputBlockTimer", &Player::inputBlockTimer)
        .Field("immortalTimer", &Player::immortalTimer)
        .Field("portalTimer", &Player::portalTimer)
        .Field("bobTimer", &Player::bobTimer)
        .Field("fallLength", &Player::fallLength)
        .Field("runSpeed", &Player::runSpeed)
        .Field("levelJumpMultiplier", &Player::levelJumpMultiplier)
        .Field("levelGlideMultiplier", &Player::levelGlideMultiplier)
        .Field("tiltOffset", &Player::tiltOffset)
        .Field("shakeMagnitute", &Player::shakeMagnitute)
        .Field("shakeOffset", &Player::shakeOffset)
        .Field("enteredPortal", &Player::enteredPortal)
        .Field("hasPlayedLandSound", &Player::hasPlayedLandSound)
        .Field("hasPlayedGlideEndSound", &Player::hasPlayedGlideEndSound)
        .Field("left", &Player::left)
        .Field("right", &Player::right)
        .Field("up", &Player::up)
        .Field("down", &Player::down)
        .Field("startPos", &Player::startPos)
        .Field("cameraOffset", &Player::cameraOffset)
        .Field("defaultHeight", &Player::defaultHeight)
        .Field("defaultCenter", &Player::defaultCenter)
        .Field("particleLockRotation", &Player::particleLockRotation)
        .Field("playerCamera", &Player::playerCamera)
        .Field("playerColliderTransform", &Player::playerColliderTransform);
    // Bindable.
    t.Method("Init", &Player::Init)
        .Method("SwipedUp", &Player::SwipedUp)
        .Method("SwipedDown", &Player::SwipedDown)
        .Method("SwipedLeft", &Player::SwipedLeft)
        .Method("SwipedRight", &Player::SwipedRight)
        .Method("ResetSwipes", &Player::ResetSwipes)
        .Method("Setup", &Player::Setup)
        .Method("Restart", &Player::Restart)
        .Method("MoveToCheckpoint", &Player::MoveToCheckpoint);
}

// SwipeManager ---------------------------------------------------------------------------

SwipeManager* SwipeManager::Instance = nullptr;

void SwipeManager::Initialize() {
    Instance = this;
    Input& input = Input::Get();
    Ref<SwipeManager> self(this);
    input.flicked.Add([self](SwipeDirection d) {
        SwipeManager* m = self.Get();
        if (!m) return;
        switch (d) {
            case SwipeDirection::Up: m->FlickUp.Raise(); break;
            case SwipeDirection::Down: m->FlickDown.Raise(); break;
            case SwipeDirection::Left: m->FlickLeft.Raise(); break;
            case SwipeDirection::Right: m->FlickRight.Raise(); break;
        }
    });
    // A swipe to the left pulls the next page in from the right, so it is SwipeRight.
    input.swiped.Add([self](SwipeDirection d) {
        SwipeManager* m = self.Get();
        if (!m) return;
        if (d == SwipeDirection::Left)
            m->SwipeRight.Raise();
        else if (d == SwipeDirection::Right)
            m->SwipeLeft.Raise();
    });
}

void SwipeManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SwipeManager::RegisterType(TypeBuilder<SwipeManager>&) {}

// PlayerCollider -------------------------------------------------------------------------

void PlayerCollider::OnTriggerEnter(Collider* other) {
    if (Player* p = player.Get()) p->TriggerEntered(other);
}

void PlayerCollider::RegisterType(TypeBuilder<PlayerCollider>& t) { t.Field("player", &PlayerCollider::player); }

// SpeedUpOnInput -------------------------------------------------------------------------

void SpeedUpOnInput::Start() {
    if (!animator) animator = GetComponent<Animator>();
    if (!menuAnimation) menuAnimation = GetComponent<MenuAnimation>();
    if (GameplayManager* gm = GameplayManager::Instance) {
        Ref<SpeedUpOnInput> self(this);
        auto restart = [self] {
            if (SpeedUpOnInput* s = self.Get()) s->Restart();
        };
        gm->RestartLevel.Add(restart);
        gm->MoveToCheckpoint.Add(restart);
    }
}

void SpeedUpOnInput::Update() {
    Animator* a = animator.Get();
    if (!a || !a->IsReady()) return;
    const AnimatorStateInfo state = a->GetCurrentStateInfo(0);
    if (!state.IsName("Death")) return;
    Input& input = Input::Get();
    if (input.PointerCount() > 0 && input.GetPointer(0).pressed) {
        a->speed = 3.0f;
        touched = true;
    }
    if (touched && state.normalizedTime >= 1.0f)
        if (MenuAnimation* menu = menuAnimation.Get(); menu && !menu->HasMovedIn()) menu->ForceIn();
}

void SpeedUpOnInput::Restart() {
    if (Animator* a = animator.Get()) a->speed = 1.0f;
    touched = false;
}

void SpeedUpOnInput::RegisterType(TypeBuilder<SpeedUpOnInput>& t) {
    t.Field("animator", &SpeedUpOnInput::animator)
        .Field("menuAnimation", &SpeedUpOnInput::menuAnimation)
        .Field("touched", &SpeedUpOnInput::touched);
    t.Method("Restart", &SpeedUpOnInput::Restart);
}

// AimAtCamera ----------------------------------------------------------------------------

void AimAtCamera::Start() {
    if (Transform* target = aimTarget.Get()) distance = glm::distance(GetTransform()->Position(), target->Position());
}

void AimAtCamera::Update() {
    Transform* target = aimTarget.Get();
    if (!target) return;
    const glm::vec3 forward = target->Forward();
    Transform* t = GetTransform();
    t->SetPosition(target->Position() + forward * distance);
    // Facing away from the target: its forward points along the target's line of sight.
    t->SetRotation(LookRotation(forward, target->Up()));
}

void AimAtCamera::RegisterType(TypeBuilder<AimAtCamera>& t) {
    t.Field("aimTarget", &AimAtCamera::aimTarget).Field("distance", &AimAtCamera::distance);
}

// SetCurvedCamera ------------------------------------------------------------------------

void SetCurvedCamera::Start() {
    CurvedWorld* curved = World::Get().FindObjectOfType<CurvedWorld>();
    if (!curved) {
        Log::Warning("SetCurvedCamera: the scene has no curved-world controller");
        return;
    }
    const char* name = GameManager::Instance ? "GameCamera" : "EditCamera";
    if (SceneObject* cam = FindActiveByName(name))
        curved->SetPivot(cam->GetTransform());
    else
        Log::Warning(std::string("SetCurvedCamera: no object named ") + name);
}

void SetCurvedCamera::RegisterType(TypeBuilder<SetCurvedCamera>&) {}

} // namespace kvx
