#include "app/app.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "app/build_info.h"
#include "app/device_id.h"
#include "app/harness.h"
#include "app/harness_game.h"
#include "app/multiview_display.h"
#include "app/register_types.h"
#include "core/game_manager.h"
#include "core/level_launcher.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/settings.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_rating_prompt.h"
#include "engine/platform/desktop_share_sheet.h"
#include "engine/platform/desktop_url_opener.h"
#include "engine/platform/json_lines_analytics.h"
#include "engine/platform/local_game_service.h"
#include "engine/platform/services.h"
#include "engine/platform/window.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/platform/sqlite_cloud_store.h"

namespace kvx {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartScene = "Startup";
constexpr uintmax_t kLogKeepBytes = 4u << 20;   // a longer log is moved to kovalux.log.old at start

volatile std::sig_atomic_t gStopSignal = 0;     // SIGINT or SIGTERM in a headless run
void OnStopSignal(int sig) { gStopSignal = sig; }


bool ReadFile(const std::string& path, std::string* out, std::string* why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        *why = "it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "it cannot be opened";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        *why = "it cannot be read";
        return false;
    }
    *out = s.str();
    return true;
}

// A directory the game writes into; one error line when it cannot be made.
bool MakeDir(const std::string& dir, const char* what) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        Log::Error(Str("the ", what, " ", dir, " cannot be made (", ec ? ec.message() : std::string("not a directory"), ")"));
        return false;
    }
    return true;
}

void OpenLogFile(const std::string& dataDir) {
    const fs::path path = fs::path(dataDir) / "kovalux.log";
    std::error_code ec;
    if (fs::file_size(path, ec) > kLogKeepBytes && !ec) fs::rename(path, fs::path(dataDir) / "kovalux.log.old", ec);
    if (!Log::OpenFile(path.string())) Log::Warning(Str(path.string(), ": cannot be opened; the log goes to standard error only"));
}

// Everything the running game owns, torn down in the reverse order of start-up.
class Game {
public:
    explicit Game(const AppOptions& o) : options(o) {}
    ~Game() { Shutdown(); }

    void Start() {
        const bool dataDirOk = MakeDir(options.dataDir, "data dir");
        if (dataDirOk) OpenLogFile(options.dataDir);
        Log::Info(BuildDescription());   // the first line of each run in the log file
        MakeDir(options.cloudDir, "cloud dir");   // the store reports an unusable one itself and retries

        std::error_code ec;
        if (!fs::is_directory(options.contentDir, ec)) Log::Error(Str("the content dir ", options.contentDir, " does not exist"));
        if (!fs::is_directory(options.generatedDir, ec)) Log::Error(Str("the generated content dir ", options.generatedDir, " does not exist"));
        Log::Info(Str("content from ", options.contentDir, " and ", options.generatedDir));
        Resources::SetRoots({options.contentDir, options.generatedDir});

        settings = std::make_unique<Settings>();
        settings->Open(options.dataDir);   // a damaged file is moved aside; an unusable dir keeps it in memory
        const std::string deviceId = dataDirOk ? LoadOrCreateDeviceId(options.dataDir) : NewDeviceId();
        cloud = std::make_unique<SqliteCloudStore>(options.cloudDir, (fs::path(options.dataDir) / "cloud-device.db").string(), deviceId);
        Services().settings = settings.get();
        Services().cloud = cloud.get();
        // The player's language is a per-device setting, kept across starts.
        Settings* s = settings.get();
        Localization::Get().SetStore([s] { return s->GetString(Localization::kSettingsKey); },
                                     [s](const std::string& code) { s->SetString(Localization::kSettingsKey, code); });

        // The native services' desktop forms: files in the data dir, pictures in the pictures folder.
        const fs::path data(options.dataDir);
        gameService = std::make_unique<LocalGameService>((data / "games.db").string());
        shareSheet = std::make_unique<DesktopShareSheet>();
        analytics = std::make_unique<JsonLinesAnalytics>((data / "analytics.jsonl").string());
        urlOpener = std::make_unique<DesktopUrlOpener>();
        DesktopRatingPromptOptions rating;
        rating.appVersion = BuildVersion();
        rating.urlOpener = urlOpener.get();
        ratingPrompt = std::make_unique<DesktopRatingPrompt>(*settings, rating);
        ratingPrompt->StartSession();
        Services().gameService = gameService.get();
        Services().shareSheet = shareSheet.get();
        Services().analytics = analytics.get();
        Services().urlOpener = urlOpener.get();
        Services().ratingPrompt = ratingPrompt.get();

        // Headless runs mix into memory on the game's clock, so they are silent and repeatable.
        AudioSystem::SetDefaultDevice(options.headless ? AudioDeviceKind::Null : AudioDeviceKind::Sdl);
        world = std::make_unique<World>();
        AttachServicesToWorld(*world);
        world->SetQuitHandler([] { Log::Info("quit requested"); });
        if (options.seed) {
            world->random.Seed(*options.seed);
        } else if (!options.headless) {
            // A windowed game differs run to run; the seed is logged so a run can be repeated.
            const auto seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            world->random.Seed(seed);
            Log::Info(Str("random seed ", seed, " (repeat with --seed)"));
        }
        Input::Get().LoadBindings(dataDirOk ? options.dataDir : std::string());
    }

