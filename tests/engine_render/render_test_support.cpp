#include "render_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/render/texture.h"

namespace kvx::test {

namespace {
std::filesystem::path ReferenceDir() { return std::filesystem::path(__FILE__).parent_path() / "reference"; }
} // namespace

TempContent::TempContent() {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("kvx_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir / "shaders");
    Resources::SetRoots({dir.string(), KVX_TEST_CONTENT_DIR});
}

TempContent::~TempContent() {
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void TempContent::Write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((dir / relative).parent_path());
    std::ofstream(dir / relative, std::ios::binary) << text;
}

RenderContext* SharedContext(std::string* error) {
    static std::unique_ptr<RenderContext> ctx;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        ctx = CreateOffscreenContext(RenderTest::kWidth, RenderTest::kHeight, &failure);
    }
    if (error) *error = failure;
    return ctx.get();
}

::testing::AssertionResult MatchesReference(const std::string& name, const std::vector<uint8_t>& rgba, int width,
                                            int height, int channelTolerance, double badFraction) {
    const std::filesystem::path file = ReferenceDir() / (name + ".png");
    if (const char* update = std::getenv("KVX_UPDATE_REFERENCES"); update && *update && std::string(update) != "0") {
        std::filesystem::create_directories(ReferenceDir());
        if (!WritePng(file.string(), width, height, rgba.data()))
            return ::testing::AssertionFailure() << "cannot write " << file;
        return ::testing::AssertionSuccess() << "rewrote " << file;
    }
    int rw = 0, rh = 0;
    std::vector<uint8_t> ref;
    if (!ReadPng(file.string(), &rw, &rh, &ref))
        return ::testing::AssertionFailure() << "no reference image " << name
                                             << ".png; run once with KVX_UPDATE_REFERENCES=1 and look at it";
    if (rw != width || rh != height)
        return ::testing::AssertionFailure() << name << ": size " << width << "x" << height << ", reference " << rw
                                             << "x" << rh;
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i < ref.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ref[i + c]) - int(rgba[i + c])));
        worst = std::max(worst, d);
        if (d > channelTolerance) ++bad;
    }
    const size_t allowed = size_t(badFraction * double(width) * double(height));
    if (bad > allowed) {
        const std::string actual = std::string(KVX_TEST_BIN_DIR) + "/" + name + ".actual.png";
        WritePng(actual, width, height, rgba.data());
        return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << channelTolerance
                                             << " (allowed " << allowed << ", worst " << worst << "); this run is in "
                                             << actual;
    }
    return ::testing::AssertionSuccess();
}

RenderTest::RenderTest() {
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    scene = world.CreateScene("Render");
}

RenderTest::~RenderTest() {
    if (context) context->Resize(kWidth, kHeight);
}

void RenderTest::SetUp() {
    std::string error;
    context = SharedContext(&error);
    ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
    context->MakeCurrent();
    context->Resize(kWidth, kHeight);
    renderer = &world.Module<Renderer>();
    renderer->SetContext(context);
}

std::vector<uint8_t> RenderTest::Screen() {
    std::vector<uint8_t> px;
    EXPECT_TRUE(context->ReadScreenPixels(&px));
    return px;
}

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
    c->farClip = 200.0f;
    return c;
}

MeshRenderer* RenderTest::MakeRenderer(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material,
                                       const glm::vec3& position, const glm::vec3& scale) {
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
