// Shapes for the sprite atlas: signed distance functions in a unit cell
// (x right, y down, (0.5, 0.5) the centre) and a painter that fills them with
// analytic anti-aliasing: a pixel's coverage is how far inside the edge its
// centre lies, in pixels, clamped to [0, 1]. Exact distances (circles,
// boxes, segments, polygons) give edges as clean as 16x supersampling at
// the cost of one evaluation per pixel.
#pragma once

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace kvx::atlas {

using glm::vec2;
using glm::vec4;
using Sdf = std::function<float(vec2)>;   // negative inside

constexpr float kPi = 3.14159265358979f;

inline Sdf Circle(vec2 c, float r) {
    return [=](vec2 p) { return glm::length(p - c) - r; };
}
inline Sdf Ellipse(vec2 c, vec2 r) {   // close to exact for mild ratios
    return [=](vec2 p) {
        const vec2 q = (p - c) / r;
        const float k = glm::length(q);
        return (k - 1.0f) * std::min(r.x, r.y);
    };
}
// Box centred at c with half extents h and corner radius r.
inline Sdf Box(vec2 c, vec2 h, float r = 0) {
    return [=](vec2 p) {
        const vec2 q = glm::abs(p - c) - h + vec2(r);
        return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
    };
}
// A line from a to b, w thick on each side, with round ends.
inline Sdf Segment(vec2 a, vec2 b, float w) {
    return [=](vec2 p) {
        const vec2 pa = p - a, ba = b - a;
        const float t = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
        return glm::length(pa - ba * t) - w;
    };
}
inline float PolygonDistance(const std::vector<vec2>& v, vec2 p) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}
inline Sdf Polygon(std::vector<vec2> v, float round = 0) {
    return [v = std::move(v), round](vec2 p) { return PolygonDistance(v, p) - round; };
}
// A stroked open path, w thick on each side, round joins and ends.
inline Sdf Path(std::vector<vec2> v, float w) {
    return [v = std::move(v), w](vec2 p) {
        float d = 1e9f;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            const vec2 pa = p - v[i], ba = v[i + 1] - v[i];
            const float t = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
            d = std::min(d, glm::length(pa - ba * t));
        }
        return d - w;
    };
}
inline Sdf Ring(vec2 c, float r, float w) {
    return [=](vec2 p) { return std::abs(glm::length(p - c) - r) - w; };
}
// Part of a ring from angle a0 to a1 (radians, 0 = +x, growing clockwise on screen), round caps.
inline Sdf Arc(vec2 c, float r, float w, float a0, float a1) {
    return [=](vec2 p) {
        const vec2 d = p - c;
        float a = std::atan2(d.y, d.x);
        auto inRange = [&](float x) {
            float t = std::fmod(x - a0, 2 * kPi);
            if (t < 0) t += 2 * kPi;
            return t <= std::fmod(a1 - a0 + 4 * kPi, 2 * kPi) + 1e-6f;
        };
        if (inRange(a)) return std::abs(glm::length(d) - r) - w;
        const vec2 e0 = c + r * vec2(std::cos(a0), std::sin(a0)), e1 = c + r * vec2(std::cos(a1), std::sin(a1));
        return std::min(glm::length(p - e0), glm::length(p - e1)) - w;
    };
}
// A regular star with n points.
inline std::vector<vec2> StarPoints(vec2 c, float outer, float inner, int n, float rotation = -kPi / 2) {
    std::vector<vec2> v;
    for (int i = 0; i < 2 * n; ++i) {
        const float a = rotation + float(i) * kPi / float(n);
        const float r = (i % 2) ? inner : outer;
        v.push_back(c + r * vec2(std::cos(a), std::sin(a)));
    }
    return v;
}

