/*
 * Turns button clicks into changes on GameManager and other singletons and writes the resulting
 * state into labels. Static functions build each text from a localized term and a setting; a
 * settings handler rewrites the one label it affects, while WriteAllLabels rewrites the set when
 * the popup opens or the language changes. Tick also runs the countdown loginPoll, after which the
 * stored sign-in wish is brought in line with the service's real state. The sign-in button
 * restarts the same countdown with a longer delay, so these two paths have to be changed together.
 */
#include "ui/popup_options.h"

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/core/strings.h"
#include "engine/core/world.h"
#include "engine/platform/game_service.h"
#include "engine/platform/services.h"
#include "persistence/cloud_manager.h"
#include "services/game_service_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

using QualitySetting = GameManager::QualitySetting;
using FrameRateTarget = GameManager::FrameRateTarget;

namespace {

std::string WithSetting(const char* term, const std::string& setting) { return Popup_Options::SettingText(term, setting); }

void Write(const Ref<Label>& label, const std::string& text) {
    if (Label* l = label.Get()) l->SetText(text);
}

// The return after the switch covers a value outside the enum and treats it as high. Because there
// is no default case, a compiler can warn when a new enumerator is not handled.
const char* QualityTerm(QualitySetting quality) {
    switch (quality) {
    case QualitySetting::high: return "QUALITY_HIGH";
    case QualitySetting::medium: return "QUALITY_MEDIUM";
    case QualitySetting::low: return "QUALITY_LOW";
    }
    return "QUALITY_HIGH";
}

} // namespace

// Handlers are reached through these strings, so a renamed handler needs its string and the data
// that uses it checked as well. loginPoll is exposed here, writtenLanguage is not.
void Popup_Options::RegisterType(TypeBuilder<Popup_Options>& t) {
    RegisterPopupFields(t);
    t.Field("targetLabel", &Popup_Options::targetLabel);
    t.Field("qualityLabel", &Popup_Options::qualityLabel);
    t.Field("musicLabel", &Popup_Options::musicLabel);
    t.Field("soundLabel", &Popup_Options::soundLabel);
    t.Field("gpgsLabel", &Popup_Options::gpgsLabel);
    t.Field("gpgsButton", &Popup_Options::gpgsButton);
    t.Field("clearSaveButton", &Popup_Options::clearSaveButton);
    t.Field("toggleHudButton", &Popup_Options::toggleHudButton);
    t.Field("loginPoll", &Popup_Options::loginPoll);
    t.Method("OnClickToggleGPGSLogin", &Popup_Options::OnClickToggleGPGSLogin);
    t.Method("OnClickQuality", &Popup_Options::OnClickQuality);
    t.Method("OnClickTargetFps", &Popup_Options::OnClickTargetFps);
    t.Method("OnClickMusic", &Popup_Options::OnClickMusic);
    t.Method("OnClickSound", &Popup_Options::OnClickSound);
    t.Method("OnClickLanguage", &Popup_Options::OnClickLanguage);
    t.Method("OnClickComfort", &Popup_Options::OnClickComfort);
    t.Method("OnClickFacebook", &Popup_Options::OnClickFacebook);
    t.Method("OnClickTwitter", &Popup_Options::OnClickTwitter);
    t.Method("OnClickInstagram", &Popup_Options::OnClickInstagram);
    t.Method("OnClickYoutube", &Popup_Options::OnClickYoutube);
    t.Method("OnClickDiscord", &Popup_Options::OnClickDiscord);
    t.Method("OnClickMoreGames", &Popup_Options::OnClickMoreGames);
    t.Method("OnClickDeleteProgress", &Popup_Options::OnClickDeleteProgress);
    t.Method("OnClickToggleHud", &Popup_Options::OnClickToggleHud);
    t.Method("OnClickClose", &Popup_Options::OnClickClose);
}

// Texts ---------------------------------------------------------------------------

std::string Popup_Options::SettingText(const char* term, const std::string& setting) {
    // A term "Music: <SETTING>" with the setting "ON" becomes "Music: ON". The setting appears
    // only where the translated text holds the marker, so each language's version needs it.
    return ReplaceAll(Localization::Get().GetText(term), "<SETTING>", setting);
}

