/*
 * Checks the display options and connects a World to the multi-view kit. CheckMultiviewOptions
 * belongs before InstallMultiview, which passes the names on without testing them again. Rigs are
 * added along two paths that share RigCamerasOf: a loop over the scenes already loaded and a
 * handler for those that load later. The panel preview is a separate object with its own install
 * call.
 */
#include "app/multiview_display.h"

#include <algorithm>
#include <vector>

#include "core/level_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "multiview/display_installer.h"
#include "multiview/panel_preview.h"
#include "multiview/vyra_profile.h"

namespace kvx {

namespace {

// The separator goes in front of a name once out has text, so the names A and B give "A, B" and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The game's warm-up camera draws everything once at start-up and is then switched
// off by the game; a rig would keep its views drawing, so it is left alone.
void RigCamerasOf(Scene* scene) {
    vyra::RigWorldCameras(scene, LevelManager::Instance ? LevelManager::Instance->warmupCamera.Get() : nullptr);
}

} // namespace

// The tests stop at the first failure, so *error holds a single message: first the form of the
// name, then its presence in the list, then the profile as read from its file, whose holoModes
// decide which states are valid. On success *error is left untouched.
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
    vyra::InstallDisplay(world, options.profile, options.state);   // an empty state: the profile's default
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