    // Headless runs draw off-screen unless told not to; a machine without
    // EGL still runs the game, without pictures.
    void StartOffscreenRendering() {
        if (options.noRender) return;
        std::string error;
        offscreen = CreateOffscreenContext(options.width, options.height, &error);
        if (!offscreen) {
            Log::Error(Str("no off-screen rendering: ", error, "; the game runs without drawing (--no-render)"));
            return;
        }
        world->Module<Renderer>().SetContext(offscreen.get());
        Log::Info(Str("rendering off-screen at ", options.width, "x", options.height, " on ", offscreen->RendererName()));
    }

    void UseContext(RenderContext* context) { world->Module<Renderer>().SetContext(context); }

    // The scene the run starts with; materials and meshes need the context first.
    void LoadFirstScene() {
        // The sprite sheet is a texture, so it needs the context; without one, labels draw boxes.
        if (world->Module<Renderer>().Context()) LoadInlineSprites("Sprites/Atlas");
        const std::string name = options.scene.empty() ? std::string(kStartScene) : options.scene;
        if (!world->LoadScene(name)) Log::Error(Str("the scene \"", name, "\" did not load; the game runs without it"));
    }

    // --level: checks the id against the levels the mode offers, then leaves a
    // launcher in the main scene that loads the level and starts its run.
    bool LaunchLevel(std::string* error) {
        if (options.level.empty()) return true;
        if (!GameManager::Instance) {
            *error = "--level needs the game's main scene, and it did not load";
            return false;
        }
        GameManager& gm = *GameManager::Instance;
        GameManager::GameModeType mode = gm.GetCurrentGameModeType();
        if (!options.mode.empty()) {
            auto parsed = ParseGameMode(options.mode);
            if (!parsed) {
                *error = "--mode " + options.mode + " is not a mode (" + GameModeNames() + ")";
                return false;
            }
            mode = *parsed;
        }
        std::string why;
        if (!FindLevelForMode(gm, options.level, mode, &why)) {
            *error = "--level " + options.level + ": " + why;
            return false;
        }
        // Beside the director, in the main scene: background scenes come and go.
        Scene* scene = gm.Owner() ? gm.Owner()->GetScene() : nullptr;
        if (!scene) {
            *error = "--level needs the game's main scene, and it did not load";
            return false;
        }
        LevelLauncher* launcher = scene->CreateObject("LevelLauncher")->AddComponent<LevelLauncher>();
        launcher->levelId = options.level;
        launcher->mode = mode;
        return true;
    }

    void StepFixed() {
        world->Step(static_cast<float>(options.fixedDt), options.fixedDt);
        if (offscreen) offscreen->Present();
    }

    void Shutdown() {
        if (world) {
            if (!world->QuitRequested()) world->RequestQuit();
            world.reset();   // components' OnDestroy may still store through the services
        }
        offscreen.reset();   // after the world: its meshes and textures live in this context
        if (settings) settings->Save();
        Localization::Get().SetStore({}, {});
        Services() = PlatformServices{};
        ratingPrompt.reset();
        urlOpener.reset();
        analytics.reset();
        shareSheet.reset();
        gameService.reset();
        cloud.reset();       // pushes what is left to the cloud
        if (settings) settings->Close();
        settings.reset();
        Log::CloseFile();
    }

    World& GetWorld() { return *world; }

private:
    const AppOptions& options;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SqliteCloudStore> cloud;
    std::unique_ptr<LocalGameService> gameService;
    std::unique_ptr<DesktopShareSheet> shareSheet;
    std::unique_ptr<JsonLinesAnalytics> analytics;
    std::unique_ptr<DesktopUrlOpener> urlOpener;
    std::unique_ptr<DesktopRatingPrompt> ratingPrompt;
    std::unique_ptr<World> world;
    std::unique_ptr<RenderContext> offscreen;
};

void LogFirstFrame(std::chrono::steady_clock::time_point processStart) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart).count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    Log::Info(Str("first frame done ", buf, " ms after start"));
}

int RunHeadless(Game& game, const AppOptions& o, std::chrono::steady_clock::time_point processStart) {
    const int64_t frames = o.frames ? *o.frames : harness::FramesFor(o.seconds ? *o.seconds : AppOptions::kDemoSeconds, o.fixedDt);
    World& world = game.GetWorld();
    int64_t done = 0;
    for (; done < frames && !world.QuitRequested(); ++done) {
        if (gStopSignal) {
            Log::Info(Str("signal ", static_cast<int>(gStopSignal), ": quitting"));
            world.RequestQuit();
            break;
        }
        game.StepFixed();
        if (done == 0) LogFirstFrame(processStart);
    }
    Log::Info(Str("headless run: ", done, " frames, ", world.time.unscaledTime, " s of game time"));
    return kExitOk;
}

