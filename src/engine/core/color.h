// Color: linear RGBA, 0..1 per channel.
#pragma once

#include <glm/glm.hpp>

namespace kvx {

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    glm::vec4 ToVec4() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static Color Lerp(const Color& a, const Color& b, float t);
};

// Parses "#RRGGBB", "#RRGGBBAA" or a name (white, black, red, green, blue,
// yellow, cyan, magenta, orange, purple, grey/gray, clear). False when unknown.
bool ParseColor(const char* text, Color* out);

} // namespace kvx
