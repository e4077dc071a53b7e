// The menu and popup stack: push-in and push-out sequencing, the menu queue,
// the popup queue, the real-time popup deadlines, the background fades, the
// input gate and the back key.
#include <string>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// Each test builds its screens first and then calls StartManagers, because the manager looks for
// screens once, during start-up. From there the test drives the UIManager with calls such as
// PushIn and PopIn, steps the world by whole frames, and reads the manager's public state. Menu
// moves run on scaled time, popup moves on real-time deadlines, so the two need different checks
// when the game is paused. Waits are picked to end slightly before or after the expected moment,
// which leaves room for rounding to whole frames.
constexpr float kFrame = 1.0f / 60.0f;

// Leaves configure at its default, so the manager under test has no fades, popup camera, event
// system or input module assigned by the fixture. Each test makes its own menus and must do so
// before StartManagers.
class StackTest : public ScreenTest {};

TEST_F(StackTest, start_up_finds_every_screen_deactivates_it_and_collects_its_elements) {
    Menu* main = MakeMenu("MENU_MAINMENU");
    AddMenuElement(main->Owner(), 0.2f, 0.2f);
    Popup* pop = MakePopup("POPUP_OPTIONS");
    StartManagers();
    ASSERT_EQ(ui->menus.size(), 1u);
    ASSERT_EQ(ui->popups.size(), 1u);
    EXPECT_EQ(ui->menus[0].menuID, "MENU_MAINMENU");
    EXPECT_EQ(ui->menus[0].menu.Get(), main);
    EXPECT_EQ(ui->popups[0].popup.Get(), pop);
    EXPECT_FALSE(main->Owner()->ActiveSelf());
    EXPECT_FALSE(pop->Owner()->ActiveSelf());
    // MakeMenu already gives the menu one element and the extra AddMenuElement makes two;
    // MakePopup adds the popup's single one.
    EXPECT_EQ(main->menuAnimations.size(), 2u);
    EXPECT_EQ(pop->popupAnimations.size(), 1u);
    EXPECT_EQ(UIManager::Instance, ui);
    EXPECT_FALSE(ui->IsAnyMenuActive());
    EXPECT_FALSE(ui->IsAnyPopupActive());
    // With nothing shown, GetActiveMenu still returns an entry, but its menu reference is empty.
    EXPECT_EQ(ui->GetActiveMenu().menu.Get(), nullptr);
}

// The controller's clips are called ElementIn and ElementOut, and their lengths become the
// durations. Menu elements add 0.03 s to each: 0.5 becomes 0.53 and 0.25 becomes 0.28. Popup
// elements take the lengths unchanged.
TEST_F(StackTest, element_durations_come_from_clip_names_with_a_margin_for_menus_only) {
    Menu* m = MakeMenu("MENU_MAINMENU", 0.5f, 0.25f);
    Popup* p = MakePopup("POPUP_OPTIONS", 0.5f, 0.25f);
    StartManagers();
    const MenuAnimation* ma = m->menuAnimations[0].Get();
    const PopupAnimation* pa = p->popupAnimations[0].Get();
    EXPECT_NEAR(ma->pushInDuration, 0.53f, 1e-5f);
    EXPECT_NEAR(ma->pushOutDuration, 0.28f, 1e-5f);
    EXPECT_NEAR(pa->popInDuration, 0.5f, 1e-5f);
    EXPECT_NEAR(pa->popOutDuration, 0.25f, 1e-5f);
}

