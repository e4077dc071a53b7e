// VyraProfile: the description of one multi-view panel, read from the JSON
// text resource "DisplayProfiles/" + stub name (no extension).
//
// The record is a value: it is copied on every hand-over, never shared. Its
// fields, in declaration order, are also the keys of the file (exact case).
// A 2-vector is {"x": number, "y": number}; lists are arrays; a missing key
// leaves the field empty (0, false, empty text or list); unknown keys are
// ignored. Everything before the file's first "{" is a header and skipped.
//
// Checks beyond the format (a file that breaks one is reported once, with the
// file and the field, and read as the empty profile, which the state factory
// refuses, so the display falls back to a flat 2D state):
//   numbers finite; numberOfViews whole, 1 to 64 on each axis; displayResolution
//   whole, 1 to 16384 on each axis and at least one pixel per view; the emission
//   pattern, when read from the file (useDelta false), one entry per view.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::vyra {

namespace DisplayTypeConstants {
inline constexpr const char* Square = "square";
inline constexpr const char* Alioscopy = "alioscopy";
inline constexpr const char* AlioscopyMovie = "alioscopymovie";
} // namespace DisplayTypeConstants

struct VyraProfile {
    std::string model;                      // carried
    std::string version;                    // carried
    glm::vec2 displayDimensions{0.0f};      // carried
    float serial = 0.0f;                    // carried
    std::string displayType;                // "square" is the only family the states draw
    glm::vec2 displayResolution{0.0f};      // pixels, landscape order (x = width)
    glm::vec2 numberOfViews{0.0f};          // the panel's view grid: x across, y down
    float maxDisparity = 0.0f;              // carried
    float deltaView = 0.0f;                 // spacing of neighbouring views when useDelta
    glm::vec2 canvasShift{0.0f};            // pixel offset of the interlacing grid
    std::vector<std::string> holoModes;     // state ids the panel offers
    std::string defaultHoloMode;
    float defaultUserScaling = 0.0f;        // disparity scaling without a display service
    bool useDelta = false;                  // emission pattern from deltaView (true) or emissionPatternR
    std::vector<glm::vec2> emissionPatternR;   // per view, index = column + row x views across
    std::vector<glm::vec2> emissionPatternG;   // carried
    std::vector<glm::vec2> emissionPatternB;   // carried
    bool hasSerialPort = false;             // carried
    float VRDeltaView = 0.0f;               // carried
    bool useSigma = false;                  // carried
    std::vector<glm::vec2> sigmaR;          // carried
    std::vector<glm::vec2> sigmaG;          // carried
    std::vector<glm::vec2> sigmaB;          // carried

    bool operator==(const VyraProfile&) const = default;

    // A flat panel of one view at the given size, offering only "2D": what the
    // display shows when the chosen profile cannot be used.
    static VyraProfile Flat(int width, int height);
};

// The file's top level is the profile itself; this wrapper is not used to read it.
struct ProfileDoc {
    VyraProfile info;
};

class ProfileReader {
public:
    // Reads "DisplayProfiles/" + name. Missing: Fatal "Missing profile: {0}" and the
    // empty profile. A name that is not a plain resource name (empty, "..", a
    // separator, an absolute path) or a file that breaks the format or the checks
    // above: one Error naming it and the empty profile.
    VyraProfile ReadFromFile(const std::string& name);

    // The text from its first "{" on (empty when there is none).
    static std::string RemoveHead(std::string_view text);

    // Parses a profile text (header allowed). False with *error set on a fault.
    static bool Parse(std::string_view text, VyraProfile* out, std::string* error);
    // The checks beyond the format; empty when the profile is fine.
    static std::string Check(const VyraProfile& profile);
    // Why name is not a profile name, or empty.
    static std::string CheckName(std::string_view name);

    // The names of the shipped profiles (the resources under DisplayProfiles/), sorted.
    static std::vector<std::string> AvailableNames();
};

} // namespace kvx::vyra
