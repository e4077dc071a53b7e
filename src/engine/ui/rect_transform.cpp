/*
 * Turns anchors, pivot and offsets into a local rect and a local-to-canvas matrix, and converts
 * points with them. Recalculate gathers the parent's values and lets Place do the arithmetic; the
 * point and corner methods only read the stored rect and toCanvas, so after changing a field,
 * refresh those before asking for positions. GetParts keeps a separate cache of the sibling UI
 * components, which has its own staleness test.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask.h"

namespace kvx {

void RectTransform::RegisterType(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
}

float LocalRotationZ(const Transform& t) {
    glm::quat q = t.LocalRotation();
    // An unrotated object gets exactly zero, with no trigonometry.
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) return 0.0f;
    // Measures where the local x axis ends up in the xy plane: a quarter turn about z sends
    // (1,0,0) to (0,1,0), and atan2(1, 0) gives pi/2.
    glm::vec3 x = q * glm::vec3(1.0f, 0.0f, 0.0f);
    return std::atan2(x.y, x.x);
}

void RectTransform::Place(const RectTransform& c, const Rect& parentRect, const glm::mat3& parentToCanvas,
                          float rotationZ, const glm::vec2& localScale, Rect* outRect, glm::mat3* outToCanvas) {
    const glm::vec2 pMin{parentRect.x, parentRect.y};
    const glm::vec2 pSize{parentRect.width, parentRect.height};
    // Example: parent rect (-100, -50, 200, 100), anchors (0,0) to (1,0.5), sizeDelta (-20,0),
    // centred pivot, no offset. The anchor corners are (-100,-50) and (100,0), size is (180,50),
    // the pivot lands at (0,-25) and outRect is (-90,-25,180,50).
    const glm::vec2 aMin = pMin + c.anchorMin * pSize;
    const glm::vec2 aMax = pMin + c.anchorMax * pSize;
    const glm::vec2 size = (c.anchorMax - c.anchorMin) * pSize + c.sizeDelta;
    const glm::vec2 pivotPos = aMin + (aMax - aMin) * c.pivot + c.anchoredPosition;
    *outRect = Rect{-c.pivot.x * size.x, -c.pivot.y * size.y, size.x, size.y};

    const float cs = std::cos(rotationZ), sn = std::sin(rotationZ);
    // Column-major: T(pivotPos) * R(rotationZ) * S(localScale).
    glm::mat3 local(1.0f);
    local[0] = glm::vec3(cs * localScale.x, sn * localScale.x, 0.0f);
    local[1] = glm::vec3(-sn * localScale.y, cs * localScale.y, 0.0f);
    local[2] = glm::vec3(pivotPos, 1.0f);
    *outToCanvas = parentToCanvas * local;
}

glm::vec2 RectTransform::LocalToCanvasPoint(const glm::vec2& local) const {
    return glm::vec2(toCanvas * glm::vec3(local, 1.0f));
}

glm::vec2 RectTransform::CanvasToLocalPoint(const glm::vec2& canvasPoint) const {
    const float det = glm::determinant(toCanvas);
    // A scale of zero on either axis makes the matrix impossible to invert, so only the
    // translation is undone and the result stays finite.
    if (std::fabs(det) < 1e-12f) return glm::vec2(canvasPoint.x - toCanvas[2].x, canvasPoint.y - toCanvas[2].y);
    return glm::vec2(glm::inverse(toCanvas) * glm::vec3(canvasPoint, 1.0f));
}

void RectTransform::GetCanvasCorners(glm::vec2 out[4]) const {
    // Corners are named in local space, before rotation: an element turned upside down has its
    // bottom-left corner at the top right.
    out[kCornerBottomLeft] = LocalToCanvasPoint({rect.x, rect.y});
    out[kCornerTopLeft] = LocalToCanvasPoint({rect.x, rect.y + rect.height});
    out[kCornerTopRight] = LocalToCanvasPoint({rect.x + rect.width, rect.y + rect.height});
    out[kCornerBottomRight] = LocalToCanvasPoint({rect.x + rect.width, rect.y});
}

void RectTransform::GetWorldCorners(glm::vec2 out[4]) const {
    GetCanvasCorners(out);
    Canvas* canvas = RootCanvas();
    // With no canvas above, the corners stay in canvas units.
    for (int i = 0; i < 4; ++i) out[i] = canvas ? canvas->CanvasToScreen(out[i]) : out[i];
}

glm::vec2 RectTransform::ScreenCenter() const {
    glm::vec2 c = LocalToCanvasPoint({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f});
    Canvas* canvas = RootCanvas();
    return canvas ? canvas->CanvasToScreen(c) : c;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    // No early exit: each canvas further up overwrites the last, which leaves the outermost.
    for (SceneObject* o = Owner(); o; o = o->Parent())
        if (Canvas* c = o->GetComponent<Canvas>()) found = c;
    return found;
}

void RectTransform::Recalculate() {
    SceneObject* o = Owner();
    if (!o) return;
    // The root canvas ends the recursion. Its rect is centred on the origin, and its own anchors
    // and sizeDelta are ignored.
    if (Canvas* c = o->GetComponent<Canvas>(); c && c->IsRootCanvas()) {
        const glm::vec2 size = c->Size();
        rect = Rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
        toCanvas = glm::mat3(1.0f);
        return;
    }
    // Kept when no ancestor has a RectTransform: anchors then add nothing, so the size is
    // sizeDelta and the pivot sits at anchoredPosition.
    Rect parentRect{0, 0, 0, 0};
    glm::mat3 parentMatrix(1.0f);
    // Walk up to the nearest ancestor with a RectTransform; objects in between fill their parent.
    for (SceneObject* p = o->Parent(); p; p = p->Parent()) {
        if (auto* prt = p->GetComponent<RectTransform>()) {
            // The parent must be brought up to date before its rect and matrix are copied. This
            // rewrites the ancestors' stored values too, but not those of siblings or children.
            prt->Recalculate();
            parentRect = prt->rect;
            parentMatrix = prt->toCanvas;
            break;
        }
    }
    const Transform* t = o->GetTransform();
    Place(*this, parentRect, parentMatrix, t ? LocalRotationZ(*t) : 0.0f,
          t ? glm::vec2(t->LocalScale()) : glm::vec2(1.0f), &rect, &toCanvas);
}

void RectTransform::SetInsetAndSizeFromParentTopLeft(int axis, float inset, float size) {
    // Axis is 0 for x or 1 for y; y points up, so the top edge is anchor 1.
    anchorMin[axis] = axis == 0 ? 0.0f : 1.0f;
    anchorMax[axis] = anchorMin[axis];
    sizeDelta[axis] = size;
    // Offsets run to the pivot, not the edge: with inset 10, size 40 and a centred pivot, x
    // becomes 30 and y becomes -30.
    anchoredPosition[axis] = axis == 0 ? inset + size * pivot.x : -inset - size * (1.0f - pivot.y);
}

const RectTransform::Parts& RectTransform::GetParts() {
    SceneObject* o = Owner();
    const size_t count = o ? o->Components().size() : 0;
    // The count starts at the largest size_t, so the first call does a scan.
    bool stale = count != partsComponentCount;
    const Component* raws[6] = {parts.graphic, parts.layout, parts.canvas, parts.mask, parts.element, parts.group};
    // Catches a destroyed part even when the component count is unchanged. The raw pointer is only
    // compared here, not dereferenced.
    for (int i = 0; i < 6 && !stale; ++i)
        if (raws[i] && partsCheck[i].Get() != raws[i]) stale = true;
    if (!stale) return parts;

    parts = Parts{};
    partsComponentCount = count;
    if (o) {
        for (const auto& c : o->Components()) {
            Component* raw = c.get();
            // The first component of each kind wins, and one that fills a slot skips the remaining
            // casts.
            if (!parts.graphic)
                if (auto* g = dynamic_cast<Graphic*>(raw)) { parts.graphic = g; continue; }
            if (!parts.layout)
                if (auto* l = dynamic_cast<LayoutGroup*>(raw)) { parts.layout = l; continue; }
            if (!parts.canvas)
                if (auto* cv = dynamic_cast<Canvas*>(raw)) { parts.canvas = cv; continue; }
            if (!parts.mask)
                if (auto* m = dynamic_cast<RectMask2D*>(raw)) { parts.mask = m; continue; }
            if (!parts.element)
                if (auto* e = dynamic_cast<LayoutElement*>(raw)) { parts.element = e; continue; }
            if (!parts.group)
                if (auto* g = dynamic_cast<CanvasGroup*>(raw)) parts.group = g;
        }
    }
    // Must be set together with parts; a ref that disagrees with its pointer would force a rescan
    // on the next call.
    partsCheck[0] = parts.graphic;
    partsCheck[1] = parts.layout;
    partsCheck[2] = parts.canvas;
    partsCheck[3] = parts.mask;
    partsCheck[4] = parts.element;
    partsCheck[5] = parts.group;
    return parts;
}

} // namespace kvx
