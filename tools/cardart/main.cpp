// kvx_cardart: draws the pictures of the achievements and the share card
// from shapes (the sprite atlas's distance functions, tools/atlas/shapes.h).
//
//   kvx_cardart [--out <generated content dir>] [--icons <icon dir> --sizes 16,32,...]
//
// Writes, as RGBA PNGs with straight alpha:
//   UI/Achievements/COMPLETELEVEL, PERFECTLEVEL, USESHIELD, USECHECKPOINT, DIE   256 x 256 medals
//   UI/Logo/Logo_combined                                                          1024 x 256 emblem and wordmark
//   UI/Other/Badge_AppStore, Badge_GooglePlay                                      420 x 128 store badges
//   UI/Other/Icon_low_android                                                      256 x 256 app icon
//   UI/BackgroundIcons/NEON, DESERT, TIDE, STORM, GARDEN, SOLAR, COMINGSOON         512 x 256 level backgrounds
//   UI/BackgroundIcons/COMBINED and Combined                                       512 x 256 all levels together
//   UI/Languages/EN, DE, FR, ES, PT_BR, RU, JA                                     192 x 128 language flags
//   UI/Other/Orbitra                                                               512 x 256 the sibling game
// The combined picture is written under both spellings because the share card
// and the statistics popup ask for it by different names and resource paths
// are case-sensitive. With --icons it draws the launcher icons, the app icon in
// the hicolor theme's layout: hicolor/NxN/apps/kovalux.png at each of --sizes
// and hicolor/scalable/apps/kovalux.svg.
// Coordinates are in units of the picture's height (y down), so a wide
// picture runs from x = 0 to its aspect ratio. Words are drawn with a small
// stroke font of the capitals the pictures use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "shapes.h"

namespace kvx::cardart {

using namespace kvx::atlas;

// A w x h picture of premultiplied RGBA, painted by coverage of distance functions.
class Picture {
public:
    // Starts fully transparent. Pixels are stored row by row, so (x, y) is at y * w + x.
    Picture(int w, int h) : w(w), h(h), px(size_t(w) * size_t(h), vec4(0)) {}
    // Also the x coordinate of the picture's right edge, since both axes are measured in picture
    // heights.
    float Aspect() const { return float(w) / float(h); }
    int Width() const { return w; }
    int Height() const { return h; }

    // Paints another picture of the same size over this one, weighted per position.
    void Blend(const Picture& other, const std::function<float(vec2)>& weight) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A weight of 0 keeps this picture's pixel and 1 takes the other's; values outside
                // that range are clamped.
                const float k = glm::clamp(weight(At(x, y)), 0.0f, 1.0f);
                vec4& d = px[size_t(y) * size_t(w) + size_t(x)];
                // Mixing premultiplied values keeps the colour of transparent pixels out of the
                // result. The other picture is read with this one's width and height, hence the
                // need for equal sizes.
                d = glm::mix(d, other.px[size_t(y) * size_t(w) + size_t(x)], k);
            }
    }

    // Tests the shape at the centre of every pixel, so the cost grows with the picture's size and
    // not with the shape's. Later fills lie over earlier ones; the scenes rely on that for their
    // depth.
    void Fill(const Sdf& shape, const std::function<vec4(vec2)>& color) {
        const float pixel = 1.0f / float(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const vec2 p = At(x, y);
                // Turns distance into a soft edge one pixel wide: a pixel centre on the outline
                // gets 0.5, half a pixel inside gets 1, a quarter pixel outside gets 0.25. This
                // needs shapes that return distances in picture heights, negative inside.
                const float cover = glm::clamp(0.5f - shape(p) / pixel, 0.0f, 1.0f);
                if (cover > 0) Over(x, y, color(p), cover);
            }
    }
    void Fill(const Sdf& shape, vec4 color) {
        Fill(shape, [color](vec2) { return color; });
    }
    // Everything inside the shape counts as distance 0 and gets the full colour, so a glow also
    // paints the shape's interior. To appear as a halo only, it has to come before the shape's own
    // fill.
    void Glow(const Sdf& shape, vec4 color, float radius) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float d = std::max(shape(At(x, y)), 0.0f) / radius;
                // At one radius the strength is down to exp(-2.5), about 0.08. The cut at 0.004
                // ends the halo at about 1.49 radii, so it reaches further than the radius given.
                // IconSvg derives its blur from the 2.5 here.
                const float a = std::exp(-d * d * 2.5f);
                if (a >= 0.004f) Over(x, y, color, a);
            }
    }

    // Turns the premultiplied pixels back into the straight alpha that PNG uses, and returns false
    // if the file could not be written.
    bool Write(const std::filesystem::path& file) const {
        std::vector<uint8_t> rgba(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            const float a = glm::clamp(px[i].a, 0.0f, 1.0f);
            // Divides by alpha, with a guard for empty pixels, which become transparent black. For
            // example a premultiplied red of 0.25 at alpha 0.5 becomes 0.5 and is stored as 128
            // with alpha 128.
            const glm::vec3 rgb = a > 0 ? glm::clamp(glm::vec3(px[i]) / a, 0.0f, 1.0f) : glm::vec3(0);
            rgba[i * 4 + 0] = uint8_t(std::lround(rgb.r * 255));
            rgba[i * 4 + 1] = uint8_t(std::lround(rgb.g * 255));
            rgba[i * 4 + 2] = uint8_t(std::lround(rgb.b * 255));
            rgba[i * 4 + 3] = uint8_t(std::lround(a * 255));
        }
        std::error_code ec;
        // With an error code this call does not throw. A folder that could not be made shows up as
        // a failed write on the next line.
        std::filesystem::create_directories(file.parent_path(), ec);
        return stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4) != 0;
    }

private:
    // The centre of a pixel, with both axes divided by the height so that circles stay round. In
    // the 1024 x 256 logo x runs up to 1023.5 / 256, just under 4.
    vec2 At(int x, int y) const { return {(float(x) + 0.5f) / float(h), (float(y) + 0.5f) / float(h)}; }
    // Source-over blending. The colour comes in with straight alpha and is premultiplied here:
    // white at alpha 0.5 with cover 0.5 gives a = 0.25, which turns opaque black into a grey of
    // 0.25 that is still opaque.
    void Over(int x, int y, vec4 c, float cover) {
        vec4& d = px[size_t(y) * size_t(w) + size_t(x)];
        const float a = c.a * cover;
        d = vec4(glm::vec3(c) * a, a) + d * (1.0f - a);
    }
    int w, h;
    std::vector<vec4> px;
};

float Deg(float d) { return d * kPi / 180.0f; }

// Points of an elliptic arc from angle a0 to a1 (degrees; 0 = +x, 90 = down).
void ArcPoints(std::vector<vec2>& out, vec2 c, vec2 r, float a0, float a1, int steps = 16) {
    // Both ends are included, which gives steps + 1 points. When a1 is smaller than a0 the arc
    // runs anticlockwise on screen; G, S and U use this to keep their stroke in one direction.
    for (int i = 0; i <= steps; ++i) {
        const float a = Deg(a0 + (a1 - a0) * float(i) / float(steps));
        out.push_back(c + r * vec2(std::cos(a), std::sin(a)));
    }
}

// The stroke font: each capital is a few polylines in a box one unit tall.
struct Glyph {
    // In units of the capital's height and measured between centre lines, without the stroke's
    // thickness. That is why I, a single upright line, has width 0; the text functions add the
    // thickness.
    float width;
    std::vector<std::vector<vec2>> strokes;
};

