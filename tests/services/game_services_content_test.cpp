// The shipped game-services template: its achievement list, its terms and
// icons, and the banner driven by its own animator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_map>

#include "engine/animation/animator.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/ui/text/label.h"
#include "services/services_test_support.h"
#include "services/share_image.h"

namespace kvx {
namespace {

using test::Mode;
using test::Type;

// Loads the real template for each test instead of building entries by hand, so a mistake in the
// content shows up here.
class GameServicesContentTest : public ::testing::Test, public test::ServicesTest {
protected:
    void SetUp() override {
        // The generated content under the binary folder is added to the source content. The texts
        // are reloaded afterwards, so that they come from these roots.
        Resources::SetRoots({std::string(KVX_TEST_BIN_DIR) + "/content", KVX_TEST_CONTENT_DIR});
        Localization::Get().Reload();
        // Starts listening just before the template is loaded, so a warning or an error raised
        // while loading fails the test.
        Log::Capture log;
        root = SceneFile::InstantiateTemplate("Services/GameServices", nullptr, world.CreateScene("Services"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // manager without a check of their own.
        ASSERT_NE(root, nullptr);
        // GoogleTest evaluates the streamed part only when the check fails. On success front() is
        // not called, which matters because the log may then be empty.
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << log.Lines().front();
        EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << log.Lines().front();
        manager = root->GetComponent<GameServiceManager>();
        ASSERT_NE(manager, nullptr);
    }
    // The roots are shared by the whole process, so the usual single one is put back for the tests
    // that follow.
    void TearDown() override { Resources::SetRoots({KVX_TEST_CONTENT_DIR}); }

    // Returns the first entry with this id, or null if there is none. The pointer leads into the
    // manager's own list and holds only as long as that list is not changed.
    const GameServiceManager::Achievement* Find(const std::string& id) const {
        for (const auto& a : manager->achievements)
            if (a.id == id) return &a;
        return nullptr;
    }

    SceneObject* root = nullptr;
    GameServiceManager* manager = nullptr;
};

TEST_F(GameServicesContentTest, TheListHoldsEveryIdTheGameBuildsForTheShippedLevels) {
    for (int i = 0; i < 3; ++i) {
        // The id comes from the function the game itself uses, so a renamed entry in the template
        // is reported as missing.
        const auto* level = Find(GameServiceManager::LevelAchievementId(i));
        ASSERT_NE(level, nullptr) << i;
        EXPECT_EQ(level->achievementType, Type::CompleteLevel);
        const auto* perfect = Find(GameServiceManager::PerfectRunAchievementId(i));
        ASSERT_NE(perfect, nullptr) << i;
        EXPECT_EQ(perfect->achievementType, Type::PerfectLevel);
        EXPECT_EQ(perfect->achievementAmount, i);   // the popup names the level by its position
        EXPECT_EQ(perfect->gameModeType, Mode::classic);
    }
    // These two are runs of a whole mode, looked up by the mode's name instead of a level
    // position.
    for (Mode m : {Mode::blitz, Mode::blitzPlus}) {
        const auto* perfect = Find(GameServiceManager::ModePerfectRunAchievementId(m));
        ASSERT_NE(perfect, nullptr);
        EXPECT_EQ(perfect->achievementType, Type::PerfectLevel);
        EXPECT_EQ(perfect->gameModeType, m);
    }
    std::set<Type> types;
    std::set<std::string> ids, androidIds;
    for (const auto& a : manager->achievements) {
        SCOPED_TRACE(a.id);
        types.insert(a.achievementType);
        // insert reports false in second when the value is already there, so a repeated id fails
        // at the entry that repeats it.
        EXPECT_TRUE(ids.insert(a.id).second);
        EXPECT_FALSE(a.androidId.empty());
        EXPECT_TRUE(androidIds.insert(a.androidId).second);
        EXPECT_FALSE(a.isUnlocked);
        if (GameServiceManager::IsCountedType(a.achievementType)) {
            // A counted entry with the goal 0 would never unlock.
            EXPECT_GT(a.achievementAmount, 0);
        }
    }
    // Five different types in the set mean that each type that has an icon is used by at least one
    // entry.
    EXPECT_EQ(types.size(), 5u);
    EXPECT_NE(manager->achievementBanner.Get(), nullptr);
}

TEST_F(GameServicesContentTest, EveryTitleAndDescriptionHasATextInEveryLanguage) {
    std::unordered_map<std::string, Localization::Texts> table;
    // Reads the table straight from the file, which gives all languages at once without switching
    // the current one.
    Localization::ParseTable(test::ReadFile(std::string(KVX_TEST_CONTENT_DIR) + "/Languages/Terms.csv"), "Terms.csv",
                             table);
    for (const char* code : {"en", "de", "fr", "es", "pt-BR", "ru", "ja"})
        for (const auto& a : manager->achievements) {
            SCOPED_TRACE(std::string(code) + " " + a.id);
            // A language missing from the table gets an empty entry from the brackets, and the
            // next check then fails for it.
            const Localization::Texts& texts = table[code];
            // The entry's id is also the key of its title; the description has a key of its own.
            ASSERT_TRUE(texts.count(a.id) && texts.count(a.description));
            const std::string& desc = texts.at(a.description);
            // Counted and level descriptions carry their number or level name.
            if (a.achievementType != Type::PerfectLevel || a.gameModeType == Mode::classic) {
                // The perfect runs of the other modes are left out, since their text has neither a
                // number nor a level to name.
                EXPECT_NE(desc.find("<DATA>"), std::string::npos) << desc;
            }
        }
}

TEST_F(GameServicesContentTest, EveryTypeHasItsIconInTheGeneratedContent) {
    // Icon paths carry no extension, so .png is supplied for the lookup.
    for (Type t : {Type::CompleteLevel, Type::PerfectLevel, Type::UseShield, Type::UseCheckpoint, Type::Die})
        EXPECT_TRUE(Resources::Resolve(GameServiceManager::IconPath(t), {".png"}).has_value())
            << GameServiceManager::IconPath(t);
    for (const char* path : {ShareImage::kLogoPath, ShareImage::kAppStoreBadgePath, ShareImage::kGooglePlayBadgePath,
                             ShareImage::kIconPath})
        EXPECT_TRUE(Resources::Resolve(path, {".png"}).has_value()) << path;
}

TEST_F(GameServicesContentTest, TheBannerShowsTwoUnlocksOneAfterTheOtherThenLeaves) {
    AchievementBanner* banner = manager->achievementBanner.Get();
    ASSERT_NE(banner, nullptr);
    Animator* animator = banner->achievementAnimator.Get();
    ASSERT_NE(animator, nullptr);
    // The animator needs a frame before it is ready to play the banner's states.
    Frame();
    ASSERT_TRUE(animator->IsReady());

    manager->CompleteAchievement("ACHIEVEMENT_DEATHS_10", true);
    // Queued with no frame in between, so the second unlock has to wait while the first stays on
    // show.
    manager->CompleteAchievement("ACHIEVEMENT_SHIELDS_10", true);
    const std::string first = Localization::Get().GetText("ACHIEVEMENT_DEATHS_10");
    const std::string second = Localization::Get().GetText("ACHIEVEMENT_SHIELDS_10");
    ASSERT_NE(first, second);
    EXPECT_TRUE(banner->showingAchievement);
    EXPECT_EQ(banner->achievementTitle->text, first);
    EXPECT_EQ(banner->achievementDesc->text, "Fall 10 times and get back up.");

    // The banner's own clips call AchievementShown and SwitchInfo.
    bool sawSecond = false;
    // Leaves after 720 frames at the latest, so a clip that does not make its calls ends in a
    // failed check and not in an endless loop.
    for (int frame = 0; frame < 60 * 12 && !banner->achievementQueue.empty(); ++frame) {
        Frame();
        // An item stays in the queue while it is shown. A size of 1 therefore means that the first
        // has gone and the second is up, so its title has to be there already.
        if (banner->achievementQueue.size() == 1) {
            sawSecond = true;
            EXPECT_EQ(banner->achievementTitle->text, second);
            EXPECT_TRUE(banner->showingAchievement);
        }
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_TRUE(banner->achievementQueue.empty());
    EXPECT_FALSE(banner->showingAchievement);
    EXPECT_FALSE(animator->GetBool("Active"));
    // The queue is empty before the leaving animation is over; 60 more frames let the animator
    // reach its resting state.
    Frame(60);
    EXPECT_EQ(animator->CurrentStateName(), "Hidden");
}

} // namespace
} // namespace kvx
