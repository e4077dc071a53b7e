// TextLayout: turns a label's text into positioned glyph and sprite quads.
//
//   TextLayout layout;                               // keep one per label; buffers are reused
//   layout.Build(text, settings, fonts.Chain(name), fonts.Atlas(), &sprites, {w, h});
//   for (const TextQuad& q : layout.Quads()) ...     // box-relative, origin top-left, y down
//
// Steps: the markup is parsed into spans (rich_text.h); each span's
// characters are given to the first face of the font chain that has them
// and shaped run by run with HarfBuzz (kerning, ligatures, marks); lines
// break at '\n', and with wrapping on at blanks and between CJK characters
// when the next word would cross the box's width (a word wider than the
// box breaks between characters); lines are aligned in the box, and only
// then are the glyphs that are drawn rasterised into the atlas.
//
// Sizes: a span's size (label size, or its <size> tag) is rounded to whole
// pixels, at least one, so every glyph is drawn from a bitmap of its exact
// size and quads sit on whole pixels. Lines are as tall as the first face's
// ascender plus descender at the largest size on the line (an inline sprite
// may make it taller); lineSpacing scales the distance between baselines.
//
// Best fit: with bestFit on, when the text at fontSize does not fit the box
// (too tall, or too wide with wrapping off, or a word split because it is
// wider than the box), the largest whole size from fontSize down to minSize
// that fits is used; every span scales with it (a "<size=-20>" span stays
// in proportion). Without it the text overflows the box; Truncate drops
// whole lines below the box, Clip leaves dropping pixels to the drawer.
//
// Inline sprites are 1.15 em high (about a line of the text around them)
// and as wide as their aspect says, with 5 % of their height of space on
// each side; their pivot's fraction of the height hangs below the baseline.
//
// A character that no face of the chain has draws as a missing-glyph box
// (a hollow rectangle of cap height); a sprite the source does not know
// draws as the same box at the sprite's place and logs one warning per
// name for the life of the program.
//
//   Build(...)            parse, shape, break, align, rasterise new glyphs    no allocation once warm
//   Measure(...)          the same without placing quads or rasterising
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/ui/text/rich_text.h"

namespace kvx {

class Texture;
class FontChain;
class FontFace;
class GlyphAtlas;
struct ShapedGlyph;

enum class TextAlignH { Left = 0, Center = 1, Right = 2 };
enum class TextAlignV { Top = 0, Middle = 1, Bottom = 2 };
enum class TextOverflow { Overflow = 0, Clip = 1, Truncate = 2 };

struct TextSettings {
    float fontSize = 36;            // canvas units; the base of relative <size> tags
    Color color = Color::White();   // text without a <color> tag; its alpha fades every quad
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    bool wrap = true;
    bool richText = true;           // false: tags are text
    float lineSpacing = 1.0f;       // times the natural distance between baselines
    bool bestFit = false;
    float minSize = 10;             // smallest size best fit goes down to
    TextOverflow overflow = TextOverflow::Overflow;
    float pixelsPerUnit = 1;        // pixels of the screen per canvas unit: glyphs rasterise at size x this
};

// A sprite that can sit in a line of text.
struct InlineSprite {
    const Texture* texture = nullptr;
    glm::vec2 uvMin{0, 1}, uvMax{1, 0};   // texture coordinates at the top-left and bottom-right
    float aspect = 1;                     // width / height
    float pivotY = 0.2f;                  // fraction of the height below the baseline
};

// Where inline sprites come from (the UI's sprite atlas in a label).
class InlineSpriteSource {
public:
    virtual ~InlineSpriteSource() = default;
    virtual bool FindSprite(std::string_view name, InlineSprite* out) const = 0;
    // Changes whenever a lookup could answer differently; labels lay out again then.
    virtual uint64_t Version() const { return 0; }
};

struct TextQuad {
    glm::vec2 min{0}, max{0};           // box-relative, top-left and bottom-right
    glm::vec2 uvMin{0}, uvMax{0};
    Color color;                        // with Settings.color: the label's colour where no tag set one
    bool ownColor = false;              // a <color> tag's colour, or an untinted sprite's white
    int page = -1;                      // glyph atlas page; -1 for a sprite
    const Texture* texture = nullptr;   // sprite texture when page is -1
    uint32_t source = 0;                // byte offset in the text of the character or tag
    enum class Kind : uint8_t { Glyph, Sprite, MissingGlyph, MissingSprite } kind = Kind::Glyph;
};

struct TextLine {
    float x = 0, width = 0;             // left edge after alignment; width of the ink advance
    float top = 0, baseline = 0, bottom = 0;
    uint32_t firstQuad = 0, quadCount = 0;
    uint32_t sourceBegin = 0, sourceEnd = 0;   // byte range of the text on this line
};

class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Lays text out in a box of boxSize (canvas units). True when it fits.
    bool Build(std::string_view text, const TextSettings& settings, const FontChain& fonts, GlyphAtlas& atlas,
               const InlineSpriteSource* sprites, glm::vec2 boxSize);
    // Size of the text laid out in a box of boxSize without placing anything:
    // a box width of 0 or less measures with no wrapping (the preferred width).
    glm::vec2 Measure(std::string_view text, const TextSettings& settings, const FontChain& fonts,
                      const InlineSpriteSource* sprites, glm::vec2 boxSize);