// Built once, on the first call. y = 0 is the top of a letter and y = 1 its foot. It holds just
// the 19 capitals that the words here need; a new word with another letter needs a glyph first, as
// TextStrokes leaves unknown letters out.
const std::map<char, Glyph>& Font() {
    static const std::map<char, Glyph> font = [] {
        std::map<char, Glyph> f;
        auto arc = [](vec2 c, vec2 r, float a0, float a1) {
            std::vector<vec2> v;
            ArcPoints(v, c, r, a0, a1);
            return v;
        };
        f['A'] = {0.62f, {{{0, 1}, {0.31f, 0}, {0.62f, 1}}, {{0.12f, 0.64f}, {0.5f, 0.64f}}}};
        f['D'] = {0.6f, {{{0, 0}, {0, 1}}}};
        {
            std::vector<vec2> bowl{{0, 0}};
            // The half ellipse starts at (0.1, 0) and ends at (0.1, 1); the points before and
            // after it join it to the stem. Its furthest point, 0.1 + 0.5, is the letter's width.
            ArcPoints(bowl, {0.1f, 0.5f}, {0.5f, 0.5f}, -90, 90);
            bowl.push_back({0, 1});
            f['D'].strokes.push_back(bowl);
        }
        f['E'] = {0.54f, {{{0.54f, 0}, {0, 0}, {0, 1}, {0.54f, 1}}, {{0, 0.5f}, {0.44f, 0.5f}}}};
        {
            std::vector<vec2> g;
            // Runs anticlockwise from the upper right over the top, left and foot to -340 degrees,
            // the same as 20, on the lower right. The two points that follow go up to the bar and
            // then inwards along it.
            ArcPoints(g, {0.33f, 0.5f}, {0.33f, 0.5f}, -40, -340, 24);
            g.push_back({0.66f, 0.56f});
            g.push_back({0.38f, 0.56f});
            f['G'] = {0.66f, {g}};
        }
        f['H'] = {0.6f, {{{0, 0}, {0, 1}}, {{0.6f, 0}, {0.6f, 1}}, {{0, 0.5f}, {0.6f, 0.5f}}}};
        f['I'] = {0.0f, {{{0, 0}, {0, 1}}}};
        f['K'] = {0.58f, {{{0, 0}, {0, 1}}, {{0.58f, 0}, {0, 0.62f}}, {{0.2f, 0.45f}, {0.6f, 1}}}};
        f['L'] = {0.5f, {{{0, 0}, {0, 1}, {0.5f, 1}}}};
        f['N'] = {0.6f, {{{0, 1}, {0, 0}, {0.6f, 1}, {0.6f, 0}}}};
        f['O'] = {0.68f, {arc({0.34f, 0.5f}, {0.34f, 0.5f}, 0, 360)}};
        {
            std::vector<vec2> p{{0, 1}, {0, 0}, {0.3f, 0}};
            // The bowl goes from the top of the letter round to y = 0.54, and the next point takes
            // it back to the stem. R uses the same line and adds a leg.
            ArcPoints(p, {0.3f, 0.27f}, {0.27f, 0.27f}, -90, 90, 12);
            p.push_back({0, 0.54f});
            f['P'] = {0.57f, {p}};
            f['R'] = {0.6f, {p, {{0.28f, 0.54f}, {0.6f, 1}}}};
        }
        {
            std::vector<vec2> s;
            // The upper arc turns anticlockwise and ends at (0.29, 0.51); the lower one turns
            // clockwise from (0.3, 0.5). The two points are so close that the short link between
            // them does not show.
            ArcPoints(s, {0.29f, 0.26f}, {0.27f, 0.25f}, -20, -270, 14);
            ArcPoints(s, {0.3f, 0.75f}, {0.29f, 0.25f}, -90, 160, 14);
            f['S'] = {0.6f, {s}};
        }
        f['T'] = {0.6f, {{{0, 0}, {0.6f, 0}}, {{0.3f, 0}, {0.3f, 1}}}};
        {
            std::vector<vec2> u{{0, 0}};
            ArcPoints(u, {0.3f, 0.7f}, {0.3f, 0.3f}, 180, 0);
            u.push_back({0.6f, 0});
            f['U'] = {0.6f, {u}};
        }
        f['V'] = {0.62f, {{{0, 0}, {0.31f, 1}, {0.62f, 0}}}};
        f['W'] = {0.8f, {{{0, 0}, {0.2f, 1}, {0.4f, 0.3f}, {0.6f, 1}, {0.8f, 0}}}};
        f['X'] = {0.6f, {{{0, 0}, {0.6f, 1}}, {{0.6f, 0}, {0, 1}}}};
        f['Y'] = {0.6f, {{{0, 0}, {0.3f, 0.5f}, {0.6f, 0}}, {{0.3f, 0.5f}, {0.3f, 1}}}};
        return f;
    }();
    return font;
}

// The width of a word of capitals `size` tall with `stroke` half-thickness.
float TextWidth(const std::string& text, float size, float stroke, float spacing = 0.22f) {
    // These advances must stay the same as those in TextStrokes, or words fitted by their width
    // would miss their margin.
    float x = 0;
    for (char c : text) {
        if (c == ' ') {
            x += 0.42f * size;
            continue;
        }
        auto it = Font().find(c);
        // Skipped without a message, as TextStrokes reports the missing glyph when the word is
        // drawn.
        if (it == Font().end()) continue;
        x += it->second.width * size + spacing * size + 2 * stroke;
    }
    // Takes off the spacing after the last letter; text without any advance gives 0. "KO" at size
    // 1 and stroke 0.05 gives 0.9 + 1.0 - 0.22 = 1.68.
    return x > 0 ? x - spacing * size : 0;
}

// The strokes of a word as polylines, its top-left corner at `at`: the
// centre lines of the strokes, each `stroke` thick on either side.
std::vector<std::vector<vec2>> TextStrokes(const std::string& text, vec2 at, float size, float stroke, float spacing = 0.22f) {
    std::vector<std::vector<vec2>> lines;
    // Shifted by the stroke so that the ink, and not the centre line, begins at at.x. There is no
    // such shift in y: a top stroke's centre line lies on at.y and its ink reaches `stroke` above
    // it.
    float x = at.x + stroke;
    for (char c : text) {
        if (c == ' ') {
            x += 0.42f * size;
            continue;
        }
        auto it = Font().find(c);
        if (it == Font().end()) {
            // The letter is left out and takes no room. The picture is still written and the run
            // still counts as successful, so this message is the only sign.
            std::fprintf(stderr, "kvx_cardart: no glyph for '%c'\n", c);
            continue;
        }
        for (const auto& stroke_ : it->second.strokes) {
            std::vector<vec2> v;
            for (vec2 p : stroke_) v.push_back(vec2(x, at.y) + p * size);
            lines.push_back(std::move(v));
        }
        x += it->second.width * size + spacing * size + 2 * stroke;
    }
    return lines;
}

// A word as one shape: its top-left corner at `at`.
Sdf Text(const std::string& text, vec2 at, float size, float stroke, float spacing = 0.22f) {
    std::vector<Sdf> parts;
    // All strokes become one shape, so places where they cross are painted once, even in a
    // transparent colour.
    for (auto& line : TextStrokes(text, at, size, stroke, spacing)) parts.push_back(Path(std::move(line), stroke));
    return Union(parts);
}

// A gem: the diamond outline of the game's collectable, centred at c, r tall.
std::vector<vec2> GemPoints(vec2 c, float r) {
    // Left, top left, top right, right, tip. The points reach from 0.55 r above c to 0.6 r below
    // it and 0.62 r to either side, so c is slightly above the middle: in the logo, r = 0.78 spans
    // y from 0.071 to 0.968.
    return {c + r * vec2(-0.62f, -0.22f), c + r * vec2(-0.3f, -0.55f), c + r * vec2(0.3f, -0.55f),
            c + r * vec2(0.62f, -0.22f), c + r * vec2(0, 0.6f)};
}
// Kept apart from Gem because IconSvg needs the same rounding for the width of its outline.
float GemRound(float r) { return 0.01f * r; }
Sdf Gem(vec2 c, float r) { return Polygon(GemPoints(c, r), GemRound(r)); }

// Medal for an achievement icon: a coloured disc with a bright rim on a soft halo.
void Medal(Picture& p, vec4 inner, vec4 outer) {
    const Sdf disc = Circle({0.5f, 0.5f}, 0.4f);
    p.Glow(disc, {outer.r, outer.g, outer.b, 0.45f}, 0.06f);
    // A radial blend from the inner colour at the centre to the outer one at the rim. The caller
    // paints its symbol after this, over the disc.
    p.Fill(disc, [&](vec2 q) { return glm::mix(inner, outer, glm::clamp(glm::length(q - vec2(0.5f)) / 0.4f, 0.f, 1.f)); });
    p.Fill(Ring({0.5f, 0.5f}, 0.37f, 0.018f), Hex(0xffffff, 0.85f));
}

