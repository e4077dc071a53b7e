// Canvases and the immediate-mode GUI drawn for real, off-screen, compared
// with an expected image worked out from the same rectangles: a per-channel
// tolerance, and a small share of pixels allowed to differ along edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/render_context.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "support/shared_context.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gui.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_types.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace kvx {
namespace {

constexpr int kW = 160, kH = 120;

using Expected = std::function<Color(float x, float y)>;   // pixel centre, y down

// Fails when more than maxBadFraction of the pixels differ by more than
// tolerance (0..255) in any channel; writes the image it got next to the tests.
::testing::AssertionResult MatchesExpected(const std::vector<uint8_t>& rgba, const Expected& expected,
                                           const std::string& name, int tolerance = 8, double maxBadFraction = 0.02) {
    if (rgba.size() != size_t(kW) * kH * 4) return ::testing::AssertionFailure() << name << ": wrong image size";
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Color e = expected(float(x) + 0.5f, float(y) + 0.5f);
            const int want[3] = {int(std::lround(e.r * 255)), int(std::lround(e.g * 255)), int(std::lround(e.b * 255))};
            const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - want[c]) > tolerance) {
                    ++bad;
                    break;
                }
        }
    if (double(bad) > maxBadFraction * kW * kH) {
        const std::string file = std::string(KVX_TEST_BIN_DIR) + "/" + name + ".actual.png";
        WritePng(file, kW, kH, rgba.data());
        return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ; the image is in " << file;
    }
    return ::testing::AssertionSuccess();
}

bool In(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

// Draws a box from the GUI pass.
class BoxOverlay : public Component {
public:
    void OnGui() override { Gui::Box({0, 0, 20, 20}, {1, 1, 1, 1}); }
};

class UiRender : public ::testing::Test {
protected:
    // One context for the whole binary: shaders and materials are cached per
    // process, so a second context would draw with another context's programs.
    static RenderContext* Context(std::string* error) { return test::SharedOffscreenContext(kW, kH, error); }
    void SetUp() override {
        std::string error;
        context = Context(&error);
        ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
        context->MakeCurrent();
        context->Resize(kW, kH);
        Resources::SetRoots({std::string(KVX_TEST_BIN_DIR) + "/content", KVX_TEST_CONTENT_DIR});
        RegisterUiTypes();
        world = std::make_unique<World>();
        world->Module<Input>().SetScreenSize(kW, kH);
        world->Module<Renderer>().SetContext(context);
        scene = world->CreateScene("Ui");
        auto* cam = scene->CreateObject("Camera")->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::Black();
        SceneObject* root = scene->CreateObject("Canvas");
        root->AddComponent<RectTransform>();
        canvas = root->AddComponent<Canvas>();
    }
    void TearDown() override {
        if (world) world->Module<Renderer>().SetContext(nullptr);
        scene = nullptr;
        world.reset();
    }
    Image* AddImage(SceneObject* parent, glm::vec2 anchorMin, glm::vec2 anchorMax, const Color& color) {
        SceneObject* o = parent->CreateChild("Image");
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->sizeDelta = {0, 0};
        Image* img = o->AddComponent<Image>();
        img->color = color;
        return img;
    }
    std::vector<uint8_t> RenderFrame() {
        world->Step(1.0f / 60.0f, 1.0 / 60.0);
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(context->ReadScreenPixels(&rgba));
        return rgba;
    }

    RenderContext* context = nullptr;
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(UiRender, ImagesAndFillsDrawWhereTheirRectsAre) {
    SceneObject* root = canvas->Owner();
    AddImage(root, {0, 0}, {0.5f, 1}, {1, 0, 0, 1});                          // left half red
    Image* bar = AddImage(root, {0.5f, 0.5f}, {1, 1}, {0, 1, 0, 1});          // top-right quarter: half a green bar
    bar->type = ImageType::Filled;
    bar->fillMethod = FillMethod::Horizontal;
    bar->fillAmount = 0.5f;
    Image* pie = AddImage(root, {0.5f, 0}, {1, 0.5f}, {0, 0, 1, 1});          // bottom-right quarter: a blue quadrant
    pie->type = ImageType::Filled;
    pie->fillMethod = FillMethod::Radial360;
    pie->fillOrigin = 2;
    pie->fillAmount = 0.25f;
    AddImage(root, {0, 0}, {0.25f, 0.25f}, {1, 1, 0, 1});    // over the red, bottom-left

    const Expected expected = [](float x, float y) {
        if (In(x, y, 0, 90, 40, 120)) return Color{1, 1, 0, 1};
        if (x < 80) return Color{1, 0, 0, 1};
        if (In(x, y, 80, 0, 120, 60)) return Color{0, 1, 0, 1};
        if (In(x, y, 120, 60, 160, 90)) return Color{0, 0, 1, 1};
        return Color{0, 0, 0, 1};
    };
    EXPECT_TRUE(MatchesExpected(RenderFrame(), expected, "ui_images_and_fills"));
}

TEST_F(UiRender, AButtonShowsItsPressedTintAndTheGuiPassDrawsOnTop) {
    SceneObject* root = canvas->Owner();
    Image* img = AddImage(root, {0, 0}, {1, 1}, {1, 1, 1, 1});
    Button* b = img->Owner()->AddComponent<Button>();
    b->colors.disabledColor = {0, 0, 1, 1};
    b->colors.fadeDuration = 0.0f;
    b->interactable = false;
    scene->CreateObject("Overlay")->AddComponent<BoxOverlay>();
    const Expected expected = [](float x, float y) {
        if (In(x, y, 0, 0, 20, 20)) return Color{1, 1, 1, 1};
        return Color{0, 0, 1, 1};
    };
    RenderFrame();   // the tint follows the state in the frame's update
    EXPECT_TRUE(MatchesExpected(RenderFrame(), expected, "ui_disabled_button_and_gui_box"));
}

TEST_F(UiRender, ACameraCanvasDrawsIntoItsCamerasTextureAtTheTexturesSize) {
    // The card: 80 x 60, a camera that renders only into it, a canvas that follows that camera.
    auto card = RenderTexture::Make(80, 60);
    SceneObject* camObject = scene->CreateObject("CardCamera");
    auto* cam = camObject->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 1, 1};
    cam->depth = 5;
    cam->SetTargetTexture(card);
    canvas->SetEnabled(false);
    canvas->renderMode = CanvasRenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    canvas->SetEnabled(true);
    AddImage(canvas->Owner(), {0, 0}, {0.5f, 1}, {1, 0, 0, 1});   // the card's left half

    const std::vector<uint8_t> screen = RenderFrame();
    EXPECT_TRUE(MatchesExpected(screen, [](float, float) { return Color{0, 0, 0, 1}; }, "ui_camera_canvas_screen"));
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(card->ReadPixels(&rgba));
    ASSERT_EQ(rgba.size(), size_t(80 * 60 * 4));
    auto at = [&](int x, int y) { return &rgba[(size_t(y) * 80 + size_t(x)) * 4]; };
    EXPECT_EQ(at(10, 30)[0], 255);   // red on the left half of the card
    EXPECT_EQ(at(10, 30)[2], 0);
    EXPECT_EQ(at(70, 30)[0], 0);     // the camera's blue on the right
    EXPECT_EQ(at(70, 30)[2], 255);
    EXPECT_FLOAT_EQ(canvas->Size().x, 80.0f);
}

} // namespace
} // namespace kvx
