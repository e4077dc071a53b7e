// The arithmetic of the access checks: colour difference, luminance
// contrast, the simulated colour-vision deficiencies and the flash count.
#include "access_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kvx::access {
namespace {

// Pins the arithmetic of the access checks on literal colours and made-up frames, with no game or
// graphics context. The colour tests compare DeltaE2000, luminance and contrast with known values,
// then judge Simulate by how far apart two colours remain after it. The flash tests build grey
// RGBA frames with Flat, alter a corner where needed, feed them in order to a FlashMeter set to 60
// frames a second and read its totals at the end.
TEST(ColourDifference, ciede2000_matches_the_published_test_pairs) {
    struct Case {
        Lab a, b;
        double expected;
    };
    // Sharma, Wu and Dalal (2005), pairs 1, 7, 17 and 25.
    const Case cases[] = {{{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
                          {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
                          {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
                          {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644}};
    for (const Case& c : cases) {
        EXPECT_NEAR(DeltaE2000(c.a, c.b), c.expected, 1e-4);
        // The difference must not depend on the order of the colours, though the signs of the hue
        // and chroma terms inside the formula do.
        EXPECT_NEAR(DeltaE2000(c.b, c.a), c.expected, 1e-4);
    }
    EXPECT_NEAR(DeltaE2000(Rgb{0.3, 0.6, 0.9}, Rgb{0.3, 0.6, 0.9}), 0.0, 1e-9);
}

TEST(ColourDifference, luminance_and_contrast_follow_the_wcag_definitions) {
    EXPECT_NEAR(RelativeLuminance({1, 1, 1}), 1.0, 1e-9);
    EXPECT_NEAR(RelativeLuminance({0, 0, 0}), 0.0, 1e-9);
    // White on black gives (1.0 + 0.05) / (0.0 + 0.05) = 21, the largest ratio; equal colours give
    // 1, the smallest.
    EXPECT_NEAR(ContrastRatio({1, 1, 1}, {0, 0, 0}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}), 1.0, 1e-9);
    EXPECT_NEAR(RelativeLuminance({0.5, 0.5, 0.5}), 0.21404, 1e-4);   // sRGB 128 grey
}

TEST(VisionSimulation, red_and_green_merge_for_the_red_green_deficiencies_and_not_for_tritanopia) {
    const Rgb red{0.85, 0.25, 0.1}, green{0.35, 0.6, 0.1};
    const double normal = DeltaE2000(red, green);
    const double protan = DeltaE2000(Simulate(red, Vision::protanopia), Simulate(green, Vision::protanopia));
    const double deutan = DeltaE2000(Simulate(red, Vision::deuteranopia), Simulate(green, Vision::deuteranopia));
    const double tritan = DeltaE2000(Simulate(red, Vision::tritanopia), Simulate(green, Vision::tritanopia));
    // The pair has to start well apart, since the limits below are halves of this value: a
    // red-green deficiency must take away more than half of it, tritanopia must leave more than
    // half.
    EXPECT_GT(normal, 30.0);
    EXPECT_LT(protan, normal / 2.0);
    EXPECT_LT(deutan, normal / 2.0);
    EXPECT_GT(tritan, normal / 2.0);
    // Blue and green merge for tritanopia.
    const Rgb blue{0.1, 0.45, 0.9}, teal{0.1, 0.6, 0.55};
    EXPECT_LT(DeltaE2000(Simulate(blue, Vision::tritanopia), Simulate(teal, Vision::tritanopia)), DeltaE2000(blue, teal) / 2.0);
    // Greys stay grey.
    for (Vision v : {Vision::protanopia, Vision::deuteranopia, Vision::tritanopia}) {
        const Rgb g = Simulate(Rgb{0.5, 0.5, 0.5}, v);
        EXPECT_NEAR(g.r, 0.5, 0.02);
        EXPECT_NEAR(g.g, 0.5, 0.02);
        EXPECT_NEAR(g.b, 0.5, 0.02);
    }
}

std::vector<uint8_t> Flat(int w, int h, uint8_t v) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, v);
    // Alpha is every fourth byte from index 3 and goes back to opaque, whatever grey was filled
    // in.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

struct FlickerCase {
    double hertz;       // full bright-dark cycles a second
    uint8_t dark, bright;
    bool smooth;        // a sine instead of a square wave
    int flashes;        // expected in the worst second
};

class FlashMeterTest : public ::testing::TestWithParam<FlickerCase> {};

TEST_P(FlashMeterTest, counts_pairs_of_opposing_changes_of_a_tenth_of_the_luminance_per_second) {
    const FlickerCase c = GetParam();
    FlashMeter meter(60.0);
    // 180 frames are three seconds, enough for full one-second windows at many offsets.
    for (int i = 0; i < 180; ++i) {
        const double phase = std::fmod(i / 60.0 * c.hertz, 1.0);
        // Both waves start dark and k stays within 0 to 1. At 5 Hz a cycle is 12 frames: the
        // square wave holds dark for six, then bright for six.
        const double k = c.smooth ? 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * phase) : (phase < 0.5 ? 0.0 : 1.0);
        meter.AddFrame(Flat(8, 6, static_cast<uint8_t>(std::lround(c.dark + k * (c.bright - c.dark)))), 8, 6);
    }
    EXPECT_NEAR(meter.MaxFlashesPerSecond(), c.flashes, 1) << c.hertz << " Hz";
    // The tolerance of 1 above would let a single flash pass where none is expected, so those
    // cases are held to exactly 0.
    if (c.flashes == 0) {
        EXPECT_EQ(meter.MaxFlashesPerSecond(), 0);
    }
}

// In relative luminance the dim case moves from about 0.007 to 0.045, too small a change. The
// bright one moves by about 0.17, enough by itself, but its darker state is already about 0.83.
INSTANTIATE_TEST_SUITE_P(Flicker, FlashMeterTest,
                         ::testing::Values(FlickerCase{5.0, 0, 255, false, 5},       // a strobe: fails
                                           FlickerCase{2.0, 0, 255, true, 2},        // a slow pulse
                                           FlickerCase{8.0, 20, 60, false, 0},       // dim: under a tenth of the luminance
                                           FlickerCase{6.0, 235, 255, false, 0},     // bright: the darker state is above 0.8
                                           FlickerCase{0.2, 0, 255, true, 0}));      // a fade over seconds

TEST(FlashMeter, a_flash_in_one_corner_counts_though_the_screen_as_a_whole_hardly_changes) {
    FlashMeter meter(60.0);
    for (int i = 0; i < 120; ++i) {
        // The patch is 100 of 1200 pixels, so its flashing moves the mean of the screen by only
        // about 0.08. A meter that averaged the whole frame would stay under a tenth and count
        // nothing.
        std::vector<uint8_t> frame = Flat(40, 30, 10);
        if ((i / 6) % 2) {   // 5 Hz in the top left tenth
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    // Byte offset of a pixel, four bytes each: x = 1, y = 1 gives (40 + 1) * 4 =
                    // 164. The alpha at p + 3 stays 255.
                    const size_t p = (static_cast<size_t>(y) * 40 + x) * 4;
                    frame[p] = frame[p + 1] = frame[p + 2] = 255;
                }
        }
        meter.AddFrame(frame, 40, 30);
    }
    EXPECT_GE(meter.MaxFlashesPerSecond(), 4);
    // Grey 10 to white is a change of about 0.997 within the patch, so a result over 0.9 means
    // that the corner wasn't diluted by its still surroundings.
    EXPECT_GT(meter.LargestQuickChange(), 0.9);
}

} // namespace
} // namespace kvx::access