// Each block paints and writes its own picture. `ok &=` goes on after a failed write, so the
// remaining files are still attempted and the result tells whether all of them succeeded. The
// other functions that write several files do the same.
bool Achievements(const std::filesystem::path& dir) {
    const vec4 white = Hex(0xffffff);
    bool ok = true;
    {   // A completed level: the end portal's check mark.
        Picture p(256, 256);
        Medal(p, Hex(0x2a1850), Hex(0x7a4cff));
        p.Fill(Path({{0.33f, 0.52f}, {0.45f, 0.64f}, {0.68f, 0.38f}}, 0.045f), white);
        ok &= p.Write(dir / "COMPLETELEVEL.png");
    }
    {   // A perfect run: a star with a sparkle.
        Picture p(256, 256);
        Medal(p, Hex(0x4a2a00), Hex(0xffb000));
        p.Fill(Polygon(StarPoints({0.5f, 0.52f}, 0.22f, 0.095f, 5), 0.012f), Hex(0xfff3c0));
        p.Fill(Polygon(StarPoints({0.68f, 0.3f}, 0.07f, 0.015f, 4, 0)), white);
        ok &= p.Write(dir / "PERFECTLEVEL.png");
    }
    {   // A shield spent.
        Picture p(256, 256);
        Medal(p, Hex(0x00283a), Hex(0x1ec8ff));
        std::vector<vec2> v{{0.34f, 0.33f}, {0.5f, 0.27f}, {0.66f, 0.33f}};
        // The two quarter arcs go from the right side (0.66, 0.42) through the tip (0.5, 0.75) to
        // the left side, closing the outline that began with the three points of the top edge.
        ArcPoints(v, {0.5f, 0.42f}, {0.16f, 0.33f}, 0, 90, 10);
        ArcPoints(v, {0.5f, 0.42f}, {0.16f, 0.33f}, 90, 180, 10);
        const Sdf shield = Polygon(v, 0.01f);
        p.Fill(shield, Hex(0xe6fbff));
        p.Fill(Segment({0.5f, 0.33f}, {0.5f, 0.68f}, 0.018f), Hex(0x1ec8ff));
        ok &= p.Write(dir / "USESHIELD.png");
    }
    {   // A checkpoint used: the checkpoint flag.
        Picture p(256, 256);
        Medal(p, Hex(0x0a3a1c), Hex(0x3ddc84));
        p.Fill(Segment({0.38f, 0.28f}, {0.38f, 0.74f}, 0.022f), white);
        p.Fill(Polygon({{0.4f, 0.28f}, {0.68f, 0.36f}, {0.4f, 0.46f}}, 0.01f), white);
        ok &= p.Write(dir / "USECHECKPOINT.png");
    }
    {   // A death: a skull.
        Picture p(256, 256);
        Medal(p, Hex(0x3a0a14), Hex(0xff3d5a));
        const Sdf head = Union(Circle({0.5f, 0.45f}, 0.17f), Box({0.5f, 0.6f}, {0.1f, 0.07f}, 0.02f));
        // Eyes and nose are cut out, so the medal's gradient shows through them.
        const Sdf holes = Union({Circle({0.44f, 0.47f}, 0.045f), Circle({0.56f, 0.47f}, 0.045f),
                                 Polygon({{0.5f, 0.54f}, {0.475f, 0.585f}, {0.525f, 0.585f}})});
        p.Fill(Subtract(head, holes), Hex(0xfff0f2));
        // The gaps between the teeth are painted in the medal's inner colour rather than cut. They
        // cross the jaw's lower edge at y = 0.67.
        p.Fill(Union(Box({0.465f, 0.675f}, {0.012f, 0.02f}), Box({0.535f, 0.675f}, {0.012f, 0.02f})), Hex(0x3a0a14));
        ok &= p.Write(dir / "DIE.png");
    }
    return ok;
}

bool Logo(const std::filesystem::path& file) {
    Picture p(1024, 256);
    const vec2 gemCentre{0.55f, 0.5f};
    const Sdf gem = Gem(gemCentre, 0.78f);
    p.Glow(gem, Hex(0x38e8ff, 0.5f), 0.06f);
    p.Fill(gem, [&](vec2 q) { return glm::mix(Hex(0xbff8ff), Hex(0x1aa0ff), glm::clamp((q.y - 0.05f) / 0.9f, 0.f, 1.f)); });
    p.Fill(Outline(gem, 0.012f), Hex(0xffffff, 0.9f));
    p.Fill(Path({{0.24f, 0.33f}, {0.55f, 0.97f}, {0.86f, 0.33f}}, 0.008f), Hex(0xffffff, 0.55f));

    const float size = 0.56f, stroke = 0.055f;
    const std::string word = "KOVALUX";
    const float x0 = 1.15f, x1 = p.Aspect() - 0.1f;
    const float width = TextWidth(word, size, stroke);
    // Fits the word between x0 and the right margin without enlarging it. TextWidth grows in
    // proportion to size and stroke, so scaling both fits exactly: at full size KOVALUX is about
    // 3.86 wide, the room is 2.75, and the scale becomes about 0.71.
    const float scale = std::min(1.0f, (x1 - x0) / width);
    // The top is moved down by the scaled height, so the word stays centred on y = 0.5 at any
    // scale.
    const Sdf text = Text(word, {x0, 0.5f - size * scale / 2}, size * scale, stroke * scale);
    p.Glow(text, Hex(0xff3d7f, 0.55f), 0.07f);
    p.Fill(text, [](vec2 q) { return glm::mix(Hex(0xffffff), Hex(0xffc2d8), glm::clamp((q.y - 0.2f) / 0.6f, 0.f, 1.f)); });
    return p.Write(file);
}

// A store badge: a black rounded plate, a grey rim, a glyph and two lines of capitals.
bool Badge(const std::filesystem::path& file, const std::string& small, const std::string& big,
           const std::function<void(Picture&)>& glyph) {
    Picture p(420, 128);
    const float a = p.Aspect();
    const Sdf plate = Box({a / 2, 0.5f}, {a / 2 - 0.03f, 0.47f}, 0.14f);
    p.Fill(plate, Hex(0x000000));
    p.Fill(Outline(plate, 0.012f), Hex(0xa6a6a6));
    // Called after the plate is painted, so the glyph lies over it. Glyphs should keep to the left
    // of x = 0.92, where the text starts.
    glyph(p);
    const float x = 0.92f, right = a - 0.14f;
    const float smallSize = 0.16f, bigSize = 0.3f;
    // Only the big line is fitted to the room: GOOGLE PLAY shrinks to about 0.71 and APP STORE to
    // about 0.89. The small line is drawn at its full size without being measured, so its words
    // have to be short enough.
    const float bigScale = std::min(1.0f, (right - x) / TextWidth(big, bigSize, 0.03f));
    p.Fill(Text(small, {x, 0.2f}, smallSize, 0.016f), Hex(0xffffff));
    p.Fill(Text(big, {x, 0.47f}, bigSize * bigScale, 0.03f * bigScale), Hex(0xffffff));
    return p.Write(file);
}

bool Badges(const std::filesystem::path& dir) {
    bool ok = Badge(dir / "Badge_AppStore.png", "DOWNLOAD ON THE", "APP STORE", [](Picture& p) {
        // A stylised "A" of three strokes in a circle.
        p.Fill(Ring({0.45f, 0.5f}, 0.3f, 0.025f), Hex(0x1e9bff));
        p.Fill(Union({Segment({0.34f, 0.68f}, {0.49f, 0.34f}, 0.03f), Segment({0.56f, 0.68f}, {0.41f, 0.34f}, 0.03f),
                      Segment({0.3f, 0.58f}, {0.6f, 0.58f}, 0.03f)}),
               Hex(0xffffff));
    });
    ok &= Badge(dir / "Badge_GooglePlay.png", "GET IT ON", "GOOGLE PLAY", [](Picture& p) {
        // A play triangle in four colours.
        const Sdf play = Polygon({{0.28f, 0.2f}, {0.72f, 0.5f}, {0.28f, 0.8f}}, 0.02f);
        // Picks the colour by quarter, split at (0.5, 0.5). Each test relies on the returns above
        // it, so their order matters.
        p.Fill(play, [](vec2 q) {
            if (q.y < 0.5f && q.x < 0.5f) return Hex(0x00d7ff);
            if (q.y < 0.5f) return Hex(0x00f076);
            if (q.x < 0.5f) return Hex(0xff3a44);
            return Hex(0xffd500);
        });
    });
    return ok;
}

