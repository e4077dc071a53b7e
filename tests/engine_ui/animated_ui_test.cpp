// UI fields as animator properties: a menu element slides in by its anchored
// position and fades by its image colour, the way menu animations move them.
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/register_types.h"
#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

const char* kSlideIn = R"({"parameters": [],
  "clips": {
    "In": {"length": 1, "loop": false, "curves": [
        {"property": "RectTransform.anchoredPosition.x", "curve": {"keys": [[0, -400], [1, 0]]}},
        {"property": "Image.color.a", "curve": {"keys": [[0, 0], [1, 1]]}}]}},
  "states": [{"name": "In", "clip": "In"}]})";

TEST_F(UiTest, AnAnimatorSlidesAnElementByItsAnchoredPositionAndFadesItsImage) {
    RegisterAnimationTypes();
    Canvas* canvas = MakeCanvas("Canvas");
    Image* img = MakeImage(canvas->Owner(), "Panel", {0, 0}, {100, 100});
    auto ctl = AnimatorController::Parse(kSlideIn, "SlideIn", "Animators/SlideIn", AnimationLibrary::Get());
    ASSERT_NE(ctl, nullptr);
    img->Owner()->AddComponent<Animator>()->SetController(ctl);

    for (int i = 0; i < 30; ++i) Frame(1.0f / 60.0f);   // half-way
    UiSystem::Get().UpdateLayout();
    auto* rt = img->GetComponent<RectTransform>();
    EXPECT_NEAR(rt->anchoredPosition.x, -200.0f, 10.0f);
    EXPECT_NEAR(rt->ScreenCenter().x, 400.0f + rt->anchoredPosition.x, 1e-3f);   // the pass places it there
    EXPECT_NEAR(img->color.a, 0.5f, 0.05f);

    for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
    UiSystem::Get().UpdateLayout();
    EXPECT_NEAR(rt->anchoredPosition.x, 0.0f, 1e-3f);
    EXPECT_NEAR(rt->ScreenCenter().x, 400.0f, 1e-3f);
    EXPECT_NEAR(img->color.a, 1.0f, 1e-3f);
}

} // namespace
} // namespace kvx::test