std::string Popup_Options::GetOnOffLabel(bool on) {
    // These tags differ from kSettingMarkup by the blank between them, so swapping one for the
    // other changes the text. Neither tag is closed, so whatever a term has after the marker
    // follows the open tags.
    return std::string("<size=-20> <color=black>") + Localization::Get().GetText(on ? "SETTING_ON" : "SETTING_OFF");
}

// Goes by the wish, not by whether the service is signed in: the text names what the next click
// will do.
std::string Popup_Options::SignInText(bool wantsSignIn) {
    Localization& text = Localization::Get();
    return wantsSignIn ? "<sprite name=gpgs> " + text.GetText("BUTTON_LOGOUT")
                       : text.GetText("BUTTON_LOGIN") + " <sprite name=gpgs>";
}

std::string Popup_Options::QualityText(QualitySetting quality) {
    return WithSetting("BUTTON_QUALITY", kSettingMarkup + Localization::Get().GetText(QualityTerm(quality)));
}

std::string Popup_Options::TargetFpsText(FrameRateTarget target) {
    // The std::string wrapper is needed because the markup and the number are both plain character
    // pointers, which can't be added. A target other than high reads 30.
    return WithSetting("BUTTON_TARGETFPS", std::string(kSettingMarkup) + (target == FrameRateTarget::high ? "60" : "30"));
}

// The setting arrives as muted but is shown as on or off, hence the negation: muted true asks for
// the SETTING_OFF text.
std::string Popup_Options::MusicText(bool muted) { return WithSetting("BUTTON_MUSIC", GetOnOffLabel(!muted)); }
std::string Popup_Options::SoundText(bool muted) { return WithSetting("BUTTON_SOUND", GetOnOffLabel(!muted)); }

// Without a GameManager the wish counts as false, so the label offers the login.
void Popup_Options::WriteSignInLabel() {
    const GameManager* game = GameManager::Instance;
    Write(gpgsLabel, SignInText(game && game->GetShouldAutoSignIn()));
}

void Popup_Options::WriteAllLabels() {
    // Noted before the return for a missing GameManager; otherwise Tick would see a different
    // language in each frame and start this rewrite again and again.
    writtenLanguage = Localization::Get().CurrentLanguage();
    WriteSignInLabel();
    const GameManager* game = GameManager::Instance;
    if (!game) return;
    Write(qualityLabel, QualityText(game->GetCurrentQualitySetting()));
    Write(targetLabel, TargetFpsText(game->GetCurrentFrameRateTarget()));
    Write(musicLabel, MusicText(game->GetIsMusicMuted()));
    Write(soundLabel, SoundText(game->GetIsSoundMuted()));
}

// Popup ---------------------------------------------------------------------------

void Popup_Options::Setup() {
    Popup::Setup();
    if (SceneObject* o = gpgsButton.Get()) o->SetActive(true);
    WriteAllLabels();
    // Read once per opening, so a change of debug mode while the popup is open neither shows nor
    // hides the two buttons.
    const bool debug = DebugManager::Instance && DebugManager::Instance->enableDebugMode;
    if (SceneObject* o = clearSaveButton.Get()) o->SetActive(debug);
    if (SceneObject* o = toggleHudButton.Get()) o->SetActive(debug);
}

void Popup_Options::Tick() {
    Popup::Tick();   // the back key is UIManager's: it closes the open popup through OnBackKey
    // A language chosen while the options are open (through the chooser over them) rewrites them.
    if (Localization::Get().CurrentLanguage() != writtenLanguage) WriteAllLabels();
    // A countdown at or below zero is only armed here; the check runs in the frame that brings it
    // down to zero. Starting from 0, the first frame sets 1.0, the following frames subtract their
    // time, and after about a second one check runs. The frame after that arms it again.
    if (loginPoll <= 0.0f) {
        loginPoll = kLoginPollSeconds;
        return;
    }
    // Unscaled time keeps the countdown running while the game's time scale is zero.
    loginPoll -= World::Get().time.unscaledDeltaTime;
    if (loginPoll > 0.0f) return;
    const IGameService* service = Services().gameService;   // the local user: the service always knows one
    GameManager* game = GameManager::Instance;
    // This return leaves loginPoll at or below zero, so the next frame arms it and the check is
    // tried again about a second later.
    if (!service || !game) return;
    const bool signedIn = service->IsSignedIn();
    const bool wish = game->GetShouldAutoSignIn();
    // The wish is moved to the real state and not the other way round: no login or logout starts
    // here. When both agree, nothing is stored or written.
    if (signedIn && !wish) {
        game->SetAutoSignIn(true);
        WriteSignInLabel();
    } else if (!signedIn && wish) {
        game->SetAutoSignIn(false);
        WriteSignInLabel();
    }
}