TEST_F(StackTest, a_menu_is_in_at_half_its_longest_move_in_and_out_after_its_longest_move_out) {
    Menu* m = MakeMenu("MENU_MAINMENU", 0.2f, 0.2f);
    AddMenuElement(m->Owner(), 0.57f, 0.77f, 0.4f, 0.1f);   // in: 0.4 + 0.6 = 1.0; out: 0.1 + 0.8 = 0.9
    StartManagers();

    ui->PushIn("MENU_MAINMENU");
    EXPECT_TRUE(m->Owner()->ActiveSelf());
    EXPECT_TRUE(ui->menuInTransition);
    EXPECT_FALSE(ui->IsAnyMenuActive());   // not until it has moved in
    // pushInTime is a duration, half of the longest delay plus move: 1.0 / 2 = 0.5. The first
    // element, at 0.2 + 0.03 = 0.23, does not count because it is shorter.
    EXPECT_NEAR(m->pushInTime, 0.5f, 1e-4f);
    // StepFor rounds up to whole frames: 0.48 s is 29 frames, about 0.483 s, still short of 0.5.
    // The next 0.05 s adds three frames and reaches about 0.533 s.
    StepFor(0.48f);
    EXPECT_FALSE(ui->IsAnyMenuActive());
    StepFor(0.05f);
    EXPECT_TRUE(ui->IsAnyMenuActive());
    EXPECT_FALSE(ui->menuInTransition);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    EXPECT_EQ(ui->GetActiveMenu().root.Get(), m->Owner());

    ui->PushOut();
    EXPECT_TRUE(ui->menuInTransition);
    // The way out uses the full longest time, not half of it, so the menu's object stays active
    // until its slowest element is gone.
    EXPECT_NEAR(m->pushOutTime, 0.9f, 1e-4f);
    StepFor(0.88f);
    EXPECT_TRUE(m->Owner()->ActiveSelf());
    StepFor(0.05f);
    EXPECT_FALSE(m->Owner()->ActiveSelf());
    EXPECT_FALSE(ui->IsAnyMenuActive());
    EXPECT_FALSE(ui->menuInTransition);
    EXPECT_EQ(ActiveMenuId(), "");
}

TEST_F(StackTest, a_menu_element_waits_for_its_delay_before_it_is_set_active) {
    Menu* m = MakeMenu("MENU_MAINMENU");
    MenuAnimation* late = AddMenuElement(m->Owner(), 0.2f, 0.2f, 0.3f);
    StartManagers();
    ui->PushIn("MENU_MAINMENU");
    Step(kFrame);
    EXPECT_FALSE(late->HasMovedIn());
    EXPECT_FALSE(late->myAnimator->GetBool("Active"));
    EXPECT_EQ(late->myAnimator->CurrentStateName(), "Waiting");
    StepFor(0.3f);
    EXPECT_TRUE(late->HasMovedIn());
    EXPECT_TRUE(late->myAnimator->GetBool("Active"));
}

// The 5 s delay is far longer than the one frame stepped here, so only ForceIn can have set the
// element active.
TEST_F(StackTest, force_in_skips_a_pending_move_in_delay) {
    Menu* m = MakeMenu("MENU_MAINMENU");
    MenuAnimation* late = AddMenuElement(m->Owner(), 0.2f, 0.2f, 5.0f);
    StartManagers();
    ui->PushIn("MENU_MAINMENU");
    Step(kFrame);
    ASSERT_FALSE(late->HasMovedIn());
    late->ForceIn();
    EXPECT_TRUE(late->HasMovedIn());
    EXPECT_TRUE(late->myAnimator->GetBool("Active"));
}

