/*
 * Runs a decoration's animation together with its laser rays and the painting of its deadly parts.
 * PlayerEntered sets active, and from then on Update copies each Laser marker to its ray's
 * animator, holding the ray on for kLaserLinger after the marker goes off. ObjectKilledPlayer
 * swaps materials and sets indicatingHit, which stops the base class from fading over the display.
 * Restart undoes both paths.
 */
#include "gameplay/level_decore.h"

#include "engine/animation/animator.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

namespace {

std::shared_ptr<Material> LoadMaterial(const std::string& path) {
    return path.empty() ? nullptr : Material::Load(path);
}

// A null material means there is nothing to paint, so the renderer keeps what it has. The write is
// skipped only when m is already the renderer's sole material.
void SetMaterial(MeshRenderer* r, const std::shared_ptr<Material>& m) {
    if (!r || !m) return;
    if (r->SharedMaterial() != m || r->SharedMaterials().size() != 1) r->SetSharedMaterial(m);
}

} // namespace

void Laser::RegisterType(TypeBuilder<Laser>& t) { t.Field("active", &Laser::active); }

void LevelDecore_Animated::LaserRay::RegisterFields(FieldBuilder<LaserRay>& f) {
    f.Field("laser", &LaserRay::laser);
    f.Field("laserAnimator", &LaserRay::laserAnimator);
    f.Field("laserTimer", &LaserRay::laserTimer);
}

void LevelDecore_Animated::KillObjectOverride::RegisterFields(FieldBuilder<KillObjectOverride>& f) {
    f.Field("meshRenderers", &KillObjectOverride::meshRenderers);
    f.Field("killCollider", &KillObjectOverride::killCollider);
    f.Field("defaultMaterial", &KillObjectOverride::defaultMaterial);
    f.Field("indicateMaterial", &KillObjectOverride::indicateMaterial);
}

void LevelDecore_Animated::Awake() {
    LevelDecore::Awake();
    for (KillObjectOverride& k : animatedKillObjects) {
        if (!k.defaultMaterialAsset) k.defaultMaterialAsset = LoadMaterial(k.defaultMaterial);
        if (!k.indicateMaterialAsset) k.indicateMaterialAsset = LoadMaterial(k.indicateMaterial);
    }
}

void LevelDecore_Animated::PlayerEntered(Collider*) {
    active = true;
    if (Animator* a = animator.Get()) {
        // Type goes in before Active, so the animator already knows the direction when Active
        // starts it.
        a->SetFloat("Type", float(static_cast<int32_t>(animationType)));
        a->SetBool("Active", true);
    }
}

void LevelDecore_Animated::Update() {
    if (!active) return;
    const float dt = GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f;
    for (LaserRay& ray : laserRays) {
        Animator* a = ray.laserAnimator.Get();
        if (!a || !a->IsReady()) continue;
        const Laser* laser = ray.laser.Get();
        if (laser && laser->active) {
            // Refilled on every frame the marker is on, so a gap shorter than the linger does not
            // drop the ray. With frames of 0.125 s, 0.2 falls to 0.075 and then to -0.05, and the
            // ray goes off on the second frame.
            ray.laserTimer = kLaserLinger;
            a->SetBool("Active", true);
        } else if (ray.laserTimer > 0.0f) {
            ray.laserTimer -= dt;
            if (ray.laserTimer <= 0.0f) {
                ray.laserTimer = 0.0f;
                a->SetBool("Active", false);
            }
        }
    }
}

void LevelDecore_Animated::ObjectKilledPlayer(Collider* col) {
    if (!col) return;
    for (KillObjectOverride& k : animatedKillObjects) {
        const Collider* kc = k.killCollider.Get();
        // Compares the owning objects, so another collider on the same object also counts. The
        // loop goes on after a match, since several entries may share that object.
        if (!kc || kc->Owner() != col->Owner()) continue;
        for (const Ref<MeshRenderer>& r : k.meshRenderers) {
            MeshRenderer* mr = r.Get();
            // Without a default material of its own the part gives back what its first renderer had.
            if (mr && !k.defaultMaterialAsset && k.defaultMaterial.empty()) k.defaultMaterialAsset = mr->SharedMaterial();
            SetMaterial(mr, k.indicateMaterialAsset);
        }
        indicatingHit = true;
    }
}

// Replaces the base version without calling it. The base killObjects need no repaint, because the
// override of ObjectKilledPlayer above paints only animatedKillObjects.
void LevelDecore_Animated::Restart() {
    active = false;
    if (Animator* a = animator.Get()) a->SetBool("Active", false);
    indicatingHit = false;
    for (LaserRay& ray : laserRays) {
        ray.laserTimer = 0.0f;
        if (Animator* a = ray.laserAnimator.Get()) a->SetBool("Active", false);
        // A marker left on would light its ray again in the first Update after the next
        // PlayerEntered.
        if (Laser* l = ray.laser.Get()) l->active = false;
    }
    for (KillObjectOverride& k : animatedKillObjects)
        for (const Ref<MeshRenderer>& r : k.meshRenderers) SetMaterial(r.Get(), k.defaultMaterialAsset);
    for (FadeObject& f : fadeObjects) SetMaterial(f.meshRenderer.Get(), f.defaultMaterialAsset);
}

void LevelDecore_Animated::RegisterType(TypeBuilder<LevelDecore_Animated>& t) {
    RegisterLevelDecoreFields(t);
    t.Field("animationType", &LevelDecore_Animated::animationType);
    t.Field("laserRays", &LevelDecore_Animated::laserRays);
    t.Field("animatedKillObjects", &LevelDecore_Animated::animatedKillObjects);
    t.Field("active", &LevelDecore_Animated::active);
}

} // namespace kvx
