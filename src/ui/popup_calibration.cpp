/*
 * Runs a tap test against a looping metronome and turns the result into an audio or visual offset
 * held by GameManager. While no test runs, Tick passes the keys to HandleKeys. During a test it
 * times the presses on the metronome's clock, feeds them to the measure and ends in Finish, or in
 * Stop when too many beats have passed. Start and Stop form a pair around the suspended bindings
 * and the faded menu music, so a running test has to end through Stop. Finish only stores a
 * proposal; the offset changes when OnClickAccept is called.
 */
#include "ui/popup_calibration.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/core/strings.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "presentation/effects.h"
#include "presentation/menu_music.h"

namespace kvx {

namespace {

// Four beats of 60 / 100 = 0.6 s each. ClockSeconds adds this length for each finished loop, so it
// has to match the clip.
constexpr double kLoopSeconds = 2.4;   // the metronome clip: four beats at 100 BPM


void Write(const Ref<Label>& label, const std::string& text) {
    if (Label* l = label.Get()) l->SetText(text);
}

std::string Ms(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", ms);
    return buf;
}

} // namespace

void Popup_Calibration::RegisterType(TypeBuilder<Popup_Calibration>& t) {
    RegisterPopupFields(t);
    t.Field("metronome", &Popup_Calibration::metronome);
    t.Field("beatImage", &Popup_Calibration::beatImage);
    t.Field("hintLabel", &Popup_Calibration::hintLabel);
    t.Field("progressLabel", &Popup_Calibration::progressLabel);
    t.Field("resultLabel", &Popup_Calibration::resultLabel);
    t.Field("audioLabel", &Popup_Calibration::audioLabel);
    t.Field("visualLabel", &Popup_Calibration::visualLabel);
    t.Field("acceptButton", &Popup_Calibration::acceptButton);
    // From here on the fields are run-time state. The private members, such as the measure and the
    // loop count, are not registered.
    t.Field("step", &Popup_Calibration::step);
    t.Field("proposalFor", &Popup_Calibration::proposalFor);
    t.Field("proposedMs", &Popup_Calibration::proposedMs);
    t.Field("keptTaps", &Popup_Calibration::keptTaps);
    t.Field("spreadMs", &Popup_Calibration::spreadMs);
    t.Field("flash", &Popup_Calibration::flash);
    t.Method("OnClickStartAudio", &Popup_Calibration::OnClickStartAudio);
    t.Method("OnClickStartVisual", &Popup_Calibration::OnClickStartVisual);
    t.Method("OnClickAccept", &Popup_Calibration::OnClickAccept);
    t.Method("OnClickAudioMinus", &Popup_Calibration::OnClickAudioMinus);
    t.Method("OnClickAudioPlus", &Popup_Calibration::OnClickAudioPlus);
    t.Method("OnClickVisualMinus", &Popup_Calibration::OnClickVisualMinus);
    t.Method("OnClickVisualPlus", &Popup_Calibration::OnClickVisualPlus);
    t.Method("OnClickReset", &Popup_Calibration::OnClickReset);
    t.Method("OnClickClose", &Popup_Calibration::OnClickClose);
}

// Texts ---------------------------------------------------------------------------

void Popup_Calibration::WriteOffsets() {
    // Noted before the early return, so that without a GameManager Tick does not call this again
    // every frame.
    writtenLanguage = Localization::Get().CurrentLanguage();
    const GameManager* game = GameManager::Instance;
    if (!game) return;
    Localization& text = Localization::Get();
    Write(audioLabel, ReplaceAll(ReplaceAll(text.GetText("CALIBRATION_AUDIO"), "<AMOUNT>", std::to_string(game->GetAudioOffsetMs())),
                              "<DATA>", std::to_string(game->GetDeviceLatencyMs())));
    Write(visualLabel, ReplaceAll(text.GetText("CALIBRATION_VISUAL"), "<AMOUNT>", std::to_string(game->GetVisualOffsetMs())));
    // The hint is kept as a term, not as finished text, so a language change in the middle of a
    // test brings back the same hint translated.
    Write(hintLabel, text.GetText(hintTerm));
}

void Popup_Calibration::WriteHint(const char* term) {
    hintTerm = term;
    Write(hintLabel, Localization::Get().GetText(term));
}

// Popup ---------------------------------------------------------------------------

void Popup_Calibration::Setup() {
    // Stop runs before the texts are reset. With no test running it silences the metronome but
    // leaves the bindings and the menu music alone.
    Popup::Setup();
    Stop();
    proposalFor = Step::idle;
    flash = 0.0f;
    hintTerm = "CALIBRATION_HINT";
    Write(progressLabel, "");
    Write(resultLabel, "");
    if (SceneObject* o = acceptButton.Get()) o->SetActive(false);
    ShowFlash();
    WriteOffsets();
}

void Popup_Calibration::OnDisable() {
    if (step != Step::idle) Stop();
}

// The first press during a test only ends the test and keeps the popup open; the next one closes
// it.
void Popup_Calibration::OnBackKey() {
    if (step != Step::idle) {
        Stop();
        WriteHint("CALIBRATION_HINT");
        return;
    }
    OnClickClose();
}

// Turns the position within the clip into a time that keeps rising. A drop of more than half a
// loop counts as a wrap: from 2.35 to 0.05, 0.05 + 1.2 is below 2.35, so loops becomes 1 and the
// result is 2.45. A small step back, such as 1.00 to 0.98, is not a wrap. Calls change the state
// and must come less than 1.2 s apart, or a wrap can be missed.
double Popup_Calibration::ClockSeconds() {
    const AudioSource* m = metronome.Get();
    const double position = m ? m->SmoothTime() : 0.0;
    if (position + kLoopSeconds / 2.0 < lastPosition) ++loops;   // the loop came round
    lastPosition = position;
    return loops * kLoopSeconds + position;
}

// Begins either test from a fresh measure and drops a result not yet accepted. Without a metronome
// there is no clock, so it returns before changing any state.
void Popup_Calibration::Start(Step which) {
    AudioSource* m = metronome.Get();
    if (!m) {
        Log::Warning("Popup_Calibration: no metronome; the test cannot run");
        return;
    }
    step = which;
    measure.Reset();
    keptTaps = 0;
    spreadMs = 0.0f;
    proposalFor = Step::idle;
    if (SceneObject* o = acceptButton.Get()) o->SetActive(false);
    // Reset together with the restarted source. A leftover position of 2.0 would make the first
    // reading near 0 count as a loop and put the clock 2.4 s ahead.
    lastPosition = 0.0;
    loops = 0;
    m->loop = true;
    m->SetVolume(which == Step::audio ? 1.0f : 0.0f);   // the picture test keeps its clock, not its sound
    m->Stop();
    m->Play();
    Input::Get().SuspendBindings(true);
    if (MenuMusic* music = MenuMusic::Instance) music->FadeToVolume(1.0f, 0.0f, 0.3f, false);
    Write(resultLabel, "");
    Write(progressLabel, Localization::Get().GetText("CALIBRATION_COUNTIN"));
    WriteHint(which == Step::audio ? "CALIBRATION_AUDIO_HINT" : "CALIBRATION_VISUAL_HINT");
}

void Popup_Calibration::Stop() {
    if (AudioSource* m = metronome.Get()) m->Stop();
    // Only a running test has suspended the bindings and faded the music, so step must be tested
    // here before it is set to idle below.
    if (step != Step::idle) {
        Input::Get().SuspendBindings(false);
        if (MenuMusic* music = MenuMusic::Instance) music->FadeToVolume(0.0f, 1.0f, 0.5f, false);
    }
    step = Step::idle;
    flash = 0.0f;
    ShowFlash();
}

void Popup_Calibration::Finish(const CalibrationMeasure::Result& r) {
    // Copied first because Stop sets step to idle. Stop does not touch proposalFor, which is set
    // after it.
    const Step which = step;
    Stop();
    proposalFor = which;
    // Rounds to whole milliseconds, then limits to the allowed range: a mean of 42.6 gives 43, and
    // a mean beyond kOffsetLimitMs on either side gives the limit itself.
    proposedMs = std::clamp(static_cast<int>(std::lround(r.meanMs)), -GameManager::kOffsetLimitMs, GameManager::kOffsetLimitMs);
    keptTaps = r.kept;
    spreadMs = static_cast<float>(r.spreadMs);
    Localization& text = Localization::Get();
    Write(resultLabel, ReplaceAll(ReplaceAll(ReplaceAll(text.GetText("CALIBRATION_RESULT"), "<AMOUNT>", std::to_string(proposedMs)), "<DATA>",
                                       Ms(r.spreadMs)),
                               "<ITEM>", std::to_string(r.kept)));
    Write(progressLabel, "");
    if (SceneObject* o = acceptButton.Get()) o->SetActive(true);
    WriteHint("CALIBRATION_ACCEPT_HINT");
    Log::Info(Str("calibration: ", which == Step::audio ? "audio" : "visual", " offset ", proposedMs, " ms, spread ", Ms(r.spreadMs),
                  " ms over ", r.kept, " taps (", r.taps - r.kept, " rejected)"));
}

void Popup_Calibration::ShowFlash() {
    Image* image = beatImage.Get();
    if (!image) return;
    // A gentle pulse with reduced flashing: half as bright at its peak, and it grows instead of blinking.
    const bool gentle = FlashSafety::Reduced();
    Color c = image->color;
    // With flash going from 0 to 1, alpha runs from 0.2 to 1.0, or from 0.25 to 0.6 when reduced;
    // the scale peaks at 1.05 or 1.12. Flash 0 is the resting look, which is why Stop clears it
    // before calling ShowFlash.
    c.a = gentle ? 0.25f + 0.35f * flash : 0.2f + 0.8f * flash;
    image->color = c;
    const float scale = gentle ? 1.0f + 0.12f * flash : 1.0f + 0.05f * flash;
    image->GetTransform()->SetLocalScale(glm::vec3(scale, scale, 1.0f));
}

void Popup_Calibration::Tick() {
    Popup::Tick();
    if (Localization::Get().CurrentLanguage() != writtenLanguage) WriteOffsets();
    if (step == Step::idle) {
        // Returning afterwards keeps the key that starts a test from also being counted as its
        // first tap in this tick.
        HandleKeys();
        return;
    }
    // Read once per tick, so all presses of one frame share the same time.
    const double clock = ClockSeconds();
    for (const InputPress& press : Input::Get().Presses()) {
        // The back key stops the test and a modifier alone is no tap. The key is looked at only
        // for presses that come from a key; other sources always count.
        if (press.source == PressSource::Key && (press.key == Key::Back || ModifierOf(press.key) != kModNone)) continue;
        measure.AddTap(clock);
    }
    const CalibrationMeasure::Result r = measure.Compute();
    keptTaps = r.kept;
    const double beats = clock / measure.beatSeconds;
    // Until the count-in is over, the label keeps the count-in text written by Start.
    if (beats >= measure.countInBeats)
        Write(progressLabel, std::to_string(std::min(r.kept, CalibrationMeasure::kTapsNeeded)) + " / " +
                                 std::to_string(CalibrationMeasure::kTapsNeeded));
    if (step == Step::visual) {
        // Bright on the beat, fading over the next 150 ms (300 ms with reduced flashing).
        const double phase = beats - std::floor(beats);
        const double fade = FlashSafety::Reduced() ? 0.3 : 0.15;
        // With a beat of 0.6 s, phase 0.1 is 0.06 s after the beat: 1 - 0.06 / 0.15 = 0.6, or 0.8
        // with the longer fade. The max holds it at 0 for the rest of the beat.
        flash = static_cast<float>(std::max(0.0, 1.0 - phase * measure.beatSeconds / fade));
        ShowFlash();
    }
    // Checked before the beat limit, so a result that becomes ready on the last beat is still
    // used.
    if (r.ready) {
        Finish(r);
    } else if (beats > kMaxBeats) {
        Stop();
        WriteHint("CALIBRATION_TOO_FEW");
    }
}

void Popup_Calibration::HandleKeys() {
    const Input& input = Input::Get();
    const bool shift = (input.Modifiers() & kModShift) != 0;
    // Hides the member of the same name: here it is the change in milliseconds, 10 with Shift held
    // and 1 without.
    const int step = shift ? 10 : 1;
    GameManager* game = GameManager::Instance;
    if (!game) return;
    // One chain, so a frame carries out at most one action, and the earlier test wins when several
    // keys go down together.
    if (input.GetKeyDown(Key::Num1)) OnClickStartAudio();
    else if (input.GetKeyDown(Key::Num2)) OnClickStartVisual();
    else if (input.GetKeyDown(Key::Enter)) OnClickAccept();
    else if (input.GetKeyDown(Key::R)) OnClickReset();
    else if (input.GetKeyDown(Key::Left)) game->SetAudioOffsetMs(game->GetAudioOffsetMs() - step), WriteOffsets();
    else if (input.GetKeyDown(Key::Right)) game->SetAudioOffsetMs(game->GetAudioOffsetMs() + step), WriteOffsets();
    else if (input.GetKeyDown(Key::Down)) game->SetVisualOffsetMs(game->GetVisualOffsetMs() - step), WriteOffsets();
    else if (input.GetKeyDown(Key::Up)) game->SetVisualOffsetMs(game->GetVisualOffsetMs() + step), WriteOffsets();
}

// Buttons -------------------------------------------------------------------------

void Popup_Calibration::OnClickStartAudio() { Start(Step::audio); }
void Popup_Calibration::OnClickStartVisual() { Start(Step::visual); }

void Popup_Calibration::OnClickAccept() {
    GameManager* game = GameManager::Instance;
    // Enter can arrive here with no result waiting, in which case nothing may be written.
    if (!game || proposalFor == Step::idle) return;
    if (proposalFor == Step::audio) game->SetAudioOffsetMs(proposedMs);
    else game->SetVisualOffsetMs(proposedMs);
    // Clearing this makes a second accept do nothing until another test finishes.
    proposalFor = Step::idle;
    if (SceneObject* o = acceptButton.Get()) o->SetActive(false);
    Write(resultLabel, "");
    // Set without writing the label, because WriteOffsets writes the hint along with both offsets.
    hintTerm = "CALIBRATION_HINT";
    WriteOffsets();
}

// This and the other step buttons change the stored value by 1 ms, then read it back for the
// label, so the text shows what GameManager holds.
void Popup_Calibration::OnClickAudioMinus() {
    if (GameManager* game = GameManager::Instance) game->SetAudioOffsetMs(game->GetAudioOffsetMs() - 1);
    WriteOffsets();
}
void Popup_Calibration::OnClickAudioPlus() {
    if (GameManager* game = GameManager::Instance) game->SetAudioOffsetMs(game->GetAudioOffsetMs() + 1);
    WriteOffsets();
}
void Popup_Calibration::OnClickVisualMinus() {
    if (GameManager* game = GameManager::Instance) game->SetVisualOffsetMs(game->GetVisualOffsetMs() - 1);
    WriteOffsets();
}
void Popup_Calibration::OnClickVisualPlus() {
    if (GameManager* game = GameManager::Instance) game->SetVisualOffsetMs(game->GetVisualOffsetMs() + 1);
    WriteOffsets();
}

// A result still waiting is left in place and can be accepted after the reset.
void Popup_Calibration::OnClickReset() {
    if (GameManager* game = GameManager::Instance) {
        game->SetAudioOffsetMs(game->GetDeviceLatencyMs());
        game->SetVisualOffsetMs(0);
    }
    WriteOffsets();
}

} // namespace kvx
