// The shipped screens as data: the UI template builds without a problem,
// every screen is found with its identifier, every reference of the screens
// is set, every button calls a handler that its target has, and every menu
// element's controller gives it move durations.
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/register_types.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "ui/menu_ingame.h"
#include "ui/menu_main.h"
#include "ui/popup_checkpoint.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// Loads the scene "UITest" for each test and inspects the objects that come out of it, without
// building a screen in code. SetUp keeps the warnings and errors logged during the load, silences
// the scene's own tour, runs one frame and then takes the UI manager that the tests query. Most
// tests only read: they walk the manager's records or search the world by type and check
// references, durations and click targets. The last one drives the loaded screens through frames
// and an injected flick. A renamed screen, handler or reference in the template shows up here as a
// failed expectation.
class LayoutTest : public ScreenTest {
protected:
    void SetUp() override {
        RegisterRenderTypes();
        // Opened before the load so that the messages written while the scene is built are
        // collected.
        Log::Capture log;
        loaded = world.LoadScene("UITest");
        ASSERT_NE(loaded, nullptr);
        // rfind with position 0 is a prefix test: a line counts when it starts with "warning" or
        // "error", not when it mentions the word further on.
        for (const std::string& line : log.Lines())
            if (line.rfind("warning", 0) == 0 || line.rfind("error", 0) == 0) problems.push_back(line);
        // The scene's screen tour would push menus of its own; the tests push theirs.
        if (SceneObject* preview = world.Find("Preview")) preview->SetActive(false);
        // One frame of zero length lets the loaded objects run without moving time on; the manager
        // is read after it.
        Step(0.0f);
        ui = UIManager::Instance;
        ASSERT_NE(ui, nullptr);
    }
    Scene* loaded = nullptr;
    std::vector<std::string> problems;
};

// The message after << is evaluated only when the expectation fails, so front() is never called on
// an empty list.
TEST_F(LayoutTest, the_ui_template_loads_without_problems) { EXPECT_TRUE(problems.empty()) << problems.front(); }

TEST_F(LayoutTest, every_screen_is_found_by_its_identifier) {
    std::vector<std::string> menus, popups;
    for (const auto& m : ui->menus) menus.push_back(m.menuID);
    for (const auto& p : ui->popups) popups.push_back(p.popupID);
    // Vectors compare element by element, so the order counts too: a screen added to the template
    // has to be added here at the same position.
    EXPECT_EQ(menus, (std::vector<std::string>{"MENU_MAINMENU", "MENU_INGAME", "MENU_ENDSCREEN"}));
    EXPECT_EQ(popups, (std::vector<std::string>{"POPUP_LEVELSTATS", "POPUP_FOLLOW", "POPUP_PERFECTRUNINFO",
                                                "POPUP_CHECKPOINT", "POPUP_OPTIONS", "POPUP_LANGUAGE",
                                                "POPUP_ACHIEVEMENTS", "POPUP_DOWNLOADORBITRA", "POPUP_GAMEMODES",
                                                "POPUP_COMFORT", "POPUP_CALIBRATION", "POPUP_CONTROLS",
                                                "POPUP_FLASHNOTICE", "POPUP_PRACTICE"}));
    EXPECT_TRUE(ui->uiCanvas);
    EXPECT_TRUE(ui->eventSystem);
    EXPECT_TRUE(ui->inputModule);
    EXPECT_TRUE(ui->popupCameraAnimator);
    ASSERT_EQ(ui->popupFades.size(), 1u);
    EXPECT_TRUE(ui->popupFades[0]);
}

