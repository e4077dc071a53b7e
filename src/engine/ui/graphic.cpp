/*
 * Turns UI geometry from an element's local space into screen pixels and passes it to a draw
 * target, and gives graphics their default hit test, rect and material lookup. Each Add call maps
 * its points through the current matrix, then the canvas scale, and multiplies the group alpha
 * into the colour before the target sees it. Transform, alpha, texture and clip are therefore
 * state that must be set before the geometry they affect. Clip rects bypass the matrix: they
 * arrive in screen pixels and nest as a stack.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/render_context.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

// Draw2DTarget ---------------------------------------------------------------

void Draw2DTarget::SetTexture(const Texture* texture) { draw.SetTexture(texture); }
void Draw2DTarget::SetMaterial(const Material* material) { draw.SetMaterial(material); }
void Draw2DTarget::SetClipRect(const Rect* clip) {
    if (clip)
        draw.SetClipRect(*clip);
    else
        draw.ClearClipRect();
}
void Draw2DTarget::AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color) {
    draw.AddQuad(corners, uvs, color);
}
void Draw2DTarget::AddTriangle(const glm::vec2 p[3], const glm::vec2 uv[3], const Color& color) {
    const Color colors[3] = {color, color, color};
    draw.AddTriangle(p, uv, colors);
}

// UiDrawContext ----------------------------------------------------------------

UiDrawContext::UiDrawContext(UiDrawTarget& t, const glm::vec2& screenSize, float scaleFactor)
    : target(t), screen(screenSize), scale(scaleFactor) {
    target.SetClipRect(nullptr);
    SetTransform(glm::mat3(1.0f));
}

// Rotation does not change the column's length, so it leaves pixelsPerUnit alone. An element
// scaled (2, 3) on a canvas at 1.5 gives 3.
void UiDrawContext::SetTransform(const glm::mat3& m) {
    localToCanvas = m;
    // The length of the local x axis in pixels: uniform scales are exact, others give the x one.
    pixelsPerUnit = glm::length(glm::vec2(m[0])) * scale;
}

glm::vec2 UiDrawContext::CanvasToScreen(const glm::vec2& p) const {
    // The canvas origin is the screen centre and y flips: at 800x600 and scale 2, (10, 20) becomes
    // (420, 260).
    return {screen.x * 0.5f + p.x * scale, screen.y * 0.5f - p.y * scale};
}

glm::vec2 UiDrawContext::ToScreen(const glm::vec2& local) const {
    return CanvasToScreen(glm::vec2(localToCanvas * glm::vec3(local, 1.0f)));
}

void UiDrawContext::SetTexture(const Texture* texture) { target.SetTexture(texture); }
void UiDrawContext::SetMaterial(const Material* material) { target.SetMaterial(material); }

void UiDrawContext::AddRect(const Rect& r, const glm::vec2& uvMin, const glm::vec2& uvMax, const Color& color) {
    // Local y points up, so r.y + r.height is the top edge and the corners start at the top-left
    // as the target expects.
    const glm::vec2 corners[4] = {ToScreen({r.x, r.y + r.height}), ToScreen({r.x + r.width, r.y + r.height}),
                                  ToScreen({r.x + r.width, r.y}), ToScreen({r.x, r.y})};
    const glm::vec2 uvs[4] = {{uvMin.x, uvMax.y}, uvMax, {uvMax.x, uvMin.y}, uvMin};
    target.AddQuad(corners, uvs, Apply(color));
}

void UiDrawContext::AddQuad(const glm::vec2 local[4], const glm::vec2 uvs[4], const Color& color) {
    // RectCorner order (bl, tl, tr, br) to the target's (tl, tr, br, bl).
    const glm::vec2 corners[4] = {ToScreen(local[1]), ToScreen(local[2]), ToScreen(local[3]), ToScreen(local[0])};
    // The uvs need the same rotation as the corners, or the texture would turn by a quarter.
    const glm::vec2 u[4] = {uvs[1], uvs[2], uvs[3], uvs[0]};
    target.AddQuad(corners, u, Apply(color));
}

void UiDrawContext::AddTriangle(const glm::vec2 local[3], const glm::vec2 uvs[3], const Color& color) {
    const glm::vec2 p[3] = {ToScreen(local[0]), ToScreen(local[1]), ToScreen(local[2])};
    target.AddTriangle(p, uvs, Apply(color));
}

void UiDrawContext::PushClip(const Rect& r) {
    if (clipDepth == kMaxClipDepth) {
        // Counted rather than ignored, so that the matching PopClip does not remove a rect that an
        // outer mask still needs.
        ++clipOverflow;   // deeper masks than this clip to the deepest kept one
        return;
    }
    Rect c = r;
    if (clipDepth > 0) {
        const Rect& p = clip[clipDepth - 1];
        const float x0 = std::max(p.x, r.x), y0 = std::max(p.y, r.y);
        const float x1 = std::min(p.x + p.width, r.x + r.width), y1 = std::min(p.y + p.height, r.y + r.height);
        // Spans 0..100 and 80..130 leave 80..100, width 20. Disjoint rects would give a negative
        // size; clamped to zero, they stay empty for every deeper mask too.
        c = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clip[clipDepth++] = c;
    target.SetClipRect(&clip[clipDepth - 1]);
}

void UiDrawContext::PopClip() {
    // Pushes that were not stored are the innermost ones, so they are undone first and the
    // target's clip stays as it is.
    if (clipOverflow > 0) {
        --clipOverflow;
        return;
    }
    if (clipDepth == 0) return;
    --clipDepth;
    target.SetClipRect(clipDepth > 0 ? &clip[clipDepth - 1] : nullptr);
}

// Graphic ------------------------------------------------------------------------

void Graphic::Draw(UiDrawContext&) {}

bool Graphic::HitTest(const glm::vec2& p) const {
    const Rect r = GetRect();
    // All four edges count as inside, so a point on an edge shared by two rects hits both.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

RectTransform* Graphic::GetRectTransform() const { return GetComponent<RectTransform>(); }

Rect Graphic::GetRect() const {
    RectTransform* rt = GetRectTransform();
    return rt ? rt->GetRect() : Rect{};
}

const Material* Graphic::GetMaterial() const {
    if (materialOverride) return materialOverride.get();
    if (material.empty()) return nullptr;
    // The name is recorded whatever Load returns, so a failed load is not repeated until the name
    // changes. The early return below leaves it unrecorded, so a later call tries again.
    if (loadedMaterialName != material) {
        // Loading needs a render context; without one the default is used.
        if (!RenderContext::Current()) return nullptr;
        loadedMaterial = Material::Load(material);
        loadedMaterialName = material;
    }
    return loadedMaterial.get();
}

void Graphic::Awake() {
    if (Owner() && !Owner()->GetComponent<RectTransform>()) Owner()->AddComponent<RectTransform>();
}

} // namespace kvx
