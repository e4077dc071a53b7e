// DebugManager: the switchboard of the debug tools.
#pragma once

#include <vector>

#include "core/manager.h"

namespace kvx {

class DebugManager : public Manager {
public:
    static DebugManager* Instance;

    std::vector<Ref<Component>> hudCanvases;   // the canvases of the in-run display
    bool enableDebugMode = false;              // master switch; forced off in a store install
    bool disablePauseIngame = false;           // the run does not pause on focus loss
    bool spectatorMode = false;                // the player ignores obstacles and gaps

    void Initialize() override;
    void ToggleHUD();                          // flips the enabled state of every HUD canvas
    void OnDestroy() override;

    static void RegisterType(TypeBuilder<DebugManager>& t);
};

} // namespace kvx
