// The tutorial: signs counted in beats from the player camera, the canvas
// that hides with the run, and the timed message sequencer. Texts come from
// the shipped term table in English.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/register_types.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text/label.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/register_types.h"
#include "gameplay/tutorial.h"
#include "persistence/player_stats.h"
#include "support/fresh_managers.h"

// The allocation counter of this binary (tests/support/counting_new.h, included by
// the pool's allocation test); the same inline definitions.
namespace kvx::test {
// Drives the sign handler and the step sequencer frame by frame in a small world and checks their
// labels, animator flags, canvas and step index. The sign tests build the handler's object
// inactive, add signs with AddSign, activate it through Begin, then move the player camera with
// CameraBeatsBefore, which also runs a frame. A beat is 1.5 units along z, and a sign's count is
// its rounded distance in beats less 3, so a camera 8 beats away gives 5. The sequencer tests
// advance a scripted step list with Run, in eighths of a second. Localised terms need a live
// TermContent before they are looked up.
inline std::atomic<bool> gCounting{false};
// Both counters are inline variables with external linkage, so the binary holds one object per
// name however many of its files define it. They have to stay identical to the header's
// definitions and outside the unnamed namespace below, which would give this file private copies.
inline std::atomic<size_t> gAllocations{0};
} // namespace kvx::test

namespace kvx::test {
namespace {

using State = GameplayManager::GameplayState;
using Mode = GameManager::GameModeType;
using Direction = TutorialHandler::Direction;

// Two states joined by one bool. The tests read the bool with GetBool and not the state reached,
// so they check the handler's decision without depending on when the transition is taken.
constexpr const char* kSignController = R"({
  "parameters": [{"name": "Active", "type": "bool"}],
  "states": [{"name": "Hidden"}, {"name": "Shown"}],
  "transitions": [{"from": "Hidden", "to": "Shown", "conditions": [{"parameter": "Active", "mode": "true"}]},
                  {"from": "Shown", "to": "Hidden", "conditions": [{"parameter": "Active", "mode": "false"}]}]})";

// Builds expected texts independently of the handler, replacing each occurrence of what. The
// pattern has to be non-empty, because an empty one matches at every position and the loop would
// not end.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not expanded again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Sets the content root for the term table before the world exists, and puts it back after.
struct TermContent {
    TermContent() {
        // Taken before SetRoots, or the destructor would put back the test's own root.
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        // The table is read again under the new root before the language is chosen from it.
        Localization::Get().Reload();
        Localization::Get().SetLanguage("en");
    }
    // The roots go back first, so that the reload reads the earlier content and not the test's.
    ~TermContent() {
        Resources::SetRoots(saved);
        Localization::Get().Reload();
    }
    std::vector<std::string> saved;
};

// Holds a run that is already playing and a handler that has not started yet. Tests change its
// signs between construction and Begin, then steer it only through the camera position, the time
// scale, the run state and the run's events.
class TutorialTest : public ::testing::Test {
protected:
    TutorialTest() {
        RegisterAnimationTypes();
        RegisterGameplayTypes();
        scene = world.CreateScene("Main");
        gameplay = scene->CreateObject("GameplayManager")->AddComponent<GameplayManager>();
        gameplay->Initialize();
        // Written straight into the field, so the run counts as playing without going through a
        // state change.
        gameplay->currentState = State::playing;

        SceneObject* director = scene->CreateObject("GameManager");
        stats = director->AddComponent<PlayerStats>();
        game = director->AddComponent<GameManager>();
        // The director is wired by hand: its stats and the static Instance are assigned here,
        // since the fixture never initialises it as a manager.
        game->playerStats = stats;
        GameManager::Instance = game;

        SceneObject* cam = scene->CreateObject("PlayerCamera");
        // The fixture gives the handler no player camera. The camera-following test expects the
        // handler to hold this transform by itself.
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        playerCamera = cam->GetTransform();
        tutorialCameraObject = scene->CreateObject("TutorialCamera");
        canvasObject = scene->CreateObject("TutorialCanvas");
        canvas = canvasObject->AddComponent<Canvas>();

        handlerObject = scene->CreateObject("Tutorial");
        handlerObject->SetActive(false);   // filled first, as the level scene sets it
        handler = handlerObject->AddComponent<TutorialHandler>();
        handler->tutorialCanvas = canvas;
        handler->tutorialCamera = tutorialCameraObject->GetTransform();
    }

