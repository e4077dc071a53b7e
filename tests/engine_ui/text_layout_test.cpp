// Fonts, fallbacks and line layout of rich text, without a GPU.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/log.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/glyph_atlas.h"
#include "engine/ui/text/text_layout.h"

namespace kvx {
namespace {

// Sprites of a test: square ones except "wide" (2:1).
class FakeSprites : public InlineSpriteSource {
public:
    // Unknown names return false and leave out untouched, which is how a test gets a missing
    // sprite. The pivot of 0.2 puts a fifth of the height below the baseline. uvMin has the larger
    // v because it belongs to the top-left corner of the quad and v runs upwards.
    bool FindSprite(std::string_view name, InlineSprite* out) const override {
        if (name != "diamond" && name != "crown" && name != "wide") return false;
        out->texture = nullptr;
        out->uvMin = {0.25f, 0.75f};
        out->uvMax = {0.5f, 0.5f};
        out->aspect = name == "wide" ? 2.0f : 1.0f;
        out->pivotY = 0.2f;
        return true;
    }
};

// The library and its glyph atlas are shared between tests, so glyphs from earlier tests may
// already be in the atlas. A test that needs a fresh state, such as a warning not yet given, makes
// its own FontLibrary.
FontLibrary& Fonts() { return FontLibrary::Shared(); }
const FontChain& Sans() { return Fonts().Chain("DejaVu Sans"); }

// The other settings stay at their defaults, and the tests count on these: rich text and wrapping
// on, top-left alignment and one pixel per unit.
TextSettings Settings(float size) {
    TextSettings s;
    s.fontSize = size;
    return s;
}

// The pointers lead into the layout's own quads, so use them before that layout is built again.
std::vector<const TextQuad*> QuadsOf(const TextLayout& l, TextQuad::Kind kind) {
    std::vector<const TextQuad*> out;
    for (const TextQuad& q : l.Quads())
        if (q.kind == kind) out.push_back(&q);
    return out;
}

// The source of a quad is a byte offset into the original string, in which tags and the extra
// bytes of multi-byte characters count too. Null means that no quad starts there, as for a blank
// or the second letter of a ligature.
const TextQuad* QuadAt(const TextLayout& l, uint32_t source) {
    for (const TextQuad& q : l.Quads())
        if (q.source == source) return &q;
    return nullptr;
}

// A box of {0, 0} sets no limit on the width, so the text is measured without wrapping even though
// wrapping is on.
float Width(std::string_view text, float size) {
    TextLayout l;
    return l.Measure(text, Settings(size), Sans(), nullptr, {0, 0}).x;
}

// Fonts ------------------------------------------------------------------------

TEST(Fonts, FacesAreFoundByFamilyAndStyleIgnoringCaseAndBlanks) {
    FontFace* regular = Fonts().Find("DejaVu Sans");
    FontFace* bold = Fonts().Find("  dejavu   SANS bold ");
    ASSERT_NE(regular, nullptr) << "fonts-dejavu-core is installed by scripts/setup.sh";
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(regular, bold);
    EXPECT_EQ(bold->Style(), "Bold");
    // These checks compare pointers: different names for one style have to lead to the same face
    // object, not to a second copy of the font.
    EXPECT_EQ(Fonts().Find("DejaVu Sans Book"), regular);
    EXPECT_EQ(Fonts().Find("DejaVu Sans Oblique"), Fonts().Find("DejaVu Sans Italic"));
    EXPECT_EQ(Fonts().Find("No Such Family"), nullptr);
    EXPECT_GT(regular->Ascender(), 0.5f);
    EXPECT_GT(regular->Descender(), 0.1f);
}

TEST(Fonts, AMissingFontWarnsOnceByNameAndFallsBack) {
    // The test uses a library of its own, since a shared one could already have warned about the
    // name. The capture has to exist before Chain is called, because the warning is expected
    // during that call.
    FontLibrary fonts;
    Log::Capture log;
    const FontChain& a = fonts.Chain("Kovalux Imaginary Sans");
    const FontChain& b = fonts.Chain("Kovalux Imaginary Sans, DejaVu Sans Bold");
    EXPECT_EQ(log.Count(LogLevel::Warning, "kovalux imaginary sans"), 1u);
    ASSERT_NE(a.Primary(), nullptr);
    EXPECT_EQ(a.Primary()->Family(), "DejaVu Sans");
    ASSERT_NE(b.Primary(), nullptr);
    EXPECT_EQ(b.Primary()->Style(), "Bold");
    EXPECT_EQ(&fonts.Chain("Kovalux Imaginary Sans"), &a) << "chains are cached by their names";
}

TEST(Fonts, OnlyTheGivenFoldersAreSearchedAndAnyInstalledFaceIsTheLastResort) {
    // A folder holding one copy of a system font, under a name of its own.
    FontFace* bold = Fonts().Find("DejaVu Sans Bold");
    ASSERT_NE(bold, nullptr);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kvx_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "nested");
    // The subfolder, the file name and the upper-case extension each put the search to the test.
    // It has to go down into folders, accept .TTF as well as .ttf, and take the name from inside
    // the font, which is why "dejavu sans bold" is expected below and not "display".
    std::filesystem::copy_file(bold->File(), dir / "nested" / "Display.TTF",
                               std::filesystem::copy_options::overwrite_existing);
    {
        // The inner block destroys the library before remove_all deletes the file it was using.
        // The fallback named here is not in the folder either, so neither name can be met and the
        // chain ends with the one face there is.
        FontLibrary fonts({dir.string()}, {"DejaVu Sans"});
        EXPECT_EQ(fonts.Names(), (std::vector<std::string>{"dejavu sans bold"}));
        Log::Capture log;
        const FontChain& chain = fonts.Chain("DejaVu Serif");
        EXPECT_EQ(log.Count(LogLevel::Warning, "dejavu serif"), 1u);
        EXPECT_EQ(log.Count(LogLevel::Warning, "dejavu sans"), 0u) << "a missing fallback is skipped silently";
        ASSERT_EQ(chain.Faces().size(), 1u);
        EXPECT_EQ(chain.Primary()->Style(), "Bold");
        EXPECT_EQ(std::filesystem::path(chain.Primary()->File()).filename(), "Display.TTF");
    }
    std::filesystem::remove_all(dir);
}

TEST(Fonts, AGlyphMissingInTheFirstFontComesFromTheNextOne) {
    // With an empty folder list the system fonts are still found, while an empty fallback list
    // leaves a chain with just the names asked for. That is why the chain of two names below has
    // exactly two faces.
    FontLibrary fonts({}, {});
    const char32_t boldA = 0x1D400;   // MATHEMATICAL BOLD CAPITAL A: in the maths font only
    const FontChain& chain = fonts.Chain("DejaVu Sans, DejaVu Math TeX Gyre");
    ASSERT_EQ(chain.Faces().size(), 2u);
    ASSERT_FALSE(chain.Faces()[0]->HasGlyph(boldA));
    EXPECT_EQ(chain.FaceFor(boldA), chain.Faces()[1]);
    EXPECT_EQ(chain.FaceFor(U'A'), chain.Faces()[0]);

    TextLayout layout;
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape before it. The maths letter takes four bytes from offset 1, which puts the last A at
    // 5.
    layout.Build("A\xF0\x9D\x90\x80" "A", Settings(32), chain, fonts.Atlas(), nullptr, {400, 100});
    EXPECT_EQ(layout.MissingGlyphCount(), 0);
    ASSERT_EQ(QuadsOf(layout, TextQuad::Kind::Glyph).size(), 3u);
    const TextQuad* fallback = QuadAt(layout, 1);
    ASSERT_NE(fallback, nullptr);
    EXPECT_GT(fallback->max.y - fallback->min.y, 15.0f) << "a real capital, not a box";

    // Without the maths font in the chain the same text has a box in its place.
    TextLayout alone;
    alone.Build("A\xF0\x9D\x90\x80" "A", Settings(32), fonts.Chain("DejaVu Sans"), fonts.Atlas(), nullptr, {400, 100});
    EXPECT_EQ(alone.MissingGlyphCount(), 1);
    ASSERT_NE(QuadAt(alone, 1), nullptr);
    EXPECT_EQ(QuadAt(alone, 1)->kind, TextQuad::Kind::MissingGlyph);
}

TEST(Fonts, ACharacterNoFontHasDrawsAVisibleBox) {
    TextLayout layout;
    const std::string text = "a\xF4\x8F\xBF\xBD" "b";   // U+10FFFD, private use: no font has it
    layout.Build(text, Settings(40), Sans(), Fonts().Atlas(), nullptr, {400, 100});
    EXPECT_EQ(layout.MissingGlyphCount(), 1);
    const TextQuad* box = QuadAt(layout, 1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, TextQuad::Kind::MissingGlyph);
    // CapHeight is a fraction of the font size, so multiplying by 40 gives layout units. The box
    // is as high as a capital and half the font size wide, which is 20 here.
    const float capHeight = Sans().Primary()->CapHeight() * 40;
    EXPECT_NEAR(box->max.y - box->min.y, capHeight, 1.5f);
    EXPECT_NEAR(box->max.x - box->min.x, 20.0f, 1.0f);
    EXPECT_NEAR(box->max.y, layout.Lines()[0].baseline, 0.01f) << "stands on the baseline";

    // Its atlas pixels are a hollow rectangle: inked border, empty middle.
    const GlyphAtlas& atlas = Fonts().Atlas();
    const auto& px = atlas.PagePixels(box->page);
    const int size = atlas.PageSize();
    const int x0 = int(std::lround(box->uvMin.x * float(size)));
    // Texture v runs up but atlas rows run down, so the row comes from 1 - v. At one pixel per
    // unit the quad's size in units is also its size in atlas pixels, which gives the far corner
    // and the middle to sample below.
    const int y0 = int(std::lround((1.0f - box->uvMin.y) * float(size)));
    const int w = int(box->max.x - box->min.x), h = int(box->max.y - box->min.y);
    EXPECT_EQ(px[size_t(y0 * size + x0)], 255);
    EXPECT_EQ(px[size_t((y0 + h - 1) * size + x0 + w - 1)], 255);
    EXPECT_EQ(px[size_t((y0 + h / 2) * size + x0 + w / 2)], 0);

    // The letters on either side are ordinary glyphs.
    EXPECT_EQ(QuadAt(layout, 0)->kind, TextQuad::Kind::Glyph);
    EXPECT_EQ(QuadAt(layout, 5)->kind, TextQuad::Kind::Glyph);
}

TEST(Fonts, KerningTightensPairsThatNeedIt) {
    // DejaVu Sans kerns "AV"; the pair is narrower than its letters apart.
    EXPECT_LT(Width("AV", 64), Width("A", 64) + Width("V", 64) - 1.0f);
    EXPECT_NEAR(Width("HH", 64), 2 * Width("H", 64), 0.01f);
}

TEST(Fonts, LigaturesJoinLettersIntoOneGlyph) {
    // DejaVu Sans forms "fi" and "fl": four letters, two glyphs, each at its first letter.
    TextLayout layout;
    layout.Build("fifl", Settings(32), Sans(), Fonts().Atlas(), nullptr, {400, 100});
    const auto glyphs = QuadsOf(layout, TextQuad::Kind::Glyph);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->source, 0u);
    EXPECT_EQ(glyphs[1]->source, 2u);
    // Across a size change there is no ligature: the runs are shaped apart.
    layout.Build("f<size=20>i", Settings(32), Sans(), Fonts().Atlas(), nullptr, {400, 100});
    EXPECT_EQ(QuadsOf(layout, TextQuad::Kind::Glyph).size(), 2u);
    // The size tag takes bytes 1 to 9, so the i is at 10 and has a quad of its own.
    EXPECT_NE(QuadAt(layout, 10), nullptr);
}

