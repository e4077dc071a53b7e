/*
 * Turns colour text into channel values and blends colours. ParseColor treats text starting with
 * '#' as hex, read digit by digit through Hex, and looks up anything else in a fixed name table;
 * out is written only on success.
 */
#include "engine/core/color.h"

#include <cctype>
#include <cstring>
#include <string>

namespace kvx {

// t is not clamped, so values outside 0..1 extrapolate past x or y.
Color Color::Lerp(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

namespace {
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

bool ParseColor(const char* text, Color* out) {
    std::string s(text);
    if (!s.empty() && s[0] == '#') {
        if (s.size() != 7 && s.size() != 9) return false;
        // Alpha starts at 1, so the six-digit form comes out opaque.
        float ch[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            int hi = Hex(s[1 + i * 2]), lo = Hex(s[2 + i * 2]);
            if (hi < 0 || lo < 0) return false;
            // For "80", 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
            ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        *out = Color(ch[0], ch[1], ch[2], ch[3]);
        return true;
    }
    struct Named {
        const char* name;
        Color c;
    };
    static const Named kNamed[] = {
        {"white", {1, 1, 1, 1}},        {"black", {0, 0, 0, 1}},       {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},        {"blue", {0, 0, 1, 1}},        {"yellow", {1, 0.92f, 0.016f, 1}},
        {"cyan", {0, 1, 1, 1}},         {"magenta", {1, 0, 1, 1}},     {"orange", {1, 0.5f, 0, 1}},
        {"purple", {0.5f, 0, 0.5f, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"clear", {0, 0, 0, 0}},
    };
    // Names must match exactly, including case, while hex digits may be in either case.
    for (const Named& n : kNamed)
        if (s == n.name) {
            *out = n.c;
            return true;
        }
    return false;
}

} // namespace kvx
