// The language chooser: one button per language of the term table, named in
// the current language, the current one marked; choosing one switches the
// language, keeps it for the next start and has every text rebuilt; flags
// are real pictures while it is open and are let go when it closes.
#include <string>
#include <vector>

#include "settings_popups_support.h"
#include "ui/localized_text.h"

namespace kvx::test {
namespace {

class LanguagePopupTest : public SettingsPopupsTest {
protected:
    int IndexOf(const std::string& code) const {
        for (size_t i = 0; i < language->languages.size(); ++i)
            if (language->languages[i] == code) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> out;
        for (const auto& b : language->languageButtons) out.push_back(b.label.Get() ? b.label->GetText() : "");
        return out;
    }
    void ExpectMarked(int selected) const {
        for (size_t i = 0; i < language->languageButtons.size(); ++i) {
            const auto& b = language->languageButtons[i];
            const bool isSelected = static_cast<int>(i) == selected;
            SCOPED_TRACE(language->languages[i]);
            EXPECT_EQ(b.button->interactable, !isSelected);
            EXPECT_FLOAT_EQ(b.label->color.a, isSelected ? 0.5f : 1.0f);
            EXPECT_FLOAT_EQ(b.flag->color.a, isSelected ? 0.5f : 1.0f);
        }
    }
};

TEST_F(LanguagePopupTest, lists_the_tables_languages_normalised_and_named_in_the_current_language) {
    Build();
    EXPECT_EQ(language->languages, (std::vector<std::string>{"EN", "DE", "FR", "ES", "PT_BR", "RU", "JA"}));
    ASSERT_EQ(language->languageButtons.size(), 7u);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"English", "German", "French", "Spanish", "Portuguese (Brazil)", "Russian",
                                                  "Japanese"}));
    // The template is gone; the buttons are its copies under the same parent, shown.
    Frame();
    SceneObject* parent = language->languageButtons[0].button->Owner()->Parent();
    EXPECT_EQ(parent->FindChild("LanguageButton"), nullptr);
    for (const auto& b : language->languageButtons) EXPECT_EQ(b.button->Owner()->Parent(), parent);
    Open("POPUP_LANGUAGE");
    ExpectMarked(IndexOf("EN"));
    // A button press reaches the chooser with its own language.
    language->languageButtons[IndexOf("FR")].button->Press();
    EXPECT_EQ(Localization::Get().CurrentLanguage(), "fr");
    ExpectMarked(IndexOf("FR"));
}

TEST_F(LanguagePopupTest, choosing_a_language_switches_keeps_and_rebuilds_every_text) {
    Build();
    SceneObject* title = options->Owner()->FindChild("Panel/Box/Title");
    ASSERT_NE(title, nullptr);
    Open("POPUP_OPTIONS");   // its caption has been written once
    CloseAll();
    ASSERT_EQ(title->GetComponent<Label>()->GetText(), "OPTIONS");
    int changes = 0;
    game->ChangedLanguage.Add([&changes] { ++changes; });
    Open("POPUP_LANGUAGE");
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(language, "OnClickLanguage", IndexOf("DE")));
    EXPECT_EQ(Localization::Get().CurrentLanguage(), "de");
    EXPECT_EQ(device.settings.GetString(Localization::kSettingsKey), "de");
    EXPECT_EQ(changes, 1);
    ExpectMarked(IndexOf("DE"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Englisch", "Deutsch", "Französisch", "Spanisch",
                                                  "Portugiesisch (Brasilien)", "Russisch", "Japanisch"}));
    EXPECT_EQ(game->levels[0].name, "Neonpuls");   // the director re-read the names
    EXPECT_EQ(title->GetComponent<Label>()->GetText(), "OPTIONEN");   // a hidden screen's caption follows too
    // A second start finds the choice.
    Localization::Get().SetLanguage("en");
    device.settings.SetString(Localization::kSettingsKey, "de");
    Localization::Get().Reload();
    EXPECT_EQ(Localization::Get().CurrentLanguage(), "de");
}

TEST_F(LanguagePopupTest, a_code_with_a_region_is_marked_chosen_and_flagged_in_its_normalised_form) {
    Build();
    ASSERT_TRUE(Localization::Get().SetLanguage("pt-BR"));
    Open("POPUP_LANGUAGE");
    const int index = IndexOf("PT_BR");
    ASSERT_GE(index, 0);
    ExpectMarked(index);
    const Sprite* flag = language->languageButtons[index].flag->GetOverrideSprite();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->name, "UI/Languages/PT_BR");
    EXPECT_EQ(Labels()[index], "Português (Brasil)");
    language->OnClickLanguage(IndexOf("RU"));
    EXPECT_EQ(Localization::Get().CurrentLanguage(), "ru");
    language->OnClickLanguage(index);
    EXPECT_EQ(Localization::Get().CurrentLanguage(), "pt-BR");   // the hyphen is back
    EXPECT_EQ(device.settings.GetString(Localization::kSettingsKey), "pt-BR");
}

TEST_F(LanguagePopupTest, flags_are_loaded_while_open_and_their_memory_is_given_back_on_close) {
    Build();
    Open("POPUP_LANGUAGE");   // once first, so that the glyphs its labels need are already in the atlas
    CloseAll();
    const size_t before = Texture::LiveStorageBytes();
    Open("POPUP_LANGUAGE");
    for (size_t i = 0; i < language->languageButtons.size(); ++i) {
        const Sprite* flag = language->languageButtons[i].flag->GetOverrideSprite();
        ASSERT_NE(flag, nullptr) << language->languages[i];
        EXPECT_EQ(flag->texture->Width(), 192);
    }
    EXPECT_GE(Texture::LiveStorageBytes(), before + 7u * 192u * 128u * 4u);
    CloseAll();
    for (const auto& b : language->languageButtons) EXPECT_EQ(b.flag->GetOverrideSprite(), nullptr);
    EXPECT_EQ(Texture::LiveStorageBytes(), before);
    Open("POPUP_LANGUAGE");   // and they come back at the next opening
    EXPECT_NE(language->languageButtons[0].flag->GetOverrideSprite(), nullptr);
}

} // namespace
} // namespace kvx::test