TEST_F(LayoutTest, the_screens_references_are_set_and_their_elements_move) {
    std::vector<Menu_Ingame*> ingame;
    world.FindObjectsOfType(ingame, true);
    ASSERT_EQ(ingame.size(), 1u);
    const Menu_Ingame* m = ingame[0];
    // References are joined with &&, so a failure says that one of the group is null but not
    // which.
    EXPECT_TRUE(m->shieldLabel && m->percentageLabel && m->pauseTimerLabel);
    EXPECT_TRUE(m->menuAnimator && m->pauseAnimator && m->shieldButtonAnimator && m->swipeToStartRoot);
    for (const auto& record : ui->menus) {
        // Without this check an empty list would skip the loop below and pass unnoticed.
        ASSERT_FALSE(record.menu->menuAnimations.empty()) << record.menuID;
        for (const auto& a : record.menu->menuAnimations) {
            EXPECT_GT(a->pushInDuration, 0.03f) << record.menuID << " " << a->Owner()->Name();
            EXPECT_GT(a->pushOutDuration, 0.03f) << record.menuID << " " << a->Owner()->Name();
        }
    }
    std::vector<Popup_Checkpoint*> checkpoint;
    world.FindObjectsOfType(checkpoint, true);
    ASSERT_EQ(checkpoint.size(), 1u);
    EXPECT_TRUE(checkpoint[0]->buyButtonRoot && checkpoint[0]->descLabel && checkpoint[0]->useCheckpointLabel);
    ASSERT_FALSE(checkpoint[0]->popupAnimations.empty());
    EXPECT_GT(checkpoint[0]->popupAnimations[0]->popInDuration, 0.0f);
    std::vector<Menu_MainMenu*> map;
    world.FindObjectsOfType(map, true);
    ASSERT_EQ(map.size(), 1u);
    const Menu_MainMenu* mm = map[0];
    EXPECT_TRUE(mm->menuAnimator && mm->perfectRunIcon && mm->nextButton && mm->previousButton);
    EXPECT_TRUE(mm->levelLabel && mm->percentLabel && mm->collectablesLabel && mm->gameModeLabel);
    EXPECT_TRUE(mm->levelDotTemplate && mm->layoutGroup);
    EXPECT_TRUE(mm->rateRoot && mm->scrollDotRoot && mm->gameModeTipRoot && mm->OrbitraButton);
    // The template must hold exactly as many level entries as its own preloadAmount says, so the
    // two are changed together.
    EXPECT_EQ(mm->levels.size(), static_cast<size_t>(mm->preloadAmount));
    ASSERT_FALSE(mm->transitionHexagons.empty());
    for (const auto& t : mm->transitionHexagons) EXPECT_TRUE(t.tile);
    EXPECT_NE(mm->transitionMaterial.Get(), nullptr);
}

TEST_F(LayoutTest, every_button_calls_a_handler_its_target_has) {
    std::vector<Button*> buttons;
    world.FindObjectsOfType(buttons, true);
    // A lower bound, so that the loop cannot pass merely because no button was found.
    ASSERT_GE(buttons.size(), 10u);
    const TypeRegistry& r = TypeRegistry::Get();
    for (const Button* b : buttons) {
        ASSERT_FALSE(b->onClickCalls.empty()) << b->Owner()->Name();
        for (const PersistentCall& call : b->onClickCalls) {
            SceneObject* target = call.target.Get();
            ASSERT_NE(target, nullptr) << b->Owner()->Name();
            const TypeInfo* type = r.Find(call.component);
            ASSERT_NE(type, nullptr) << call.component;
            EXPECT_NE(type->FindMethod(call.method), nullptr) << call.component << "." << call.method;
            bool found = false;
            // The type records are compared by address, so the target must carry exactly the named
            // component; one of a derived type would not count.
            for (const auto& c : target->Components()) found = found || (c->Type() && type->FindMethod(call.method) && c->Type() == type);
            EXPECT_TRUE(found) << b->Owner()->Name() << " -> " << target->Name() << " has no " << call.component;
        }
    }
}

TEST_F(LayoutTest, a_player_can_open_the_run_screen_and_start_it_with_a_flick) {
    ui->PushIn("MENU_INGAME");
    // The menu has to be the active one before the flick, which is why this is asserted before the
    // gesture is injected.
    StepFor(1.5f);
    ASSERT_EQ(ActiveMenuId(), "MENU_INGAME");
    Input::Get().InjectGesture(GestureKind::Flick, SwipeDirection::Up);
    StepFor(0.3f);
    std::vector<Menu_Ingame*> ingame;
    world.FindObjectsOfType(ingame, true);
    EXPECT_TRUE(ingame[0]->isPlaying);
    EXPECT_EQ(ingame[0]->percentageLabel->GetText(), "0%");
}

} // namespace
} // namespace kvx::test
