// Particle drawing: quads of the live particles, facing the camera, blended
// by the renderer's transparent queue, in a mesh that stops growing.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animation/particle_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/render/curved_world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/render_texture.h"
#include "extra_test_support.h"
#include "support/reference_image.h"

namespace kvx::test {
namespace {

// Draws small, hand-placed sets of particles and checks both the quads the renderer builds and the
// pixels that reach the screen. A typical test makes a camera, calls System, sets options through
// pr, hands particles from At to SetParticles and steps with Frame; only then do Quad, the mesh
// and Screen show that set. System points pr at the newest renderer, so options meant for one
// system have to be set before the next is made. Tests that need a running emitter or a scene file
// build their own objects instead.
class ParticleDrawTest : public ExtraRenderTest {
protected:
    // A system that emits nothing by itself and holds exactly the given particles.
    ParticleSystem* System(const glm::vec3& position, ParticleSpace space = ParticleSpace::World) {
        SceneObject* o = Object("Particles", position);
        ParticleSystem* ps = o->AddComponent<ParticleSystem>();
        // With emission and gravity off, no particle joins the set or falls between frames, so a
        // test can compare quads with the positions it passed in.
        ps->emissionEnabled = false;
        ps->simulationSpace = space;
        ps->gravityModifier = 0.0f;
        ps->Play();
        pr = o->AddComponent<ParticleRenderer>();
        return ps;
    }
    static Particle At(const glm::vec3& p, float size, const Color& c, const glm::vec3& velocity = glm::vec3(0.0f)) {
        Particle q;
        q.position = p;
        q.velocity = velocity;
        q.startColor = c;
        q.startSize = size;
        // A hundred seconds is far longer than any test here runs, so these particles neither
        // expire nor age noticeably. A test that cares about age overwrites both lifetimes.
        q.startLifetime = 100.0f;
        q.remainingLifetime = 100.0f;
        q.randomSeed = 7;
        return q;
    }
    // The quad of particle i in world space: four corners.
    std::array<glm::vec3, 4> Quad(size_t i) const {
        // Particle i owns vertices 4i to 4i+3, in order round the quad: corner 0 to 1 is one edge,
        // 0 to 3 the adjacent one. The mesh is filled during Frame, so i must be below QuadCount()
        // after a frame.
        const auto& v = pr->GetMesh()->Vertices();
        const glm::mat4& m = pr->GetTransform()->LocalToWorld();
        std::array<glm::vec3, 4> out;
        // Vertices are stored in the object's space, also for world-space particles, so the
        // object's matrix is needed to compare them with world positions. The w of 1 lets its
        // translation take part.
        for (size_t k = 0; k < 4; ++k) out[k] = glm::vec3(m * glm::vec4(v[i * 4 + k].position, 1.0f));
        return out;
    }
    ParticleRenderer* pr = nullptr;
};

TEST_F(ParticleDrawTest, an_additive_burst_over_black_lights_the_pixels_of_its_particles_only) {
    Camera* cam = MakeCamera({0, 0, 0});
    ParticleSystem* ps = System({0, 0, 0});
    // The centres are 0.2 and 0.4 apart, about 0.45 in all, so quads of size 1 overlap while each
    // keeps a centre of its own.
    const Particle burst[] = {At({-1.5f, 0.3f, 6}, 1.0f, Color(1.0f, 0.3f, 0.1f)),
                              At({-1.3f, -0.1f, 6}, 1.0f, Color(1.0f, 0.3f, 0.1f))};
    ps->SetParticles(burst);
    Frame();
    ASSERT_EQ(pr->QuadCount(), 2u);
    const auto img = Screen();
    for (const Particle& p : burst) {
        const glm::ivec2 c = PixelOf(*cam, p.position);
        const Rgb at = Pixel(img, c.x, c.y);
        EXPECT_GT(at.r, 150) << "centre of the particle at " << c.x << "," << c.y;
        EXPECT_GT(at.r, at.b + 100) << "the particle's own colour, not white";
    }
    // The right half of the screen and the corners stay black.
    for (glm::ivec2 q : {glm::ivec2{kWidth - 10, kHeight / 2}, {kWidth * 3 / 4, 10}, {5, 5}, {5, kHeight - 5}})
        EXPECT_LE(Pixel(img, q.x, q.y).Sum(), 3) << q.x << "," << q.y;
    // Where the two overlap, light adds up: brighter than either alone at that distance from its centre.
    const glm::ivec2 mid = PixelOf(*cam, (burst[0].position + burst[1].position) * 0.5f);
    // SetParticles replaces the whole set, so this frame holds the first particle alone. The
    // earlier picture is still in img for the comparison.
    ps->SetParticles(std::span<const Particle>(burst, 1));
    Frame();
    // The midpoint lies about 0.22 from both centres, so one particle gives there what the other
    // would. A gain of more than 10 in red must come from adding the two.
    const Rgb single = Pixel(Screen(), mid.x, mid.y);
    EXPECT_GT(Pixel(img, mid.x, mid.y).r, single.r + 10);
}

TEST_F(ParticleDrawTest, additive_and_alpha_particles_match_their_reference_image) {
    MakeCamera({0, 0, 0}, Color(0.08f, 0.05f, 0.15f));
    ParticleSystem* glow = System({0, 0, 0});
    const Particle sparks[] = {At({-1.6f, 0.4f, 6}, 1.2f, Color(1.0f, 0.35f, 0.1f)),
                               At({-1.2f, 0.0f, 6}, 0.9f, Color(1.0f, 0.8f, 0.2f)),
                               At({-0.8f, 0.5f, 6}, 0.7f, Color(0.2f, 0.9f, 1.0f))};
    glow->SetParticles(sparks);
    ParticleSystem* smoke = System({0, 0, 0});
    // pr now belongs to the smoke, so only that system turns to alpha blending; the glow keeps the
    // additive default.
    pr->blend = ParticleBlend::Alpha;
    const Particle puffs[] = {At({1.0f, -0.2f, 5}, 1.4f, Color(0.3f, 0.5f, 1.0f, 0.6f)),
                              At({1.5f, 0.3f, 5.5f}, 1.2f, Color(1.0f, 0.2f, 0.6f, 0.5f))};
    smoke->SetParticles(puffs);
    Frame();
    const auto img = Screen();
    EXPECT_TRUE(MatchesReferenceImage(std::filesystem::path(KVX_TEST_SOURCE_DIR) / "reference", "particles", img, kWidth,
                                      kHeight));
}

TEST_F(ParticleDrawTest, alpha_particles_blend_over_what_is_behind_them) {
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 1));
    renderer->lighting.ambientColor = Color(0, 0, 0);   // unlit: the scene's light changes nothing
    ParticleSystem* ps = System({0, 0, 0});
    pr->blend = ParticleBlend::Alpha;
    const Particle halfRed[] = {At({0, 0, 5}, 2.0f, Color(1, 0, 0, 0.5f))};
    ps->SetParticles(halfRed);
    Frame();
    const auto img = Screen();
    const glm::ivec2 c = PixelOf(*cam, {0, 0, 5});
    const Rgb at = Pixel(img, c.x, c.y);
    // Red at alpha 0.5 over pure blue gives 255 * 0.5, about 128, in both channels. Additive
    // drawing would leave blue at 255 and fail the next check.
    EXPECT_NEAR(at.r, 128, 20) << "half of the particle";
    EXPECT_NEAR(at.b, 128, 20) << "half of the blue behind";
    EXPECT_EQ(pr->GetMaterial()->RenderQueue(), RenderQueue::Transparent);
    const Rgb corner = Pixel(img, 3, 3);
    EXPECT_TRUE(corner.r == 0 && corner.b == 255);
}

