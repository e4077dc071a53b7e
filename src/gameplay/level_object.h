// LevelObject: the base of every obstacle, collectable and trigger on the
// track. LevelManager flies each one in shortly before the runner reaches it
// and then calls ObjectInPlace(); from then on the object acts on its own in
// the level's tempo. LevelDecore and LevelDecore_Animated are the scenery:
// not flown in, animated when the runner passes their trigger.
//
// The death display: the object whose part killed the runner paints that part
// with its indication material (ObjectKilledPlayer), and objects between the
// camera and the runner turn see-through (FadeObjectsWithCollider). Restart()
// puts every part back on its default material.
//
// Material fields hold resource paths; the materials are resolved when the
// component awakes. A part whose defaultMaterial is empty keeps the material
// its renderer had when the component awoke as its default.
//
// Tags used on colliders: "Player" (the runner), "Obstacle" (deadly parts),
// "EndTrigger" (the end portal), "ShakeTrigger" (camera-shake volumes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/physics/physics_world.h"

namespace kvx {

class Animator;
class Collider;
class Material;
class MeshRenderer;
class Transform;

class LevelObject : public Component {
public:
    struct KillObject {
        Ref<MeshRenderer> meshRenderer;
        Ref<Collider> killCollider;
        std::string defaultMaterial;
        std::string indicationMaterial;   // may be empty: the shared kill material is used
        std::shared_ptr<Material> defaultMaterialAsset, indicationMaterialAsset;
        static void RegisterFields(FieldBuilder<KillObject>& f);
    };

    // Designer data ----------------------------------------------------------------
    float tweenInBeatDelay = 1.0f;   // beats by which the fly-in is delayed
    Ref<Transform> objectTransform;  // the transform that flies in
    Ref<Transform> startTransform;   // where it flies in from; none: it appears in place
    Ref<Transform> objectParent;     // its z is added to the target z of the fly-in beat
    bool scaleInWithTween = true;    // grows from scale 0 while flying in
    bool cullable = true;            // may be switched off 3 beats behind the runner
    std::vector<KillObject> killObjects;

    // Run-time state (poses filled by LevelManager when the level loads) ------------
    glm::vec3 startPos{0.0f}, targetPos{0.0f};
    glm::quat startRot{1, 0, 0, 0}, targetRot{1, 0, 0, 0};
    bool inPlace = false;
    bool indicatingHit = false;

    virtual void ObjectInPlace();    // inPlace = true; every override sets it too
    virtual void Restart();          // every override starts with this
    virtual void PauseObject() {}
    // The kill parts whose collider sits on col's object light up.
    void ObjectKilledPlayer(Collider* col);
    // Whole object see-through when one of the first count hits is on a kill part's object.
    void FadeObjectsWithCollider(const RaycastHit* hits, int count);

    void Awake() override;   // resolves the kill parts' materials

    static void RegisterType(TypeBuilder<LevelObject>& t);

    // The fields every level object has; derived types call it from their own RegisterType.
    template <typename T>
    static void RegisterLevelObjectFields(TypeBuilder<T>& t) {
        t.Field("tweenInBeatDelay", &LevelObject::tweenInBeatDelay);
        t.Field("objectTransform", &LevelObject::objectTransform);
        t.Field("startTransform", &LevelObject::startTransform);
        t.Field("objectParent", &LevelObject::objectParent);
        t.Field("scaleInWithTween", &LevelObject::scaleInWithTween);
        t.Field("cullable", &LevelObject::cullable);
        t.Field("killObjects", &LevelObject::killObjects);
        t.Field("startPos", &LevelObject::startPos);
        t.Field("startRot", &LevelObject::startRot);
        t.Field("targetPos", &LevelObject::targetPos);
        t.Field("targetRot", &LevelObject::targetRot);
        t.Field("inPlace", &LevelObject::inPlace);
        t.Field("indicatingHit", &LevelObject::indicatingHit);
        t.Method("ObjectInPlace", &LevelObject::ObjectInPlace);
        t.Method("Restart", &LevelObject::Restart);
    }

protected:
    // This frame's run time (GameplayManager.gameplayDeltaTime): stands still while the run is paused.
    static float RunDeltaTime();
    // The run's state is `playing`.
    static bool RunIsPlaying();
    // The run's state is `intro`.
    static bool RunIsIntro();
};

class LevelDecore : public Component {
public:
    struct KillObject {
        Ref<MeshRenderer> meshRenderer;
        Ref<Collider> killCollider;
        std::string defaultMaterial, indicateMaterial;
        std::shared_ptr<Material> defaultMaterialAsset, indicateMaterialAsset;
        static void RegisterFields(FieldBuilder<KillObject>& f);
    };
    struct FadeObject {
        Ref<MeshRenderer> meshRenderer;
        std::string defaultMaterial, fadeMaterial;   // fadeMaterial empty: the shared fade material
        std::shared_ptr<Material> defaultMaterialAsset, fadeMaterialAsset;
        static void RegisterFields(FieldBuilder<FadeObject>& f);
    };

    std::vector<KillObject> killObjects;
    std::vector<FadeObject> fadeObjects;
    Ref<Collider> fadeCollider;
    Ref<Animator> animator;   // bool "Active"
    bool indicatingHit = false;

    virtual void Restart();
    virtual void PlayerEntered(Collider* col);      // the trigger was entered by "Player"
    virtual void ObjectKilledPlayer(Collider* col);
    void FadeObjectsWithCollider(const RaycastHit* hits, int count);

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;   // "Player" calls PlayerEntered

    static void RegisterType(TypeBuilder<LevelDecore>& t);

    template <typename T>
    static void RegisterLevelDecoreFields(TypeBuilder<T>& t) {
        t.Field("killObjects", &LevelDecore::killObjects);
        t.Field("fadeObjects", &LevelDecore::fadeObjects);
        t.Field("fadeCollider", &LevelDecore::fadeCollider);
        t.Field("animator", &LevelDecore::animator);
        t.Field("indicatingHit", &LevelDecore::indicatingHit);
        t.Method("Restart", &LevelDecore::Restart);
    }
};

} // namespace kvx
