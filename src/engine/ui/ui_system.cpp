/*
 * Turns each root canvas's hierarchy into a flat draw list, then draws from that list and
 * hit-tests against it. UpdateCanvas clears the list and Walk refills it in hierarchy order with
 * the clip, alpha and raycast state each graphic inherits. DrawCanvas reads it forwards and
 * Raycast backwards, so the graphic drawn last is hit first. UpdateCanvas must therefore run
 * before either, and a later pass at another size replaces what both see. The canvases stay sorted
 * in drawing order, and one Draw2D serves the overlay and single-canvas paths.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/render_context.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

namespace {
constexpr glm::vec2 kFallbackScreen{1280.0f, 720.0f};

// The upright box around the four corners in screen pixels. A rotated mask therefore clips to its
// bounding box, not to its tilted edges.
Rect ScreenBounds(const RectTransform& rt, const Canvas& canvas) {
    glm::vec2 c[4];
    rt.GetCanvasCorners(c);
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (auto& p : c) {
        const glm::vec2 s = canvas.CanvasToScreen(p);
        lo = glm::min(lo, s);
        hi = glm::max(hi, s);
    }
    return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Rects that do not meet give a size of zero, not a negative one: x spans 0..10 and 20..30 give x0
// = 20, x1 = 10 and width 0, which Contains rejects for every point.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The left and top edges are inside, the right and bottom ones outside, so two rects sharing an
// edge do not both claim a point on it.
bool Contains(const Rect& r, const glm::vec2& p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}
} // namespace

UiSystem::UiSystem() : world(&World::Get()) {
    renderer = &world->Module<Renderer>();
    overlayHook = renderer->onOverlay.Add([this] { DrawOverlayNow(); });
}

UiSystem::~UiSystem() {
    // The renderer is made before this module, so it is deleted after it and still here.
    if (renderer) renderer->onOverlay.Remove(overlayHook);
}

UiSystem& UiSystem::Get() { return World::Get().Module<UiSystem>(); }

glm::vec2 UiSystem::ScreenSize() const {
    if (Input* in = world->FindModule<Input>(); in && in->ScreenWidth() > 0 && in->ScreenHeight() > 0)
        return {static_cast<float>(in->ScreenWidth()), static_cast<float>(in->ScreenHeight())};
    if (renderer && renderer->Context() && renderer->ScreenWidth() > 0)
        return {static_cast<float>(renderer->ScreenWidth()), static_cast<float>(renderer->ScreenHeight())};
    return kFallbackScreen;
}

// Canvases ------------------------------------------------------------------------

void UiSystem::AddCanvas(Canvas* canvas) {
    if (Data(canvas)) return;
    // Held by pointer, so the address Data returns stays good while the vector grows or is sorted.
    auto d = std::make_unique<CanvasData>();
    d->canvas = canvas;
    d->items.reserve(64);
    canvases.push_back(std::move(d));
    SortCanvases();
}

void UiSystem::RemoveCanvas(Canvas* canvas) {
    std::erase_if(canvases, [canvas](const std::unique_ptr<CanvasData>& d) { return d->canvas == canvas; });
}

UiSystem::CanvasData* UiSystem::Data(const Canvas* canvas) {
    for (auto& d : canvases)
        if (d->canvas == canvas) return d.get();
    return nullptr;
}

const UiSystem::CanvasData* UiSystem::Data(const Canvas* canvas) const {
    for (const auto& d : canvases)
        if (d->canvas == canvas) return d.get();
    return nullptr;
}

void UiSystem::SortCanvases() {
    // Insertion sort: few canvases, usually already in order, no allocation.
    for (size_t i = 1; i < canvases.size(); ++i) {
        // Moves canvas i down past those that draw after it. Sorting orders 0, 5, 2 become 0, 2,
        // 5; with equal orders the canvas enabled earlier draws first, beneath the other.
        for (size_t j = i; j > 0; --j) {
            const Canvas* a = canvases[j - 1]->canvas;
            const Canvas* b = canvases[j]->canvas;
            const bool before = b->sortingOrder < a->sortingOrder ||
                                (b->sortingOrder == a->sortingOrder && b->EnableOrder() < a->EnableOrder());
            if (!before) break;
            std::swap(canvases[j - 1], canvases[j]);
        }
    }
}

void UiSystem::AddEventSystem(EventSystem* e) {
    // Removing first prevents duplicates and moves an event system added again to the back, where
    // it is the current one.
    RemoveEventSystem(e);
    eventSystems.push_back(e);
}

void UiSystem::RemoveEventSystem(EventSystem* e) { std::erase(eventSystems, e); }

EventSystem* UiSystem::CurrentEventSystem() const { return eventSystems.empty() ? nullptr : eventSystems.back(); }

// The pass ------------------------------------------------------------------------

void UiSystem::UpdateLayout() {
    SortCanvases();
    const glm::vec2 screen = ScreenSize();
    for (auto& d : canvases) {
        // A nested canvas is walked as part of its root's hierarchy, so a list left from when it
        // was a root itself is emptied.
        if (!d->canvas->IsRootCanvas()) {
            d->items.clear();
            continue;
        }
        UpdateCanvas(*d->canvas, d->canvas->TargetPixelSize(screen));
    }
}

void UiSystem::UpdateCanvas(Canvas& canvas, const glm::vec2& targetPixels) {
    CanvasData* d = Data(&canvas);
    if (!d) return;
    d->items.clear();
    d->clips.clear();
    d->pixels = targetPixels;
    // The scale is updated before Size is read and before Walk converts mask corners to screen
    // pixels.
    canvas.UpdateScale(targetPixels);
    SceneObject* o = canvas.Owner();
    auto* rt = o->GetComponent<RectTransform>();
    const glm::vec2 size = canvas.Size();
    // Canvas space has its origin at the centre: a size of 1280 x 720 gives a rect from (-640,
    // -360) to (640, 360).
    const Rect rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    if (rt) rt->SetComputed(rect, glm::mat3(1.0f));
    Walk(o, rt, rect, glm::mat3(1.0f), -1, GroupState{}, *d, true);
}

// Visits an element before its children, which gives the drawing order. `clip` and `group` are
// passed by value, so what an element changes reaches its descendants but not its siblings.
void UiSystem::Walk(SceneObject* o, RectTransform* rt, const Rect& rect, const glm::mat3& m, int clip,
                    GroupState group, CanvasData& d, bool isRoot) {
    if (rt) {
        const RectTransform::Parts& parts = rt->GetParts();
        // A disabled nested canvas hides its whole subtree.
        if (!isRoot && parts.canvas && !parts.canvas->IsActiveAndEnabled()) return;
        if (CanvasGroup* g = parts.group; g && g->IsActiveAndEnabled()) {
            // The reset comes before this group's own values are applied. Alpha 0.5 inside a group
            // of 0.5 gives 0.25, or 0.5 when parents are ignored.
            if (g->ignoreParentGroups) group = GroupState{};
            group.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
            group.interactable = group.interactable && g->interactable;
            group.blocksRaycasts = group.blocksRaycasts && g->blocksRaycasts;
        }
        rt->SetGroupInteractable(group.interactable);
        // Added before the mask below changes `clip`: an element's own graphic is clipped by its
        // ancestors' masks, not by its own.
        if (parts.graphic && parts.graphic->IsActiveAndEnabled())
            d.items.push_back({parts.graphic, rt, clip, group.alpha, group.blocksRaycasts});
        if (parts.mask && parts.mask->IsActiveAndEnabled()) {
            Rect r = ScreenBounds(*rt, *d.canvas);
            // Each stored clip is already narrowed by those around it, so one index per item is
            // enough.
            if (clip >= 0) r = Intersect(d.clips[static_cast<size_t>(clip)], r);
            d.clips.push_back(r);
            clip = static_cast<int>(d.clips.size()) - 1;
        }
        // Must precede the loop below, which places the children from the values the layout group
        // sets.
        if (parts.layout && parts.layout->IsActiveAndEnabled()) parts.layout->Apply(*rt);
    }
    for (const auto& child : o->Children()) {
        SceneObject* c = child.get();
        if (!c->ActiveInHierarchy()) continue;
        auto* crt = c->GetComponent<RectTransform>();
        if (crt) {
            Rect r;
            glm::mat3 cm;
            const Transform* t = c->GetTransform();
            RectTransform::Place(*crt, rect, m, LocalRotationZ(*t), glm::vec2(t->LocalScale()), &r, &cm);
            crt->SetComputed(r, cm);
            Walk(c, crt, r, cm, clip, group, d, false);
        } else {
            // An object without a RectTransform is transparent to layout: rects below it are
            // placed as if they were direct children of the element above.
            Walk(c, nullptr, rect, m, clip, group, d, false);
        }
    }
}

// Drawing -----------------------------------------------------------------------------

void UiSystem::DrawCanvas(Canvas& canvas, UiDrawTarget& target) {
    const CanvasData* d = Data(&canvas);
    if (!d) return;
    UiDrawContext ctx(target, d->pixels, canvas.ScaleFactor());
    // Matches the unclipped state that the end of this function leaves on the target. The clip is
    // then set again just when it differs from the previous item's.
    int clip = -1;
    for (const Item& item : d->items) {
        // A graphic a previous one's Draw disabled is skipped, not drawn stale.
        if (!item.graphic->IsActiveAndEnabled()) continue;
        if (item.clip != clip) {
            clip = item.clip;
            target.SetClipRect(clip >= 0 ? &d->clips[static_cast<size_t>(clip)] : nullptr);
        }
        const glm::vec2 size = item.rect->Size();
        // The graphic hears of a new size right before it draws, and not again until the size
        // changes.
        if (size != item.graphic->lastDrawnSize) {
            item.graphic->lastDrawnSize = size;
            item.graphic->OnRectChanged();
        }
        ctx.SetTransform(item.rect->LocalToCanvas());
        ctx.SetAlpha(item.alpha);
        ctx.SetMaterial(item.graphic->GetMaterial());
        // Cleared so that a texture set by the previous graphic does not carry over.
        ctx.SetTexture(nullptr);
        item.graphic->Draw(ctx);
        ++lastDrawn;
    }
    target.SetClipRect(nullptr);
    target.SetMaterial(nullptr);
}

void UiSystem::DrawOverlays(UiDrawTarget& target, const glm::vec2& screen) {
    SortCanvases();
    lastDrawn = 0;
    for (auto& d : canvases) {
        Canvas* c = d->canvas;
        if (!c->IsRootCanvas() || c->renderMode != CanvasRenderMode::ScreenSpaceOverlay) continue;
        // Laid out again for the size being drawn, which may differ from the one UpdateLayout
        // used. Raycast then answers from this newer list.
        UpdateCanvas(*c, screen);
        DrawCanvas(*c, target);
    }
}

void UiSystem::DrawOverlayNow() {
    if (!renderer || !renderer->Context() || canvases.empty()) return;
    if (!draw) draw = std::make_unique<Draw2D>();
    const int w = renderer->ScreenWidth(), h = renderer->ScreenHeight();
    draw->Begin(w, h);
    Draw2DTarget target(*draw);
    DrawOverlays(target, {static_cast<float>(w), static_cast<float>(h)});
    draw->End();
}

void UiSystem::DrawCameraCanvas(Canvas* canvas) {
    if (!renderer || !renderer->Context() || !canvas->IsRootCanvas()) return;
    const glm::vec2 px = canvas->TargetPixelSize(
        {static_cast<float>(renderer->ScreenWidth()), static_cast<float>(renderer->ScreenHeight())});
    RenderCanvas(*canvas, canvas->TargetTexture(), static_cast<int>(px.x), static_cast<int>(px.y));
}

// Returns false without drawing when there is no current context, the size is not positive or the
// canvas is not registered.
bool UiSystem::RenderCanvas(Canvas& canvas, RenderTexture* target, int width, int height) {
    if (!RenderContext::Current() || width <= 0 || height <= 0 || !Data(&canvas)) return false;
    if (!draw) draw = std::make_unique<Draw2D>();
    // Replaces the canvas's rects and draw list with ones for this size, and they stay until its
    // next pass.
    UpdateCanvas(canvas, {static_cast<float>(width), static_cast<float>(height)});
    draw->Begin(width, height, target);
    Draw2DTarget t(*draw);
    DrawCanvas(canvas, t);
    draw->End();
    return true;
}

// Hit testing -------------------------------------------------------------------------------

Graphic* UiSystem::Raycast(const glm::vec2& p) const {
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        const CanvasData& d = **it;
        // Canvases drawn into a texture are not on the screen: pointers do not reach them.
        if (!d.canvas->IsActiveAndEnabled() || !d.canvas->IsRootCanvas() || d.canvas->TargetTexture()) continue;
        // HitTest works in the element's own space, reached through canvas space, while the clips
        // are in screen pixels and are tested against `p` directly.
        const glm::vec2 canvasPoint = d.canvas->ScreenToCanvas(p);
        for (auto g = d.items.rbegin(); g != d.items.rend(); ++g) {
            Graphic* graphic = g->graphic;
            // Group alpha plays no part here: a group faded to 0 lets pointers through when its
            // blocksRaycasts is off.
            if (!graphic->raycastTarget || !g->blocksRaycasts || !graphic->IsActiveAndEnabled()) continue;
            if (g->clip >= 0 && !Contains(d.clips[static_cast<size_t>(g->clip)], p)) continue;
            // A miss goes on to the graphics beneath, then to the canvases below.
            if (graphic->HitTest(g->rect->CanvasToLocalPoint(canvasPoint))) return graphic;
        }
    }
    return nullptr;
}

} // namespace kvx
