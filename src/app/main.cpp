// kovalux: the game. See README.md for how to run it and docs/automation.md
// for the scripted mode.
#include <chrono>
#include <exception>

#include "app/app.h"
#include "app/command_line.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    kvx::AppOptions options;
    switch (kvx::ParseCommandLine(argc, argv, &options)) {
    case kvx::ParseOutcome::ExitOk: return kvx::kExitOk;
    case kvx::ParseOutcome::BadArgs: return kvx::kExitBadInput;
    case kvx::ParseOutcome::Run: break;
    }
    try {
        return kvx::RunApp(options, start);
    } catch (const std::exception& e) {
        kvx::Log::Error(kvx::Str("internal failure: ", e.what()));
    } catch (...) {
        kvx::Log::Error("internal failure: an unknown exception");
    }
    return kvx::kExitInternal;
}
