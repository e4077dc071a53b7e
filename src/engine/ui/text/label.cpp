/*
 * Turns a label's text and settings into quads and draws them tinted and, if asked, clipped to its
 * rect. Draw calls UpdateLayout, which rebuilds the layout only when an input differs from the
 * copies kept at the last build. PreferredSize measures apart from this, with its own result and
 * its own copies, so asking for a size never disturbs the layout being drawn.
 */
#include "engine/ui/text/label.h"

#include <algorithm>

#include "engine/render/texture.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/inline_sprites.h"

namespace kvx {

namespace {
// Colour is left out because Settings() always sets white; a setting added there must be compared
// here too, or changing it would leave a stale layout.
bool SameSettings(const TextSettings& a, const TextSettings& b) {
    return a.fontSize == b.fontSize && a.alignH == b.alignH && a.alignV == b.alignV && a.wrap == b.wrap &&
           a.richText == b.richText && a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit &&
           a.minSize == b.minSize && a.overflow == b.overflow && a.pixelsPerUnit == b.pixelsPerUnit;
}

const SpriteAtlasSource& WorldSprites() {
    static const SpriteAtlasSource source;
    return source;
}
} // namespace

void Label::RegisterType(TypeBuilder<Label>& t) {
    TypeRegistry::Get().RegisterEnum<TextOverflow>("TextOverflow",
                                                   {{"overflow", 0}, {"clip", 1}, {"truncate", 2}});
    RegisterGraphicFields(t);
    t.Field("text", &Label::text);
    t.Field("fontSize", &Label::fontSize);
    t.Field("font", &Label::font);
    t.Field("alignment", &Label::alignment);
    t.Field("wrap", &Label::wrap);
    t.Field("richText", &Label::richText);
    t.Field("lineSpacing", &Label::lineSpacing);
    t.Field("bestFit", &Label::bestFit);
    t.Field("minSize", &Label::minSize);
    t.Field("overflow", &Label::overflow);
}

FontLibrary& Label::Fonts() const { return fonts ? *fonts : FontLibrary::Shared(); }
const InlineSpriteSource* Label::Sprites() const { return sprites ? sprites : &WorldSprites(); }

TextSettings Label::Settings(float pixelsPerUnit) const {
    TextSettings s;
    s.fontSize = fontSize;
    // Colour and tint are applied per quad at draw time.
    s.color = Color::White();
    // Alignment counts row by row, three columns to a row: 5 gives column 5 % 3 = 2 and row 5 / 3
    // = 1.
    const int a = static_cast<int>(alignment);
    s.alignH = static_cast<TextAlignH>(a % 3);
    s.alignV = static_cast<TextAlignV>(a / 3);
    s.wrap = wrap;
    s.richText = richText;
    s.lineSpacing = lineSpacing;
    s.bestFit = bestFit;
    s.minSize = minSize;
    s.overflow = overflow;
    s.pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f;
    return s;
}

// The sprite version is compared because sprites loaded later can change a line whose text stays
// the same.
bool Label::NeedsLayout(const TextSettings& s, glm::vec2 box) const {
    return !laidOnce || box != laidBox || laidText != text || laidFont != font || !SameSettings(s, laidSettings) ||
           laidSpriteVersion != Sprites()->Version();
}

// The reference is to the label's own layout, which the next rebuild overwrites.
const TextLayout& Label::UpdateLayout(float pixelsPerUnit) {
    const Rect r = GetRect();
    const glm::vec2 box{r.width, r.height};
    const TextSettings s = Settings(pixelsPerUnit);
    if (!NeedsLayout(s, box)) return layout;
    FontLibrary& lib = Fonts();
    layout.Build(text, s, lib.Chain(font), lib.Atlas(), Sprites(), box);
    ++layoutCount;
    laidOnce = true;
    laidBox = box;
    laidText = text;   // reuses its buffer once it is long enough
    laidFont = font;
    laidSettings = s;
    laidSpriteVersion = Sprites()->Version();
    return layout;
}

void Label::Draw(UiDrawContext& ctx) {
    const Color tint = DrawColor();
    // An invisible label returns before any layout work.
    if (text.empty() || tint.a <= 0) return;
    const float ppu = ctx.PixelsPerUnit() > 0 ? ctx.PixelsPerUnit() : 1.0f;
    UpdateLayout(ppu);
    Rect r = GetRect();
    // Glyphs sit on whole pixels of the layout; move the rect so that its top-left
    // corner does too, or a rect at a fractional place would blur every glyph.
    const glm::vec2 topLeft = ctx.ToScreen({r.x, r.y + r.height});
    // With the corner at (10.3, 20.6) the shift is (-0.3, 0.4) pixels; at 2 pixels per unit r.x
    // moves by -0.15 and r.y by -0.2. y is subtracted because it runs the other way on screen.
    const glm::vec2 shift = glm::round(topLeft) - topLeft;
    r.x += shift.x / ppu;
    r.y -= shift.y / ppu;
    GlyphAtlas& atlas = Fonts().Atlas();

    const bool clip = overflow == TextOverflow::Clip;
    if (clip) {
        // The clip uses the rect as it was before snapping. min and max put the corners in order,
        // since the y flip swaps which one is lower.
        const Rect rect = GetRect();
        const glm::vec2 a = ctx.ToScreen({rect.x, rect.y}), b = ctx.ToScreen({rect.x + rect.width, rect.y + rect.height});
        const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
        ctx.PushClip({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
    ctx.SetMaterial(GetMaterial());
    const Texture* bound = nullptr;
    // Quads with a page of 0 or more draw from the atlas, negative ones from their own texture.
    int boundPage = -2;
    bool first = true;
    for (const TextQuad& q : layout.Quads()) {
        // Sprite quads can share a negative page number, so their textures are compared as well; a
        // run of quads with the same source binds once.
        if (first || q.page != boundPage || (q.page < 0 && q.texture != bound)) {
            // Asking for the page after the layout is built uploads glyph rows added since the
            // last call. The atlas keeps its own reference, so the raw pointer outlives the
            // temporary.
            bound = q.page >= 0 ? atlas.Texture(q.page).get() : q.texture;
            boundPage = q.page;
            ctx.SetTexture(bound);
            first = false;
        }
        // Box space is y down from the rect's top; local space is y up from the pivot.
        const Rect local{r.x + q.min.x, r.y + r.height - q.max.y, q.max.x - q.min.x, q.max.y - q.min.y};
        // AddRect takes bottom-left and top-right corners while quads hold top-left and
        // bottom-right, so the v values change places.
        const glm::vec2 uvBottomLeft{q.uvMin.x, q.uvMax.y}, uvTopRight{q.uvMax.x, q.uvMin.y};
        // A quad with its own colour ignores the tint's rgb but still fades with it: alpha 0.5
        // under a tint of 0.5 draws at 0.25.
        const Color c = q.ownColor ? Color(q.color.r, q.color.g, q.color.b, q.color.a * tint.a)
                                   : Color(q.color.r * tint.r, q.color.g * tint.g, q.color.b * tint.b,
                                           q.color.a * tint.a);
        ctx.AddRect(local, uvBottomLeft, uvTopRight, c);
    }
    if (clip) ctx.PopClip();
}

glm::vec2 Label::PreferredSize() const {
    // Measured at one pixel per unit and with a zero box, so the result depends on neither the
    // current rect nor the draw scale.
    const TextSettings s = Settings(1.0f);
    if (!measuredOnce || measuredText != text || measuredFont != font || !SameSettings(s, measuredSettings)) {
        measured = measure.Measure(text, s, Fonts().Chain(font), Sprites(), {0, 0});
        measuredOnce = true;
        measuredText = text;
        measuredFont = font;
        measuredSettings = s;
    }
    return measured;
}

} // namespace kvx
