/*
 * Drives tutorial signs by the beat distance between the camera and each sign, and runs timed
 * message sequences as a separate mechanism. For the signs, Start subscribes to the run's death
 * and restart events and turns term keys into finished texts. Update then reduces each sign's
 * distance to a small count that switches its animator and, through WriteCountdown, rewrites its
 * label when the count changes. For the sequences, Update counts the present step down and starts
 * a routine for the next one, which sets the new duration.
 */
#include "gameplay/tutorial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/track_grid.h"
#include "engine/animation/animator.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text/label.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: it would match at each position and the loop
// would not end.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The main camera: the enabled camera tagged "MainCamera", else the run's player camera.
Transform* MainCameraTransform() {
    std::vector<Camera*> cameras;
    World::Get().FindObjectsOfType<Camera>(cameras);
    for (Camera* c : cameras)
        if (c->IsActiveAndEnabled() && c->Owner()->CompareTag("MainCamera")) return c->GetTransform();
    if (LevelManager::Instance)
        if (Camera* c = LevelManager::Instance->playerCamera.Get()) return c->GetTransform();
    // Null is a valid result: Update then measures from the tutorial's own camera.
    return nullptr;
}

} // namespace

// TutorialHandler ----------------------------------------------------------------------

const char* TutorialHandler::DirectionName(Direction d) {
    // These strings double as sprite names and, in upper case, as the end of the localisation
    // terms, so changing one changes both lookups.
    switch (d) {
    case Direction::left: return "left";
    case Direction::right: return "right";
    case Direction::up: return "up";
    case Direction::down: return "down";
    default: return "none";
    }
}

std::string TutorialHandler::DirectionInsert(Direction d) {
    if (d == Direction::none) return {};
    std::string name = DirectionName(d);
    std::string term = "TUTORIAL_";
    // The arithmetic holds only for a to z, which is all that DirectionName returns.
    for (char ch : name) term += char(ch - 'a' + 'A');
    return "<sprite name=" + name + "> " + Localization::Get().GetText(term) + "\n";
}

// Positions become beats first and only the difference is rounded: 7.5 and 8.5 beats both give 8.
int TutorialHandler::BeatsBetween(float cameraZ, float signZ) {
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    return int(std::nearbyint(track::BeatOf(signZ) - track::BeatOf(cameraZ)));
}

void TutorialHandler::Start() {
    playerCamera = MainCameraTransform();
    if (GameplayManager* gm = GameplayManager::Instance; gm && !subscribed) {
        restartHandle = gm->RestartLevel.Add([this] { Restart(); });
        diedHandle = gm->PlayerDied.Add([this] { PlayerDied(); });
        subscribed = true;
    }
    if (GameManager* director = GameManager::Instance) {
        const GameManager::GameModeType mode = director->GetCurrentGameModeType();
        if (mode == GameManager::GameModeType::blitz || mode == GameManager::GameModeType::blitzPlus) {
            if (Canvas* c = tutorialCanvas.Get()) c->SetEnabled(false);
            Owner()->SetActive(false);
            return;
        }
    }
    Localization& l10n = Localization::Get();
    size_t longest = 0;
    for (TutorialText& sign : texts) {
        // The key is overwritten by its text, so this must run once per sign; a second pass would
        // look up the text as a key.
        sign.id = l10n.GetText(sign.id);
        if (sign.direction != Direction::none) ReplaceAll(sign.id, "<DIRECTION>", DirectionInsert(sign.direction));
        longest = std::max(longest, sign.id.size());
    }
    now = l10n.GetText("TUTORIALNOW");
    // Writing a count replaces "<TIME>" with a single digit, which shortens the text, so this
    // capacity is enough for each sign.
    scratch.reserve(longest + 16);
}

void TutorialHandler::Update() {
    const float timeScale = World::Get().time.timeScale;
    if (Canvas* canvas = tutorialCanvas.Get()) {
        const bool playing = GameplayManager::Instance &&
                             GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing;
        // This also turns the canvas back on after PlayerDied if the state is still playing, so
        // the canvas stays hidden only once the state has changed.
        if (canvas->Enabled() && timeScale == 0.0f) canvas->SetEnabled(false);
        else if (playing && timeScale > 0.0f) canvas->SetEnabled(true);
    }

    Transform* follow = playerCamera.Get();
    Transform* own = tutorialCamera.Get();
    if (follow && own) own->SetPosition(follow->Position());
    const Transform* eye = follow ? follow : own;
    if (!eye) return;
    const float cameraZ = eye->Position().z;

    for (TutorialText& sign : texts) {
        const Transform* at = sign.textTransform.Get();
        if (!at) continue;
        // With the sign 8 beats ahead c is 5 and the sign becomes active; at 4 beats c is 1, the
        // last active value; at 3 beats c is 0, which clears "Active" but still selects the "now"
        // text.
        const int c = BeatsBetween(cameraZ, at->Position().z) - 3;
        if (Animator* a = sign.tutorialAnimator.Get()) a->SetBool("Active", c >= 1 && c < 6);
        // Comparing with the last count limits label writes to one per beat, though this runs
        // every frame.
        if (c < 0 || c >= 6 || c == sign.countDownIndex) continue;
        if (sign.countDown) WriteCountdown(sign, c);
        sign.countDownIndex = c;
    }
}

