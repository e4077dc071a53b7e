// Visual effects and the small UI helpers: the shield bubble, the title jumps,
// the run's bursts and flashes, particle warm-up and replay, the glare behind
// obstacles, screen-aspect adjustments, font fallbacks and animation events.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/particle_system.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text/label.h"
#include "gameplay/run_test_support.h"
#include "presentation/effects.h"
#include "presentation/glare.h"
#include "presentation/register_types.h"
#include "presentation/sound_manager.h"
#include "presentation/ui_effects.h"

namespace kvx::test {
namespace {

using Collect = GameplayManager::CollectType;
using Flash = GameplayManager::FlashType;

// Each test builds its objects in the scene by hand, sets their public fields, steps time with
// Frames and then reads the result. The helpers below keep particle systems and animators quiet
// until the code under test acts on them, so a change of state can be traced to that code.
class EffectsTest : public RunTest {
protected:
    // The screen starts at 1920 x 1080, whose whole-number aspect is 1, so only tests that call
    // SetScreen themselves see the wide layout. Each of them has to do so before the component
    // that reads the size is created or started.
    void SetUp() override {
        RegisterPresentationTypes();
        Start();
        SetScreen(1920, 1080);
    }
    // The language lives in a process-wide object that outlives the fixture. The font test leaves
    // it on German, which later tests would otherwise inherit.
    void TearDown() override { Localization::Get().SetLanguage("en"); }

    void SetScreen(int w, int h) { world.Module<Input>().SetScreenSize(w, h); }

    // An emitter that shows particles as soon as it plays.
    ParticleSystem* Emitter(SceneObject* parent, const std::string& name) {
        // A null parent puts the emitter at the top of the scene instead of under another object.
        SceneObject* o = parent ? parent->CreateChild(name) : scene->CreateObject(name);
        auto* p = o->AddComponent<ParticleSystem>();
        // With play on awake off, a system that is seen playing must have been started by the
        // component under test and not by its own creation.
        p->playOnAwake = false;
        p->looping = false;
        p->rateOverTime = 0.0f;
        // The rate is zero, so all particles come from this one burst of five at time 0. They
        // exist as soon as the system runs, and the one second lifetime outlasts a short frame.
        p->bursts = {{0.0f, 5}};
        p->startLifetime = 1.0f;
        return p;
    }

    // The check is on the playing state and not on the number of particles, so it is true straight
    // after a play call, before any frame has emitted something.
    static bool Shows(const ParticleSystem* p) { return p->IsPlaying(); }

    // Gives the object an animator with just the parameters the effects set. The controller has a
    // single state and no transitions, so tests read the Active parameter back and do not depend
    // on any pose or clip.
    Animator* ActiveAnimator(SceneObject* o) {
        auto* a = o->AddComponent<Animator>();
        a->SetController(AnimatorController::Parse(R"({"parameters": [{"name": "Active", "type": "bool"},
                                                                     {"name": "Break", "type": "trigger"}],
                                                      "states": [{"name": "Idle"}]})",
                                                   "Test", "test", AnimationLibrary::Get()));
        return a;
    }
};

// Screen aspect -------------------------------------------------------------------

TEST_F(EffectsTest, on_a_two_to_one_screen_the_x_scale_grows_by_1_67_and_the_shield_is_668_wide) {
    // 2000 / 1000 gives an aspect of 2. The object's x scale becomes 3 * 1.67 = 5.01, and the
    // shield, 400 in y and z, becomes 400 * 1.67 = 668 wide.
    SetScreen(2000, 1000);
    SceneObject* o = scene->CreateObject("Wide");
    o->GetTransform()->SetLocalScale({3.0f, 2.0f, 1.0f});
    o->AddComponent<ScaleWithScreen>();
    ShieldEffect* shield = scene->CreateObject("Shield")->AddComponent<ShieldEffect>();
    // Both components apply the aspect once they have run, so a frame must pass before the scales
    // are read.
    Frames(1);
    EXPECT_NEAR(o->GetTransform()->LocalScale().x, 3.0f * 1.67f, 1e-4f);
    EXPECT_FLOAT_EQ(o->GetTransform()->LocalScale().y, 2.0f);
    EXPECT_NEAR(shield->GetTransform()->LocalScale().x, 668.0f, 1e-3f);
    EXPECT_FLOAT_EQ(shield->GetTransform()->LocalScale().y, 400.0f);
    EXPECT_FLOAT_EQ(shield->GetTransform()->LocalScale().z, 400.0f);
}

