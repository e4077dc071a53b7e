/*
 * Prepares a world that renders off screen for tests, with helpers that build objects and cameras
 * in it and read pixels back. The constructor sets the content root and registers the component
 * types before it creates the scene. SetUp then borrows the shared context, sizes it and hands it
 * to the world's renderer, so the pixel helpers work only after it has succeeded.
 */
#include "extra_test_support.h"

#include "engine/animation/register_types.h"
#include "engine/core/resources.h"
#include "support/shared_context.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"

namespace kvx::test {

RenderContext* SharedContext(std::string* error) {
    return SharedOffscreenContext(ExtraRenderTest::kWidth, ExtraRenderTest::kHeight, error);
}

void RegisterAllRenderTypes() {
    RegisterRenderTypes();
    RegisterAnimationTypes();
    RegisterRenderExtraTypes();
}

ExtraRenderTest::ExtraRenderTest() {
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    RegisterAllRenderTypes();
    scene = world.CreateScene("Extra");
}

void ExtraRenderTest::SetUp() {
    std::string error;
    context = SharedContext(&error);
    ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
    context->MakeCurrent();
    context->Resize(kWidth, kHeight);
    renderer = &world.Module<Renderer>();
    renderer->SetContext(context);
}

void ExtraRenderTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the context may be null.
    // Restoring the size undoes a resize made by the test.
    if (context) context->Resize(kWidth, kHeight);
}

std::vector<uint8_t> ExtraRenderTest::Screen() {
    std::vector<uint8_t> px;
    EXPECT_TRUE(context->ReadScreenPixels(&px));
    return px;
}

Rgb ExtraRenderTest::Pixel(const std::vector<uint8_t>& img, int x, int y) const {
    const int w = context->Width();
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return {img[i], img[i + 1], img[i + 2]};
}

glm::ivec2 ExtraRenderTest::PixelOf(const Camera& cam, const glm::vec3& p) const {
    const glm::vec3 s = cam.WorldToScreenPoint(p);
    // Screen points count y upwards and image rows count downwards: at height 100, s.y = 0 becomes
    // row 99.
    return {int(s.x), context->Height() - 1 - int(s.y)};
}

SceneObject* ExtraRenderTest::Object(const std::string& name, const glm::vec3& position) {
    SceneObject* o = scene->CreateObject(name);
    o->GetTransform()->SetLocalPosition(position);
    return o;
}

Camera* ExtraRenderTest::MakeCamera(const glm::vec3& position, const Color& background) {
    SceneObject* o = Object("Camera", position);
    o->SetTag("MainCamera");
    Camera* c = o->AddComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = background;
    c->nearClip = 0.1f;
    c->farClip = 200.0f;
    return c;
}

} // namespace kvx::test
