// LocalizedText: captions in the current language, capitalised where the
// script has capitals, and written again when the language changes.
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/ui/text/label.h"
#include "ui/localized_text.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// Each pair holds an input and the exact bytes expected back. The sharp s stays as it is because
// its capital form would be two letters, and markup is not spared: the tag name and its attributes
// are raised along with the text.
TEST(LocalizedTextUpper, capitalises_latin_greek_and_cyrillic_and_leaves_the_rest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hauptmenü", "HAUPTMENÜ"},
        {"Résultats à voir", "RÉSULTATS À VOIR"},
        {"straße", "STRAßE"},
        {"Продолжить, ёж", "ПРОДОЛЖИТЬ, ЁЖ"},
        {"łódź żółw", "ŁÓDŹ ŻÓŁW"},
        {"αβγ", "ΑΒΓ"},
        {"上にスワイプ", "上にスワイプ"},
        {"<sprite name=up> 1.9", "<SPRITE NAME=UP> 1.9"},
        {std::string("a\xC3") + "b", std::string("A\xC3") + "B"},   // a broken sequence is kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LocalizedText::ToUpper(in), out) << in;
}

class LocalizedTextTest : public ScreenTest {};

TEST_F(LocalizedTextTest, writes_its_term_when_enabled_and_again_after_a_language_change) {
    Localization::Get().SetLanguage("en");
    SceneObject* director = scene->CreateObject("GameManager");
    GameManager* game = director->AddComponent<GameManager>();
    GameManager::Instance = game;
    SceneObject* o = scene->CreateObject("Caption");
    // The caption stays inactive while its fields are filled in, so that the first write, made on
    // activation, already finds the term, the prefix and the capitals flag. The prefix must come
    // through in lower case: capitals apply to the translated term, not to the sprite tag.
    o->SetActive(false);
    auto* label = o->AddComponent<Label>();
    auto* text = o->AddComponent<LocalizedText>();
    text->term = "BUTTON_HOME";
    text->prefix = "<sprite name=home> ";
    text->upperCase = true;
    o->SetActive(true);
    EXPECT_EQ(label->GetText(), "<sprite name=home> HOME");

    ASSERT_TRUE(Localization::Get().SetLanguage("de"));
    game->ChangedLanguage.Raise();
    EXPECT_EQ(label->GetText(), "<sprite name=home> HAUPTMENÜ");
    // Localization is a shared singleton, so English is put back for the tests that follow.
    Localization::Get().SetLanguage("en");
}

} // namespace
} // namespace kvx::test