    // A sign at the given beat of the track.
    size_t AddSign(int beat, const std::string& term, Direction direction, bool countDown) {
        // The sign's index gives its object a distinct name, "Sign0" for the first. It is read
        // before push_back, so it equals the index returned at the end.
        SceneObject* o = canvasObject->CreateChild("Sign" + std::to_string(handler->texts.size()));
        // Beat 40 lands at z = 60, which is the position CameraBeatsBefore measures from.
        o->GetTransform()->SetPosition({0.0f, 1.0f, 1.5f * float(beat)});
        TutorialHandler::TutorialText sign;
        sign.label = o->AddComponent<Label>();
        auto* a = o->AddComponent<Animator>();
        a->SetController(AnimatorController::Parse(kSignController, "Sign", "Animators/Sign", AnimationLibrary::Get()));
        sign.tutorialAnimator = a;
        sign.textTransform = o->GetTransform();
        sign.direction = direction;
        sign.countDown = countDown;
        // The id starts as a term key. Once the handler has started it holds the finished
        // localised text instead, which is why tests compare id with whole sentences.
        sign.id = term;
        handler->texts.push_back(sign);
        // An index is returned because a pointer into texts could dangle after the next sign makes
        // the vector grow.
        return handler->texts.size() - 1;
    }

    // The mode has to be stored before activation, because the handler decides from it whether to
    // run at all. Signs have to be added before this call too, since their terms are turned into
    // text at the start. The closing frame lets that start happen before the test looks.
    void Begin(Mode mode = Mode::classic) {
        stats->SetGameMode(static_cast<int>(mode));
        handlerObject->SetActive(true);
        Frame();
    }

    void Frame() { world.Step(1.0f / 60.0f, 1.0 / 60.0); }
    // Puts the camera the given whole number of beats before the sign at `signBeat`, then runs a frame.
    void CameraBeatsBefore(int signBeat, float beats) {
        // For the sign at beat 40 and 9 beats, z is 1.5 * 31 = 46.5, which is 13.5 units or 9
        // beats short of z = 60. Fractions such as 5.2 are allowed and test the rounding.
        playerCamera->SetPosition({0.0f, 2.0f, 1.5f * (float(signBeat) - beats)});
        Frame();
    }

    Label* LabelOf(size_t i) { return handler->texts[i].label.Get(); }
    Animator* AnimatorOf(size_t i) { return handler->texts[i].tutorialAnimator.Get(); }

    // Members are built in this order and destroyed in reverse, so the term table is in place
    // before the world is made and is put back only after the world is gone.
    TermContent terms;   // first: the world's objects read content
    World world;
    FreshManagers managers;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    PlayerStats* stats = nullptr;
    GameManager* game = nullptr;
    Transform* playerCamera = nullptr;
    SceneObject* tutorialCameraObject = nullptr;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    SceneObject* handlerObject = nullptr;
    TutorialHandler* handler = nullptr;
};

TEST(TutorialBeats, the_distance_to_a_sign_rounds_to_the_nearest_beat_with_ties_to_even) {
    // Two cases are ties: 3.75 units is 2.5 beats and goes down to 2, while 5.25 units is 3.5
    // beats and goes up to 4. A sign behind the camera gives a negative distance, and 8.4 and 8.6
    // beats fall on either side of a plain rounding.
    struct Case { float camera, sign; int beats; };
    for (const Case& c : std::vector<Case>{{0.0f, 12.0f, 8}, {0.0f, 3.75f, 2}, {0.0f, 5.25f, 4}, {1.5f, 0.0f, -1},
                                            {0.0f, 12.6f, 8}, {0.0f, 12.9f, 9}})
        EXPECT_EQ(TutorialHandler::BeatsBetween(c.camera, c.sign), c.beats) << c.camera << " -> " << c.sign;
}

