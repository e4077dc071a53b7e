// Checks of what the game shows, for players who see it differently:
// colour-vision deficiencies simulated on screenshots, colour differences
// between what must stay apart, and flashes in a sequence of frames.
//
//   Simulate        protanopia, deuteranopia, tritanopia on an RGBA image: the
//                   matrices of Machado, Oliveira and Fernandes (2009) at full
//                   severity, applied in linear RGB
//   DeltaE2000      CIEDE2000 colour difference of two sRGB colours (above
//                   about 10 two colours read as different at a glance, above
//                   20 as different colours)
//   ContrastRatio   the WCAG luminance contrast ratio, 1 to 21
//   FlashMeter      the WCAG general-flash count: a flash is a pair of opposing
//                   changes of relative luminance of 0.1 or more where the
//                   darker state is below 0.8, counted per screen region (a
//                   4 x 3 grid, each about a tenth of the screen: larger than a
//                   quarter of the central ten degrees at a normal distance)
//                   within any one second; more than 3 fails the guideline. It
//                   also keeps the largest change of a region's luminance within
//                   a third of a second (how strong the quickest change was,
//                   whether or not it counts as a flash)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::access {

struct Rgb {
    double r = 0.0, g = 0.0, b = 0.0;   // sRGB, 0..1
};

struct Lab {
    double L = 0.0, a = 0.0, b = 0.0;   // CIELAB, D65
};
Lab ToLab(const Rgb& c);
double DeltaE2000(const Lab& a, const Lab& b);

enum class Vision { normal = 0, protanopia, deuteranopia, tritanopia };
const char* VisionName(Vision v);

double SrgbToLinear(double c);
double LinearToSrgb(double c);
double RelativeLuminance(const Rgb& c);                  // WCAG, of an sRGB colour
double ContrastRatio(const Rgb& a, const Rgb& b);
double DeltaE2000(const Rgb& a, const Rgb& b);

Rgb Simulate(const Rgb& c, Vision v);
// The whole image, in place (RGBA 8 bits, alpha kept).
void Simulate(std::vector<uint8_t>& rgba, Vision v);

// The mean colour of a rectangle of an RGBA image (clipped to it).
Rgb MeanColor(const std::vector<uint8_t>& rgba, int width, int height, int x0, int y0, int x1, int y1);

// The mean relative luminance of each region of a 4 x 3 grid over the image, row by row from the top.
constexpr int kRegionColumns = 4, kRegionRows = 3;
using RegionLuminance = std::array<double, kRegionColumns * kRegionRows>;
RegionLuminance RegionsOf(const std::vector<uint8_t>& rgba, int width, int height);
// The largest difference of one region in one frame between two recordings of the same run, one
// with something shown and one without: how much light that something adds or takes away.
double LargestDifference(const std::vector<RegionLuminance>& a, const std::vector<RegionLuminance>& b);

class FlashMeter {
public:
    static constexpr int kColumns = kRegionColumns, kRows = kRegionRows;
    explicit FlashMeter(double framesPerSecond) : fps(framesPerSecond) {}
    void AddFrame(const std::vector<uint8_t>& rgba, int width, int height);
    // The most flashes of one region within any one second, and the largest change of a region's
    // luminance within a third of a second.
    int MaxFlashesPerSecond() const;
    double LargestQuickChange() const { return largestQuick; }
    int Frames() const { return frames; }

private:
    struct Region {
        bool started = false;
        double extreme = 0.0;      // the last turning point's luminance
        int direction = 0;         // +1 rising, -1 falling, 0 not yet moved
        double running = 0.0;      // the extreme of the current movement
        bool counted = false;      // the current movement has been counted as a change
        std::vector<double> changeTimes;   // seconds of each counted opposing change
        std::vector<double> recent;        // the last third of a second's luminances, a ring
    };
    double fps;
    int frames = 0;
    double largestQuick = 0.0;
    Region regions[kColumns * kRows];
};

} // namespace kvx::access
