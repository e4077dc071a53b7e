/*
 * Looks the screen size up afresh on each call, trying the override, then the renderer, then the
 * input layer.
 */
#include "multiview/screen_info.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"

namespace kvx::vyra {

namespace {
glm::ivec2 gOverride{0, 0};

glm::ivec2 Size() {
    // Both sides must be above zero, so 800 x 0 counts as no override.
    if (gOverride.x > 0 && gOverride.y > 0) return gOverride;
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>(); r && r->Context()) return {r->ScreenWidth(), r->ScreenHeight()};
    return {Input::Get().ScreenWidth(), Input::Get().ScreenHeight()};
}
} // namespace

int ScreenInfo::Width() { return Size().x; }
int ScreenInfo::Height() { return Size().y; }
void ScreenInfo::OverrideSize(int width, int height) { gOverride = {width, height}; }

} // namespace kvx::vyra
