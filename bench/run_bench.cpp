// One run of the real game, headless: the Startup scene with every manager,
// the gameplay rig and the screens, a level scene loaded beside it.
//
// BM_RunLogicFrame/<beats>: one frame of game logic during a run (every
// manager, the player, the tile fly-in, every level object; no drawing) on a
// generated level of 200, 3,000 or 20,000 beats, timed over the same stretch
// of track (KVX_BENCH_NO_DECOR=1 leaves the decorations out, to tell their
// share apart). The tile update visits only the objects around the runner, so the
// two should cost the same: "ratio" on the long one is its time per frame
// over the short one's (goal <= 1.1). "allocs/frame" counts heap
// allocations per frame in that steady state (goal 0). The runner plays in
// spectator mode, so obstacles pass through it and the run never ends.
//
// BM_MusicDriftLevel3: the shipped LEVEL3 played to its end portal by the
// autoplay bot at 60 frames per second; "drift_frames" is the gap between
// the song's audio clock and the time the runner's beat stands for, in
// frames of 1/60 s, at the last frame before the portal (goal <= 1).
//
// BM_MusicLockStallsLevel3: LEVEL3 played by the bot on the null device,
// with the main loop stalled at seeded random moments (every 2 to 5 s: a
// 250 ms sleep, a 400 ms hitch, a 1.2 s window drag or a 2.5 s slow load);
// a stalled frame is one long frame step, as the audio device's clock keeps
// running through it. After every frame it compares the song's position less
// the audio offset with the time the runner's beat stands for:
// "max_diff_ms" is the largest difference from 0.5 s into the run on (the
// frames right after the stalls included), "settled_max_ms" the largest from
// 0.5 s after each stall on, "final_diff_ms" the one at the last frame before
// the portal (goal: settled and final within 2 ms); "start_lag_ms" the first
// frame's, as the song starts a frame before the runner moves.
//
// BM_MusicLockStallsSdl: the same on SDL's dummy audio driver (a real
// callback thread on the wall clock) with real sleeps in the main loop, for
// 20 s of LEVEL3 in real time; the offset includes the device's reported
// latency. Here the song's position is the last mix's position plus the wall
// time since, so the dummy thread's own scheduling jitter (a busy machine
// wakes it late) shows in the figures: "mean_abs_ms" is the mean difference
// and "share_over_2ms" the share of frames more than 2 ms apart.
//
// BM_RenderLevel2Frame: one frame of LEVEL2 drawn off-screen at 1280x720
// (llvmpipe where there is no GPU), logic and drawing, each frame ended with
// glFinish; "frame_ms" is the mean.
//
// BM_MenuPlayToInRunMenu: the main menu's play button pressed (its bound
// handler, as the click calls it) until the first drawn frame that shows
// the in-run menu: "frames" and "game_ms" (the move-out of the level map and
// the level's load), "wall_ms" with the drawing.
//
// BM_PopupPictureMemory: texture memory of the game before a popup that
// loads pictures opens, while it is open and after it has closed, for the
// language chooser (flags), the achievements (medals) and the statistics
// (background pictures); "kept_bytes" is after minus before (goal 0).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench_alloc.h"
#include "app/register_types.h"
#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_file.h"
#include "core/level_launcher.h"
#include "core/level_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/platform/install_source.h"
#include "engine/platform/services.h"
#include "engine/platform/sqlite_cloud_store.h"
#include "engine/render/render_context.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/text/inline_sprites.h"
#include "gameplay/autoplay.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "multiview/display_installer.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"
#include "support/temp_dir.h"
#include "engine_render_extra/view_rig.h"
#include "engine/core/type_registry.h"
#include "engine/render/texture.h"
#include "ui/menu.h"
#include "ui/ui_manager.h"

namespace {

using namespace kvx;

constexpr float kFrame = 1.0f / 60.0f;

void RegisterEverything() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterAllGameTypes();
}