TEST_F(ParticleDrawTest, billboards_face_the_camera_from_any_direction) {
    Camera* cam = MakeCamera({0, 0, 0});
    ParticleSystem* ps = System({0, 0, 0});
    // Random rotation turns a quad within its own plane. The checks below therefore use edge
    // lengths, right angles and the plane itself, never a fixed edge direction.
    pr->randomRotation = true;
    const Particle ps3[] = {At({0, 0, 0}, 1.0f, Color::White()), At({2, 1, 0}, 0.5f, Color::White()),
                            At({-1, 2, 1}, 2.0f, Color::White())};
    ps->SetParticles(ps3);
    for (const glm::vec3 euler : {glm::vec3(0, 0, 0), glm::vec3(0, 90, 0), glm::vec3(35, -120, 10), glm::vec3(-80, 0, 0)}) {
        Transform* t = cam->GetTransform();
        t->SetLocalEulerAngles(euler);
        // The angles have to be set first, because Forward() is read from them. Stepping back 8
        // units along it keeps the origin in the middle of the view for every angle.
        t->SetLocalPosition(-t->Forward() * 8.0f);
        Frame();
        ASSERT_EQ(pr->QuadCount(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const auto q = Quad(i);
            // Two adjacent edges span the quad's plane. If both are perpendicular to the camera's
            // forward direction, the whole quad faces the camera.
            const glm::vec3 e1 = q[1] - q[0], e2 = q[3] - q[0];
            EXPECT_NEAR(glm::dot(glm::normalize(e1), t->Forward()), 0.0f, 1e-4f) << "euler " << euler.y;
            EXPECT_NEAR(glm::dot(glm::normalize(e2), t->Forward()), 0.0f, 1e-4f);
            EXPECT_NEAR(glm::length(e1), ps3[i].startSize, 1e-4f);
            EXPECT_NEAR(glm::length(e2), ps3[i].startSize, 1e-4f);
            EXPECT_NEAR(glm::dot(e1, e2), 0.0f, 1e-4f) << "square";
            const glm::vec3 centre = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
            EXPECT_NEAR(glm::distance(centre, ps3[i].position), 0.0f, 1e-4f);
            // Drawn triangles wind counter-clockwise around the normal towards the camera.
            const auto& idx = pr->GetMesh()->Indices();
            const auto& v = pr->GetMesh()->Vertices();
            // The first of the two triangles of quad i starts at index 6i. The object sits
            // unrotated at the origin, so these local positions are also world positions.
            const glm::vec3 a = v[idx[i * 6]].position, b = v[idx[i * 6 + 1]].position, c = v[idx[i * 6 + 2]].position;
            // The cross product is the side from which the triangle winds counter-clockwise. A
            // negative dot product with the forward direction means that side looks back at the
            // camera.
            EXPECT_LT(glm::dot(glm::cross(b - a, c - a), t->Forward()), 0.0f);
        }
    }
    // And from the side the particle is drawn whole.
    pr->blend = ParticleBlend::Alpha;
    Transform* t = cam->GetTransform();
    t->SetLocalEulerAngles({0, 90, 0});
    // Turned by 90 degrees about Y, the camera looks along +X, so from x = -6 it sees the origin
    // straight ahead.
    t->SetLocalPosition({-6, 0, 0});
    const Particle one[] = {At({0, 0, 0}, 2.0f, Color::White())};
    ps->SetParticles(one);
    Frame();
    const glm::ivec2 c = PixelOf(*cam, {0, 0, 0});
    EXPECT_GT(Pixel(Screen(), c.x, c.y).Sum(), 600);
}

TEST_F(ParticleDrawTest, billboards_keep_facing_the_main_camera_while_cameras_of_its_own_draw_for_it) {
    Camera* main = MakeCamera({0, 0, 0});
    // The tilt tells the cameras apart: a quad turned towards the unrotated canvas camera would
    // fail the checks against the main camera's forward direction.
    main->GetTransform()->SetLocalEulerAngles({30, 20, 0});
    // The main camera stops drawing; a child draws into a texture for it, and a canvas's
    // camera (culling mask 0) sits above everything.
    Camera* view = Object("View")->AddComponent<Camera>();
    view->Owner()->GetTransform()->SetParent(main->GetTransform(), false);
    view->SetTargetTexture(RenderTexture::Make(32, 32));
    Camera* canvas = Object("CanvasCamera")->AddComponent<Camera>();
    canvas->cullingMask = 0;
    // This is the highest depth in the scene, so choosing the camera to face by depth alone would
    // pick one that draws nothing.
    canvas->depth = 50.0f;
    main->SetEnabled(false);
    ParticleSystem* ps = System({0, 0, 8});
    const Particle one[] = {At({0, 0, 8}, 1.0f, Color::White())};
    ps->SetParticles(one);
    Frame();
    ASSERT_EQ(pr->QuadCount(), 1u);
    const auto q = Quad(0);
    const glm::vec3 forward = main->GetTransform()->Forward();
    EXPECT_NEAR(glm::dot(glm::normalize(q[1] - q[0]), forward), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(glm::normalize(q[3] - q[0]), forward), 0.0f, 1e-4f);
}

TEST_F(ParticleDrawTest, stretched_billboards_lie_along_the_velocity_seen_on_screen) {
    MakeCamera({0, 0, -8});
    ParticleSystem* ps = System({0, 0, 0});
    pr->renderMode = ParticleRenderMode::StretchedBillboard;
    pr->lengthScale = 2.0f;
    pr->speedScale = 0.5f;
    // The velocity runs along X, square to the view direction, so none of it is lost to
    // foreshortening and the stretch can be checked at its full length.
    const Particle fast[] = {At({0, 0, 0}, 0.4f, Color::White(), {4, 0, 0})};
    ps->SetParticles(fast);
    Frame();
    ASSERT_EQ(pr->QuadCount(), 1u);
    const auto q = Quad(0);
    const glm::vec3 across = q[1] - q[0], along = q[3] - q[0];
    // Length: size * 2 + speed (4, after one frame of no drag) * 0.5.
    EXPECT_NEAR(glm::length(along), 0.4f * 2.0f + 4.0f * 0.5f, 1e-3f);
    // The edge may run with the velocity or against it, so only its axis counts and the sign is
    // dropped.
    EXPECT_NEAR(std::abs(glm::normalize(along).x), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(across), 0.4f, 1e-4f);
}

TEST_F(ParticleDrawTest, local_space_particles_follow_their_object_and_world_ones_stay) {
    Camera* cam = MakeCamera({0, 0, -10});
    for (ParticleSpace space : {ParticleSpace::Local, ParticleSpace::World}) {
        ParticleSystem* ps = System({3, 1, 0}, space);
        const Particle one[] = {At({1, 0, 0}, 1.0f, Color::White())};
        ps->SetParticles(one);
        pr->GetTransform()->SetLocalEulerAngles({0, 0, 90});   // local +X turns to world +Y
        Frame();
        const auto q = Quad(0);
        const glm::vec3 centre = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
        // Local: (1, 0, 0) turned by 90 degrees is (0, 1, 0), plus the object's (3, 1, 0) gives
        // (3, 2, 0). World: the given position holds, whatever the object does.
        const glm::vec3 expected = space == ParticleSpace::Local ? glm::vec3(3, 2, 0) : glm::vec3(1, 0, 0);
        EXPECT_NEAR(glm::distance(centre, expected), 0.0f, 1e-4f) << "space " << int(space);
        // Still facing the camera whatever the object's rotation.
        EXPECT_NEAR(glm::dot(glm::normalize(q[1] - q[0]), cam->GetTransform()->Forward()), 0.0f, 1e-4f);
        // The next pass makes a new object, so this one is switched off to leave one active system
        // at a time.
        pr->Owner()->SetActive(false);
    }
}

TEST_F(ParticleDrawTest, size_and_alpha_follow_the_lifetime_curves) {
    MakeCamera({0, 0, -8});
    ParticleSystem* ps = System({0, 0, 0});
    // Both curves run over the used share of the lifetime, 0 to 1. At a quarter, size is 1 + 0.25
    // * 2 = 1.5 and alpha is 1 - 0.25 = 0.75, which multiplies the start colour's 0.8 to 0.6.
    pr->sizeOverLifetime = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 3.0f);
    pr->alphaOverLifetime = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
    Particle p = At({0, 0, 0}, 1.0f, Color(1, 1, 1, 0.8f));
    p.startLifetime = 4.0f;
    // The frame takes off 1/60 second before the quads are built, leaving 3 of 4 seconds. Without
    // the extra 1/60 the age would be slightly past a quarter.
    p.remainingLifetime = 3.0f + 1.0f / 60.0f;   // a quarter through after this frame
    ps->SetParticles(std::span<const Particle>(&p, 1));
    Frame();
    const auto q = Quad(0);
    EXPECT_NEAR(glm::length(q[1] - q[0]), 1.5f, 1e-3f);
    EXPECT_NEAR(pr->GetMesh()->Vertices()[0].color.a, 0.8f * 0.75f, 1e-3f);
    // One frame later the curve asks for slightly more than 1.5, so the limit of 1.2 decides the
    // size.
    pr->maxParticleSize = 1.2f;
    Frame();
    EXPECT_NEAR(glm::length(Quad(0)[1] - Quad(0)[0]), 1.2f, 1e-4f);
}

