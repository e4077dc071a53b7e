// Procedural meshes: sizes, outward normals that agree with the winding,
// closed surfaces, bounds through transforms; and the scene-file fields of
// the render components.
#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/render/curved_world.h"
#include "engine/render/register_types.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

// One row of the table the tests below walk through. make is a plain function pointer, so the
// lambdas in the table must not capture anything.
struct PrimitiveCase {
    const char* name;
    std::shared_ptr<Mesh> (*make)();
    glm::vec3 size;   // bounding box
};

// Sizes are full widths, worked out from the arguments. The torus is 2 * (1 + 0.25) = 2.5 across
// and 0.5 high; the capsule's 3 includes its round caps; the hexagon of radius 1 has corners on
// the x axis, so it is 2 wide but 2 * sin(60°), about 1.73, deep.
const PrimitiveCase kPrimitives[] = {
    {"box", [] { return Mesh::Box({2, 1, 3}); }, {2, 1, 3}},
    {"bevelled box", [] { return Mesh::BevelledBox({2, 1, 3}, 0.2f, 3); }, {2, 1, 3}},
    {"cylinder", [] { return Mesh::Cylinder(0.5f, 2.0f, 16); }, {1, 2, 1}},
    {"hexagonal prism", [] { return Mesh::HexPrism(1.0f, 0.5f); }, {2, 0.5f, 2 * std::sin(3.14159265f / 3)}},
    {"sphere", [] { return Mesh::Sphere(1.0f, 24, 16); }, {2, 2, 2}},
    {"capsule", [] { return Mesh::Capsule(0.5f, 3.0f, 16); }, {1, 3, 1}},
    {"cone", [] { return Mesh::Cone(0.5f, 1.0f, 16); }, {1, 1, 1}},
    {"torus", [] { return Mesh::Torus(1.0f, 0.25f, 32, 12); }, {2.5f, 0.5f, 2.5f}},
};

TEST(Primitives, span_their_sizes_and_face_outwards_with_matching_winding) {
    for (const auto& c : kPrimitives) {
        SCOPED_TRACE(c.name);
        auto m = c.make();
        ASSERT_GT(m->TriangleCount(), 0u);
        const Bounds b = m->LocalBounds();
        // Extents are half sizes, hence the doubling; a failure prints the axis, 0 to 2.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.extents[i] * 2.0f, c.size[i], 0.02f) << i;
        // The shapes are centred on the origin, which the outward test below relies on.
        EXPECT_NEAR(glm::length(b.center), 0.0f, 1e-4f);
        const auto& v = m->Vertices();
        const auto& idx = m->Indices();
        int against = 0;
        for (size_t i = 0; i < idx.size(); i += 3) {
            const Vertex &a = v[idx[i]], &p = v[idx[i + 1]], &q = v[idx[i + 2]];
            // The cross product follows the winding of the triangle, and its length is twice the
            // area.
            glm::vec3 n = glm::cross(p.position - a.position, q.position - a.position);
            // A triangle with no area has no direction to compare, so it is left out.
            if (glm::length(n) < 1e-8f) continue;
            // The sum of the three vertex normals stands for the side the face should show. A
            // negative dot product means winding and shading disagree, and adds 1.
            against += glm::dot(n, a.normal + p.normal + q.normal) < 0.0f;
        }
        EXPECT_EQ(against, 0);
        for (const Vertex& x : v) EXPECT_NEAR(glm::length(x.normal), 1.0f, 1e-3f);
    }
}

TEST(Primitives, convex_ones_have_normals_pointing_away_from_their_centre) {
    for (const auto& c : kPrimitives) {
        // On the inner side of the ring the normals point towards the centre: at (0.75, 0, 0) the
        // normal is (-1, 0, 0) and the dot product -0.75, which is right for a torus but fails
        // this check.
        if (std::string(c.name) == "torus") continue;
        SCOPED_TRACE(c.name);
        auto m = c.make();
        for (const Vertex& x : m->Vertices()) {
            if (glm::length(x.position) > 1e-4f) {
                // From a centre at the origin the position itself is the outward direction. The
                // small slack admits a normal at right angles to it that rounding has tipped below
                // zero.
                EXPECT_GT(glm::dot(x.normal, x.position), -1e-4f);
            }
        }
    }
}

