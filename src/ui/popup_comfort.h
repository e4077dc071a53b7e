// Popup_Comfort ("POPUP_COMFORT"): comfort and access, opened from the
// options. Reduced flashing, the share of camera shake and the colour palette
// are switched here (each press stores it at once, GameManager's comfort
// section); timing opens the calibration ("POPUP_CALIBRATION") and controls
// the remapping screen ("POPUP_CONTROLS"), each of which brings this popup
// back when it closes.
//
// Labels (the terms hold "<SETTING>"):
//   flashing  BUTTON_REDUCEDFLASHING, Popup_Options::GetOnOffLabel(on)
//   shake     BUTTON_CAMERASHAKE, "<size=-20><color=black>" + SHAKE_FULL / _HALF / _QUARTER / _OFF
//   palette   BUTTON_PALETTE, "<size=-20><color=black>" + PALETTE_STANDARD / _PROTANOPIA / ...
//   timing    BUTTON_TIMING, "<size=-20><color=black>" + the audio and visual offsets ("42 / 0 ms")
#pragma once

#include <string>

#include "core/game_manager.h"
#include "engine/core/object.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Comfort : public Popup {
public:
    // Designer data.
    Ref<Label> flashingLabel, shakeLabel, paletteLabel, timingLabel;

    void Setup() override;
    void Tick() override;   // a language chosen meanwhile rewrites the labels

    void OnClickReducedFlashing();
    void OnClickCameraShake();
    void OnClickPalette();
    void OnClickTiming();
    void OnClickControls();

    static std::string FlashingText(bool reduced);
    static std::string ShakeText(GameManager::CameraShake shake);
    static std::string PaletteText(GameManager::ColorPalette palette);
    static std::string TimingText(int audioMs, int visualMs);
    static const char* PaletteTerm(GameManager::ColorPalette palette);

    static void RegisterType(TypeBuilder<Popup_Comfort>& t);

private:
    void WriteLabels();
    void OpenOver(const char* popupID);
    std::string writtenLanguage;
};

} // namespace kvx