// The app icon: the logo's gem on a dark rounded tile, with the initial. One
// description, painted as pixels at any size and written as SVG.
struct AppIcon {
    // Positions and lengths are in units of the icon's side. The tile's half size of 0.46 leaves a
    // clear margin of 0.04 all round.
    vec2 tileCentre{0.5f, 0.5f}, tileHalf{0.46f, 0.46f};
    float tileRound = 0.12f;
    unsigned tileTop = 0x2a0f4a, tileBottom = 0x0b0620;   // from y = 0 to 1
    vec2 gemCentre{0.5f, 0.5f};
    float gemSize = 0.62f;
    unsigned gemTop = 0xbff8ff, gemBottom = 0x1aa0ff;
    // The heights between which the gem's two colours blend. Both outputs read them, so the
    // painted icon and the SVG shade alike.
    float gemTopY = 0.15f, gemBottomY = 0.85f;
    unsigned glow = 0x38e8ff;
    float glowAlpha = 0.5f, glowRadius = 0.05f;
    std::string letter = "K";
    vec2 letterAt{0.42f, 0.27f};
    float letterSize = 0.3f, letterStroke = 0.035f;
};

// Paints the tile, the halo, the gem and the letter in that order, one over the other. IconSvg
// writes the same layers in the same order; a layer added here has to be added there as well.
Picture IconPicture(int size) {
    const AppIcon i;
    Picture p(size, size);
    p.Fill(Box(i.tileCentre, i.tileHalf, i.tileRound),
           [&](vec2 q) { return glm::mix(Hex(i.tileTop), Hex(i.tileBottom), glm::clamp(q.y, 0.f, 1.f)); });
    const Sdf gem = Gem(i.gemCentre, i.gemSize);
    p.Glow(gem, Hex(i.glow, i.glowAlpha), i.glowRadius);
    p.Fill(gem, [&](vec2 q) {
        return glm::mix(Hex(i.gemTop), Hex(i.gemBottom), glm::clamp((q.y - i.gemTopY) / (i.gemBottomY - i.gemTopY), 0.f, 1.f));
    });
    p.Fill(Text(i.letter, i.letterAt, i.letterSize, i.letterStroke), Hex(0xffffff));
    return p;
}

bool Icon(const std::filesystem::path& file, int size = 256) { return IconPicture(size).Write(file); }

// The same icon as SVG in a 256-unit box. The halo is a Gaussian blur whose
// fall-off matches the painted one's exp(-2.5 (d / radius)^2).
bool IconSvg(const std::filesystem::path& file) {
    const AppIcon i;
    const float k = 256;
    auto colour = [](unsigned rgb) {
        char s[8];
        // %06x keeps leading zeros, so 0x0b0620 becomes #0b0620. The mask limits the value to six
        // digits, which with the # and the closing zero just fill the buffer.
        std::snprintf(s, sizeof s, "#%06x", rgb & 0xffffffu);
        return std::string(s);
    };
    auto points = [k](const std::vector<vec2>& v) {
        std::string out;
        char s[32];
        for (vec2 p : v) {
            // Writes "x,y" pairs in SVG units, with a space before each pair but the first.
            std::snprintf(s, sizeof s, "%s%.2f,%.2f", out.empty() ? "" : " ", double(p.x * k), double(p.y * k));
            out += s;
        }
        return out;
    };
    // Scales by 256, so it suits positions and lengths alone; the opacity is a plain ratio and is
    // formatted separately below.
    auto num = [k](float v) {
        char s[24];
        std::snprintf(s, sizeof s, "%.2f", double(v * k));
        return std::string(s);
    };
    // A Gaussian falls off as exp(-d^2 / (2 sigma^2)). Setting that equal to exp(-2.5 (d /
    // radius)^2) gives sigma = radius / sqrt(5): 0.05 becomes about 0.0224, or 5.72 SVG units. If
    // the 2.5 in Picture::Glow changes, the 5 here must be twice the new value.
    const float sigma = i.glowRadius / std::sqrt(5.0f);
    const std::string gem = points(GemPoints(i.gemCentre, i.gemSize));
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    svg += "  <defs>\n";
    svg += "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"256\">"
           "<stop offset=\"0\" stop-color=\"" + colour(i.tileTop) + "\"/><stop offset=\"1\" stop-color=\"" +
           colour(i.tileBottom) + "\"/></linearGradient>\n";
    // userSpaceOnUse makes the stops fixed heights in the picture, 38.40 and 217.60, as in the
    // painted icon, instead of parts of the gem's own box.
    svg += "    <linearGradient id=\"gem\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" + num(i.gemTopY) +
           "\" x2=\"0\" y2=\"" + num(i.gemBottomY) + "\"><stop offset=\"0\" stop-color=\"" + colour(i.gemTop) +
           "\"/><stop offset=\"1\" stop-color=\"" + colour(i.gemBottom) + "\"/></linearGradient>\n";
    // The region is enlarged by a quarter on each side, since the blur spreads beyond the gem's
    // box and the filter's default margin of a tenth would clip its faint edge.
    svg += "    <filter id=\"glow\" x=\"-25%\" y=\"-25%\" width=\"150%\" height=\"150%\"><feGaussianBlur stdDeviation=\"" +
           num(sigma) + "\"/></filter>\n";
    svg += "  </defs>\n";
    // SVG wants a corner and full sizes where the tile has a centre and half sizes: the corner is
    // at 0.04 x 256 = 10.24 and the side is 235.52.
    svg += "  <rect x=\"" + num(i.tileCentre.x - i.tileHalf.x) + "\" y=\"" + num(i.tileCentre.y - i.tileHalf.y) +
           "\" width=\"" + num(2 * i.tileHalf.x) + "\" height=\"" + num(2 * i.tileHalf.y) + "\" rx=\"" + num(i.tileRound) +
           "\" fill=\"url(#tile)\"/>\n";
    char alpha[16];
    std::snprintf(alpha, sizeof alpha, "%.2f", double(i.glowAlpha));
    // The halo's source is the gem in the glow colour, widened by sigma on each side by its stroke
    // and then blurred. It is written before the gem so that the gem covers its middle.
    svg += "  <polygon points=\"" + gem + "\" fill=\"" + colour(i.glow) + "\" stroke=\"" + colour(i.glow) +
           "\" stroke-width=\"" + num(2 * sigma) + "\" stroke-linejoin=\"round\" opacity=\"" + alpha +
           "\" filter=\"url(#glow)\"/>\n";
    // A stroke is centred on its line, so half of it falls outside: twice GemRound widens the gem
    // by GemRound and rounds its corners. It uses the same gradient, so no separate rim shows.
    svg += "  <polygon points=\"" + gem + "\" fill=\"url(#gem)\" stroke=\"url(#gem)\" stroke-width=\"" +
           num(2 * GemRound(i.gemSize)) + "\" stroke-linejoin=\"round\"/>\n";
    // letterStroke is the thickness on either side of the centre line, while SVG takes the whole
    // width, hence the 2.
    svg += "  <g fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + num(2 * i.letterStroke) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    // Uses the same centre lines as Text, so the letter has the same form and place in both
    // outputs.
    for (const auto& line : TextStrokes(i.letter, i.letterAt, i.letterSize, i.letterStroke))
        svg += "    <polyline points=\"" + points(line) + "\"/>\n";
    svg += "  </g>\n</svg>\n";

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Binary mode keeps the line ends as they are written, on every platform.
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered data may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && ok;
}

// Level backgrounds ---------------------------------------------------------------------
// Small views of each background scene (docs/art.md): a sky, a sun or moon, a
// skyline, and a glowing grid floor that runs to the horizon. 2 : 1.

struct Scenery {
    // The scenes fill these in this order by position, so a colour added or moved here changes all
    // of them. They leave the horizon at its default.
    vec4 skyTop, skyHorizon, floor, grid, rim;
    float horizon = 0.66f;   // y of the horizon
};

