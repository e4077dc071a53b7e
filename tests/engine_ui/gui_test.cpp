// The immediate-mode GUI: calls from OnGui are recorded in order and drawn
// once, boxes as quads and labels as laid-out glyphs inside their rect.
#include <vector>

#include "engine/ui/gui.h"
#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

class Legend : public Component {
public:
    void OnGui() override {
        Gui::Box({10, 20, 30, 40}, {1, 0, 0, 0.5f});
        Gui::Label({100, 100, 200, 50}, "-3px", 20, {1, 1, 0, 1});
    }
};

TEST_F(UiTest, GuiCallsFromOnGuiAreRecordedInOrderAndDrawnOnce) {
    // Looks at the calls before the GUI system's own end-of-frame pass drops them.
    std::vector<RecordingTarget::Prim> seen;
    int layoutsAfterFirst = -1;
    world.endOfFrame.Add([&] {
        RecordingTarget t;
        GuiSystem::Get().Flush(t);
        if (seen.empty()) {
            seen = t.prims;
            layoutsAfterFirst = GuiSystem::Get().LayoutCount();
        }
    });
    scene->CreateObject("Legend")->AddComponent<Legend>();
    Frame();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].p[0], glm::vec2(10, 20));   // the box first, as called
    EXPECT_EQ(seen[0].p[2], glm::vec2(40, 60));
    EXPECT_EQ(seen[0].color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(seen[0].texture, nullptr);
    // Four glyphs, in the label's rect and colour.
    EXPECT_EQ(seen.size(), 1u + 4u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].p[0].x, 100.0f);
        EXPECT_GE(seen[i].p[0].y, 100.0f);
        EXPECT_LE(seen[i].p[2].x, 300.0f);
        EXPECT_EQ(seen[i].color, (Color{1, 1, 0, 1}));
    }
    EXPECT_EQ(GuiSystem::Get().PendingCount(), 0u);   // flushed: nothing is drawn twice

    // The same label next frame is not laid out again.
    Frame();
    EXPECT_EQ(GuiSystem::Get().LayoutCount(), layoutsAfterFirst);
}

TEST_F(UiTest, GuiCallsWithoutARenderContextAreDroppedAtTheEndOfTheFrame) {
    scene->CreateObject("Legend")->AddComponent<Legend>();
    Frame();
    EXPECT_EQ(GuiSystem::Get().PendingCount(), 0u);
    Gui::Box({0, 0, 1, 1}, Color::White());
    EXPECT_EQ(GuiSystem::Get().PendingCount(), 1u);
}

} // namespace
} // namespace kvx::test