// Buttons -------------------------------------------------------------------------

void Popup_Options::OnClickToggleGPGSLogin() {
    GameManager* game = GameManager::Instance;
    if (!game) return;
    const bool wish = !game->GetShouldAutoSignIn();
    // The wish is stored even if there is no GameServiceManager to act on it; a later check in
    // Tick then brings it back to the service's state.
    game->SetAutoSignIn(wish);
    if (GameServiceManager* services = GameServiceManager::Instance) {
        if (wish) services->Login();
        else services->Logout();
    }
    WriteSignInLabel();
    // With the usual one-second wait, a login still in progress would be found signed out while
    // the wish is true, and Tick would reset the wish and the label. After ten seconds, a sign-in
    // that has failed or was cancelled is reset in just that way.
    loginPoll = kLoginAttemptSeconds;   // give the sign-in attempt time before the wish follows the state
}

void Popup_Options::OnClickQuality() {
    // The label is built from what the toggle returns, not from a separate read. The frame-rate,
    // music and sound handlers follow the same pattern.
    if (GameManager* game = GameManager::Instance) Write(qualityLabel, QualityText(game->ToggleQuality()));
}

void Popup_Options::OnClickTargetFps() {
    if (GameManager* game = GameManager::Instance) Write(targetLabel, TargetFpsText(game->ToggleTargetFps()));
}

void Popup_Options::OnClickMusic() {
    if (GameManager* game = GameManager::Instance) Write(musicLabel, MusicText(game->ToggleMusic()));
}

void Popup_Options::OnClickSound() {
    if (GameManager* game = GameManager::Instance) Write(soundLabel, SoundText(game->ToggleSound()));
}

void Popup_Options::OnClickLanguage() {
    UIManager* ui = UIManager::Instance;
    if (!ui) return;
    ui->PopIn("POPUP_LANGUAGE", false);   // closes this popup first
    ui->PopIn("POPUP_OPTIONS", true);     // and brings it back once the chooser closes
}

void Popup_Options::OnClickComfort() {
    UIManager* ui = UIManager::Instance;
    if (!ui) return;
    // The same two steps as for the language, in the same order: the first call closes this popup,
    // the second asks for it back after the comfort popup.
    ui->PopIn("POPUP_COMFORT", false);
    ui->PopIn("POPUP_OPTIONS", true);
}

// This and the following link handlers leave the opening of the page to GameManager; without one a
// click has no effect.
void Popup_Options::OnClickFacebook() {
    if (GameManager* game = GameManager::Instance) game->ShowFacebook();
}
void Popup_Options::OnClickTwitter() {
    if (GameManager* game = GameManager::Instance) game->ShowTwitter();
}
void Popup_Options::OnClickInstagram() {
    if (GameManager* game = GameManager::Instance) game->ShowInstagram();
}
void Popup_Options::OnClickYoutube() {
    if (GameManager* game = GameManager::Instance) game->ShowYoutube();
}
void Popup_Options::OnClickDiscord() {
    if (GameManager* game = GameManager::Instance) game->ShowDiscord();
}
void Popup_Options::OnClickMoreGames() {
    if (GameManager* game = GameManager::Instance) game->ShowMoreGames();
}

// The debug buttons are hidden outside debug mode; a call by name (a bound
// handler, the harness) is refused there too, since erasing the progress
// cannot be undone.
void Popup_Options::OnClickDeleteProgress() {
    if (!DebugManager::Instance || !DebugManager::Instance->enableDebugMode) return;
    if (CloudManager* cloud = CloudManager::Instance) cloud->ClearSaveData();
}

void Popup_Options::OnClickToggleHud() {
    if (DebugManager* debug = DebugManager::Instance; debug && debug->enableDebugMode) debug->ToggleHUD();
}

} // namespace kvx
