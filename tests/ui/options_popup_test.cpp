// The options popup: its labels name every setting in the exact words of the
// term table, each button flips its setting in the record and rewrites its
// label, the sign-in wish follows the real sign-in state, the debug buttons
// exist only in debug mode, and the language button swaps in the chooser.
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/url_opener.h"
#include "settings_popups_support.h"

namespace kvx::test {
namespace {

using Quality = GameManager::QualitySetting;
using Fps = GameManager::FrameRateTarget;

// Adds nothing to the shared fixture. It gives these tests a suite name of their own.
class OptionsPopupTest : public SettingsPopupsTest {};

// The settings to put in the record, followed by the label texts they must produce. The unnamed
// namespace keeps this type apart from the LabelCase of the in-run menu tests.
struct LabelCase {
    const char* language;
    Quality quality;
    Fps fps;
    bool musicMuted, soundMuted, wantsSignIn;
    const char *qualityText, *fpsText, *musicText, *soundText, *signInText;
};

// Each case writes language and settings while the popup is closed, then opens it, so the texts
// checked are those written on opening.
TEST_F(OptionsPopupTest, every_label_names_its_setting_in_the_exact_words_of_the_language) {
    // The texts are compared with their markup. The space stands before the size tag in the
    // quality and FPS labels but after it in the music and sound labels. The sign-in icon also
    // changes sides: it follows "Sign in" and precedes "Sign out".
    const LabelCase cases[] = {
        {"en", Quality::high, Fps::high, false, false, false, "Quality <size=-20><color=black>High",
         "FPS <size=-20><color=black>60", "Music<size=-20> <color=black>On", "Sound<size=-20> <color=black>On",
         "Sign in <sprite name=gpgs>"},
        {"en", Quality::medium, Fps::low, true, false, true, "Quality <size=-20><color=black>Medium",
         "FPS <size=-20><color=black>30", "Music<size=-20> <color=black>Off", "Sound<size=-20> <color=black>On",
         "<sprite name=gpgs> Sign out"},
        {"en", Quality::low, Fps::high, false, true, false, "Quality <size=-20><color=black>Low",
         "FPS <size=-20><color=black>60", "Music<size=-20> <color=black>On", "Sound<size=-20> <color=black>Off",
         "Sign in <sprite name=gpgs>"},
        {"de", Quality::low, Fps::low, true, true, true, "Qualität <size=-20><color=black>Niedrig",
         "FPS <size=-20><color=black>30", "Musik<size=-20> <color=black>Aus", "Ton<size=-20> <color=black>Aus",
         "<sprite name=gpgs> Abmelden"},
        {"ru", Quality::high, Fps::high, false, false, false, "Качество <size=-20><color=black>Высокое",
         "Кадры/с <size=-20><color=black>60", "Музыка<size=-20> <color=black>Вкл.", "Звук<size=-20> <color=black>Вкл.",
         "Войти <sprite name=gpgs>"},
        {"ja", Quality::medium, Fps::high, true, false, false, "画質 <size=-20><color=black>中",
         "フレームレート <size=-20><color=black>60", "音楽<size=-20> <color=black>オフ", "効果音<size=-20> <color=black>オン",
         "サインイン <sprite name=gpgs>"},
    };
    Build();
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.qualityText);
        ASSERT_TRUE(Localization::Get().SetLanguage(c.language));
        game->SetQualitySetting(c.quality);
        // The frame rate, music and sound can only be flipped here, not set, so each is compared
        // first and toggled when it differs. With two possible values, one toggle is enough.
        if (game->GetCurrentFrameRateTarget() != c.fps) game->ToggleTargetFps();
        if (game->GetIsMusicMuted() != c.musicMuted) game->ToggleMusic();
        if (game->GetIsSoundMuted() != c.soundMuted) game->ToggleSound();
        game->SetAutoSignIn(c.wantsSignIn);
        Open("POPUP_OPTIONS");
        EXPECT_EQ(Text(options->qualityLabel), c.qualityText);
        EXPECT_EQ(Text(options->targetLabel), c.fpsText);
        EXPECT_EQ(Text(options->musicLabel), c.musicText);
        EXPECT_EQ(Text(options->soundLabel), c.soundText);
        EXPECT_EQ(Text(options->gpgsLabel), c.signInText);
        EXPECT_TRUE(options->gpgsButton->ActiveSelf());
        // Closing between cases makes the next Open a real opening that has to write the labels
        // again.
        CloseAll();
    }
}

