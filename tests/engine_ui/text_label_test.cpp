// Label: when it lays out, what it draws, and its designer fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_types.h"
#include "engine/ui/sprite.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/ui/text/label.h"

namespace kvx {
namespace {

// Keeps every quad it is given, with the texture bound at the time.
class Recorder : public UiDrawTarget {
public:
    // Both arrays are copied because AddQuad receives pointers to the caller's storage. The checks
    // below rely on the corner order: 0 is top left, 1 top right and 2 bottom right, with y
    // growing downwards.
    struct Quad {
        glm::vec2 corners[4];
        glm::vec2 uvs[4];
        Color color;
        const Texture* texture;
    };
    std::vector<Quad> quads;
    std::vector<Rect> clips;         // every clip rect set, {0,0,0,0} for "none"
    int clippedQuads = 0;            // quads added while a clip was set
    const Texture* texture = nullptr;
    bool clipped = false;
    void SetTexture(const Texture* t) override { texture = t; }
    void SetMaterial(const Material*) override {}
    // A null rect ends clipping and is stored as Rect{}, so the end of a clip can be recognised
    // later by its zero width. The flag decides whether AddQuad counts the quads that follow as
    // clipped.
    void SetClipRect(const Rect* r) override {
        clips.push_back(r ? *r : Rect{});
        clipped = r != nullptr;
    }
    void AddQuad(const glm::vec2 c[4], const glm::vec2 u[4], const Color& color) override {
        Quad q{{c[0], c[1], c[2], c[3]}, {u[0], u[1], u[2], u[3]}, color, texture};
        quads.push_back(q);
        clippedQuads += clipped ? 1 : 0;
    }
    void AddTriangle(const glm::vec2[3], const glm::vec2[3], const Color&) override {}
};

class LabelTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so layout counts start from zero and changes
    // to the label do not carry over. The 300 x 60 rect and the size 30 are the numbers from which
    // the expected positions below are worked out.
    LabelTest() {
        RegisterUiTypes();
        scene = world.CreateScene("Labels");
        SceneObject* root = scene->CreateObject("Canvas");
        root->AddComponent<Canvas>();
        SceneObject* o = root->CreateChild("Label");
        rect = o->AddComponent<RectTransform>();
        rect->sizeDelta = {300, 60};
        label = o->AddComponent<Label>();
        label->fontSize = 30;
    }
    // Draws the label as a canvas would: its matrix, one pixel per unit.
    std::vector<Recorder::Quad> Draw() { return DrawInto(rec).quads; }
    // Recalculate comes first because tests write sizeDelta and anchoredPosition directly, and the
    // matrix has to reflect them. The recorder is reset so that its counts cover one draw. The
    // result is r itself, not a copy: a second call with the same recorder overwrites what an
    // earlier reference shows.
    Recorder& DrawInto(Recorder& r) {
        rect->Recalculate();
        r = Recorder();
        UiDrawContext ctx(r, {800, 600}, 1.0f);
        ctx.SetTransform(rect->LocalToCanvas());
        label->Draw(ctx);
        return r;
    }
    Recorder rec;
    World world;
    Scene* scene = nullptr;
    RectTransform* rect = nullptr;
    Label* label = nullptr;
};

TEST_F(LabelTest, LaysOutOnlyWhenTextSizeOrRectChange) {
    label->text = "Score 10";
    Draw();
    Draw();
    EXPECT_EQ(label->LayoutCount(), 1);
    label->color = {1, 0, 0, 0.5f};   // colour is applied at draw time
    label->SetTint({0.5f, 0.5f, 0.5f, 1});
    Draw();
    EXPECT_EQ(label->LayoutCount(), 1);
    label->SetText("Score 11");
    Draw();
    EXPECT_EQ(label->LayoutCount(), 2);
    label->fontSize = 20;
    Draw();
    EXPECT_EQ(label->LayoutCount(), 3);
    rect->sizeDelta = {200, 60};
    Draw();
    EXPECT_EQ(label->LayoutCount(), 4);
    label->alignment = TextAnchor::MiddleCenter;
    Draw();
    EXPECT_EQ(label->LayoutCount(), 5);
    Draw();
    EXPECT_EQ(label->LayoutCount(), 5);
}

TEST_F(LabelTest, DrawsOneQuadPerVisibleGlyphInsideItsRect) {
    label->text = "Hi you";
    const auto quads = Draw();
    ASSERT_EQ(quads.size(), 5u) << "the blank draws nothing";
    // The rect is 300 x 60 centred on the canvas of 800 x 600: x 250..550, y 270..330.
    for (const auto& q : quads) {
        EXPECT_GE(q.corners[0].x, 250.0f);
        EXPECT_LE(q.corners[2].x, 550.0f);
        EXPECT_GE(q.corners[0].y, 270.0f);
        EXPECT_LE(q.corners[2].y, 330.0f);
        EXPECT_LT(q.corners[0].y, q.corners[2].y) << "top above bottom on screen";
    }
    EXPECT_LT(quads[0].corners[0].x, quads[1].corners[0].x);
    // Upper left: the first capital's top is near the rect's top.
    EXPECT_NEAR(quads[0].corners[0].y, 270.0f + 30.0f * (0.93f - 0.73f), 2.5f);
}

TEST_F(LabelTest, GlyphsLandOnWholeScreenPixelsWhereverTheRectIs) {
    label->text = "Crisp <size=-7>text</size>";
    // The offset is a fraction of a pixel in both directions, so a glyph placed without rounding
    // would land between pixels. The loop goes through DrawInto's steps by hand because that
    // helper is fixed at scale 1.
    rect->anchoredPosition = {0.37f, -0.61f};
    for (float scale : {1.0f, 1.5f}) {
        Recorder r;
        rect->Recalculate();
        UiDrawContext ctx(r, {800, 600}, scale);
        ctx.SetTransform(rect->LocalToCanvas());
        label->Draw(ctx);
        ASSERT_FALSE(r.quads.empty());
        for (const auto& q : r.quads) {
            EXPECT_NEAR(q.corners[0].x, std::round(q.corners[0].x), 1e-3f) << scale;
            EXPECT_NEAR(q.corners[0].y, std::round(q.corners[0].y), 1e-3f) << scale;
        }
    }
}

TEST_F(LabelTest, AnInvisibleLabelDrawsNothing) {
    label->text = "gone";
    label->color.a = 0;
    EXPECT_TRUE(Draw().empty());
    // The count of zero shows that the draw stops before the layout, so a label with zero alpha
    // does not pay for shaping its text.
    EXPECT_EQ(label->LayoutCount(), 0);
}

TEST_F(LabelTest, TagColoursStayAndPlainTextTakesColourAndTint) {
    label->text = "a<color=#00ff00>b";
    label->color = {1, 0, 0, 0.5f};
    label->SetTint({0.5f, 1, 1, 1});
    const auto quads = Draw();
    ASSERT_EQ(quads.size(), 2u);
    // Plain text multiplies colour by tint: red 1 x 0.5 = 0.5 and alpha 0.5 x 1 = 0.5. The tagged
    // letter has its own green in place of the label's red, and still takes the alpha of 0.5.
    EXPECT_EQ(quads[0].color, Color(0.5f, 0, 0, 0.5f));
    EXPECT_EQ(quads[1].color, Color(0, 1, 0, 0.5f));
}

TEST_F(LabelTest, InlineSpritesComeFromTheWorldsSpriteAtlas) {
    auto wide = std::make_shared<Sprite>();
    wide->name = "label_test_wide";
    wide->size = {64, 32};
    wide->uvMin = {0.5f, 0.25f};
    wide->uvMax = {0.75f, 0.5f};
    SpriteAtlas::Get().Add(wide);
    SetInlineSpritePivot("label_test_wide", 0.25f);
    label->text = "<sprite name=label_test_wide>";
    auto quads = Draw();
    ASSERT_EQ(quads.size(), 1u);
    const auto& q = quads[0];
    EXPECT_NEAR(q.corners[2].y - q.corners[1].y, 34.5f, 0.01f) << "1.15 em at size 30";
    EXPECT_NEAR(q.corners[1].x - q.corners[0].x, 69.0f, 0.01f) << "twice as wide as high";
    // The v axis runs up while screen y runs down. The top-left corner therefore pairs uvMin.x
    // with uvMax.y, giving (0.5, 0.5), and the bottom-right pairs uvMax.x with uvMin.y, giving
    // (0.75, 0.25).
    EXPECT_EQ(q.uvs[0], glm::vec2(0.5f, 0.5f)) << "top-left takes the sprite's top";
    EXPECT_EQ(q.uvs[2], glm::vec2(0.75f, 0.25f));
    // Layout baselines are measured from the rect's top, which is at 270 on the canvas. The pivot
    // of 0.25 puts 34.5 x 0.25 = 8.6 units of the sprite below that line, and the tolerance of 1
    // leaves room for pixel rounding.
    const float baseline = label->Layout().Lines()[0].baseline + 270.0f;
    EXPECT_NEAR(q.corners[2].y, baseline + 34.5f * 0.25f, 1.0f) << "a quarter below the baseline";

    // A sprite added later makes the label lay out again.
    label->text = "<sprite name=label_test_late>";
    quads = Draw();
    EXPECT_EQ(label->Layout().MissingSpriteCount(), 1);
    auto late = std::make_shared<Sprite>(*wide);
    late->name = "label_test_late";
    SpriteAtlas::Get().Add(late);
    // The text is unchanged since the last draw, so the new layout has to be triggered by the
    // atlas having gained a sprite. Without that trigger the label would keep its missing-sprite
    // box.
    quads = Draw();
    EXPECT_EQ(label->Layout().MissingSpriteCount(), 0);
}

TEST_F(LabelTest, ClipOverflowClipsItsQuadsToTheRectAndOverflowDoesNot) {
    label->text = "line one\nline two\nline three\nline four";
    label->overflow = TextOverflow::Clip;
    Recorder& r = DrawInto(rec);
    EXPECT_EQ(r.clippedQuads, int(r.quads.size()));
    ASSERT_GE(r.clips.size(), 3u) << "none, the rect, none again";
    // The label's clip is the last entry but one, since the final entry is the null rect that ends
    // it.
    const Rect c = r.clips[r.clips.size() - 2];
    EXPECT_NEAR(c.x, 250.0f, 0.01f);
    EXPECT_NEAR(c.y, 270.0f, 0.01f);
    EXPECT_NEAR(c.width, 300.0f, 0.01f);
    EXPECT_NEAR(c.height, 60.0f, 0.01f);
    EXPECT_EQ(r.clips.back().width, 0.0f) << "the clip ends with the label";

    label->overflow = TextOverflow::Overflow;
    Recorder& o = DrawInto(rec);
    EXPECT_EQ(o.clippedQuads, 0);
    float lowest = 0;
    for (const auto& q : o.quads) lowest = std::max(lowest, q.corners[2].y);
    EXPECT_GT(lowest, 330.0f) << "four lines of 30 overflow a 60 high rect";
}

TEST_F(LabelTest, PreferredSizeIsTheUnwrappedText) {
    label->text = "one\nthree";
    const glm::vec2 p = label->PreferredSize();
    label->text = "three";
    const glm::vec2 q = label->PreferredSize();
    EXPECT_NEAR(p.x, q.x, 0.01f);
    EXPECT_GT(p.y, q.y * 1.8f);
    EXPECT_EQ(label->LayoutCount(), 0) << "measuring leaves the drawn layout alone";
}

TEST_F(LabelTest, IsRegisteredWithItsDesignerFields) {
    const TypeInfo* t = TypeRegistry::Get().Find("Label");
    ASSERT_NE(t, nullptr);
    for (const char* f : {"text", "fontSize", "font", "alignment", "wrap", "richText", "lineSpacing", "bestFit",
                          "minSize", "overflow", "color", "raycastTarget"})
        EXPECT_NE(t->FindField(f), nullptr) << f;
    ReadContext ctx;
    // ReadField works on a raw pointer, so the object is released from the pointer Create returned
    // and handed straight to a unique_ptr of the concrete type, which deletes it even when an
    // ASSERT leaves the test early.
    Label* l = static_cast<Label*>(t->Create().release());
    std::unique_ptr<Label> owned(l);
    ASSERT_TRUE(t->ReadField(l, *t->FindField("overflow"), Json("truncate"), ctx));
    EXPECT_EQ(l->overflow, TextOverflow::Truncate);
    ASSERT_TRUE(t->ReadField(l, *t->FindField("alignment"), Json("middleRight"), ctx));
    EXPECT_EQ(l->alignment, TextAnchor::MiddleRight);
}

} // namespace
} // namespace kvx