TEST_F(EffectsTest, the_aspect_position_is_picked_by_whole_number_division) {
    struct Case { int w, h; bool wide; };
    // The integer quotients are 1, 2, 2, 1 and 0, and only the 2s pick the wide position. 2159 x
    // 1080 is the telling case: a floating point ratio of 1.999 would be nearly wide, but
    // whole-number division drops it to 1.
    for (const Case& c : std::vector<Case>{{1920, 1080, false}, {2160, 1080, true}, {2400, 1080, true},
                                           {2159, 1080, false}, {1080, 1920, false}}) {
        SetScreen(c.w, c.h);
        SceneObject* o = scene->CreateObject("Label");
        // The object stays inactive while its fields are filled in, because the component picks
        // its position when it is activated. The check follows activation directly, with no frame
        // in between.
        o->SetActive(false);
        auto* rect = o->AddComponent<RectTransform>();
        auto* changer = o->AddComponent<AspectPositionChanger>();
        changer->lowAspectPos = {10.0f, 20.0f};
        changer->wideAspectPos = {-30.0f, 40.0f};
        o->SetActive(true);   // created now
        EXPECT_EQ(rect->anchoredPosition, c.wide ? changer->wideAspectPos : changer->lowAspectPos)
            << c.w << " x " << c.h;
    }
}

// Shield -------------------------------------------------------------------------

TEST_F(EffectsTest, the_shield_shows_its_alpha_turns_its_hexagons_outwards_and_breaks_on_the_run_callback) {
    SceneObject* root = scene->CreateObject("Shield");
    // Kept inactive so that the hexagons, aim and animator are all in place before the shield is
    // created.
    root->SetActive(false);
    auto material = Material::Make("Kovalux/Transparent");
    material->SetColor("_Color", Color(0.2f, 0.6f, 1.0f, 0.8f));
    SceneObject* aimObject = root->CreateChild("Aim");
    // This scale is the one expected on each hexagon further down: the shield copies it from the
    // aim object and does not keep the hexagons' own.
    aimObject->GetTransform()->SetLocalScale({0.5f, 0.5f, 0.5f});
    // Unit directions from the bubble's centre, one along each axis. A hexagon's outward direction
    // is its normalized local position, so these double as the expected forward vectors.
    std::vector<glm::vec3> places = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (size_t i = 0; i < places.size(); ++i) {
        SceneObject* h = root->CreateChild("Hex" + std::to_string(i));
        h->GetTransform()->SetLocalPosition(places[i]);
        // All hexagons share one material, so a single colour change shows on the whole bubble and
        // the test can read it from its own pointer.
        h->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    }
    auto* shield = root->AddComponent<ShieldEffect>();
    // Fills the hexagon list from the children. The Aim child must not be counted, hence three
    // entries from four children.
    shield->SetupShield();
    ASSERT_EQ(shield->hexagons.size(), 3u);
    shield->aim = aimObject->GetTransform();
    shield->shieldAnimator = ActiveAnimator(root);
    root->SetActive(true);
    Frames(1);
    // The colour is remembered from the material before anything changes it. Later frames combine
    // its red, green and blue with the animated alpha.
    EXPECT_EQ(shield->StartColor(), Color(0.2f, 0.6f, 1.0f, 0.8f));

    shield->ActivateShield();
    EXPECT_TRUE(shield->shieldActive);
    EXPECT_TRUE(shield->shieldAnimator->GetBool("Active"));
    shield->alpha = 0.25f;
    Frames(1);
    // Only the alpha is replaced: 0.8 becomes 0.25 while the other channels keep their starting
    // values.
    EXPECT_EQ(material->GetColor("_Color"), Color(0.2f, 0.6f, 1.0f, 0.25f));
    for (size_t i = 0; i < places.size(); ++i) {
        Transform* t = shield->hexagons[i].hexagonTransform.Get();
        EXPECT_NEAR(glm::length(t->Forward() - glm::normalize(places[i])), 0.0f, 1e-4f) << i;
        EXPECT_EQ(t->LocalScale(), glm::vec3(0.5f));
    }

    // The run's callback takes the shield down at once, so the flag and the animator parameter are
    // checked before another frame runs.
    gameplay->ShieldBroke.Raise();
    EXPECT_FALSE(shield->shieldActive);
    EXPECT_FALSE(shield->shieldAnimator->GetBool("Active"));
    // While down, the bubble's colour no longer follows the animated alpha.
    shield->alpha = 0.9f;
    Frames(1);
    // Still the 0.25 written by the last frame in which the shield was active, not the 0.9 set
    // since.
    EXPECT_FLOAT_EQ(material->GetColor("_Color").a, 0.25f);
}