TEST_F(ParticleDrawTest, a_running_system_reuses_its_mesh_storage_once_warm) {
    MakeCamera({0, 0, -12});
    SceneObject* o = Object("Sparkles");
    ParticleSystem* ps = o->AddComponent<ParticleSystem>();
    ps->rateOverTime = 120.0f;
    ps->startLifetime = FloatRange(0.5f, 1.0f);
    ps->startSpeed = FloatRange(1.0f, 3.0f);
    ps->shape = ParticleShape::Sphere;
    // At 120 particles a second living 0.5 to 1 second, about 90 are alive at once and hardly more
    // than 120. The limit of 200 is not what steadies the count.
    ps->maxParticles = 200;
    ps->Play();
    pr = o->AddComponent<ParticleRenderer>();
    for (int i = 0; i < 180; ++i) Frame();   // three seconds: the count has peaked
    const Mesh& mesh = *pr->GetMesh();
    // These raw pointers are kept only for comparison: a reallocation in a later frame would
    // normally change the address or the capacity.
    const Vertex* vdata = mesh.Vertices().data();
    const uint32_t* idata = mesh.Indices().data();
    const size_t vcap = mesh.Vertices().capacity(), icap = mesh.Indices().capacity();
    ASSERT_GT(pr->QuadCount(), 50u);
    size_t minCount = SIZE_MAX, maxCount = 0;
    for (int i = 0; i < 240; ++i) {
        Frame();
        minCount = std::min(minCount, pr->QuadCount());
        maxCount = std::max(maxCount, pr->QuadCount());
        ASSERT_EQ(mesh.Vertices().size(), pr->QuadCount() * 4);
        ASSERT_EQ(mesh.Indices().size(), pr->QuadCount() * 6);
    }
    // A constant count would make the storage checks below pass without proving anything, so it
    // must have both risen and fallen short of its peak.
    EXPECT_LT(minCount, maxCount) << "the live count moved, and the storage did not";
    EXPECT_EQ(mesh.Vertices().data(), vdata);
    EXPECT_EQ(mesh.Indices().data(), idata);
    EXPECT_EQ(mesh.Vertices().capacity(), vcap);
    EXPECT_EQ(mesh.Indices().capacity(), icap);
    // Every index is a valid quad corner of the live set.
    for (uint32_t i : mesh.Indices()) ASSERT_LT(i, mesh.Vertices().size());
}

