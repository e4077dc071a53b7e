/*
 * Holds what track objects and scenery share: loading their materials, painting parts for the
 * death display and putting them back. Awake turns material paths into assets; ObjectKilledPlayer
 * and FadeObjectsWithCollider go through Paint, which also records a default where none is named,
 * and Restart hands that default to PaintDefault. indicatingHit ties the two displays together:
 * once a part shows the hit, later fades are refused until Restart clears it. The Run helpers give
 * derived classes the run's time and state, with 0 or false when no GameplayManager exists.
 */
#include "gameplay/level_object.h"

#include "core/level_manager.h"
#include "engine/animation/animator.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

namespace {

// An empty path gives null, which the callers below take as "none of its own".
std::shared_ptr<Material> LoadMaterial(const std::string& path) {
    return path.empty() ? nullptr : Material::Load(path);
}

// Paints the renderer with `material`. A part without a default material of
// its own takes the renderer's present one as its default the first time it
// is painted, so that Restart can give it back.
void Paint(MeshRenderer* renderer, const std::shared_ptr<Material>& material, const std::string& defaultPath,
           std::shared_ptr<Material>& defaultAsset) {
    // Without a material nothing is recorded either: a part with an empty default path then keeps
    // a null default, and PaintDefault leaves its renderer alone.
    if (!renderer || !material) return;
    // Must come before the swap below; afterwards the renderer would report the display material
    // as its own. A default already held is kept, so going from the fade to the hit display does
    // not record the fade material.
    if (!defaultAsset && defaultPath.empty()) defaultAsset = renderer->SharedMaterial();
    if (renderer->SharedMaterial() != material || renderer->SharedMaterials().size() != 1) renderer->SetSharedMaterial(material);
}

void PaintDefault(MeshRenderer* renderer, const std::shared_ptr<Material>& defaultAsset) {
    if (!renderer || !defaultAsset) return;
    if (renderer->SharedMaterial() != defaultAsset || renderer->SharedMaterials().size() != 1) renderer->SetSharedMaterial(defaultAsset);
}

// Two colliders match when they sit on one object, so the collider that killed the runner need not
// be the very one named in killCollider.
bool SameObject(const Collider* a, const Collider* b) { return a && b && a->Owner() == b->Owner(); }

// Reads only the first count entries, so hits may be a larger buffer.
bool AnyHitOn(const Collider* target, const RaycastHit* hits, int count) {
    if (!target || !hits) return false;
    for (int i = 0; i < count; ++i)
        if (SameObject(hits[i].collider, target)) return true;
    return false;
}

std::shared_ptr<Material> SharedKillMaterial() {
    // Null without a LevelManager; Paint then does nothing.
    return LevelManager::Instance ? LevelManager::Instance->killMaterialAsset : nullptr;
}

std::shared_ptr<Material> SharedFadeMaterial() {
    return LevelManager::Instance ? LevelManager::Instance->fadeMaterialAsset : nullptr;
}

} // namespace

// LevelObject -----------------------------------------------------------------------

void LevelObject::KillObject::RegisterFields(FieldBuilder<KillObject>& f) {
    // Only the paths are registered; the loaded assets are filled in by Awake.
    f.Field("meshRenderer", &KillObject::meshRenderer);
    f.Field("killCollider", &KillObject::killCollider);
    f.Field("defaultMaterial", &KillObject::defaultMaterial);
    f.Field("indicationMaterial", &KillObject::indicationMaterial);
}

void LevelObject::RegisterType(TypeBuilder<LevelObject>& t) { RegisterLevelObjectFields(t); }

void LevelObject::Awake() {
    for (KillObject& k : killObjects) {
        // An asset that is already set is kept, and its path is not loaded.
        if (!k.defaultMaterialAsset) k.defaultMaterialAsset = LoadMaterial(k.defaultMaterial);
        if (!k.indicationMaterialAsset) k.indicationMaterialAsset = LoadMaterial(k.indicationMaterial);
    }
}

void LevelObject::ObjectInPlace() { inPlace = true; }

void LevelObject::Restart() {
    inPlace = false;
    indicatingHit = false;
    for (KillObject& k : killObjects) PaintDefault(k.meshRenderer.Get(), k.defaultMaterialAsset);
}

void LevelObject::ObjectKilledPlayer(Collider* col) {
    if (!col) return;
    // There is no break after a match: all parts on the object are painted.
    for (KillObject& k : killObjects) {
        if (!SameObject(k.killCollider.Get(), col)) continue;
        const std::shared_ptr<Material>& own = k.indicationMaterialAsset;
        Paint(k.meshRenderer.Get(), own ? own : SharedKillMaterial(), k.defaultMaterial, k.defaultMaterialAsset);
        indicatingHit = true;
    }
}