void Sky(Picture& p, const Scenery& s) {
    const float a = p.Aspect();
    p.Fill(Box({a / 2, 0.5f}, {a / 2 + 0.01f, 0.51f}), [&](vec2 q) {
        // A hard change from sky to floor; the rim line that GridFloor draws on the horizon covers
        // this seam.
        if (q.y > s.horizon) return s.floor;
        return glm::mix(s.skyTop, s.skyHorizon, glm::clamp(q.y / s.horizon, 0.f, 1.f));
    });
}

// Lines of a floor in perspective: rows that crowd towards the horizon, and rays from its centre.
void GridFloor(Picture& p, const Scenery& s) {
    const float a = p.Aspect();
    std::vector<Sdf> lines;
    for (int i = 1; i <= 7; ++i) {
        const float t = float(i) / 7.0f;
        // Squaring t crowds the rows towards the horizon. With the horizon at 0.66 the first lies
        // at about 0.667, the fourth at 0.778 and the last at 1.02, just outside the picture.
        const float y = s.horizon + (1.02f - s.horizon) * t * t;
        lines.push_back(Segment({-0.1f, y}, {a + 0.1f, y}, 0.003f + 0.003f * t));
    }
    // 19 rays, 0.07 apart on the horizon and 0.5 apart at y = 1.05. The wider spacing at the
    // bottom makes the floor seem to run away from the viewer.
    for (int i = -9; i <= 9; ++i) {
        const vec2 top{a / 2 + float(i) * 0.07f, s.horizon};
        const vec2 bottom{a / 2 + float(i) * 0.5f, 1.05f};
        lines.push_back(Segment(top, bottom, 0.004f));
    }
    // Keeps the lines' thickness from reaching above the horizon. The glow below is made from this
    // cut shape, so a faint light still spreads a little into the sky.
    const Sdf grid = Intersect(Union(lines), Box({a / 2, (s.horizon + 1.0f) / 2}, {a / 2, (1.0f - s.horizon) / 2}));
    p.Glow(grid, {s.grid.r, s.grid.g, s.grid.b, 0.35f}, 0.02f);
    p.Fill(grid, s.grid);
    p.Fill(Segment({0, s.horizon}, {a, s.horizon}, 0.004f), s.rim);
}

// A disc cut by horizontal gaps that widen towards its bottom (the striped synthwave sun).
void StripedSun(Picture& p, vec2 c, float r, vec4 top, vec4 bottom, vec4 halo) {
    std::vector<Sdf> gaps;
    for (int i = 0; i < 5; ++i) {
        // The gaps lie between 0.1 r and 0.86 r below the centre, and their half height grows from
        // 0.004 to 0.024. The upper half stays whole.
        const float y = c.y + r * (0.1f + 0.19f * float(i));
        gaps.push_back(Box({c.x, y}, {r * 1.1f, 0.004f + 0.005f * float(i)}));
    }
    const Sdf sun = Subtract(Circle(c, r), Union(gaps));
    // The halo comes from the full disc, not from the cut one, so the gaps are tinted with the
    // halo's colour instead of showing the plain sky.
    p.Glow(Circle(c, r), halo, 0.12f);
    p.Fill(sun, [&](vec2 q) { return glm::mix(top, bottom, glm::clamp((q.y - (c.y - r)) / (2 * r), 0.f, 1.f)); });
}

// A row of towers standing on the horizon, with lit windows.
void Skyline(Picture& p, const Scenery& s, unsigned seed, float minHeight, float maxHeight, vec4 body, vec4 window) {
    const float a = p.Aspect();
    std::vector<Sdf> towers, windows;
    // A small generator of its own, started from the seed, so a scene looks the same on each run.
    // It relies on unsigned overflow wrapping round, and next() returns values from 0 to 1.
    unsigned r = seed;
    auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return float((r >> 8) & 0xffff) / 65535.0f;
    };
    // The step is random and is therefore added at the end of the body: towers are 0.06 to 0.13
    // wide with gaps of 0.01 to 0.04. The last one may run past the right edge, where the picture
    // cuts it off.
    for (float x = 0.02f; x < a;) {
        const float w = 0.06f + 0.07f * next();
        const float h = minHeight + (maxHeight - minHeight) * next();
        towers.push_back(Box({x + w / 2, s.horizon - h / 2}, {w / 2, h / 2}));
        // Each possible window draws one number and is lit above 0.55, so a little under half of
        // them are. The towers take their sizes from the same sequence, so changing the window
        // spacing also changes the towers that follow.
        for (float wy = s.horizon - h + 0.03f; wy < s.horizon - 0.03f; wy += 0.045f)
            for (float wx = x + 0.015f; wx < x + w - 0.015f; wx += 0.03f)
                if (next() > 0.55f) windows.push_back(Box({wx + 0.006f, wy}, {0.006f, 0.008f}));
        x += w + 0.01f + 0.03f * next();
    }
    const Sdf city = Union(towers);
    p.Fill(city, body);
    p.Fill(Outline(city, 0.003f), s.rim);
    p.Fill(Union(windows), window);
}

// Stars: small dots scattered over the sky.
void Stars(Picture& p, const Scenery& s, unsigned seed, int count, vec4 color) {
    unsigned r = seed;
    auto next = [&r] {
        r = r * 22695477u + 1u;
        return float((r >> 8) & 0xffff) / 65535.0f;
    };
    // Stars keep to the upper four fifths of the sky, y from 0 to about 0.53 with the usual
    // horizon, and are filled as one shape, so overlapping dots do not add up.
    std::vector<Sdf> dots;
    for (int i = 0; i < count; ++i)
        dots.push_back(Circle({next() * p.Aspect(), next() * s.horizon * 0.8f}, 0.002f + 0.003f * next()));
    p.Fill(Union(dots), color);
}

void NeonScene(Picture& p) {
    const Scenery s{Hex(0x12032e), Hex(0x5a0f6e), Hex(0x0b0218), Hex(0xff3df0), Hex(0x38f6ff)};
    Sky(p, s);
    Stars(p, s, 7, 40, Hex(0xffffff, 0.7f));
    StripedSun(p, {1.0f, 0.44f}, 0.24f, Hex(0xffe14c), Hex(0xff3d7f), Hex(0xff3d7f, 0.45f));
    // The taller skyline is painted first and the lower, darker one over it, which makes the
    // second look nearer. Different seeds keep them from repeating each other.
    Skyline(p, s, 3, 0.1f, 0.3f, Hex(0x1a0630), Hex(0x38f6ff, 0.9f));
    Skyline(p, s, 11, 0.04f, 0.16f, Hex(0x0e0220), Hex(0xff3df0, 0.9f));
    GridFloor(p, s);
}

void DesertScene(Picture& p) {
    const Scenery s{Hex(0x2a0a2e), Hex(0xd9572a), Hex(0x220812), Hex(0xffa03d), Hex(0xffd95a)};
    Sky(p, s);
    StripedSun(p, {1.3f, 0.52f}, 0.2f, Hex(0xfff3a0), Hex(0xff7a1a), Hex(0xff9a3d, 0.5f));
    const float h = s.horizon;
    // Each entry is the centre x, half the width of the base and the height; the foot stands on
    // the horizon.
    for (const auto& [x, w, t] : std::vector<std::tuple<float, float, float>>{{0.4f, 0.22f, 0.3f}, {0.75f, 0.14f, 0.2f}, {1.7f, 0.18f, 0.25f}}) {
        const Sdf pyramid = Polygon({{x - w, h}, {x, h - t}, {x + w, h}});
        p.Fill(pyramid, Hex(0x1a0614));
        p.Fill(Segment({x - w, h - 0.005f}, {x + w, h - 0.005f}, 0.006f), Hex(0xff3df0));
        p.Fill(Path({{x - w, h}, {x, h - t}, {x + w, h}}, 0.003f), Hex(0xffd95a, 0.8f));
    }
    // Dunes in front of the horizon.
    p.Fill(Ellipse({0.3f, h + 0.12f}, {0.6f, 0.1f}), Hex(0x3a1018));
    // The dunes' tops, at about 0.68 and 0.69, are just below the horizon, so they cover only
    // floor. The grid is drawn afterwards and runs over them.
    p.Fill(Ellipse({1.6f, h + 0.14f}, {0.7f, 0.11f}), Hex(0x32101a));
    GridFloor(p, s);
}

