// Label: a Graphic that draws rich text (see rich_text.h for the markup and
// text_layout.h for how lines are made).
//
//   Label* l = obj->AddComponent<Label>();
//   l->text = "<sprite name=diamond> 12 / 20";       // designer field; set it directly or with SetText
//   l->fontSize = 48;  l->alignment = TextAnchor::MiddleCenter;
//
// The label lays its text out again only when something that changes the
// layout changes: the text, a setting, the rect's size or the screen pixels
// per unit (a canvas rescale); each Draw compares them with the last layout
// (a string compare, no allocation). The colour and the tint are applied at
// draw time, so fading or tinting a label costs no layout. Text without a
// <color> tag takes the Graphic's colour; tagged text keeps its tag colour
// and takes the alpha. Overflow Clip clips to the label's rect.
//
// Glyphs come from the font library's atlas pages (Alpha8), sprites from the
// UI's SpriteAtlas (inline_sprites.h); one batch per texture change.
//
//   Draw(ctx)          lays out if needed, then one quad per glyph and sprite    no allocation once warm
//   PreferredSize()    unwrapped width, height of those lines                    lays out a copy when the text changed
#pragma once

#include <string>
#include <string_view>

#include "engine/ui/graphic.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/text/text_layout.h"

namespace kvx {

class FontLibrary;

class Label : public Graphic {
public:
    // Designer data ---------------------------------------------------------
    std::string text;
    float fontSize = 36;                       // canvas units
    std::string font = "DejaVu Sans";          // comma-separated families; the fallbacks follow
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = true;
    float lineSpacing = 1.0f;
    bool bestFit = false;
    float minSize = 10;                        // best fit's smallest size
    TextOverflow overflow = TextOverflow::Overflow;

    static void RegisterType(TypeBuilder<Label>& t);

    void SetText(std::string_view value) { text.assign(value.data(), value.size()); }
    const std::string& GetText() const { return text; }

    // Where fonts and sprites come from: the shared library and the world's
    // sprite atlas unless set (tests).
    void SetFontLibrary(FontLibrary* library) { fonts = library; }
    void SetSpriteSource(const InlineSpriteSource* source) { sprites = source; }

    void Draw(UiDrawContext& ctx) override;
    glm::vec2 PreferredSize() const override;

    // Lays the text out now for a box of the rect's size, as Draw would.
    const TextLayout& UpdateLayout(float pixelsPerUnit = 1.0f);
    const TextLayout& Layout() const { return layout; }
    int LayoutCount() const { return layoutCount; }   // layouts made so far: for tests and profiling

private:
    TextSettings Settings(float pixelsPerUnit) const;
    FontLibrary& Fonts() const;
    const InlineSpriteSource* Sprites() const;
    bool NeedsLayout(const TextSettings& s, glm::vec2 box) const;

    FontLibrary* fonts = nullptr;
    const InlineSpriteSource* sprites = nullptr;
    TextLayout layout;
    int layoutCount = 0;
    // What the current layout was made from.
    std::string laidText, laidFont;
    TextSettings laidSettings;
    glm::vec2 laidBox{-1, -1};
    uint64_t laidSpriteVersion = ~0ull;
    bool laidOnce = false;
    // PreferredSize's own layout, so that measuring leaves the drawn one alone.
    mutable TextLayout measure;
    mutable std::string measuredText;
    mutable TextSettings measuredSettings;
    mutable std::string measuredFont;
    mutable glm::vec2 measured{0};
    mutable bool measuredOnce = false;
};

} // namespace kvx
