// Graphic: the base of every UI element that draws (Image, RawImage, Label),
// and UiDrawContext, what they draw with.
//
// A canvas draws its graphics in hierarchy order (parents before children,
// children in sibling order), so later ones cover earlier ones; the event
// system hits them in the reverse order. A graphic draws in its local space
// (canvas units, origin at its pivot, +y up, see rect_transform.h); the
// context maps that to screen pixels through the element's matrix and the
// canvas's scale factor, clips to the active masks, and hands the geometry to
// a UiDrawTarget: Draw2D in the game, a recorder in tests.
//
//   class Label : public Graphic {
//       void Draw(UiDrawContext& ctx) override {
//           ctx.SetTexture(atlas.get());
//           ctx.AddRect(glyphRect, uvMin, uvMax, DrawColor());   // per glyph
//       }
//   };
//
// Cost: a graphic's Draw runs once per frame while it is active, enabled and
// under an enabled canvas; adding geometry allocates nothing once the
// target's buffers have grown.
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw2d.h"

namespace kvx {

class Texture;
class Material;
class RectTransform;

// Where UI geometry goes. Positions are screen pixels, origin top-left, y down;
// texture coordinates follow GL ((0,0) bottom-left of the texture).
class UiDrawTarget {
public:
    virtual ~UiDrawTarget() = default;
    virtual void SetTexture(const Texture* texture) = 0;        // null: plain colour
    virtual void SetMaterial(const Material* material) = 0;     // null: the UI default
    virtual void SetClipRect(const Rect* clip) = 0;             // screen pixels; null: none
    // Corners top-left, top-right, bottom-right, bottom-left (as Draw2D).
    virtual void AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color) = 0;
    virtual void AddTriangle(const glm::vec2 p[3], const glm::vec2 uv[3], const Color& color) = 0;
};

// A UiDrawTarget that forwards to a Draw2D between its Begin and End.
class Draw2DTarget final : public UiDrawTarget {
public:
    explicit Draw2DTarget(Draw2D& d) : draw(d) {}
    void SetTexture(const Texture* texture) override;
    void SetMaterial(const Material* material) override;
    void SetClipRect(const Rect* clip) override;
    void AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color) override;
    void AddTriangle(const glm::vec2 p[3], const glm::vec2 uv[3], const Color& color) override;

private:
    Draw2D& draw;
};

class UiDrawContext {
public:
    // scaleFactor: screen pixels per canvas unit; screenSize: pixels of the area drawn.
    UiDrawContext(UiDrawTarget& target, const glm::vec2& screenSize, float scaleFactor);

    float ScaleFactor() const { return scale; }
    glm::vec2 ScreenSize() const { return screen; }

    // The element being drawn; the canvas sets it before each Draw.
    void SetTransform(const glm::mat3& localToCanvas);
    const glm::mat3& Transform() const { return localToCanvas; }
    // Screen pixels per local unit of the current element (its scale included):
    // the size to rasterise glyphs at.
    float PixelsPerUnit() const { return pixelsPerUnit; }
    glm::vec2 ToScreen(const glm::vec2& local) const;           // local -> screen pixels (y down)
    glm::vec2 CanvasToScreen(const glm::vec2& canvasPoint) const;

    // Geometry in the current element's local space ---------------------------
    void SetTexture(const Texture* texture);
    void SetMaterial(const Material* material);
    // An axis-aligned local rect; uvMin is the texture coordinate of its
    // bottom-left corner, uvMax of its top-right (GL convention).
    void AddRect(const Rect& local, const glm::vec2& uvMin, const glm::vec2& uvMax, const Color& color);
    // Any quad: local corners and their uvs in RectCorner order (bottom-left,
    // top-left, top-right, bottom-right).
    void AddQuad(const glm::vec2 local[4], const glm::vec2 uvs[4], const Color& color);
    void AddTriangle(const glm::vec2 local[3], const glm::vec2 uvs[3], const Color& color);

    // Clipping (rect masks): the intersection of every pushed rect, screen pixels.
    void PushClip(const Rect& screenRect);
    void PopClip();
    bool HasClip() const { return clipDepth > 0; }
    const Rect& ClipRect() const { return clip[clipDepth > 0 ? clipDepth - 1 : 0]; }

    // Alpha of the enclosing canvas groups, multiplied into every colour added.
    void SetAlpha(float a) { alpha = a; }
    float Alpha() const { return alpha; }

    UiDrawTarget& Target() { return target; }

    static constexpr int kMaxClipDepth = 8;

private:
    Color Apply(const Color& c) const { return {c.r, c.g, c.b, c.a * alpha}; }
    UiDrawTarget& target;
    glm::vec2 screen;
    float scale;
    glm::mat3 localToCanvas{1.0f};
    float pixelsPerUnit = 1.0f;
    float alpha = 1.0f;
    Rect clip[kMaxClipDepth];
    int clipDepth = 0;
    int clipOverflow = 0;
};

class Graphic : public Component {
public:
    // Designer data ---------------------------------------------------------
    Color color = Color::White();
    bool raycastTarget = true;            // false: pointers pass through to what lies below
    std::string material;                 // material file ("Materials/UIGlow"); empty: the UI default

    // Registers the fields every graphic has; derived types call it from their own RegisterType.
    template <typename T> static void RegisterGraphicFields(TypeBuilder<T>& t) {
        t.Field("color", &Graphic::color);
        t.Field("raycastTarget", &Graphic::raycastTarget);
        t.Field("material", &Graphic::material);
    }
    static void RegisterType(TypeBuilder<Graphic>& t) { RegisterGraphicFields(t); }

    // Drawing: called by the canvas with the context's transform set to this element.
    virtual void Draw(UiDrawContext& ctx);
    // Pointer hit in local space; the default is the rect. Only asked when raycastTarget is set.
    virtual bool HitTest(const glm::vec2& local) const;
    // Size layout groups give this element when they control it (canvas units);
    // negative components mean "no preference" (0 is used).
    virtual glm::vec2 PreferredSize() const { return {-1.0f, -1.0f}; }
    // Called before a Draw when the rect's size differs from the last drawn one.
    virtual void OnRectChanged() {}

    RectTransform* GetRectTransform() const;   // the object's; one is added at Awake if missing
    Rect GetRect() const;                      // local rect, canvas units

    // The material override: the one set in code, else the designer's file, else null.
    const Material* GetMaterial() const;
    void SetMaterial(std::shared_ptr<Material> value) { materialOverride = std::move(value); }

    // The tint of selectable states and toggles, multiplied into `color`; not designer data.
    Color Tint() const { return tint; }
    void SetTint(const Color& c) { tint = c; }
    Color DrawColor() const { return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a}; }

    void Awake() override;

    // UI pass plumbing: the last drawn rect size, for OnRectChanged.
    glm::vec2 lastDrawnSize{-1.0f, -1.0f};

private:
    std::shared_ptr<Material> materialOverride;
    mutable std::shared_ptr<Material> loadedMaterial;
    mutable std::string loadedMaterialName;
    Color tint = Color::White();
};

} // namespace kvx
