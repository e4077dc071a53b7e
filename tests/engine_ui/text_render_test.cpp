// A rich label drawn off-screen against its reference image: glyphs from the
// atlas pages, sizes, colours, wrapping, centring and the generated sprites.
//
// KVX_UPDATE_REFERENCES=1 rewrites the reference image from this run (look at it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/draw2d.h"
#include "engine/render/render_context.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_types.h"
#include "engine/ui/sprite.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/ui/text/label.h"
#include "engine/ui/ui_system.h"
#include "support/reference_image.h"
#include "support/shared_context.h"

namespace kvx {
namespace {

// Renders rich labels on a canvas through the shared off-screen GL context and judges the pixels
// read back. SetUp readies the context and builds a scene with one canvas; tests hang labels on it
// with AddLabel, then call Render, which paints a backdrop, draws the canvas over it and returns
// the frame as RGBA bytes. One test compares the frame with a stored image and with colour counts
// of its own, the other draws twice to see that later glyphs arrive.
constexpr int kW = 320, kH = 120;

class TextRenderTest : public ::testing::Test {
protected:
    static RenderContext* Context(std::string* error) { return test::SharedOffscreenContext(kW, kH, error); }
    void SetUp() override {
        std::string error;
        context = Context(&error);
        ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
        // The context is shared, so neither its being current nor its size can be taken for
        // granted here.
        context->MakeCurrent();
        context->Resize(kW, kH);
        Resources::SetRoots({std::string(KVX_TEST_BIN_DIR) + "/content", KVX_TEST_CONTENT_DIR});
        RegisterUiTypes();
        scene = world.CreateScene("Text");
        SceneObject* root = scene->CreateObject("Canvas");
        canvas = root->AddComponent<Canvas>();
    }
    // The resource roots are static state, so the build directory's root added by SetUp is taken
    // out again for later tests.
    void TearDown() override { Resources::SetRoots({KVX_TEST_CONTENT_DIR}); }

    // Positions are offsets from the canvas centre with y up, while pixel rows count down. A 48
    // high label at y 30 is centred on row 60 - 30 = 30 and covers rows 6 to 54.
    Label* AddLabel(const glm::vec2& size, const glm::vec2& position) {
        SceneObject* o = canvas->Owner()->CreateChild("Label");
        auto* rt = o->AddComponent<RectTransform>();
        rt->sizeDelta = size;
        rt->anchoredPosition = position;
        return o->AddComponent<Label>();
    }
    std::vector<uint8_t> Render() {
        Draw2D background;
        background.Begin(kW, kH);
        // The opaque quad covers the whole frame, so nothing from an earlier Render shows through.
        background.AddQuad({0, 0}, {float(kW), float(kH)}, {0, 1}, {1, 0}, Color(0.06f, 0.05f, 0.12f, 1));
        background.End();
        EXPECT_TRUE(UiSystem::Get().RenderCanvas(*canvas, nullptr, kW, kH));
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(context->ReadScreenPixels(&rgba));
        return rgba;
    }

    RenderContext* context = nullptr;
    World world;
    Scene* scene = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(TextRenderTest, ARichLabelWithSpritesMatchesItsReference) {
    ASSERT_GT(LoadInlineSprites(), 0) << "the generated sprite sheet (target kvx_generated_sprites) is missing";
    Label* title = AddLabel({300, 48}, {0, 30});
    title->fontSize = 30;
    title->alignment = TextAnchor::MiddleCenter;
    title->text = "<color=yellow>Level 3</color> 92<size=-12>%</size>";
    Label* line = AddLabel({300, 60}, {0, -26});
    line->fontSize = 22;
    line->alignment = TextAnchor::UpperCenter;
    line->color = {0.75f, 0.95f, 1.0f, 1};
    line->text = "<sprite name=diamond> 12/20   <sprite name=crown> 2/3\nswipe <sprite name=up> Ä";
    const std::vector<uint8_t> shot = Render();
    // The pixel lookups below index straight into the buffer, so a short or empty one has to stop
    // the test here.
    ASSERT_EQ(shot.size(), size_t(kW) * kH * 4);
    EXPECT_TRUE(test::MatchesReferenceImage(std::filesystem::path(KVX_TEST_SOURCE_DIR) / "reference", "text_rich_label",
                                            shot, kW, kH, 40, 0.01));

    // Independent of the reference: yellow ink on the first line's left half,
    // the diamond's cyan at its place, nothing drawn in the corners.
    auto px = [&](int x, int y) { return &shot[(size_t(y) * kW + size_t(x)) * 4]; };
    // The blue limit keeps white text out of the yellow count. The red limit does the same for the
    // second line's own colour, whose red is 0.75 * 255 = 191 at full cover, above 140.
    int yellow = 0, cyan = 0;
    for (int y = 15; y < 48; ++y)
        for (int x = 60; x < 160; ++x)
            if (px(x, y)[0] > 180 && px(x, y)[1] > 160 && px(x, y)[2] < 90) ++yellow;
    for (int y = 60; y < 90; ++y)
        for (int x = 20; x < 110; ++x)
            if (px(x, y)[2] > 180 && px(x, y)[1] > 150 && px(x, y)[0] < 140) ++cyan;
    EXPECT_GT(yellow, 80);
    EXPECT_GT(cyan, 40);
    // The backdrop's channels add up to about 15 + 13 + 31 = 59, so 80 leaves room for rounding
    // but not for ink.
    for (auto [x, y] : {std::pair{1, 1}, std::pair{kW - 2, 1}, std::pair{1, kH - 2}, std::pair{kW - 2, kH - 2}})
        EXPECT_LT(px(x, y)[0] + px(x, y)[1] + px(x, y)[2], 80) << x << "," << y;
}

TEST_F(TextRenderTest, GlyphsAddedAfterTheFirstUploadReachTheTexture) {
    Label* label = AddLabel({300, 100}, {0, 0});
    label->fontSize = 40;
    label->alignment = TextAnchor::MiddleCenter;
    label->text = "A";
    // The pixels are ignored; this draw is here to get the page holding the A uploaded.
    Render();
    // New glyphs at a new size go into the same page after it was uploaded.
    label->text = "<size=44>WWW</size>";
    const std::vector<uint8_t> shot = Render();
    int lit = 0;
    for (size_t i = 0; i < shot.size(); i += 4)
        if (shot[i] > 200 && shot[i + 1] > 200 && shot[i + 2] > 200) ++lit;
    EXPECT_GT(lit, 300) << "three white Ws";
}

} // namespace
} // namespace kvx
