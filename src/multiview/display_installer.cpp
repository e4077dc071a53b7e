/*
 * Adds the controller and its settings to a world, and prepares a scene's cameras for it. Cameras
 * that draw the world get a rig, while those with an empty culling mask are raised above the
 * controller's camera. Rigging the same scene again changes nothing already done.
 */
#include "multiview/display_installer.h"

#include <algorithm>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "multiview/register_types.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_settings.h"

namespace kvx::vyra {

namespace {

constexpr float kAboveTheDisplay = VyraDisplay::kCameraDepth + 1.0f;

bool IsKitCamera(const Camera& c) {
    const SceneObject* o = c.Owner();
    // A camera without an owner counts as the kit's, so the loop below skips it before using
    // Owner().
    if (!o) return true;
    if (o->GetComponent<VyraDisplay>()) return true;
    const std::string& n = o->Name();
    return n == VyraView::ENABLED_NAME || n == VyraView::DISABLED_NAME;
}

} // namespace

VyraDisplay* InstallDisplay(World& world, const std::string& profile, const std::string& state) {
    RegisterMultiviewTypes();
    Scene* keep = world.DontDestroyScene();
    // Types are registered before any component is added, and the settings are filled before the
    // controller exists.
    VyraSettings* settings = keep->CreateObject(VyraSettings::kObjectName)->AddComponent<VyraSettings>();
    settings->_profileStubName = profile;
    settings->_vyraStateId = state;
    return keep->CreateObject("VyraDisplay")->AddComponent<VyraDisplay>();
}

void RigWorldCameras(Scene* scene, const Camera* except) {
    if (!scene) return;
    std::vector<Camera*> cameras;
    for (const auto& root : scene->Roots()) root->GetComponentsInChildren<Camera>(cameras, true);
    for (Camera* c : cameras) {
        if (c == except || IsKitCamera(*c) || c->TargetTexture()) continue;
        if (c->cullingMask == 0) {
            // Positive depths keep their order: 2 becomes kAboveTheDisplay + 2, while -1 becomes
            // kAboveTheDisplay itself. Cameras already that high are left alone.
            if (c->depth < kAboveTheDisplay) c->depth = kAboveTheDisplay + std::max(0.0f, c->depth);
            continue;
        }
        if (!c->Owner()->GetComponent<VyraCamera>()) c->Owner()->AddComponent<VyraCamera>();
    }
}

} // namespace kvx::vyra