// Glyph atlas ----------------------------------------------------------------

TEST(GlyphAtlas, PacksIntoShelvesAndOpensAPageWhenFull) {
    // Three cells of 22 would need 66 pixels, so a page of 64 takes two in a row and two rows.
    // Twelve glyphs at four to a page make the three pages expected below.
    GlyphAtlas atlas(64);
    std::vector<uint8_t> ink(20 * 20, 200);
    std::map<int, int> perPage;
    for (uint32_t g = 0; g < 12; ++g) {
        const AtlasGlyph* e = atlas.Add(GlyphAtlas::Key(1, g, 20), 20, 20, 20, ink.data(), 0, 20);
        ASSERT_NE(e, nullptr);
        perPage[e->page]++;
        EXPECT_LE(e->x + e->width, 64);
        EXPECT_LE(e->y + e->height, 64);
    }
    // 22 px cells (one-pixel border): 2 x 2 per 64 px page.
    EXPECT_EQ(atlas.PageCount(), 3);
    EXPECT_EQ(perPage[0], 4);
    EXPECT_EQ(atlas.Find(GlyphAtlas::Key(1, 3, 20))->page, 0);
    EXPECT_EQ(atlas.Find(GlyphAtlas::Key(1, 3, 21)), nullptr) << "another size is another glyph";
    // No two glyphs of a page overlap.
    for (uint32_t a = 0; a < 12; ++a)
        for (uint32_t b = a + 1; b < 12; ++b) {
            const AtlasGlyph* p = atlas.Find(GlyphAtlas::Key(1, a, 20));
            const AtlasGlyph* q = atlas.Find(GlyphAtlas::Key(1, b, 20));
            if (p->page != q->page) continue;
            const bool apart = p->x + p->width <= q->x || q->x + q->width <= p->x || p->y + p->height <= q->y ||
                               q->y + q->height <= p->y;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    // A glyph of 80 pixels would not fit even on an empty page of 64, so Add returns null. The
    // temporary vector lives until the end of the full expression, which keeps its data pointer
    // valid during the call.
    EXPECT_EQ(atlas.Add(GlyphAtlas::Key(1, 99, 80), 80, 80, 80, std::vector<uint8_t>(6400).data(), 0, 0), nullptr);
}

// Layout -----------------------------------------------------------------------

TEST(Layout, WordsWrapAtBlanksToTheBoxWidth) {
    const float two = Width("aaa bbb", 30);
    TextLayout layout;
    // Two units more than the width of two words leaves no room for a third, so ccc moves to the
    // second line. Its offset is 8, after two words of three letters and two blanks.
    const bool fits = layout.Build("aaa bbb ccc", Settings(30), Sans(), Fonts().Atlas(), nullptr, {two + 2, 200});
    EXPECT_TRUE(fits);
    ASSERT_EQ(layout.Lines().size(), 2u);
    EXPECT_EQ(layout.Lines()[0].sourceBegin, 0u);
    EXPECT_EQ(layout.Lines()[1].sourceBegin, 8u);
    EXPECT_NEAR(layout.Lines()[0].width, two, 0.01f) << "the blank at the break is not counted";
    const TextQuad* c = QuadAt(layout, 8);
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->min.x, 5.0f) << "the next line starts at the left edge";
    EXPECT_GT(c->min.y, QuadAt(layout, 0)->max.y - 2.0f);

    // Wrapping off: one line, wider than the box, which does not fit.
    TextSettings noWrap = Settings(30);
    noWrap.wrap = false;
    EXPECT_FALSE(layout.Build("aaa bbb ccc", noWrap, Sans(), Fonts().Atlas(), nullptr, {two + 2, 200}));
    EXPECT_EQ(layout.Lines().size(), 1u);
}