void LevelObject::FadeObjectsWithCollider(const RaycastHit* hits, int count) {
    if (indicatingHit) return;
    bool hit = false;
    // One hit anywhere fades the whole object, so the search finishes before any part is painted.
    for (const KillObject& k : killObjects)
        if (AnyHitOn(k.killCollider.Get(), hits, count)) {
            hit = true;
            break;
        }
    if (!hit) return;
    std::shared_ptr<Material> fade = SharedFadeMaterial();
    for (KillObject& k : killObjects) Paint(k.meshRenderer.Get(), fade, k.defaultMaterial, k.defaultMaterialAsset);
}

// Without a manager the frame lasts 0, so timers fed from it stand still.
float LevelObject::RunDeltaTime() { return GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : 0.0f; }

bool LevelObject::RunIsPlaying() {
    return GameplayManager::Instance && GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing;
}

bool LevelObject::RunIsIntro() {
    return GameplayManager::Instance && GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::intro;
}

// LevelDecore -----------------------------------------------------------------------

void LevelDecore::KillObject::RegisterFields(FieldBuilder<KillObject>& f) {
    f.Field("meshRenderer", &KillObject::meshRenderer);
    f.Field("killCollider", &KillObject::killCollider);
    f.Field("defaultMaterial", &KillObject::defaultMaterial);
    f.Field("indicateMaterial", &KillObject::indicateMaterial);
}

void LevelDecore::FadeObject::RegisterFields(FieldBuilder<FadeObject>& f) {
    f.Field("meshRenderer", &FadeObject::meshRenderer);
    f.Field("defaultMaterial", &FadeObject::defaultMaterial);
    f.Field("fadeMaterial", &FadeObject::fadeMaterial);
}

void LevelDecore::RegisterType(TypeBuilder<LevelDecore>& t) { RegisterLevelDecoreFields(t); }

void LevelDecore::Awake() {
    for (KillObject& k : killObjects) {
        if (!k.defaultMaterialAsset) k.defaultMaterialAsset = LoadMaterial(k.defaultMaterial);
        if (!k.indicateMaterialAsset) k.indicateMaterialAsset = LoadMaterial(k.indicateMaterial);
    }
    for (FadeObject& f : fadeObjects) {
        if (!f.defaultMaterialAsset) f.defaultMaterialAsset = LoadMaterial(f.defaultMaterial);
        if (!f.fadeMaterialAsset) f.fadeMaterialAsset = LoadMaterial(f.fadeMaterial);
    }
}

void LevelDecore::OnTriggerEnter(Collider* other) {
    if (other && other->Owner() && other->Owner()->CompareTag("Player")) PlayerEntered(other);
}

void LevelDecore::PlayerEntered(Collider*) {
    if (Animator* a = animator.Get()) a->SetBool("Active", true);
}

void LevelDecore::FadeObjectsWithCollider(const RaycastHit* hits, int count) {
    if (indicatingHit) return;
    // Scenery fades by one dedicated collider, whereas a LevelObject tests its kill parts.
    if (!AnyHitOn(fadeCollider.Get(), hits, count)) return;
    std::shared_ptr<Material> shared = SharedFadeMaterial();
    for (FadeObject& f : fadeObjects) {
        const std::shared_ptr<Material>& own = f.fadeMaterialAsset;
        Paint(f.meshRenderer.Get(), own ? own : shared, f.defaultMaterial, f.defaultMaterialAsset);
    }
}

void LevelDecore::ObjectKilledPlayer(Collider* col) {
    if (!col) return;
    for (KillObject& k : killObjects) {
        if (!SameObject(k.killCollider.Get(), col)) continue;
        // There is no shared fallback here: with no indicateMaterial the part keeps its look, yet
        // indicatingHit is still set and blocks fading.
        Paint(k.meshRenderer.Get(), k.indicateMaterialAsset, k.defaultMaterial, k.defaultMaterialAsset);
        indicatingHit = true;
    }
}

void LevelDecore::Restart() {
    if (Animator* a = animator.Get()) a->SetBool("Active", false);
    indicatingHit = false;
    // Kill parts and fade parts are separate lists with separate defaults, so both have to be put
    // back.
    for (KillObject& k : killObjects) PaintDefault(k.meshRenderer.Get(), k.defaultMaterialAsset);
    for (FadeObject& f : fadeObjects) PaintDefault(f.meshRenderer.Get(), f.defaultMaterialAsset);
}

} // namespace kvx
