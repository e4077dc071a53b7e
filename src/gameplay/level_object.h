// LevelObject: the base of every obstacle, collectable and trigger on the
// track. LevelManager flies each one in shortly before the runner reaches it
// and then calls ObjectInPlace(); from then on the object acts on its own in
// the level's tempo. LevelDecore and LevelDecore_Animated are the scenery:
// not flown in, animated when the runner passes their trigger.
//
// Material fields hold resource paths; the materials are resolved when the
// component awakes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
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
        std::string indicationMaterial;   // may be empty
        std::shared_ptr<Material> defaultMaterialAsset, indicationMaterialAsset;
        static void RegisterFields(FieldBuilder<KillObject>& f);
    };

    float tweenInBeatDelay = 1.0f;
    Ref<Transform> objectTransform;
    Ref<Transform> startTransform;
    Ref<Transform> objectParent;
    bool scaleInWithTween = true;
    bool cullable = true;
    std::vector<KillObject> killObjects;

    glm::vec3 startPos{0.0f}, targetPos{0.0f};
    glm::quat startRot{1, 0, 0, 0}, targetRot{1, 0, 0, 0};
    bool inPlace = false;
    bool indicatingHit = false;

    virtual void ObjectInPlace();
    virtual void Restart();
    virtual void PauseObject() {}
    void ObjectKilledPlayer(Collider* col);
    void FadeObjectsWithCollider(const RaycastHit* hits, int count);

    void Awake() override;   // resolves the kill parts' materials

    static void RegisterType(TypeBuilder<LevelObject>& t);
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
        std::string defaultMaterial, fadeMaterial;
        std::shared_ptr<Material> defaultMaterialAsset, fadeMaterialAsset;
        static void RegisterFields(FieldBuilder<FadeObject>& f);
    };

    std::vector<KillObject> killObjects;
    std::vector<FadeObject> fadeObjects;
    Ref<Collider> fadeCollider;
    Ref<Animator> animator;   // bool "Active"
    bool indicatingHit = false;

    virtual void Restart();
    virtual void PlayerEntered(Collider* col);
    virtual void ObjectKilledPlayer(Collider* col);
    void FadeObjectsWithCollider(const RaycastHit* hits, int count);

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;   // "Player" calls PlayerEntered

    static void RegisterType(TypeBuilder<LevelDecore>& t);
};

} // namespace kvx
