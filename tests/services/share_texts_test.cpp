/*
 * Checks the texts of the share cards without a world, a scene or any drawing. The tests fill
 * level or mode records by hand, pass them to the share builders with 20 diamonds and 3 crowns per
 * level, and compare the resulting strings, markup and spacing included. The chosen language is
 * process-wide state: the fixture sets English before a test and again after it, since some tests
 * switch to Japanese or German. The last test leaves the builders aside and parses the table of
 * terms directly.
 */
#include "services/share_texts.h"

#include <gtest/gtest.h>

#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "persistence/store_fixture.h"

namespace kvx {
namespace {

using Mode = GameManager::GameModeType;

class ShareTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        // The roots come first so that the reload reads the terms of the test content; the
        // language is then chosen from what was loaded.
        Localization::Get().Reload();
        ASSERT_TRUE(Localization::Get().SetLanguage("en"));
    }
    void TearDown() override { Localization::Get().SetLanguage("en"); }

    // Sets the name and the completion alone. Counters that a test leaves unset show as 0, which
    // the expected texts rely on.
    static GameManager::Level Level(const std::string& name, float completed) {
        GameManager::Level l = test::MakeLevel("LEVEL1");
        l.name = name;
        l.percentageCompleted = completed;
        return l;
    }
};

// 3725 s is 1 * 3600 + 2 * 60 + 5. Hours do not roll over into days: 90061 s is 25 * 3600 + 60 +
// 1. Units of zero are still shown, and the unit letters follow the current language.
TEST_F(ShareTextsTest, TimeShowsHoursMinutesAndSecondsWithoutLeadingZeros) {
    EXPECT_EQ(share::TimeText(3725), "1<size=-20>h</size> 2<size=-20>m</size> 5<size=-20>s</size>");
    EXPECT_EQ(share::TimeText(0), "0<size=-20>h</size> 0<size=-20>m</size> 0<size=-20>s</size>");
    EXPECT_EQ(share::TimeText(90061), "25<size=-20>h</size> 1<size=-20>m</size> 1<size=-20>s</size>");
    ASSERT_TRUE(Localization::Get().SetLanguage("ja"));
    EXPECT_EQ(share::TimeText(3725), "1<size=-20>時間</size> 2<size=-20>分</size> 5<size=-20>秒</size>");
}

// As a float 0.29 lies slightly below 0.29, so flooring 100 times its exact value would give 28,
// yet 29 is expected; 0.57 is the same kind of case. Values above 1 are not capped: 1.2 shows 120.
TEST_F(ShareTextsTest, PercentagesAreFloored) {
    const struct {
        float fraction;
        int shown;
    } cases[] = {{0.999f, 99}, {1.0f, 100}, {0.29f, 29}, {0.0f, 0}, {0.005f, 0}, {0.57f, 57}, {1.2f, 120}};
    for (const auto& c : cases) EXPECT_EQ(share::Percentage(c.fraction), c.shown) << c.fraction;
}

TEST_F(ShareTextsTest, TheLevelCardShowsItsNamePercentageCollectablesAndFourLines) {
    GameManager::Level l = Level("Neon Pulse", 0.999f);
    l.diamondsCollected = 12;
    l.crownsCollected = 2;
    l.timeSpentInSeconds = 3725;
    l.totalRetries = 7;
    l.checkpointsUsed = 3;
    l.shieldsUsed = 1;
    const share::LevelStatsCard c = share::BuildLevelStats(l, 20, 3);
    EXPECT_EQ(c.nameAndPercentage, "<color=yellow><size=-90>Neon Pulse<color=white></size>\n99%");
    EXPECT_EQ(c.collectables, "<sprite name=diamond> 12 / 20     <sprite name=crown> 2 /3");
    EXPECT_EQ(c.stats,
              "<color=yellow>Time played: </color>1<size=-20>h</size> 2<size=-20>m</size> 5<size=-20>s</size>\n"
              "<color=yellow>Attempts: </color>7\n"
              "<color=yellow>Checkpoints used: </color>3\n"
              "<color=yellow>Shields used: </color>1\n");
    EXPECT_EQ(c.shareText, "Look at my Kovalux stats!");
    EXPECT_EQ(share::BuildLevelStats(Level("Neon Pulse", 1.0f), 20, 3).nameAndPercentage,
              "<color=yellow><size=-90>Neon Pulse<color=white></size>\n100%");
}