// KovaAnimation ------------------------------------------------------------------

TEST_F(EffectsTest, with_the_same_random_every_title_element_jumps_with_the_first_ones_timing_and_target) {
    auto* kova = scene->CreateObject("Title")->AddComponent<KovaAnimation>();
    kova->useSameRandom = true;
    kova->maxOffset = {5.0f, 3.0f};
    kova->timeBetweenKovaesRand = {0.5f, 1.5f};
    for (int i = 0; i < 3; ++i) {
        Transform* t = kova->Owner()->CreateChild("Letter" + std::to_string(i))->GetTransform();
        // The letters start at x = 0, 1 and 2, so their start positions differ even though they
        // are to share one target.
        t->SetLocalPosition({static_cast<float>(i), 0.0f, 0.0f});
        kova->kovaes.push_back({t});
    }
    Frames(1);
    const auto& first = kova->kovaes[0];
    EXPECT_GE(first.startTime, 0.5f);
    EXPECT_LE(first.startTime, 1.5f);
    // The first letter starts at the origin, so its target can be compared with the largest offset
    // directly.
    EXPECT_LE(std::abs(first.targetPos.x), 5.0f);
    EXPECT_LE(std::abs(first.targetPos.y), 3.0f);
    for (size_t i = 1; i < kova->kovaes.size(); ++i) {
        const auto& k = kova->kovaes[i];
        EXPECT_FLOAT_EQ(k.startTime, first.startTime);
        EXPECT_FLOAT_EQ(k.time, first.time);
        EXPECT_EQ(k.targetPos, first.targetPos);
        EXPECT_EQ(k.startPos, glm::vec2(static_cast<float>(i), 0.0f));
        // At the start of a jump the element is at the target.
        EXPECT_EQ(glm::vec2(k.target->LocalPosition()), first.targetPos);
    }
    // Half-way through, each is half-way home, in a straight line.
    const float half = first.startTime / 2.0f;
    // One single step of half the duration, so no rounding from many small frames builds up.
    Frames(1, half);
    for (size_t i = 0; i < kova->kovaes.size(); ++i) {
        const auto& k = kova->kovaes[i];
        // The midpoint between start and target. A letter that starts at (2, 0) with the target
        // (4, -2) would be at (3, -1).
        const glm::vec2 expected = (k.startPos + first.targetPos) * 0.5f;
        EXPECT_NEAR(glm::length(glm::vec2(k.target->LocalPosition()) - expected), 0.0f, 1e-4f) << i;
    }
}

