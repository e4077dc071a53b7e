/*
 * Holds the process's one table of service pointers and adds two frame callbacks that look each
 * pointer up on every run, so a service set or nulled later counts from the next frame.
 */
#include "engine/platform/services.h"

#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/platform/cloud_store.h"
#include "engine/platform/game_service.h"
#include "engine/platform/share_sheet.h"

namespace kvx {

PlatformServices& Services() {
    static PlatformServices s;
    return s;
}

void AttachServicesToWorld(World& world) {
    // world is captured by reference and must outlive this callback.
    world.preUpdate.Add([&world] {
        if (ICloudKeyValueStore* c = Services().cloud) c->Poll(world.time.realtimeSinceStartup);
        if (IGameService* g = Services().gameService) g->Poll();
        if (IShareSheet* s = Services().shareSheet) s->Poll();
    });
    world.endOfFrame.Add([] {
        if (Settings* s = Services().settings) s->EndFrame();
        if (ICloudKeyValueStore* c = Services().cloud) c->Flush();
    });
}

} // namespace kvx
