// Bloom and ColorGrade on a camera: what they do to a known image, that a
// camera clearing only depth hands them the image earlier cameras drew, that
// their fields travel with a clone or a field-by-field copy through the type
// registry, and that a steady frame with both allocates nothing.
#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/core/scene_file.h"
#include "engine/core/type_registry.h"
#include "engine/render/image_effects.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "extra_test_support.h"
#include "support/counting_new.h"

namespace kvx::test {
namespace {

class ImageEffectTest : public ExtraRenderTest {
protected:
    // An orthographic camera on which one world unit is one pixel.
    Camera* PixelCamera(const Color& background) {
        Camera* c = MakeCamera({0, 0, 0}, background);
        c->orthographic = true;
        c->orthographicSize = kHeight / 2.0f;
        return c;
    }
    // An unlit rectangle of one colour, w x h pixels, centred on (x, y) pixels from the screen's centre.
    void Rect(float x, float y, float w, float h, const Color& color) {
        auto m = Material::Make("Kovalux/Unlit");
        m->SetColor("_Color", color);
        auto* r = Object("Rect", {x, y, 5})->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Quad(w, h));
        r->SetSharedMaterial(m);
    }
    // Red of the screen pixel at (x, y) pixels right of and above the centre.
    int RedAt(const std::vector<uint8_t>& img, int x, int y) const { return Pixel(img, kWidth / 2 + x, kHeight / 2 - y).r; }
};

TEST_F(ImageEffectTest, a_bright_spot_blooms_into_its_surroundings_and_dim_parts_stay_as_they_are) {
    Camera* cam = PixelCamera(Color::Black());
    Rect(20, 0, 6, 6, Color::White());              // the bright spot, right of the centre
    Rect(-45, 0, 20, 20, Color(0.4f, 0.4f, 0.4f));  // below the threshold
    Frame();
    const auto before = Screen();
    ASSERT_EQ(RedAt(before, 20, 0), 255);
    ASSERT_EQ(RedAt(before, 28, 0), 0);

    auto* bloom = cam->Owner()->AddComponent<Bloom>();
    bloom->intensity = 1.0f;
    bloom->threshold = 0.75f;
    bloom->iterations = 4;
    Frame();
    const auto after = Screen();
    EXPECT_EQ(RedAt(after, 20, 0), 255);
    const int near = RedAt(after, 26, 0), middle = RedAt(after, 32, 0), far = RedAt(after, 75, 50);
    EXPECT_GT(near, 10) << "the glow reaches 3 pixels past the spot's edge";
    EXPECT_GT(near, middle) << "and fades with distance";
    EXPECT_GT(middle, 0);
    EXPECT_LE(far, 2) << "far away nothing changes";
    EXPECT_GT(RedAt(after, 20, 12), 0) << "the glow spreads every way";
    // The grey patch neither glows nor changes.
    EXPECT_NEAR(RedAt(after, -45, 0), RedAt(before, -45, 0), 2);
    EXPECT_LE(RedAt(after, -60, 0), 2);
    // A tinted glow takes the tint's colour; the spot itself stays white.
    bloom->tint = Color(0, 1, 0);
    Frame();
    const auto tinted = Screen();
    EXPECT_LE(Pixel(tinted, kWidth / 2 + 26, kHeight / 2).r, 2);
    EXPECT_GT(Pixel(tinted, kWidth / 2 + 26, kHeight / 2).g, 10);
    // Intensity 0 leaves the image as drawn.
    bloom->intensity = 0.0f;
    Frame();
    EXPECT_EQ(RedAt(Screen(), 26, 0), 0);
}

struct GradeCase {
    const char* name;
    float exposure, contrast, saturation;
    Color tint;
};

// The grade of one colour as the fields say: exposure, filter, contrast, saturation.
glm::vec3 Graded(glm::vec3 c, const GradeCase& g) {
    c *= std::exp2(g.exposure);
    c *= glm::vec3(g.tint.r, g.tint.g, g.tint.b);
    c = (c - 0.5f) * g.contrast + 0.5f;
    const float lum = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    c = glm::vec3(lum) + (c - glm::vec3(lum)) * g.saturation;
    return glm::clamp(c, 0.0f, 1.0f);
}

TEST_F(ImageEffectTest, a_colour_grade_moves_colours_as_its_fields_say) {
    const glm::vec3 base(0.6f, 0.3f, 0.2f);
    Camera* cam = PixelCamera(Color(base.r, base.g, base.b));
    auto* grade = cam->Owner()->AddComponent<ColorGrade>();
    const GradeCase cases[] = {
        {"unchanged", 0, 1, 1, Color::White()},
        {"one stop more doubles", 1, 1, 1, Color::White()},
        {"a filter multiplies", 0, 1, 1, Color(1, 0.5f, 0.25f)},
        {"contrast 2 spreads from mid grey", 0, 2, 1, Color::White()},
        {"saturation 0 is luminance grey", 0, 1, 0, Color::White()},
        {"saturation 2 moves away from grey", 0, 1, 2, Color::White()},
        {"all at once", -0.5f, 1.3f, 0.6f, Color(0.9f, 1, 0.8f)},
    };
    for (const GradeCase& g : cases) {
        grade->exposure = g.exposure;
        grade->contrast = g.contrast;
        grade->saturation = g.saturation;
        grade->tint = g.tint;
        Frame();
        const glm::vec3 want = Graded(glm::round(base * 255.0f) / 255.0f, g) * 255.0f;
        const Rgb got = Pixel(Screen(), kWidth / 2, kHeight / 2);
        EXPECT_NEAR(got.r, want.r, 3) << g.name;
        EXPECT_NEAR(got.g, want.g, 3) << g.name;
        EXPECT_NEAR(got.b, want.b, 3) << g.name;
    }
    // The vignette darkens the corners, not the centre.
    grade->exposure = 0;
    grade->contrast = grade->saturation = 1;
    grade->tint = Color::White();
    grade->vignette = 0.5f;
    Frame();
    const auto img = Screen();
    EXPECT_NEAR(Pixel(img, kWidth / 2, kHeight / 2).r, 153, 3);
    EXPECT_NEAR(Pixel(img, 0, 0).r, 153 * 0.5, 8);
    EXPECT_NEAR(Pixel(img, kWidth - 1, kHeight - 1).r, 153 * 0.5, 8);
}

TEST_F(ImageEffectTest, a_camera_clearing_only_depth_grades_the_image_the_cameras_before_it_drew) {
    Camera* back = PixelCamera(Color(0, 0, 1));
    back->depth = -1;
    Camera* front = PixelCamera(Color::Black());
    front->clearFlags = CameraClearFlags::Depth;
    Rect(0, 0, 20, 20, Color(1, 0, 0));
    auto* grade = front->Owner()->AddComponent<ColorGrade>();
    grade->tint = Color(0.5f, 0.5f, 0.5f);
    Frame();
    const auto img = Screen();
    EXPECT_NEAR(Pixel(img, 5, 5).b, 128, 3) << "the back camera's blue, graded";
    EXPECT_NEAR(Pixel(img, kWidth / 2, kHeight / 2).r, 128, 3) << "the front camera's red, graded";
}

TEST_F(ImageEffectTest, effect_fields_are_registered_and_a_cloned_camera_carries_the_same_values) {
    const TypeInfo* bloomType = TypeRegistry::Get().Find("Bloom");
    const TypeInfo* gradeType = TypeRegistry::Get().Find("ColorGrade");
    ASSERT_NE(bloomType, nullptr);
    ASSERT_NE(gradeType, nullptr);
    auto names = [](const TypeInfo* t) {
        std::vector<std::string> n;
        for (const FieldInfo& f : t->Fields()) n.push_back(f.name);
        return n;
    };
    EXPECT_EQ(names(bloomType), (std::vector<std::string>{"intensity", "threshold", "softKnee", "radius", "iterations", "tint"}));
    EXPECT_EQ(names(gradeType), (std::vector<std::string>{"exposure", "tint", "contrast", "saturation", "vignette"}));

    Camera* cam = PixelCamera(Color::Black());
    auto* bloom = cam->Owner()->AddComponent<Bloom>();
    bloom->intensity = 1.7f;
    bloom->threshold = 0.6f;
    bloom->softKnee = 0.25f;
    bloom->radius = 1.5f;
    bloom->iterations = 6;
    bloom->tint = Color(1, 0.8f, 0.6f);
    auto* grade = cam->Owner()->AddComponent<ColorGrade>();
    grade->exposure = 0.4f;
    grade->tint = Color(0.9f, 0.95f, 1);
    grade->contrast = 1.2f;
    grade->saturation = 1.3f;
    grade->vignette = 0.35f;
    auto sameBloom = [&](const Bloom* b) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->intensity, 1.7f);
        EXPECT_EQ(b->threshold, 0.6f);
        EXPECT_EQ(b->softKnee, 0.25f);
        EXPECT_EQ(b->radius, 1.5f);
        EXPECT_EQ(b->iterations, 6);
        EXPECT_EQ(b->tint.ToVec4(), glm::vec4(1, 0.8f, 0.6f, 1));
    };
    auto sameGrade = [&](const ColorGrade* g) {
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->exposure, 0.4f);
        EXPECT_EQ(g->tint.ToVec4(), glm::vec4(0.9f, 0.95f, 1, 1));
        EXPECT_EQ(g->contrast, 1.2f);
        EXPECT_EQ(g->saturation, 1.3f);
        EXPECT_EQ(g->vignette, 0.35f);
    };

    SceneObject* copy = SceneFile::Clone(cam->Owner(), nullptr);
    ASSERT_NE(copy, nullptr);
    sameBloom(copy->GetComponent<Bloom>());
    sameGrade(copy->GetComponent<ColorGrade>());

    // Field by field through the registry, as a copier onto another camera does it.
    Camera* other = PixelCamera(Color::Black());
    auto copyFields = [](const TypeInfo* type, const Component* from, Component* to) {
        WriteContext w([](const SceneObject*, Json& out) { out = nullptr; });
        ReadContext r;
        for (const FieldInfo& f : type->Fields()) {
            Json j;
            type->WriteField(from, f, j, w);
            EXPECT_TRUE(type->ReadField(to, f, j, r)) << f.name;
        }
    };
    copyFields(bloomType, bloom, other->Owner()->AddComponent<Bloom>());
    copyFields(gradeType, grade, other->Owner()->AddComponent<ColorGrade>());
    sameBloom(other->Owner()->GetComponent<Bloom>());
    sameGrade(other->Owner()->GetComponent<ColorGrade>());
}

TEST_F(ImageEffectTest, a_steady_frame_with_bloom_and_grade_allocates_nothing) {
    Camera* cam = PixelCamera(Color(0.1f, 0.1f, 0.2f));
    Rect(0, 0, 10, 10, Color::White());
    cam->Owner()->AddComponent<Bloom>();
    cam->Owner()->AddComponent<ColorGrade>()->saturation = 1.2f;
    for (int i = 0; i < 3; ++i) Frame();
    AllocationCounter count;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(count.Count(), 0u);
}

} // namespace
} // namespace kvx::test