TEST_F(EffectsTest, without_the_same_random_each_title_element_draws_its_own_jump) {
    auto* kova = scene->CreateObject("Title")->AddComponent<KovaAnimation>();
    kova->maxOffset = {5.0f, 3.0f};
    kova->timeBetweenKovaesRand = {0.5f, 1.5f};
    for (int i = 0; i < 4; ++i) kova->kovaes.push_back({kova->Owner()->CreateChild("L")->GetTransform()});
    Frames(1);
    // The draws are random, so the test asks only that at least one of the later elements differs
    // from the first in target or time. Demanding that all differ would be stricter than needed.
    bool differs = false;
    for (size_t i = 1; i < kova->kovaes.size(); ++i)
        differs |= kova->kovaes[i].targetPos != kova->kovaes[0].targetPos || kova->kovaes[i].time != kova->kovaes[0].time;
    EXPECT_TRUE(differs);
}

// ScreenEffects and PlayParticle -------------------------------------------------

TEST_F(EffectsTest, collect_bursts_and_flashes_play_the_systems_of_their_kind) {
    auto* effects = scene->CreateObject("ScreenEffects")->AddComponent<ScreenEffects>();
    ParticleSystem* crown = Emitter(effects->Owner(), "Crown");
    ParticleSystem* diamond = Emitter(effects->Owner(), "Diamond");
    ParticleSystem* white = Emitter(effects->Owner(), "White");
    ParticleSystem* red = Emitter(effects->Owner(), "Red");
    effects->crownItemParticles = {crown};
    effects->diamondItemParticles = {diamond};
    effects->whiteQuickParticles = {white};
    effects->redSlowParticles = {red};
    Frames(1);
    // Each played once when it started, as a warm-up.
    for (ParticleSystem* p : {crown, diamond, white, red}) {
        EXPECT_TRUE(Shows(p)) << p->Owner()->Name();
        // Ends the warm-up, so that whatever plays in the cases below was started by the raised
        // event.
        p->Stop(true);
    }
    struct Case { std::function<void()> raise; ParticleSystem* plays; };
    const std::vector<Case> cases = {
        {[&] { gameplay->CollectedItem.Raise(Collect::crown); }, crown},
        {[&] { gameplay->CollectedItem.Raise(Collect::diamond); }, diamond},
        {[&] { gameplay->FullScreenFlash.Raise(Flash::whiteQuick); }, white},
        {[&] { gameplay->FullScreenFlash.Raise(Flash::redSlow); }, red},
    };
    for (const Case& c : cases) {
        c.raise();
        // Looks at all four systems after each event, which shows that the right one plays and
        // that the other three stay quiet. Stopping them resets the state for the next case.
        for (ParticleSystem* p : {crown, diamond, white, red}) {
            EXPECT_EQ(Shows(p), p == c.plays) << c.plays->Owner()->Name() << " raised, " << p->Owner()->Name();
            p->Stop(true);
        }
    }
    // Destroying the component must also remove its subscription, or a later event would call into
    // an object that is gone.
    world.DestroyImmediate(effects->Owner());
    EXPECT_EQ(gameplay->CollectedItem.Count(), 0u);
}

