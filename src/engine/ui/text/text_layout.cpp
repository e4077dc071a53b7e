#include "engine/ui/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/glyph_atlas.h"

namespace kvx {

namespace {

constexpr char32_t kObject = 0xFFFC;         // stands for an inline sprite while shaping
constexpr uint32_t kBoxGlyph = 0xFFFFFFFFu;  // atlas key of the missing-glyph box (face 0)
constexpr float kSpritePad = 0.05f;          // of the sprite's height, on each side of an inline sprite
constexpr float kSpriteEm = 1.15f;           // an inline sprite's height in em: about a line of DejaVu
constexpr float kBoxAdvance = 0.6f;          // em

// U+00A0 is not in the list, so a no-break space offers no line break and counts in a line's
// width.
bool IsSpace(char32_t c) { return c == ' ' || c == 0x3000 || c == 0x2002 || c == 0x2003 || c == 0x2009; }

// Scripts written without blanks between words: lines may break between any two characters.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Itemise uses this to keep an accent in the face of its letter; a change of face would end the
// run and shape the two apart.
bool IsCombiningMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Invisible format characters: dropped when no font has them rather than boxed.
bool IsIgnorable(char32_t c) {
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

// Decodes one UTF-8 sequence at s[i]; bad bytes give U+FFFD and advance one byte.
char32_t DecodeUtf8(std::string_view s, size_t* i) {
    // The caller must ensure that *i is inside s.
    const auto b0 = static_cast<unsigned char>(s[*i]);
    // Gives the six payload bits of the byte k places on, or -1 when the text ends there or the
    // byte is not a continuation byte.
    auto cont = [&](size_t k) -> int {
        if (*i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[*i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        *i += 1;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
    else {
        *i += 1;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const int c = cont(size_t(k));
        // Only the lead byte is skipped, so the next byte is judged afresh: E2 82 followed by 'A'
        // gives two U+FFFD and then the 'A', which is not swallowed.
        if (c < 0) {
            *i += 1;
            return 0xFFFD;
        }
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | char32_t(c);
    }
    // The smallest code point that needs each length. C0 80 would decode to 0, below 0x80, and is
    // refused as overlong. Such a complete but illegal sequence is skipped whole and gives a
    // single U+FFFD.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    *i += size_t(len);
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// A hollow rectangle of cap height: what a character no font has looks like.
const AtlasGlyph* BoxGlyph(GlyphAtlas& atlas, int px, float capHeight) {
    const uint64_t key = GlyphAtlas::Key(0, kBoxGlyph, px);
    if (const AtlasGlyph* g = atlas.Find(key)) return g;
    const int w = std::max(3, int(std::lround(0.5f * float(px))));
    const int h = std::max(4, int(std::lround(capHeight * float(px))));
    const int stroke = std::max(1, int(std::lround(float(px) / 16.0f)));
    std::vector<uint8_t> bits(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < stroke || y < stroke || x >= w - stroke || y >= h - stroke) bits[size_t(y * w + x)] = 255;
    return atlas.Add(key, w, h, w, bits.data(), int(std::lround(0.05f * float(px))), h);
}

std::mutex& WarnedMutex() {
    static std::mutex m;
    return m;
}
// Warns once per name for the whole process, since a label may be laid out again and again. The
// set is shared by all layouts, hence the lock.
void WarnMissingSprite(std::string_view name) {
    static std::unordered_set<std::string> warned;
    std::lock_guard<std::mutex> lock(WarnedMutex());
    if (warned.insert(std::string(name)).second)
        Log::Warning(Str("Sprite '", name, "' is not in the sprite atlas; a box stands in for it"));
}

// Rounds to a whole screen pixel and returns canvas units: 10.3 at 2 pixels per unit is 20.6,
// rounds to 21 and gives 10.5. ppu must not be zero.
float Snap(float v, float ppu) { return std::round(v * ppu) / ppu; }

} // namespace

TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

void TextLayout::Decode(std::string_view source, const TextSettings& settings) {
    text = source;
    ParseRichText(source, settings.richText, &spans);
    chars.clear();
    for (size_t si = 0; si < spans.size(); ++si) {
        const TextSpan& span = spans[si];
        // Spans point into source, so subtracting the pointers gives the offset in the marked-up
        // text: the B of "A<size=+10>B" is at 11.
        const auto base = uint32_t(span.text.data() - source.data());
        if (span.kind == TextSpan::Kind::Sprite) {
            // A sprite becomes one placeholder character, whatever the length of its name.
            chars.push_back({kObject, base, uint16_t(si)});
            continue;
        }
        size_t i = 0;
        while (i < span.text.size()) {
            const uint32_t at = base + uint32_t(i);
            char32_t cp = DecodeUtf8(span.text, &i);
            if (cp == '\t') cp = ' ';
            // This also drops '\r', so "\r\n" makes one line break.
            if (cp < 0x20 && cp != '\n') continue;   // other control characters draw nothing
            chars.push_back({cp, at, uint16_t(si)});
        }
    }
    // cps repeats the code points as a plain array for shaping. It must keep the same indexes as
    // chars, because glyph clusters are used to index both.
    cps.resize(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) cps[i] = chars[i].cp;
}

// Cuts the characters into items: a run of glyphs, a sprite, a box or a newline. Needs the results
// of Decode and ResolveSprites, and can be run again with another scale without repeating them.
void TextLayout::Itemise(const TextSettings& settings, const FontChain& fonts, const InlineSpriteSource*,
                         float scale) {
    items.clear();
    const float ppu = settings.pixelsPerUnit > 0 ? settings.pixelsPerUnit : 1.0f;
    const size_t n = chars.size();
    // Face of each character: the first of the chain with it; a mark stays with its letter's face.
    faces.resize(n);
    const FontFace* prev = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = cps[i];
        const FontFace* f = nullptr;
        if (c != '\n' && c != kObject) {
            if (IsCombiningMark(c) && prev && prev->HasGlyph(c)) f = prev;
            else f = fonts.FaceFor(c);
        }
        faces[i] = f;
        // A newline or sprite sets this to null, so a mark right after one looks for a face of its
        // own.
        prev = f;
    }
    auto pixelSizeOf = [&](const TextSpan& span) {
        // The scale applies after the tag is resolved, so absolute sizes shrink with best fit too.
        // A label size of 36 with "+10", scale 0.5 and 2 pixels per unit gives 46 px. The floor of
        // 1 covers tags such as "-90", which would go negative.
        return std::max(1, int(std::lround(span.size.Resolve(settings.fontSize) * scale * ppu)));
    };
    size_t i = 0;
    while (i < n) {
        const Char& ch = chars[i];
        const TextSpan& span = spans[ch.span];
        const int px = pixelSizeOf(span);
        // Taken back from the rounded pixel size, so sprites, boxes and line heights agree with
        // the size the glyphs are rasterised at.
        const float size = float(px) / ppu;
        Item it{};
        it.span = ch.span;
        it.charIndex = uint32_t(i);
        it.pixelSize = px;
        it.size = size;
        if (span.kind == TextSpan::Kind::Sprite) {
            const bool found = spriteFound[ch.span] != 0;
            it.kind = found ? Item::Kind::Sprite : Item::Kind::MissingSprite;
            const float aspect = found ? spriteInfo[ch.span].aspect : kBoxAdvance;
            // The padding is a share of the sprite's height on both sides. At size 20 the height
            // is 23, so a square sprite advances 23 * 1.1 = 25.3.
            it.advance = size * kSpriteEm * (aspect + 2 * kSpritePad);
            items.push_back(it);
            ++i;
            continue;
        }
        // The newline stays an item: BreakLines closes a line on it, and its size sets the height
        // of an empty line.
        if (ch.cp == '\n') {
            it.kind = Item::Kind::Newline;
            items.push_back(it);
            ++i;
            continue;
        }
        const FontFace* face = faces[i];
        if (!face) {
            if (!IsIgnorable(ch.cp)) {
                it.kind = Item::Kind::Box;
                it.advance = size * kBoxAdvance;
                it.breakBefore = IsCjk(ch.cp);
                items.push_back(it);
            }
            ++i;
            continue;
        }
        // Newlines and sprites have a null face, so a run stops before them without a test of its
        // own.
        size_t j = i + 1;
        while (j < n && chars[j].span == ch.span && faces[j] == face) ++j;
        shaped.clear();
        // Shape gets the whole text plus the run's start and length. The clusters it returns are
        // indexes into the whole text, not into the run.
        face->Shape(cps.data(), cps.size(), i, j - i, px, &shaped);
        for (const ShapedGlyph& g : shaped) {
            Item gi = it;
            gi.kind = Item::Kind::Glyph;
            gi.charIndex = g.cluster;
            gi.glyph = g.glyph;
            gi.face = face;
            // Shaping works in pixels; items hold canvas units.
            gi.advance = g.advance / ppu;
            gi.offsetX = g.offsetX / ppu;
            gi.offsetY = g.offsetY / ppu;
            const char32_t c = g.cluster < n ? cps[g.cluster] : 0;
            gi.space = IsSpace(c);
            gi.breakBefore = IsCjk(c);
            items.push_back(gi);
        }
        i = j;
    }
}

// Long on purpose: one walk over the items that keeps the open line, the last
// break opportunity and the widths together; its helpers are the lambdas at its top.
bool TextLayout::BreakLines(const TextSettings& settings, const FontChain& fonts, float maxWidth, glm::vec2* size) {
    ranges.clear();
    splitWord = false;
    const FontFace* primary = fonts.Primary();
    // The primary font's metrics serve all items, so a character taken from a fallback font does
    // not change the line height. The constants stand in when there is no font.
    const float asc = primary ? primary->Ascender() : 0.8f;
    const float desc = primary ? primary->Descender() : 0.2f;
    // A maxWidth of 0 turns wrapping off, which is how ChooseScale and Measure ask for unwrapped
    // lines.
    const bool wrapOn = settings.wrap && maxWidth > 0;
    const uint32_t n = uint32_t(items.size());
    constexpr uint32_t kNone = ~0u;

    // Closes the items [b, e) as one line. The width ends at the last item that is neither blank
    // nor newline, so trailing blanks do not shift centred or right-aligned text; a line of blanks
    // alone has width 0.
    auto close = [&](uint32_t b, uint32_t e) {
        Range r{b, e, 0, 0, 0, 0};
        for (uint32_t k = e; k > b; --k) {
            const Item& it = items[k - 1];
            if (!it.space && it.kind != Item::Kind::Newline) {
                r.width = it.x + it.advance;
                break;
            }
        }
        for (uint32_t k = b; k < e; ++k) {
            const Item& it = items[k];
            if (it.kind == Item::Kind::Sprite || it.kind == Item::Kind::MissingSprite) {
                // The pivot divides the sprite's height around the baseline. With height 23 and
                // pivot 0.2, 18.4 goes above and 4.6 below. The box for a missing sprite stands on
                // the baseline, so its pivot is 0.
                const float pivot = it.kind == Item::Kind::Sprite ? spriteInfo[it.span].pivotY : 0.0f;
                r.ascent = std::max(r.ascent, it.size * kSpriteEm * (1.0f - pivot));
                r.descent = std::max(r.descent, it.size * kSpriteEm * pivot);
            }
            r.ascent = std::max(r.ascent, it.size * asc);
            r.descent = std::max(r.descent, it.size * desc);
        }
        if (b == e) {   // an empty last line after '\n'
            const float s = b > 0 ? items[b - 1].size : settings.fontSize;
            r.ascent = s * asc;
            r.descent = s * desc;
        }
        ranges.push_back(r);
    };

    // lastBreak is the index of the item that would start the next line if the open one were
    // broken there.
    uint32_t lineStart = 0, lastBreak = kNone, i = 0;
    float pen = 0;
    while (i < n) {
        Item& it = items[i];
        if (it.kind == Item::Kind::Newline) {
            it.x = pen;
            close(lineStart, i + 1);
            lineStart = i + 1;
            pen = 0;
            lastBreak = kNone;
            ++i;
            continue;
        }
        // Blanks never start a new line; they hang past the edge. Requiring i > lineStart puts at
        // least one item on each line, without which a box narrower than one glyph would loop
        // forever. The 0.01 absorbs float rounding.
        if (wrapOn && !it.space && i > lineStart && pen + it.advance > maxWidth + 0.01f) {
            const uint32_t at = it.breakBefore ? i : lastBreak;
            if (at != kNone && at > lineStart) {
                close(lineStart, at);
                // Going back to the break gives the moved items new positions. With "ab cd", 10
                // per character and a width of 45, d would end at 50: the line closes as items 0
                // to 2 with width 20, and c is placed again at 0.
                lineStart = i = at;
            } else {
                close(lineStart, i);   // one word wider than the box: split it here
                // Makes Fits fail for wrapped text, so best fit goes on to a smaller size at which
                // words stay whole.
                splitWord = true;
                lineStart = i;
            }
            pen = 0;
            // A break remembered from the closed line lies at or before the new line's start and
            // must not be used again.
            lastBreak = kNone;
            continue;
        }
        it.x = pen;
        pen += it.advance;
        // A line may also break after a CJK character, so a Latin word following one can move down
        // whole.
        if (it.space || it.breakBefore) lastBreak = i + 1;
        ++i;
    }
    if (n > 0) close(lineStart, n);   // the last line, empty after a final '\n'

    float width = 0, y = 0;
    for (size_t k = 0; k < ranges.size(); ++k) {
        Range& r = ranges[k];
        // The first baseline sits one ascent below the top, so line spacing affects only the gaps.
        // With ascent 20, descent 5 and spacing 1.2 the baselines are 20 and 50, and the total
        // height is 55.
        y = k == 0 ? r.ascent : y + (ranges[k - 1].descent + r.ascent) * settings.lineSpacing;
        r.baseline = y;
        width = std::max(width, r.width);
    }
    const float height = ranges.empty() ? 0.0f : ranges.back().baseline + ranges.back().descent;
    *size = {width, height};
    return !splitWord;
}

bool TextLayout::Fits(const TextSettings& settings, glm::vec2 box, glm::vec2 size, bool split) const {
    if (size.y > box.y + 0.5f) return false;
    // Wrapped lines are judged by whether a word had to be split, unwrapped ones by the widest
    // line. The half unit of slack forgives rounding.
    return settings.wrap ? !split : size.x <= box.x + 0.5f;
}

// Picks the scale and leaves items and ranges laid out at it for Place. Text that fits at full
// size costs one pass.
float TextLayout::ChooseScale(const TextSettings& settings, const FontChain& fonts, const InlineSpriteSource* sprites,
                              glm::vec2 box, glm::vec2* size) {
    const float wrapWidth = settings.wrap ? box.x : 0.0f;
    Itemise(settings, fonts, sprites, 1.0f);
    BreakLines(settings, fonts, wrapWidth, size);
    appliedSize = settings.fontSize;
    // The test on fontSize also guards the divisions by it below.
    if (!settings.bestFit || settings.fontSize <= 0 || Fits(settings, box, *size, splitWord)) return 1.0f;
    int lo = std::max(1, int(std::ceil(settings.minSize)));
    int hi = int(std::floor(settings.fontSize)) - 1;
    int best = lo;
    // Binary search over whole sizes, which assumes that a size below a fitting one fits too. For
    // sizes 10 to 35 it tries 22, then 29 if that fits or 15 if it does not. If nothing fits, best
    // stays at the smallest size and the text overflows.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        glm::vec2 s;
        Itemise(settings, fonts, sprites, float(mid) / settings.fontSize);
        BreakLines(settings, fonts, wrapWidth, &s);
        if (Fits(settings, box, s, splitWord)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    const float scale = float(best) / settings.fontSize;
    // The last size tried need not be the best one, so the members are rebuilt at the chosen
    // scale.
    Itemise(settings, fonts, sprites, scale);
    BreakLines(settings, fonts, wrapWidth, size);
    appliedSize = float(best);
    return scale;
}

// Both vectors are indexed by span, with default entries for text spans. Must run before Itemise,
// which needs the aspects and the found flags for its advances.
void TextLayout::ResolveSprites(const InlineSpriteSource* sprites) {
    spriteInfo.assign(spans.size(), InlineSprite{});
    spriteFound.assign(spans.size(), 0);
    missingSprites = 0;
    for (size_t si = 0; si < spans.size(); ++si) {
        if (spans[si].kind != TextSpan::Kind::Sprite) continue;
        if (sprites && sprites->FindSprite(spans[si].text, &spriteInfo[si])) {
            // Written as a negation so that NaN as well as zero and negative values become a
            // square.
            if (!(spriteInfo[si].aspect > 0)) spriteInfo[si].aspect = 1;
            spriteFound[si] = 1;
        } else {
            ++missingSprites;
            WarnMissingSprite(spans[si].text);
        }
    }
}

// Long on purpose: the lines and their quads in one pass; glyphs, boxes and
// sprites share the line's pen, baseline and snapping to whole pixels.
void TextLayout::Place(const TextSettings& settings, GlyphAtlas& atlas, const FontChain& fonts, glm::vec2 box,
                       glm::vec2 size) {
    quads.clear();
    lines.clear();
    missingGlyphs = 0;
    const float ppu = settings.pixelsPerUnit > 0 ? settings.pixelsPerUnit : 1.0f;
    size_t kept = ranges.size();
    // Keeps the lines up to the first whose bottom passes the box, then measures again so that
    // alignment goes by what is left. If even the first line is too tall, nothing is drawn.
    if (settings.overflow == TextOverflow::Truncate) {
        kept = 0;
        while (kept < ranges.size() && ranges[kept].baseline + ranges[kept].descent <= box.y + 0.5f) ++kept;
        size.y = kept ? ranges[kept - 1].baseline + ranges[kept - 1].descent : 0.0f;
        size.x = 0;
        for (size_t k = 0; k < kept; ++k) size.x = std::max(size.x, ranges[k].width);
    }
    float yOff = 0;
    // Negative when the text is taller than the box: a height of 140 in a box of 100 starts at -20
    // and overflows equally at both ends.
    if (settings.alignV == TextAlignV::Middle) yOff = (box.y - size.y) * 0.5f;
    else if (settings.alignV == TextAlignV::Bottom) yOff = box.y - size.y;
    yOff = Snap(yOff, ppu);
    const FontFace* primary = fonts.Primary();
    const float capHeight = primary ? primary->CapHeight() : 0.7f;

    for (size_t k = 0; k < kept; ++k) {
        const Range& r = ranges[k];
        TextLine line;
        line.x = 0;
        if (settings.alignH == TextAlignH::Center) line.x = (box.x - r.width) * 0.5f;
        else if (settings.alignH == TextAlignH::Right) line.x = box.x - r.width;
        line.x = Snap(line.x, ppu);
        line.width = r.width;
        line.baseline = Snap(yOff + r.baseline, ppu);
        line.top = line.baseline - r.ascent;
        line.bottom = line.baseline + r.descent;
        line.firstQuad = uint32_t(quads.size());
        // An empty last line begins past the last item and maps to the end of the text. sourceEnd
        // is where the next line begins, so a newline or trailing blanks belong to the line they
        // end.
        line.sourceBegin = r.begin < items.size() ? chars[items[r.begin].charIndex].source : uint32_t(text.size());
        line.sourceEnd = r.end < items.size() ? chars[items[r.end].charIndex].source : uint32_t(text.size());
        // Rounded again because dividing and multiplying by ppu can leave a tiny fraction; glyph
        // rows need a whole pixel.
        const float basePx = std::round(line.baseline * ppu);
        for (uint32_t q = r.begin; q < r.end; ++q) {
            const Item& it = items[q];
            if (it.kind == Item::Kind::Newline) continue;
            const TextSpan& span = spans[it.span];
            TextQuad quad;
            quad.source = chars[it.charIndex].source;
            quad.color = settings.color;
            if (span.hasColor) {
                // A tag sets the hue, but the label's alpha still fades it: 0.5 on a label at 0.5
                // draws at 0.25.
                quad.color = {span.color.r, span.color.g, span.color.b, span.color.a * settings.color.a};
                quad.ownColor = true;
            }
            const float pen = line.x + it.x;
            const AtlasGlyph* g = nullptr;
            if (it.kind == Item::Kind::Sprite) {
                const InlineSprite& s = spriteInfo[it.span];
                const float h = it.size * kSpriteEm, w = h * s.aspect;
                const float x = Snap(pen + kSpritePad * h, ppu);
                const float top = Snap(line.baseline - h * (1.0f - s.pivotY), ppu);
                quad.min = {x, top};
                quad.max = {x + w, top + h};
                quad.uvMin = s.uvMin;
                quad.uvMax = s.uvMax;
                quad.texture = s.texture;
                quad.kind = TextQuad::Kind::Sprite;
                if (!span.tint) {
                    // White leaves the sprite's own colours unchanged while the label's alpha
                    // still fades it.
                    quad.color = {1, 1, 1, settings.color.a};
                    quad.ownColor = true;
                }
                quads.push_back(quad);
                continue;
            }
            float penPx = pen * ppu;
            if (it.kind == Item::Kind::Glyph) {
                g = it.face->Rasterise(atlas, it.glyph, it.pixelSize);
                quad.kind = TextQuad::Kind::Glyph;
            } else {
                g = BoxGlyph(atlas, it.pixelSize, capHeight);
                quad.kind = it.kind == Item::Kind::Box ? TextQuad::Kind::MissingGlyph : TextQuad::Kind::MissingSprite;
                // Moves the box in by the padding that a found sprite gets on its left.
                if (it.kind == Item::Kind::MissingSprite) penPx += kSpritePad * kSpriteEm * float(it.pixelSize);
                if (it.kind == Item::Kind::Box) ++missingGlyphs;
            }
            // A blank has no pixels and needs no quad. Its advance is already part of the later
            // items' positions, so the gap remains.
            if (!g || g->width == 0) continue;
            const float x = std::round(penPx + it.offsetX * ppu) + float(g->bearingX);
            // Shaping offsets and bearings point up while y grows downwards here, so both are
            // subtracted. A baseline at pixel 40 with a top bearing of 22 puts the quad's top at
            // 18.
            const float y = basePx - std::round(it.offsetY * ppu) - float(g->bearingY);
            quad.min = {x / ppu, y / ppu};
            quad.max = {(x + float(g->width)) / ppu, (y + float(g->height)) / ppu};
            quad.uvMin = g->uvMin;
            quad.uvMax = g->uvMax;
            quad.page = g->page;
            quads.push_back(quad);
        }
        line.quadCount = uint32_t(quads.size()) - line.firstQuad;
        lines.push_back(line);
    }
    contentSize = size;
}

bool TextLayout::Build(std::string_view source, const TextSettings& settings, const FontChain& fonts,
                       GlyphAtlas& atlas, const InlineSpriteSource* sprites, glm::vec2 boxSize) {
    Decode(source, settings);
    ResolveSprites(sprites);
    glm::vec2 size;
    ChooseScale(settings, fonts, sprites, boxSize, &size);
    // Judged before Place drops lines, so truncated text reports false.
    const bool fits = Fits(settings, boxSize, size, splitWord);
    Place(settings, atlas, fonts, boxSize, size);
    return fits;
}

// Measures at full size, ignoring best fit, and touches no atlas. It overwrites the spans,
// characters, items and ranges but leaves the quads and lines of an earlier Build, so a layout
// that is being drawn should not be used for measuring.
glm::vec2 TextLayout::Measure(std::string_view source, const TextSettings& settings, const FontChain& fonts,
                              const InlineSpriteSource* sprites, glm::vec2 boxSize) {
    Decode(source, settings);
    ResolveSprites(sprites);
    Itemise(settings, fonts, sprites, 1.0f);
    glm::vec2 size;
    BreakLines(settings, fonts, boxSize.x > 0 ? boxSize.x : 0.0f, &size);
    return size;
}

} // namespace kvx