TEST(Layout, AWordWiderThanTheBoxBreaksBetweenCharacters) {
    TextLayout layout;
    const float w = Width("abcd", 30);
    // The text ends up on two lines in a box 200 high, yet Build returns false: a word that had to
    // be split counts as not fitting. The box has room for four letters, so the second line starts
    // at the e, offset 4.
    EXPECT_FALSE(layout.Build("abcdefgh", Settings(30), Sans(), Fonts().Atlas(), nullptr, {w + 1, 200}));
    ASSERT_EQ(layout.Lines().size(), 2u);
    EXPECT_EQ(layout.Lines()[1].sourceBegin, 4u);
}

TEST(Layout, CjkTextBreaksBetweenAnyTwoCharacters) {
    // Four ideographs (boxes when no CJK font is installed, real glyphs otherwise).
    const std::string text = "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80";
    TextLayout layout;
    const float all = layout.Measure(text, Settings(30), Sans(), nullptr, {0, 0}).x;
    // Room for 0.6 x 4 = 2.4 characters gives two to a line. Each takes three bytes in UTF-8, so
    // the second line starts at byte 6, although the text has no blank to break at.
    layout.Build(text, Settings(30), Sans(), Fonts().Atlas(), nullptr, {all * 0.6f, 200});
    ASSERT_EQ(layout.Lines().size(), 2u);
    EXPECT_EQ(layout.Lines()[1].sourceBegin, 6u);
}

