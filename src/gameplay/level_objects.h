// The level objects: every obstacle, collectable and trigger a level places
// on its track, each a LevelObject that LevelManager flies in and then calls
// ObjectInPlace() on. They act in the level's tempo on the run's frame time
// (GameplayManager.gameplayDeltaTime), so they stand still while the run is
// paused. Their sounds go through SoundManager's queue so that they land on
// the music's grid.
//
//   LevelObject_Hammer        strikes every few beats, a set number of times or forever
//   LevelObject_Animator      an animator that plays on its own
//   LevelObject_KillObject    a deadly part whose animator shows it ("Active")
//   LevelObject_EndPortal     the portal at the end of the level ("Active")
//   LevelObject_Breakable     breaks when an obstacle enters its trigger ("Break")
//   LevelObject_Collectable   a diamond or a crown, collected once per attempt
//   LevelObject_Cannon        fires whenever its animation is ready again ("Shoot")
//   LevelObject_Pendulum      swings at 0.75 passes per beat ("Swing", "Start")
//   LevelObject_Disappearing  a tile that hides and shows a set number of times ("Hide")
//   LevelObject_Rotator       turns the whole level a quarter once its trigger is passed
//   LevelObject_ColorSwitcher blends the background's tint, inversion and fog
//
// Edit-time aids: LevelObjectGizmo (draws nothing in a running game) and
// LevelEditHelper (removes itself when the game director runs).
//
// Per-frame code allocates nothing: animator parameters are set by name
// through string views, sounds are queued into fixed slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "gameplay/level_object.h"

namespace kvx {

class Animator;
class Collider;
class Level;
class ParticleSystem;
class SceneObject;
class Transform;

// Strikes on arrival and then every timeBetweenHammers seconds while the run
// is playing (or the intro runs); with hammerAmount > 0 it freezes mid-swing
// once that many strikes have counted. Its animation raises PlaySound(),
// Hammer() and HammeredOnce().
class LevelObject_Hammer : public LevelObject {
public:
    Ref<Level> level;                  // the level root, for its tempo
    Ref<Animator> hammerAnimator;      // trigger "Hammer"
    Ref<Transform> hammerHead;         // where the shake effect appears
    int beatsBetweenHammers = 4;
    int hammerAmount = 0;              // 0: strike forever

    int hammers = 0;                   // strikes counted so far
    float timer = 0.0f;
    float timeBetweenHammers = 0.0f;   // levelBPM / 60 * 0.25 * beatsBetweenHammers

    void Awake() override;
    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

    void PlaySound();      // animation event: "sfx_hammer" at the hammer, before the first strike has counted
    void Hammer();         // animation event: an "Effect_Shake" at the hammer head
    void HammeredOnce();   // animation event: one strike counted

    // The strike interval for a tempo: bpm / 60 * 0.25 * beats.
    static float TimeBetweenHammers(float bpm, int beats);

    static void RegisterType(TypeBuilder<LevelObject_Hammer>& t);
};

// An animator that plays on its own once its object has flown in.
class LevelObject_Animator : public LevelObject {
public:
    Ref<Animator> animator;

    void Restart() override;   // stops the playback: every layer back to its default state

    static void RegisterType(TypeBuilder<LevelObject_Animator>& t);
};

class LevelObject_KillObject : public LevelObject {
public:
    Ref<Animator> animator;    // bool "Active"

    void ObjectInPlace() override;
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_KillObject>& t);
};

// The level ends when the runner touches a collider tagged "EndTrigger"; this
// component only shows the portal.
class LevelObject_EndPortal : public LevelObject {
public:
    Ref<Animator> portalAnimator;   // bool "Active"

    void ObjectInPlace() override;
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_EndPortal>& t);
};

class LevelObject_Breakable : public LevelObject {
public:
    Ref<Collider> breakCollider;   // off once broken
    Ref<Animator> breakAnimator;   // trigger "Break", state "Waiting"

    void OnTriggerEnter(Collider* other) override;   // a collider tagged "Obstacle" breaks it
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_Breakable>& t);
};

