// The shipped look: the background scenes, the gameplay rig, the pools and
// the death display load cleanly and are wired the way the run expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/register_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/animation/register_types.h"
#include "engine/audio/register_types.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/register_types.h"
#include "engine/render/camera.h"
#include "engine/render/image_effects.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/render/scene_render_settings.h"
#include "engine/ui/register_types.h"
#include "gameplay/background.h"
#include "gameplay/beat_motion.h"
#include "gameplay/player.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/register_types.h"
#include "gameplay/reset_particle.h"
#include "presentation/effects.h"
#include "presentation/glare.h"
#include "presentation/quality.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

// Used both as a layer number and as a bit position in culling masks, where 1 << 12 gives 4096.
// The scenes and the rig's cameras must agree on it.
constexpr int kBackgroundLayer = 12;

// Runs in the fixture's constructor, before any scene is loaded, and covers the modules whose
// components the tests look up. A new module with components used by this content needs its call
// added here.
void RegisterEveryType() {
    RegisterPhysicsTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterRenderExtraTypes();
    RegisterUiTypes();
    RegisterAudioTypes();
    RegisterCoreTypes();
    RegisterGameplayTypes();
    RegisterPresentationTypes();
}

std::string FirstLine(const Log::Capture& log) { return log.Lines().empty() ? std::string() : log.Lines()[0]; }

// Content refers to materials without an extension, so "Materials/Level/Tile" is looked up as a
// .json file under the current roots.
bool ContentExists(const std::string& path) { return Resources::Resolve(path, {".json"}).has_value(); }

