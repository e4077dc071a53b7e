// RectTransform: the rectangle a UI element occupies inside its parent's.
//
// Canvas space: units of the canvas (screen pixels divided by the canvas's
// scale factor), origin at the canvas centre, +y up. An element's local space
// has its origin at its pivot; its rect is (-pivot * size, size).
//
// Placement, the usual anchor model:
//   anchor corners  parentRect.min + anchorMin * parentSize, and the same for anchorMax
//   size            (anchorMax - anchorMin) * parentSize + sizeDelta
//   pivot position  anchorMinCorner + (anchorMaxCorner - anchorMinCorner) * pivot + anchoredPosition
// then the object's Transform adds its local rotation about z and its local x/y
// scale around the pivot (so animated scale and spin work as expected). The
// Transform's local position is not used: UI elements move by anchoredPosition.
//
// The computed rect and matrix are refreshed by the UI pass each frame
// (UiSystem::UpdateLayout, before event routing and before drawing) and by
// Recalculate() on demand. Objects under a canvas without a RectTransform
// fill their parent's rect.
//
//   GetRect()            local rect, canvas units, y up                     O(1), cached
//   LocalToCanvas()      2D affine matrix local -> canvas space              O(1), cached
//   GetCanvasCorners()   the four corners in canvas space
//   GetWorldCorners()    the four corners in screen pixels (y down)
//   Recalculate()        recomputes this element and its ancestors now      O(depth)
#pragma once

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw2d.h"

namespace kvx {

class Canvas;
class Graphic;
class LayoutGroup;
class LayoutElement;
class RectMask2D;
class CanvasGroup;
class SceneObject;

// Corner order of GetCanvasCorners / GetWorldCorners.
enum RectCorner { kCornerBottomLeft = 0, kCornerTopLeft = 1, kCornerTopRight = 2, kCornerBottomRight = 3 };

class RectTransform final : public Component {
public:
    // Designer data ---------------------------------------------------------
    glm::vec2 anchorMin{0.5f, 0.5f};      // fraction of the parent's rect, (0,0) = bottom-left
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};          // fraction of the own rect
    glm::vec2 anchoredPosition{0.0f};     // canvas units from the anchor reference to the pivot
    glm::vec2 sizeDelta{100.0f, 100.0f};  // canvas units added to the anchored size

    static void RegisterType(TypeBuilder<RectTransform>& t);

    // Results -------------------------------------------------------------
    Rect GetRect() const { return rect; }                       // x, y: bottom-left relative to the pivot
    glm::vec2 Size() const { return {rect.width, rect.height}; }
    const glm::mat3& LocalToCanvas() const { return toCanvas; }
    glm::vec2 LocalToCanvasPoint(const glm::vec2& local) const;
    glm::vec2 CanvasToLocalPoint(const glm::vec2& canvasPoint) const;   // inverse; identity-safe for zero scale
    void GetCanvasCorners(glm::vec2 out[4]) const;              // RectCorner order
    void GetWorldCorners(glm::vec2 out[4]) const;               // screen pixels, y down, RectCorner order
    glm::vec2 ScreenCenter() const;                             // centre of the rect in screen pixels
    Canvas* RootCanvas() const;                                 // the outermost canvas above (or on) this object

    // Recomputes the rect and matrix of this element and its ancestors from their
    // current values, without running layout groups.
    void Recalculate();

    // Helpers for code that places elements ------------------------------------
    // Anchors at the parent's top-left, placed `inset` from that edge along the axis with `size`.
    void SetInsetAndSizeFromParentTopLeft(int axis, float inset, float size);

    // The placement math, shared by the UI pass: a child's local rect and
    // local-to-canvas matrix from its parent's. `localRotationZ` is radians.
    static void Place(const RectTransform& child, const Rect& parentRect, const glm::mat3& parentToCanvas,
                      float localRotationZ, const glm::vec2& localScale, Rect* outRect, glm::mat3* outToCanvas);

    // UI pass plumbing -------------------------------------------------------
    void SetComputed(const Rect& r, const glm::mat3& m) { rect = r; toCanvas = m; }
    // The UI components on this object, found once and again when the component list changes.
    struct Parts {
        Graphic* graphic = nullptr;
        LayoutGroup* layout = nullptr;
        Canvas* canvas = nullptr;
        RectMask2D* mask = nullptr;
        LayoutElement* element = nullptr;
        CanvasGroup* group = nullptr;
    };
    const Parts& GetParts();
    // What the enclosing canvas groups allowed at the last pass.
    bool GroupsAllowInteraction() const { return groupInteractable; }
    void SetGroupInteractable(bool v) { groupInteractable = v; }

private:
    Rect rect{-50.0f, -50.0f, 100.0f, 100.0f};
    glm::mat3 toCanvas{1.0f};
    Parts parts;
    bool groupInteractable = true;
    size_t partsComponentCount = static_cast<size_t>(-1);
    Ref<Component> partsCheck[6];                              // the parts as refs: a destroyed one forces a refresh
};

// The rotation about z of a Transform's local rotation, radians.
float LocalRotationZ(const Transform& t);

} // namespace kvx
