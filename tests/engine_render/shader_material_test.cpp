// Shaders found by name, their failures (a missing name, a file that does not
// compile), and material properties: defaults from the shader source,
// globals, clones, run-time shader swaps, render queues and material files.
#include "engine/core/log.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

// Vertex stage shared by the tests here that write their own shader files. It places the mesh with
// the object matrix first and the view-projection matrix second, and passes nothing on, so the
// fragment sources paired with it work from uniforms and constants alone.
constexpr const char* kPlainVertex = R"(in vec3 a_Position;
uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
void main() { gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0)); }
)";

// Find hands back an object even for an unknown name, with IsSupported false, and a material can
// still be made from it. Both lookups must give the same object and together log one warning, so
// the capture has to start before the first.
TEST_F(RenderTest, a_missing_shader_warns_once_with_its_name_and_draws_magenta) {
    Log::Capture log;
    auto a = Shader::Find("Kovalux/DoesNotExist");
    auto b = Shader::Find("Kovalux/DoesNotExist");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a->IsSupported());
    EXPECT_EQ(a->Name(), "Kovalux/DoesNotExist");
    EXPECT_EQ(log.Count(LogLevel::Warning, "Kovalux/DoesNotExist"), 1u);

    MakeCamera();
    MakeRenderer(Mesh::Box(), Material::Make(a), {0, 0, 5});
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 255));
    // A corner pixel the box does not cover stays black, which shows that the magenta comes from
    // drawing the mesh and not from clearing the whole screen.
    EXPECT_TRUE(Near(ScreenPixel(2, 2), 0, 0, 0));
}

TEST_F(RenderTest, a_shader_that_does_not_compile_names_its_file_and_line) {
    TempContent content;
    content.Write("shaders/Test/Broken.vert", kPlainVertex);
    // The undeclared name stands on the third line of this source, after the output declaration
    // and the opening of main, which is why the log is searched for "Broken.frag:3:" below.
    content.Write("shaders/Test/Broken.frag", "out vec4 o_Color;\nvoid main() {\n    o_Color = vec4(1.0) * undefinedThing;\n}\n");
    Log::Capture log;
    auto s = Shader::Find("Test/Broken");
    EXPECT_FALSE(s->IsSupported());
    EXPECT_EQ(log.Count(LogLevel::Error, "shaders/Test/Broken.frag:3:"), 1u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_EQ(log.Count(LogLevel::Error, "undefinedThing"), 1u);
    MakeCamera();
    MakeRenderer(Mesh::Box(), Material::Make(s), {0, 0, 5});
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 255));
}

TEST_F(RenderTest, an_error_inside_an_included_file_names_that_file) {
    TempContent content;
    content.Write("shaders/Test/inc.glsl", "float Helper() {\n  return missingValue;\n}\n");
    content.Write("shaders/Test/Inc.vert", kPlainVertex);
    content.Write("shaders/Test/Inc.frag", "out vec4 o_Color;\n#include \"Test/inc.glsl\"\nvoid main() { o_Color = vec4(Helper()); }\n");
    Log::Capture log;
    EXPECT_FALSE(Shader::Find("Test/Inc")->IsSupported());
    EXPECT_EQ(log.Count(LogLevel::Error, "shaders/Test/inc.glsl:2:"), 1u) << (log.Lines().empty() ? "" : log.Lines()[0]);
}

TEST_F(RenderTest, a_shader_beside_its_state_file_takes_blending_and_queue_from_it) {
    TempContent content;
    content.Write("shaders/Test/Glow.vert", kPlainVertex);
    content.Write("shaders/Test/Glow.frag", "out vec4 o_Color;\nuniform vec4 _Color = vec4(0.5, 0.0, 0.0, 1.0);\nvoid main() { o_Color = _Color; }\n");
    content.Write("shaders/Test/Glow.json", R"({"queue": 3100, "blend": "additive", "zwrite": false})");
    auto s = Shader::Find("Test/Glow");
    ASSERT_TRUE(s->IsSupported());
    EXPECT_EQ(s->RenderQueue(), 3100);
    EXPECT_EQ(s->State().blend, BlendMode::Additive);
    EXPECT_FALSE(s->State().zwrite);
    MakeCamera({0, 0, 0}, Color(0, 0, 0.5f));
    MakeRenderer(Mesh::Box(), Material::Make(s), {0, 0, 5});
    Frame();
    // Red 0.5 from the shader's default plus blue 0.5 from the clear colour gives (0.5, 0, 0.5),
    // or about 128 in each of the two. Plain replacement would leave blue at 0.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 128, 0, 128));   // added to the background
}

TEST_F(RenderTest, every_kovalux_shader_compiles) {
    Log::Capture log;
    for (const char* name : {"Kovalux/World", "Kovalux/World_Cheap", "Kovalux/Unlit", "Kovalux/Transparent",
                             "Kovalux/Additive", "Kovalux/UI", "Kovalux/Skybox", "Hidden/Blit"})
        EXPECT_TRUE(Shader::Find(name)->IsSupported()) << name;
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_EQ(Shader::Find("Kovalux/Transparent")->RenderQueue(), RenderQueue::Transparent);
    EXPECT_EQ(Shader::Find("Kovalux/World")->RenderQueue(), RenderQueue::Geometry);
}

