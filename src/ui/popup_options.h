// Popup_Options ("POPUP_OPTIONS"): the player's settings. Each button flips
// one setting held by GameManager (quality, frame-rate target, music, sound,
// the wish to be signed in to the game service) and rewrites its label; the
// language button swaps this popup for the language chooser, which brings it
// back when it closes; comfort and access ("POPUP_COMFORT") opens the same
// way. The social buttons open the game's pages. In debug
// mode two more buttons erase the saved progress and toggle the in-run HUD.
//
// Labels (the quality, frame-rate, music and sound terms hold "<SETTING>"):
//   sign-in    "<sprite name=gpgs> " + BUTTON_LOGOUT   while the player wants to be signed in
//              BUTTON_LOGIN + " <sprite name=gpgs>"    otherwise
//   quality    BUTTON_QUALITY, "<SETTING>" = "<size=-20><color=black>" + QUALITY_HIGH / _MEDIUM / _LOW
//   frame rate BUTTON_TARGETFPS, "<SETTING>" = "<size=-20><color=black>" + "60" or "30"
//   music      BUTTON_MUSIC / BUTTON_SOUND, "<SETTING>" = GetOnOffLabel(not muted)
//
// While open, the sign-in wish follows the real sign-in state once a second,
// so a sign-in made elsewhere (the service's own prompt) shows here.
#pragma once

#include <string>

#include "core/game_types.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Options : public Popup {
public:
    static constexpr float kLoginPollSeconds = 1.0f;          // between two sign-in checks
    static constexpr float kLoginAttemptSeconds = 10.0f;      // the first check after a sign-in request

    // Designer data.
    Ref<Label> targetLabel;
    Ref<Label> qualityLabel;
    Ref<Label> musicLabel;
    Ref<Label> soundLabel;
    Ref<Label> gpgsLabel;
    Ref<SceneObject> gpgsButton;        // the sign-in button
    Ref<SceneObject> clearSaveButton;   // debug mode only
    Ref<SceneObject> toggleHudButton;   // debug mode only

    // Run-time state.
    float loginPoll = 0.0f;             // unscaled seconds until the next sign-in check

    void Setup() override;
    void Tick() override;

    void OnClickToggleGPGSLogin();
    void OnClickQuality();
    void OnClickTargetFps();
    void OnClickMusic();
    void OnClickSound();
    void OnClickLanguage();
    void OnClickComfort();          // comfort and access: flashing, shake, colours, controls, timing
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();
    void OnClickDiscord();
    void OnClickMoreGames();
    void OnClickDeleteProgress();
    void OnClickToggleHud();

    std::string writtenLanguage;   // the language the labels were last written in

    // "<size=-20> <color=black>" + SETTING_ON or SETTING_OFF, in the current language.
    static std::string GetOnOffLabel(bool on);
    // The term's text in the current language with "<SETTING>" replaced by `setting`; the
    // settings' own markup, for a setting's value that is a word, is kSettingMarkup.
    static std::string SettingText(const char* term, const std::string& setting);
    static constexpr const char* kSettingMarkup = "<size=-20><color=black>";
    static std::string SignInText(bool wantsSignIn);
    static std::string QualityText(QualitySetting quality);
    static std::string TargetFpsText(FrameRateTarget target);
    static std::string MusicText(bool muted);
    static std::string SoundText(bool muted);

    static void RegisterType(TypeBuilder<Popup_Options>& t);

private:
    void WriteSignInLabel();
    void WriteAllLabels();
};

} // namespace kvx
