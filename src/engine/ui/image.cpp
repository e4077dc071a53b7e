/*
 * Turns a sprite or texture into quads and triangles over the element's rect. Image first picks
 * its sprite (override, then one set in code, then the named one), then draws either the whole
 * rect or the polygon that BuildFillGeometry cuts from it. RawImage does the same for a plain
 * texture and a chosen part of it. Both look up their resource lazily from const getters, so the
 * cached results are mutable and drawing and size queries share them.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/render_context.h"
#include "engine/render/texture.h"

namespace kvx {

namespace {

// Maps a point of the rect linearly to texture coordinates; a rect without width or height yields
// uvMin on that axis instead of dividing by zero.
glm::vec2 UvAt(const Rect& r, const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec2& p) {
    const float u = r.width != 0.0f ? (p.x - r.x) / r.width : 0.0f;
    const float v = r.height != 0.0f ? (p.y - r.y) / r.height : 0.0f;
    return {uvMin.x + (uvMax.x - uvMin.x) * u, uvMin.y + (uvMax.y - uvMin.y) * v};
}

// The point where the ray at `angle` from the centre leaves the rect, measured
// in the rect's square space (so the corners sit at odd multiples of 45°).
glm::vec2 BoundaryPoint(const Rect& r, float angle) {
    const float dx = std::cos(angle), dy = std::sin(angle);
    // Dividing by the larger component puts the point on the edge of a square of half-size 1. At
    // 30° (0.866, 0.5) becomes (1, 0.577): the right edge, 0.577 of the half-height above the
    // centre. The divisor can't be zero, as it is at least about 0.707.
    const float m = std::max(std::fabs(dx), std::fabs(dy));
    const glm::vec2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    return {c.x + dx / m * r.width * 0.5f, c.y + dy / m * r.height * 0.5f};
}

} // namespace

void BuildFillGeometry(const Rect& r, const glm::vec2& uvMin, const glm::vec2& uvMax, FillMethod method, int origin,
                       bool clockwise, float amount, FillGeometry* out) {
    out->count = 0;
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0.0f) return;
    auto add = [&](const glm::vec2& p) {
        out->points[out->count] = p;
        // Coordinates come from the full rect, so a partial fill crops the sprite instead of
        // squeezing it.
        out->uvs[out->count] = UvAt(r, uvMin, uvMax, p);
        ++out->count;
    };
    if (method == FillMethod::Horizontal || method == FillMethod::Vertical) {
        float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
        if (method == FillMethod::Horizontal) {
            // The edge at the origin stays and the other one moves: a 200 wide bar at 0.25 from
            // origin 1 covers 150 to 200.
            if (origin == 1) x0 = x1 - r.width * amount;
            else x1 = x0 + r.width * amount;
        } else {
            if (origin == 1) y0 = y1 - r.height * amount;
            else y1 = y0 + r.height * amount;
        }
        // RectCorner order: bottom-left, top-left, top-right, bottom-right.
        add({x0, y0});
        add({x0, y1});
        add({x1, y1});
        add({x1, y0});
        return;
    }
    // Radial 360: a fan from the centre, from the origin's direction through the
    // corners passed on the way, to the end angle.
    constexpr float kPi = std::numbers::pi_v<float>;
    static constexpr float kOriginAngle[4] = {-kPi / 2, 0.0f, kPi / 2, kPi};   // bottom, right, top, left
    const float start = kOriginAngle[std::clamp(origin, 0, 3)];
    const float sign = clockwise ? -1.0f : 1.0f;
    const float sweep = amount * 2.0f * kPi;
    add({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    add(BoundaryPoint(r, start));
    // Corners lie at pi/4 + k*pi/2. Walk the ones strictly inside the sweep.
    const float firstK = clockwise ? std::ceil((start - kPi / 4) / (kPi / 2)) - 1.0f
                                   : std::floor((start - kPi / 4) / (kPi / 2)) + 1.0f;
    // Clockwise from the top, firstK is 0, the top-right corner at 45°. An amount of 0.25 passes
    // only that corner, giving centre, top middle, corner and right middle. A full turn passes
    // four corners, so at most seven points are written, within kMaxPoints.
    for (int i = 0; i < 4; ++i) {
        const float corner = kPi / 4 + (firstK + sign * static_cast<float>(i)) * (kPi / 2);
        const float travelled = (corner - start) * sign;
        // The tolerance drops a corner that coincides with the start or end point: at 0.125 from
        // the top the end point is the corner itself, and adding both would make an empty
        // triangle.
        if (travelled <= 1e-5f || travelled >= sweep - 1e-5f) break;
        add(BoundaryPoint(r, corner));
    }
    add(BoundaryPoint(r, start + sign * sweep));
}

float FillGeometryArea(const FillGeometry& g) {
    float area = 0.0f;
    for (int i = 1; i + 1 < g.count; ++i) {
        const glm::vec2 a = g.points[i] - g.points[0], b = g.points[i + 1] - g.points[0];
        // Half the cross product is one fan triangle's area; the absolute value makes the winding
        // irrelevant.
        area += std::fabs(a.x * b.y - a.y * b.x) * 0.5f;
    }
    return area;
}

// Image ------------------------------------------------------------------------------

void Image::RegisterType(TypeBuilder<Image>& t) {
    RegisterGraphicFields(t);
    t.Field("sprite", &Image::sprite);
    t.Field("imageType", &Image::type);   // "type" names the component in scene data
    t.Field("fillMethod", &Image::fillMethod);
    t.Field("fillOrigin", &Image::fillOrigin);
    t.Field("fillAmount", &Image::fillAmount);
    t.Field("fillClockwise", &Image::fillClockwise);
    t.Field("preserveAspect", &Image::preserveAspect);
}

void Image::SetSprite(std::shared_ptr<const Sprite> value) {
    resolved = std::move(value);
    spriteSetInCode = true;
    // Remembers the name in force now, so that ResolveSprite can tell when it is changed later. A
    // null sprite set here also holds, and shows the plain colour.
    resolvedName = sprite;
}

void Image::ResolveSprite() const {
    if (spriteSetInCode && resolvedName == sprite) return;   // a sprite set in code holds until the name changes
    World* w = World::TryGet();
    if (!w) return;
    SpriteAtlas& atlas = w->Module<SpriteAtlas>();
    // The version is compared too, because a name that resolved one way may resolve differently
    // once the atlas has changed.
    if (!spriteSetInCode && resolvedName == sprite && resolvedVersion == atlas.Version()) return;
    spriteSetInCode = false;
    resolvedName = sprite;
    resolved = sprite.empty() ? nullptr : atlas.Resolve(sprite);
    resolvedVersion = atlas.Version();   // after Resolve, which may have added a texture sprite
}

const Sprite* Image::GetSprite() const {
    ResolveSprite();
    return resolved.get();
}

const Sprite* Image::ActiveSprite() const { return overrideSprite ? overrideSprite.get() : GetSprite(); }

glm::vec2 Image::PreferredSize() const {
    const Sprite* s = ActiveSprite();
    return s ? s->size : glm::vec2(-1.0f);
}

void Image::Draw(UiDrawContext& ctx) {
    const Sprite* s = ActiveSprite();
    Rect r = GetRect();
    const glm::vec2 uvMin = s ? s->uvMin : glm::vec2(0.0f), uvMax = s ? s->uvMax : glm::vec2(1.0f);
    ctx.SetTexture(s ? s->texture.get() : nullptr);
    const Color c = DrawColor();
    if (type == ImageType::Simple) {
        if (preserveAspect && s && s->size.x > 0.0f && s->size.y > 0.0f && r.width > 0.0f && r.height > 0.0f) {
            const float aspect = s->size.x / s->size.y;
            // A 100x50 sprite has aspect 2. In a 300x100 rect it is limited by height and becomes
            // 200 wide, moved in by 50; in a 100x100 rect it is limited by width and becomes 50
            // high, moved up by 25.
            if (r.width / r.height > aspect) {
                const float w = r.height * aspect;
                r.x += (r.width - w) * 0.5f;
                r.width = w;
            } else {
                const float h = r.width / aspect;
                r.y += (r.height - h) * 0.5f;
                r.height = h;
            }
        }
        ctx.AddRect(r, uvMin, uvMax, c);
        return;
    }
    FillGeometry g;
    BuildFillGeometry(r, uvMin, uvMax, fillMethod, fillOrigin, fillClockwise, fillAmount, &g);
    // The count alone can't tell a bar from a radial fill, which also has four points when it
    // passes one corner; only the bar's points are in the order AddQuad expects.
    if (g.count == 4 && fillMethod != FillMethod::Radial360) {
        ctx.AddQuad(g.points, g.uvs, c);
        return;
    }
    for (int i = 1; i + 1 < g.count; ++i) {
        const glm::vec2 p[3] = {g.points[0], g.points[i], g.points[i + 1]};
        const glm::vec2 uv[3] = {g.uvs[0], g.uvs[i], g.uvs[i + 1]};
        ctx.AddTriangle(p, uv, c);
    }
}

// RawImage -------------------------------------------------------------------------------

void RawImage::RegisterType(TypeBuilder<RawImage>& t) {
    RegisterGraphicFields(t);
    t.Field("texture", &RawImage::texture);
    t.Field("uvRect", &RawImage::uvRect);
}

void RawImage::SetTexture(std::shared_ptr<Texture> value) { codeTexture = std::move(value); }

const Texture* RawImage::GetTexture() const {
    // A texture set in code wins; setting null returns to the path.
    if (codeTexture) return codeTexture.get();
    if (loadedPath != texture) {
        if (texture.empty()) {
            loaded.reset();
            loadedPath.clear();
        } else if (RenderContext::Current()) {
            loaded = Texture::Load(texture);
            // Recorded only when a load was tried, so a path met before there is a render context
            // is tried again later, and one already tried isn't loaded every frame.
            loadedPath = texture;
        }
    }
    return loaded.get();
}

glm::vec2 RawImage::PreferredSize() const {
    const Texture* t = GetTexture();
    // Sized to the part shown: a 256 pixel wide texture with a uvRect width of 0.5 prefers 128
    // units.
    return t ? glm::vec2(static_cast<float>(t->Width()) * uvRect.z, static_cast<float>(t->Height()) * uvRect.w)
             : glm::vec2(-1.0f);
}

void RawImage::Draw(UiDrawContext& ctx) {
    ctx.SetTexture(GetTexture());
    ctx.AddRect(GetRect(), {uvRect.x, uvRect.y}, {uvRect.x + uvRect.z, uvRect.y + uvRect.w}, DrawColor());
}

} // namespace kvx