TEST_F(EffectsTest, particles_are_warmed_up_unseen_and_replayed_by_index_including_inactive_children) {
    SceneObject* root = scene->CreateObject("Particles");
    root->SetActive(false);
    ParticleSystem* burst = Emitter(root, "Burst");
    ParticleSystem* sparks = Emitter(burst->Owner(), "Sparks");
    // A child that is inactive at the time the cache is built, to show that the search does not
    // skip it.
    sparks->Owner()->SetActive(false);
    ParticleSystem* other = Emitter(root, "Other");
    auto* play = root->AddComponent<PlayParticle>();
    // The null entry keeps its place in the cache, so an index means the same thing in both lists:
    // three entries in, three cached.
    play->particles = {burst, other, nullptr};
    root->SetActive(true);   // created: cached and played ...
    ASSERT_EQ(play->Cached().size(), 3u);
    EXPECT_EQ(play->Cached()[0].particles.size(), 2u);   // the inactive child too
    EXPECT_TRUE(Shows(burst));
    Frames(1);               // ... and stopped again at the end of the frame
    for (ParticleSystem* p : {burst, other}) {
        EXPECT_FALSE(Shows(p));
        // Stopping must clear the particles as well, otherwise the warm-up burst would stay
        // visible for the rest of its lifetime.
        EXPECT_EQ(p->ParticleCount(), 0u);
    }

    for (int index : {-1, 3, 99, 2}) {   // outside the list, or an empty entry: nothing happens
        // The method is called by name through the type registry, so the test also depends on it
        // being registered under that name with an integer argument.
        TypeRegistry::Get().InvokeMethod(play, "PlayParticleIndex", index);
        EXPECT_FALSE(Shows(burst)) << index;
        EXPECT_FALSE(Shows(other)) << index;
    }
    TypeRegistry::Get().InvokeMethod(play, "PlayParticleIndex", 0);
    EXPECT_TRUE(Shows(burst));
    EXPECT_FALSE(Shows(other));
    // An entry whose object is inactive does not play.
    burst->Stop(true);
    // This is about the entry's own object. An inactive child such as Sparks is merely cached
    // along with its parent, but an inactive entry is not started at all.
    other->Owner()->SetActive(false);
    play->PlayParticleIndex(1);
    EXPECT_FALSE(Shows(other));
}

TEST_F(EffectsTest, particle_alpha_is_overridden_in_eight_bit_steps) {
    ParticleSystem* p = Emitter(nullptr, "Mist");
    auto* alpha = p->Owner()->AddComponent<OverrideParticleSystemAlpha>();
    alpha->alpha = 0.5f;
    p->Play();
    p->Emit(4);
    Frames(1);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_GT(p->ParticleCount(), 0u);
    // Half of 255 is 127.5, which is rounded up to 128. The stored alpha is therefore 128 / 255,
    // about 0.502, and not exactly 0.5.
    for (const Particle& q : p->Particles()) EXPECT_FLOAT_EQ(q.startColor.a, 128.0f / 255.0f);
}

// Popup triangles -----------------------------------------------------------------

TEST_F(EffectsTest, popup_triangles_start_hidden_fly_out_along_the_curve_and_fly_back_when_closed) {
    auto* fade = scene->CreateObject("Popup")->AddComponent<PopupFadeParticles>();
    Transform* t = fade->Owner()->CreateChild("Triangle")->GetTransform();
    PopupFadeParticles::Triangle tr;
    tr.triangle = t;
    tr.startPos = {0, 0, 0};
    tr.targetPos = {10, 0, 0};
    tr.startScale = glm::vec3(1.0f);
    tr.targetScale = glm::vec3(3.0f);
    // The curve value a blends from target to start: a = 1 is the start, a = 0 the target. At a =
    // 0.75 the triangle has gone a quarter of the way, so x = 10 * 0.25 = 2.5 and the scale is 1 +
    // 2 * 0.25 = 1.5.
    fade->triangles = {tr};
    fade->tweenCurve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);   // 1 at the start, 0 after a second
    Frames(1);
    // Before the popup opens, the triangles are hidden by a zero scale, not by their start scale
    // of 1.
    EXPECT_EQ(t->LocalScale(), glm::vec3(0.0f));

    fade->trianglesActive = true;
    Frames(1, 0.25f);   // a = 1: at the start values; the timer moves on
    EXPECT_EQ(t->LocalPosition(), tr.startPos);
    Frames(1, 0.25f);   // a = 0.75
    EXPECT_NEAR(t->LocalPosition().x, 2.5f, 1e-4f);
    EXPECT_NEAR(t->LocalScale().x, 1.5f, 1e-4f);
    // While opening, the curve is read before the timer advances. The second frame was thus drawn
    // for 0.25 although the timer now stands at 0.5.
    EXPECT_FLOAT_EQ(fade->Timer(), 0.5f);

    fade->trianglesActive = false;
    // Closing runs the timer back faster than real time, here by 0.25 in a 0.05 second step, and
    // moves it before the curve is read. Each step then blends from the current position, so 2.5
    // shrinks to 2.5 * (1 - 0.75) = 0.625.
    Frames(1, 0.05f);   // timer 0.25, a = 0.75 of the way back to the start
    EXPECT_NEAR(fade->Timer(), 0.25f, 1e-5f);
    EXPECT_NEAR(t->LocalPosition().x, 2.5f * 0.25f, 1e-4f);
}