void TideScene(Picture& p) {
    const Scenery s{Hex(0x020a26), Hex(0x0c3a6e), Hex(0x020818), Hex(0x3dc8ff), Hex(0x9ee8ff)};
    Sky(p, s);
    Stars(p, s, 19, 30, Hex(0xcfe8ff, 0.6f));
    const vec2 moon{0.55f, 0.26f};
    p.Glow(Circle(moon, 0.1f), Hex(0xbfe6ff, 0.4f), 0.1f);
    // A crescent: a smaller disc moved right and up is cut out of the moon. It reaches past the
    // moon's edge on that side and leaves about 0.06 at the widest place opposite.
    p.Fill(Subtract(Circle(moon, 0.1f), Circle(moon + vec2(0.04f, -0.02f), 0.085f)), Hex(0xeaf6ff));
    p.Fill(Ring({1.45f, 0.22f}, 0.13f, 0.006f), Hex(0x3dc8ff, 0.8f));
    p.Fill(Ring({1.45f, 0.22f}, 0.18f, 0.004f), Hex(0x3dc8ff, 0.5f));
    // Each entry is a spire's centre x and its height. The light at its tip uses the same two
    // numbers, so it follows when a spire is moved.
    for (const auto& [x, t] : std::vector<std::pair<float, float>>{{0.3f, 0.3f}, {0.9f, 0.22f}, {1.2f, 0.36f}, {1.75f, 0.26f}}) {
        const Sdf spire = Polygon({{x - 0.035f, s.horizon}, {x, s.horizon - t}, {x + 0.035f, s.horizon}});
        p.Fill(spire, Hex(0x06142e));
        p.Fill(Path({{x - 0.035f, s.horizon}, {x, s.horizon - t}, {x + 0.035f, s.horizon}}, 0.003f), s.rim);
        p.Glow(Circle({x, s.horizon - t}, 0.01f), Hex(0x3dffd0, 0.8f), 0.03f);
        p.Fill(Circle({x, s.horizon - t}, 0.01f), Hex(0xc8fff0));
    }
    GridFloor(p, s);
}

void StormScene(Picture& p) {
    const Scenery s{Hex(0x05010f), Hex(0x3a1a62), Hex(0x07020f), Hex(0x9a5cff), Hex(0xc8b8ff)};
    Sky(p, s);
    const float a = p.Aspect();
    p.Glow(Circle({1.45f, 0.2f}, 0.06f), Hex(0x9a80ff, 0.4f), 0.08f);
    p.Fill(Circle({1.45f, 0.2f}, 0.06f), Hex(0xe8e0ff));
    // Piled clouds along the horizon and a canopy above.
    for (const auto& [x, y, rx, ry] : std::vector<std::tuple<float, float, float, float>>{
             {0.2f, 0.56f, 0.32f, 0.12f}, {0.62f, 0.5f, 0.3f, 0.16f}, {1.1f, 0.55f, 0.35f, 0.12f},
             {1.55f, 0.5f, 0.3f, 0.15f}, {1.9f, 0.57f, 0.25f, 0.1f}}) {
        const Sdf cloud = Ellipse({x, y}, {rx, ry});
        p.Fill(cloud, Hex(0x1a0c32));
        p.Fill(Outline(cloud, 0.003f), Hex(0x8a6bff, 0.7f));
    }
    // The canopy's centre lies above the picture, so only its lower curve is seen, down to y =
    // 0.12 in the middle. It is wider than the picture on both sides.
    p.Fill(Ellipse({a / 2, -0.02f}, {a * 0.7f, 0.14f}), Hex(0x140a26));
    // A bolt of lightning striking down the middle, with its flash.
    const std::vector<vec2> bolt{{0.95f, 0.1f}, {0.9f, 0.26f}, {0.99f, 0.3f}, {0.92f, 0.48f}, {1.0f, 0.52f}, {0.94f, 0.64f}};
    // The bolt starts at y = 0.1, inside the canopy, and ends at 0.64, just above the horizon. It
    // is painted after the clouds and so lies in front of them.
    p.Glow(Path(bolt, 0.006f), Hex(0x9a80ff, 0.7f), 0.06f);
    p.Fill(Path(bolt, 0.006f), Hex(0xf0ecff));
    GridFloor(p, s);
}

void GardenScene(Picture& p) {
    const Scenery s{Hex(0x000806), Hex(0x0d4a3a), Hex(0x010c08), Hex(0x3dffb0), Hex(0x9effd8)};
    Sky(p, s);
    const vec2 moon{0.4f, 0.22f};
    p.Glow(Circle(moon, 0.07f), Hex(0x6affc0, 0.35f), 0.08f);
    p.Fill(Circle(moon, 0.07f), Hex(0xeafff6));
    for (const auto& [x, w, t, lean, rose] : std::vector<std::tuple<float, float, float, float, bool>>{
             {0.18f, 0.035f, 0.3f, -0.04f, false}, {0.3f, 0.025f, 0.18f, 0.03f, true}, {0.72f, 0.04f, 0.36f, 0.02f, false},
             {0.84f, 0.025f, 0.2f, -0.05f, false}, {1.25f, 0.03f, 0.24f, 0.04f, true}, {1.42f, 0.045f, 0.4f, -0.02f, false},
             {1.72f, 0.03f, 0.26f, 0.05f, false}, {1.86f, 0.022f, 0.15f, -0.03f, true}}) {
        const float h = s.horizon;
        // w is half the width, t the height of the shoulders and lean their sideways shift; the
        // tip is 1.6 w higher. The first entry stands on x = 0.145 to 0.215, has its shoulders at
        // 0.105 to 0.175 and y = 0.36, and its tip at (0.14, 0.304).
        const Sdf prism = Polygon({{x - w, h}, {x - w + lean, h - t}, {x + lean, h - t - w * 1.6f}, {x + w + lean, h - t}, {x + w, h}});
        p.Fill(prism, rose ? Hex(0x2a0a22) : Hex(0x06261f));
        p.Fill(Outline(prism, 0.003f), rose ? Hex(0xff7ad8) : Hex(0x5cffc8));
        // Half the lean at half the height puts the light on the prism's slanted axis.
        p.Glow(Circle({x + lean * 0.5f, h - t * 0.5f}, 0.008f), rose ? Hex(0xff8ae0, 0.8f) : Hex(0x7dffd0, 0.8f), 0.03f);
    }
    GridFloor(p, s);
}

void SolarScene(Picture& p) {
    const Scenery s{Hex(0x020001), Hex(0x52200a), Hex(0x0a0402), Hex(0xff9a3d), Hex(0xffd23d)};
    Sky(p, s);
    Stars(p, s, 31, 40, Hex(0xffe8c0, 0.6f));
    const float a = p.Aspect();
    const vec2 c{a / 2, 0.42f};
    p.Glow(Circle(c, 0.2f), Hex(0xff8a2a, 0.6f), 0.16f);
    p.Fill(Circle(c, 0.2f), [&](vec2 q) { return glm::mix(Hex(0xfff0a0), Hex(0xff9a2a), glm::clamp(glm::length(q - c) / 0.2f, 0.f, 1.f)); });
    // Each orbit is a flat ellipse's outline turned about the sun's centre, by 0.2 and -0.15
    // radians, so the two cross. They are painted after the sun and pass in front of it all the
    // way round.
    p.Fill(Rotate(Outline(Ellipse(c, {0.42f, 0.08f}), 0.008f), 0.2f, c), Hex(0xffb03d, 0.85f));
    p.Fill(Rotate(Outline(Ellipse(c, {0.55f, 0.11f}), 0.005f), -0.15f, c), Hex(0xffd23d, 0.6f));
    for (const auto& [x, y, r] : std::vector<std::tuple<float, float, float>>{
             {0.25f, 0.3f, 0.03f}, {0.45f, 0.55f, 0.02f}, {1.55f, 0.28f, 0.035f}, {1.75f, 0.5f, 0.02f}, {1.3f, 0.6f, 0.015f}}) {
        // Small rounded blocks in the sky; the corner radius is a share of r, so they keep their
        // form at any size.
        p.Fill(Box({x, y}, {r, r * 0.8f}, r * 0.3f), Hex(0x140a06));
        p.Fill(Outline(Box({x, y}, {r, r * 0.8f}, r * 0.3f), 0.003f), Hex(0xff7a2a));
    }
    GridFloor(p, s);
}