// Follows one sign from too far away, through its whole countdown, to after it has been passed.
// The flag and the text are checked separately because they part at count 0, where the text still
// changes but the sign is already told to hide.
TEST_F(TutorialTest, a_sign_shows_eight_beats_ahead_and_counts_down_to_now) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::left, true);
    Begin();
    Localization& l10n = Localization::Get();
    const std::string insert = "<sprite name=left> " + l10n.GetText("TUTORIAL_LEFT") + "\n";
    // The marker for the time stays in the finished text; it is filled in anew for each count.
    const std::string finished = Replaced(l10n.GetText("TUTORIAL_SWIPE_LANE"), "<DIRECTION>", insert);
    EXPECT_EQ(handler->texts[i].id, finished);
    EXPECT_EQ(handler->now, l10n.GetText("TUTORIALNOW"));
    // The check above would also pass if the lookup only echoed the key on both sides, so this one
    // makes sure a real word was found.
    EXPECT_NE(handler->now, "TUTORIALNOW") << "the shipped table has the term";

    CameraBeatsBefore(40, 9.0f);   // c = 6: not yet
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));
    // The label is still empty because nothing is written while the sign is out of range.
    EXPECT_EQ(LabelOf(i)->GetText(), "");
    for (int c = 5; c >= 1; --c) {
        // The counts 5 down to 1 put the camera 8 down to 4 beats before the sign, that is at z =
        // 48 to 54.
        CameraBeatsBefore(40, float(c + 3));
        EXPECT_TRUE(AnimatorOf(i)->GetBool("Active")) << c;
        EXPECT_EQ(LabelOf(i)->GetText(), Replaced(finished, "<TIME>", std::to_string(c)));
        EXPECT_EQ(handler->texts[i].countDownIndex, c);
    }
    CameraBeatsBefore(40, 3.0f);   // c = 0: "now", already hidden again
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));
    EXPECT_EQ(LabelOf(i)->GetText(), handler->now);
    // One beat away the raw count is 1 - 3 = -2. A count below zero has to behave like zero,
    // leaving the sign hidden and the word in place.
    CameraBeatsBefore(40, 1.0f);
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));
    EXPECT_EQ(LabelOf(i)->GetText(), handler->now);
}

// A marker text planted in the label shows whether the handler writes again. It has to survive
// frames with an unchanged count and be replaced once the count moves.
TEST_F(TutorialTest, a_countdown_is_written_once_per_change) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_JUMP", Direction::up, true);
    Begin();
    CameraBeatsBefore(40, 5.0f);   // c = 2
    // The count has to be on the label before the marker replaces it; otherwise the first write
    // could still be pending and would wipe the marker.
    ASSERT_NE(LabelOf(i)->GetText().find('2'), std::string::npos);
    LabelOf(i)->SetText("untouched");
    // Both 5.2 and 4.8 beats round to 5, so the count stays 5 - 3 = 2 on either side of the exact
    // position.
    CameraBeatsBefore(40, 5.2f);   // still c = 2
    CameraBeatsBefore(40, 4.8f);
    EXPECT_EQ(LabelOf(i)->GetText(), "untouched");
    CameraBeatsBefore(40, 4.0f);   // c = 1
    EXPECT_NE(LabelOf(i)->GetText(), "untouched");
}

// Without a countdown the label belongs to whoever set it, but the handler still tracks the count,
// since showing and hiding depend on it. At 6 beats the index is 6 - 3 = 3.
TEST_F(TutorialTest, a_sign_without_a_countdown_keeps_its_text_and_still_shows) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_GLIDE", Direction::down, false);
    Begin();
    LabelOf(i)->SetText("Glide!");
    CameraBeatsBefore(40, 6.0f);
    EXPECT_TRUE(AnimatorOf(i)->GetBool("Active"));
    EXPECT_EQ(LabelOf(i)->GetText(), "Glide!");
    EXPECT_EQ(handler->texts[i].countDownIndex, 3);
}

// Direction::none makes the handler skip the substitution and not insert an empty string, so the
// direction marker is still on the label at the end. The time marker is filled as usual, here with
// 7 - 3 = 4.
TEST_F(TutorialTest, a_sign_without_a_direction_keeps_its_localised_text_except_for_the_time) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::none, true);
    Begin();
    const std::string text = Localization::Get().GetText("TUTORIAL_SWIPE_LANE");
    EXPECT_EQ(handler->texts[i].id, text);
    CameraBeatsBefore(40, 7.0f);   // c = 4
    EXPECT_EQ(LabelOf(i)->GetText(), Replaced(text, "<TIME>", "4"));
    EXPECT_NE(LabelOf(i)->GetText().find("<DIRECTION>"), std::string::npos);
}