TEST(Layout, NewlinesBreakLinesAndEmptyLinesKeepTheirHeight) {
    TextLayout layout;
    // The four lines are a, an empty one, b, and another empty one after the final newline. The b
    // is at byte 3, behind the a and two newlines.
    layout.Build("a\n\nb\n", Settings(20), Sans(), Fonts().Atlas(), nullptr, {300, 300});
    ASSERT_EQ(layout.Lines().size(), 4u);
    const float step = layout.Lines()[1].baseline - layout.Lines()[0].baseline;
    EXPECT_GT(step, 20.0f);
    EXPECT_NEAR(layout.Lines()[2].baseline - layout.Lines()[1].baseline, step, 0.01f);
    EXPECT_NEAR(layout.Lines()[3].baseline - layout.Lines()[2].baseline, step, 0.01f);
    EXPECT_EQ(layout.Lines()[2].sourceBegin, 3u);

    TextSettings spaced = Settings(20);
    spaced.lineSpacing = 1.5f;
    layout.Build("a\nb", spaced, Sans(), Fonts().Atlas(), nullptr, {300, 300});
    ASSERT_EQ(layout.Lines().size(), 2u);
    EXPECT_NEAR(layout.Lines()[1].baseline - layout.Lines()[0].baseline, std::round(step * 1.5f), 1.0f);
}

