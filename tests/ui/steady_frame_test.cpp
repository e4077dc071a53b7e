// A frame of the shipped in-run menu during a run, and one of a popup that
// stays open, allocate nothing once they are set up.
#include "engine/input/input.h"
#include "gameplay/gameplay_manager.h"
#include "engine/render/register_types.h"
#include "support/counting_new.h"
#include "ui/menu_ingame.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

class SteadyFrameTest : public ScreenTest {
protected:
    void SetUp() override {
        RegisterRenderTypes();
        ASSERT_NE(world.LoadScene("UITest"), nullptr);
        if (SceneObject* preview = world.Find("Preview")) preview->SetActive(false);
        Step(0.0f);
        ui = UIManager::Instance;
        ASSERT_NE(ui, nullptr);
        std::vector<Menu_Ingame*> found;
        world.FindObjectsOfType(found, true);
        ASSERT_EQ(found.size(), 1u);
        menu = found[0];
    }
    Menu_Ingame* menu = nullptr;
};

TEST_F(SteadyFrameTest, a_frame_of_a_run_with_its_menu_allocates_nothing) {
    ui->PushIn("MENU_INGAME");
    StepFor(1.0f);
    Input::Get().InjectGesture(GestureKind::Flick, SwipeDirection::Up);
    StepFor(1.0f);
    ASSERT_TRUE(menu->isPlaying);
    GameplayManager* run = GameplayManager::Instance;
    for (int i = 0; i < 100; ++i) {   // every number once, so each glyph layout is made before counting
        run->percentageCompleted = i / 100.0f;
        Step(1.0f / 60.0f);
    }
    AllocationCounter count;
    for (int i = 0; i < 30; ++i) {    // the label changes every frame
        run->percentageCompleted = (i * 3 % 100) / 100.0f;
        Step(1.0f / 60.0f);
    }
    EXPECT_EQ(count.Count(), 0u);
    EXPECT_EQ(menu->percentageLabel->GetText(), "87%");
}

TEST_F(SteadyFrameTest, a_frame_with_an_open_popup_allocates_nothing) {
    ui->PushIn("MENU_INGAME");
    StepFor(1.0f);
    ui->PopIn("POPUP_CHECKPOINT");
    StepFor(1.0f);
    ASSERT_FALSE(ui->popupInTransition);
    AllocationCounter count;
    StepFor(0.5f);
    EXPECT_EQ(count.Count(), 0u);
}

} // namespace
} // namespace kvx::test