// Glare ---------------------------------------------------------------------------

class GlareTest : public EffectsTest {
protected:
    // Camera and glare share x = 0 and y = 1, so the line between them runs straight along z. The
    // glare begins at z = 500, far from the expected 80, so a test can tell that it has been
    // moved.
    void SetUp() override {
        EffectsTest::SetUp();
        world.Module<PhysicsWorld>();
        camera = scene->CreateObject("Camera")->GetTransform();
        camera->SetPosition({0.0f, 1.0f, 0.0f});
        SceneObject* g = scene->CreateObject("Glare");
        g->GetTransform()->SetPosition({0.0f, 1.0f, 500.0f});
        glare = g->AddComponent<Glare>();
        glare->animator = ActiveAnimator(g);
        glare->targetTransform = camera;
        // A layer mask has one bit for each layer, so this value lets layer 9 alone block the
        // view.
        glare->layerMask = 1 << 9;   // LevelObjects
    }
    // Puts a box of side 2 on the line of sight at the camera's height. At z = 40 it covers 39 to
    // 41, between the camera and the glare.
    BoxCollider* Obstacle(int layer, float z) {
        SceneObject* o = scene->CreateObject("Obstacle");
        o->SetLayer(layer);
        o->GetTransform()->SetPosition({0.0f, 1.0f, z});
        auto* box = o->AddComponent<BoxCollider>();
        box->size = {2.0f, 2.0f, 2.0f};
        return box;
    }
    bool Active() { return glare->animator->GetBool("Active"); }

    Transform* camera = nullptr;
    Glare* glare = nullptr;
};

TEST_F(GlareTest, in_clear_view_the_glare_is_active_and_sits_80_ahead_of_the_camera) {
    // The glare is updated in the physics step, so several frames are run to let one take place.
    Frames(3);
    EXPECT_TRUE(Active());
    EXPECT_EQ(glare->GetTransform()->Position(), glm::vec3(0.0f, 1.0f, 80.0f));
}

TEST_F(GlareTest, behind_an_obstacle_on_the_mask_the_glare_hides) {
    Obstacle(9, 40.0f);
    Frames(3);
    EXPECT_FALSE(Active());
}

TEST_F(GlareTest, an_obstacle_on_another_layer_or_behind_the_camera_does_not_hide_it) {
    Obstacle(10, 40.0f);    // Decor: not in the mask
    Obstacle(9, -20.0f);    // behind the camera
    Frames(3);
    EXPECT_TRUE(Active());
}

TEST_F(GlareTest, level_set_up_places_it_by_world_position) {
    // The new position applies immediately and is read back before any frame. Afterwards z is
    // overwritten with the camera's 0 + 80.
    glare->SetNewPos({3.0f, 7.0f, 9.0f});
    EXPECT_EQ(glare->GetTransform()->Position(), glm::vec3(3.0f, 7.0f, 9.0f));
    Frames(3);   // the next physics step keeps x and y, and follows the camera in z
    EXPECT_EQ(glare->GetTransform()->Position(), glm::vec3(3.0f, 7.0f, 80.0f));
}

// UI helpers ----------------------------------------------------------------------