TEST_F(OptionsPopupTest, the_quality_button_goes_high_low_medium_high_and_stores_each_step) {
    Build();
    game->SetQualitySetting(Quality::high);
    Open("POPUP_OPTIONS");
    // Starting from high, the steps go down to low, up to medium and back to high, so the third
    // press closes the circle.
    const std::pair<Quality, const char*> steps[] = {{Quality::low, "Low"}, {Quality::medium, "Medium"}, {Quality::high, "High"}};
    for (const auto& [quality, word] : steps) {
        // Invoking by name takes the same route as a button bound in a template, so a handler
        // missing from the registry fails here too.
        ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(options, "OnClickQuality"));
        EXPECT_EQ(game->GetCurrentQualitySetting(), quality);
        // -1 is the fallback for a missing key and is not a quality value, so a setting that was
        // not stored cannot pass as one that was.
        EXPECT_EQ(device.settings.GetInt(PlayerStats::kQualitySettingKey, -1), static_cast<int>(quality));
        EXPECT_EQ(Text(options->qualityLabel), std::string("Quality <size=-20><color=black>") + word);
    }
}

TEST_F(OptionsPopupTest, a_language_chosen_while_the_options_are_open_rewrites_their_labels) {
    Build();
    game->SetQualitySetting(Quality::high);
    ASSERT_TRUE(Localization::Get().SetLanguage("en"));
    Open("POPUP_OPTIONS");
    EXPECT_EQ(Text(options->qualityLabel), "Quality <size=-20><color=black>High");
    ASSERT_TRUE(Localization::Get().SetLanguage("ja"));
    // SetLanguage changes the language in the term table, and this call tells the game about it.
    // The popup stays open throughout, so the new text cannot come from opening it again.
    game->SwitchedLanguage();
    for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f, 1.0 / 60.0);
    EXPECT_EQ(Text(options->qualityLabel), "\u753b\u8cea <size=-20><color=black>\u9ad8");   // "画質" and "高"
    ASSERT_TRUE(Localization::Get().SetLanguage("en"));
}

TEST_F(OptionsPopupTest, each_toggle_flips_its_stored_setting_and_rewrites_its_label) {
    struct Toggle {
        const char* handler;
        const char* key;
        // A pointer to member, because the table is built before Build has created the popup. The
        // label itself is picked later with options->*t.label.
        Ref<Label> Popup_Options::*label;
        const char* before;
        const char* after;
    };
    const Toggle toggles[] = {
        {"OnClickTargetFps", PlayerStats::kFrameRateTargetKey, &Popup_Options::targetLabel, "FPS <size=-20><color=black>60",
         "FPS <size=-20><color=black>30"},
        {"OnClickMusic", PlayerStats::kMusicMutedKey, &Popup_Options::musicLabel, "Music<size=-20> <color=black>On",
         "Music<size=-20> <color=black>Off"},
        {"OnClickSound", PlayerStats::kSoundMutedKey, &Popup_Options::soundLabel, "Sound<size=-20> <color=black>On",
         "Sound<size=-20> <color=black>Off"},
    };
    Build();
    Open("POPUP_OPTIONS");
    // Each handler is pressed twice. The first press must change both label and store, the second
    // must bring both back, so every row starts from the defaults and the order of the rows does
    // not matter.
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.handler);
        // The value has to be in the store already. If this read gave the fallback -1, the last
        // check of the loop could not hold once a toggle had written the key.
        const int stored = device.settings.GetInt(t.key, -1);
        EXPECT_EQ(Text(options->*t.label), t.before);
        ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(options, t.handler));
        EXPECT_EQ(Text(options->*t.label), t.after);
        EXPECT_NE(device.settings.GetInt(t.key, -1), stored);
        ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(options, t.handler));
        EXPECT_EQ(Text(options->*t.label), t.before);
        EXPECT_EQ(device.settings.GetInt(t.key, -1), stored);
    }
    // The loop pressed the sound button twice, so the volume is back at full before the single
    // press that mutes it.
    EXPECT_EQ(audio->masterVolume, 1.0f);
    options->OnClickSound();
    EXPECT_EQ(audio->masterVolume, 0.0f);   // the sound switch reaches the audio manager
}

