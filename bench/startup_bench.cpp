// Start-up of the headless game: from starting the process to the end of its
// first frame, in milliseconds of wall time.
//
// What is timed is the real thing, from outside: the bench starts kovalux
// (posix_spawn, no shell) with a script whose first answer comes right after
// frame 1 ([frames 1, query time]), and stops the clock when that line
// arrives on the pipe. That covers exec and dynamic linking, type
// registration, opening both stores, loading the Startup scene with every
// manager's Initialize (the whole player record's load and merge) and the
// first Step. The process's shutdown (final commits, fsync) is not in the
// figure; it is reported beside it as exit_ms.
//
//   FirstStart      an empty data dir and cloud dir each time: a new device
//   ReturningStart  the same dirs every time: a device with a full record
//
// Goal: the first frame within 250 ms of process start on a developer machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef KVX_KOVALUX_PATH
#error "KVX_KOVALUX_PATH must name the kovalux executable"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
    double firstFrameMs = 0.0;
    double exitMs = 0.0;
    bool ok = false;
};

class BenchDir {
public:
    BenchDir() {
        std::string pattern = (fs::temp_directory_path() / "kvx-startup-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        script = root + "/first-frame.json";
        std::ofstream(script) << R"([{"do": "frames", "n": 1}, {"query": "time"}])";
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void ClearStores() {
        std::error_code ec;
        fs::remove_all(root + "/data", ec);
        fs::remove_all(root + "/cloud", ec);
    }
    std::string root, script;
};

Timing StartOnce(const BenchDir& dir, bool render) {
    Timing t;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return t;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string data = dir.root + "/data", cloud = dir.root + "/cloud";
    std::vector<std::string> args = {KVX_KOVALUX_PATH, "--headless", "--script", dir.script, "--data-dir", data, "--cloud-dir", cloud};
    if (!render) args.push_back("--no-render");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return t;
    }
    char c = 0;
    bool gotLine = false;
    while (read(out[0], &c, 1) == 1) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
    }
    const auto firstFrame = Clock::now();
    char sink[256];
    while (read(out[0], sink, sizeof sink) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto exited = Clock::now();
    t.firstFrameMs = std::chrono::duration<double, std::milli>(firstFrame - start).count();
    t.exitMs = std::chrono::duration<double, std::milli>(exited - start).count();
    t.ok = gotLine && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

// Off-screen rendering (an EGL context on llvmpipe, and the first frame drawn)
// is part of a headless start unless --no-render; both are measured.
void Run(benchmark::State& state, bool fresh, bool render = true) {
    BenchDir dir;
    if (!fresh) StartOnce(dir, render);   // the record exists from here on
    double exitTotal = 0.0;
    for (auto _ : state) {
        if (fresh) dir.ClearStores();
        const Timing t = StartOnce(dir, render);
        if (!t.ok) {
            state.SkipWithError("kovalux did not answer the first-frame query or failed");
            return;
        }
        state.SetIterationTime(t.firstFrameMs / 1000.0);
        exitTotal += t.exitMs;
    }
    state.counters["exit_ms"] = benchmark::Counter(exitTotal / static_cast<double>(state.iterations()));
}

void BM_StartupFirstStart(benchmark::State& state) { Run(state, true); }
void BM_StartupReturningStart(benchmark::State& state) { Run(state, false); }
void BM_StartupReturningStartNoRender(benchmark::State& state) { Run(state, false, false); }

} // namespace

BENCHMARK(BM_StartupFirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupReturningStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupReturningStartNoRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
