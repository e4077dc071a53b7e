/*
 * Draws the chosen preview from the renderer's overlay event, which is hooked while the component
 * is enabled. Update handles the keys and sets the mode and direction; Draw reads them and picks
 * the drawing path. For a direction, the screen is read back, split by the emulator with the
 * current state's layout, uploaded as a texture and stretched over the window.
 */
#include "multiview/panel_preview.h"

#include <algorithm>
#include <cstring>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/render_context.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "multiview/log_util.h"
#include "multiview/panel_emulator.h"
#include "multiview/vyra_display.h"

namespace kvx::vyra {

void VyraPanelPreview::OnEnable() {
    if (Renderer* r = World::Get().FindModule<Renderer>()) overlayHook = r->onOverlay.Add([this] { Draw(); });
}

void VyraPanelPreview::OnDisable() {
    // The callback holds a bare this pointer, so it must not outlive the component. A handle of 0
    // means nothing was hooked, as when no renderer was found.
    if (Renderer* r = World::Get().FindModule<Renderer>(); r && overlayHook) r->onOverlay.Remove(overlayHook);
    overlayHook = 0;
}

void VyraPanelPreview::Update() {
    Input& in = Input::Get();
    if (in.GetKeyDown(Key::F8)) {
        mode = Mode((int(mode) + 1) % 3);
        static const char* kNames[] = {"the combined frame", "the view tiles", "one viewing direction"};
        LogUtil::Warning(this, "Preview: {0}", kNames[int(mode)]);
    }
    if (mode != Mode::Direction) return;
    int step = 0;
    if (in.GetKeyDown(Key::Right) || in.GetKeyDown(Key::PageDown)) step = 1;
    // Checked second, so a step back wins when both directions are pressed in one frame.
    if (in.GetKeyDown(Key::Left) || in.GetKeyDown(Key::PageUp)) step = -1;
    if (step == 0 || VyraDisplay::InstanceIsNull() || !VyraDisplay::Instance()->CurrentState()) return;
    const int n = std::max(1, VyraDisplay::Instance()->CurrentState()->GetViewsCount());
    // Wraps both ways, since % keeps the sign in C++: with n = 8, stepping back from 0 gives -1,
    // then 7.
    direction = ((direction + step) % n + n) % n;
    LogUtil::Warning(this, "Preview: direction {0} of {1}", direction, n);
}

void VyraPanelPreview::Fit(const Texture& t, int screenW, int screenH) {
    const float scale = std::min(float(screenW) / float(t.Width()), float(screenH) / float(t.Height()));
    const glm::vec2 size(float(t.Width()) * scale, float(t.Height()) * scale);
    const glm::vec2 min((float(screenW) - size.x) * 0.5f, (float(screenH) - size.y) * 0.5f);
    draw.SetTexture(&t);
    draw.AddQuad(min, min + size, {0.0f, 1.0f}, {1.0f, 0.0f}, Color::White());
}

void VyraPanelPreview::DrawTiles(int w, int h) {
    VyraDisplay* d = VyraDisplay::Instance();
    const glm::ivec2 grid = glm::max(d->CurrentState()->ViewGrid(), glm::ivec2(1));
    const glm::vec2 cell(float(w) / float(grid.x), float(h) / float(grid.y));
    draw.Begin(w, h);
    for (int k = 0; k < grid.x * grid.y; ++k) {
        auto t = d->TexturePool().GetTexture(k);
        if (!t) continue;
        t->Resolve();
        const int c = k % grid.x, r = k / grid.x;
        // In a 4 x 2 grid on 1920 x 1080, k = 5 is column 1, row 1, so its corner is (480, 0), in
        // the upper row.
        const glm::vec2 min(float(c) * cell.x, float(grid.y - 1 - r) * cell.y);   // row 0 at the bottom
        draw.SetTexture(t.get());
        draw.AddQuad(min, min + cell - glm::vec2(2.0f), {0.0f, 1.0f}, {1.0f, 0.0f}, Color::White());
    }
    draw.End();
}

void VyraPanelPreview::DrawDirection(int w, int h) {
    Renderer* r = World::Get().FindModule<Renderer>();
    RenderContext* ctx = r ? r->Context() : nullptr;
    InterlaceLayout layout;
    std::string why;
    // The reason is dropped: when the state does not interlace, the combined frame simply stays on
    // screen.
    if (!ctx || !LayoutOfDisplay(*VyraDisplay::Instance(), w, h, &layout, &why)) return;
    // Must run before the quad is drawn, or the emulator would get the preview instead of the
    // interlaced frame.
    if (!ctx->ReadScreenPixels(&pixels)) return;
    frame.width = w;
    frame.height = h;
    frame.rgba.swap(pixels);
    directions = EmulateDirections(layout, frame);
    // Hands the buffer back without copying, ahead of the early returns, so the next read can
    // reuse its memory.
    frame.rgba.swap(pixels);
    if (directions.empty()) return;
    // SetDirection stores its value unchecked, so it is clamped here: 9 with eight pictures shows
    // picture 7.
    const Image& v = directions[size_t(std::clamp(direction, 0, int(directions.size()) - 1))];
    if (v.Empty()) return;
    if (!view || view->Width() != v.width || view->Height() != v.height) {
        view = Texture::FromPixels(v.width, v.height, v.rgba.data());
        // Point filtering keeps neighbouring pixels from blending when the small view is
        // stretched.
        if (view) view->SetFilter(FilterMode::Point);
    } else {
        view->Update(0, 0, v.width, v.height, v.rgba.data());
    }
    if (!view) return;
    draw.Begin(w, h);
    // The view is about 1/gx as wide and 1/gy as high as the frame: stretched back to the frame's shape.
    draw.SetTexture(view.get());
    draw.AddQuad({0.0f, 0.0f}, {float(w), float(h)}, {0.0f, 1.0f}, {1.0f, 0.0f}, Color::White());
    draw.End();
}

void VyraPanelPreview::Draw() {
    // Both drawing paths use the display and its state without checking them, so they rely on this
    // test.
    if (mode == Mode::Combined || VyraDisplay::InstanceIsNull() || !VyraDisplay::Instance()->CurrentState()) return;
    Renderer* r = World::Get().FindModule<Renderer>();
    if (!r) return;
    const int w = r->ScreenWidth(), h = r->ScreenHeight();
    if (mode == Mode::Tiles) DrawTiles(w, h);
    else DrawDirection(w, h);
}

} // namespace kvx::vyra