TEST_F(ParticleDrawTest, a_system_with_no_live_particles_draws_nothing) {
    MakeCamera({0, 0, -8});
    ParticleSystem* ps = System({0, 0, 0});
    const Particle one[] = {At({0, 0, 0}, 1.0f, Color::White())};
    ps->SetParticles(one);
    Frame();
    EXPECT_EQ(pr->GetMeshRenderer()->GetMesh(), pr->GetMesh());
    // Only the difference between the two frames is checked, so other draw calls in the scene do
    // not matter.
    const int withParticle = renderer->Stats().drawCalls;
    ps->Clear();
    Frame();
    EXPECT_TRUE(pr->GetMesh()->Indices().empty());
    EXPECT_EQ(renderer->Stats().drawCalls, withParticle - 1);
    EXPECT_LE(Pixel(Screen(), kWidth / 2, kHeight / 2).Sum(), 3);
}

TEST_F(ParticleDrawTest, particles_bend_with_the_curved_world_and_fade_in_its_fog) {
    Camera* cam = MakeCamera({0, 2, 0});
    cam->fieldOfView = 70.0f;
    SceneObject* w = Object("World");
    auto* curve = w->AddComponent<CurvedWorld>();
    curve->curvature = {0.01f, 0.004f};
    curve->SetPivot(cam->GetTransform());
    ParticleSystem* ps = System({0, 0, 0});
    const glm::vec3 ahead(0, 2, 25);
    const Particle far[] = {At(ahead, 1.5f, Color(1, 1, 1))};
    ps->SetParticles(far);
    Frame();
    const glm::vec3 bent = curve->Bend(ahead);
    // The bend must exceed the particle's half-width of 0.75 by far, or the two pixel checks below
    // could land on the same quad.
    ASSERT_GT(glm::distance(bent, ahead), 3.0f);
    auto img = Screen();
    const glm::ivec2 drawn = PixelOf(*cam, bent), straight = PixelOf(*cam, ahead);
    EXPECT_GT(Pixel(img, drawn.x, drawn.y).Sum(), 500) << "drawn where the world bends it";
    EXPECT_LE(Pixel(img, straight.x, straight.y).Sum(), 3) << "not where it would be unbent";
    // Linear fog that ends before it: an additive particle gives no light at all.
    renderer->lighting.fogMode = FogMode::Linear;
    // The particle is 25 units ahead, well past the fog's end at 15, so it is fully fogged.
    renderer->lighting.fogStart = 5.0f;
    renderer->lighting.fogEnd = 15.0f;
    renderer->lighting.fogColor = Color(0, 0, 0);
    Frame();
    img = Screen();
    EXPECT_LE(Pixel(img, drawn.x, drawn.y).Sum(), 3);
    // An alpha particle there takes the fog's colour instead.
    renderer->lighting.fogColor = Color(0, 1, 0);
    // The blend mode changes after the renderer has already drawn, so the next frame has to pick
    // up the new mode rather than keep its first material.
    pr->blend = ParticleBlend::Alpha;
    Frame();
    const Rgb fogged = Pixel(Screen(), drawn.x, drawn.y);
    // The particle itself is white, so high green with low red shows that the fog has replaced its
    // colour and not merely tinted it.
    EXPECT_GT(fogged.g, 200);
    EXPECT_LT(fogged.r, 40);
}

