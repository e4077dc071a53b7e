// The game's sprites, drawn from shapes. Icons are white with a faint halo
// so that buttons can tint them; the inline sprites of text keep their own
// colours (labels draw them untinted) in the game's neon-on-dark look.
// Inline sprites are centred in their cell; their pivot puts the cell's
// middle at the middle of a capital letter.
#include <cmath>

#include "shapes.h"

namespace kvx::atlas {

namespace {

const vec4 kWhite{1, 1, 1, 1};
// Shared by the four swipe arrows and the infinity loop, so a change here alters the halo of five
// sprites.
const vec4 kCyanGlow = Hex(0x38e8ff, 0.55f);

// Degrees to radians. With y down, angles grow clockwise on screen: 0 points right, 90 down, -90
// up.
float Deg(float d) { return d * kPi / 180.0f; }

// Quadratic Bezier points from a through control c to b (b excluded).
void Curve(std::vector<vec2>& out, vec2 a, vec2 c, vec2 b, int steps = 12) {
    // t runs from 0 to (steps - 1) / steps. Leaving out b lets the next curve start there without
    // putting the same corner into the outline twice.
    for (int i = 0; i < steps; ++i) {
        const float t = float(i) / float(steps);
        out.push_back((1 - t) * (1 - t) * a + 2 * (1 - t) * t * c + t * t * b);
    }
}

// Four curves run tl, top, tr, bottom and back to tl, each starting where the last one stopped,
// which gives a closed outline of 6 + 6 + 12 + 12 = 36 points. The chain must stay in this order,
// as every call drops its own end point.
Sdf ShieldShape(float inset = 0) {
    std::vector<vec2> v;
    const vec2 tl{0.18f, 0.2f}, top{0.5f, 0.11f}, tr{0.82f, 0.2f}, bottom{0.5f, 0.9f};
    Curve(v, tl, {0.34f, 0.2f}, top, 6);
    Curve(v, top, {0.66f, 0.2f}, tr, 6);
    Curve(v, tr, {0.84f, 0.66f}, bottom);
    Curve(v, bottom, {0.16f, 0.66f}, tl);
    // A positive inset shrinks the shield by that distance; the shield icon uses 0.075 to get a
    // smaller copy for its inner line.
    return Grow(Polygon(v, 0.015f), -inset);
}

// The cone's wide edge lies at x = 0.5, so sound_on can centre its wave arcs at the middle of the
// cell and sound_off has the right half free for its cross.
Sdf Speaker() {
    return Polygon({{0.16f, 0.39f}, {0.31f, 0.39f}, {0.5f, 0.22f}, {0.5f, 0.78f}, {0.31f, 0.61f}, {0.16f, 0.61f}},
                   0.025f);
}

// The parts are fitted by numbers. Each stem's right edge is its head's right extent (0.417 +
// 0.028 = 0.33 + 0.115 = 0.445) and its lower end is at the head's centre height. The beam spans
// from the first stem's left edge, 0.389, to the second one's right edge, 0.815. Move a head and
// its stem and beam corners must follow.
Sdf Note() {
    const Sdf head1 = Rotate(Ellipse({0.33f, 0.72f}, {0.115f, 0.082f}), Deg(-20), {0.33f, 0.72f});
    const Sdf head2 = Rotate(Ellipse({0.7f, 0.64f}, {0.115f, 0.082f}), Deg(-20), {0.7f, 0.64f});
    const Sdf stem1 = Box({0.417f, 0.47f}, {0.028f, 0.25f});
    const Sdf stem2 = Box({0.787f, 0.39f}, {0.028f, 0.25f});
    const Sdf beam = Polygon({{0.389f, 0.2f}, {0.815f, 0.12f}, {0.815f, 0.25f}, {0.389f, 0.33f}}, 0.01f);
    return Union({head1, head2, stem1, stem2, beam});
}

Sdf Slash() { return Segment({0.17f, 0.15f}, {0.83f, 0.85f}, 0.035f); }
// The same line as Slash but 0.05 wider on either side. Cut out of an icon before Slash is added,
// it leaves a clear strip along the stroke; both need the same end points.
Sdf SlashGap() { return Segment({0.17f, 0.15f}, {0.83f, 0.85f}, 0.085f); }

// The shaft stops at 0.74, just short of the head's corner at 0.76, so its round end stays inside
// the head. arrow_left is this shape mirrored.
Sdf ArrowRight() {
    return Union(Segment({0.2f, 0.5f}, {0.74f, 0.5f}, 0.06f), Path({{0.5f, 0.25f}, {0.76f, 0.5f}, {0.5f, 0.75f}}, 0.06f));
}

// The swipe arrow pointing right: a solid head, a short shaft and fading speed lines.
void SwipeArrow(Painter& p, float angle) {
    p.SetZoom(0.92f);
    // Each part is turned separately by the same angle, so the parts keep their places relative to
    // each other.
    const Sdf head = Rotate(Polygon({{0.5f, 0.2f}, {0.86f, 0.5f}, {0.5f, 0.8f}}, 0.035f), angle);
    const Sdf shaft = Rotate(Box({0.41f, 0.5f}, {0.13f, 0.085f}, 0.03f), angle);
    const Sdf arrow = Union(head, shaft);
    const Sdf line1 = Rotate(Segment({0.1f, 0.5f}, {0.18f, 0.5f}, 0.045f), angle);
    const Sdf line2 = Rotate(Segment({0.16f, 0.31f}, {0.3f, 0.31f}, 0.03f), angle);
    const Sdf line3 = Rotate(Segment({0.16f, 0.69f}, {0.3f, 0.69f}, 0.03f), angle);
    // One halo for the union of all parts, laid down before the fills so that the solid shapes
    // cover it.
    p.Glow(Union({arrow, line1, line2, line3}), kCyanGlow, 0.07f);
    p.Fill(line2, Hex(0xbff6ff, 0.55f));
    p.Fill(line3, Hex(0xbff6ff, 0.55f));
    p.Fill(line1, Hex(0xdffaff, 0.8f));
    // The blend depends on the height in the cell and not on the angle, so the arrows are shaded
    // from the top whichever way they point. It is halfway at y = 0.5.
    p.Fill(arrow, [](vec2 q) { return glm::mix(Hex(0xffffff), Hex(0xb8f4ff), glm::clamp(q.y * 1.2f - 0.1f, 0.f, 1.f)); });
}

} // namespace

// Each entry holds a name, a flag that is true for the inline sprites and false for the icons, and
// the function that paints it. The lambdas capture nothing, so they can be run at any time after
// this returns. The names are also the targets of SpriteAliases, so renaming one means changing it
// there too.
std::vector<SpriteDef> AllSprites() {
    std::vector<SpriteDef> s;

    // Inline sprites ------------------------------------------------------------
    s.push_back({"diamond", true, [](Painter& p) {
        const vec2 b{0.5f, 0.87f}, l{0.1f, 0.39f}, tl{0.27f, 0.15f}, tr{0.73f, 0.15f}, r{0.9f, 0.39f};
        const vec2 m1{0.38f, 0.39f}, m2{0.62f, 0.39f};
        p.SetZoom(0.9f);
        const Sdf gem = Polygon({b, l, tl, tr, r});
        p.Glow(gem, Hex(0x27dfff, 0.75f), 0.09f);
        // Six facets that tile the outline: three above the line y = 0.39 and three running down
        // to the tip b. They share their corner points, so moving one point reshapes the
        // neighbours together.
        const struct { std::vector<vec2> v; unsigned c; } facets[] = {
            {{l, tl, m1}, 0x9ff3ff},      {{tl, tr, m2, m1}, 0xe6fdff}, {{m2, tr, r}, 0x5fe6ff},
            {{l, m1, b}, 0x2bc8f0},       {{m1, m2, b}, 0x5fe9ff},      {{m2, r, b}, 0x138fcf},
        };
        // Each facet is grown by 0.004 to overlap its neighbours; with exact edges the soft
        // borders of two facets would let the halo show through as a thin seam.
        for (const auto& f : facets) p.Fill(Grow(Polygon(f.v), 0.004f), Hex(f.c));
        p.Fill(Outline(gem, 0.012f), Hex(0xeaffff, 0.9f));
        p.Fill(Union({Segment(l, r, 0.006f), Segment(m1, b, 0.005f), Segment(m2, b, 0.005f)}), Hex(0xffffff, 0.55f));
        // A glint on the table.
        p.Fill(Polygon(StarPoints({0.37f, 0.25f}, 0.085f, 0.018f, 4, 0)), Hex(0xffffff, 0.95f));
    }});
    s.push_back({"crown", true, [](Painter& p) {
        p.SetZoom(0.86f);
        const Sdf body = Polygon({{0.16f, 0.72f}, {0.11f, 0.31f}, {0.33f, 0.5f}, {0.5f, 0.19f}, {0.67f, 0.5f},
                                  {0.89f, 0.31f}, {0.84f, 0.72f}}, 0.02f);
        const Sdf band = Box({0.5f, 0.77f}, {0.36f, 0.07f}, 0.03f);
        // Each ball sits 0.04 above the crown point it belongs to, for example 0.15 over the
        // middle point at 0.19.
        const Sdf balls = Union({Circle({0.11f, 0.27f}, 0.055f), Circle({0.5f, 0.15f}, 0.06f), Circle({0.89f, 0.27f}, 0.055f)});
        const Sdf all = Union({body, band, balls});
        p.Glow(all, Hex(0xffc21a, 0.7f), 0.09f);
        // Body and balls are filled as one shape, so the gradient runs through both without a
        // break, from y = 0.15 to 0.75.
        p.Fill(Union(body, balls), [](vec2 q) { return glm::mix(Hex(0xfff1a8), Hex(0xffb000), glm::clamp((q.y - 0.15f) / 0.6f, 0.f, 1.f)); });
        // The band covers y = 0.7 to 0.84, which is exactly the range of its gradient.
        p.Fill(band, [](vec2 q) { return glm::mix(Hex(0xffd84d), Hex(0xe08a00), glm::clamp((q.y - 0.7f) / 0.14f, 0.f, 1.f)); });
        p.Fill(Circle({0.5f, 0.77f}, 0.04f), Hex(0xff3d7f));
        p.Fill(Circle({0.3f, 0.77f}, 0.03f), Hex(0x3ee6ff));
        p.Fill(Circle({0.7f, 0.77f}, 0.03f), Hex(0x3ee6ff));
        p.Fill(Outline(all, 0.008f), Hex(0xfff6c8, 0.7f));
    }});
    s.push_back({"unlimited", true, [](Painter& p) {
        std::vector<vec2> v;
        // A lemniscate: t = 0 gives the right end (0.9, 0.5) and t = pi / 2 the crossing at (0.5,
        // 0.5). The factor 0.52 in y, against 0.4 in x, makes the loops rounder. The last step
        // repeats the first point, because the path is a line that has to be closed by hand.
        for (int i = 0; i <= 128; ++i) {
            const float t = 2 * kPi * float(i) / 128.0f;
            const float d = 1 + std::sin(t) * std::sin(t);
            v.push_back({0.5f + 0.4f * std::cos(t) / d, 0.5f + 0.52f * std::sin(t) * std::cos(t) / d});
        }
        p.SetZoom(0.9f);
        const Sdf loop = Path(v, 0.055f);
        p.Glow(loop, kCyanGlow, 0.08f);
        // White at the crossing and fully tinted 0.4 away from it, at the outer ends of the loop.
        p.Fill(loop, [](vec2 q) { return glm::mix(Hex(0xffffff), Hex(0xa8f1ff), glm::clamp(std::abs(q.x - 0.5f) * 2.5f, 0.f, 1.f)); });
    }});
    s.push_back({"gpgs", true, [](Painter& p) {
        p.SetZoom(0.92f);
        const Sdf badge = Box({0.5f, 0.5f}, {0.4f, 0.4f}, 0.13f);
        p.Glow(badge, Hex(0x2bff88, 0.6f), 0.07f);
        p.Fill(badge, [](vec2 q) { return glm::mix(Hex(0x4cf29a), Hex(0x0f9d58), glm::clamp((q.y - 0.1f) / 0.8f, 0.f, 1.f)); });
        p.Fill(Outline(badge, 0.01f), Hex(0xc8ffe0, 0.8f));
        const Sdf pad = Union({Box({0.5f, 0.48f}, {0.27f, 0.12f}, 0.11f), Circle({0.29f, 0.57f}, 0.115f),
                               Circle({0.71f, 0.57f}, 0.115f)});
        const Sdf holes = Union({Box({0.32f, 0.52f}, {0.065f, 0.02f}, 0.008f), Box({0.32f, 0.52f}, {0.02f, 0.065f}, 0.008f),
                                 Circle({0.65f, 0.47f}, 0.032f), Circle({0.73f, 0.55f}, 0.032f)});
        // The cross and the two buttons are cut out of the pad, so the badge's gradient shows
        // through them.
        p.Fill(Subtract(pad, holes), kWhite);
    }});
    s.push_back({"right", true, [](Painter& p) { SwipeArrow(p, 0); }});
    // The arrow is drawn pointing right and y runs down, so a quarter turn in the positive
    // direction points it down and a negative one points it up.
    s.push_back({"down", true, [](Painter& p) { SwipeArrow(p, kPi / 2); }});
    s.push_back({"left", true, [](Painter& p) { SwipeArrow(p, kPi); }});
    s.push_back({"up", true, [](Painter& p) { SwipeArrow(p, -kPi / 2); }});

    // Icons ---------------------------------------------------------------------
    s.push_back({"play", false, [](Painter& p) { p.Icon(Polygon({{0.35f, 0.23f}, {0.35f, 0.77f}, {0.79f, 0.5f}}, 0.04f)); }});
    s.push_back({"pause", false, [](Painter& p) {
        p.Icon(Union(Box({0.36f, 0.5f}, {0.085f, 0.28f}, 0.04f), Box({0.64f, 0.5f}, {0.085f, 0.28f}, 0.04f)));
    }});
    s.push_back({"home", false, [](Painter& p) {
        const Sdf roof = Polygon({{0.5f, 0.14f}, {0.89f, 0.48f}, {0.11f, 0.48f}}, 0.025f);
        const Sdf body = Box({0.5f, 0.63f}, {0.26f, 0.2f}, 0.03f);
        // The door reaches y = 0.85, past the body's lower edge at 0.83, so the cut is open at the
        // bottom and leaves no sill.
        const Sdf door = Box({0.5f, 0.72f}, {0.075f, 0.13f}, 0.025f);
        const Sdf chimney = Box({0.72f, 0.25f}, {0.04f, 0.09f}, 0.01f);
        p.Icon(Subtract(Union({roof, body, chimney}), door));
    }});
    s.push_back({"restart", false, [](Painter& p) {
        const vec2 c{0.5f, 0.53f};
        // -100 degrees is the same direction as 260, where the arc below ends; the arrow head is
        // placed from it. If the arc's end changes, this must change with it.
        const float r = 0.27f, end = Deg(-100);
        const vec2 e = c + r * vec2(std::cos(end), std::sin(end));
        // t is the direction of travel along the arc and n points outwards. The head's tip lies
        // 0.15 ahead of the arc's end, and its base corners 0.13 to either side and 0.02 behind
        // it.
        const vec2 t{-std::sin(end), std::cos(end)}, n{std::cos(end), std::sin(end)};
        const Sdf arc = Arc(c, r, 0.06f, Deg(-40), Deg(260));
        const Sdf head = Polygon({e + t * 0.15f, e + n * 0.13f - t * 0.02f, e - n * 0.13f - t * 0.02f}, 0.015f);
        p.Icon(Union(arc, head));
    }});
    s.push_back({"next", false, [](Painter& p) {
        p.Icon(Union(Polygon({{0.25f, 0.25f}, {0.25f, 0.75f}, {0.61f, 0.5f}}, 0.035f), Box({0.72f, 0.5f}, {0.055f, 0.26f}, 0.035f)));
    }});
    s.push_back({"settings", false, [](Painter& p) {
        std::vector<Sdf> parts = {Circle({0.5f, 0.5f}, 0.25f)};
        // Eight teeth, 45 degrees apart. A tooth reaches in to 0.22 from the middle, inside the
        // disc's radius of 0.25, so that they join without a gap.
        for (int i = 0; i < 8; ++i)
            parts.push_back(Rotate(Box({0.5f, 0.19f}, {0.065f, 0.09f}, 0.025f), float(i) * kPi / 4));
        p.Icon(Subtract(Union(parts), Circle({0.5f, 0.5f}, 0.105f)));
    }});
    s.push_back({"sound_on", false, [](Painter& p) {
        p.Icon(Union({Speaker(), Arc({0.5f, 0.5f}, 0.14f, 0.035f, Deg(-50), Deg(50)),
                      Arc({0.5f, 0.5f}, 0.27f, 0.035f, Deg(-52), Deg(52))}));
    }});
    s.push_back({"sound_off", false, [](Painter& p) {
        p.Icon(Union({Speaker(), Segment({0.63f, 0.38f}, {0.85f, 0.62f}, 0.04f), Segment({0.63f, 0.62f}, {0.85f, 0.38f}, 0.04f)}));
    }});
    s.push_back({"music_on", false, [](Painter& p) { p.Icon(Note()); }});
    // The gap has to be cut before the stroke is added; the other way round it would remove the
    // stroke as well.
    s.push_back({"music_off", false, [](Painter& p) { p.Icon(Union(Subtract(Note(), SlashGap()), Slash())); }});
    s.push_back({"share", false, [](Painter& p) {
        const vec2 a{0.69f, 0.25f}, b{0.29f, 0.5f}, c{0.69f, 0.75f};
        p.Icon(Union({Circle(a, 0.105f), Circle(b, 0.105f), Circle(c, 0.105f), Segment(a, b, 0.032f), Segment(b, c, 0.032f)}));
    }});
    s.push_back({"leaderboard", false, [](Painter& p) {
        // A bar of height h standing on y = 0.84: h = 0.46 puts its centre at 0.61 and its top at
        // 0.38, below the star.
        auto bar = [](float x, float h) { return Box({x, 0.84f - h / 2}, {0.1f, h / 2}, 0.025f); };
        p.Icon(Union({bar(0.27f, 0.3f), bar(0.5f, 0.46f), bar(0.73f, 0.2f),
                      Polygon(StarPoints({0.5f, 0.2f}, 0.11f, 0.045f, 5), 0.008f)}));
    }});
    s.push_back({"achievements", false, [](Painter& p) {
        const Sdf medal = Circle({0.5f, 0.63f}, 0.22f);
        const Sdf straps = Union(Polygon({{0.27f, 0.1f}, {0.43f, 0.1f}, {0.57f, 0.44f}, {0.41f, 0.44f}}, 0.01f),
                                 Polygon({{0.57f, 0.1f}, {0.73f, 0.1f}, {0.59f, 0.44f}, {0.43f, 0.44f}}, 0.01f));
        const Sdf star = Polygon(StarPoints({0.5f, 0.635f}, 0.13f, 0.055f, 5), 0.005f);
        // An icon has a single colour, so depth comes from gaps: the straps are cut back 0.035
        // from the medal, which then reads as lying in front, and the star and inner ring are
        // holes.
        p.Icon(Union(Subtract(straps, Grow(medal, 0.035f)), Subtract(medal, Union(star, Ring({0.5f, 0.63f}, 0.175f, 0.012f)))));
    }});
    s.push_back({"close", false, [](Painter& p) {
        p.Icon(Union(Segment({0.27f, 0.27f}, {0.73f, 0.73f}, 0.065f), Segment({0.27f, 0.73f}, {0.73f, 0.27f}, 0.065f)));
    }});
    s.push_back({"arrow_right", false, [](Painter& p) { p.Icon(ArrowRight()); }});
    s.push_back({"arrow_left", false, [](Painter& p) { p.Icon(MirrorX(ArrowRight())); }});
    s.push_back({"lock", false, [](Painter& p) {
        // The arc from 180 to 360 degrees is the upper half of a circle. Its ends are at x = 0.5 -
        // 0.165 and 0.5 + 0.165, where the two legs start; the legs run on into the body, whose
        // top is at 0.45.
        const Sdf shackle = Union({Arc({0.5f, 0.4f}, 0.165f, 0.05f, Deg(180), Deg(360)),
                                   Segment({0.335f, 0.4f}, {0.335f, 0.5f}, 0.05f), Segment({0.665f, 0.4f}, {0.665f, 0.5f}, 0.05f)});
        const Sdf body = Box({0.5f, 0.65f}, {0.27f, 0.2f}, 0.05f);
        const Sdf keyhole = Union(Circle({0.5f, 0.61f}, 0.05f), Box({0.5f, 0.69f}, {0.022f, 0.07f}, 0.015f));
        p.Icon(Subtract(Union(shackle, body), keyhole));
    }});
    s.push_back({"checkpoint", false, [](Painter& p) {
        std::vector<vec2> v;
        const int n = 24;
        for (int i = 0; i <= n; ++i) {
            const float x = 0.3f + 0.52f * float(i) / float(n);
            v.push_back({x, 0.16f + 0.035f * std::sin((x - 0.3f) * 12.0f)});
        }
        // The lower edge is walked back from right to left, so the outline goes round the flag
        // once instead of crossing itself. Both edges use the same wave, which keeps the flag 0.36
        // high throughout.
        for (int i = n; i >= 0; --i) {
            const float x = 0.3f + 0.52f * float(i) / float(n);
            v.push_back({x, 0.52f + 0.035f * std::sin((x - 0.3f) * 12.0f)});
        }
        const Sdf flag = Polygon(v, 0.01f);
        const Sdf pole = Union(Segment({0.26f, 0.13f}, {0.26f, 0.86f}, 0.035f), Box({0.26f, 0.87f}, {0.11f, 0.03f}, 0.02f));
        // Painted with Glow and Fill instead of Icon because the flag needs two different
        // opacities.
        p.Glow(Union(flag, pole), {1, 1, 1, 0.28f}, 0.045f);
        p.Fill(pole, kWhite);
        // Chequers: every other square of the flag half transparent.
        p.Fill(flag, [](vec2 q) {
            const float wave = 0.035f * std::sin((q.x - 0.3f) * 12.0f);
            // Squares of 0.13 by 0.12 give four columns and three rows; taking off the wave makes
            // the rows follow the cloth. At (0.5, 0.3) the wave is about 0.024, so cx = 1 and cy =
            // 0, an odd sum and a faint square. floor keeps points just left of the flag in column
            // -1 rather than in column 0.
            const int cx = int(std::floor((q.x - 0.3f) / 0.13f)), cy = int(std::floor((q.y - 0.16f - wave) / 0.12f));
            return vec4(1, 1, 1, ((cx + cy) & 1) ? 0.4f : 1.0f);
        });
    }});
    s.push_back({"shield", false, [](Painter& p) {
        const Sdf shield = ShieldShape();
        p.Icon(Subtract(shield, Outline(ShieldShape(0.075f), 0.02f)));
    }});
    // The calibration's beat: a ring that flashes, and the disc inside it.
    s.push_back({"beat_ring", false, [](Painter& p) { p.Icon(Ring({0.5f, 0.5f}, 0.4f, 0.05f)); }});
    s.push_back({"beat_disc", false, [](Painter& p) { p.Icon(Circle({0.5f, 0.5f}, 0.42f)); }});
    // The centre is below the middle because a five-pointed star with a tip upwards reaches less
    // far down than up: it spans about 0.165 to 0.834, which is centred in the cell.
    s.push_back({"star", false, [](Painter& p) { p.Icon(Polygon(StarPoints({0.5f, 0.535f}, 0.37f, 0.16f, 5), 0.025f)); }});
    s.push_back({"perfect_run", false, [](Painter& p) {
        p.Icon(Union({Polygon(StarPoints({0.46f, 0.56f}, 0.33f, 0.14f, 5), 0.025f),
                      Polygon(StarPoints({0.82f, 0.2f}, 0.11f, 0.025f, 4, 0)),
                      Polygon(StarPoints({0.15f, 0.2f}, 0.07f, 0.018f, 4, 0))}));
    }});
    s.push_back({"trophy", false, [](Painter& p) {
        const Sdf bowl = Polygon({{0.27f, 0.15f}, {0.73f, 0.15f}, {0.72f, 0.32f}, {0.67f, 0.44f}, {0.59f, 0.53f},
                                  {0.5f, 0.56f}, {0.41f, 0.53f}, {0.33f, 0.44f}, {0.28f, 0.32f}}, 0.015f);
        // The left handle is the left half of a circle (90 to 270 degrees) and the right one the
        // right half (-90 to 90), both centred near the rim of the bowl.
        const Sdf handles = Union(Arc({0.27f, 0.3f}, 0.1f, 0.032f, Deg(90), Deg(270)), Arc({0.73f, 0.3f}, 0.1f, 0.032f, Deg(-90), Deg(90)));
        const Sdf stem = Box({0.5f, 0.63f}, {0.045f, 0.09f});
        const Sdf plinth = Union(Box({0.5f, 0.73f}, {0.12f, 0.03f}, 0.015f), Box({0.5f, 0.82f}, {0.2f, 0.055f}, 0.02f));
        const Sdf star = Polygon(StarPoints({0.5f, 0.31f}, 0.09f, 0.038f, 5));
        p.Icon(Subtract(Union({bowl, handles, stem, plinth}), star));
    }});
    return s;
}

// Each pair is the extra name first, then the sprite it stands for, which must be a name from
// AllSprites.
std::vector<std::pair<const char*, const char*>> SpriteAliases() {
    return {
        {"swipe_up", "up"},         {"swipe_down", "down"},       {"swipe_left", "left"},
        {"swipe_right", "right"},   {"options", "settings"},      {"back", "arrow_left"},
        {"perfect", "perfect_run"}, {"flag", "checkpoint"},       {"infinity", "unlimited"},
    };
}

} // namespace kvx::atlas
