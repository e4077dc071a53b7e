// The Showcase scene: every rendering feature at once (lit and fogged world
// shader variants on the curved track, see-through and additive materials,
// particles, a glTF model, a camera texture on a screen) with the UI over it.
// It must load without a single warning or error and draw a full picture;
// the frame is written to showcase.png in the build folder for people to look at.
#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/gltf_model.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/scene_render_settings.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "engine/ui/register_types.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/ui/text/label.h"
#include "extra_test_support.h"

namespace kvx::test {
namespace {

class ShowcaseTest : public ExtraRenderTest {
protected:
    static constexpr int kShotWidth = 1280;
    static constexpr int kShotHeight = 720;
    void SetUp() override {
        ExtraRenderTest::SetUp();
        RegisterUiTypes();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});
        context->Resize(kShotWidth, kShotHeight);
    }
    void TearDown() override {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        ExtraRenderTest::TearDown();
    }
};

TEST_F(ShowcaseTest, loads_without_a_warning_and_draws_a_full_lit_frame_with_ui) {
    Log::Capture log;
    ASSERT_GT(LoadInlineSprites(), 0) << "the generated sprite atlas (build the kvx_generated_sprites target)";
    Scene* s = world.LoadScene("Showcase");
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 30; ++i) Frame();
    for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // Every feature is there and live.
    auto* model = world.FindObjectOfType<ModelInstance>();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->Instance(), nullptr);
    EXPECT_GT(model->Model()->VertexCount(), 100u);
    std::vector<ParticleRenderer*> particles;
    world.FindObjectsOfType(particles);
    ASSERT_GE(particles.size(), 3u);
    std::set<ParticleBlend> blends;
    for (ParticleRenderer* p : particles) {
        EXPECT_GT(p->QuadCount(), 0u) << p->Owner()->Path();
        blends.insert(p->blend);
    }
    EXPECT_EQ(blends.size(), 2u) << "additive and alpha particles";
    auto* rtc = world.FindObjectOfType<RenderTextureCamera>();
    ASSERT_NE(rtc, nullptr);
    ASSERT_NE(rtc->Texture(), nullptr);
    EXPECT_TRUE(rtc->Texture()->IsCreated()) << "the monitor camera drew into its texture";
    EXPECT_EQ(renderer->lighting.fogMode, FogMode::ExponentialSquared);
    EXPECT_GE(renderer->Stats().cameras, 2);
    EXPECT_GT(renderer->Stats().drawCalls, 100);
    EXPECT_NE(world.FindObjectOfType<Canvas>(), nullptr);
    EXPECT_NE(world.FindObjectOfType<Button>(), nullptr);
    ASSERT_NE(world.FindObjectOfType<Toggle>(), nullptr);
    EXPECT_TRUE(world.FindObjectOfType<Toggle>()->IsOn());
    ASSERT_NE(world.FindObjectOfType<Slider>(), nullptr);
    EXPECT_NEAR(world.FindObjectOfType<Slider>()->NormalizedValue(), 0.62f, 1e-4f);
    std::vector<Image*> images;
    world.FindObjectsOfType(images);
    const bool partlyFilled = std::any_of(images.begin(), images.end(), [](const Image* i) {
        return i->type == ImageType::Filled && i->fillAmount > 0.0f && i->fillAmount < 1.0f;
    });
    EXPECT_TRUE(partlyFilled) << "the beat ring: an image filled part of the way";

    std::vector<uint8_t> img;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->CaptureScreen(&img, &w, &h));
    ASSERT_EQ(w, kShotWidth);
    const std::string file = std::string(KVX_TEST_BIN_DIR) + "/showcase.png";
    EXPECT_TRUE(WritePng(file, w, h, img.data())) << file;

    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return Rgb{img[i], img[i + 1], img[i + 2]};
    };
    // A full picture: many distinct colours, nothing left magenta by a missing shader,
    // and a dark, saturated mood (the sky at the top centre is dark).
    std::set<uint32_t> colours;
    size_t magenta = 0;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            const Rgb p = at(x, y);
            colours.insert(uint32_t(p.r >> 3) << 10 | uint32_t(p.g >> 3) << 5 | uint32_t(p.b >> 3));
            if (p.r == 255 && p.g == 0 && p.b == 255) ++magenta;
        }
    EXPECT_GT(colours.size(), 400u);
    EXPECT_EQ(magenta, 0u);
    EXPECT_LT(at(w / 2, 8).Sum(), 200);
    // The gem in the middle is bright.
    Camera* main = nullptr;
    std::vector<Camera*> cams;
    world.FindObjectsOfType(cams);
    for (Camera* c : cams)
        if (!c->TargetTexture()) main = c;
    ASSERT_NE(main, nullptr);
    const glm::vec3 gemAt = model->Instance()->GetTransform()->Position();
    const glm::vec3 sp = main->WorldToScreenPoint(gemAt);
    EXPECT_GT(at(int(sp.x), h - 1 - int(sp.y)).Sum(), 250);
    // The title's letters: magenta then cyan in the top-left corner.
    int pink = 0, cyan = 0;
    for (int y = 40; y < 130; ++y)
        for (int x = 40; x < 500; ++x) {
            const Rgb p = at(x, y);
            if (p.r > 200 && p.g < 120 && p.b > 160) ++pink;
            if (p.r < 140 && p.g > 200 && p.b > 200) ++cyan;
        }
    EXPECT_GT(pink, 300);
    EXPECT_GT(cyan, 300);
}

} // namespace
} // namespace kvx::test