TEST(Primitives, closed_ones_share_every_edge_between_two_triangles) {
    // Welded by position: each undirected edge of a closed surface is used exactly twice.
    for (const auto& c : kPrimitives) {
        SCOPED_TRACE(c.name);
        auto m = c.make();
        // Positions are rounded to a ten-thousandth, so 0.5 becomes 5000. Vertices that are split
        // at a hard edge to carry different normals get the same key and count as one point.
        auto key = [](const glm::vec3& p) {
            return std::tuple<long, long, long>(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
        };
        std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
        const auto& v = m->Vertices();
        const auto& idx = m->Indices();
        for (size_t i = 0; i < idx.size(); i += 3)
            for (int e = 0; e < 3; ++e) {
                // The remainder closes the triangle: corners 0-1, 1-2 and then 2-0.
                auto a = key(v[idx[i + e]].position), b = key(v[idx[i + (e + 1) % 3]].position);
                // Both ends weld to one point, as where a ring shrinks to a pole; that is no edge
                // of the surface.
                if (a == b) continue;
                // Neighbouring triangles run along their common edge in opposite directions;
                // putting the smaller end first gives both the same key.
                edges[std::minmax(a, b)]++;
            }
        int open = 0;
        // A count of 1 is a hole's rim and 3 or more means surfaces that overlap or branch.
        for (const auto& [edge, count] : edges) open += count != 2;
        EXPECT_EQ(open, 0);
    }
}

TEST(Primitives, a_quad_faces_a_default_camera_and_a_plane_faces_up) {
    auto quad = Mesh::Quad(2, 1);
    // Towards -Z, because an unrotated camera looks along +Z and would otherwise see the back.
    for (const Vertex& x : quad->Vertices()) EXPECT_EQ(x.normal, glm::vec3(0, 0, -1));
    auto plane = Mesh::Plane(4, 4, 3);
    // Three segments a side make 3 * 3 cells of two triangles each.
    EXPECT_EQ(plane->TriangleCount(), 18u);
    for (const Vertex& x : plane->Vertices()) EXPECT_EQ(x.normal, glm::vec3(0, 1, 0));
}

TEST(Primitives, named_primitives_are_shared_and_an_unknown_name_warns) {
    std::string error;
    SharedContext(&error);
    // The pointers are compared, not the shapes: both callers hold one mesh, so editing its
    // vertices would change it for both.
    EXPECT_EQ(Mesh::Primitive("sphere"), Mesh::Primitive("sphere"));
    Log::Capture log;
    EXPECT_EQ(Mesh::Primitive("dodecahedron"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "dodecahedron"), 1u);
}

TEST(MeshBounds, follow_rotation_and_scale) {
    Bounds b{{1, 0, 0}, {1, 0.5f, 0.25f}};
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));
    // glm multiplies on the right, so the scale acts first and the rotation second. The centre (1,
    // 0, 0) becomes (2, 0, 0) and then (0, 0, -2); the extents (1, 0.5, 0.25) double to (2, 1,
    // 0.5) and swap x with z.
    m = glm::scale(m, glm::vec3(2.0f));
    Bounds t = b.Transformed(m);
    EXPECT_NEAR(t.center.z, -2.0f, 1e-5f);
    EXPECT_NEAR(t.extents.x, 0.5f, 1e-5f);
    EXPECT_NEAR(t.extents.z, 2.0f, 1e-5f);
}

TEST_F(RenderTest, changed_mesh_data_is_uploaded_and_bounds_follow) {
    MakeCamera();
    auto m = Mesh::Quad(1, 1);
    MeshRenderer* r = MakeRenderer(m, Solid(Color(1, 0, 0)), {0, 0, 5});
    // This frame puts the original vertices to use; without it the next frame would be the first
    // upload and would prove nothing about changes.
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
    for (Vertex& v : m->EditVertices()) v.position.x += 3.0f;   // off to the right
    // Must follow the edit: the bounds read below and the next frame's picture both have to
    // reflect the moved vertices.
    m->MarkChanged();
    EXPECT_NEAR(r->WorldBounds().center.x, 3.0f, 1e-5f);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 0));
}