struct AlignCase {
    TextAlignH h;
    TextAlignV v;
    float x;   // fraction of the free width left of the line
    float y;   // fraction of the free height above the text
};

class Alignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Alignment, PlacesTheLineInTheBox) {
    const AlignCase& c = GetParam();
    TextSettings s = Settings(24);
    s.alignH = c.h;
    s.alignV = c.v;
    TextLayout layout;
    const glm::vec2 box{300, 120};
    layout.Build("Hello", s, Sans(), Fonts().Atlas(), nullptr, box);
    ASSERT_EQ(layout.Lines().size(), 1u);
    const TextLine& line = layout.Lines()[0];
    const glm::vec2 size = layout.ContentSize();
    EXPECT_NEAR(line.x, (box.x - size.x) * c.x, 1.0f);
    EXPECT_NEAR(line.top, (box.y - size.y) * c.y, 1.0f);
    const TextQuad* h = QuadAt(layout, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->min.x, line.x + 2.0f, 2.5f) << "H's left bearing from the line start";
}

INSTANTIATE_TEST_SUITE_P(AllNine, Alignment,
                         ::testing::Values(AlignCase{TextAlignH::Left, TextAlignV::Top, 0, 0},
                                           AlignCase{TextAlignH::Center, TextAlignV::Top, 0.5f, 0},
                                           AlignCase{TextAlignH::Right, TextAlignV::Top, 1, 0},
                                           AlignCase{TextAlignH::Left, TextAlignV::Middle, 0, 0.5f},
                                           AlignCase{TextAlignH::Center, TextAlignV::Middle, 0.5f, 0.5f},
                                           AlignCase{TextAlignH::Right, TextAlignV::Middle, 1, 0.5f},
                                           AlignCase{TextAlignH::Left, TextAlignV::Bottom, 0, 1},
                                           AlignCase{TextAlignH::Center, TextAlignV::Bottom, 0.5f, 1},
                                           AlignCase{TextAlignH::Right, TextAlignV::Bottom, 1, 1}));

