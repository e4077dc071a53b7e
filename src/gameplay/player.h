// Player: moves the runner along the track (forward at the level's tempo,
// across three lanes, up in jumps, down in glides, into gaps), turns swipes
// into moves, decides what kills it, and animates the first-person camera.
// It is ticked by LevelManager while a run is playing, not by the engine.
// SwipeManager turns the gesture recogniser's events into callbacks.
#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/manager.h"
#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"

namespace kvx {

class Animator;
class Camera;
class CapsuleCollider;
class Collider;
class MenuAnimation;
class ParticleSystem;
class Transform;

class Player : public Component {
public:
    // Designer data ---------------------------------------------------------------
    Ref<Animator> cameraOffsetAnimator;   // bools "Playing", "Dead"
    Ref<Transform> followRoot;
    Ref<Transform> playerNode;
    Ref<Transform> cameraNode;            // its child "GameCamera" holds the player camera
    Ref<CapsuleCollider> playerCollider;
    // The move shapes. Each has a usable default (docs/design.md, "Player"); scenes may replace them.
    AnimationCurve switchLaneCurve;       // lane blend weight over the lane-change progress 0..1
    AnimationCurve jumpCurve;             // body height over the jump progress 0..1
    AnimationCurve glideCurve;            // body height over the glide progress 0..1 (a glide starts at 0.2)
    AnimationCurve laneChangeClipCurve;   // camera near clip plane over seconds since the last lane swipe
    AnimationCurve headBobY, headBobX;    // camera bob over one step cycle 0..1
    int obstacleMask = -1;                // layer bits that count as ground (int: the registry's mask type)
    Ref<Animator> fadeAnimator;           // bool "Active"
    Ref<Transform> rayPoint;
    std::vector<Ref<ParticleSystem>> levelParticles;
    float laneSwitchDuration = 0.5f;
    float jumpDuration = 0.6f;
    float slideDuration = 0.6f;

    // Run-time state --------------------------------------------------------------
    int currentLane = 0;
    float jumpTimer = 0, slideTimer = 0, switchLaneTimer = 0, inputBlockTimer = 0, immortalTimer = 0,
          portalTimer = 0, bobTimer = 0;
    float fallLength = 0;
    float runSpeed = 0;
    float levelJumpMultiplier = 1, levelGlideMultiplier = 1;
    float tiltOffset = 0;
    float shakeMagnitute = 0;
    glm::vec3 shakeOffset{0.0f};
    bool enteredPortal = false, hasPlayedLandSound = false, hasPlayedGlideEndSound = false;
    bool left = false, right = false, up = false, down = false;
    glm::vec3 startPos{0.0f}, cameraOffset{0.0f};
    float defaultHeight = 1.8f;
    glm::vec3 defaultCenter{0.0f};
    glm::quat particleLockRotation{1, 0, 0, 0};
    Ref<Camera> playerCamera;
    Ref<Transform> playerColliderTransform;

    Player();                    // fills the move curves with their defaults

    void Init();                 // from LevelManager::Initialize
    void SwipedUp() { up = true; }
    void SwipedDown() { down = true; }
    void SwipedLeft() { left = true; }
    void SwipedRight() { right = true; }
    void ResetSwipes() { left = right = up = down = false; }
    // A run starts at the level's tempo: one beat of track per beat of music,
    // moves up to 25 % longer below 140 BPM.
    void Setup(float bpm);
    // How much longer jumps and glides last at a tempo: 1 at 140 BPM or faster, 1.25 at 120 or slower.
    static float TempoMultiplier(float bpm);
    void Tick();
    void Restart();
    void MoveToCheckpoint();
    void TriggerEntered(Collider* col);
    void Die(Collider* col);
    bool IsDirectionClear(glm::vec3 direction, float distance, glm::vec4 color = glm::vec4(1.0f));

    static void RegisterType(TypeBuilder<Player>& t);

    // The default move shapes, also for tools and tests that build a runner by hand.
    static AnimationCurve DefaultSwitchLaneCurve();
    static AnimationCurve DefaultJumpCurve();
    static AnimationCurve DefaultGlideCurve();
    static AnimationCurve DefaultLaneChangeClipCurve();
    static AnimationCurve DefaultHeadBobY();
    static AnimationCurve DefaultHeadBobX();

private:
    // The frame's steps, in the order Tick takes them.
    void AdvanceTimers(float dt);                    // move timers, the lane timer and its near clip
    void UpdateFall(const glm::vec3& bodyLocal, float dt);   // fall without ground, recover with it
    void ChangeLanes(bool inputBlocked);             // the frame's left and right swipes
    void StartMoves(bool inputBlocked);              // a glide (down) or a jump (up)
    float MoveHeight();                              // the body's height over the track; sizes the capsule
    void MoveCamera(float bodyX, float dt);          // head bob, lane tilt, shake, the portal's roll

    bool IsRunning() const;                          // the run state is playing
    bool GroundBelow(const glm::vec3& bodyLocal);    // any of the three ground probes hits
    void SetCapsule(float height, const glm::vec3& center);
    void SetParticlesEmitting(bool emitting);
    void PlayAtPlayer(const char* sound);
    void SetCameraBool(const char* name, bool value);
    void SetFadeActive(bool value);
    void SetNearClip(float value);

    std::array<RaycastHit, 1> rayHit{};
    bool subscribed = false;
};

class SwipeManager : public Manager {
public:
    static SwipeManager* Instance;
    Event<> FlickUp, FlickDown, FlickLeft, FlickRight, SwipeLeft, SwipeRight;

    void Initialize() override;
    void OnDestroy() override;   // forgets Instance when it is this one
    static void RegisterType(TypeBuilder<SwipeManager>& t);
};

// On the player's collider: forwards every trigger it enters to the player.
class PlayerCollider : public Component {
public:
    Ref<Player> player;
    void OnTriggerEnter(Collider* other) override;
    static void RegisterType(TypeBuilder<PlayerCollider>& t);
};

// On the death animation: a touch speeds it up, and once the sped-up
// animation is over the menu element's pending move-in is skipped.
class SpeedUpOnInput : public Component {
public:
    Ref<Animator> animator;              // the death animation; its own object's when not set
    Ref<MenuAnimation> menuAnimation;    // the menu element it hurries; its own object's when not set
    bool touched = false;
    void Start() override;
    void Update() override;
    void Restart();
    static void RegisterType(TypeBuilder<SpeedUpOnInput>& t);
};

// Keeps its object at a fixed distance in front of aimTarget, facing away from it.
class AimAtCamera : public Component {
public:
    Ref<Transform> aimTarget;
    float distance = 0.0f;               // measured when first updated
    void Start() override;
    void Update() override;
    static void RegisterType(TypeBuilder<AimAtCamera>& t);
};

// Points the curved-world controller's pivot at the game's camera ("GameCamera"),
// or at "EditCamera" when a level scene runs without the game director.
class SetCurvedCamera : public Component {
public:
    void Start() override;
    static void RegisterType(TypeBuilder<SetCurvedCamera>& t);
};

} // namespace kvx
