/*
 * Runs the real game off screen in a temporary profile and takes from it the pictures and
 * recordings that the accessibility checks measure. The CheckGame constructor sets up services,
 * rendering context and world, loads the Startup scene and clears popups away; failures are left
 * as text in `error`. ShootLineup then photographs a hazard, two collectables and the floor on a
 * chosen background, and Measure turns that picture into colour distances for one kind of vision.
 * RecordRun lets the bot play a level and feeds its frames to a FlashMeter, a list of region
 * luminances, or both. The two share one world, so each sets the canvas and the lineup as it needs
 * them.
 */
#include "game_checks.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/register_types.h"
#include "core/game_manager.h"
#include "core/level_launcher.h"
#include "core/level_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/image_codec.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/platform/install_source.h"
#include "engine/platform/services.h"
#include "engine/platform/sqlite_cloud_store.h"
#include "engine/render/camera.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"
#include "engine/ui/text/inline_sprites.h"
#include "gameplay/autoplay.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"
#include "ui/menu_ingame.h"
#include "ui/ui_manager.h"

namespace kvx::access {

namespace fs = std::filesystem;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// World units per beat along the track, and also between neighbouring lanes.
constexpr float kBeat = 1.5f;
// Used both to place the objects and to find them in the picture: 4 beats are 6 units ahead of the
// runner.
constexpr float kObjectsBeat = 4.0f;
constexpr const char* kDeathFlash = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset/GameCamera/DeathFlash";
constexpr const char* kDeathRing = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset/GameCamera/DeathRing";   // where the hazard and the collectables stand, in beats ahead

double Min3(double a, double b, double c) { return std::min(a, std::min(b, c)); }

} // namespace

// Only the three colour differences take part; the two contrasts are ratios on another scale.
double Separation::Smallest() const { return Min3(hazardCollectable, hazardFloor, collectableFloor); }

Separation Measure(const Lineup& lineup, Vision vision) {
    // Works on a copy, so one lineup can be measured under several kinds of vision.
    std::vector<uint8_t> seen = lineup.rgba;
    Simulate(seen, vision);
    auto mean = [&](const Lineup::Box& b) { return MeanColor(seen, lineup.width, lineup.height, b.x0, b.y0, b.x1, b.y1); };
    const Rgb hazard = mean(lineup.hazard), diamond = mean(lineup.collectable), crown = mean(lineup.crown),
              floor = mean(lineup.floor);
    Separation s;
    // Both collectables count: the nearer of the two to a hazard or the floor decides.
    s.hazardCollectable = std::min(DeltaE2000(hazard, diamond), DeltaE2000(hazard, crown));
    s.hazardFloor = DeltaE2000(hazard, floor);
    s.collectableFloor = std::min(DeltaE2000(diamond, floor), DeltaE2000(crown, floor));
    s.hazardFloorContrast = ContrastRatio(hazard, floor);
    s.collectableFloorContrast = std::min(ContrastRatio(diamond, floor), ContrastRatio(crown, floor));
    return s;
}

// Owns what the game runs on. The services and the renderer hold plain pointers to these members,
// which is why the destructor takes them down in a fixed order.
struct CheckGame::Impl {
    std::string dir;
    Settings settings;
    std::unique_ptr<SqliteCloudStore> cloud;
    std::unique_ptr<RenderContext> context;
    std::unique_ptr<World> world;
    // Belongs to the game's scene, not to this struct; null until the first ShootLineup builds it.
    SceneObject* lineup = nullptr;
    std::vector<std::string> savedRoots;