TEST(Layout, EachLineOfCentredTextIsCentredOnItsOwn) {
    TextSettings s = Settings(24);
    s.alignH = TextAlignH::Center;
    TextLayout layout;
    layout.Build("a\nwider line", s, Sans(), Fonts().Atlas(), nullptr, {400, 200});
    ASSERT_EQ(layout.Lines().size(), 2u);
    for (const TextLine& l : layout.Lines()) EXPECT_NEAR(l.x + l.width / 2, 200.0f, 1.0f);
}

TEST(Layout, SizeTagsScaleGlyphsAndTheLine) {
    TextLayout layout;
    layout.Build("H<size=-20>H</size>H", Settings(40), Sans(), Fonts().Atlas(), nullptr, {400, 100});
    const TextQuad* big = QuadAt(layout, 0);
    // A signed size is relative to the label's: 40 - 20 = 20, which halves the height of the same
    // letter. The opening tag is ten bytes long, so the second H is at offset 11.
    const TextQuad* small = QuadAt(layout, 11);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    const float capBig = big->max.y - big->min.y, capSmall = small->max.y - small->min.y;
    EXPECT_NEAR(capSmall / capBig, 0.5f, 0.06f);
    EXPECT_NEAR(small->max.y, big->max.y, 0.01f) << "both sit on one baseline";
}

TEST(Layout, ColourTagsColourGlyphsAndTheLabelAlphaFadesThem) {
    TextSettings s = Settings(30);
    s.color = {0.2f, 0.4f, 0.6f, 0.5f};
    TextLayout layout;
    // The opening tag is 14 bytes and the closing one 8, which puts b at 15 and c at 24. The tag
    // replaces red, green and blue, while the alpha of 0.5 still comes from the settings, so a
    // label fades as a whole.
    layout.Build("a<color=yellow>b</color>c", s, Sans(), Fonts().Atlas(), nullptr, {300, 100});
    Color yellow;
    ParseColor("yellow", &yellow);
    EXPECT_EQ(QuadAt(layout, 0)->color, s.color);
    const Color b = QuadAt(layout, 15)->color;
    EXPECT_EQ(b, Color(yellow.r, yellow.g, yellow.b, 0.5f));
    EXPECT_EQ(QuadAt(layout, 24)->color, s.color);
}