void ComingSoonScene(Picture& p) {
    const Scenery s{Hex(0x1a1626), Hex(0x4a4460), Hex(0x14121c), Hex(0x8a82a8), Hex(0xc8c0e0)};
    Sky(p, s);
    const float a = p.Aspect();
    p.Glow(Ring({a / 2, 0.4f}, 0.2f, 0.01f), Hex(0xd0c8ff, 0.4f), 0.05f);
    p.Fill(Ring({a / 2, 0.4f}, 0.2f, 0.01f), Hex(0xe6e0ff, 0.9f));
    // Each entry is the centre x, half the width and the height of a plain slab on the horizon.
    for (const auto& [x, w, t] : std::vector<std::tuple<float, float, float>>{{0.5f, 0.05f, 0.28f}, {0.75f, 0.04f, 0.18f}, {1.3f, 0.045f, 0.22f}, {1.55f, 0.05f, 0.3f}}) {
        const Sdf block = Box({x, s.horizon - t / 2}, {w, t / 2}, 0.015f);
        p.Fill(block, Hex(0x24202e));
        p.Fill(Outline(block, 0.003f), s.rim);
    }
    GridFloor(p, s);
}

// All levels at once: the six scenes side by side in slanted bands, and the game's gem.
void CombinedScene(Picture& p) {
    const float a = p.Aspect();
    // The order is the order of the bands from left to right. The band edges and dividing lines
    // follow from the list's length, so a scene can be added here alone.
    const std::vector<void (*)(Picture&)> scenes{NeonScene, DesertScene, TideScene, StormScene, GardenScene, SolarScene};
    const int n = static_cast<int>(scenes.size());
    // Goes from the last scene to the first. Each one covers everything to the left of its own
    // edge, so an earlier scene then replaces the part that belongs to it; in rising order the
    // last would cover them all.
    for (int i = n - 1; i >= 0; --i) {
        Picture band(p.Width(), p.Height());
        scenes[static_cast<size_t>(i)](band);
        const float edge = i == n - 1 ? 1e9f : a * float(i + 1) / float(n);   // the last band fills the rest
        // The edge slants: at the top it lies 0.15 to the right of `edge` and at the bottom 0.15
        // to the left. With six scenes on a picture 2 wide, the first edge runs from 0.483 down to
        // 0.183.
        p.Blend(band, [edge](vec2 q) { return q.x + (q.y - 0.5f) * 0.3f < edge ? 1.0f : 0.0f; });
    }
    for (int i = 1; i < n; ++i) {
        const float x = a * float(i) / float(n);
        // Uses the same slant of 0.15 each way as the blend above. The line hides the hard,
        // stepped border between two bands, so the two must change together.
        p.Fill(Segment({x + 0.15f, 0}, {x - 0.15f, 1}, 0.005f), Hex(0xffffff, 0.85f));
    }
    const Sdf gem = Gem({a / 2, 0.47f}, 0.46f);
    p.Glow(gem, Hex(0x38e8ff, 0.6f), 0.05f);
    p.Fill(gem, [](vec2 q) { return glm::mix(Hex(0xbff8ff), Hex(0x1aa0ff), glm::clamp((q.y - 0.2f) / 0.6f, 0.f, 1.f)); });
    p.Fill(Outline(gem, 0.008f), Hex(0xffffff, 0.9f));
}

bool BackgroundIcons(const std::filesystem::path& dir) {
    bool ok = true;
    // The first entry is the file's name without its extension, the second the function that
    // paints the scene.
    const std::vector<std::pair<const char*, void (*)(Picture&)>> scenes{
        {"NEON", NeonScene},   {"DESERT", DesertScene}, {"TIDE", TideScene},          {"STORM", StormScene},
        {"GARDEN", GardenScene}, {"SOLAR", SolarScene},  {"COMINGSOON", ComingSoonScene}};
    for (const auto& [name, draw] : scenes) {
        Picture p(512, 256);
        draw(p);
        ok &= p.Write(dir / (std::string(name) + ".png"));
    }
    Picture combined(512, 256);
    CombinedScene(combined);
    ok &= combined.Write(dir / "COMBINED.png");
    // Where the file system ignores case this overwrites the first file with the same picture,
    // which does no harm.
    ok &= combined.Write(dir / "Combined.png");
    return ok;
}

// The sibling game's picture: a ringed planet in a starfield and a comet
// cutting through the rings (the popup's title names the game).
bool Orbitra(const std::filesystem::path& file) {
    Picture p(512, 256);
    const float a = p.Aspect();
    p.Fill(Box({a / 2, 0.5f}, {a / 2 - 0.02f, 0.48f}, 0.08f), [](vec2 q) {
        return glm::mix(Hex(0x1a0f3a), Hex(0x05040f), glm::clamp(q.y, 0.f, 1.f));
    });
    unsigned seed = 7;
    // Takes the upper 24 bits, which a float holds exactly, so the result is at least 0 and below
    // 1.
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return float(seed >> 8) / float(1u << 24); };
    for (int i = 0; i < 60; ++i) {
        // Keeps star centres 0.06 away from the picture's edges, inside the plate, which begins at
        // 0.02.
        const vec2 c{0.06f + next() * (a - 0.12f), 0.06f + next() * 0.88f};
        p.Fill(Circle(c, 0.003f + next() * 0.005f), Hex(0xffffff, 0.4f + next() * 0.5f));
    }
    const vec2 planet{a * 0.56f, 0.52f};
    // The ring is built whole and tilted once; the two parts below are cut from it, so they line
    // up where they meet.
    const Sdf ring = Rotate(Outline(Ellipse(planet, {0.62f, 0.16f}), 0.018f), -0.28f, planet);
    // The part of the ring above the planet's centre counts as its far side. It is painted before
    // the planet, which then hides the stretch behind it.
    const Sdf ringBack = Intersect(ring, Box({planet.x, planet.y - 0.5f}, {1.0f, 0.5f}));
    p.Glow(Circle(planet, 0.27f), Hex(0xb04bff, 0.5f), 0.08f);
    p.Fill(Rotate(ringBack, 0.0f, planet), Hex(0x38f6ff, 0.55f));
    p.Fill(Circle(planet, 0.27f), [&](vec2 q) {
        return glm::mix(Hex(0xff8ad0), Hex(0x5a1ea8), glm::clamp((q.y - planet.y + 0.27f) / 0.54f, 0.f, 1.f));
    });
    // Cuts away the same box that the far side was kept by, so the two parts make up the ring
    // without overlapping. This one is painted after the planet and brighter.
    const Sdf ringFront = Subtract(ring, Box({planet.x, planet.y - 0.5f}, {1.0f, 0.5f}));
    p.Glow(ringFront, Hex(0x38f6ff, 0.45f), 0.03f);
    p.Fill(ringFront, Hex(0x9ffcff));
    const vec2 head{a * 0.2f, 0.28f};
    // The tail is a thin triangle that points away to the upper left. It comes before the head so
    // that the head covers its wide end.
    p.Fill(Polygon({head + vec2(0.0f, -0.035f), head + vec2(-0.34f, -0.13f), head + vec2(0.0f, 0.035f)}), Hex(0xffe14c, 0.35f));
    p.Glow(Circle(head, 0.035f), Hex(0xffe14c, 0.8f), 0.05f);
    p.Fill(Circle(head, 0.03f), Hex(0xfffbe0));
    return p.Write(file);
}