void TutorialHandler::WriteCountdown(TutorialText& sign, int c) {
    Label* label = sign.label.Get();
    if (!label) return;
    if (c == 0) {
        label->SetText(now);
        return;
    }
    // Twelve characters hold the longest 32-bit int, sign and terminator included.
    char number[12];
    const int n = std::snprintf(number, sizeof number, "%d", c);
    // Each count starts from the untouched text, because the replacement uses up the "<TIME>"
    // mark.
    scratch.assign(sign.id);
    ReplaceAll(scratch, "<TIME>", std::string_view(number, size_t(n)));
    label->SetText(scratch);
}

void TutorialHandler::PlayerDied() {
    if (Canvas* c = tutorialCanvas.Get()) c->SetEnabled(false);
}

void TutorialHandler::Restart() {
    // In blitz modes Start has already subscribed before it deactivates the object, so this check
    // keeps a restart from showing the canvas there.
    if (!Owner()->ActiveInHierarchy()) return;
    if (Canvas* c = tutorialCanvas.Get()) c->SetEnabled(true);
    for (TutorialText& sign : texts)
        if (Animator* a = sign.tutorialAnimator.Get()) a->SetBool("Active", false);
}

void TutorialHandler::OnDestroy() {
    // The callbacks capture this object, so they must be removed before it goes away.
    if (!subscribed) return;
    if (GameplayManager* gm = GameplayManager::Instance) {
        gm->RestartLevel.Remove(restartHandle);
        gm->PlayerDied.Remove(diedHandle);
    }
    subscribed = false;
}

void TutorialHandler::TutorialText::RegisterFields(FieldBuilder<TutorialText>& f) {
    f.Field("label", &TutorialText::label);
    f.Field("tutorialAnimator", &TutorialText::tutorialAnimator);
    f.Field("textTransform", &TutorialText::textTransform);
    f.Field("direction", &TutorialText::direction);
    f.Field("countDown", &TutorialText::countDown);
    f.Field("countDownIndex", &TutorialText::countDownIndex);
    f.Field("id", &TutorialText::id);
}

void TutorialHandler::RegisterType(TypeBuilder<TutorialHandler>& t) {
    t.Field("tutorialCanvas", &TutorialHandler::tutorialCanvas);
    t.Field("tutorialCamera", &TutorialHandler::tutorialCamera);
    t.Field("texts", &TutorialHandler::texts);
    t.Field("playerCamera", &TutorialHandler::playerCamera);
    t.Field("now", &TutorialHandler::now);
    t.Field("direction", &TutorialHandler::direction);
    t.Method("PlayerDied", &TutorialHandler::PlayerDied);
    t.Method("Restart", &TutorialHandler::Restart);
}

// TutorialBase --------------------------------------------------------------------------

void TutorialBase::TutorialStep::RegisterFields(FieldBuilder<TutorialStep>& f) {
    // Action is not a registered field; it has to be set in code, as in CreateSteps.
    f.Field("Duration", &TutorialStep::Duration);
    f.Field("ActionDelay", &TutorialStep::ActionDelay);
    f.Field("Message", &TutorialStep::Message);
}

// The field list is a template so that a derived class can register the same fields through its
// own builder.
void TutorialBase::RegisterType(TypeBuilder<TutorialBase>& t) { RegisterTutorialBaseFields(t); }

void TutorialBase::Start() {
    if (!_text) {
        Log::Warning("Missing reference.");
        SetEnabled(false);
    }
    CreateSteps();
}

void TutorialBase::Update() {
    // The time left starts at zero, so the first update already moves to step 0. Overshoot is not
    // carried over: a step that ends 0.01 s late still gives the next its full duration.
    _StepDurationLeft -= World::Get().time.deltaTime;
    if (_StepDurationLeft > 0.0f) return;
    ++_curStep;
    if (_curStep >= 0 && size_t(_curStep) < _steps.size()) {
        StartRoutine(ApplyTutorialStep(_steps[size_t(_curStep)]));
    } else {
        // The index stays past the end, so enabling the component again does not replay the steps.
        SetEnabled(false);
    }
}

// The step is taken by value because the coroutine still needs it after the wait, when a reference
// into _steps might no longer hold.
Routine TutorialBase::ApplyTutorialStep(TutorialStep step) {
    _StepDurationLeft = step.Duration;
    if (Label* l = _text.Get()) l->SetText(step.Message);
    co_await WaitSeconds{step.ActionDelay};
    step.ExecuteAction();
}

} // namespace kvx