class LevelObject_Collectable : public LevelObject {
public:
    CollectType type = CollectType::diamond;
    Ref<Animator> collectableAnimator;   // bool "InPlace", trigger "Collected", state "Waiting"
    Ref<ParticleSystem> particles;       // stops emitting once collected
    bool collected = false;

    void ObjectInPlace() override;
    void OnTriggerEnter(Collider* other) override;   // "Player", once per attempt
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_Collectable>& t);
};

class LevelObject_Cannon : public LevelObject {
public:
    Ref<Level> level;
    Ref<Animator> cannonAnimator;   // trigger "Shoot"
    float timer = 0.0f;             // levelBPM / 60 * 1.5 until the second shot

    void Awake() override;
    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

    void PlaySound();   // animation event: "sfx_laser"

    static void RegisterType(TypeBuilder<LevelObject_Cannon>& t);

private:
    float FirstInterval() const;
};

class LevelObject_Pendulum : public LevelObject {
public:
    Ref<Level> level_;                 // the level root, for its tempo
    Ref<Animator> pendulumAnimator;    // trigger "Swing", state "Start"
    Ref<SceneObject> trail;            // off for pendulums turned to swing along the track

    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

    // Animator speed while swinging: levelBPM / 60 * 0.75.
    float SwingSpeed() const;

    static void RegisterType(TypeBuilder<LevelObject_Pendulum>& t);

private:
    void StartSetup();
};

class LevelObject_Disappearing : public LevelObject {
public:
    Ref<Animator> tileAnimator;   // bool "Hide"
    float timeVisible = 1.0f;
    float timeInvisible = 1.0f;
    int toggleIterations = 0;

    int toggleCount = 0;
    bool visibleInLevel = false;
    float timer = 0.0f;
    bool hideNext = true;

    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_Disappearing>& t);
};

class LevelObject_Rotator : public LevelObject {
public:
    enum class Direction : int32_t { left = 0, right = 1 };

    Direction direction = Direction::left;
    bool rotated = false;

    // Called by the companion trigger: the first "Player" contact turns the level.
    void HitTrigger(Collider* col);
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_Rotator>& t);
};

// The trigger volume of a rotator; forwards its contacts to the rotator.
class LevelObject_Rotator_Collider : public Component {
public:
    Ref<LevelObject_Rotator> rotator;

    void OnTriggerEnter(Collider* other) override;

    static void RegisterType(TypeBuilder<LevelObject_Rotator_Collider>& t);
};

// The first "Player" contact of an attempt blends the current background's
// materials and its scene's fog towards switchColor, or back to the defaults,
// over switchDuration seconds of run time.
class LevelObject_ColorSwitcher : public LevelObject {
public:
    Color switchColor = Color::White();
    bool switchBackToDefault = false;
    float switchDuration = 0.5f;

    Color fromColor = Color::White();   // the fog colour when a switch back began
    bool switching = false;
    float timer = 0.0f;
    bool activated = false;

    void OnTriggerEnter(Collider* other) override;
    void Update() override;
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelObject_ColorSwitcher>& t);
};

// Edit-time aid: the editor draws gizmoMesh as a red wireframe at the
// object's transform when it is selected. In a running game it draws nothing.
class LevelObjectGizmo : public Component {
public:
    std::string gizmoMesh;   // a mesh name ("box", "sphere", ...)

    static void RegisterType(TypeBuilder<LevelObjectGizmo>& t);
};

// Edit-time aid that marks every bar of four beats along a level. It removes
// its own object when the game director exists, so a running game never
// shows the markers.
class LevelEditHelper : public Component {
public:
    Ref<SceneObject> separator;   // the marker copied at every bar
    int length = 0;               // the level's length in beats

    std::vector<Ref<SceneObject>> separators;   // the copies laid out by the last LevelChanged

    void Awake() override;
    // Lays out floor(length / 4) + 1 copies of separator under this object,
    // at z = 6 i - 0.75, after removing the previous copies.
    void LevelChanged();

    static void RegisterType(TypeBuilder<LevelEditHelper>& t);
};

} // namespace kvx