// The completion is an average, (1.0 + 0.5) / 2 = 75 %, and the rest are sums: 4 + 6 attempts, 60
// + 61 s shown as 2 min 1 s. The maxima grow with the available levels, 2 * 20 diamonds and 2 * 3
// crowns. Counting `later` would give 110 attempts and 2 perfect runs of 3.
TEST_F(ShareTextsTest, TheCombinedCardSumsTheAvailableLevels) {
    GameManager::Level a = Level("A", 1.0f), b = Level("B", 0.5f), later = Level("Later", 1.0f);
    a.diamondsCollected = 20;
    a.crownsCollected = 3;
    a.perfectRunCompleted = true;
    a.totalRetries = 4;
    a.timeSpentInSeconds = 60;
    b.diamondsCollected = 5;
    b.totalRetries = 6;
    b.shieldsUsed = 2;
    b.checkpointsUsed = 1;
    b.timeSpentInSeconds = 61;
    later.notYetAvailable = true;
    later.perfectRunCompleted = true;
    later.totalRetries = 100;
    const share::CombinedStatsCard c = share::BuildCombinedStats({a, b, later}, 20, 3);
    EXPECT_EQ(c.nameAndPercentage, "<color=black><size=-90>Kovalux<color=white></size>\n75 %");
    EXPECT_EQ(c.collectables, "<sprite name=diamond> 25 / 40     <sprite name=crown> 3 /6");
    EXPECT_EQ(c.perfectRuns, "1 / 2");
    EXPECT_NE(c.stats.find("Attempts: </color>10\n"), std::string::npos);
    EXPECT_NE(c.stats.find("Shields used: </color>2\n"), std::string::npos);
    EXPECT_NE(c.stats.find("</color>0<size=-20>h</size> 2<size=-20>m</size> 1<size=-20>s</size>"), std::string::npos);
    EXPECT_EQ(c.shareText, "Look at my Kovalux stats! #kovalux");
}

// Two ways to have nothing to average: no levels at all, and a level that is filtered out. The
// second fails if the divisor is the size of the list instead of the number of available levels.
TEST_F(ShareTextsTest, AModeWithNoAvailableLevelShowsZeroInsteadOfDividingByZero) {
    GameManager::Level later = Level("Later", 1.0f);
    later.notYetAvailable = true;
    for (const auto& levels : {std::vector<GameManager::Level>{}, std::vector<GameManager::Level>{later}}) {
        const share::CombinedStatsCard c = share::BuildCombinedStats(levels, 20, 3);
        EXPECT_EQ(c.nameAndPercentage, "<color=black><size=-90>Kovalux<color=white></size>\n0 %");
        EXPECT_EQ(c.collectables, "<sprite name=diamond> 0 / 0     <sprite name=crown> 0 /0");
        EXPECT_EQ(c.perfectRuns, "0 / 0");
    }
}

// The maxima come from the mode's own level count: 6 * 20 = 120 diamonds and 6 * 3 = 18 crowns.
// The loop below changes nothing but the type, so the type alone decides whether there is a
// heading; the stats stay filled without one.
TEST_F(ShareTextsTest, OnlyBlitzModesHaveAHeadingOnTheModeCard) {
    GameManager::GameModeStats m = test::MakeMode(Mode::blitzPlus, "GAMEMODE_BLITZ+");
    m.name = "Blitz+";
    m.levels = 6;
    m.highscore = 4200;
    m.diamondsCollected = 100;
    m.crownsCollected = 12;
    m.totalRetries = 9;
    m.timeSpentInSeconds = 59;
    share::ModeStatsCard c = share::BuildModeStats(m, 20, 3);
    EXPECT_TRUE(c.hasHeading);
    EXPECT_EQ(c.nameAndPercentage, "<color=yellow><size=-90>Blitz+<color=white></size>\n4200p");
    EXPECT_EQ(c.collectables, "<sprite name=diamond> 100 / 120     <sprite name=crown> 12 /18");
    EXPECT_EQ(c.stats, "<color=yellow>Time played: </color>0<size=-20>h</size> 0<size=-20>m</size> 59<size=-20>s</size>\n"
                       "<color=yellow>Attempts: </color>9\n");
    for (Mode other : {Mode::classic, Mode::classicPlus, Mode::endless, Mode::nightmare}) {
        m.type = other;
        c = share::BuildModeStats(m, 20, 3);
        EXPECT_FALSE(c.hasHeading);
        EXPECT_TRUE(c.nameAndPercentage.empty());
        EXPECT_FALSE(c.stats.empty());
    }
}

