// The term table: reading translator-edited CSV, falling back between
// languages, the language list, and keeping the chosen language across starts.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "test_support.h"

namespace kvx::test {
namespace {

class TermTableTest : public ::testing::Test {
protected:
    TermTableTest() : roots({dir.path}) {}
    void WriteTable(const std::string& csv) { dir.Write("Languages/Terms.csv", csv); }
    // A store standing in for the device's settings.
    void Attach(Localization& l) {
        // The reader uses operator[], so a key that was never written reads as an empty text. Both
        // functions hold on to the fixture, so a Localization attached here must not outlive it.
        l.SetStore([this] { return settings[Localization::kSettingsKey]; },
                   [this](const std::string& code) { settings[Localization::kSettingsKey] = code; });
    }
    // Declared before roots, since members are built in this order and roots takes its path from
    // here. In reverse, the roots are dropped before the folder object is.
    TempDir dir;
    ScopedRoots roots;
    // Outlives the single Localization objects, so a second one in the same test sees what the
    // first one stored.
    std::map<std::string, std::string> settings;
};

TEST_F(TermTableTest, quoted_cells_keep_commas_quotes_and_line_breaks_and_comment_rows_are_skipped) {
    // Written the way a spreadsheet saves it: a byte order mark and CRLF line ends.
    WriteTable("\xEF\xBB\xBFkey,en,de\r\n"
               "# menu texts\r\n"
               "BUTTON_PLAY,Play,Spielen\r\n"
               "POPUP_QUIT,\"Quit, really?\",\"Wirklich beenden?\"\r\n"
               "POPUP_QUOTE,\"Press \"\"Go\"\"\",\"Drücke \"\"Los\"\"\"\r\n"
               "POPUP_LINES,\"Line one\r\nLine two\",\r\n"
               "\r\n"
               "#HIDDEN,not a term,kein Begriff\r\n"
               "  MENU_TITLE  ,Kovalux,\r\n");
    // The capture has to exist before Reload, or the lines logged while reading would be missed.
    Log::Capture log;
    Localization l;
    l.Reload();
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(l.GetText("POPUP_QUIT"), "Quit, really?");
    // A doubled quote inside a quoted cell stands for one quote character.
    EXPECT_EQ(l.GetText("POPUP_QUOTE"), "Press \"Go\"");
    // The break inside the cell was written as CRLF and comes back as a bare line feed.
    EXPECT_EQ(l.GetText("POPUP_LINES"), "Line one\nLine two");
    EXPECT_EQ(l.GetText("MENU_TITLE"), "Kovalux") << "keys are trimmed";
    // A leading # drops the row even when a well-formed key follows it directly.
    EXPECT_FALSE(l.HasTerm("#HIDDEN"));
    EXPECT_FALSE(l.HasTerm("# menu texts"));
    ASSERT_TRUE(l.SetLanguage("de"));
    EXPECT_EQ(l.GetText("BUTTON_PLAY"), "Spielen");
    EXPECT_EQ(l.GetText("POPUP_QUOTE"), "Drücke \"Los\"");
    EXPECT_EQ(l.GetText("POPUP_QUIT"), "Wirklich beenden?");
}

TEST_F(TermTableTest, a_malformed_row_is_reported_once_with_its_line_and_skipped_while_the_rest_loads) {
    WriteTable("key,en,de\n"                              // 1
               "A,Alpha,Alfa\n"                           // 2
               "B,\"Beta\"x,Beta\n"                       // 3: text after a closing quote
               "C,Gamma,Gamma,Extra\n"                    // 4: more cells than the header
               "D,\"Delta\nsecond line\",Delta\n"         // 5-6: a good row over two lines
               "E,Eps\"ilon,Epsilon\n"                    // 7: a stray quote
               "A,Again,Nochmal\n"                        // 8: the key again
               ",orphan,Waise\n"                          // 9: no key
               "F,Phi,Phi,,\n"                            // 10: empty padding cells are fine
               "G,\"never closed,Gamma\n"                 // 11: the quote never closes
               "H,Eta,Eta\n");                            // 12
    Log::Capture log;
    Localization l;
    l.Reload();
    // The colon after the number ends the match, so a number is never taken for the start of a
    // longer one.
    for (const char* where : {"Terms.csv:3:", "Terms.csv:4:", "Terms.csv:7:", "Terms.csv:8:", "Terms.csv:9:",
                              "Terms.csv:11:"})
        EXPECT_EQ(log.Count(LogLevel::Error, where), 1u) << where;
    EXPECT_EQ(log.Count(LogLevel::Error), 6u);
    EXPECT_EQ(log.Count(LogLevel::Error, "line 2"), 1u) << "the repeated key names its first line";

    EXPECT_EQ(l.GetText("A"), "Alpha") << "a repeated key does not replace the first";
    EXPECT_EQ(l.GetText("D"), "Delta\nsecond line");
    EXPECT_EQ(l.GetText("F"), "Phi");
    EXPECT_EQ(l.GetText("H"), "Eta") << "reading resumes after an unclosed quote";
    for (const char* skipped : {"B", "C", "E", "G"}) EXPECT_FALSE(l.HasTerm(skipped)) << skipped;
}

TEST_F(TermTableTest, a_missing_text_falls_back_to_english_then_to_the_key_with_one_warning_per_key) {
    WriteTable("key,en,de\n"
               "BUTTON_PLAY,Play,Spielen\n"
               "MENU_TITLE,Kovalux,\n"
               "BUTTON_BACK,Back,\n");
    // Older per-language files fill in what the table leaves out, and no more.
    dir.Write("Languages/de.json", R"({"BUTTON_BACK": "Zurück", "BUTTON_PLAY": "Los"})");
    Log::Capture log;
    Localization l;
    l.Reload();
    ASSERT_TRUE(l.SetLanguage("de"));
    EXPECT_EQ(l.GetText("BUTTON_PLAY"), "Spielen") << "the table wins over the old file";
    // The table has this key but an empty German cell. Empty counts as missing, so the older file
    // may fill it in.
    EXPECT_EQ(l.GetText("BUTTON_BACK"), "Zurück");
    // The warnings are per key and not per lookup, so asking three times must still leave one for
    // each.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.GetText("MENU_TITLE"), "Kovalux");
        EXPECT_EQ(l.GetText("POPUP_NONE"), "POPUP_NONE");
    }
    // The English text is enough for the term to exist, although German is the current language.
    EXPECT_TRUE(l.HasTerm("MENU_TITLE"));
    EXPECT_FALSE(l.HasTerm("POPUP_NONE"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "MENU_TITLE"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "POPUP_NONE"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u) << "found texts are not reported";
}

TEST_F(TermTableTest, english_comes_first_then_the_table_columns_then_older_files) {
    WriteTable("key,ja,en,ru,,pt-BR\nA,あ,A,А,,A\n");
    dir.Write("Languages/ar.json", R"({"A": "أ"})");
    dir.Write("Languages/ru.json", R"({"B": "Б"})");
    Localization l;
    l.Reload();
    // English moves to the front from second place, and the column with no name is passed over.
    // The file for ru adds no second entry because the table already has that language, while ar,
    // known only from its file, goes last.
    EXPECT_EQ(l.LanguageCodes(), (std::vector<std::string>{"en", "ja", "ru", "pt-BR", "ar"}));
    ASSERT_TRUE(l.SetLanguage("ru"));
    EXPECT_EQ(l.GetText("A"), "А");
    // This key is in no row of the table, only in the older file.
    EXPECT_EQ(l.GetText("B"), "Б");
}

TEST_F(TermTableTest, the_chosen_language_is_kept_through_the_store_and_an_unknown_one_is_refused) {
    WriteTable("key,en,de,ja\nBUTTON_PLAY,Play,Spielen,プレイ\n");
    {
        Localization first;
        // The store is attached before the loading, which is when the saved language is looked up.
        Attach(first);
        first.Reload();
        EXPECT_EQ(first.CurrentLanguage(), "en") << "nothing stored yet";
        ASSERT_TRUE(first.SetLanguage("ja"));
        EXPECT_EQ(settings[Localization::kSettingsKey], "ja");
        EXPECT_FALSE(first.SetLanguage("xx"));
        EXPECT_EQ(first.CurrentLanguage(), "ja");
        EXPECT_EQ(settings[Localization::kSettingsKey], "ja") << "a refused code is not stored";
        // A reload must not fall back to English once a language has been chosen.
        first.Reload();
        EXPECT_EQ(first.CurrentLanguage(), "ja");
    }
    Localization next;   // the next start
    Attach(next);
    // Reload is not called on this object. The first lookup has to load the texts and take up the
    // stored language by itself.
    EXPECT_EQ(next.GetText("BUTTON_PLAY"), "プレイ");
    EXPECT_EQ(next.CurrentLanguage(), "ja");

    // A stored language the content no longer has leaves English.
    settings[Localization::kSettingsKey] = "fr";
    // Set up after the other objects have done their work, so it sees only the lines of this
    // start.
    Log::Capture log;
    Localization after;
    Attach(after);
    after.Reload();
    EXPECT_EQ(after.CurrentLanguage(), "en");
    EXPECT_EQ(log.Count(LogLevel::Warning, "'fr'"), 1u);
}

TEST(ShippedTerms, every_language_of_the_game_has_every_term_of_the_table) {
    ScopedRoots roots({KVX_TEST_CONTENT_DIR});
    Log::Capture log;
    Localization l;
    l.Reload();
    EXPECT_EQ(l.LanguageCodes(), (std::vector<std::string>{"en", "de", "fr", "es", "pt-BR", "ru", "ja"}));
    std::string csv;
    ASSERT_TRUE(Resources::LoadText(Localization::kTablePath, &csv, nullptr, {".csv"}));
    // Texts by language code and then by term. The table is parsed directly because GetText would
    // cover a gap with the English text.
    std::unordered_map<std::string, Localization::Texts> table;
    Localization::ParseTable(csv, "Terms.csv", table);
    // Keeps the loops below from passing on a table that is empty or was not read.
    ASSERT_GE(table["en"].size(), 26u);
    for (const std::string& code : l.LanguageCodes()) {
        ASSERT_TRUE(l.SetLanguage(code));
        for (const auto& [term, english] : table["en"]) {
            // operator[] adds an empty entry for a language the table lacks, so each of its terms
            // then fails here. Adding one does not disturb the loop over the English texts, as
            // references into an unordered_map survive a rehash.
            EXPECT_TRUE(table[code].count(term)) << code << " lacks " << term;
            EXPECT_FALSE(l.GetText(term).empty()) << code << " " << term;
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // A fallback to English would have left a warning, so this also confirms that each lookup
    // found its own language.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    l.SetLanguage("ru");
    EXPECT_EQ(l.GetText("GAMEMODE_NIGHTMARE"), "Кошмар");
    l.SetLanguage("ja");
    EXPECT_EQ(l.GetText("RATE_YES"), "今すぐ評価");
}

} // namespace
} // namespace kvx::test
