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
    AnimationCurve switchLaneCurve, jumpCurve, glideCurve, laneChangeClipCurve, headBobY, headBobX;
    uint32_t obstacleMask = 0xffffffffu;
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

    void Init();                 // from LevelManager::Initialize
    void SwipedUp() { up = true; }
    void SwipedDown() { down = true; }
    void SwipedLeft() { left = true; }
    void SwipedRight() { right = true; }
    void ResetSwipes() { left = right = up = down = false; }
    void Setup(float speed);     // beats per minute
    void Tick();
    void Restart();
    void MoveToCheckpoint();
    void TriggerEntered(Collider* col);
    void Die(Collider* col);
    bool IsDirectionClear(glm::vec3 direction, float distance, glm::vec4 color = glm::vec4(1.0f));

    static void RegisterType(TypeBuilder<Player>& t);

private:
    std::array<RaycastHit, 1> rayHit{};
};

class SwipeManager : public Manager {
public:
    static SwipeManager* Instance;
    Event<> FlickUp, FlickDown, FlickLeft, FlickRight, SwipeLeft, SwipeRight;

    void Initialize() override;
    static void RegisterType(TypeBuilder<SwipeManager>& t);
};

// On the player's collider: forwards every trigger it enters to the player.
class PlayerCollider : public Component {
public:
    Ref<Player> player;
    void OnTriggerEnter(Collider* other) override;
    static void RegisterType(TypeBuilder<PlayerCollider>& t);
};

// On the death animation: a touch speeds it up.
class SpeedUpOnInput : public Component {
public:
    Ref<Animator> animator;
    bool touched = false;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Restart();
    static void RegisterType(TypeBuilder<SpeedUpOnInput>& t);
};

class AimAtCamera : public Component {
public:
    Ref<Transform> aimTarget;
    float distance = 0.0f;
    void Start() override;
    void Update() override;
    static void RegisterType(TypeBuilder<AimAtCamera>& t);
};

class SetCurvedCamera : public Component {
public:
    void Start() override;
    static void RegisterType(TypeBuilder<SetCurvedCamera>& t);
};

} // namespace kvx