TEST_F(EffectsTest, a_fade_image_scales_its_own_alpha_and_hides_at_zero) {
    SceneObject* o = scene->CreateObject("Fade");
    auto* image = o->AddComponent<Image>();
    image->color = Color(1.0f, 0.5f, 0.0f, 0.8f);
    auto* fade = o->AddComponent<FadeImage>();
    Frames(1);
    // The image's own alpha at the start becomes the upper limit that the fade multiplies.
    EXPECT_FLOAT_EQ(fade->maxAlpha, 0.8f);
    fade->alpha = 0.5f;
    Frames(1);
    // 0.8 * 0.5 = 0.4, with red, green and blue untouched.
    EXPECT_EQ(image->color, Color(1.0f, 0.5f, 0.0f, 0.4f));
    EXPECT_TRUE(image->Enabled());
    fade->alpha = 0.0f;
    Frames(1);
    EXPECT_FALSE(image->Enabled());
    // The fade must keep running while the image is disabled, or it could not bring it back. The
    // alpha returns to the full 0.8 because it is computed from the stored limit and not from the
    // last faded value.
    fade->alpha = 1.0f;
    Frames(1);
    EXPECT_TRUE(image->Enabled());
    EXPECT_FLOAT_EQ(image->color.a, 0.8f);
}

TEST_F(EffectsTest, a_copied_colour_and_an_animation_follow_the_button_being_interactable) {
    SceneObject* o = scene->CreateObject("Button");
    auto* button = o->AddComponent<Button>();
    button->colors.normalColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
    button->colors.disabledColor = Color(0.5f, 0.5f, 0.5f, 0.5f);
    auto* target = scene->CreateObject("Icon")->AddComponent<Image>();
    auto* copy = o->AddComponent<CopyImageColor>();
    copy->sourceButton = button;
    copy->targetImage = target;
    Animator* animator = ActiveAnimator(scene->CreateObject("Glow"));
    auto* gate = o->AddComponent<DisableAnimationWithButton>();
    gate->animator = animator;
    gate->button = button;
    Frames(1);
    // The icon takes the colour from the button's colour settings for its current state. It sits
    // on another object, so the button does not tint it itself.
    EXPECT_EQ(target->color, button->colors.normalColor);
    EXPECT_TRUE(animator->Enabled());
    button->SetInteractable(false);
    Frames(1);
    EXPECT_EQ(target->color, button->colors.disabledColor);
    // The animator component itself is switched off, rather than one of its parameters being
    // changed.
    EXPECT_FALSE(animator->Enabled());
    EXPECT_FALSE(gate->playing);
    button->SetInteractable(true);
    Frames(1);
    EXPECT_TRUE(animator->Enabled());
}