TEST_F(StackTest, pushing_another_menu_moves_the_shown_one_out_first) {
    Menu* a = MakeMenu("MENU_MAINMENU", 0.4f, 0.4f);
    Menu* b = MakeMenu("MENU_INGAME", 0.4f, 0.4f);
    StartManagers();
    ui->PushIn("MENU_MAINMENU");
    StepFor(0.3f);
    ASSERT_EQ(ActiveMenuId(), "MENU_MAINMENU");

    ui->PushIn("MENU_INGAME");
    // PushIn with a menu showing does two things: it queues the new ID and starts the move-out of
    // the shown menu. The new menu's object stays inactive until that move-out ends.
    EXPECT_EQ(ui->menuQueue, std::vector<std::string>{"MENU_INGAME"});
    EXPECT_TRUE(a->isInTransition());
    EXPECT_FALSE(b->Owner()->ActiveSelf());
    ui->PushIn("MENU_INGAME");   // already waiting: ignored
    EXPECT_EQ(ui->menuQueue.size(), 1u);

    // The move-out lasts 0.4 + 0.03 = 0.43 s, so after 0.45 s the next menu has only just begun.
    // Its own move-in needs 0.43 / 2 = 0.215 s, which the later 0.25 s covers.
    StepFor(0.45f);   // the old one is out, the new one pushes in
    EXPECT_FALSE(a->Owner()->ActiveSelf());
    EXPECT_TRUE(b->Owner()->ActiveSelf());
    EXPECT_TRUE(ui->menuInTransition);
    EXPECT_TRUE(ui->menuQueue.empty());
    StepFor(0.25f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
}

// The queue is read when a menu finishes moving out, not when one finishes moving in. A request
// made during a push-in can therefore wait indefinitely, here through a full second, until
// something calls PushOut.
TEST_F(StackTest, a_push_while_a_menu_pushes_in_waits_for_the_next_move_out) {
    MakeMenu("MENU_MAINMENU", 0.4f, 0.4f);
    Menu* b = MakeMenu("MENU_INGAME", 0.4f, 0.4f);
    StartManagers();
    ui->PushIn("MENU_MAINMENU");
    Step(kFrame);
    ui->PushIn("MENU_INGAME");   // queued; PushOut has no active menu to move
    StepFor(1.0f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");   // the menu that was pushing in stays
    EXPECT_EQ(ui->menuQueue, std::vector<std::string>{"MENU_INGAME"});
    EXPECT_FALSE(b->Owner()->ActiveSelf());

    ui->PushOut();
    StepFor(0.45f);
    EXPECT_TRUE(b->Owner()->ActiveSelf());
    StepFor(0.25f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
}

// The order matters: PushIn puts the end screen in the queue, and PushOutInstant then drops the
// old menu and takes the next ID from that queue in the same call. The old menu's 2 s move-out
// shows that nothing waits for it.
TEST_F(StackTest, push_out_instant_after_pushing_the_end_screen_starts_it_at_once) {
    Menu* ingame = MakeMenu("MENU_INGAME", 0.4f, 2.0f);
    Menu* end = MakeMenu("MENU_ENDSCREEN", 0.4f, 0.4f);
    StartManagers();
    ui->PushIn("MENU_INGAME");
    StepFor(0.3f);
    ASSERT_EQ(ActiveMenuId(), "MENU_INGAME");

    ui->PushIn("MENU_ENDSCREEN");
    ui->PushOutInstant();
    EXPECT_FALSE(ingame->Owner()->ActiveSelf());
    EXPECT_TRUE(end->Owner()->ActiveSelf());
    EXPECT_TRUE(ui->menuInTransition);
    EXPECT_TRUE(ui->menuQueue.empty());
    StepFor(0.25f);
    EXPECT_EQ(ActiveMenuId(), "MENU_ENDSCREEN");
}

TEST_F(StackTest, push_out_instant_without_a_menu_and_push_out_without_a_menu_do_nothing) {
    MakeMenu("MENU_MAINMENU");
    StartManagers();
    ui->PushOut();
    ui->PushOutInstant();
    EXPECT_FALSE(ui->menuInTransition);
    EXPECT_FALSE(ui->IsAnyMenuActive());
}

TEST_F(StackTest, a_menu_without_animation_length_moves_in_and_out_within_the_call) {
    Menu* m = MakeMenu("MENU_MAINMENU", 0.0f, 0.0f);
    m->menuAnimations.clear();
    // A menu with no MenuAnimation at all has no move to wait for. A clip of zero length would not
    // do, since menu elements add 0.03 s to their clip length.
    SceneObject* bare = scene->CreateObject("MENU_BARE");
    bare->AddComponent<Menu>()->menuID = "MENU_BARE";
    StartManagers();
    ui->PushIn("MENU_BARE");
    EXPECT_EQ(ActiveMenuId(), "MENU_BARE");
    EXPECT_FALSE(ui->menuInTransition);
    ui->PushOut();
    EXPECT_FALSE(ui->IsAnyMenuActive());
    EXPECT_FALSE(bare->ActiveSelf());
}

// The shown menu starts moving out before the queued ID turns out to match no menu, so a wrong ID
// leaves the screen empty rather than keeping the old menu.
TEST_F(StackTest, an_unknown_menu_shows_nothing_and_logs_nothing_but_the_shown_menu_still_moves_out) {
    Menu* a = MakeMenu("MENU_MAINMENU", 0.2f, 0.2f);
    StartManagers();
    ui->PushIn("MENU_MAINMENU");
    StepFor(0.2f);
    Log::Capture log;
    ui->PushIn("MENU_NOPE");
    StepFor(0.5f);
    EXPECT_FALSE(a->Owner()->ActiveSelf());
    EXPECT_FALSE(ui->IsAnyMenuActive());
    EXPECT_FALSE(ui->menuInTransition);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(StackTest, menu_transitions_stand_still_while_the_time_scale_is_zero) {
    MakeMenu("MENU_MAINMENU", 0.2f, 0.2f);
    StartManagers();
    SetTimeScale(0.0f);
    ui->PushIn("MENU_MAINMENU");
    // Two seconds is many times the 0.23 / 2 = 0.115 s this move-in needs, so only the zero time
    // scale can be holding it. Once the scale is back at 1, 0.2 s is enough.
    StepFor(2.0f);
    EXPECT_TRUE(ui->menuInTransition);
    EXPECT_FALSE(ui->IsAnyMenuActive());
    SetTimeScale(1.0f);
    StepFor(0.2f);
    EXPECT_TRUE(ui->IsAnyMenuActive());
}

// Popups ------------------------------------------------------------------------------

class PopupStackTest : public ScreenTest {
protected:
    void SetUp() override {
        MakeMenu("MENU_MAINMENU", 0.0f, 0.0f);
        a = MakePopup("POPUP_A");
        b = MakePopup("POPUP_B");
        c = MakePopup("POPUP_C");
        fade1 = MakeParameterAnimator("Fade1");
        fade2 = MakeParameterAnimator("Fade2");
        camera = MakeParameterAnimator("PopupCamera");
        // StartManagers calls configure before it activates the LogicSystem, so the fades and the
        // camera are in place when the manager starts up. It must be set before that call.
        configure = [this](UIManager* m) {
            m->popupFades = {Ref<Animator>(fade1), Ref<Animator>(fade2)};
            m->popupCameraAnimator = camera;
        };
        StartManagers();
        ui->PushIn("MENU_MAINMENU");
    }

    // Runs until the open popup has popped in (or a second has gone).
    void SettleOpen() {
        // The limit of 60 frames makes a popup that never settles fail the test instead of looping
        // forever. The ASSERT below leaves only this helper, so the calling test carries on after
        // a failure.
        for (int i = 0; i < 60 && ui->popupInTransition; ++i) Step(kFrame);
        ASSERT_FALSE(ui->popupInTransition);
    }

    Popup *a = nullptr, *b = nullptr, *c = nullptr;
    Animator *fade1 = nullptr, *fade2 = nullptr, *camera = nullptr;
};

TEST_F(PopupStackTest, a_popup_opens_and_closes_on_real_time_while_the_game_is_paused) {
    SetTimeScale(0.0f);
    ui->PopIn("POPUP_A");
    EXPECT_TRUE(ui->IsAnyPopupActive());   // active from the start of the pop-in
    EXPECT_TRUE(ui->popupInTransition);
    EXPECT_EQ(a->currentState, Popup::State::popIn);
    EXPECT_TRUE(a->Owner()->ActiveSelf());
    const double openedAt = world.time.realtimeSinceStartup;
    // Unlike a menu's pushInTime, this is a point on the real-time clock: the opening time plus
    // the 0.3 s clip. That is why it passes even with the time scale at zero.
    EXPECT_NEAR(a->popInTime, openedAt + 0.3, 1e-4);
    StepFor(0.28f);
    EXPECT_TRUE(ui->popupInTransition);
    StepFor(0.05f);
    EXPECT_FALSE(ui->popupInTransition);
    EXPECT_EQ(a->currentState, Popup::State::waiting);
    // The deadline goes back to 0 once it has been met, and 0 stands for no pop-in deadline set.
    EXPECT_EQ(a->popInTime, 0.0f);

    a->PopOut();
    EXPECT_EQ(a->currentState, Popup::State::popOut);
    StepFor(0.25f);
    EXPECT_TRUE(ui->IsAnyPopupActive());   // the pop-out is not over before its deadline
    StepFor(0.1f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(a->Owner()->ActiveSelf());
    EXPECT_EQ(a->currentState, Popup::State::waiting);
}

TEST_F(PopupStackTest, the_last_element_in_order_sets_the_deadline_not_the_longest) {
    AddPopupElement(b->Owner(), 0.1f, 0.1f);   // after the 0.3 s one: its 0.1 s wins
    // SetUp has already started the managers and collected the elements, so the popup must be
    // initialised again to pick up the new one.
    b->Initialize();
    ui->PopIn("POPUP_B");
    EXPECT_NEAR(b->popInTime, world.time.realtimeSinceStartup + 0.1, 1e-4);
    // Eight frames make about 0.133 s: past the last element's 0.1 s but well short of the first
    // one's 0.3 s, so this tells the two rules apart.
    StepFor(0.13f);
    EXPECT_FALSE(ui->popupInTransition);
}

// Passing true leaves the open popup alone and only adds the ID to the queue. The queued popup
// opens once the current one has finished popping out; 0.35 s covers that 0.3 s move.
TEST_F(PopupStackTest, a_queued_request_opens_after_the_current_popup_closes) {
    ui->PopIn("POPUP_A");
    SettleOpen();
    ui->PopIn("POPUP_B", true);
    EXPECT_EQ(ActivePopupId(), "POPUP_A");
    EXPECT_EQ(ui->popupQueue, std::vector<std::string>{"POPUP_B"});
    EXPECT_FALSE(b->Owner()->ActiveSelf());
    a->PopOut();
    StepFor(0.35f);
    EXPECT_EQ(ActivePopupId(), "POPUP_B");
    EXPECT_TRUE(b->Owner()->ActiveSelf());
    EXPECT_FALSE(a->Owner()->ActiveSelf());
    EXPECT_TRUE(ui->popupQueue.empty());
}

// An unqueued request closes the current popup but gets no priority: its ID goes to the back of
// the queue. C was queued earlier, so it opens first, and B's request does not close C in turn.
TEST_F(PopupStackTest, an_unqueued_request_closes_the_current_popup_and_waits_behind_the_queue) {
    ui->PopIn("POPUP_A");
    SettleOpen();
    ui->PopIn("POPUP_C", true);
    ui->PopIn("POPUP_B", false);
    EXPECT_EQ(a->currentState, Popup::State::popOut);
    EXPECT_TRUE(ui->popupInTransition);
    EXPECT_EQ(ui->popupQueue, (std::vector<std::string>{"POPUP_C", "POPUP_B"}));

    StepFor(0.35f);
    EXPECT_EQ(ActivePopupId(), "POPUP_C");
    SettleOpen();
    StepFor(1.0f);
    EXPECT_EQ(ActivePopupId(), "POPUP_C");   // B waits until C has closed
    c->PopOut();
    StepFor(0.35f);
    EXPECT_EQ(ActivePopupId(), "POPUP_B");
    EXPECT_TRUE(ui->popupQueue.empty());
}

// No frame runs between the three requests, so A is still popping in when B and C arrive. With the
// queue cleared, closing A leaves nothing to open.
TEST_F(PopupStackTest, clearing_the_queue_drops_every_waiting_request) {
    ui->PopIn("POPUP_A");
    ui->PopIn("POPUP_B");
    ui->PopIn("POPUP_C");
    ui->ClearPopupQueue();
    SettleOpen();
    a->PopOut();
    StepFor(0.35f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
}

TEST_F(PopupStackTest, the_fades_follow_the_popups_and_are_cleared_after_the_last_one) {
    ui->PopIn("POPUP_A");
    EXPECT_TRUE(fade1->GetBool("Active"));
    EXPECT_TRUE(fade2->GetBool("Active"));
    ui->PopIn("POPUP_B");
    SettleOpen();
    a->PopOut();
    StepFor(0.35f);
    ASSERT_EQ(ActivePopupId(), "POPUP_B");
    EXPECT_TRUE(fade1->GetBool("Active"));   // no gap between two popups
    SettleOpen();
    b->PopOut();
    StepFor(0.35f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(fade1->GetBool("Active"));
    EXPECT_FALSE(fade2->GetBool("Active"));
}

// When a popup without a fade opens, the fades are switched off only if the queue is empty. C
// first opens while B waits, so they stay on; the last time it opens with nothing behind it, and
// they must be off within the call.
TEST_F(PopupStackTest, a_popup_without_fade_clears_the_fades_unless_more_popups_wait) {
    c->fadeBackground = false;
    ui->PopIn("POPUP_A");
    ui->PopIn("POPUP_C", true);
    ui->PopIn("POPUP_B", true);
    SettleOpen();
    a->PopOut();
    StepFor(0.35f);
    ASSERT_EQ(ActivePopupId(), "POPUP_C");
    EXPECT_TRUE(fade1->GetBool("Active"));   // B still waits: left as they are
    SettleOpen();
    c->PopOut();
    StepFor(0.35f);
    ASSERT_EQ(ActivePopupId(), "POPUP_B");
    SettleOpen();
    b->fadeBackground = false;
    b->PopOut();
    StepFor(0.35f);
    c->fadeBackground = false;
    ui->PopIn("POPUP_C");
    EXPECT_FALSE(fade1->GetBool("Active"));
}

// The flag is written for each popup opened here, false as well as true, so a still camera does
// not carry over from B to A.
TEST_F(PopupStackTest, the_popup_camera_takes_the_popups_still_flag) {
    b->stillCamera = true;
    ui->PopIn("POPUP_B");
    EXPECT_TRUE(camera->GetBool("Still"));
    SettleOpen();
    b->PopOut();
    StepFor(0.35f);
    ui->PopIn("POPUP_A");
    EXPECT_FALSE(camera->GetBool("Still"));
}

TEST_F(PopupStackTest, an_unknown_popup_logs_an_error_and_shows_nothing) {
    Log::Capture log;
    ui->PopIn("POPUP_NOPE");
    EXPECT_EQ(log.Count(LogLevel::Error, "UIManager: No popup with that ID found"), 1u);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(ui->popupInTransition);
}

TEST_F(PopupStackTest, a_pop_out_report_from_a_popup_that_is_not_open_is_logged_and_ignored) {
    ui->PopIn("POPUP_A");
    SettleOpen();
    Log::Capture log;
    // B is not the active popup, so its report must not close A or change which popup is active.
    ui->PopupHasPopedOut(b);
    EXPECT_EQ(log.Count("Something went wrong in UIManager: PopupHasPopedOut. Popup: POPUP_B"), 1u);
    EXPECT_EQ(ActivePopupId(), "POPUP_A");
    EXPECT_TRUE(a->Owner()->ActiveSelf());
}

// Two clocks apply in turn. The delay counts scaled time, so two seconds at scale zero do not use
// it up, and the popup stays in popIn with its animator waiting. Only after the delay is the
// real-time deadline set, which is why popInTime is still 0 while paused.
TEST_F(PopupStackTest, a_pop_in_delay_runs_on_the_scaled_clock_and_keeps_the_popup_hidden) {
    Animator* own = b->Owner()->AddComponent<Animator>();
    own->SetController(ElementController(0.2f, 0.2f));
    b->popInDelay = 0.5f;
    b->Initialize();
    SetTimeScale(0.0f);
    ui->PopIn("POPUP_B");
    StepFor(2.0f);
    EXPECT_EQ(b->currentState, Popup::State::popIn);
    EXPECT_FALSE(own->GetBool("Active"));
    EXPECT_EQ(own->CurrentStateName(), "Waiting");
    EXPECT_EQ(b->popInTime, 0.0f);   // never started
    EXPECT_TRUE(ui->popupInTransition);

    SetTimeScale(1.0f);
    StepFor(0.5f);
    EXPECT_TRUE(own->GetBool("Active"));
    StepFor(0.35f);
    EXPECT_FALSE(ui->popupInTransition);
}

// Input gate and back key ---------------------------------------------------------------

class GateTest : public ScreenTest {
protected:
    void SetUp() override {
        main = MakeMenu("MENU_MAINMENU", 0.2f, 0.2f);
        end = MakeMenu("MENU_ENDSCREEN", 0.2f, 0.2f);
        pop = MakePopup("POPUP_OPTIONS");
        SceneObject* es = scene->CreateObject("EventSystem");
        events = es->AddComponent<EventSystem>();
        module = es->AddComponent<PointerInputModule>();
        // Hands the manager the two components it switches on and off, so the tests can read the
        // gate from their Enabled state.
        configure = [this](UIManager* m) {
            m->eventSystem = events;
            m->inputModule = module;
        };
        StartManagers();
    }
    // Takes two frames, one with the key down and one after its release, so the key is not left
    // held for the steps that follow.
    void PressBack() {
        Input::Get().PressKey(Key::Back);
        Step(kFrame);
        Input::Get().ReleaseKey(Key::Back);
        Step(kFrame);
    }
    Menu *main = nullptr, *end = nullptr;
    Popup* pop = nullptr;
    EventSystem* events = nullptr;
    PointerInputModule* module = nullptr;
};

// The gate is checked after a frame has run, not straight after the call that starts a move. A
// popup moving in shuts it even though the menu underneath is at rest, and pushing a menu shuts it
// even with a popup open.
TEST_F(GateTest, ui_input_is_open_only_while_a_screen_is_shown_and_nothing_moves) {
    EXPECT_FALSE(events->Enabled());   // nothing shown
    EXPECT_FALSE(module->Enabled());
    ui->PushIn("MENU_MAINMENU");
    Step(kFrame);
    EXPECT_FALSE(events->Enabled());   // moving in
    StepFor(0.2f);
    EXPECT_TRUE(events->Enabled());
    EXPECT_TRUE(module->Enabled());
    ui->PopIn("POPUP_OPTIONS");
    Step(kFrame);
    EXPECT_FALSE(events->Enabled());
    StepFor(0.35f);
    EXPECT_TRUE(events->Enabled());
    ui->PushIn("MENU_ENDSCREEN");
    Step(kFrame);
    EXPECT_FALSE(events->Enabled());
    EXPECT_FALSE(module->Enabled());
}

// On the main menu the same key would quit when no popup is open. Here it must only start the
// pop-out and leave the menu as it is.
TEST_F(GateTest, back_closes_the_open_popup_before_anything_else) {
    ui->PushIn("MENU_MAINMENU");
    StepFor(0.2f);
    ui->PopIn("POPUP_OPTIONS");
    StepFor(0.35f);
    PressBack();
    EXPECT_EQ(pop->currentState, Popup::State::popOut);
    EXPECT_FALSE(world.QuitRequested());
    StepFor(0.35f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
}

TEST_F(GateTest, back_on_the_end_screen_goes_to_the_main_menu) {
    ui->PushIn("MENU_ENDSCREEN");
    StepFor(0.2f);
    PressBack();
    // Covers both moves in a row: the end screen out in 0.23 s, then the main menu in after 0.115
    // s.
    StepFor(0.5f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    EXPECT_FALSE(world.QuitRequested());
}

TEST_F(GateTest, back_on_the_main_menu_without_a_popup_quits) {
    ui->PushIn("MENU_MAINMENU");
    StepFor(0.2f);
    PressBack();
    EXPECT_TRUE(world.QuitRequested());
}

// The key goes down in the first frame of the push-in. The same press with the menu at rest quits,
// so only the running transition holds it back.
TEST_F(GateTest, back_is_not_read_while_a_screen_moves) {
    ui->PushIn("MENU_MAINMENU");
    Input::Get().PressKey(Key::Back);
    Step(kFrame);
    EXPECT_FALSE(world.QuitRequested());
}

// The factor is divided by the canvas's local scale, so halving the scale doubles the result:
// 0.004882813 / 0.5 = 0.009765626. The canvas is created after start-up and is therefore assigned
// to the manager directly.
TEST_F(GateTest, the_scale_factor_is_measured_against_the_canvas_scale) {
    SceneObject* canvasObject = scene->CreateObject("Canvas");
    auto* canvas = canvasObject->AddComponent<Canvas>();
    canvasObject->GetTransform()->SetLocalScale({0.5f, 0.5f, 1.0f});
    ui->uiCanvas = canvas;
    EXPECT_NEAR(ui->GetScaleFactor(), 0.004882813f / 0.5f, 1e-9f);
}

} // namespace
} // namespace kvx::test