// The label carries colour markup, while the text handed to the share sheet must have none, as it
// is written out as it stands.
TEST_F(ShareTextsTest, TheBragNamesTheLevelInYellowAndTheTextNamesItPlain) {
    GameManager::Level l = Level("Iron Tide", 1.0f);
    l.diamondsCollected = 18;
    l.crownsCollected = 3;
    share::LevelCompleteCard c = share::BuildLevelComplete(l, 20, 3);
    EXPECT_EQ(c.bragName, "I just beat <color=yellow>Iron Tide");
    EXPECT_EQ(c.percentage, "100%");
    EXPECT_EQ(c.diamonds, "<sprite name=diamond> 18 / 20");
    EXPECT_EQ(c.crowns, "<sprite name=crown> 3 / 3");
    EXPECT_EQ(c.shareText, "I just beat Iron Tide #kovalux");
    EXPECT_EQ(share::InviteText(), "Run to the beat with me in Kovalux! Download it now #kovalux");

    ASSERT_TRUE(Localization::Get().SetLanguage("de"));
    c = share::BuildLevelComplete(l, 20, 3);
    EXPECT_EQ(c.shareText, "Geschafft: Iron Tide #kovalux");
    const std::string lastLine = "<color=yellow>Schilde genutzt: </color>0\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GE(c.stats.size(), lastLine.size());
    EXPECT_EQ(c.stats.substr(c.stats.size() - lastLine.size()), lastLine);
}

TEST_F(ShareTextsTest, EveryShareTermHasATextInEveryLanguageWithItsPlaceholder) {
    // Read the table itself: a lookup would fall back to English and hide a missing translation.
    std::unordered_map<std::string, Localization::Texts> table;
    // Starts before the parsing so that errors logged by ParseTable are counted.
    Log::Capture log;
    const std::vector<std::string> columns = Localization::ParseTable(
        test::ReadFile(std::string(KVX_TEST_CONTENT_DIR) + "/Languages/Terms.csv"), "Terms.csv", table);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(columns.size(), 7u);
    const struct {
        const char* term;
        const char* placeholder;
    } terms[] = {{"SHARE_STATS", nullptr},
                 {"SHARE_WIN", "<NAME>"},
                 {"SHARE_DOWNLOAD", nullptr},
                 {"TIME_HOURS", nullptr},
                 {"TIME_MINUTES", nullptr},
                 {"TIME_SECONDS", nullptr},
                 {"POPUP_LEVELSTATS_TIME", "<AMOUNT>"},
                 {"POPUP_LEVELSTATS_RETRIES", "<AMOUNT>"},
                 {"POPUP_LEVELSTATS_CHECKPOINTS", "<AMOUNT>"},
                 {"POPUP_LEVELSTATS_SHIELDS", "<AMOUNT>"}};
    for (const char* code : {"en", "de", "fr", "es", "pt-BR", "ru", "ja"}) {
        // Indexing adds an empty entry for a language that was not parsed, so the lookup below
        // fails with the code and term in its message.
        const Localization::Texts& texts = table[code];
        for (const auto& t : terms) {
            auto it = texts.find(t.term);
            ASSERT_TRUE(it != texts.end() && !it->second.empty()) << code << " " << t.term;
            if (t.placeholder) {
                EXPECT_NE(it->second.find(t.placeholder), std::string::npos) << code << " " << t.term;
            }
        }
    }
}

} // namespace
} // namespace kvx