TEST_F(RenderTest, a_scene_file_sets_cameras_renderers_and_the_curved_world_by_field) {
    // The text names its components by type, so the types have to be known before it is loaded.
    RegisterRenderTypes();
    const std::string text = R"({"name": "Fields", "objects": [
      {"name": "Cam", "position": [0, 0, -5], "components": [{"type": "Camera", "fieldOfView": 40, "depth": 3,
        "clearFlags": "SolidColor", "backgroundColor": [0, 0, 1], "viewportRect": [0, 0, 0.5, 1], "cullingMask": 5,
        "depthTextureMode": "None", "orthographic": false}]},
      {"name": "Tile", "components": [{"type": "MeshRenderer", "mesh": "box", "sortingOrder": 2}]},
      {"name": "Bend", "components": [{"type": "CurvedWorld", "pivot": "Cam", "curvature": [0.1, 0.2]}]}]})";
    std::string error;
    Scene* s = world.CreateScene("Fields");
    ASSERT_TRUE(SceneFile::LoadInto(*s, text, "fields.json", &error)) << error;
    auto* cam = world.Find("Cam")->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40.0f);
    EXPECT_FLOAT_EQ(cam->depth, 3.0f);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->cullingMask, 5);
    EXPECT_EQ(cam->viewportRect, glm::vec4(0, 0, 0.5f, 1));
    auto* tile = world.Find("Tile")->GetComponent<MeshRenderer>();
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->GetMesh(), nullptr);
    EXPECT_EQ(tile->sortingOrder, 2);
    auto* bend = world.Find("Bend")->GetComponent<CurvedWorld>();
    ASSERT_NE(bend, nullptr);
    // The file gives the pivot as an object's name; after loading it has become that object's
    // transform.
    EXPECT_EQ(bend->Pivot(), cam->GetTransform());
    EXPECT_EQ(bend->curvature, glm::vec2(0.1f, 0.2f));
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

TEST(NoRenderContext, scenes_with_renderers_load_quietly_and_draw_once_a_context_exists) {
    // A world without a context, as with --no-render: nothing to log, nothing drawn.
    RenderContext* ctx = nullptr;
    {
        std::string error;
        ctx = SharedContext(&error);
        ASSERT_NE(ctx, nullptr) << error;
    }
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    Log::Capture log;
    // An earlier test may have built this shader with a context; a cached copy would hide the case
    // under test.
    Shader::ClearCache();
    World world;
    Scene* scene = world.CreateScene("Headless");
    // No context is current while the material is made.
    struct Detach {
        RenderContext* c;
        explicit Detach(RenderContext* ctx) : c(ctx) { c->ReleaseCurrent(); }
        // Done in the destructor so that a failed ASSERT, which returns from the test at once,
        // still gives the shared context back to the tests that follow.
        ~Detach() { c->MakeCurrent(); }
    };
    // Declared outside the block because the same material, not a new one, has to draw once the
    // context is back.
    std::shared_ptr<Material> m;
    {
        Detach detach(ctx);
        ASSERT_EQ(RenderContext::Current(), nullptr);
        m = Material::Make("Kovalux/Unlit");
        // Without a context the material still has a shader object to ask; it merely reports that
        // it cannot be used yet.
        EXPECT_FALSE(m->GetShader()->IsSupported());
        auto* r = scene->CreateObject("Tile")->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Box());
        r->SetSharedMaterial(m);
        // The world steps with a renderer component in it although the Renderer has been given no
        // context.
        world.Step(0.02f, 0.02);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // With the context back the same material finds its shader and draws.
    m->SetColor("_Color", Color(0, 1, 0));
    auto* cam = scene->CreateObject("Camera")->AddComponent<Camera>();
    // Three units back from the box at the origin, looking along +Z, so the box covers the centre
    // of the picture.
    cam->GetTransform()->SetLocalPosition({0, 0, -3});
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color::Black();
    world.Module<Renderer>().SetContext(ctx);
    world.Step(0.02f, 0.02);
    EXPECT_TRUE(m->GetShader()->IsSupported());
    std::vector<uint8_t> px;
    ASSERT_TRUE(ctx->ReadScreenPixels(&px));
    EXPECT_TRUE(Near(PixelAt(px, ctx->Width(), ctx->Width() / 2, ctx->Height() / 2), 0, 255, 0));
}

} // namespace
} // namespace kvx::test
