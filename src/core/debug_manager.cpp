/*
 * Publishes the scene's debug switches through Instance and clears the dependent ones at start
 * when the master switch is off, so they cannot stay on by themselves.
 */
#include "core/debug_manager.h"

#include "engine/platform/install_source.h"

namespace kvx {

DebugManager* DebugManager::Instance = nullptr;

void DebugManager::RegisterType(TypeBuilder<DebugManager>& t) {
    t.Field("hudCanvases", &DebugManager::hudCanvases);
    t.Field("enableDebugMode", &DebugManager::enableDebugMode);
    t.Field("disablePauseIngame", &DebugManager::disablePauseIngame);
    t.Field("spectatorMode", &DebugManager::spectatorMode);
    t.Method("ToggleHUD", &DebugManager::ToggleHUD);
}

void DebugManager::Initialize() {
    Instance = this;
    // Must precede the test below, so that a store install drops the other two switches as well.
    if (IsStoreInstall()) enableDebugMode = false;
    if (!enableDebugMode) {
        disablePauseIngame = false;
        spectatorMode = false;
    }
}

void DebugManager::ToggleHUD() {
    for (Ref<Component>& c : hudCanvases)
        if (Component* canvas = c.Get()) canvas->SetEnabled(!canvas->Enabled());
}

void DebugManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

} // namespace kvx
