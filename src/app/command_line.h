// The command line of kovalux.
#pragma once

#include <optional>
#include <string>

#include "app/multiview_display.h"
#include "engine/core/log.h"

namespace kvx {

struct AppOptions {
    bool headless = false;
    double fixedDt = 1.0 / 60.0;          // seconds per frame in headless runs (unscaled and real time)
    std::optional<long long> frames;      // headless: stop after this many frames
    std::optional<double> seconds;        // headless: stop after this much game time
    std::optional<unsigned long long> seed;
    std::string dataDir;                  // this device's stored settings, device id and log
    std::string cloudDir;                 // the cloud store shared by the player's devices
    std::string contentDir;               // the game's content (see content_roots.h)
    std::string generatedDir;             // the content the project's tools made at build time
    std::string scriptFile;               // the automation script; empty: none
    std::string scene;                    // a scene to load in place of the game's start; empty: "Startup"
    bool noRender = false;                // headless: draw nothing (no GL context at all)
    int width = 1280, height = 720;       // headless: the off-screen screen in pixels
    LogLevel logLevel = LogLevel::Info;
    std::string level;                    // a level id to start at once ("LEVEL1"); empty: the menus
    std::string mode;                     // the game mode that level is played in; empty: the stored one
    bool autoplay = false;                // a bot plays the runs
    MultiviewOptions display;             // --display multiview: the multi-view panel kit draws the game

    static constexpr double kDemoSeconds = 10.0;   // a headless run with neither --frames nor --seconds
};

enum class ParseOutcome {
    Run,        // options are complete
    ExitOk,     // --help or --version: the text has been printed
    BadArgs,    // a message has been printed to standard error
};

// Fills options from argv, with the defaults for the directories taken from
// the environment (see desktop_paths.h) and the content dirs found from the
// executable (content_roots.h).
ParseOutcome ParseCommandLine(int argc, char** argv, AppOptions* options);

} // namespace kvx
