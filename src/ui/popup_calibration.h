// Popup_Calibration ("POPUP_CALIBRATION"): the timing of sound and picture.
//
// The sound test plays the metronome (a looping source, "sfx_metronome": four
// beats at 100 BPM) and the player taps along with what they hear: any key,
// a click or a touch, or a gamepad button. The picture test keeps the
// metronome silent and flashes the ring in the middle on its beats instead.
// Taps are timed on the metronome's audio clock in the frame they reach the
// game, the way the run takes a move, so the result holds the sound's (or the
// picture's) way to the player and the input's way back. CalibrationMeasure
// keeps them after a four-beat count-in, rejects outliers and, after 16 kept
// taps, proposes their mean; Accept sets it as the audio or the visual offset
// (GameManager). Both offsets can also be set by hand in steps of 1 ms, and
// Reset gives the defaults (the device's reported latency, and 0).
//
// While a test runs the keys and pads are no moves (Input::SuspendBindings)
// and the menu music is faded out; the back key stops the test, and when no
// test runs it closes the popup. Keys when no test runs: 1 the sound test,
// 2 the picture test, Enter accepts, Left/Right the audio offset -/+1 ms,
// Down/Up the visual offset, R resets.
#pragma once

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text/label.h"
#include "gameplay/calibration.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Calibration : public Popup {
public:
    enum class Step : int32_t { idle = 0, audio = 1, visual = 2 };
    static constexpr int kMaxBeats = 48;   // a test that keeps too few taps by then stops

    // Designer data.
    Ref<AudioSource> metronome;            // "Sound/Effects/sfx_metronome", looping
    Ref<Image> beatImage;                  // flashes on the beat in the picture test
    Ref<Label> hintLabel, progressLabel, resultLabel, audioLabel, visualLabel;
    Ref<SceneObject> acceptButton;         // shown while a result waits to be accepted

    // Run-time state.
    Step step = Step::idle;
    Step proposalFor = Step::idle;         // which offset the result is for; idle: none
    int proposedMs = 0;
    int keptTaps = 0;
    float spreadMs = 0.0f;
    float flash = 0.0f;                    // the ring's brightness, 0..1

    void Setup() override;
    void Tick() override;
    void OnBackKey() override;
    void OnDisable() override;             // closing stops the test

    void OnClickStartAudio();
    void OnClickStartVisual();
    void OnClickAccept();
    void OnClickAudioMinus();
    void OnClickAudioPlus();
    void OnClickVisualMinus();
    void OnClickVisualPlus();
    void OnClickReset();

    static void RegisterType(TypeBuilder<Popup_Calibration>& t);

private:
    void Start(Step which);
    void Stop();
    void Finish(const CalibrationMeasure::Result& r);
    double ClockSeconds();                 // the metronome's clock, unwrapped over its loops
    void HandleKeys();
    void WriteOffsets();
    void WriteHint(const char* term);
    void ShowFlash();
    CalibrationMeasure measure;
    double lastPosition = 0.0;
    int loops = 0;
    std::string hintTerm = "CALIBRATION_HINT";
    std::string writtenLanguage;
};

} // namespace kvx