    // Steps by a fixed 1/60 s instead of measured time, so frame numbers mean the same moment on a
    // slow machine as on a fast one.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Step(kFrame, kFrame);
    }
    // The world goes first, since its renderer was given the context and its game uses the
    // services. The service pointers are cleared before the cloud store and the settings they
    // point to are closed, and the folder with their files is deleted last.
    ~Impl() {
        world.reset();
        context.reset();
        Services() = PlatformServices{};
        SetInstallSourceOverride(std::nullopt);
        cloud.reset();
        settings.Close();
        Resources::SetRoots(savedRoots);
        // With an error code, a folder that cannot be deleted raises no filesystem exception out
        // of the destructor.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// Each failing step returns early with `error` set, leaving later members null; the destructor
// copes with such a half-built state.
CheckGame::CheckGame(const std::string& contentDir, const std::string& generatedDir, int width, int height)
    : impl(std::make_unique<Impl>()) {
    RegisterAllGameTypes();
    // Read before the roots are replaced, because the destructor puts these back.
    impl->savedRoots = Resources::Roots();
    Resources::SetRoots({contentDir, generatedDir});
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "kvx-access-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "no temp dir";
        return;
    }
    impl->dir = pattern;
    SetInstallSourceOverride(InstallSource::Development);
    fs::create_directories(impl->dir + "/data");
    fs::create_directories(impl->dir + "/cloud");
    impl->settings.Open(impl->dir + "/data");
    impl->cloud = std::make_unique<SqliteCloudStore>(impl->dir + "/cloud", impl->dir + "/cloud-device.db", "access");
    // The services must point at the temporary stores before the world is made, so that the game
    // reads and writes its progress there.
    Services().settings = &impl->settings;
    Services().cloud = impl->cloud.get();
    AudioSystem::SetDefaultDevice(AudioDeviceKind::Null);
    impl->context = CreateOffscreenContext(width, height, &error);
    if (!impl->context) return;
    // A context exists, so text that its creation may have left in `error` must not pass for a
    // failure.
    error.clear();
    impl->world = std::make_unique<World>();
    World& w = *impl->world;
    // Makes the fixed step as long as the frame that Frames advances by.
    w.time.fixedDeltaTime = kFrame;
    w.Module<Renderer>().SetContext(impl->context.get());
    LoadInlineSprites("Sprites/Atlas");
    if (!w.LoadScene("Startup") || !GameManager::Instance) {
        error = "the Startup scene did not load";
        return;
    }
    // Marked as seen before the first frame runs, so that neither the intro nor the notice is
    // still due when the menus come up.
    GameManager::Instance->SetHasSeenIntro();
    GameManager::Instance->SetHasSeenFlashNotice();
    impl->Frames(2);
    // Closes one popup per frame, since closing one can bring up another, and gives up after 120
    // frames. The 30 frames that follow give the last one half a second to go.
    for (int i = 0; i < 120 && CloseOpenPopup(); ++i) impl->Frames(1);
    impl->Frames(30);
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
CheckGame::~CheckGame() = default;

std::vector<std::string> CheckGame::Backgrounds() const {
    // Every background a level of any mode plays in, in the order the levels come, and the map's coming-soon one.
    std::vector<std::string> out;
    // Several levels can share a background; the search keeps the first mention only. Without a
    // game manager the list holds just the coming-soon one.
    if (const GameManager* game = GameManager::Instance)
        for (const auto* array : {&game->levels, &game->plusLevels, &game->nightmareLevels})
            for (const GameManager::Level& l : *array)
                if (l.hasBackground && !l.backgroundScene.empty() && std::find(out.begin(), out.end(), l.backgroundScene) == out.end())
                    out.push_back(l.backgroundScene);
    out.push_back("Background_ComingSoon");
    return out;
}

// Brings up the background, builds the lineup on the first call, applies the palette, captures the
// screen and works out where each object lies in the picture. `out` is untouched until the
// background stands; after a failed capture it is only partly filled.
bool CheckGame::ShootLineup(const std::string& background, int palette, Lineup* out) {
    if (!Ok()) return false;
    World& w = *impl->world;
    GameManager* game = GameManager::Instance;
    LevelManager* levels = LevelManager::Instance;
    if (!game || !levels || !levels->playerCamera) return false;

    // The background as the level map shows it behind a level that has it.
    const GameManager::Level* level = nullptr;
    for (const GameManager::Level& l : game->levels)
        if (l.backgroundScene == background && l.hasBackground) level = &l;
    game->CheckBackground(level, level == nullptr);
    // The background may take several frames to arrive, so this waits up to 300 of them (5 s) and
    // compares scene names, lest the previous one be photographed. The same test after the loop
    // tells success from running out of time.
    for (int i = 0; i < 300; ++i) {
        const Background* bg = levels->GetCurrentBackground();
        if (bg && bg->Owner() && bg->Owner()->GetScene()->Name() == background) break;
        impl->Frames(1);
    }
    const Background* bg = levels->GetCurrentBackground();
    if (!bg || bg->Owner()->GetScene()->Name() != background) return false;
    // RecordRun switches the canvas on again.
    if (SceneObject* canvas = w.Find("UI/Canvas")) canvas->SetActive(false);   // the picture, not the menus

    // Three lanes of track, and a hazard, a diamond and a crown side by side a few beats ahead.
    Player* player = levels->player.Get();
    // The lineup is placed once with this value, while the boxes below use the value of the
    // current call. The runner must therefore stand at the same spot for every lineup; RecordRun
    // sends it home at its end for the next one.
    const float z0 = player && player->followRoot ? player->followRoot->Position().z : 0.0f;
    if (!impl->lineup) {
        Scene* main = game->Owner()->GetScene();
        impl->lineup = main->CreateObject("AccessLineup");
        // Puts a template at a lane and a beat: lane -1 and beat 4 give x = -1.5 and z = z0 + 6.
        // ObjectInPlace is called only once the position is set.
        auto place = [&](const char* templ, float lane, float beat) {
            SceneObject* o = SceneFile::InstantiateTemplate(templ, impl->lineup->GetTransform(), main);
            if (!o) return;
            o->GetTransform()->SetPosition(glm::vec3(lane * kBeat, 0.0f, z0 + beat * kBeat));
            if (LevelObject* lo = o->GetComponent<LevelObject>()) lo->ObjectInPlace();
        };
        // 14 rows of 3 tiles, reaching from 1.5 to 21 units ahead.
        for (int beat = 1; beat <= 14; ++beat)
            for (float lane : {-1.0f, 0.0f, 1.0f}) place("Level/Tile", lane, static_cast<float>(beat));
        place("Level/KillBlock", -1.0f, kObjectsBeat);
        place("Level/Diamond", 0.0f, kObjectsBeat);
        place("Level/Crown", 1.0f, kObjectsBeat);
        impl->Frames(90);   // the objects' animators and the menus' fades settle
    }
    // An earlier RecordRun may have hidden it.
    impl->lineup->SetActive(true);
    game->SetColorPalette(static_cast<GameManager::ColorPalette>(palette));
    // Lets the new palette reach the screen before the capture.
    impl->Frames(3);

    Lineup& l = *out;
    l.background = background;
    l.palette = palette;
    if (!w.Module<Renderer>().CaptureScreen(&l.rgba, &l.width, &l.height)) return false;
    // The capture's rows run from the top; screen points from the bottom.
    const Camera* camera = levels->playerCamera.Get();
    // Scales the sample with the picture: a width of 1280 gives boxes of 8 by 8 pixels, and small
    // pictures keep at least 4 by 4.
    const int half = std::max(2, l.width / 320);
    auto box = [&](glm::vec3 world) {
        const glm::vec3 p = camera->WorldToScreenPoint(world);
        // Turns the height over: a point 500 up in a picture 720 high is at row 220.
        const int x = static_cast<int>(p.x), y = l.height - static_cast<int>(p.y);
        return Lineup::Box{x - half, y - half, x + half, y + half};
    };
    // These points repeat the lanes and the beat used for placing, so moving an object means
    // moving its box too.
    const float at = z0 + kObjectsBeat * kBeat;
    l.hazard = box({-kBeat, 1.4f, at - 0.35f});      // the wall's face
    l.collectable = box({0.0f, 0.8f, at});           // the gem's middle
    l.crown = box({kBeat, 0.8f, at});
    // Two beats ahead in the middle lane, 3 units short of the objects, so none of them stands on
    // the sampled spot.
    l.floor = box({0.0f, 0.0f, z0 + 2.0f * kBeat});   // the middle of a tile top in front of them
    return true;
}

// Starts a level with the bot, waits until play begins, then steps, reads and measures one frame
// at a time. `meter` and `frames` may each be null. It returns false if play does not start or the
// pixels cannot be read.
bool CheckGame::RecordRun(const std::string& levelId, bool reducedFlashing, double seconds, bool effects, FlashMeter* meter,
                          std::vector<RegionLuminance>* frames) {
    if (!Ok()) return false;
    World& w = *impl->world;
    GameManager* game = GameManager::Instance;
    if (!game || !GameplayManager::Instance) return false;
    // Undoes what ShootLineup left: the menus are wanted in the recording, the lineup is not.
    if (SceneObject* canvas = w.Find("UI/Canvas")) canvas->SetActive(true);
    if (impl->lineup) impl->lineup->SetActive(false);
    game->SetReducedFlashing(reducedFlashing);
    w.random.Seed(20261231);   // the same run every time: two recordings differ only by what they show
    auto* launcher = game->Owner()->GetScene()->CreateObject("LevelLauncher")->AddComponent<LevelLauncher>();
    launcher->levelId = levelId;
    launcher->mode = GameManager::GameModeType::classic;
    Autoplay::Enable(w);
    using State = GameplayManager::GameplayState;
    // Allows up to 3000 frames, 50 s of game time, for the level to load and the run to begin.
    for (int i = 0; i < 3000 && GameplayManager::Instance->GetGameplayState() != State::playing; ++i) impl->Frames(1);
    if (GameplayManager::Instance->GetGameplayState() != State::playing) return false;

    Menu_Ingame* ingame = w.FindObjectOfType<Menu_Ingame>();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Fractions of a frame are cut off. For the whole sequence of effects to be recorded the run
    // needs more than 130 frames, about 2.2 s.
    const int count = static_cast<int>(seconds * 60.0);
    if (frames) frames->clear();
    for (int i = 0; i < count; ++i) {
        const double t = i / 60.0;
        // Effects are tied to frame numbers, so they fall on the same frames in each recording:
        // the white flash at 0.5 s, the shield from 1 s to 1.25 s, the red flash at 1.5 s, and the
        // death effects from 2 s for 10 frames.
        if (effects && i == 30) GameplayManager::Instance->FlashScreen(GameplayManager::FlashType::whiteQuick);
        if (effects && i == 60 && ingame) ingame->OnClickShield();
        if (effects && i == 75) GameplayManager::Instance->SpendShield();
        if (effects && i == 90) GameplayManager::Instance->FlashScreen(GameplayManager::FlashType::redSlow);
        // The death's flash and ring, as the camera's death animation shows them (0.16 s), while the bot
        // runs on: a real death would also move the camera and bring the end screen, which are no flash.
        if (effects && (i == 120 || i == 130))
            for (const char* name : {kDeathFlash, kDeathRing})
                if (SceneObject* o = w.Find(name)) o->SetActive(i == 120);
        impl->Frames(1);
        // The frame just drawn, read back as it is (no second drawing).
        if (!impl->context->ReadScreenPixels(&rgba)) return false;
        width = impl->context->Width();
        height = impl->context->Height();
        // One call per 1/60 s of game time, so the meter must have been made for 60 frames per
        // second.
        if (meter) meter->AddFrame(rgba, width, height);
        if (frames) frames->push_back(RegionsOf(rgba, width, height));
        // When the variable names a folder, every third frame is written there as a PNG, 20 for
        // each second of play.
        if (const char* dump = std::getenv("KVX_ACCESS_DUMP"); dump && i % 3 == 0)
            WritePngFile(std::string(dump) + "/frame_" + std::to_string(i) + ".png", width, height, rgba.data());
        // Prints the frame's twelve region luminances, cut up as in RegionsOf, and the game state
        // to stderr, to match a counted flash to its frame.
        if (std::getenv("KVX_ACCESS_TRACE")) {
            std::fprintf(stderr, "frame %d t %.2f", i, t);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 4; ++col)
                    std::fprintf(stderr, " %.3f", RelativeLuminance(MeanColor(rgba, width, height, col * width / 4, row * height / 3,
                                                                              (col + 1) * width / 4, (row + 1) * height / 3)));
            std::fprintf(stderr, " state %d\n", static_cast<int>(GameplayManager::Instance->GetGameplayState()));
        }
    }
    // Home, as the in-run menu's button goes: the runner back at the start, the level put away.
    if (ingame) ingame->OnClickHome();
    // Half a second for the return to the menu, so that the next call starts from there.
    impl->Frames(30);
    return true;
}

} // namespace kvx::access
