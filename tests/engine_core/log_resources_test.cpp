// The log's captures, resource paths and roots, and localised texts.
#include <gtest/gtest.h>

#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "test_support.h"

namespace kvx::test {
namespace {

TEST(LogCapture, counts_lines_by_text_and_level_whatever_the_threshold) {
    // The threshold is shared by the whole program, so it is put back at the end for the tests
    // that follow.
    LogLevel saved = Log::GetLevel();
    // All but the error logged below lie under this threshold, and the captures still have to see
    // them.
    Log::SetLevel(LogLevel::Error);
    Log::Capture outer;
    Log::Info("loaded level 3");
    {
        Log::Capture inner;
        Log::Warning("level 3 is slow");
        Log::Error("level 4 is missing");
        Log::Debug("frame 12");
        EXPECT_EQ(inner.Lines().size(), 3u);
        EXPECT_EQ(inner.Count("level"), 2u);
        EXPECT_EQ(inner.Count(LogLevel::Error), 1u);
        EXPECT_EQ(inner.Count(LogLevel::Debug, "frame"), 1u);
        // Lines are kept with their level in front, so a search by text runs over that prefix too.
        EXPECT_EQ(inner.Lines()[0], "warning: level 3 is slow");
    }
    Log::Trace("after the inner capture");
    // One line before the inner capture, three during it and one after it make five.
    EXPECT_EQ(outer.Lines().size(), 5u) << "captures nest and each sees every line";
    // "loaded level 3" and "level 3 is slow" match; "level 4 is missing" does not.
    EXPECT_EQ(outer.Count("level 3"), 2u);
    EXPECT_EQ(outer.Count(LogLevel::Trace), 1u);
    outer.Clear();
    EXPECT_TRUE(outer.Lines().empty());
    EXPECT_EQ(outer.Count(LogLevel::Error), 0u);
    Log::SetLevel(saved);
}

TEST(LogLevelNames, parse_and_print) {
    struct Case {
        const char* name;
        bool ok;
        // The level expected after the call. For a refused name it is the value set beforehand,
        // since the output must stay untouched.
        LogLevel level;
    };
    const Case cases[] = {
        {"trace", true, LogLevel::Trace}, {"debug", true, LogLevel::Debug}, {"info", true, LogLevel::Info},
        {"warning", true, LogLevel::Warning}, {"warn", true, LogLevel::Warning}, {"error", true, LogLevel::Error},
        {"off", true, LogLevel::Off}, {"Error", false, LogLevel::Info}, {"", false, LogLevel::Info},
    };
    for (const Case& c : cases) {
        LogLevel level = LogLevel::Info;
        // Names are matched by exact case, so "Error" is refused while "error" is accepted.
        EXPECT_EQ(ParseLogLevel(c.name, &level), c.ok) << c.name;
        EXPECT_EQ(level, c.level) << c.name;
    }
    EXPECT_STREQ(LogLevelName(LogLevel::Warning), "warning");
}

TEST(LogFile, lines_at_or_above_the_threshold_are_appended_to_the_file) {
    TempDir dir;
    std::string file = dir.path + "/game.log";
    LogLevel saved = Log::GetLevel();
    Log::SetLevel(LogLevel::Warning);
    ASSERT_TRUE(Log::OpenFile(file));
    Log::Info("not written");
    Log::Error("written");
    // Closing comes before reading, so that nothing is still waiting in a buffer when the file is
    // opened again.
    Log::CloseFile();
    Log::SetLevel(saved);
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Comparing the whole content shows the prefix and the line end, and that the info line was
    // left out.
    EXPECT_EQ(all, "error: written\n");
    // Missing folders are not created, so the open fails.
    EXPECT_FALSE(Log::OpenFile(dir.path + "/no/such/folder/x.log"));
}

// Resources --------------------------------------------------------------------

TEST(ResourcePaths, paths_that_could_leave_the_roots_are_refused) {
    struct Case {
        const char* path;
        // A piece of the expected reason, so the full wording may change without breaking the
        // test.
        const char* why;   // empty: allowed
    };
    // Only a whole segment of one or two dots is refused, which is why "..." and "a.b" pass. A
    // slash at the end leaves an empty last segment, so "a/" fails in the same way as "a//b".
    const Case cases[] = {
        {"Sound/Music/Song_120", ""},
        {"a", ""},
        {"a.b/c-d_e", ""},
        {"...", ""},
        {"", "empty"},
        {"/etc/passwd", "absolute"},
        {"C:/Windows", "absolute"},
        {"a\\b", "backslashes"},
        {"..", "'..'"},
        {"../x", "'..'"},
        {"a/../b", "'..'"},
        {"a/..", "'..'"},
        {"./a", "'.'"},
        {"a/./b", "'.'"},
        {"a//b", "empty"},
        {"a/", "empty"},
    };
    for (const Case& c : cases) {
        std::string why = Resources::CheckPath(c.path);
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.path;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.path << " gave '" << why << "'";
        }
    }
    // The length is given because a plain literal would end at the zero byte and test just "a".
    // File functions that take C strings would cut the path there too, so the name checked and the
    // name opened would differ.
    EXPECT_NE(Resources::CheckPath(std::string_view("a\0b", 3)), "");
}

TEST(ResourcePaths, loading_a_refused_path_logs_one_error_and_reads_nothing) {
    TempDir dir;
    dir.Write("inside.txt", "x");
    // The root lies one level below the file, so "../inside" would lead to a real file if it were
    // simply joined on. The refusal has to come from the path itself, not from a file that is not
    // there.
    ScopedRoots roots({dir.path + "/sub"});
    for (const char* bad : {"../inside", "/etc/hostname", "..\\inside"}) {
        Log::Capture log;
        // A failed load must leave the caller's text as it was.
        std::string text = "untouched";
        EXPECT_FALSE(Resources::LoadText(bad, &text)) << bad;
        EXPECT_EQ(text, "untouched");
        ASSERT_EQ(log.Count(LogLevel::Error), 1u) << bad;
        EXPECT_NE(log.Lines()[0].find("refused"), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find(bad), std::string::npos) << log.Lines()[0];
        // Resolving refuses the same paths as loading. It comes after the count, so anything it
        // logs does not disturb the single error expected above.
        EXPECT_FALSE(Resources::Resolve(bad, {".txt", ""}));
    }
}

TEST(ResourceRoots, the_first_root_that_has_a_path_wins_with_its_first_extension) {
    TempDir a, b;
    a.Write("Data/x.txt", "a-txt");
    b.Write("Data/x.json", "b-json");
    a.Write("Data/both.json", "a-json");
    a.Write("Data/both.txt", "a-txt");
    b.Write("Data/only_b.txt", "b-only");
    b.Write("Data/VERSION", "1.2.3");
    // The length keeps the zero byte and what follows it, which shows that bytes are read past a
    // zero.
    a.Write("Data/Deeper/y.bin", std::string("\x01\x00\x02", 3));
    ScopedRoots roots({a.path, b.path});

    std::string text, file;
    // .json is asked for first but exists only under b. Under a there is x.txt, and that wins.
    ASSERT_TRUE(Resources::LoadText("Data/x", &text, &file, {".json", ".txt"}));
    EXPECT_EQ(text, "a-txt") << "the first root is searched with every extension before the second";
    // The third argument receives the path of the file that was found, here one under the first
    // root.
    EXPECT_EQ(file.rfind(a.path, 0), 0u);
    ASSERT_TRUE(Resources::LoadText("Data/both", &text, nullptr, {".txt", ".json"}));
    EXPECT_EQ(text, "a-txt");
    ASSERT_TRUE(Resources::LoadText("Data/both", &text, nullptr, {".json", ".txt"}));
    EXPECT_EQ(text, "a-json");
    // With no extensions given, the default ones find both only_b.txt and, below, the bare name
    // VERSION.
    ASSERT_TRUE(Resources::LoadText("Data/only_b", &text));
    EXPECT_EQ(text, "b-only");
    ASSERT_TRUE(Resources::LoadText("Data/VERSION", &text));
    EXPECT_EQ(text, "1.2.3");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(Resources::LoadBytes("Data/Deeper/y", &bytes, {".bin"}));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 0, 2}));

    // Both roots are merged into one sorted list without extensions. x and both have two files
    // each but appear once, the folder Deeper is left out, and capitals sort first.
    EXPECT_EQ(Resources::List("Data"), (std::vector<std::string>{"VERSION", "both", "only_b", "x"}));
    EXPECT_TRUE(Resources::List("Nothing").empty());

    Log::Capture log;
    EXPECT_FALSE(Resources::LoadText("Data/missing", &text));
    EXPECT_EQ(log.Count(LogLevel::Error, "resource 'Data/missing' not found"), 1u);
    EXPECT_FALSE(Resources::LoadText("Data", &text)) << "a folder is not a resource";
}

