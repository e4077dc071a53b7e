// The director's level tables as shipped: every level names a level file, a
// background scene, a song, a picture for its background, and a name in
// every language; the backgrounds have names too; achievements reach every
// classic level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/level_file.h"
#include "engine/core/localization.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
const std::string kContent = KVX_TEST_CONTENT_DIR;
// Sound manifest and background icons are read from under the test binary directory; scenes,
// levels, languages and templates come from kContent.
const std::string kGenerated = std::string(KVX_TEST_BIN_DIR) + "/content";

// The last two flags let parsing throw on bad input and skip comments in the JSON. A file that
// cannot be opened reads as empty input, so it throws too and fails the calling test.
Json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in, nullptr, true, true);
}

// Parsed on the first call and shared by both tests. The search covers only the direct children of
// the scene's first object and takes the first component of GameManager. That component is copied
// because the parsed scene dies with the lambda. Without a match the result is a null Json, which
// the is_object check in the first test catches.
const Json& Director() {
    static const Json director = [] {
        const Json startup = ReadJson(kContent + "/Scenes/Startup.json");
        for (const Json& c : startup["objects"][0]["children"])
            if (c.value("name", "") == "GameManager") return Json(c["components"][0]);
        return Json();
    }();
    return director;
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(LevelTables, EightLevelsEightPlusLevelsAndThreeNightmaresEachWithItsFilesSongPictureAndNames) {
    const Json& g = Director();
    ASSERT_TRUE(g.is_object());
    EXPECT_EQ(g["levels"].size(), 8u);
    EXPECT_EQ(g["plusLevels"].size(), 8u);
    EXPECT_EQ(g["nightmareLevels"].size(), 3u);
    std::unordered_map<std::string, Localization::Texts> terms;
    std::ifstream in(kContent + "/Languages/Terms.csv");
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> languages = Localization::ParseTable(text.str(), "Terms.csv", terms);
    // Fatal on purpose: with an empty language list the name checks below would loop zero times
    // and pass.
    ASSERT_EQ(languages.size(), 7u);
    std::set<std::string> songs;
    const Json manifest = ReadJson(kGenerated + "/Sound/sounds.json");
    for (const Json& s : manifest["music"]) songs.insert(s["name"].get<std::string>());
    std::set<std::string> backgrounds;
    for (const char* table : {"levels", "plusLevels", "nightmareLevels"})
        for (const Json& l : g[table]) {
            const std::string id = l["levelId"];
            // Adds the level id to each failure message in this iteration, since one body serves
            // three tables.
            SCOPED_TRACE(id);
            EXPECT_TRUE(fs::exists(kContent + "/Levels/" + l["levelScene"].get<std::string>() + ".level"));
            EXPECT_TRUE(fs::exists(kContent + "/Scenes/" + l["backgroundScene"].get<std::string>() + ".json"));
            EXPECT_TRUE(songs.count(l["menuMusic"].get<std::string>())) << l["menuMusic"];
            // The upper-case form serves as both icon file name and term key: an id "cave" needs
            // CAVE.png and BACKGROUND_CAVE.
            const std::string background = Upper(l["backgroundId"].get<std::string>());
            EXPECT_TRUE(fs::exists(kGenerated + "/UI/BackgroundIcons/" + background + ".png")) << background;
            backgrounds.insert(background);
            for (const std::string& lang : languages) {
                EXPECT_FALSE(terms[lang][id].empty()) << lang;
                EXPECT_FALSE(terms[lang]["BACKGROUND_" + background].empty()) << lang << " " << background;
            }
        }
    // The set counts a background shared by several levels once, so the 19 levels must use at
    // least six different ones.
    EXPECT_GE(backgrounds.size(), 6u);
}

TEST(LevelTables, EveryClassicLevelHasItsCompletionAndPerfectRunAchievementsNamedInEveryLanguage) {
    const Json services = ReadJson(kContent + "/Templates/Services/GameServices.json");
    std::set<std::string> ids;
    for (const Json& a : services["components"][0]["achievements"]) ids.insert(a["id"].get<std::string>());
    std::unordered_map<std::string, Localization::Texts> terms;
    std::ifstream in(kContent + "/Languages/Terms.csv");
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> languages = Localization::ParseTable(text.str(), "Terms.csv", terms);
    // Ids count from 1: the first level needs LEVEL1 and ACHIEVEMENT_PERFECTRUN1, and the same
    // strings are the keys of their translated names.
    for (size_t i = 1; i <= Director()["levels"].size(); ++i) {
        for (const std::string& id : {"LEVEL" + std::to_string(i), "ACHIEVEMENT_PERFECTRUN" + std::to_string(i)}) {
            EXPECT_TRUE(ids.count(id)) << id;
            for (const std::string& lang : languages) EXPECT_FALSE(terms[lang][id].empty()) << id << " " << lang;
        }
    }
    // A mode's level count must match its table: type "nightmare" is held to nightmareLevels,
    // every other type to levels.
    for (const Json& m : Director()["gameModes"])
        EXPECT_EQ(m["levels"].get<size_t>(), Director()[m["type"] == "nightmare" ? "nightmareLevels" : "levels"].size())
            << m["type"];
}

} // namespace
} // namespace kvx::test