// The handler switches off both the canvas and its own object at the start. The later steps use
// triggers that would show things in a classic run: a camera at count 3 while playing, then a
// restart event.
TEST_F(TutorialTest, in_blitz_modes_the_canvas_never_shows) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::left, true);
    Begin(Mode::blitz);
    EXPECT_FALSE(canvas->Enabled());
    EXPECT_FALSE(handlerObject->ActiveSelf());
    CameraBeatsBefore(40, 6.0f);
    EXPECT_FALSE(canvas->Enabled()) << "playing does not bring it back";
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));
    gameplay->RestartLevel.Raise();
    EXPECT_FALSE(canvas->Enabled()) << "a restart of an inactive tutorial leaves it off";
}

TEST_F(TutorialTest, blitz_plus_hides_the_canvas_too) {
    // There are no signs here, so the canvas is hidden by the mode alone.
    Begin(Mode::blitzPlus);
    EXPECT_FALSE(canvas->Enabled());
    EXPECT_FALSE(handlerObject->ActiveSelf());
}

// The canvas is hidden in two ways: polled each frame from the time scale and the run state, and
// at once by the death event. The checks after a Frame cover the first, the one directly after
// Raise covers the second.
TEST_F(TutorialTest, the_canvas_hides_while_paused_and_after_a_death_and_returns_when_playing) {
    AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::left, true);
    Begin();
    EXPECT_TRUE(canvas->Enabled());
    world.time.timeScale = 0.0f;
    Frame();
    EXPECT_FALSE(canvas->Enabled());
    world.time.timeScale = 1.0f;
    Frame();
    EXPECT_TRUE(canvas->Enabled());

    gameplay->PlayerDied.Raise();
    EXPECT_FALSE(canvas->Enabled());
    // The state has to leave playing before the next frame, or the polling would show the canvas
    // again, as it does once playing is set back below.
    gameplay->currentState = State::died;
    Frame();
    EXPECT_FALSE(canvas->Enabled()) << "not while the run is not playing";
    gameplay->currentState = State::playing;
    Frame();
    EXPECT_TRUE(canvas->Enabled());
}

// The copy is checked after one frame and on all three axes, so the tutorial camera takes the
// player camera's position without an offset.
TEST_F(TutorialTest, the_tutorial_camera_follows_the_player_camera) {
    Begin();
    playerCamera->SetPosition({1.0f, 2.0f, 33.0f});
    Frame();
    EXPECT_EQ(tutorialCameraObject->GetTransform()->Position(), glm::vec3(1.0f, 2.0f, 33.0f));
    EXPECT_EQ(handler->playerCamera.Get(), playerCamera);
}

// The count before the death and the last count after the restart are both 3, the case in which a
// remembered count could wrongly suppress the write.
TEST_F(TutorialTest, a_restart_hides_the_signs_and_the_countdown_is_written_afresh) {
    size_t i = AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::right, true);
    Begin();
    CameraBeatsBefore(40, 6.0f);   // c = 3
    ASSERT_TRUE(AnimatorOf(i)->GetBool("Active"));
    gameplay->PlayerDied.Raise();
    gameplay->currentState = State::waiting;

    gameplay->RestartLevel.Raise();
    // No frame has run since the event and the state is still waiting, so the canvas and the signs
    // are reset by the restart listener itself.
    EXPECT_TRUE(canvas->Enabled());
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));

    playerCamera->SetPosition({0.0f, 2.0f, 0.0f});   // back at the start
    Frame();
    EXPECT_FALSE(AnimatorOf(i)->GetBool("Active"));
    // Cleared so that the digits found below can only come from writes made after the restart.
    LabelOf(i)->SetText("");
    gameplay->currentState = State::playing;
    CameraBeatsBefore(40, 8.0f);   // c = 5
    EXPECT_TRUE(AnimatorOf(i)->GetBool("Active"));
    EXPECT_NE(LabelOf(i)->GetText().find('5'), std::string::npos);
    CameraBeatsBefore(40, 6.0f);   // c = 3 again, as before the death: written again
    EXPECT_NE(LabelOf(i)->GetText().find('3'), std::string::npos);
}

