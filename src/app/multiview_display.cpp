#include "app/multiview_display.h"

#include <algorithm>
#include <vector>

#include "core/level_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "multiview/panel_preview.h"
#include "multiview/register_types.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_profile.h"
#include "multiview/vyra_settings.h"

namespace kvx {

namespace {

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Cameras that draw only a canvas come after the combined frame, so the UI they carry stays on top.
constexpr float kAboveTheDisplay = vyra::VyraDisplay::kCameraDepth + 1.0f;

bool IsKitCamera(const Camera& c) {
    const SceneObject* o = c.Owner();
    if (!o) return true;
    if (o->GetComponent<vyra::VyraDisplay>()) return true;
    const std::string& n = o->Name();
    return n == vyra::VyraView::ENABLED_NAME || n == vyra::VyraView::DISABLED_NAME;
}

void RigCamerasOf(Scene* scene) {
    if (!scene) return;
    const Camera* warmup = LevelManager::Instance ? LevelManager::Instance->warmupCamera.Get() : nullptr;
    std::vector<Camera*> cameras;
    for (const auto& root : scene->Roots()) root->GetComponentsInChildren<Camera>(cameras, true);
    for (Camera* c : cameras) {
        if (IsKitCamera(*c) || c->TargetTexture() || c == warmup) continue;
        SceneObject* o = c->Owner();
        if (c->cullingMask == 0) {
            if (c->depth < kAboveTheDisplay) c->depth = kAboveTheDisplay + std::max(0.0f, c->depth);
            continue;
        }
        if (!o->GetComponent<vyra::VyraCamera>()) o->AddComponent<vyra::VyraCamera>();
    }
}

} // namespace

bool CheckMultiviewOptions(const MultiviewOptions& o, std::string* error) {
    const std::vector<std::string> names = vyra::ProfileReader::AvailableNames();
    if (std::string why = vyra::ProfileReader::CheckName(o.profile); !why.empty()) {
        *error = "--display-profile \"" + o.profile + "\": " + why + " (profiles: " + Join(names) + ")";
        return false;
    }
    if (std::find(names.begin(), names.end(), o.profile) == names.end()) {
        *error = "--display-profile " + o.profile + " is not a display profile (profiles: " + Join(names) + ")";
        return false;
    }
    const vyra::VyraProfile p = vyra::ProfileReader().ReadFromFile(o.profile);
    if (p.displayType != vyra::DisplayTypeConstants::Square) {
        *error = "--display-profile " + o.profile + " cannot be used (the log says why)";
        return false;
    }
    if (!o.state.empty() && std::find(p.holoModes.begin(), p.holoModes.end(), o.state) == p.holoModes.end()) {
        *error = "--display-state " + o.state + " is not a state of " + o.profile + " (states: " + Join(p.holoModes) + ")";
        return false;
    }
    return true;
}

void InstallMultiview(World& world, const MultiviewOptions& options) {
    vyra::RegisterMultiviewTypes();
    Scene* keep = world.DontDestroyScene();
    vyra::VyraSettings* settings = keep->CreateObject(vyra::VyraSettings::kObjectName)->AddComponent<vyra::VyraSettings>();
    settings->_profileStubName = options.profile;
    settings->_vyraStateId = options.state;   // empty: the controller takes the profile's default
    keep->CreateObject("VyraDisplay")->AddComponent<vyra::VyraDisplay>();
    for (size_t i = 0; i < world.SceneCount(); ++i) RigCamerasOf(world.GetSceneAt(i));
    world.sceneLoaded.Add([](Scene* scene, LoadSceneMode) { RigCamerasOf(scene); });
    Log::Info(Str("display: multi-view, profile ", options.profile, ", state ",
                  options.state.empty() ? std::string("(the profile's default)") : options.state));
}

} // namespace kvx

namespace kvx {

void InstallPanelPreview(World& world) {
    world.DontDestroyScene()->CreateObject("PanelPreview")->AddComponent<vyra::VyraPanelPreview>();
}

} // namespace kvx