TEST_F(ParticleDrawTest, a_missing_material_file_warns_once_and_falls_back_to_the_default) {
    MakeCamera({0, 0, -8});
    Log::Capture log;
    ParticleSystem* ps = System({0, 0, 0});
    pr->material = "Materials/NoSuchParticleMaterial";
    const Particle one[] = {At({0, 0, 0}, 1.0f, Color::White())};
    ps->SetParticles(one);
    Frame();
    Frame();
    // Two frames were drawn with the same bad name. A count of one shows that the failed lookup
    // does not warn again every frame.
    EXPECT_EQ(log.Count("NoSuchParticleMaterial"), 1u);
    ASSERT_NE(pr->GetMaterial(), nullptr);
    EXPECT_EQ(pr->GetMaterial()->GetShader()->Name(), "Kovalux/ParticlesAdditive");
    EXPECT_TRUE(pr->GetMaterial()->GetShader()->IsSupported());
    EXPECT_GT(Pixel(Screen(), kWidth / 2, kHeight / 2).Sum(), 600);
}

TEST_F(ParticleDrawTest, a_scene_file_sets_the_renderer_fields_by_name) {
    std::string error;
    // The two components share one object, which is how the renderer finds its particle system.
    // Enum fields are given by name and the curve as time and value pairs.
    const std::string text = R"({"name": "P", "objects": [{"name": "Fx", "components": [
        {"type": "ParticleSystem", "emissionEnabled": false},
        {"type": "ParticleRenderer", "renderMode": "StretchedBillboard", "blend": "Alpha", "lengthScale": 3,
         "sortingOrder": 4, "alphaOverLifetime": {"keys": [[0, 1], [1, 0]]}}]}]})";
    Log::Capture log;
    ASSERT_TRUE(SceneFile::LoadInto(*scene, text, "P.json", &error)) << error;
    ParticleRenderer* r = world.FindObjectOfType<ParticleRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->renderMode, ParticleRenderMode::StretchedBillboard);
    EXPECT_EQ(r->blend, ParticleBlend::Alpha);
    EXPECT_FLOAT_EQ(r->lengthScale, 3.0f);
    EXPECT_EQ(r->alphaOverLifetime.keys.size(), 2u);
    EXPECT_NE(r->GetParticleSystem(), nullptr);
    Frame();
    // The order is set on the particle renderer and must have reached the mesh renderer it draws
    // through by the end of the frame.
    EXPECT_EQ(r->GetMeshRenderer()->sortingOrder, 4);
    // The mesh renderer's own material instance (a render-queue change) is kept.
    const auto& own = r->GetMeshRenderer()->GetMaterial();
    own->SetRenderQueue(3100);
    Frame();
    // Assigning the default material again each frame would drop this instance and its queue of
    // 3100, so a further frame is run before looking.
    EXPECT_EQ(r->GetMeshRenderer()->SharedMaterial(), own);
    EXPECT_EQ(r->GetMeshRenderer()->SharedMaterial()->RenderQueue(), 3100);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

} // namespace
} // namespace kvx::test