// Localization -----------------------------------------------------------------

class LocalizationTest : public ::testing::Test {
protected:
    LocalizationTest() : roots({dir.path}) {
        dir.Write("Languages/en.json", R"({"BUTTON_PLAY": "Play", "MENU_TITLE": "Kovalux"})");
        dir.Write("Languages/de.json", R"({"BUTTON_PLAY": "Spielen", "BROKEN": 3})");
        dir.Write("Languages/ar.json", R"({"BUTTON_PLAY": "العب"})");
    }
    ~LocalizationTest() override {
        // The object behind Get() is shared, so the language is put back for later tests. Members
        // are destroyed after this body, so the folder and the roots are still in place here.
        Localization::Get().SetLanguage("en");
    }
    TempDir dir;
    ScopedRoots roots;
};

TEST_F(LocalizationTest, a_missing_term_falls_back_to_english_then_to_its_key_reported_once) {
    Localization& l = Localization::Get();
    Log::Capture log;
    // The shared object may still hold another test's texts, so it is read afresh from this
    // fixture's folder.
    l.Reload();
    // There is no table here, so the order is English and then the other files by name.
    EXPECT_EQ(l.LanguageCodes(), (std::vector<std::string>{"en", "ar", "de"}));
    ASSERT_TRUE(l.SetLanguage("de"));
    // The number under BROKEN is reported and left out, while the other term in that file still
    // loads.
    EXPECT_EQ(log.Count(LogLevel::Error, "term 'BROKEN' is not a text"), 1u);
    EXPECT_EQ(l.CurrentLanguage(), "de");
    EXPECT_EQ(l.GetText("BUTTON_PLAY"), "Spielen");
    EXPECT_EQ(l.GetText("MENU_TITLE"), "Kovalux");
    EXPECT_TRUE(l.HasTerm("MENU_TITLE"));
    EXPECT_FALSE(l.HasTerm("POPUP_NONE"));
    EXPECT_EQ(l.GetText("POPUP_NONE"), "POPUP_NONE");
    EXPECT_EQ(l.GetText("POPUP_NONE"), "POPUP_NONE");
    EXPECT_EQ(log.Count(LogLevel::Warning, "POPUP_NONE"), 1u);

    EXPECT_FALSE(l.SetLanguage("xx"));
    // A refused code leaves the current language as it was.
    EXPECT_EQ(l.CurrentLanguage(), "de");
    ASSERT_TRUE(l.SetLanguage("en"));
    EXPECT_EQ(l.GetText("BUTTON_PLAY"), "Play");
}

} // namespace
} // namespace kvx::test