// A level of the given length: the track on every lane and, every four beats,
// a pattern that uses the common pieces (walls, a low and a high barrier, a
// hammer, a pendulum, diamonds, pillars beside the track).
std::string GeneratedLevel(const std::string& name, int beats) {
    std::ostringstream s;
    s << "level " << name << "\nbpm 160\nlength " << beats << "\nsong Song_160\nbackground Background_Neon\n";
    s << "track 0.." << beats << "\n";
    const char* pieces[] = {"C KillBlock", "LCR KillLow", "R Hammer", "LCR KillHigh", "L KillBlock", "C Pendulum"};
    int n = 0;
    for (int beat = 8; beat + 4 < beats; beat += 4, ++n) {
        s << "at " << beat << ' ' << pieces[n % 6] << '\n';
        s << "at " << beat + 2 << " L Diamond\n";
    }
    if (!std::getenv("KVX_BENCH_NO_DECOR")) s << "decor 0.." << beats << "/8 LR Decor_Pillar\n";
    s << "at " << beats - 2 << " C EndPortal\n";
    return s.str();
}

// The whole game on one temp data dir, headless. With a context it draws.
struct BenchGame {
    test::TempDir temp{"kvx-bench"};
    Settings settings;
    std::unique_ptr<SqliteCloudStore> cloud;
    World world;

    explicit BenchGame(RenderContext* context = nullptr) {
        RegisterEverything();
        Resources::SetRoots({KVX_BENCH_CONTENT_DIR, std::string(KVX_BENCH_BIN_DIR) + "/content"});
        SetInstallSourceOverride(InstallSource::Development);
        settings.Open(temp.Sub("data"));
        cloud = std::make_unique<SqliteCloudStore>(temp.Sub("cloud"), temp.File("cloud-device.db"), "bench");
        Services().settings = &settings;
        Services().cloud = cloud.get();
        AudioSystem::SetDefaultDevice(AudioDeviceKind::Null);
        world.time.fixedDeltaTime = kFrame;
        if (context) {
            world.Module<Renderer>().SetContext(context);
            LoadInlineSprites("Sprites/Atlas");
        }
        world.LoadScene("Startup");
        if (GameManager::Instance) GameManager::Instance->SetHasSeenIntro();
        Frames(2);
    }
    ~BenchGame() {
        Services() = PlatformServices{};
        SetInstallSourceOverride(std::nullopt);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame, kFrame);
    }

    // Starts the level in the classic mode as --level does: the level loads,
    // the in-run menu comes in and takes the start flick.
    bool Start(const std::string& levelId, const std::string& scene = {}) {
        GameManager* game = GameManager::Instance;
        if (!game || !GameplayManager::Instance) return false;
        if (!scene.empty()) game->levels[0].levelScene = scene;
        auto* launcher = game->Owner()->GetScene()->CreateObject("LevelLauncher")->AddComponent<LevelLauncher>();
        launcher->levelId = levelId;
        launcher->mode = GameManager::GameModeType::classic;
        for (int i = 0; i < 3000; ++i) {
            if (GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing) return true;
            Frames(1);
        }
        return false;
    }
};

RenderContext* OffscreenContext() {
    static std::unique_ptr<RenderContext> ctx;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        ctx = CreateOffscreenContext(1280, 720, &error);
        if (!ctx) std::fprintf(stderr, "run bench: %s\n", error.c_str());
    }
    return ctx.get();
}

double gShortLevelUs = 0.0;