TEST_F(RenderTest, material_reads_fall_back_to_the_defaults_written_in_the_shader) {
    auto m = Material::Make("Kovalux/World");
    EXPECT_EQ(m->GetColor("_Color"), Color::White());
    EXPECT_EQ(m->GetColor("_Tint"), Color::White());
    EXPECT_FLOAT_EQ(m->GetFloat("_Opacity"), 1.0f);
    EXPECT_FLOAT_EQ(m->GetFloat("_Invert"), 0.0f);
    EXPECT_TRUE(m->HasProperty("_BeatStrength"));
    EXPECT_FALSE(Material::Make("Kovalux/World_Cheap")->HasProperty("_BeatStrength"));
    m->SetFloat("_Invert", 1.0f);
    m->SetColor("_RimColor", Color(0.1f, 0.2f, 0.3f, 0.4f));
    m->SetVector("_Custom", {1, 2, 3, 4});
    EXPECT_FLOAT_EQ(m->GetFloat("_Invert"), 1.0f);
    EXPECT_EQ(m->GetColor("_RimColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m->GetVector("_Custom"), glm::vec4(1, 2, 3, 4));
    EXPECT_TRUE(m->HasProperty("_Custom"));
}

TEST_F(RenderTest, a_clone_starts_equal_and_then_changes_alone) {
    auto shared = Solid(Color(1, 0, 0));
    MakeCamera();
    MeshRenderer* a = MakeRenderer(Mesh::Box(), shared, {-1.5f, 0, 5});
    MeshRenderer* b = MakeRenderer(Mesh::Box(), shared, {1.5f, 0, 5});
    // GetMaterial gives this renderer its own copy of the shared material, and later calls return
    // that copy. Renderer a is asked only through SharedMaterial, which must still be the original
    // after b has split off.
    const auto& own = b->GetMaterial();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->GetColor("_Color"), Color(1, 0, 0));
    own->SetColor("_Color", Color(0, 1, 0));
    EXPECT_EQ(shared->GetColor("_Color"), Color(1, 0, 0));
    EXPECT_EQ(a->SharedMaterial(), shared);
    EXPECT_EQ(b->GetMaterial(), own);   // the same instance from then on
    Frame();
    auto img = Screen();
    const Rgba left = PixelAt(img, kWidth, kWidth / 2 - 25, kHeight / 2);
    const Rgba right = PixelAt(img, kWidth, kWidth / 2 + 25, kHeight / 2);
    EXPECT_TRUE(Near(left, 255, 0, 0));
    EXPECT_TRUE(Near(right, 0, 255, 0));
}

TEST_F(RenderTest, a_global_value_reaches_materials_that_do_not_set_their_own) {
    TempContent content;
    content.Write("shaders/Test/Global.vert", kPlainVertex);
    content.Write("shaders/Test/Global.frag", "out vec4 o_Color;\nuniform vec4 _TestGlobal;\nvoid main() { o_Color = _TestGlobal; }\n");
    MakeCamera();
    auto m = Material::Make("Test/Global");
    MakeRenderer(Mesh::Box(), m, {0, 0, 5});
    // The global is set after the material and renderer exist and still has to show, so its value
    // must be taken up when drawing and not fixed when the material is made.
    Material::SetGlobalColor("_TestGlobal", Color(0, 0, 1));
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 255));
    m->SetColor("_TestGlobal", Color(0, 1, 0));   // its own value wins
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 255, 0));
}

TEST_F(RenderTest, swapping_the_shader_at_run_time_changes_the_drawing_and_keeps_the_values) {
    MakeCamera();
    auto m = Material::Make("Kovalux/Unlit");
    m->SetColor("_Color", Color(1, 0, 0));
    MakeRenderer(Mesh::Box(), m, {0, 0, 5});
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
    m->SetShader(Shader::Find("Kovalux/Additive"));
    m->SetFloat("_Opacity", 0.5f);
    Frame();
    // Red 1 scaled by opacity 0.5 and added to the black background gives about 128. That the
    // colour is still red shows _Color survived SetShader.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 128, 0, 0));
    EXPECT_EQ(m->RenderQueue(), RenderQueue::Transparent);
    m->SetRenderQueue(1500);
    EXPECT_EQ(m->RenderQueue(), 1500);
    // A queue set on the material overrides the shader's, and -1 removes the override, so the
    // answer falls back to the queue of the current shader.
    m->SetRenderQueue(-1);
    EXPECT_EQ(m->RenderQueue(), RenderQueue::Transparent);
}

TEST_F(RenderTest, a_material_file_names_its_shader_and_values_and_is_shared_by_path) {
    TempContent content;
    // The three-number _Color reads back with alpha 1, as does the six-digit hex _Tint. The queue
    // 2100 is reported by the material in place of its shader's.
    content.Write("Materials/Test/Red.json",
                  R"({"shader": "Kovalux/Unlit", "queue": 2100, "properties": {"_Color": [1, 0, 0], "_Opacity": 0.5, "_Tint": "#00FF00"}})");
    auto m = Material::Load("Materials/Test/Red");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, Material::Load("Materials/Test/Red"));
    EXPECT_EQ(m->GetShader()->Name(), "Kovalux/Unlit");
    EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(m->GetFloat("_Opacity"), 0.5f);
    EXPECT_EQ(m->GetColor("_Tint"), Color(0, 1, 0, 1));
    EXPECT_EQ(m->RenderQueue(), 2100);
    Material::ClearCache();
    Log::Capture log;
    // A missing material file gives null and one error, unlike a missing shader, for which Find
    // returns an unsupported object that can still be drawn with.
    EXPECT_EQ(Material::Load("Materials/Test/Missing"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "Materials/Test/Missing"), 1u);
}

TEST(ShaderProperties, ids_are_stable_and_map_back_to_their_names) {
    const int a = Shader::PropertyToId("_SomeProperty");
    // The test compares ids with each other and never with a fixed number, so it holds whatever
    // names were registered earlier.
    EXPECT_EQ(Shader::PropertyToId("_SomeProperty"), a);
    EXPECT_NE(Shader::PropertyToId("_OtherProperty"), a);
    EXPECT_EQ(Shader::IdToProperty(a), "_SomeProperty");
}

} // namespace
} // namespace kvx::test