// The names of content/shaders/shaders.json.
std::set<std::string> ShaderTable() {
    // Opened straight from the content directory, not through the resource roots, so a file in the
    // temp dir cannot stand in for it. A missing or malformed table makes parse throw, which fails
    // the test.
    std::ifstream in(std::string(KVX_TEST_CONTENT_DIR) + "/shaders/shaders.json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json table = nlohmann::json::parse(text.str());
    std::set<std::string> names;
    for (auto it = table.begin(); it != table.end(); ++it) names.insert(it.key());
    return names;
}

// Walks the tree depth first and gathers each object that is off the layer instead of stopping at
// the first. The pointers are borrowed and hold only while the scene is loaded.
void CollectLayers(const SceneObject* o, std::vector<const SceneObject*>* wrong, int layer) {
    if (o->Layer() != layer) wrong->push_back(o);
    for (const auto& c : o->Children()) CollectLayers(c.get(), wrong, layer);
}

// Gives each test its own world, temp dir and registered types. The resource roots are global, so
// the old ones are saved before they are replaced and put back at the end; otherwise later tests
// in the same process would look in a deleted temp dir.
class ArtContentTest : public ::testing::Test {
protected:
    ArtContentTest() {
        saved = Resources::Roots();
        // The temp dir is among the roots so that small scenes written by a test can be loaded by
        // name. The members are built before this body runs, so dir.path is ready.
        Resources::SetRoots({dir.path, KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});
        RegisterEveryType();
    }
    ~ArtContentTest() override { Resources::SetRoots(saved); }

    test::TempDir dir;
    std::vector<std::string> saved;
    World world;
    test::FreshManagers managers;
};

// Adds a scene name as the parameter; each TEST_P below runs once for each name in the list at the
// instantiation.
class BackgroundSceneTest : public ArtContentTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackgroundSceneTest, loads_cleanly_on_the_background_layer_with_materials_and_cheap_shaders_that_exist) {
    const std::string name = GetParam();
    // Capturing starts before the load, so problems reported while the scene is read are counted
    // too.
    Log::Capture log;
    Scene* scene = world.LoadScene(name, LoadSceneMode::Additive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << FirstLine(log);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << FirstLine(log);
    // An assert, because the next line takes root 0 without looking.
    ASSERT_EQ(scene->Roots().size(), 1u);
    SceneObject* root = scene->Roots()[0].get();
    auto* bg = root->GetComponent<Background>();
    ASSERT_NE(bg, nullptr) << "the Background sits on the first root";
    auto* look = root->GetComponent<RenderSettings>();
    ASSERT_NE(look, nullptr);
    EXPECT_NE(look->fogMode, FogMode::Off);
    // The two colours are stored separately in the scene, on the Background and on its
    // RenderSettings. Changing one without the other would give a restarted run a different fog
    // from the first.
    EXPECT_EQ(bg->defaultFogColor, look->fogColor) << "restarts bring back the scene's own fog";

    // Everything draws through the background camera only.
    std::vector<const SceneObject*> wrong;
    CollectLayers(root, &wrong, kBackgroundLayer);
    // The message is only evaluated when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(wrong.empty()) << wrong.front()->Name() << " is not on layer " << kBackgroundLayer;

    ASSERT_NE(bg->sunPosition.Get(), nullptr);
    ASSERT_NE(bg->skybox.Get(), nullptr);
    EXPECT_EQ(bg->tileMaterial, "Materials/Level/Tile");
    EXPECT_TRUE(ContentExists(bg->tileMaterial));
    EXPECT_FALSE(bg->backgroundMaterials.empty());
    EXPECT_FALSE(bg->beatMaterials.empty());
    EXPECT_FALSE(bg->decoreMaterials.empty());
    for (const std::string& m : bg->backgroundMaterials) EXPECT_TRUE(ContentExists(m)) << m;
    for (const std::string& m : bg->decoreMaterials) EXPECT_TRUE(ContentExists(m)) << m;
    for (const auto& b : bg->beatMaterials) {
        EXPECT_TRUE(ContentExists(b.material)) << b.material;
        // The beat count is compared as a number, so 0 means that the material has no beat to
        // pulse on.
        EXPECT_GT(static_cast<int>(b.beats), 0) << b.material << " would never pulse";
    }
    const std::set<std::string> shaders = ShaderTable();
    ASSERT_FALSE(bg->lodMaterials.empty());
    for (const auto& l : bg->lodMaterials) {
        EXPECT_TRUE(ContentExists(l.material)) << l.material;
        EXPECT_TRUE(shaders.count(l.defaultShader)) << l.defaultShader;
        // The cheap shader is found by name: a default shader S must be paired with exactly
        // S_Cheap. Both names must also be in the shader table, so a new shader used here needs
        // two entries.
        EXPECT_EQ(l.lodShader, l.defaultShader + "_Cheap") << l.material;
        EXPECT_TRUE(shaders.count(l.lodShader)) << l.lodShader;
    }
}

// The colour of a material property in a content file (black when it has none).
Color MaterialColor(const std::string& path, const std::string& property) {
    std::ifstream in(std::string(KVX_TEST_CONTENT_DIR) + "/" + path + ".json");
    // With exceptions turned off, a missing or broken file gives a discarded value that is not an
    // object, and the result is black. On an object without "properties" the [] adds a null, which
    // contains nothing, so that ends in black as well.
    Json m = Json::parse(in, nullptr, false);
    if (!m.is_object() || !m["properties"].contains(property)) return Color{0, 0, 0, 1};
    const Json& c = m["properties"][property];
    // Colours may have three or four components; with three the alpha is 1.
    return Color{c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() > 3 ? c[3].get<float>() : 1.0f};
}

// Straight-line distance in RGB, with alpha left out. Black to white is about 1.73 and pure red to
// black is 1, which gives the scale for the limits used below.
float Distance(const Color& a, const Color& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

TEST_P(BackgroundSceneTest, keeps_hazards_apart_from_its_sky_floor_and_tiles_and_moves_on_the_beat) {
    const std::string name = GetParam();
    Scene* scene = world.LoadScene(name, LoadSceneMode::Additive);
    ASSERT_NE(scene, nullptr);
    SceneObject* root = scene->Roots()[0].get();
    auto* bg = root->GetComponent<Background>();
    ASSERT_NE(bg, nullptr);
    // The hazards' warning red against what stands behind them: the fog the
    // far track fades into, the tiles' rim light and the glowing floor lines.
    const Color hazard = MaterialColor("Materials/Level/Obstacle", "_Color");
    const Color diamond = MaterialColor("Materials/Level/Diamond", "_Color");
    EXPECT_GT(Distance(hazard, diamond), 0.8f);
    EXPECT_GT(Distance(hazard, bg->defaultFogColor), 0.7f) << "fog";
    EXPECT_GT(Distance(hazard, bg->tileTintColor), 0.45f) << "tile rim";
    // Adds the three channels, so the limit is on the total: 0.2 + 0.3 + 0.2 = 0.7 passes, while a
    // single channel at 0.8 already fails.
    EXPECT_LT(bg->defaultFogColor.r + bg->defaultFogColor.g + bg->defaultFogColor.b, 0.8f) << "a dark sky behind the track";
    for (const std::string& m : bg->backgroundMaterials) {
        // Floor materials are picked out by their path, so one whose file name does not begin with
        // "Floor" is skipped by this check.
        if (m.find("/Floor") != std::string::npos) {
            EXPECT_GT(Distance(hazard, MaterialColor(m, "_GridColor")), 0.35f) << m;
        }
    }
    // Something of the scenery moves or pulses on the beat beside the level's own materials.
    int ownPulses = 0;
    // rfind with position 0 can only match at the very start, so this is a prefix test. A pulse on
    // "Materials/Level/Tile" adds 0; one under "Materials/Backgrounds/" adds 1.
    for (const auto& b : bg->beatMaterials) ownPulses += b.material.rfind("Materials/Backgrounds/", 0) == 0 ? 1 : 0;
    std::vector<BeatMotion*> motion;
    world.FindObjectsOfType(motion);
    EXPECT_GT(ownPulses, 0);
    // The coming-soon scene may do without BeatMotion objects, but the check above still asks it
    // for a pulsing material of its own.
    if (name != "Background_ComingSoon") {
        EXPECT_FALSE(motion.empty()) << "nothing moves on the beat";
    }
}

// Two parameterised tests times seven scenes makes 14 runs. A new background is covered only once
// its name is added here.
INSTANTIATE_TEST_SUITE_P(EveryBackground, BackgroundSceneTest,
                         ::testing::Values("Background_Neon", "Background_Desert", "Background_Tide", "Background_Storm",
                                           "Background_Garden", "Background_Solar", "Background_ComingSoon"));

TEST_F(ArtContentTest, the_gameplay_rig_wires_every_reference_the_run_uses) {
    // Wraps the template in a scene of one object. The name "Gameplay" matters, because the path
    // lookups below start from it.
    dir.Write("Scenes/RigOnly.json", R"({"name": "RigOnly", "objects": [{"template": "Gameplay/Gameplay", "name": "Gameplay"}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("RigOnly", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << FirstLine(log);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << FirstLine(log);

    SceneObject* offset = world.Find("Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset");
    ASSERT_NE(offset, nullptr) << "the intro benchmark finds the camera offset by this path";
    auto* player = world.Find("Gameplay/PlayerRoot/FollowRoot/Player")->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->cameraOffsetAnimator.Get(), nullptr);
    EXPECT_NE(player->followRoot.Get(), nullptr);
    EXPECT_NE(player->playerNode.Get(), nullptr);
    // Checks for the very same transform, not just a set reference: moving the camera node must
    // move the object that the path above finds.
    EXPECT_EQ(player->cameraNode.Get(), offset->GetTransform());
    EXPECT_NE(player->fadeAnimator.Get(), nullptr);
    EXPECT_NE(player->rayPoint.Get(), nullptr);
    ASSERT_EQ(player->levelParticles.size(), 2u);
    for (const auto& p : player->levelParticles) {
        ASSERT_NE(p.Get(), nullptr);
        EXPECT_FALSE(p->playOnAwake) << "ambient particles emit only during a run";
    }
    // The mask must be the single bit of the Track layer. An extra bit would fail here too, since
    // the whole value is compared.
    EXPECT_EQ(player->obstacleMask, 1 << Layers::NameToLayer("Track"));

    // The runner's trigger volume.
    CapsuleCollider* capsule = player->playerCollider.Get();
    // The reference, the trigger flag, the tag, the layer and the PlayerCollider component are
    // checked together, all on the object that owns the capsule.
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->isTrigger);
    EXPECT_EQ(capsule->Owner()->Tag(), "Player");
    EXPECT_EQ(capsule->Owner()->Layer(), Layers::NameToLayer("Player"));
    EXPECT_NE(capsule->Owner()->GetComponent<PlayerCollider>(), nullptr);

    // The two cameras: the level over the background, the background alone.
    Transform* gameCam = offset->GetTransform()->Find("GameCamera");
    ASSERT_NE(gameCam, nullptr);
    auto* game = gameCam->GetComponent<Camera>();
    // The background camera is a child of the game camera, so it follows along. The lookup is
    // tested first because Find may give null.
    auto* back = gameCam->Find("BackgroundCamera") ? gameCam->Find("BackgroundCamera")->GetComponent<Camera>() : nullptr;
    ASSERT_NE(game, nullptr);
    ASSERT_NE(back, nullptr);
    // The lower depth draws first. The background camera fills the picture with the skybox and
    // layer 12, then the game camera clears depth alone and draws over it. If the game camera
    // cleared colour as well, the background would vanish.
    EXPECT_LT(back->depth, game->depth);
    EXPECT_EQ(back->cullingMask, 1 << kBackgroundLayer);
    // The two masks must not overlap on layer 12, or the scenery would be drawn a second time by
    // the game camera.
    EXPECT_EQ(game->cullingMask & (1 << kBackgroundLayer), 0);
    EXPECT_EQ(game->clearFlags, CameraClearFlags::Depth);
    EXPECT_EQ(back->clearFlags, CameraClearFlags::Skybox);

    auto* glare = world.Find("Gameplay/Glare")->GetComponent<Glare>();
    ASSERT_NE(glare, nullptr);
    EXPECT_NE(glare->animator.Get(), nullptr);
    EXPECT_EQ(glare->targetTransform.Get(), gameCam);

    std::vector<ShieldEffect*> shields;
    world.FindObjectsOfType(shields, true);
    ASSERT_EQ(shields.size(), 1u);
    EXPECT_NE(shields[0]->shieldAnimator.Get(), nullptr);
    EXPECT_NE(shields[0]->aim.Get(), nullptr);
    // An assert on the size, so that the loop below cannot pass just because the list is empty or
    // nearly so.
    ASSERT_GT(shields[0]->hexagons.size(), 20u);
    for (const auto& h : shields[0]->hexagons) {
        EXPECT_NE(h.hexagonMesh.Get(), nullptr);
        EXPECT_NE(h.hexagonTransform.Get(), nullptr);
    }

    std::vector<ScreenEffects*> effects;
    world.FindObjectsOfType(effects, true);
    ASSERT_EQ(effects.size(), 1u);
    // Takes the lists by address so that none is copied. The same two rules hold for the four of
    // them: not empty, and no looping system.
    for (const auto* list : {&effects[0]->crownItemParticles, &effects[0]->diamondItemParticles,
                             &effects[0]->whiteQuickParticles, &effects[0]->redSlowParticles}) {
        ASSERT_FALSE(list->empty());
        for (const auto& p : *list) {
            ASSERT_NE(p.Get(), nullptr);
            EXPECT_FALSE(p->looping) << "a burst or a flash plays once";
        }
    }
}

TEST_F(ArtContentTest, the_game_camera_glows_and_is_graded_only_at_high_quality) {
    dir.Write("Scenes/RigOnly.json", R"({"name": "RigOnly", "objects": [{"template": "Gameplay/Gameplay", "name": "Gameplay"}]})");
    // Only errors are checked in this test; the wiring test above also rules out warnings for the
    // same template.
    Log::Capture log;
    ASSERT_NE(world.LoadScene("RigOnly", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << FirstLine(log);
    SceneObject* camera = world.Find("Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset/GameCamera");
    ASSERT_NE(camera, nullptr);
    auto* bloom = camera->GetComponent<Bloom>();
    auto* grade = camera->GetComponent<ColorGrade>();
    ASSERT_NE(bloom, nullptr);
    ASSERT_NE(grade, nullptr);
    EXPECT_GT(bloom->intensity, 0.0f);
    EXPECT_LT(bloom->threshold, 1.0f) << "white must glow";
    // One quality switch for each effect, requiring high.
    std::vector<GraphicsQualityObject*> switches;
    world.FindObjectsOfType(switches, true);
    std::vector<GraphicsQualityObject*> forEffects;
    // The switches are matched by the component they control, so others in the rig that control
    // something else are left out.
    for (GraphicsQualityObject* q : switches)
        if (q->graphicsObject.Get() == bloom || q->graphicsObject.Get() == grade) forEffects.push_back(q);
    ASSERT_EQ(forEffects.size(), 2u);
    // Two matches could both point at the same effect, leaving the other one without a switch;
    // this rules that out.
    EXPECT_NE(forEffects[0]->graphicsObject.Get(), forEffects[1]->graphicsObject.Get());
    using Quality = GameManager::QualitySetting;
    struct Case { Quality quality; bool on; };
    // The switches are called directly, so no GameManager is needed. Ending on high again after
    // low shows that an effect which was turned off also comes back.
    for (const Case& c : std::vector<Case>{{Quality::high, true}, {Quality::medium, false}, {Quality::low, false}, {Quality::high, true}}) {
        for (GraphicsQualityObject* q : forEffects) {
            EXPECT_EQ(q->qualitySettingRequired, Quality::high);
            q->GraphicsQualityChanged(c.quality);
        }
        EXPECT_EQ(bloom->Enabled(), c.on) << static_cast<int>(c.quality);
        EXPECT_EQ(grade->Enabled(), c.on) << static_cast<int>(c.quality);
    }
}

TEST_F(ArtContentTest, a_jump_peaks_near_1_3_and_is_low_enough_for_the_probes_when_it_stops_holding_the_runner) {
    dir.Write("Scenes/RigOnly.json", R"({"name": "RigOnly", "objects": [{"template": "Gameplay/Gameplay", "name": "Gameplay"}]})");
    ASSERT_NE(world.LoadScene("RigOnly", LoadSceneMode::Additive), nullptr);
    auto* player = world.Find("Gameplay/PlayerRoot/FollowRoot/Player")->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    float peak = 0.0f;
    // Takes 101 samples from 0 to 1, both ends included. The curve runs over normalised time, so
    // the result does not depend on the jump's duration.
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, player->jumpCurve.Evaluate(i / 100.0f));
    EXPECT_NEAR(peak, 1.3f, 0.05f);
    // Starting and ending at 0 keeps the runner from snapping up or down as the jump begins or
    // ends.
    EXPECT_NEAR(player->jumpCurve.Evaluate(0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(player->jumpCurve.Evaluate(1.0f), 0.0f, 1e-4f);
    // The jump holds the runner up until 0.2 s before its end: 2/3 of the shortest (0.6 s) jump.
    // The probes start 2 above the body and reach 3 down, so the body must be below 1 by then.
    const float stopsHolding = 1.0f - 0.2f / player->jumpDuration;
    // With the body at 0.9 the probes start at 2.9 and end at -0.1, just past height 0; at 1.2
    // they would end at 0.2 and miss it. A longer jump moves this point later: a duration of 1.0
    // gives 0.8 instead of 0.67.
    EXPECT_LT(player->jumpCurve.Evaluate(stopsHolding), 1.0f);
    // A glide ducks and comes back up.
    EXPECT_LT(player->glideCurve.Evaluate(0.5f), -0.3f);
    // Only the end is checked against 0, as a glide that stayed low would leave the runner ducked.
    EXPECT_NEAR(player->glideCurve.Evaluate(1.0f), 0.0f, 1e-4f);
}

TEST_F(ArtContentTest, the_pools_hold_a_shake_trigger_and_particle_effects_that_return_themselves) {
    dir.Write("Scenes/PoolsOnly.json", R"({"name": "PoolsOnly", "objects": [{"template": "Gameplay/Pools", "name": "Pools"}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("PoolsOnly", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << FirstLine(log);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << FirstLine(log);
    auto* pools = world.Find("Pools")->GetComponent<PoolManager>();
    ASSERT_NE(pools, nullptr);
    // Exactly one pool is expected, so adding another to the template means changing this test as
    // well.
    ASSERT_EQ(pools->pools.size(), 1u);
    const auto& effects = pools->pools[0];
    EXPECT_EQ(effects.type, PoolManager::ItemType::Effect);
    std::set<std::string> names;
    for (const auto& t : effects.templates) {
        names.insert(t.name);
        SceneObject* o = t.templateObject.Get();
        ASSERT_NE(o, nullptr) << t.name;
        // With a preload of 0 the first use in a run would find no copy made ahead.
        EXPECT_GT(t.preloadAmount, 0) << t.name;
        EXPECT_NE(o->GetComponent<PoolObject>(), nullptr) << t.name;
        // The shake entry is a trigger volume and has no particles to check, so it gets its own
        // rules. Any other entry must be a particle effect that ends and carries ResetParticle.
        if (t.name == "Effect_Shake") {
            auto* shake = o->GetComponent<PoolObject_ShakeTrigger>();
            ASSERT_NE(shake, nullptr);
            ASSERT_NE(shake->sphereCollider.Get(), nullptr);
            EXPECT_TRUE(shake->sphereCollider->isTrigger);
            EXPECT_EQ(o->Tag(), "ShakeTrigger");
        } else {
            EXPECT_NE(o->GetComponent<ResetParticle>(), nullptr) << t.name;
            auto* ps = o->GetComponent<ParticleSystem>();
            ASSERT_NE(ps, nullptr) << t.name;
            EXPECT_FALSE(ps->looping) << t.name << " must stop to go back to its pool";
        }
    }
    // The loop only checks the entries it meets, so without this line a pool that lacks the shake
    // trigger would pass.
    EXPECT_TRUE(names.count("Effect_Shake"));
}

TEST_F(ArtContentTest, the_death_display_runs_the_stripes_and_fades_the_blockers_then_lets_go) {
    Scene* scene = world.CreateScene("Death");
    SceneObject* o = scene->CreateObject("LevelManager");
    // The animator sits on the same object as the LevelManager, and the clip's effect is read back
    // from that component's fields. No LevelManager code is called by the test.
    auto* lm = o->AddComponent<LevelManager>();
    auto* anim = o->AddComponent<Animator>();
    anim->updateMode = AnimatorUpdateMode::UnscaledTime;
    Log::Capture log;
    // Set after the capture is opened, so warnings from loading the controller or from binding its
    // tracks are counted.
    anim->SetController("Gameplay/DeathDisplay");
    // A first short step lets the idle state write its values: no stripe offset and fully opaque
    // blockers.
    anim->Evaluate(0.1f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << FirstLine(log);
    EXPECT_FLOAT_EQ(lm->killMaterialOffset, 0.0f);
    EXPECT_FLOAT_EQ(lm->fadeMaterialOpacity, 1.0f);
    anim->SetBool("Active", true);
    // Jumps to the start of the state at once, so the times below count from 0. The flag is set
    // first so that the controller's parameter agrees with the state being played.
    anim->Play("Active", 0, 0.0f);
    anim->Evaluate(0.5f);
    // Kept for comparison: the offset after 0.5 s must be passed by the one after 1.5 s in total.
    const float early = lm->killMaterialOffset;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(lm->fadeMaterialOpacity, 0.5f);
    anim->Evaluate(1.0f);   // past the end of the death: the stripes keep running
    EXPECT_GT(lm->killMaterialOffset, early);
    EXPECT_LT(lm->fadeMaterialOpacity, 0.5f);
    anim->SetBool("Active", false);
    // A step of 0.1 s after the flag is cleared must be enough to reach the idle values again, so
    // the way back cannot be a long blend.
    anim->Evaluate(0.1f);
    EXPECT_FLOAT_EQ(lm->killMaterialOffset, 0.0f);
    EXPECT_FLOAT_EQ(lm->fadeMaterialOpacity, 1.0f);
}

} // namespace
} // namespace kvx