// The harness's answers get standard output to themselves: they go to a copy
// of it, and the process's own standard output is pointed at standard error,
// so a stray print anywhere in the game or a library cannot break a line.
std::FILE* TakeStandardOutput() {
    std::fflush(stdout);
    const int fd = ::dup(STDOUT_FILENO);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!out) return stdout;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return out;
}

int RunScripted(Game& game, const AppOptions& o, const std::vector<harness::Step>& steps, const Log::Capture& capture,
                std::FILE* answers) {
    harness::GameHooks hooks;
    hooks.world = &game.GetWorld();
    hooks.stepFrame = [&game] {
        if (gStopSignal && !game.GetWorld().QuitRequested()) {
            Log::Info(Str("signal ", static_cast<int>(gStopSignal), ": quitting"));
            game.GetWorld().RequestQuit();
            return;
        }
        game.StepFixed();
    };
    hooks.frameSeconds = o.fixedDt;
    hooks.log = &capture;
    std::string error;
    if (!harness::RunScript(steps, hooks, answers, &error)) {
        Log::Error(Str("script ", o.scriptFile, ": ", error));
        return kExitInternal;
    }
    return kExitOk;
}

int RunWindowed(Game& game, Window& window, std::chrono::steady_clock::time_point processStart) {
    World& world = game.GetWorld();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto nextFrame = last;
    bool first = true;
    while (!world.QuitRequested()) {
        window.PumpEvents(world);
        if (world.QuitRequested()) break;
        if (world.IsPaused()) window.WaitForEvent(100);   // minimised: no frames to show, keep the loop cheap

        const auto now = Clock::now();
        const double delta = std::chrono::duration<double>(now - last).count();
        last = now;
        world.Step(static_cast<float>(delta), delta);
        window.Present();
        if (first) LogFirstFrame(processStart);
        first = false;

        // Vsync paces the display's rate; a lower target frame rate sleeps off the rest.
        const int target = world.time.targetFrameRate;
        if (target > 0) {
            nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
            const auto after = Clock::now();
            if (nextFrame > after) std::this_thread::sleep_until(nextFrame);
            else nextFrame = after;   // late: start the next frame's budget now rather than rush to catch up
        } else {
            nextFrame = Clock::now();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - processStart).count();
    Log::Info(Str("window run: ", world.time.frameCount, " frames in ", seconds, " s"));
    return kExitOk;
}

} // namespace

int RunApp(const AppOptions& options, std::chrono::steady_clock::time_point processStart) {
    // One capture for the whole run: the script's log queries count from the first line.
    std::optional<Log::Capture> capture;
    if (!options.scriptFile.empty()) capture.emplace();
    Log::SetLevel(options.logLevel);
    RegisterAllGameTypes();

    std::vector<harness::Step> steps;
    if (!options.scriptFile.empty()) {
        std::string text, why;
        if (!ReadFile(options.scriptFile, &text, &why)) {
            Log::Error(Str("script ", options.scriptFile, ": ", why));
            return kExitBadInput;
        }
        std::string error;
        if (!harness::ParseScript(text, &steps, &error)) {
            Log::Error(Str("script ", options.scriptFile, ": ", error));
            return kExitBadInput;
        }
    }

    if (options.headless) {
        // A headless run that is stopped from outside still quits cleanly: callbacks, commits.
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
    }
    std::FILE* answers = options.scriptFile.empty() ? nullptr : TakeStandardOutput();
    Game game(options);
    game.Start();
    // The display's names are checked against the content before a window opens.
    if (std::string error; options.display.enabled && !CheckMultiviewOptions(options.display, &error)) {
        Log::Error(error);
        game.Shutdown();
        if (answers && answers != stdout) std::fclose(answers);
        return kExitBadInput;
    }
    Window window;
    if (options.headless) {
        game.StartOffscreenRendering();
    } else {
        std::string error;
        if (!window.Open({"Kovalux"}, &error)) {
            Log::Error(Str(error, "; run with --headless where there is no display"));
            game.Shutdown();
            if (answers && answers != stdout) std::fclose(answers);
            return kExitInternal;
        }
        game.UseContext(window.Context());
    }
    game.LoadFirstScene();
    if (options.display.enabled) {
        InstallMultiview(game.GetWorld(), options.display);
        if (!options.headless) InstallPanelPreview(game.GetWorld());
    }
    if (std::string error; !game.LaunchLevel(&error)) {
        Log::Error(error);
        game.Shutdown();
        window.Close();
        if (answers && answers != stdout) std::fclose(answers);
        return kExitBadInput;
    }
    if (options.autoplay) harness::SetAutoplay(game.GetWorld(), true);
    int code = kExitOk;
    if (answers) code = RunScripted(game, options, steps, *capture, answers);
    else if (options.headless) code = RunHeadless(game, options, processStart);
    else code = RunWindowed(game, window, processStart);
    game.Shutdown();
    window.Close();   // the window's context outlives the world that drew with it
    if (answers && answers != stdout) std::fclose(answers);
    return code;
}

} // namespace kvx