TEST_F(EffectsTest, sorting_layer_names_are_default_or_numbers) {
    struct Case { const char* name; int layer; };
    // Numbers are read with an optional sign, and the default name is accepted in either case.
    for (const Case& c : std::vector<Case>{{"Default", 0}, {"default", 0}, {"", 0}, {"3", 3}, {"-2", -2}, {"+1", 1}})
        EXPECT_EQ(SortingOrder::SortingLayerFromName(c.name), c.layer) << c.name;
    Log::Capture log;
    // Any other name falls back to layer 0 with a warning that quotes it. The capture starts after
    // the loop above, so the single warning belongs to this call.
    EXPECT_EQ(SortingOrder::SortingLayerFromName("Foreground"), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Foreground"), 1u);

    SceneObject* o = scene->CreateObject("Sorted");
    o->SetActive(false);
    auto* renderer = o->AddComponent<MeshRenderer>();
    auto* sort = o->AddComponent<SortingOrder>();
    sort->sortLayer = "2";
    sort->sortOrder = 7;
    // Activation copies both values to the renderer on the same object, so no frame is needed
    // before the check.
    o->SetActive(true);
    EXPECT_EQ(renderer->sortingLayer, 2);
    EXPECT_EQ(renderer->sortingOrder, 7);
}

TEST_F(EffectsTest, the_notch_offset_component_removes_itself) {
    SceneObject* o = scene->CreateObject("Notch");
    o->AddComponent<OffsetOrientationiPhoneX>();
    Frames(2);
    EXPECT_EQ(o->GetComponent<OffsetOrientationiPhoneX>(), nullptr);
}

TEST_F(EffectsTest, the_font_fallback_follows_the_language) {
    SceneObject* o = scene->CreateObject("Fonts");
    o->SetActive(false);
    auto* handler = o->AddComponent<FontHandler>();
    handler->fontAsset = "DejaVu Sans Bold";
    // The keys are upper case while the language codes used below are lower case, so the lookup
    // must not depend on case. The values are resource names, and what ends up in a label is the
    // family name read from that font.
    handler->fontFallbacks = {{"JA", "NotoSansCJKJP"}, {"RU", "DejaVuSans"}};
    auto* title = scene->CreateObject("Title")->AddComponent<Label>();
    title->font = "DejaVu Sans Bold";
    auto* body = scene->CreateObject("Body")->AddComponent<Label>();
    body->font = "DejaVu Sans";
    // The labels exist before the handler is activated, so it can find the ones that use its font.
    o->SetActive(true);
    Frames(1);
    EXPECT_EQ(title->font, "DejaVu Sans Bold");   // English: no fallback

    struct Case { const char* language; const char* font; };
    // The order matters: the Russian result must not still contain the Japanese font, and German,
    // which has no entry, must bring back the bare font name. Each switch therefore builds on the
    // original name and not on the previous result.
    for (const Case& c : std::vector<Case>{{"ja", "DejaVu Sans Bold, Noto Sans CJK JP"},
                                           {"ru", "DejaVu Sans Bold, DejaVu Sans"},
                                           {"de", "DejaVu Sans Bold"}}) {
        ASSERT_TRUE(Localization::Get().SetLanguage(c.language));
        // Changing the language does not by itself serve as the signal here. This call stands for
        // the notice to which the handler reacts.
        game->SwitchedLanguage();
        EXPECT_EQ(title->font, c.font) << c.language;
        EXPECT_EQ(body->font, "DejaVu Sans") << c.language;   // another font is left alone
    }
}

TEST_F(EffectsTest, an_unreadable_font_resource_is_reported_and_leaves_no_fallback) {
    Log::Capture log;
    // The failure comes back as an empty family name, and the error names the full resource path,
    // including the folder that the caller did not pass.
    EXPECT_EQ(FontHandler::LoadFontFamily("NoSuchFont"), "");
    EXPECT_GE(log.Count(LogLevel::Error, "UI/Fonts/NoSuchFont"), 1u);
}

// A component with a bindable method, for the animation event.
struct Counter : Component {
    // Counted for each instance, so the test can see that both components were called exactly
    // once.
    int calls = 0;
    void Bump() { ++calls; }
    // Makes Bump callable by name, which is how the animation event reaches it.
    static void RegisterType(TypeBuilder<Counter>& t) { t.Method("Bump", &Counter::Bump); }
};

TEST_F(EffectsTest, an_animation_event_calls_the_named_method_on_every_component_of_its_target) {
    // Registration has to come before the lookups below, which add the component through its
    // registered type. The casts are valid because the type found under this name is Counter.
    TypeRegistry::Get().Register<Counter>("EffectsTest.Counter");
    SceneObject* target = scene->CreateObject("Target");
    auto* a = static_cast<Counter*>(target->AddComponent(*TypeRegistry::Get().Find("EffectsTest.Counter")));
    auto* b = static_cast<Counter*>(target->AddComponent(*TypeRegistry::Get().Find("EffectsTest.Counter")));
    target->AddComponent<MeshRenderer>();   // has no such method: skipped
    auto* events = scene->CreateObject("Events")->AddComponent<presentation::AnimationEvent>();
    // Index 0 is a usable entry and index 1 has a method name but no target. Together with 2 and
    // -1 below, this covers the null target and both ends of the range.
    events->functions = {{target, "Bump"}, {nullptr, "Bump"}};
    Frames(1);

    Log::Capture log;
    // The event's own method is also called by name, and the assertion stops the test if it is not
    // registered.
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(events, "TriggerFunction", 0));
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    for (int index : {1, 2, -1}) events->TriggerFunction(index);   // no target, or no entry: nothing
    EXPECT_EQ(a->calls, 1);
    // The capture spans the valid call too, so neither the renderer without a Bump method nor the
    // unusable indices may log a warning.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

} // namespace
} // namespace kvx::test
