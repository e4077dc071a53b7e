/*
 * Draws the finished frame through a sharpening material whose two strengths depend on the screen
 * orientation. OnRenderImage makes the material on first use and reloads the strengths only when
 * the orientation changes, so an edit to the strength fields shows after the next change.
 */
#include "multiview/vyra_view_sharpening.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "multiview/log_util.h"
#include "multiview/screen_info.h"
#include "multiview/vyra_display.h"

namespace kvx::vyra {

void VyraViewSharpening::RegisterType(TypeBuilder<VyraViewSharpening>& t) {
    t.Field("_landscapeA", &VyraViewSharpening::_landscapeA);
    t.Field("_landscapeB", &VyraViewSharpening::_landscapeB);
    t.Field("_portraitA", &VyraViewSharpening::_portraitA);
    t.Field("_portraitB", &VyraViewSharpening::_portraitB);
}

void VyraViewSharpening::Start() {
    if (!Owner() || !Owner()->GetComponent<VyraDisplay>())
        LogUtil::Error(this, "HoloDisplay not found. ViewSharpening require HoloDiplay on same GameObject.");
}

void VyraViewSharpening::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    const int portrait = ScreenInfo::IsPortrait() ? 1 : 0;
    // The initial -1 matches neither orientation.
    if (!_material || portrait != _lastOrientation) {
        if (!_material) _material = Material::Make("Vyrascope/ViewSharpening");
        _material->SetFloat("_a", portrait ? _portraitA : _landscapeA);
        _material->SetFloat("_b", portrait ? _portraitB : _landscapeB);
        _lastOrientation = portrait;
    }
    if (!source) return;
    // Clamping keeps neighbour samples at the border from wrapping round to the opposite edge of
    // the frame.
    source->SetWrap(WrapMode::Clamp);
    if (Renderer* r = World::Get().FindModule<Renderer>()) r->Blit(source, destination, _material.get());
}

} // namespace kvx::vyra
