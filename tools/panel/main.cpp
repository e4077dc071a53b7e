// kvx_panel: what a multi-view panel shows from each viewing direction.
//
//   kvx_panel FRAME.png [--profile NAME] [--state ID] [--offset X,Y] [--portrait-parallax] [--out STEM]
//
// FRAME.png is a combined frame as the game draws it (a screenshot of
// `kovalux --display multiview`). The profile and state say how it was
// interlaced; the emulator rebuilds one picture per direction, written as
// STEM_view<k>.png, and a contact sheet STEM_sheet.png (STEM defaults to the
// frame's name without ".png"). Exit codes: 0 done, 2 bad arguments or input.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "multiview/panel_emulator.h"
#include "multiview/vyra_profile.h"

// Runs as a single pass in which each step feeds the next: the options name a profile and a state,
// these and the frame's size give an interlace layout, and the layout lets the emulator split the
// frame into directions that are then written out. Arguments are checked before the image is
// loaded, so a mistyped option fails early. A failed step prints its reason to stderr and returns
// 2; only the last line goes to stdout.
int main(int argc, char** argv) {
    using namespace kvx;
    using namespace kvx::vyra;
    // The values set here are the defaults, and capture_default_str copies them into the help text
    // as it is called, so they must be set before the options are added. An empty stateId or out
    // means "not given" and is filled in further down.
    std::string frameFile, profileName = "GRATING_4X4", stateId, out, contentDir = KVX_SOURCE_CONTENT_DIR, offset = "0,0";
    bool portraitParallax = false;
    CLI::App app{"Emulates a multi-view panel: the frame seen from each viewing direction.", "kvx_panel"};
    app.add_option("frame", frameFile, "The interlaced frame (PNG)")->required();
    app.add_option("--profile", profileName, "The panel's display profile")->capture_default_str();
    app.add_option("--state", stateId, "The view state the frame was drawn in (default: the profile's)");
    app.add_option("--offset", offset, "The calibration offset X,Y in pixels the frame was drawn with")->capture_default_str();
    app.add_flag("--portrait-parallax", portraitParallax, "The frame was drawn with parallax auto-rotation on (its grid follows the frame's shape)");
    app.add_option("--out", out, "Stem of the files written (default: the frame's path without .png)");
    app.add_option("--content-dir", contentDir, "Where the display profiles are")->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as a ParseError too; exit prints the help or the message and
        // returns 0 only for the former. Its other codes are folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    Log::SetLevel(LogLevel::Warning);
    Resources::SetRoots({contentDir});

    int ox = 0, oy = 0;
    char comma = 0, extra = 0;
    // The fourth conversion is there to catch trailing text: "3,-2" converts three items and
    // passes, while "3,-2x" converts four and "1.5,2" reads 1 '.' 5 ',' and also gives four, so
    // both are refused.
    if (std::sscanf(offset.c_str(), "%d%c%d%c", &ox, &comma, &oy, &extra) != 3 || comma != ',') {
        std::fprintf(stderr, "kvx_panel: --offset must be X,Y in whole pixels, e.g. 3,-2\n");
        return 2;
    }
    const VyraProfile profile = ProfileReader().ReadFromFile(profileName);
    // The reader returns the profile by value, so an empty displayType is the sign that it could
    // not be used.
    if (profile.displayType.empty()) {
        std::string names;
        for (const std::string& n : ProfileReader::AvailableNames()) names += (names.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "kvx_panel: the profile %s cannot be used (profiles: %s)\n", profileName.c_str(), names.c_str());
        return 2;
    }
    if (stateId.empty()) stateId = profile.defaultHoloMode;
    // The default state goes through this check as well, not only one given by --state.
    if (std::find(profile.holoModes.begin(), profile.holoModes.end(), stateId) == profile.holoModes.end()) {
        std::string modes;
        for (const std::string& m : profile.holoModes) modes += (modes.empty() ? "" : ", ") + m;
        std::fprintf(stderr, "kvx_panel: %s is not a state of %s (states: %s)\n", stateId.c_str(), profileName.c_str(), modes.c_str());
        return 2;
    }
    Image frame;
    std::string error;
    if (!LoadImage(frameFile, &frame, &error)) {
        std::fprintf(stderr, "kvx_panel: %s\n", error.c_str());
        return 2;
    }
    VyraStateDecorators decorators;
    decorators.ParallaxAutoRotation = portraitParallax;
    InterlaceLayout layout;
    // The layout depends on the frame's width and height, which is why the image is loaded first.
    if (!LayoutForProfile(profile, stateId, decorators, {ox, oy}, frame.width, frame.height, &layout, &error)) {
        std::string modes;
        for (const std::string& m : profile.holoModes) modes += (modes.empty() ? "" : ", ") + m;
        std::fprintf(stderr, "kvx_panel: %s (states of %s: %s)\n", error.c_str(), profileName.c_str(), modes.c_str());
        return 2;
    }
    if (out.empty()) {
        out = frameFile;
        // "shots/a.png" gives the stem "shots/a", so the views land beside the frame. The
        // comparison is case-sensitive: "a.PNG" stays whole and gives "a.PNG_view0.png".
        if (out.size() > 4 && out.compare(out.size() - 4, 4, ".png") == 0) out.resize(out.size() - 4);
    }
    const EmulatedPanel panel = EmulatePanel(layout, frame);
    if (!WriteEmulatedPanel(panel, out, &error)) {
        std::fprintf(stderr, "kvx_panel: %s\n", error.c_str());
        return 2;
    }
    std::printf("%s: %s %s, %d x %d directions of %d x %d pixels: %s_view0.png ... %s_view%d.png, %s_sheet.png\n",
                frameFile.c_str(), profileName.c_str(), stateId.c_str(), layout.grid.x, layout.grid.y,
                panel.directions.empty() ? 0 : panel.directions[0].width, panel.directions.empty() ? 0 : panel.directions[0].height,
                out.c_str(), out.c_str(), int(panel.directions.size()) - 1, out.c_str());
    return 0;
}
