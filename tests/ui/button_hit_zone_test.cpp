// Button hit zones: the invisible child that enlarges a button's touch
// target, its size (never smaller than the button), and that a press on it
// is the button's press.
#include <string>

#include "engine/core/scene_file.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/event_system.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "ui/button_hit_zone.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

class ButtonHitZoneTest : public ScreenTest {
protected:
    // A button of `size` under a canvas, with a hit zone of `zone` added when it is built.
    Button* MakeButton(glm::vec2 size, glm::vec2 zone) {
        if (!canvas) {
            canvas = scene->CreateObject("Canvas");
            canvas->AddComponent<Canvas>();
            SceneObject* es = scene->CreateObject("EventSystem");
            es->AddComponent<EventSystem>();
            es->AddComponent<PointerInputModule>();
        }
        SceneObject* o = canvas->CreateChild("Button" + std::to_string(++made));
        o->SetActive(false);
        auto* rt = o->AddComponent<RectTransform>();
        rt->sizeDelta = size;
        o->AddComponent<Image>();
        auto* b = o->AddComponent<Button>();
        auto* hz = o->AddComponent<ButtonHitZone>();
        hz->width = zone.x;
        hz->height = zone.y;
        o->SetActive(true);
        return b;
    }
    SceneObject* canvas = nullptr;
    int made = 0;
};

TEST_F(ButtonHitZoneTest, the_zone_is_the_designers_size_but_never_smaller_than_the_button) {
    struct Case {
        glm::vec2 button, zone, expected;
    };
    const Case cases[] = {
        {{40, 40}, {100, 80}, {100, 80}},   // a small icon button gets the larger zone
        {{200, 60}, {100, 80}, {200, 80}},  // each side on its own: the button's width, the zone's height
        {{120, 90}, {0, 0}, {120, 90}},     // no size given: the button's own
    };
    for (const Case& c : cases) {
        Button* b = MakeButton(c.button, c.zone);
        SceneObject* zone = b->Owner()->FindChild(ButtonHitZone::kChildName);
        ASSERT_NE(zone, nullptr);
        auto* rt = zone->GetComponent<RectTransform>();
        EXPECT_EQ(rt->sizeDelta, c.expected);
        EXPECT_EQ(rt->anchoredPosition, glm::vec2(0.0f));
        EXPECT_EQ(zone->GetTransform()->LocalScale(), glm::vec3(1.0f));
        EXPECT_NE(zone->GetComponent<ButtonHitZone::EmptyGraphic>(), nullptr);
        EXPECT_NE(zone->GetComponent<EventTrigger>(), nullptr);
        const auto* hz = b->GetComponent<ButtonHitZone>();
        EXPECT_EQ(glm::vec2(hz->width, hz->height), c.expected);
    }
}

TEST_F(ButtonHitZoneTest, a_press_on_the_zone_presses_the_button) {
    Button* b = MakeButton({40, 40}, {120, 120});
    int clicks = 0;
    b->onClick.Add([&clicks] { ++clicks; });
    SceneObject* zone = b->Owner()->FindChild(ButtonHitZone::kChildName);
    PointerEventData e;
    zone->GetComponent<EventTrigger>()->OnPointerDown(e);
    EXPECT_TRUE(b->IsPointerDown());
    zone->GetComponent<EventTrigger>()->OnPointerUp(e);
    EXPECT_FALSE(b->IsPointerDown());
    zone->GetComponent<EventTrigger>()->OnPointerClick(e);
    EXPECT_EQ(clicks, 1);
    // Through the event system: a click at the zone's centre reaches the button.
    Step(0.016f);
    std::string why;
    ASSERT_TRUE(EventSystem::Click("Canvas/Button1/Button Hit Zone", &why)) << why;
    Step(0.016f);
    Step(0.016f);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonHitZoneTest, a_copied_button_keeps_one_zone_that_presses_the_copy) {
    Button* b = MakeButton({40, 40}, {100, 100});
    SceneObject* copy = SceneFile::Clone(b->Owner(), canvas->GetTransform());
    ASSERT_NE(copy, nullptr);
    int zones = 0;
    for (const auto& child : copy->Children()) zones += child->Name() == ButtonHitZone::kChildName;
    EXPECT_EQ(zones, 1);
    int clicks = 0;
    copy->GetComponent<Button>()->onClick.Add([&clicks] { ++clicks; });
    PointerEventData e;
    copy->FindChild(ButtonHitZone::kChildName)->GetComponent<EventTrigger>()->OnPointerClick(e);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonHitZoneTest, empty_graphics_draw_nothing_and_still_take_pointers) {
    struct Counter final : UiDrawTarget {
        int quads = 0;
        void SetTexture(const Texture*) override {}
        void SetMaterial(const Material*) override {}
        void SetClipRect(const Rect*) override {}
        void AddQuad(const glm::vec2[4], const glm::vec2[4], const Color&) override { ++quads; }
        void AddTriangle(const glm::vec2[3], const glm::vec2[3], const Color&) override { ++quads; }
    } counter;
    UiDrawContext ctx(counter, {100, 100}, 1.0f);
    ButtonHitZone::EmptyGraphic empty;
    EmptyButton emptyButton;
    empty.Draw(ctx);
    emptyButton.Draw(ctx);
    EXPECT_EQ(counter.quads, 0);
    EXPECT_TRUE(empty.raycastTarget);
    EXPECT_TRUE(emptyButton.raycastTarget);
}

} // namespace
} // namespace kvx::test
