// Main-thread cost of the stored settings and the desktop cloud store.
//
// Goal: the game-over burst (20 settings writes and 20 cloud writes, then
// the end of the frame: Settings::EndFrame and ICloudKeyValueStore::Flush)
// stays under 1 ms of wall time on the main thread. Poll on a frame with
// nothing changed should cost next to nothing.
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/sqlite_cloud_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Stores {
    Stores() {
        std::string pattern = (fs::temp_directory_path() / "kvx-storage-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directory(fs::path(root) / "cloud");
        settings.Open((fs::path(root) / "data").string());
        cloud = std::make_unique<kvx::SqliteCloudStore>((fs::path(root) / "cloud").string(),
                                                        (fs::path(root) / "data" / "cloud_device.db").string(), "bench");
        cloud->Initialize();
    }
    ~Stores() {
        cloud.reset();
        settings.Close();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
    kvx::Settings settings;
    std::unique_ptr<kvx::SqliteCloudStore> cloud;
};

// Names shaped like the game's keys, made once so the loop allocates only
// what the stores do.
std::vector<std::string> Keys(const char* prefix, const char* suffix, int count) {
    std::vector<std::string> keys;
    for (int n = 0; n < count; ++n) keys.push_back(std::string(prefix) + std::to_string(n + 1) + suffix);
    return keys;
}

void BM_GameOverBurst(benchmark::State& state) {
    Stores stores;
    const std::vector<std::string> intKeys = Keys("playerSettings_int", "", 10);
    const std::vector<std::string> floatKeys = Keys("playerSettings_float", "", 10);
    const std::vector<std::string> cloudKeys = Keys("LEVEL", "_totalRetries", 20);
    int frame = 0;
    for (auto _ : state) {
        ++frame;   // new values every frame, so every write reaches the files
        for (int k = 0; k < 10; ++k) stores.settings.SetInt(intKeys[k], frame + k);
        for (int k = 0; k < 10; ++k) stores.settings.SetFloat(floatKeys[k], frame * 0.5f + k);
        for (int k = 0; k < 20; ++k) stores.cloud->SetDouble(cloudKeys[k], frame + k);
        stores.settings.EndFrame();
        stores.cloud->Flush();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_GameOverBurst)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// A frame at 60 Hz with nothing changed: most calls return at the throttle.
void BM_PollIdleFrame(benchmark::State& state) {
    Stores stores;
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        stores.cloud->Poll(t);
    }
}
BENCHMARK(BM_PollIdleFrame)->Unit(benchmark::kNanosecond);

// The look Poll takes every kCheckSeconds: a stat and PRAGMA data_version.
void BM_PollCheckNothingChanged(benchmark::State& state) {
    Stores stores;
    double t = 0;
    for (auto _ : state) {
        t += kvx::SqliteCloudStore::kCheckSeconds;
        stores.cloud->Poll(t);
    }
}
BENCHMARK(BM_PollCheckNothingChanged)->Unit(benchmark::kMicrosecond);

} // namespace