TEST_F(OptionsPopupTest, the_sign_in_button_signs_in_and_out_and_waits_for_the_attempt) {
    Build();
    game->SetAutoSignIn(false);
    Open("POPUP_OPTIONS");
    options->OnClickToggleGPGSLogin();
    EXPECT_TRUE(game->GetShouldAutoSignIn());
    // The label follows the wish and not the service, so it changes at once, before any frame has
    // let the sign-in finish.
    EXPECT_EQ(Text(options->gpgsLabel), "<sprite name=gpgs> Sign out");
    // The next look at the real sign-in state is put off for the length of an attempt. A look in
    // the middle of it would find the player signed out and take the wish back.
    EXPECT_FLOAT_EQ(options->loginPoll, Popup_Options::kLoginAttemptSeconds);
    Frame(2);
    EXPECT_TRUE(games.IsSignedIn());
    options->OnClickToggleGPGSLogin();
    EXPECT_FALSE(game->GetShouldAutoSignIn());
    // Signing out needs no waiting: the service is signed out when the handler returns.
    EXPECT_FALSE(games.IsSignedIn());
    EXPECT_EQ(Text(options->gpgsLabel), "Sign in <sprite name=gpgs>");
}

TEST_F(OptionsPopupTest, the_sign_in_label_follows_a_sign_in_made_elsewhere_within_about_a_second) {
    Build();
    game->SetAutoSignIn(false);
    Open("POPUP_OPTIONS");
    SignIn();   // the service's own prompt, not the popup
    ASSERT_TRUE(games.IsSignedIn());
    Frame(80);   // a little over a second of frames
    // The stored wish must follow as well as the label. Otherwise the next press would start from
    // the wrong side and sign in a player who is already signed in.
    EXPECT_TRUE(game->GetShouldAutoSignIn());
    EXPECT_EQ(Text(options->gpgsLabel), "<sprite name=gpgs> Sign out");
    games.SignOut();
    Frame(80);
    EXPECT_FALSE(game->GetShouldAutoSignIn());
    EXPECT_EQ(Text(options->gpgsLabel), "Sign in <sprite name=gpgs>");
}

TEST_F(OptionsPopupTest, outside_debug_mode_the_debug_buttons_stay_hidden) {
    Build({.debugMode = false});
    Open("POPUP_OPTIONS");
    EXPECT_FALSE(options->clearSaveButton->ActiveSelf());
    EXPECT_FALSE(options->toggleHudButton->ActiveSelf());
}

TEST_F(OptionsPopupTest, in_debug_mode_the_debug_buttons_show_and_the_hud_button_toggles_the_hud) {
    Build({.debugMode = true});
    auto* hud = world.CreateScene("Hud")->CreateObject("Hud")->AddComponent<Canvas>();
    // The list is set after Build, so the button has to read it when it is pressed and not keep a
    // copy from start-up.
    debug->hudCanvases = {Ref<Component>(hud)};
    Open("POPUP_OPTIONS");
    EXPECT_TRUE(options->clearSaveButton->ActiveSelf());
    EXPECT_TRUE(options->toggleHudButton->ActiveSelf());
    options->OnClickToggleHud();
    // The toggle switches the canvas component and leaves its object active, so other components
    // on the object keep running.
    EXPECT_FALSE(hud->Enabled());
    options->OnClickToggleHud();
    EXPECT_TRUE(hud->Enabled());
}

// A hidden button is no protection when a handler can be called by name, so the handler itself has
// to check for debug mode. The call still returns true, because the method exists and was run.
TEST_F(OptionsPopupTest, deleting_the_progress_by_name_outside_debug_mode_erases_nothing) {
    Build({.debugMode = false});
    // Stores a value that an erase would remove, so that its survival can be checked at the end.
    game->SetQualitySetting(Quality::low);
    Frame();
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(options, "OnClickDeleteProgress"));
    Frame();
    EXPECT_FALSE(world.QuitRequested());
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kQualitySettingKey, -1), static_cast<int>(Quality::low));
}