inline Sdf Union(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::min(a(p), b(p)); };
}
inline Sdf Union(std::vector<Sdf> all) {
    return [all = std::move(all)](vec2 p) {
        float d = 1e9f;
        for (const Sdf& s : all) d = std::min(d, s(p));
        return d;
    };
}
inline Sdf Subtract(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), -b(p)); };
}
inline Sdf Intersect(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), b(p)); };
}
inline Sdf Grow(Sdf a, float r) {
    return [=](vec2 p) { return a(p) - r; };
}
// The outline of a shape, w thick on each side of its edge.
inline Sdf Outline(Sdf a, float w) {
    return [=](vec2 p) { return std::abs(a(p)) - w; };
}
inline Sdf Rotate(Sdf a, float angle, vec2 c = {0.5f, 0.5f}) {
    const float cs = std::cos(-angle), sn = std::sin(-angle);
    return [=](vec2 p) {
        const vec2 d = p - c;
        return a(c + vec2(cs * d.x - sn * d.y, sn * d.x + cs * d.y));
    };
}
inline Sdf Move(Sdf a, vec2 by) {
    return [=](vec2 p) { return a(p - by); };
}
inline Sdf MirrorX(Sdf a) {
    return [=](vec2 p) { return a({1.0f - p.x, p.y}); };
}

// Straight-alpha colour from 0xRRGGBB and an alpha.
inline vec4 Hex(unsigned rgb, float a = 1) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, a};
}

// Paints into one square cell of premultiplied RGBA.
class Painter {
public:
    explicit Painter(int size) : size(size), px(size_t(size) * size_t(size), vec4(0)) {}

    int Size() const { return size; }
    // Draws what follows smaller (below 1) about the cell's centre: room for a wide halo.
    void SetZoom(float z) { zoom = z; }
    const std::vector<vec4>& Pixels() const { return px; }

    // Fills with a colour per position (straight alpha).
    void Fill(const Sdf& shape, const std::function<vec4(vec2)>& color) {
        const float pixel = 1.0f / float(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const vec2 p = Sample(x, y, pixel);
                const float d = shape(p) * zoom;
                const float cover = glm::clamp(0.5f - d / pixel, 0.0f, 1.0f);
                if (cover <= 0) continue;
                Over(x, y, color(p), cover);
            }
    }
    void Fill(const Sdf& shape, vec4 color) {
        Fill(shape, [color](vec2) { return color; });
    }
    // A soft halo around a shape: full inside, fading out over radius.
    void Glow(const Sdf& shape, vec4 color, float radius) {
        const float pixel = 1.0f / float(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const vec2 p = Sample(x, y, pixel);
                const float d = std::max(shape(p) * zoom, 0.0f) / radius;
                const float a = std::exp(-d * d * 2.5f);
                if (a < 0.004f) continue;
                Over(x, y, color, a);
            }
    }
    // A white shape with a faint halo: the look of the tintable icons.
    void Icon(const Sdf& shape, vec4 color = {1, 1, 1, 1}) {
        Glow(shape, {color.r, color.g, color.b, 0.28f * color.a}, 0.045f);
        Fill(shape, color);
    }

private:
    vec2 Sample(int x, int y, float pixel) const {
        const vec2 p{(float(x) + 0.5f) * pixel, (float(y) + 0.5f) * pixel};
        return vec2(0.5f) + (p - vec2(0.5f)) / zoom;
    }
    void Over(int x, int y, vec4 c, float cover) {
        vec4& d = px[size_t(y) * size_t(size) + size_t(x)];
        const float a = c.a * cover;
        d = vec4(vec3(c) * a, a) + d * (1.0f - a);
    }
    using vec3 = glm::vec3;
    int size;
    float zoom = 1;
    std::vector<vec4> px;
};

struct SpriteDef {
    const char* name;
    bool inlineSprite;           // drawn in lines of text: stands on the baseline
    std::function<void(Painter&)> draw;
};

// Every sprite of the game's atlas, in atlas order.
std::vector<SpriteDef> AllSprites();
// Other names the markup and screens use for the same pictures: {alias, sprite}.
std::vector<std::pair<const char*, const char*>> SpriteAliases();

} // namespace kvx::atlas