// Language flags, 3 : 2 with rounded corners and a thin light rim so they
// read on the dark popup. Simple shape versions of the national flags; the
// English button shows a Union-style cross (white and red saltires under a
// white-edged red cross on blue) rather than one country's full design.
bool Flags(const std::filesystem::path& dir) {
    // Has to match the 192 x 128 picture below, whose aspect is 1.5.
    const float a = 1.5f;
    const Sdf body = Box({a / 2, 0.5f}, {a / 2 - 0.03f, 0.47f}, 0.07f);
    // The edges of `body`, repeated as numbers for placing stripes; both must change together.
    const float top = 0.03f, bottom = 0.97f, left = 0.03f, right = a - 0.03f;
    const float band = (bottom - top) / 3.0f;
    // Strips right across the picture between two heights, or for `vertical` between two x
    // positions. They may reach past the flag, because the fill handed to the painters clips them.
    auto horizontal = [&](float y0, float y1) { return Box({a / 2, (y0 + y1) / 2}, {a / 2, (y1 - y0) / 2}); };
    auto vertical = [&](float x0, float x1) { return Box({(x0 + x1) / 2, 0.5f}, {(x1 - x0) / 2, 0.5f}); };
    using Painter = std::function<void(Picture&, const std::function<void(Picture&, const Sdf&, vec4)>&)>;
    // Each entry has a file name and a painter. Painters use the `fill` they are given rather than
    // p.Fill, so that nothing they draw gets past the rounded corners.
    const std::vector<std::pair<const char*, Painter>> flags{
        {"EN", [&](Picture& p, const auto& fill) {
             fill(p, body, Hex(0x012169));
             const vec2 tl{left, top}, br{right, bottom}, tr{right, top}, bl{left, bottom};
             fill(p, Union(Segment(tl, br, 0.1f), Segment(tr, bl, 0.1f)), Hex(0xffffff));
             // The order makes the design: the white diagonals leave a border beside the narrower
             // red ones, and the upright cross then covers the middle of both.
             fill(p, Union(Segment(tl, br, 0.035f), Segment(tr, bl, 0.035f)), Hex(0xc8102e));
             fill(p, Union(Box({a / 2, 0.5f}, {a, 0.16f}), Box({a / 2, 0.5f}, {0.16f, 1.0f})), Hex(0xffffff));
             fill(p, Union(Box({a / 2, 0.5f}, {a, 0.095f}), Box({a / 2, 0.5f}, {0.095f, 1.0f})), Hex(0xc8102e));
         }},
        {"DE", [&](Picture& p, const auto& fill) {
             // The outer stripes go to the picture's edge, so their soft borders stay away from
             // the flag's rounded one. The inner edges lie at about 0.343 and 0.657.
             fill(p, horizontal(0, top + band), Hex(0x141414));
             fill(p, horizontal(top + band, top + 2 * band), Hex(0xdd0000));
             fill(p, horizontal(top + 2 * band, 1), Hex(0xffce00));
         }},
        {"FR", [&](Picture& p, const auto& fill) {
             // A third of the flag's own width of 1.44, so the stripes meet at x = 0.51 and 0.99.
             const float w = (right - left) / 3.0f;
             fill(p, vertical(0, left + w), Hex(0x0055a4));
             fill(p, vertical(left + w, left + 2 * w), Hex(0xffffff));
             fill(p, vertical(left + 2 * w, a), Hex(0xef4135));
         }},
        {"ES", [&](Picture& p, const auto& fill) {
             fill(p, body, Hex(0xaa151b));
             // The middle stripe is 0.47 high, half of the flag's 0.94, which leaves a quarter
             // above and below.
             fill(p, horizontal(0.265f, 0.735f), Hex(0xf1bf00));
         }},
        {"PT_BR", [&](Picture& p, const auto& fill) {
             fill(p, body, Hex(0x009c3b));
             fill(p, Polygon({{0.12f, 0.5f}, {a / 2, 0.11f}, {a - 0.12f, 0.5f}, {a / 2, 0.89f}}), Hex(0xffdf00));
             const Sdf globe = Circle({a / 2, 0.5f}, 0.2f);
             fill(p, globe, Hex(0x002776));
             // The curved band is part of a large ring centred below the globe, kept only where it
             // crosses the globe.
             fill(p, Intersect(globe, Ring({a / 2 - 0.08f, 0.95f}, 0.5f, 0.028f)), Hex(0xffffff));
         }},
        {"RU", [&](Picture& p, const auto& fill) {
             fill(p, horizontal(0, top + band), Hex(0xffffff));
             fill(p, horizontal(top + band, top + 2 * band), Hex(0x0039a6));
             fill(p, horizontal(top + 2 * band, 1), Hex(0xd52b1e));
         }},
        {"JA", [&](Picture& p, const auto& fill) {
             fill(p, body, Hex(0xffffff));
             fill(p, Circle({a / 2, 0.5f}, 0.28f), Hex(0xbc002d));
         }},
    };
    bool ok = true;
    for (const auto& [code, paint] : flags) {
        Picture p(192, 128);
        p.Glow(body, Hex(0x38f6ff, 0.25f), 0.03f);
        // Cuts every shape to the flag's outline before it is painted. The rim drawn next covers
        // the edge this leaves.
        paint(p, [&](Picture& q, const Sdf& shape, vec4 color) { q.Fill(Intersect(shape, body), color); });
        p.Fill(Outline(body, 0.008f), Hex(0xe8f8ff, 0.9f));
        ok &= p.Write(dir / (std::string(code) + ".png"));
    }
    return ok;
}

// The launcher icons in the hicolor theme's layout: DIR/hicolor/NxN/apps/kovalux.png
// at each size and DIR/hicolor/scalable/apps/kovalux.svg.
bool LauncherIcons(const std::filesystem::path& dir, const std::vector<int>& sizes) {
    const std::filesystem::path theme = dir / "hicolor";
    bool ok = true;
    for (int size : sizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        // Each size is painted afresh from the shapes instead of being scaled from a larger
        // picture, so small icons keep clean edges.
        ok &= Icon(theme / folder / "apps" / "kovalux.png", size);
    }
    ok &= IconSvg(theme / "scalable" / "apps" / "kovalux.svg");
    return ok;
}

// "16,32,48" -> {16, 32, 48}; false on anything but sizes from 8 to 4096 px.
bool ParseSizes(const std::string& text, std::vector<int>* sizes) {
    size_t at = 0;
    // `<=` gives an empty last item for an empty text or a trailing comma, and the test below
    // rejects it. "16,32" ends normally, as `at` becomes 6 with a length of 5.
    while (at <= text.size()) {
        // Without a further comma find returns its largest value, and min turns that into the end
        // of the text.
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        char* rest = nullptr;
        const long size = std::strtol(item.c_str(), &rest, 10);
        // A character left after the number, as in "16px", makes the item invalid. Numbers too big
        // for long are returned as its limits, so the range test catches them. On false the list
        // may already hold the sizes read before.
        if (item.empty() || *rest != 0 || size < 8 || size > 4096) return false;
        sizes->push_back(int(size));
        at = end + 1;
    }
    return !sizes->empty();
}

} // namespace kvx::cardart

// Returns 0 on success, 1 if a file could not be written and 2 for wrong arguments. The launcher
// icons come first, and if they fail the card pictures are not begun.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string out, icons, sizes;
    bool bad = argc < 2;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string a = argv[i];
        // An option needs a value after it. As the last argument it fails this test and ends in
        // the final else, which leads to the usage text.
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--icons" && i + 1 < argc) icons = argv[++i];
        else if (a == "--sizes" && i + 1 < argc) sizes = argv[++i];
        else bad = true;
    }
    std::vector<int> iconSizes;
    // An empty list does not parse, so --icons without --sizes is an error. --sizes alone is not
    // even read.
    if (!icons.empty() && !kvx::cardart::ParseSizes(sizes, &iconSizes)) bad = true;
    if (bad || (out.empty() && icons.empty())) {
        std::fprintf(stderr, "usage: kvx_cardart [--out DIR] [--icons DIR --sizes N,N,...]\n");
        return 2;
    }
    if (!icons.empty() && !kvx::cardart::LauncherIcons(icons, iconSizes)) {
        std::fprintf(stderr, "kvx_cardart: an icon could not be written under %s\n", icons.c_str());
        return 1;
    }
    // With --icons alone the work is done here.
    if (out.empty()) return 0;
    const fs::path ui = fs::path(out) / "UI";
    // Every group is run even if an earlier one failed, so one unwritable file does not hold back
    // the others.
    bool ok = kvx::cardart::Achievements(ui / "Achievements");
    ok &= kvx::cardart::Logo(ui / "Logo" / "Logo_combined.png");
    ok &= kvx::cardart::Badges(ui / "Other");
    ok &= kvx::cardart::Icon(ui / "Other" / "Icon_low_android.png");
    ok &= kvx::cardart::BackgroundIcons(ui / "BackgroundIcons");
    ok &= kvx::cardart::Flags(ui / "Languages");
    ok &= kvx::cardart::Orbitra(ui / "Other" / "Orbitra.png");
    if (!ok) {
        std::fprintf(stderr, "kvx_cardart: a picture could not be written under %s\n", ui.string().c_str());
        return 1;
    }
    return 0;
}