TEST_F(OptionsPopupTest, deleting_the_progress_in_debug_mode_erases_the_stores_and_quits) {
    Build({.debugMode = true});
    game->SetQualitySetting(Quality::low);
    Frame();
    Open("POPUP_OPTIONS");
    options->OnClickDeleteProgress();
    EXPECT_TRUE(world.QuitRequested());
    // Reading the fallback -1 means that the key is gone, not that it was reset to a default
    // quality. No frame passes in between, so the erase is done when the handler returns.
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kQualitySettingKey, -1), -1);
}

TEST_F(OptionsPopupTest, the_language_button_swaps_in_the_chooser_which_brings_the_options_back) {
    Build();
    Open("POPUP_OPTIONS");
    options->OnClickLanguage();
    // The swap takes two waits: first until the chooser is the active popup, then until its
    // transition ends. The limit of 120 frames keeps a swap that does not happen from hanging the
    // test.
    for (int i = 0; i < 120 && ui_->GetActivePopup().popupID != "POPUP_LANGUAGE"; ++i) Frame();
    ASSERT_EQ(ui_->GetActivePopup().popupID, "POPUP_LANGUAGE");
    for (int i = 0; i < 120 && ui_->popupInTransition; ++i) Frame();
    EXPECT_FALSE(options->Owner()->ActiveSelf());
    language->OnClickClose();
    for (int i = 0; i < 120 && ui_->GetActivePopup().popupID != "POPUP_OPTIONS"; ++i) Frame();
    EXPECT_EQ(ui_->GetActivePopup().popupID, "POPUP_OPTIONS");
    // An entry left in the queue would open another popup as soon as this one closed.
    EXPECT_TRUE(ui_->popupQueue.empty());
}

// Looks the handlers up without calling them, so nothing is opened. A renamed handler would leave
// its button dead, as templates hold the name as text.
TEST_F(OptionsPopupTest, the_link_buttons_are_bound_by_name) {
    Build();
    for (const char* handler : {"OnClickFacebook", "OnClickTwitter", "OnClickInstagram", "OnClickYoutube", "OnClickDiscord",
                                "OnClickMoreGames", "OnClickToggleHud", "OnClickLanguage", "OnClickClose"})
        EXPECT_NE(TypeRegistry::Get().Find("Popup_Options")->FindMethod(handler), nullptr) << handler;
    EXPECT_NE(TypeRegistry::Get().Find("Popup_Orbitra")->FindMethod("OnClickDownload"), nullptr);
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

// Remembers what the game asked to open.
struct RecordingUrlOpener final : IUrlOpener {
    std::vector<std::string> opened;
    bool OpenUrl(std::string_view url) override {
        // The view may point to text that is gone after the call, so a string of its own is
        // stored.
        opened.emplace_back(url);
        return true;
    }
};

TEST_F(OptionsPopupTest, the_link_buttons_open_their_pages_and_the_sibling_game_is_remembered) {
    RecordingUrlOpener opener;
    // The service keeps a plain pointer to this local object, so the opener has to outlive every
    // call made through it.
    Services().urlOpener = &opener;
    Build();
    game->facebookUrl = "https://facebook.example/kovalux";
    game->discordUrl = "https://discord.example/kovalux";
    game->moreGamesUrl = "https://games.example/";
    game->orbitraUrl = "https://store.example/orbitra";
    Open("POPUP_OPTIONS");
    options->OnClickFacebook();
    options->OnClickDiscord();
    options->OnClickMoreGames();
    // Comparing the whole list checks the order and also that each press opened exactly one page.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://facebook.example/kovalux", "https://discord.example/kovalux",
                                                       "https://games.example/"}));
    CloseAll();
    Open("POPUP_DOWNLOADORBITRA");
    EXPECT_FALSE(game->GetHasDownloadedOrbitra());
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(orbitra, "OnClickDownload"));
    EXPECT_EQ(opener.opened.back(), "https://store.example/orbitra");
    EXPECT_TRUE(game->GetHasDownloadedOrbitra());
    Frame(30);
    EXPECT_EQ(ui_->GetActivePopup().popupID, "POPUP_DOWNLOADORBITRA");   // it stays open
    // The opener is destroyed when the test body ends, before the fixture is torn down, so the
    // pointer to it is cleared first.
    Services().urlOpener = nullptr;
}

} // namespace
} // namespace kvx::test
