/*
 * Shows the comfort settings held by GameManager and lets the player change them. Setup and a
 * language change rewrite all labels, while a click on flashing, shake or palette changes that
 * setting and rewrites its own label from the value the toggle returns. Timing and controls have
 * popups of their own, which OpenOver opens by rebuilding UIManager's queue so that this popup
 * comes back afterwards.
 */
#include "ui/popup_comfort.h"

#include "engine/core/localization.h"
#include "ui/popup_options.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {

constexpr const char* kSettingMarkup = Popup_Options::kSettingMarkup;

std::string WithSetting(const char* term, const std::string& setting) { return Popup_Options::SettingText(term, setting); }

void Write(const Ref<Label>& label, const std::string& text) {
    if (Label* l = label.Get()) l->SetText(text);
}

const char* ShakeTerm(GameManager::CameraShake shake) {
    switch (shake) {
    case GameManager::CameraShake::full: return "SHAKE_FULL";
    case GameManager::CameraShake::half: return "SHAKE_HALF";
    case GameManager::CameraShake::quarter: return "SHAKE_QUARTER";
    case GameManager::CameraShake::off: return "SHAKE_OFF";
    }
    // Reached only by a value outside the enumeration, which then reads as full shake.
    return "SHAKE_FULL";
}

} // namespace

void Popup_Comfort::RegisterType(TypeBuilder<Popup_Comfort>& t) {
    RegisterPopupFields(t);
    t.Field("flashingLabel", &Popup_Comfort::flashingLabel);
    t.Field("shakeLabel", &Popup_Comfort::shakeLabel);
    t.Field("paletteLabel", &Popup_Comfort::paletteLabel);
    t.Field("timingLabel", &Popup_Comfort::timingLabel);
    t.Method("OnClickReducedFlashing", &Popup_Comfort::OnClickReducedFlashing);
    t.Method("OnClickCameraShake", &Popup_Comfort::OnClickCameraShake);
    t.Method("OnClickPalette", &Popup_Comfort::OnClickPalette);
    t.Method("OnClickTiming", &Popup_Comfort::OnClickTiming);
    t.Method("OnClickControls", &Popup_Comfort::OnClickControls);
    t.Method("OnClickClose", &Popup_Comfort::OnClickClose);
}

const char* Popup_Comfort::PaletteTerm(GameManager::ColorPalette palette) {
    switch (palette) {
    case GameManager::ColorPalette::standard: return "PALETTE_STANDARD";
    case GameManager::ColorPalette::protanopia: return "PALETTE_PROTANOPIA";
    case GameManager::ColorPalette::deuteranopia: return "PALETTE_DEUTERANOPIA";
    case GameManager::ColorPalette::tritanopia: return "PALETTE_TRITANOPIA";
    case GameManager::ColorPalette::highContrast: return "PALETTE_HIGHCONTRAST";
    }
    // An unknown value falls back to the standard palette's term.
    return "PALETTE_STANDARD";
}

std::string Popup_Comfort::FlashingText(bool reduced) {
    return WithSetting("BUTTON_REDUCEDFLASHING", Popup_Options::GetOnOffLabel(reduced));
}

std::string Popup_Comfort::ShakeText(GameManager::CameraShake shake) {
    return WithSetting("BUTTON_CAMERASHAKE", kSettingMarkup + Localization::Get().GetText(ShakeTerm(shake)));
}

std::string Popup_Comfort::PaletteText(GameManager::ColorPalette palette) {
    return WithSetting("BUTTON_PALETTE", kSettingMarkup + Localization::Get().GetText(PaletteTerm(palette)));
}

std::string Popup_Comfort::TimingText(int audioMs, int visualMs) {
    // Offsets of 42 and -5 give " 42 / -5 ms" after the markup. The markup is made a std::string
    // first, since two character pointers cannot be joined with +.
    return WithSetting("BUTTON_TIMING", std::string(kSettingMarkup) + " " + std::to_string(audioMs) + " / " +
                                            std::to_string(visualMs) + " ms");
}

void Popup_Comfort::WriteLabels() {
    // Stored even when there is no GameManager, so Tick does not retry on every frame.
    writtenLanguage = Localization::Get().CurrentLanguage();
    const GameManager* game = GameManager::Instance;
    if (!game) return;
    Write(flashingLabel, FlashingText(game->GetReducedFlashing()));
    Write(shakeLabel, ShakeText(game->GetCameraShake()));
    Write(paletteLabel, PaletteText(game->GetColorPalette()));
    Write(timingLabel, TimingText(game->GetAudioOffsetMs(), game->GetVisualOffsetMs()));
}

void Popup_Comfort::Setup() {
    Popup::Setup();
    // Runs at each opening, so offsets changed in the calibration popup are up to date when this
    // one returns.
    WriteLabels();
}

void Popup_Comfort::Tick() {
    Popup::Tick();
    if (Localization::Get().CurrentLanguage() != writtenLanguage) WriteLabels();
}

void Popup_Comfort::OnClickReducedFlashing() {
    // The label is written from the toggle's return value, so no second read of the setting is
    // needed; without a GameManager the click does nothing.
    if (GameManager* game = GameManager::Instance) Write(flashingLabel, FlashingText(game->ToggleReducedFlashing()));
}

void Popup_Comfort::OnClickCameraShake() {
    if (GameManager* game = GameManager::Instance) Write(shakeLabel, ShakeText(game->ToggleCameraShake()));
}

void Popup_Comfort::OnClickPalette() {
    if (GameManager* game = GameManager::Instance) Write(paletteLabel, PaletteText(game->ToggleColorPalette()));
}

// Replaces this popup with another one and queues the way back. If A and B were waiting, the order
// becomes popupID, POPUP_COMFORT, A, B. Requests are served first in, first out, so the calls must
// stay in this order; without clearing the queue first, A and B would come ahead of this popup's
// return.
void Popup_Comfort::OpenOver(const char* popupID) {
    UIManager* ui = UIManager::Instance;
    if (!ui) return;
    // What waits behind this popup (the options it was opened from) waits behind it again.
    const std::vector<std::string> waiting = ui->popupQueue;
    // The list above has to be a copy, because this call empties the queue it was taken from.
    ui->ClearPopupQueue();
    ui->PopIn(popupID, false);          // closes this popup first
    ui->PopIn("POPUP_COMFORT", true);   // and brings it back once that one closes
    for (const std::string& id : waiting) ui->PopIn(id, true);
}

void Popup_Comfort::OnClickTiming() { OpenOver("POPUP_CALIBRATION"); }
void Popup_Comfort::OnClickControls() { OpenOver("POPUP_CONTROLS"); }

} // namespace kvx