TEST(Layout, InlineSpritesSitOnTheBaselineAtTheLineSize) {
    FakeSprites sprites;
    TextSettings s = Settings(40);
    s.color = {1, 0, 0, 0.8f};
    TextLayout layout;
    const std::string text = "A<sprite name=diamond>B <size=-20><sprite name=wide>";
    layout.Build(text, s, Sans(), Fonts().Atlas(), &sprites, {600, 200});
    const auto quads = QuadsOf(layout, TextQuad::Kind::Sprite);
    ASSERT_EQ(quads.size(), 2u);
    const TextLine& line = layout.Lines()[0];
    // 1.15 em high: 46 at size 40, and as wide (square).
    const TextQuad& d = *quads[0];
    EXPECT_NEAR(d.max.y - d.min.y, 46.0f, 0.01f);
    EXPECT_NEAR(d.max.x - d.min.x, 46.0f, 0.01f);
    EXPECT_NEAR(d.max.y, line.baseline + 0.2f * 46.0f, 1.0f) << "its pivot's fifth below the baseline";
    EXPECT_NEAR(d.min.x, Width("A", 40) + 0.05f * 46.0f, 1.0f);
    EXPECT_EQ(d.uvMin, glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(d.color, Color(1, 1, 1, 0.8f)) << "sprites keep their own colours, faded with the label";
    // The B after it starts one sprite advance (its width plus a margin each side) later.
    const TextQuad* b = QuadAt(layout, 22);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->min.x - d.max.x, 0.05f * 46.0f + 2.0f, 1.6f) << "margin plus B's left bearing";
    // The smaller sprite is 23 high and twice as wide.
    const TextQuad& w = *quads[1];
    // The size tag gives 40 - 20 = 20, so the height is 1.15 x 20 = 23, and the 2:1 shape makes it
    // 46 wide. The pivot now puts 0.2 x 23 = 4.6 units below the same baseline.
    EXPECT_NEAR(w.max.y - w.min.y, 23.0f, 0.01f);
    EXPECT_NEAR(w.max.x - w.min.x, 46.0f, 0.01f);
    EXPECT_NEAR(w.max.y, line.baseline + 0.2f * 23.0f, 1.0f);
}

TEST(Layout, TintedSpritesTakeTheCurrentColour) {
    FakeSprites sprites;
    TextLayout layout;
    layout.Build("<color=#00ff00><sprite name=crown tint=1>", Settings(30), Sans(), Fonts().Atlas(), &sprites,
                 {100, 100});
    const auto quads = QuadsOf(layout, TextQuad::Kind::Sprite);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->color, Color(0, 1, 0, 1));
}

TEST(Layout, AMissingSpriteWarnsOnceAndLeavesABox) {
    FakeSprites sprites;
    Log::Capture log;
    TextLayout layout;
    const std::string text = "x<sprite name=layout_test_nosuch>y";
    layout.Build(text, Settings(30), Sans(), Fonts().Atlas(), &sprites, {300, 100});
    // The second build meets the same missing name and has to stay quiet about it. The count of
    // missing sprites belongs to one build, so it is 1 afterwards and not 2.
    layout.Build(text, Settings(30), Sans(), Fonts().Atlas(), &sprites, {300, 100});
    EXPECT_EQ(log.Count(LogLevel::Warning, "layout_test_nosuch"), 1u);
    EXPECT_EQ(layout.MissingSpriteCount(), 1);
    const auto boxes = QuadsOf(layout, TextQuad::Kind::MissingSprite);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GT(boxes[0]->min.x, QuadAt(layout, 0)->max.x);
    EXPECT_LT(boxes[0]->max.x, QuadAt(layout, uint32_t(text.size() - 1))->min.x);
    EXPECT_GT(boxes[0]->max.y - boxes[0]->min.y, 15.0f);
}

TEST(Layout, BestFitShrinksUntilTheTextFitsAndKeepsProportions) {
    TextSettings s = Settings(60);
    s.bestFit = true;
    s.minSize = 8;
    const std::string text = "A longer line <size=-20>of small</size> words that cannot fit at sixty";
    TextLayout layout;
    const glm::vec2 box{240, 90};
    EXPECT_TRUE(layout.Build(text, s, Sans(), Fonts().Atlas(), nullptr, box));
    const float chosen = layout.AppliedFontSize();
    EXPECT_LT(chosen, 60.0f);
    EXPECT_GE(chosen, 8.0f);
    EXPECT_LE(layout.ContentSize().y, box.y + 0.5f);
    // One size more would not fit.
    TextSettings bigger = s;
    bigger.bestFit = false;
    bigger.fontSize = chosen + 1;
    TextLayout check;
    // A failure one size above the chosen one shows that best fit did not shrink further than it
    // had to. Best fit is off in this build, as it would otherwise shrink the text again and
    // succeed.
    EXPECT_FALSE(check.Build(text, bigger, Sans(), Fonts().Atlas(), nullptr, box));

    // At the floor it stops, even if the text still does not fit.
    s.minSize = 40;
    EXPECT_FALSE(layout.Build(text, s, Sans(), Fonts().Atlas(), nullptr, box));
    EXPECT_EQ(layout.AppliedFontSize(), 40.0f);
}