    const std::vector<TextQuad>& Quads() const { return quads; }
    const std::vector<TextLine>& Lines() const { return lines; }
    glm::vec2 ContentSize() const { return contentSize; }      // widest line x height of all lines
    float AppliedFontSize() const { return appliedSize; }      // fontSize, or best fit's choice
    int MissingGlyphCount() const { return missingGlyphs; }
    int MissingSpriteCount() const { return missingSprites; }

private:
    struct Char {
        char32_t cp;
        uint32_t source;     // byte offset
        uint16_t span;
    };
    struct Item {
        enum class Kind : uint8_t { Glyph, Box, Sprite, MissingSprite, Newline } kind;
        bool space;          // a blank: lines may break after it and drop it at their end
        bool breakBefore;    // a CJK character: lines may break before it
        uint16_t span;
        uint32_t charIndex;
        uint32_t glyph;
        const FontFace* face;
        int pixelSize;
        float size;          // units
        float advance, offsetX, offsetY;
        float x;             // pen position on its line
    };
    struct Range {
        uint32_t begin, end;   // items
        float width;
        float ascent, descent;
        float baseline;        // from the top of the first line
    };
    void Decode(std::string_view text, const TextSettings& settings);
    void Itemise(const TextSettings& settings, const FontChain& fonts, const InlineSpriteSource* sprites, float scale);
    bool BreakLines(const TextSettings& settings, const FontChain& fonts, float maxWidth, glm::vec2* size);
    bool Fits(const TextSettings& settings, glm::vec2 box, glm::vec2 size, bool split) const;
    void ResolveSprites(const InlineSpriteSource* sprites);
    float ChooseScale(const TextSettings& settings, const FontChain& fonts, const InlineSpriteSource* sprites,
                      glm::vec2 box, glm::vec2* size);
    void Place(const TextSettings& settings, GlyphAtlas& atlas, const FontChain& fonts, glm::vec2 box, glm::vec2 size);

    std::string_view text;
    std::vector<TextSpan> spans;
    std::vector<Char> chars;
    std::vector<char32_t> cps;
    std::vector<ShapedGlyph> shaped;
    std::vector<Item> items;
    std::vector<Range> ranges;
    std::vector<const FontFace*> faces;     // per character; null: no face has it
    std::vector<InlineSprite> spriteInfo;   // per span, found once per build
    std::vector<uint8_t> spriteFound;
    std::vector<TextQuad> quads;
    std::vector<TextLine> lines;
    glm::vec2 contentSize{0};
    float appliedSize = 0;
    int missingGlyphs = 0, missingSprites = 0;
    bool splitWord = false;
};

} // namespace kvx
