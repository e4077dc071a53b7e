/*
 * Measures how pictures look to different eyes: it simulates colour-vision deficiencies, computes
 * colour distances and contrast, and counts flashes over a run of frames. Work on light goes
 * through SrgbToLinear first, because averages, matrices and luminance hold only in linear light;
 * LinearToSrgb turns results back into colours. RGBA images enter through MeanColor, which
 * RegionsOf uses to reduce a frame to a grid of luminances, and FlashMeter and LargestDifference
 * work on those grids alone. FlashMeter is the only part with state, so its frames must arrive in
 * order and at the rate it was built with.
 */
#include "access_check.h"

#include <algorithm>
#include <cmath>

namespace kvx::access {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlashChange = 0.1;   // of the maximum relative luminance
constexpr double kFlashDarker = 0.8;

// Machado, Oliveira and Fernandes (2009), severity 1, on linear RGB.
constexpr double kMatrices[4][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

} // namespace

// Dividing by the white point makes white come out as x = y = z = 1, hence L = 100 with a and b at
// about 0.
Lab ToLab(const Rgb& c) {
    const double r = SrgbToLinear(c.r), g = SrgbToLinear(c.g), b = SrgbToLinear(c.b);
    // sRGB to XYZ (D65), normalised by the white point.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // The cube root is too steep near black, so small values take a straight line that meets it at
    // the threshold. Black gives 16/116, which the 116 * fy - 16 below turns into exactly L = 0.
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

namespace {

double Deg(double rad) { return rad * 180.0 / kPi; }
double Rad(double deg) { return deg * kPi / 180.0; }

} // namespace

const char* VisionName(Vision v) {
    switch (v) {
    case Vision::normal: return "normal";
    case Vision::protanopia: return "protanopia";
    case Vision::deuteranopia: return "deuteranopia";
    case Vision::tritanopia: return "tritanopia";
    }
    return "?";
}

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c) {
    // Simulation can push a channel out of range: pure red under tritanopia gives a linear red of
    // 1.2555. The clamp keeps the result in 0..1, so that the in-place Simulate can round it to a
    // byte without wrapping.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double RelativeLuminance(const Rgb& c) {
    return 0.2126 * SrgbToLinear(c.r) + 0.7152 * SrgbToLinear(c.g) + 0.0722 * SrgbToLinear(c.b);
}

double ContrastRatio(const Rgb& a, const Rgb& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double DeltaE2000(const Rgb& c1, const Rgb& c2) { return DeltaE2000(ToLab(c1), ToLab(c2)); }

// Splits the difference into lightness, chroma and hue parts, divides each by a weight that
// depends on where the pair lies, and joins them with a cross term for blues.
double DeltaE2000(const Lab& x, const Lab& y) {
    const double C1 = std::hypot(x.a, x.b), C2 = std::hypot(y.a, y.b);
    const double Cm = (C1 + C2) / 2.0;
    // Stretches the a axis for greyish pairs: a mean chroma of 0 gives G = 0.5, 25 gives about
    // 0.15, and strong colours come close to 0.
    const double G = 0.5 * (1.0 - std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1.0 + G) * x.a, a2 = (1.0 + G) * y.a;
    const double C1p = std::hypot(a1, x.b), C2p = std::hypot(a2, y.b);
    auto hue = [](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        double h = Deg(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
    const double dL = y.L - x.L, dC = C2p - C1p;
    double dh = 0.0;
    if (C1p * C2p != 0.0) {
        // Takes the short way round the circle: hues of 350 and 10 differ by -340, which becomes
        // 20. If either colour is grey, dh stays 0.
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        else if (dh < -180.0) dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(C1p * C2p) * std::sin(Rad(dh / 2.0));
    const double Lm = (x.L + y.L) / 2.0, Cmp = (C1p + C2p) / 2.0;
    // With one grey colour the sum is already the other colour's hue, so it is not halved.
    // Otherwise the mean lies on the shorter arc: 300 and 40 give (340 + 360) / 2 = 350, not 170.
    double hm = h1 + h2;
    if (C1p * C2p != 0.0) {
        if (std::fabs(h1 - h2) <= 180.0) hm /= 2.0;
        else hm = (h1 + h2 < 360.0) ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
    }
    const double T = 1.0 - 0.17 * std::cos(Rad(hm - 30.0)) + 0.24 * std::cos(Rad(2.0 * hm)) +
                     0.32 * std::cos(Rad(3.0 * hm + 6.0)) - 0.20 * std::cos(Rad(4.0 * hm - 63.0));
    // A bell around hue 275 that confines the cross term Rt to blues; Rc fades it out for weak
    // chroma.
    const double dTheta = 30.0 * std::exp(-std::pow((hm - 275.0) / 25.0, 2));
    const double Rc = 2.0 * std::sqrt(std::pow(Cmp, 7) / (std::pow(Cmp, 7) + std::pow(25.0, 7)));
    // The weight is 1 at a mean lightness of 50 and about 1.75 at 0 or 100, so the same lightness
    // step counts for less near black and white.
    const double Sl = 1.0 + 0.015 * std::pow(Lm - 50.0, 2) / std::sqrt(20.0 + std::pow(Lm - 50.0, 2));
    const double Sc = 1.0 + 0.045 * Cmp, Sh = 1.0 + 0.015 * Cmp * T;
    const double Rt = -std::sin(Rad(2.0 * dTheta)) * Rc;
    return std::sqrt(std::pow(dL / Sl, 2) + std::pow(dC / Sc, 2) + std::pow(dH / Sh, 2) + Rt * (dC / Sc) * (dH / Sh));
}

Rgb Simulate(const Rgb& c, Vision v) {
    // The enum value is the index, so the order of Vision and of kMatrices must stay the same.
    // Each matrix row sums to about 1, which leaves greys unchanged.
    const auto& m = kMatrices[static_cast<int>(v)];
    const double r = SrgbToLinear(c.r), g = SrgbToLinear(c.g), b = SrgbToLinear(c.b);
    return {LinearToSrgb(m[0][0] * r + m[0][1] * g + m[0][2] * b), LinearToSrgb(m[1][0] * r + m[1][1] * g + m[1][2] * b),
            LinearToSrgb(m[2][0] * r + m[2][1] * g + m[2][2] * b)};
}

void Simulate(std::vector<uint8_t>& rgba, Vision v) {
    if (v == Vision::normal) return;
    // The bound skips an incomplete last pixel, and alpha at i + 3 is never written.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const Rgb s = Simulate(Rgb{rgba[i] / 255.0, rgba[i + 1] / 255.0, rgba[i + 2] / 255.0}, v);
        rgba[i] = static_cast<uint8_t>(std::lround(s.r * 255.0));
        rgba[i + 1] = static_cast<uint8_t>(std::lround(s.g * 255.0));
        rgba[i + 2] = static_cast<uint8_t>(std::lround(s.b * 255.0));
    }
}

// The rectangle is half open: column x1 and row y1 are outside it, so adjoining rectangles share
// no pixel.
Rgb MeanColor(const std::vector<uint8_t>& rgba, int width, int height, int x0, int y0, int x1, int y1) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    // Averaged in linear light, so a mean of two colours is the light they give together.
    double r = 0.0, g = 0.0, b = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            // Pixels beyond a buffer shorter than width * height * 4 are left out of both the sum
            // and the count.
            if (i + 3 >= rgba.size()) continue;
            r += SrgbToLinear(rgba[i] / 255.0);
            g += SrgbToLinear(rgba[i + 1] / 255.0);
            b += SrgbToLinear(rgba[i + 2] / 255.0);
            ++n;
        }
    // An empty rectangle, or one wholly off the image, yields black instead of a division by zero.
    if (n == 0) return {};
    return {LinearToSrgb(r / n), LinearToSrgb(g / n), LinearToSrgb(b / n)};
}

RegionLuminance RegionsOf(const std::vector<uint8_t>& rgba, int width, int height) {
    // Neighbouring regions compute their common edge with the same integer division, so there are
    // no gaps or overlaps: a width of 10 splits at 0, 2, 5, 7 and 10.
    RegionLuminance out{};
    for (int row = 0; row < kRegionRows; ++row)
        for (int col = 0; col < kRegionColumns; ++col)
            out[static_cast<size_t>(row * kRegionColumns + col)] =
                RelativeLuminance(MeanColor(rgba, width, height, col * width / kRegionColumns, row * height / kRegionRows,
                                            (col + 1) * width / kRegionColumns, (row + 1) * height / kRegionRows));
    return out;
}

// Frames are paired by index, so both recordings must start at the same moment; the surplus of the
// longer one is ignored.
double LargestDifference(const std::vector<RegionLuminance>& a, const std::vector<RegionLuminance>& b) {
    double worst = 0.0;
    for (size_t f = 0; f < std::min(a.size(), b.size()); ++f)
        for (size_t r = 0; r < a[f].size(); ++r) worst = std::max(worst, std::fabs(a[f][r] - b[f][r]));
    return worst;
}

void FlashMeter::AddFrame(const std::vector<uint8_t>& rgba, int width, int height) {
    // Time comes from the frame number, not a clock, with the first frame at 0.
    const double t = frames / fps;
    ++frames;
    const RegionLuminance luminance = RegionsOf(rgba, width, height);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            Region& r = regions[row * kColumns + col];
            const double l = luminance[static_cast<size_t>(row * kColumns + col)];
            // At 60 frames per second the ring holds 20 luminances. Frame 20 overwrites slot 0,
            // the oldest; the order inside does not matter, as only the minimum and maximum are
            // read.
            const size_t window = static_cast<size_t>(std::max(1.0, std::round(fps / 3.0)));
            if (r.recent.size() < window) r.recent.push_back(l);
            else r.recent[static_cast<size_t>(frames - 1) % window] = l;
            const auto [lo, hi] = std::minmax_element(r.recent.begin(), r.recent.end());
            largestQuick = std::max(largestQuick, *hi - *lo);
            if (!r.started) {
                r.started = true;
                r.extreme = r.running = l;
                continue;
            }
            // The first frame that differs sets the direction, while `extreme` keeps the starting
            // luminance. Going 0.2, 0.5, 0.45, 0.35 counts a rise at 0.5, ignores 0.45 as a wobble
            // under 0.1, and turns at 0.35, which counts as a fall: two changes, one flash.
            if (r.direction == 0) {
                r.direction = l > r.extreme ? 1 : (l < r.extreme ? -1 : 0);
                r.running = l;
            } else if (r.direction > 0 ? l >= r.running : l <= r.running) {
                r.running = l;   // the movement goes on
            } else if (std::fabs(r.running - l) >= kFlashChange) {
                // A turn: the movement so far ended at `running`, and a new one begins.
                r.extreme = r.running;
                r.running = l;
                r.direction = -r.direction;
                r.counted = false;
            }
            // A movement counts as a change once it has gone a tenth of the luminance range.
            const double swing = std::fabs(r.running - r.extreme);
            // Tested again on each frame until the movement counts: a fall from 0.95 to 0.84 is
            // large enough but too bright, and counts only if it goes on below 0.8. `counted` then
            // blocks a second entry until the next turn.
            if (!r.counted && swing >= kFlashChange && std::min(r.extreme, r.running) < kFlashDarker) {
                r.changeTimes.push_back(t);
                r.counted = true;
            }
        }
}

int FlashMeter::MaxFlashesPerSecond() const {
    int worst = 0;
    for (const Region& r : regions) {
        size_t from = 0;
        // A window sliding over the change times, which are in ascending order; `from` stops at i
        // at the latest, where the difference is 0. An odd change is dropped, so 5 changes within
        // a second are 2 flashes.
        for (size_t i = 0; i < r.changeTimes.size(); ++i) {
            while (r.changeTimes[i] - r.changeTimes[from] >= 1.0) ++from;
            worst = std::max(worst, static_cast<int>((i - from + 1) / 2));   // a flash is a pair of changes
        }
    }
    return worst;
}

} // namespace kvx::access