TEST(Layout, TruncateDropsLinesBelowTheBox) {
    TextSettings s = Settings(20);
    s.overflow = TextOverflow::Truncate;
    TextLayout layout;
    layout.Build("one\ntwo\nthree\nfour", s, Sans(), Fonts().Atlas(), nullptr, {200, 50});
    // At size 20 a line takes a little over 20 units, so two lines fit into 50 and a third would
    // end below the box. Dropped lines disappear from Lines() as well, not just from the quads.
    ASSERT_EQ(layout.Lines().size(), 2u);
    EXPECT_LE(layout.Lines().back().bottom, 50.5f);
    s.overflow = TextOverflow::Overflow;
    layout.Build("one\ntwo\nthree\nfour", s, Sans(), Fonts().Atlas(), nullptr, {200, 50});
    EXPECT_EQ(layout.Lines().size(), 4u);
}

TEST(Layout, MeasureGivesThePreferredSize) {
    TextLayout layout;
    const glm::vec2 unwrapped = layout.Measure("short\nmuch longer line", Settings(20), Sans(), nullptr, {0, 0});
    EXPECT_NEAR(unwrapped.x, Width("much longer line", 20), 0.01f);
    layout.Build("short\nmuch longer line", Settings(20), Sans(), Fonts().Atlas(), nullptr, {1000, 1000});
    EXPECT_NEAR(unwrapped.y, layout.ContentSize().y, 0.01f);
    // A zero in the box means no limit in that direction, so the text wraps at 80 while its height
    // is free to grow.
    const glm::vec2 narrow = layout.Measure("short\nmuch longer line", Settings(20), Sans(), nullptr, {80, 0});
    EXPECT_GT(narrow.y, unwrapped.y + 10.0f) << "a narrower box wraps into more lines";
    EXPECT_EQ(layout.Measure("", Settings(20), Sans(), nullptr, {0, 0}), glm::vec2(0, 0));
}

TEST(Layout, RichTextOffShowsTheTags) {
    TextSettings s = Settings(20);
    s.richText = false;
    TextLayout layout;
    layout.Build("<size=-10>a", s, Sans(), Fonts().Atlas(), nullptr, {400, 100});
    // The tag's ten characters and the a make eleven glyphs, because nothing is parsed out of the
    // text.
    EXPECT_EQ(QuadsOf(layout, TextQuad::Kind::Glyph).size(), 11u);
}

TEST(Layout, QuadsSitOnWholePixels) {
    TextSettings s = Settings(17);
    s.alignH = TextAlignH::Center;
    s.alignV = TextAlignV::Middle;
    TextLayout layout;
    layout.Build("Kovalux <size=-5>run</size>", s, Sans(), Fonts().Atlas(), nullptr, {201, 51});
    for (const TextQuad& q : layout.Quads()) {
        EXPECT_EQ(q.min.x, std::round(q.min.x));
        EXPECT_EQ(q.min.y, std::round(q.min.y));
    }
    // With two pixels per unit, halves are whole pixels.
    s.pixelsPerUnit = 2;
    layout.Build("Kovalux", s, Sans(), Fonts().Atlas(), nullptr, {201, 51});
    // At two pixels per unit the grid is half a unit, so a position of 70.5 is now allowed.
    // Doubling turns it into pixel 141, which is whole.
    for (const TextQuad& q : layout.Quads()) EXPECT_EQ(q.min.x * 2, std::round(q.min.x * 2));
}

} // namespace
} // namespace kvx
