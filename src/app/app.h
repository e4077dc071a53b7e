// The app: start-up, the main loop (a window, or headless with a fixed
// frame step, or driven by an automation script) and shutdown.
#pragma once

#include <chrono>

#include "app/command_line.h"

namespace kvx {

// Exit codes of kovalux.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,   // a failure inside the game; the log says what
    kExitBadInput = 2,   // bad arguments, or a file given on the command line that cannot be used
};

// Runs the game with parsed options and returns the process's exit code.
// processStart is when main began, for the start-up time in the log.
int RunApp(const AppOptions& options, std::chrono::steady_clock::time_point processStart);

} // namespace kvx
