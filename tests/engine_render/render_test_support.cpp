/*
 * Sets up and tears down what a render test needs: content roots, a world with one scene, and the
 * shared off-screen context at a fixed size. The constructor prepares the roots and the scene,
 * then SetUp attaches the context to the world's renderer, which must happen before a frame is
 * drawn or the screen read. The object builders fill the scene, and the read helpers copy the
 * screen back as bytes. Content roots and the context outlive a single test, so both are put back
 * to known values.
 */
#include "render_test_support.h"
#include "support/reference_image.h"
#include "support/shared_context.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/render/texture.h"

namespace kvx::test {

namespace {
std::filesystem::path ReferenceDir() { return std::filesystem::path(KVX_TEST_SOURCE_DIR) / "reference"; }
} // namespace

TempContent::TempContent() {
    static int counter = 0;
    // The process id separates parallel runs and the counter separates instances within one run,
    // as in kvx_render_4321_0 and then kvx_render_4321_1.
    dir = std::filesystem::temp_directory_path() /
          ("kvx_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir / "shaders");
    Resources::SetRoots({dir.string(), KVX_TEST_CONTENT_DIR});
}

TempContent::~TempContent() {
    // The roots are switched back first, so they never name a directory that is already deleted.
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor,
    // where an escaping exception would end the program.
    std::filesystem::remove_all(dir, ec);
}

void TempContent::Write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((dir / relative).parent_path());
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(dir / relative, std::ios::binary) << text;
}

RenderContext* SharedContext(std::string* error) {
    return SharedOffscreenContext(RenderTest::kWidth, RenderTest::kHeight, error);
}

::testing::AssertionResult MatchesReference(const std::string& name, const std::vector<uint8_t>& rgba, int width,
                                            int height, int channelTolerance, double badFraction) {
    return MatchesReferenceImage(ReferenceDir(), name, rgba, width, height, channelTolerance, badFraction);
}

RenderTest::RenderTest() {
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    scene = world.CreateScene("Render");
}

RenderTest::~RenderTest() {
    // The context is null when SetUp failed to get one. Otherwise a test that resized it hands it
    // on at 160 by 120.
    if (context) context->Resize(kWidth, kHeight);
}

void RenderTest::SetUp() {
    std::string error;
    context = SharedContext(&error);
    // A fatal failure here returns from SetUp, and GoogleTest then skips the test body, so no test
    // runs with a null renderer.
    ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
    context->MakeCurrent();
    context->Resize(kWidth, kHeight);
    renderer = &world.Module<Renderer>();
    renderer->SetContext(context);
}

std::vector<uint8_t> RenderTest::Screen() {
    std::vector<uint8_t> px;
    // GoogleTest's ASSERT macros need a void function, so this one uses EXPECT and still returns
    // the buffer.
    EXPECT_TRUE(context->ReadScreenPixels(&px));
    return px;
}

// Each call reads the whole screen; a test that checks several pixels of one frame can keep a
// Screen() result instead.
Rgba RenderTest::ScreenPixel(int x, int y) { return PixelAt(Screen(), context->Width(), x, y); }

SceneObject* RenderTest::Object(const std::string& name, const glm::vec3& position) {
    SceneObject* o = scene->CreateObject(name);
    o->GetTransform()->SetLocalPosition(position);
    return o;
}

Camera* RenderTest::MakeCamera(const glm::vec3& position, const Color& background) {
    Camera* c = Object("Camera", position)->AddComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = background;
    c->nearClip = 0.1f;
    // Tests rely on this range: a box at 50 is drawn, while one at 500 is culled.
    c->farClip = 200.0f;
    return c;
}

MeshRenderer* RenderTest::MakeRenderer(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material,
                                       const glm::vec3& position, const glm::vec3& scale) {
    // A null mesh is accepted, and the object then takes a fixed name.
    SceneObject* o = Object(mesh ? mesh->Name() : std::string("Mesh"), position);
    o->GetTransform()->SetLocalScale(scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->SetMesh(mesh);
    r->SetSharedMaterial(material);
    return r;
}

std::shared_ptr<Material> RenderTest::Solid(const Color& c) {
    auto m = Material::Make("Kovalux/Unlit");
    m->SetColor("_Color", c);
    return m;
}

} // namespace kvx::test