// The handler holds one listener on each of the two events, so both counts have to drop by exactly
// one.
TEST_F(TutorialTest, a_destroyed_tutorial_stops_listening_to_the_run) {
    Begin();
    const size_t restart = gameplay->RestartLevel.Count(), died = gameplay->PlayerDied.Count();
    // Destroys the object within the call, so the counts can be compared without running a frame.
    world.DestroyImmediate(handlerObject);
    EXPECT_EQ(gameplay->RestartLevel.Count(), restart - 1);
    EXPECT_EQ(gameplay->PlayerDied.Count(), died - 1);
    gameplay->RestartLevel.Raise();   // nothing left to call
}

// The first pass lets labels and other buffers reach their final size; the second has to manage
// with what is already there, restart included.
TEST_F(TutorialTest, approaching_the_signs_again_allocates_nothing) {
    AddSign(40, "TUTORIAL_SWIPE_LANE", Direction::left, true);
    AddSign(44, "TUTORIAL_SWIPE_JUMP", Direction::up, true);
    Begin();
    auto approach = [&] {
        // Steps of 0.25 are exact in binary, giving 280 frames from z = 0 to 69.75, which is past
        // both signs at z = 60 and 66.
        for (float z = 0.0f; z < 70.0f; z += 0.25f) {
            playerCamera->SetPosition({0.0f, 2.0f, z});
            Frame();
        }
    };
    approach();   // every text written once
    gameplay->RestartLevel.Raise();
    // Reset after the restart event, so that only the second pass is measured.
    gAllocations = 0;
    gCounting = true;
    approach();
    // Turned off before the checks, to keep the test macros' own work out of the count.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);
    // The last camera position is 2.5 beats past the second sign, a raw count of -5, yet the index
    // stays at 0. It also proves that the second pass really reached the sign.
    EXPECT_EQ(handler->texts[1].countDownIndex, 0);
}

// Guards the content: a translation that drops a marker would leave a sign without its direction
// or its time, in that language only.
TEST(TutorialTerms, every_direction_and_the_now_word_are_in_every_language) {
    TermContent terms;
    Localization& l10n = Localization::Get();
    for (const std::string& code : l10n.LanguageCodes()) {
        ASSERT_TRUE(l10n.SetLanguage(code));
        for (const char* term : {"TUTORIAL_LEFT", "TUTORIAL_RIGHT", "TUTORIAL_UP", "TUTORIAL_DOWN", "TUTORIALNOW"})
            EXPECT_NE(l10n.GetText(term), term) << code << " " << term;
        for (const char* term : {"TUTORIAL_SWIPE_LANE", "TUTORIAL_SWIPE_JUMP", "TUTORIAL_SWIPE_GLIDE"}) {
            const std::string text = l10n.GetText(term);
            EXPECT_NE(text.find("<DIRECTION>"), std::string::npos) << code << " " << term;
            EXPECT_NE(text.find("<TIME>"), std::string::npos) << code << " " << term;
        }
    }
    // The loop leaves the last language selected, so English is chosen again before the inserts
    // are compared.
    l10n.SetLanguage("en");
    EXPECT_EQ(TutorialHandler::DirectionInsert(Direction::up), "<sprite name=up> " + l10n.GetText("TUTORIAL_UP") + "\n");
    EXPECT_EQ(TutorialHandler::DirectionInsert(Direction::none), "");
}

// TutorialBase ----------------------------------------------------------------------------

class ScriptedTutorial : public TutorialBase {
public:
    // Has to be set before the first action fires, because the lambdas write through it without a
    // null check.
    std::vector<std::string>* actions = nullptr;
    void CreateSteps() override {
        // A step gives its duration, the delay of its action, its text and an optional action. The
        // three run from 0 to 1 s, 1 to 1.5 s and 1.5 to 2.5 s, with "a" due at 0.5 s and "c" at
        // 1.75 s.
        _steps.emplace_back(1.0f, 0.5f, "first", [this] { actions->push_back("a"); });
        _steps.emplace_back(0.5f, 0.0f, "second");
        _steps.emplace_back(1.0f, 0.25f, "third", [this] { actions->push_back("c"); });
    }
};