void BM_RunLogicFrame(benchmark::State& state) {
    const int beats = static_cast<int>(state.range(0));
    const std::string name = "Level_Bench" + std::to_string(beats);
    Json scene;
    {
        LevelDocument doc;
        std::vector<LevelFileError> errors;
        if (!ParseLevelFile(GeneratedLevel(name, beats), name + ".level", &doc, &errors) ||
            !ExpandLevel(doc, &scene, &errors)) {
            state.SkipWithError(errors.empty() ? "the generated level was refused" : errors.front().Text().c_str());
            return;
        }
    }
    BenchGame game;
    game.world.RegisterSceneBuilder(name, [&scene, name](Scene& s) {
        std::string error;
        return SceneFile::LoadInto(s, scene.dump(), name, &error);
    });
    if (DebugManager::Instance) DebugManager::Instance->spectatorMode = true;
    const auto loadStart = std::chrono::steady_clock::now();
    if (!game.Start("LEVEL1", name)) {
        state.SkipWithError("the run did not start");
        return;
    }
    const double loadS = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    game.Frames(300);   // 5 s into the run: every pool and list has grown to its size

    bench::TraceNextAllocations(bench::TraceRequestFromEnvironment());
    uint64_t allocs = 0;
    double totalUs = 0.0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        const auto t0 = std::chrono::steady_clock::now();
        game.world.Step(kFrame, kFrame);
        totalUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        allocs += scope.Count();
    }
    bench::TraceNextAllocations(0);
    const double us = totalUs / double(state.iterations());
    if (beats == 200) gShortLevelUs = us;
    state.counters["us/frame"] = us;
    state.counters["allocs/frame"] = double(allocs) / double(state.iterations());
    state.counters["load_s"] = loadS;
    state.counters["objects"] = double(LevelManager::Instance->GetLoadedLevel()->levelObjects.size());
    if (beats != 200 && gShortLevelUs > 0.0) state.counters["ratio"] = us / gShortLevelUs;
    state.counters["state"] = double(GameplayManager::Instance->GetGameplayState());
}
// 2,000 frames: 33 s of a 75 s run at 160 BPM, the same stretch on both levels.
BENCHMARK(BM_RunLogicFrame)->Arg(200)->Arg(3000)->Arg(20000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// LEVEL3 started with the bot (spectating: a jump past an obstacle does not end the run when
// asked), its level, runner and song; false with the reason given to the state.
struct Level3Run {
    Level* level = nullptr;
    Player* player = nullptr;
    AudioSource* music = nullptr;
};
bool StartLevel3(BenchGame& game, benchmark::State& state, bool spectate, Level3Run* run) {
    Autoplay::Enable(game.world);
    if (spectate && DebugManager::Instance) DebugManager::Instance->spectatorMode = true;
    if (!game.Start("LEVEL3")) {
        state.SkipWithError("LEVEL3 did not start");
        return false;
    }
    run->level = LevelManager::Instance->GetLoadedLevel();
    run->player = LevelManager::Instance->player.Get();
    run->music = run->level ? run->level->music.Get() : nullptr;
    if (!run->music || !run->player) {
        state.SkipWithError("LEVEL3 has no music or no player");
        return false;
    }
    return true;
}

void BM_MusicDriftLevel3(benchmark::State& state) {
    for (auto _ : state) {
        BenchGame game;
        Level3Run run;
        if (!StartLevel3(game, state, false, &run)) return;
        Level* level = run.level;
        Player* player = run.player;
        AudioSource* music = run.music;
        double drift = 0.0, maxDrift = 0.0;
        int frames = 0;
        const int limit = static_cast<int>((level->length * 60.0f / level->levelBPM + 5.0f) * 60.0f);
        for (; frames < limit; ++frames) {
            if (GameplayManager::Instance->GetGameplayState() != GameplayManager::GameplayState::playing) break;
            if (player->enteredPortal) break;
            // The beat the runner stands on, as seconds of music.
            const double z = player->followRoot->Position().z + level->beatOffset;
            const double beatSeconds = z / 1.5 * 60.0 / level->levelBPM;
            if (music->IsPlaying()) {
                drift = (music->GetTime() - beatSeconds) * 60.0;
                maxDrift = std::max(maxDrift, std::fabs(drift));
            }
            game.world.Step(kFrame, kFrame);
        }
        state.counters["drift_frames"] = drift;
        state.counters["max_drift_frames"] = maxDrift;
        state.counters["frames"] = frames;
        state.counters["percentage"] = GameplayManager::Instance->GetPercentCompleted();
    }
}
BENCHMARK(BM_MusicDriftLevel3)->Iterations(1)->Unit(benchmark::kMillisecond);

// The song's position less the audio offset, minus the runner's time, in ms; the music's smooth
// reading is the position now on either device.
double MusicDiffMs(const Level& level, const Player& player, const AudioSource& music) {
    const double offset = GameManager::Instance ? GameManager::Instance->GetAudioOffsetMs() / 1000.0 : 0.0;
    const double run = player.followRoot->Position().z / 1.5 * 60.0 / level.levelBPM;
    return (music.SmoothTime() - offset - run) * 1000.0;
}

struct StallKind {
    const char* name;
    double seconds;
};
constexpr StallKind kStalls[] = {{"sleep", 0.25}, {"hitch", 0.4}, {"drag", 1.2}, {"load", 2.5}};

void BM_MusicLockStallsLevel3(benchmark::State& state) {
    for (auto _ : state) {
        BenchGame game;
        Level3Run run;
        if (!StartLevel3(game, state, true, &run)) return;
        Level* level = run.level;
        Player* player = run.player;
        AudioSource* music = run.music;
        Random rng(20261231);
        double nextStall = rng.Range(2.0f, 5.0f), sinceStall = 10.0;
        double maxDiff = 0.0, settledMax = 0.0, diff = 0.0, clock = 0.0, startLag = 0.0;
        int stalls = 0;
        const int limit = static_cast<int>((level->length * 60.0f / level->levelBPM + 5.0f) * 60.0f);
        for (int frames = 0; frames < limit; ++frames) {
            if (GameplayManager::Instance->GetGameplayState() != GameplayManager::GameplayState::playing) break;
            if (player->enteredPortal || !music->IsPlaying()) break;
            float dt = kFrame;
            if (clock >= nextStall) {
                dt = static_cast<float>(kStalls[stalls % 4].seconds);
                ++stalls;
                nextStall = clock + rng.Range(2.0f, 5.0f);
                sinceStall = 0.0;
            }
            game.world.Step(dt, dt);
            clock += dt;
            sinceStall += dt;
            if (!music->IsPlaying()) break;   // the song has ended in this frame
            diff = MusicDiffMs(*level, *player, *music);
            if (frames == 0) startLag = diff;
            if (clock >= 0.5) maxDiff = std::max(maxDiff, std::fabs(diff));
            if (clock >= 0.5 && sinceStall >= 0.5) settledMax = std::max(settledMax, std::fabs(diff));
        }
        state.counters["max_diff_ms"] = maxDiff;
        state.counters["settled_max_ms"] = settledMax;
        state.counters["final_diff_ms"] = diff;
        state.counters["start_lag_ms"] = startLag;
        state.counters["stalls"] = stalls;
        state.counters["jumps"] = LevelManager::Instance->musicLock.Jumps();
        state.counters["percentage"] = GameplayManager::Instance->GetPercentCompleted();
    }
}
BENCHMARK(BM_MusicLockStallsLevel3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MusicLockStallsSdl(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);   // SDL's timer-driven driver: a real callback thread, no sound card
    for (auto _ : state) {
        BenchGame game;
        if (game.world.Module<AudioSystem>().UseDevice(AudioDeviceKind::Sdl) != AudioDeviceKind::Sdl) {
            state.SkipWithError("this SDL has no dummy audio driver");
            break;
        }
        Level3Run run;
        if (!StartLevel3(game, state, true, &run)) break;
        Level* level = run.level;
        Player* player = run.player;
        AudioSource* music = run.music;
        using Clock = std::chrono::steady_clock;
        Random rng(20261231);
        const auto start = Clock::now();
        auto last = start, nextFrame = start;
        double nextStall = rng.Range(2.0f, 4.0f), lastStall = -10.0;
        double maxDiff = 0.0, settledMax = 0.0, diff = 0.0, sumSettled = 0.0;
        int stalls = 0, settledFrames = 0, framesOver2ms = 0;
        for (;;) {
            const auto now = Clock::now();
            const double t = std::chrono::duration<double>(now - start).count();
            if (t > 20.0 || player->enteredPortal || !music->IsPlaying()) break;
            const double delta = std::chrono::duration<double>(now - last).count();
            last = now;
            game.world.Step(static_cast<float>(delta), delta);
            if (!music->IsPlaying()) break;
            diff = MusicDiffMs(*level, *player, *music);
            if (t >= 0.5) {   // the run waits out the device's latency at its start
                maxDiff = std::max(maxDiff, std::fabs(diff));
                sumSettled += std::fabs(diff);
                ++settledFrames;
                if (std::fabs(diff) > 2.0) ++framesOver2ms;
            }
            if (t >= 0.5 && t - lastStall >= 0.5) settledMax = std::max(settledMax, std::fabs(diff));
            if (t >= nextStall) {   // the next frame's step covers the sleep
                std::this_thread::sleep_for(std::chrono::duration<double>(kStalls[stalls % 4].seconds));
                ++stalls;
                lastStall = std::chrono::duration<double>(Clock::now() - start).count();
                nextStall = lastStall + rng.Range(2.0f, 4.0f);
                nextFrame = Clock::now();
                continue;
            }
            nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
            if (nextFrame > Clock::now()) std::this_thread::sleep_until(nextFrame);
            else nextFrame = Clock::now();
        }
        state.counters["max_diff_ms"] = maxDiff;
        state.counters["settled_max_ms"] = settledMax;
        state.counters["final_diff_ms"] = diff;
        state.counters["stalls"] = stalls;
        state.counters["jumps"] = LevelManager::Instance->musicLock.Jumps();
        state.counters["latency_ms"] = game.world.Module<AudioSystem>().OutputLatency() * 1000.0;
        state.counters["mean_abs_ms"] = settledFrames ? sumSettled / settledFrames : 0.0;
        state.counters["share_over_2ms"] = settledFrames ? static_cast<double>(framesOver2ms) / settledFrames : 0.0;
        game.world.Module<AudioSystem>().UseDevice(AudioDeviceKind::Null);
    }
    ::unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_MusicLockStallsSdl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The off-screen context, or the benchmark skipped without one.
RenderContext* ContextOrSkip(benchmark::State& state) {
    RenderContext* context = OffscreenContext();
    if (!context) state.SkipWithError("no off-screen GL context");
    return context;
}

// LEVEL2 played by the autoplay bot and drawn for `frames` frames, each ended with glFinish.
bool StartDrawnLevel2(benchmark::State& state, BenchGame& game, int frames) {
    Autoplay::Enable(game.world);
    if (!game.Start("LEVEL2")) {
        state.SkipWithError("LEVEL2 did not start");
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        game.world.Step(kFrame, kFrame);
        glFinish();
    }
    return true;
}

void BM_RenderLevel2Frame(benchmark::State& state) {
    RenderContext* context = ContextOrSkip(state);
    if (!context) return;
    BenchGame game(context);
    if (!StartDrawnLevel2(state, game, 180)) return;
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        game.world.Step(kFrame, kFrame);
        glFinish();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Renderer& r = game.world.Module<Renderer>();
    state.counters["frame_ms"] = totalMs / double(state.iterations());
    state.counters["draw_calls"] = double(r.Stats().drawCalls);
    state.SetLabel(context->RendererName());
}
BENCHMARK(BM_RenderLevel2Frame)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_MenuPlayToInRunMenu(benchmark::State& state) {
    RenderContext* context = OffscreenContext();
    if (!context) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    for (auto _ : state) {
        BenchGame game(context);
        for (int i = 0; i < 120 && CloseOpenPopup(); ++i) game.Frames(1);   // the first visit's prompt
        game.Frames(60);
        UIManager* ui = UIManager::Instance;
        SceneObject* ingame = game.world.Find("UI/Canvas/Menus/MENU_INGAME");
        Component* menu = nullptr;
        for (const UIManager::menuObject& m : ui->menus)
            if (m.menuID == "MENU_MAINMENU" && m.root) menu = m.root->GetComponent<Menu>();
        if (!ui || !ingame || !menu) {
            state.SkipWithError("the screens are missing");
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        TypeRegistry::Get().InvokeMethod(menu, "OnClickPlay");
        int frames = 0;
        for (; frames < 600 && !ingame->ActiveInHierarchy(); ++frames) {
            game.world.Step(kFrame, kFrame);
            glFinish();
        }
        game.world.Step(kFrame, kFrame);   // the frame that draws it
        glFinish();
        ++frames;
        state.counters["frames"] = frames;
        state.counters["game_ms"] = frames * 1000.0 / 60.0;
        state.counters["wall_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
}
BENCHMARK(BM_MenuPlayToInRunMenu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PopupPictureMemory(benchmark::State& state) {
    RenderContext* context = OffscreenContext();
    if (!context) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    const char* popups[] = {"POPUP_LANGUAGE", "POPUP_ACHIEVEMENTS", "POPUP_LEVELSTATS"};
    for (auto _ : state) {
        BenchGame game(context);
        for (int i = 0; i < 120 && CloseOpenPopup(); ++i) game.Frames(1);
        game.Frames(60);
        int64_t kept = 0;
        double peak = 0.0;
        for (const char* id : popups) {
            const size_t before = Texture::LiveStorageBytes();
            UIManager::Instance->PopIn(id, false);
            game.Frames(90);
            const size_t open = Texture::LiveStorageBytes();
            CloseOpenPopup();
            game.Frames(90);
            const size_t after = Texture::LiveStorageBytes();
            kept += static_cast<int64_t>(after) - static_cast<int64_t>(before);
            peak = std::max(peak, double(open) - double(before));
            state.counters[std::string(id) + "_open_kib"] = (double(open) - double(before)) / 1024.0;
        }
        state.counters["kept_bytes"] = double(kept);
        state.counters["texture_mib"] = double(Texture::LiveStorageBytes()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_PopupPictureMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// BM_MultiviewLevel2Frame: LEVEL2 drawn off-screen at 1280x720 through the
// multi-view kit (a rig on the level's and the background's cameras, the
// controller's combined quad), against the game's own frame without the kit,
// measured in one run: windows of 60 frames of each configuration taken in
// turn along the same stretch of the run, 6 rounds. Per configuration:
// "<name>_ms" the mean frame, "<name>_p99_ms" and "<name>_max_ms" the slowest,
// "<name>_ratio" the mean over the plain frame's, "<name>_draws" draw calls per
// frame, "<name>_render_cpu_ms" the main thread's time in the render hook
// (with the kit it includes waiting for llvmpipe to finish each view's pixels
// before the combined quad samples them; without it that wait comes after),
// "<name>_allocs" heap allocations per frame in those steady frames (goal 0 for
// the kit's part; KVX_BENCH_ALLOC_TRACE=N prints the stacks of the first N of
// each window: on llvmpipe they are the driver compiling shader variants and
// the game's own colliders); "apply_<name>_ms" the state application (new material, textures,
// views placed). Configurations: plain (no kit), 2d (GRATING_4X4 "2D"), hpo4
// (GRATING_4X4 "HPO", 4 views), hpo8 (LENTICULAR_8 "HPO", 8 views). Goal:
// hpo8 at most 1.3 times plain.
namespace {

struct KitConfig {
    const char* name;
    const char* profile;
    const char* state;
};

void SetKit(World& world, vyra::VyraDisplay* display, bool on) {
    std::vector<vyra::VyraCamera*> rigs;
    world.FindObjectsOfType<vyra::VyraCamera>(rigs, true);
    for (vyra::VyraCamera* r : rigs) {
        r->SetEnabled(on);
        if (Camera* host = r->Owner()->GetComponent<Camera>()) host->SetEnabled(!on);
    }
    display->Owner()->SetActive(on);
}

} // namespace

void BM_MultiviewLevel2Frame(benchmark::State& state) {
    RenderContext* context = ContextOrSkip(state);
    if (!context) return;
    BenchGame game(context);
    if (!StartDrawnLevel2(state, game, 0)) return;
    vyra::VyraDisplay* display = vyra::InstallDisplay(game.world, "GRATING_4X4", "HPO");
    for (size_t i = 0; i < game.world.SceneCount(); ++i)
        vyra::RigWorldCameras(game.world.GetSceneAt(i), LevelManager::Instance ? LevelManager::Instance->warmupCamera.Get() : nullptr);
    for (int i = 0; i < 120; ++i) {
        game.world.Step(kFrame, kFrame);
        glFinish();
    }
    const KitConfig configs[] = {{"plain", nullptr, nullptr},
                                 {"2d", "GRATING_4X4", "2D"},
                                 {"hpo4", "GRATING_4X4", "HPO"},
                                 {"hpo8", "LENTICULAR_8", "HPO"}};
    constexpr int kConfigs = 4, kWindow = 60, kWarm = 10;
    std::vector<double> ms[kConfigs];
    double draws[kConfigs] = {}, applyMs[kConfigs] = {}, renderCpuMs[kConfigs] = {};
    uint64_t allocs[kConfigs] = {};
    int applies[kConfigs] = {};
    for (auto& v : ms) v.reserve(size_t(state.max_iterations) * kWindow);   // no growth inside the timed frames
    for (auto _ : state) {
        for (int c = 0; c < kConfigs; ++c) {
            const KitConfig& k = configs[c];
            SetKit(game.world, display, k.profile != nullptr);
            if (k.profile) {
                display->SetProfileStubName(k.profile);
                display->SetVyraStateId(k.state);
                const auto t0 = std::chrono::steady_clock::now();
                display->ApplyVyraState();
                glFinish();
                applyMs[c] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                ++applies[c];
            }
            for (int i = 0; i < kWarm; ++i) {
                game.world.Step(kFrame, kFrame);
                glFinish();
            }
            bench::TraceNextAllocations(bench::TraceRequestFromEnvironment());
            for (int i = 0; i < kWindow; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                uint64_t frameAllocs = 0;
                {
                    bench::AllocationScope scope;
                    game.world.Step(kFrame, kFrame);
                    glFinish();
                    frameAllocs = scope.Count();
                }
                ms[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                allocs[c] += frameAllocs;
                draws[c] += double(game.world.Module<Renderer>().Stats().drawCalls);
                if (i == kWindow - 1) bench::TraceNextAllocations(0);
                renderCpuMs[c] += game.world.Module<Renderer>().Stats().cpuMs;
            }
        }
    }
    double plainMean = 0.0;
    for (int c = 0; c < kConfigs; ++c) {
        std::vector<double>& v = ms[c];
        const double n = double(v.size());
        double sum = 0.0;
        for (double x : v) sum += x;
        std::sort(v.begin(), v.end());
        const double mean = sum / n;
        if (c == 0) plainMean = mean;
        const std::string name = configs[c].name;
        state.counters[name + "_ms"] = mean;
        state.counters[name + "_p99_ms"] = v[std::min(v.size() - 1, size_t(std::ceil(0.99 * n)) - 1)];
        state.counters[name + "_max_ms"] = v.back();
        state.counters[name + "_draws"] = draws[c] / n;
        state.counters[name + "_render_cpu_ms"] = renderCpuMs[c] / n;
        state.counters[name + "_allocs"] = double(allocs[c]) / n;
        if (c > 0) {
            state.counters[name + "_ratio"] = mean / plainMean;
            state.counters["apply_" + name + "_ms"] = applyMs[c] / double(std::max(1, applies[c]));
        }
    }
    state.SetLabel(context->RendererName());
}
BENCHMARK(BM_MultiviewLevel2Frame)->Iterations(6)->Unit(benchmark::kMillisecond);

// BM_ViewGroupLevel2Frame: LEVEL2 at 1280x720 drawn as a multi-view rig draws
// it: on each of the game's two cameras (background, level) a row of 8 view
// cameras of 160x720 with off-axis frusta sharing the window at 10 units,
// the level's views drawing over the background's in the same textures, and a
// camera of depth 100 putting the 8 tiles on the screen. Configurations, in
// windows of 60 frames taken in turn along the same stretch of the run (4
// rounds): "plain" the game's own two cameras; "group" the views in one pass
// per rig (gl_Layer from the vertex shader); "group_gs" the same through the
// geometry shader; "per_view" one pass per view camera. Per configuration:
// "<name>_ms" the mean frame (logic and drawing, glFinish), "<name>_ratio"
// over plain, "<name>_draws" draw calls per frame, "<name>_ktris" thousands
// of triangles submitted per frame (an instance counts its own). The image effects are off
// in every configuration (BM_ImageEffects has their cost). Goal: group within
// 1.1 times plain.
namespace {

struct Level2Rig {
    std::vector<test::ViewRig> rigs;
    std::vector<Camera*> hosts;
    Camera* display = nullptr;
    std::shared_ptr<Material> tile;
};

Level2Rig BuildLevel2Rig(World& world) {
    Level2Rig out;
    std::vector<Camera*> cameras;
    world.FindObjectsOfType(cameras, false);
    const std::vector<std::shared_ptr<RenderTexture>>* shared = nullptr;
    std::sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    Renderer& renderer = world.Module<Renderer>();
    for (Camera* host : cameras) {
        if (host->cullingMask == 0 || host->TargetTexture() || !host->IsActiveAndEnabled()) continue;
        test::ViewRigDesc d;
        d.views = 8;
        d.width = 160;
        d.height = 720;
        d.spacing = 0.06f;
        d.fieldOfView = host->fieldOfView;
        d.nearClip = host->nearClip;
        d.farClip = host->farClip;
        d.position = glm::vec3(0.0f);
        d.clearFlags = host->clearFlags;
        d.background = host->backgroundColor;
        d.depth = host->depth;
        d.cullingMask = host->cullingMask;
        d.viewGroup = renderer.CreateViewGroup();
        d.textures = shared;
        out.rigs.push_back(test::MakeViewRig(*host->Owner()->GetScene(), "ViewRig", d));
        SceneObject* root = out.rigs.back().cameras[0]->Owner()->Parent();
        root->GetTransform()->SetParent(host->GetTransform(), false);
        root->GetTransform()->SetLocalPosition(glm::vec3(0.0f));
        root->GetTransform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
        shared = &out.rigs.front().textures;
        out.hosts.push_back(host);
    }
    SceneObject* o = world.GetSceneAt(0)->CreateObject("TileDisplay");
    out.display = o->AddComponent<Camera>();
    out.display->depth = 100;
    out.display->cullingMask = 0;
    out.display->clearFlags = CameraClearFlags::SolidColor;
    out.tile = Material::Make("Hidden/Blit");
    out.display->onPostRender.Add([&renderer, textures = out.rigs.front().textures, tile = out.tile](Camera*) {
        for (size_t k = 0; k < textures.size(); ++k) {
            glViewport(GLint(k * 160), 0, 160, 720);
            tile->SetTexture("_MainTex", textures[k]);
            renderer.DrawFullscreenQuad(*tile);
        }
    });
    return out;
}

void UseRig(Level2Rig& rig, bool on) {
    for (Camera* h : rig.hosts) h->SetEnabled(!on);
    for (auto& r : rig.rigs) r.cameras[0]->Owner()->Parent()->SetActive(on);
    rig.display->SetEnabled(on);
}

} // namespace

void BM_ViewGroupLevel2Frame(benchmark::State& state) {
    RenderContext* context = OffscreenContext();
    if (!context) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    BenchGame game(context);
    Autoplay::Enable(game.world);
    if (!game.Start("LEVEL2")) {
        state.SkipWithError("LEVEL2 did not start");
        return;
    }
    Renderer& renderer = game.world.Module<Renderer>();
    if (!renderer.ViewGroupsSupported()) {
        state.SkipWithError("no layered rendering in this context");
        return;
    }
    std::vector<Component*> effects;
    game.world.FindObjectsOfType(effects, true);
    for (Component* c : effects)
        if (dynamic_cast<IImageEffect*>(c)) c->SetEnabled(false);
    Level2Rig rig = BuildLevel2Rig(game.world);
    for (int i = 0; i < 120; ++i) {
        game.world.Step(kFrame, kFrame);
        glFinish();
    }
    struct Config {
        const char* name;
        bool rig, groups;
        int route;
    };
    const Config configs[] = {{"plain", false, false, 0}, {"group", true, true, 0}, {"group_gs", true, true, 1}, {"per_view", true, false, 0}};
    constexpr int kConfigs = 4, kWindow = 60, kWarm = 10;
    double ms[kConfigs] = {}, draws[kConfigs] = {}, triangles[kConfigs] = {};
    int frames[kConfigs] = {};
    for (auto _ : state) {
        for (int c = 0; c < kConfigs; ++c) {
            UseRig(rig, configs[c].rig);
            renderer.SetViewGroupsEnabled(configs[c].groups);
            renderer.SetViewGroupRoute(configs[c].route);
            for (int i = 0; i < kWarm; ++i) {
                game.world.Step(kFrame, kFrame);
                glFinish();
            }
            for (int i = 0; i < kWindow; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                game.world.Step(kFrame, kFrame);
                glFinish();
                ms[c] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                draws[c] += double(renderer.Stats().drawCalls);
                triangles[c] += double(renderer.Stats().triangles);
                ++frames[c];
            }
        }
    }
    renderer.SetViewGroupsEnabled(true);
    renderer.SetViewGroupRoute(0);
    const double plain = ms[0] / double(frames[0]);
    for (int c = 0; c < kConfigs; ++c) {
        const double mean = ms[c] / double(frames[c]);
        state.counters[std::string(configs[c].name) + "_ms"] = mean;
        state.counters[std::string(configs[c].name) + "_draws"] = draws[c] / double(frames[c]);
        state.counters[std::string(configs[c].name) + "_ktris"] = triangles[c] / double(frames[c]) / 1000.0;
        if (c > 0) state.counters[std::string(configs[c].name) + "_ratio"] = mean / plain;
    }
    state.SetLabel(context->RendererName());
}
BENCHMARK(BM_ViewGroupLevel2Frame)->Iterations(4)->Unit(benchmark::kMillisecond);
