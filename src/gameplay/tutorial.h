// The tutorial on the track. TutorialHandler shows text signs placed along a
// tutorial level as the runner approaches them, counted in beats: a sign
// appears 8 beats ahead, names the swipe to make (a direction sprite and a
// localised word) and, for countdown signs, counts the beats down to a
// localised "now". The signs are drawn by a canvas and camera of their own
// that follow the player camera; the canvas hides while the game is paused
// or the runner has died, and comes back on restart. Blitz modes skip the
// tutorial.
//
// TutorialBase is an independent timed message sequencer: a derived class
// fills the steps, and each step shows a message, runs its action after a
// delay and lasts its own time.
//
// Localised texts: the signs' own term keys ("<DIRECTION>" and "<TIME>" are
// replaced), "TUTORIAL_LEFT", "TUTORIAL_RIGHT", "TUTORIAL_UP",
// "TUTORIAL_DOWN" and "TUTORIALNOW".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;
class Canvas;
class Label;
class Transform;

class TutorialHandler : public Component {
public:
    enum class Direction : int32_t { none = 0, left = 1, right = 2, up = 3, down = 4 };

    struct TutorialText {
        Ref<Label> label;                   // the sign's text (rich text)
        Ref<Animator> tutorialAnimator;     // bool "Active": the sign is shown
        Ref<Transform> textTransform;       // its world z is the sign's place on the track
        Direction direction = Direction::none;
        bool countDown = false;             // counts the beats down
        int countDownIndex = -1;            // the last beat value written; -1: none yet
        std::string id;                     // in the scene the term key; from the start the finished text
        static void RegisterFields(FieldBuilder<TutorialText>& f);
    };

    // Designer data.
    Ref<Canvas> tutorialCanvas;
    Ref<Transform> tutorialCamera;          // moved to the player camera every frame
    std::vector<TutorialText> texts;

    // Run-time state.
    Ref<Transform> playerCamera;            // the main camera's transform
    std::string now;                        // the localised "now"
    std::string direction;                  // not used

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void PlayerDied();   // hides the canvas
    void Restart();      // shows the canvas again with every sign hidden

    // "<sprite name=left> " + the text of "TUTORIAL_LEFT" + "\n", and so on; empty for none.
    static std::string DirectionInsert(Direction d);
    static const char* DirectionName(Direction d);   // the enumeration name: "left", ...
    // The whole number of beats from the camera to the sign, ties to even.
    static int BeatsBetween(float cameraZ, float signZ);

    static void RegisterType(TypeBuilder<TutorialHandler>& t);

private:
    void WriteCountdown(TutorialText& sign, int c);

    EventHandle restartHandle = 0, diedHandle = 0;
    bool subscribed = false;
    std::string scratch;   // the countdown text being built, reused so a frame does not allocate
};

// A timed message sequencer. Derived classes fill _steps in CreateSteps().
class TutorialBase : public Component {
public:
    struct TutorialStep {
        float Duration = 0.0f;       // seconds the step lasts
        float ActionDelay = 0.0f;    // seconds from its start to its action
        std::string Message;
        std::function<void()> Action;   // may be empty

        TutorialStep() = default;
        TutorialStep(float duration, float actionDelay, std::string message, std::function<void()> action = {})
            : Duration(duration), ActionDelay(actionDelay), Message(std::move(message)), Action(std::move(action)) {}
        void ExecuteAction() const {
            if (Action) Action();
        }
        static void RegisterFields(FieldBuilder<TutorialStep>& f);
    };

    Ref<Label> _text;                   // a plain UI text
    std::vector<TutorialStep> _steps;   // filled by the derived class
    float _StepDurationLeft = 0.0f;
    int _curStep = -1;                  // -1 before the first step

    virtual void CreateSteps() = 0;

    void Start() override;    // warns "Missing reference." and disables itself without _text, then CreateSteps()
    void Update() override;   // advances to the next step once the present one has run out

    Routine ApplyTutorialStep(TutorialStep step);

    template <typename T>
    static void RegisterTutorialBaseFields(TypeBuilder<T>& t) {
        t.Field("_text", &TutorialBase::_text);
        t.Field("_steps", &TutorialBase::_steps);
        t.Field("_StepDurationLeft", &TutorialBase::_StepDurationLeft);
        t.Field("_curStep", &TutorialBase::_curStep);
    }
    static void RegisterType(TypeBuilder<TutorialBase>& t);
};

} // namespace kvx