class TutorialBaseTest : public ::testing::Test {
protected:
    TutorialBaseTest() { scene = world.CreateScene("Main"); }
    // Builds the object inactive so that the action list and the text are in place before the
    // sequencer starts. Without text both _text and label stay null.
    ScriptedTutorial* Make(bool withText) {
        SceneObject* o = scene->CreateObject("Tutorial");
        o->SetActive(false);
        auto* t = o->AddComponent<ScriptedTutorial>();
        t->actions = &actions;
        if (withText) t->_text = label = o->CreateChild("Text")->AddComponent<Label>();
        o->SetActive(true);
        return t;
    }
    void Run(float seconds) {
        // An eighth of a second is exact in binary, so successive calls add up without drift:
        // Run(0.625f) is five steps. A length that is no multiple of an eighth is rounded up to
        // the next step.
        for (float t = 0.0f; t < seconds - 1e-6f; t += 0.125f) world.Step(0.125f, 0.125);
    }
    World world;
    FreshManagers managers;
    Scene* scene = nullptr;
    Label* label = nullptr;
    std::vector<std::string> actions;
};

TEST_F(TutorialBaseTest, steps_run_in_order_each_for_its_duration_with_its_action_after_its_delay) {
    ScriptedTutorial* t = Make(true);
    Run(0.125f);
    EXPECT_EQ(t->_curStep, 0);
    EXPECT_EQ(label->GetText(), "first");
    EXPECT_TRUE(actions.empty());
    Run(0.625f);   // 0.75 s: past the first step's delay
    EXPECT_EQ(actions, (std::vector<std::string>{"a"}));
    Run(0.5f);     // 1.25 s: the second step
    EXPECT_EQ(t->_curStep, 1);
    EXPECT_EQ(label->GetText(), "second");
    Run(0.75f);    // 2 s: the third, its action a quarter second in
    EXPECT_EQ(label->GetText(), "third");
    Run(0.5f);
    EXPECT_EQ(actions, (std::vector<std::string>{"a", "c"}));
    Run(1.0f);     // past the last step
    EXPECT_FALSE(t->Enabled());
    // The index ends one past the last step, so 3 means finished.
    EXPECT_EQ(t->_curStep, 3);
}

TEST_F(TutorialBaseTest, a_missing_text_warns_and_disables_the_sequencer) {
    // Opened before the sequencer exists, so that a warning logged as early as its activation is
    // caught.
    Log::Capture log;
    ScriptedTutorial* t = Make(false);
    Run(0.5f);
    // Half a second is four frames, yet there is one warning, because the sequencer disables
    // itself the first time.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Missing reference."), 1u);
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(t->_steps.size(), 3u) << "the steps are made all the same";
    // The index keeps its value from before the first step.
    EXPECT_EQ(t->_curStep, -1);
}

// Looks types and fields up by the strings they are registered under, so renaming one without its
// registration, or the reverse, fails here.
TEST(TutorialRegistry, the_handler_its_record_and_the_sequencer_are_known_by_name) {
    RegisterAnimationTypes();
    RegisterGameplayTypes();
    TypeRegistry& r = TypeRegistry::Get();
    const TypeInfo* h = r.Find("TutorialHandler");
    ASSERT_NE(h, nullptr);
    for (const char* f : {"tutorialCanvas", "tutorialCamera", "texts", "playerCamera", "now", "direction"})
        EXPECT_NE(h->FindField(f), nullptr) << f;
    // A record nested in a class is registered with the class name and a dot in front.
    const RecordInfo* text = r.FindRecord("TutorialHandler.TutorialText");
    ASSERT_NE(text, nullptr);
    for (const char* f : {"label", "tutorialAnimator", "textTransform", "direction", "countDown", "countDownIndex", "id"})
        EXPECT_NE(text->FindField(f), nullptr) << f;
    EXPECT_EQ(text->FindField("direction")->codec.typeName, "TutorialHandler.Direction");
    const TypeInfo* b = r.Find("TutorialBase");
    ASSERT_NE(b, nullptr);
    for (const char* f : {"_text", "_steps", "_StepDurationLeft", "_curStep"}) EXPECT_NE(b->FindField(f), nullptr) << f;
    ASSERT_NE(r.FindRecord("TutorialBase.TutorialStep"), nullptr);
}

} // namespace
} // namespace kvx::test
