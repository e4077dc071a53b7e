/*
 * Turns argv into a filled AppOptions and tells the caller whether to run or to exit. Directory
 * defaults go into the options first, then CLI11 writes over the fields whose options were given.
 * The screen size, log level and display choice are parsed into local strings and converted after
 * the parse. Rules between options that CLI11 does not cover are checked last, on the complete
 * set. Messages are printed here, so the caller needs just the outcome.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "app/build_info.h"
#include "app/content_roots.h"
#include "engine/platform/desktop_paths.h"

namespace kvx {

namespace {

// What CLI11 cannot check: the screen size's form, and the options that need
// or exclude one another. False (with the message written) for bad arguments.
bool CheckOptions(const std::string& size, AppOptions& o) {
    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // The fourth conversion catches trailing text, so exactly 3 matches are wanted: "1280x720"
        // gives 3, "1280x720p" gives 4 and "1280" gives 1.
        if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 || h < 16 ||
            w > 16384 || h > 16384) {
            std::fprintf(stderr, "kovalux: --size must be WIDTHxHEIGHT, each 16 to 16384 pixels, e.g. 1280x720\n");
            return false;
        }
        o.width = w;
        o.height = h;
    }
    if (o.noRender && !o.headless) {
        std::fprintf(stderr, "kovalux: --no-render needs --headless\n");
        return false;
    }
    if (!o.scriptFile.empty() && !o.headless) {
        std::fprintf(stderr, "kovalux: --script needs --headless\n");
        return false;
    }
    // frames and seconds are optionals tested for presence, not value, so --frames 0 without
    // --headless is refused too.
    if (!o.headless && (o.frames || o.seconds)) {   // a window runs on real time until it is closed
        std::fprintf(stderr, "kovalux: --frames and --seconds need --headless\n");
        return false;
    }
    // This test must come before the cloud default is built from dataDir; an empty one would put
    // the cloud store in "/cloud" at the root.
    if (o.dataDir.empty()) {
        std::fprintf(stderr, "kovalux: neither XDG_DATA_HOME nor HOME is set; give --data-dir\n");
        return false;
    }
    // An empty cloudDir follows the data dir: --data-dir /tmp/a gives /tmp/a/cloud. A default
    // already found by DefaultCloudDir stays, even when --data-dir is given.
    if (o.cloudDir.empty()) o.cloudDir = o.dataDir + "/cloud";
    // NaN compares false with both ends of a range, so a range check by comparison can let it
    // through; it is refused here together with infinity.
    if (o.seconds && !std::isfinite(*o.seconds)) {
        std::fprintf(stderr, "kovalux: --seconds must be a finite number\n");
        return false;
    }
    return true;
}

} // namespace

ParseOutcome ParseCommandLine(int argc, char** argv, AppOptions* options) {
    AppOptions& o = *options;
    o.dataDir = DefaultDataDir();
    o.cloudDir = DefaultCloudDir();
    const ContentRoots roots = FindContentRoots();
    o.contentDir = roots.content;
    o.generatedDir = roots.generated;

    CLI::App app{"Kovalux: a 3D rhythm runner.", "kovalux"};
    app.get_formatter()->column_width(28);
    app.set_version_flag("--version", BuildDescription(), "Print the version and the commit it was built from");
    app.add_flag("--headless", o.headless, "No window: fixed frame step, runs for --frames or --seconds (default 10 s) or a script");
    // capture_default_str copies the field's present value into the help text, so the default has
    // to be in place before this line.
    app.add_option("--fixed-dt", o.fixedDt, "Headless frame step in seconds")->check(CLI::Range(1e-6, 1.0))->capture_default_str();
    auto* frames = app.add_option("--frames", o.frames, "Headless: number of frames to run")->check(CLI::NonNegativeNumber);
    auto* seconds = app.add_option("--seconds", o.seconds, "Headless: seconds of game time to run")->check(CLI::NonNegativeNumber);
    frames->excludes(seconds);
    app.add_option("--seed", o.seed, "Seed of the engine's random generator");
    app.add_option("--data-dir", o.dataDir, "This device's stored settings and log (default $XDG_DATA_HOME/kovalux or ~/.local/share/kovalux)");
    app.add_option("--cloud-dir", o.cloudDir, "The cloud store shared by the player's devices (default <default data dir>/cloud)");
    app.add_option("--content-dir", o.contentDir, "The game's content (default: the installed game's, or content/ of the sources when run from the build folder)");
    auto* script = app.add_option("--script", o.scriptFile, "Automation script (JSON steps); needs --headless, see docs/automation.md");
    script->excludes(frames)->excludes(seconds);
    app.add_flag("--no-render", o.noRender, "Headless: draw nothing (no off-screen GL context)");
    app.add_option("--scene", o.scene, "Load this scene in place of the game's start (e.g. Showcase)");
    std::string size;
    app.add_option("--size", size, "Headless: the off-screen screen size WIDTHxHEIGHT (default 1280x720)");
    auto* levelOption = app.add_option("--level", o.level, "Start this level at once, as if its start flick had come (e.g. LEVEL1)");
    // check tests the text without changing it, so "BLITZ" passes because of ignore_case and is
    // stored as typed. Whatever reads the mode must accept other letter cases too.
    app.add_option("--mode", o.mode, "The game mode of --level: classic, classicPlus, blitz, blitzPlus, endless or nightmare")
        ->needs(levelOption)
        ->check(CLI::IsMember({"classic", "classicPlus", "blitz", "blitzPlus", "endless", "nightmare"}, CLI::ignore_case));
    app.add_flag("--autoplay", o.autoplay, "A bot plays every run: it dodges every obstacle and takes every diamond and crown");
    std::string display;
    auto* displayOption = app.add_option("--display", display, "multiview: draw through the multi-view panel kit (see docs/multiview.md)")
                              ->check(CLI::IsMember({"multiview"}));
    app.add_option("--display-profile", o.display.profile, "With --display multiview: the panel's profile (default GRATING_4X4)")
        ->needs(displayOption);
    app.add_option("--display-state", o.display.state, "With --display multiview: the view state (HPO, Basic, TVO, 2D; default the profile's)")
        ->needs(displayOption);
    std::string level = "info";
    app.add_option("--log-level", level, "trace, debug, info, warning or error")
        ->check(CLI::IsMember({"trace", "debug", "info", "warning", "error"}))
        ->capture_default_str();

    // CLI11 reports --help and --version by throwing, and both exceptions derive from ParseError.
    // They must be caught before it, or a request for help would end as bad arguments.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ParseOutcome::ExitOk;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", BuildDescription());
        return ParseOutcome::ExitOk;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kovalux: %s\nRun 'kovalux --help' for the options.\n", e.what());
        return ParseOutcome::BadArgs;
    }

    ParseLogLevel(level, &o.logLevel);
    o.display.enabled = display == "multiview";
    return CheckOptions(size, o) ? ParseOutcome::Run : ParseOutcome::BadArgs;
}

} // namespace kvx
