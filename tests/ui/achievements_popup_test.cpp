// The achievements list: one row per achievement of the game services,
// titles and descriptions with "<DATA>" filled in by type, frames and medals
// in the unlocked or locked colours, the bar filled by the progress, and one
// medal picture per type while open, all let go when it closes.
#include <set>
#include <string>

#include "settings_popups_support.h"

namespace kvx::test {
namespace {

class AchievementsPopupTest : public SettingsPopupsTest {
protected:
    void Build() {
        Options o;
        o.achievements = {MakeAchievement("LEVEL1", Type::CompleteLevel, 0, "ACHIEVEMENT_DESC_COMPLETELEVEL"),
                          MakeAchievement("LEVEL2", Type::CompleteLevel, 1, "ACHIEVEMENT_DESC_COMPLETELEVEL"),
                          MakeAchievement("ACHIEVEMENT_PERFECTRUN2", Type::PerfectLevel, 1, "ACHIEVEMENT_DESC_PERFECTLEVEL"),
                          MakeAchievement("ACHIEVEMENT_PERFECTRUN_BLITZ", Type::PerfectLevel, 0, "ACHIEVEMENT_DESC_PERFECTBLITZ", Mode::blitz),
                          MakeAchievement("ACHIEVEMENT_SHIELDS_10", Type::UseShield, 10, "ACHIEVEMENT_DESC_USESHIELD"),
                          MakeAchievement("ACHIEVEMENT_DEATHS_10", Type::Die, 10, "ACHIEVEMENT_DESC_DIE"),
                          MakeAchievement("ACHIEVEMENT_DEATHS_100", Type::Die, 100, "ACHIEVEMENT_DESC_DIE")};
        SettingsPopupsTest::Build(o);
    }
    Popup_Achievements_Template* Row(size_t i) const { return achievementsPopup->achievements.at(i).Get(); }
};

TEST_F(AchievementsPopupTest, there_is_one_row_per_achievement_in_list_order_and_the_template_is_gone) {
    Build();
    Frame();
    ASSERT_EQ(achievementsPopup->achievements.size(), services->achievements.size());
    for (size_t i = 0; i < services->achievements.size(); ++i) {
        ASSERT_NE(Row(i), nullptr);
        EXPECT_EQ(Row(i)->achievement.id, services->achievements[i].id);
        EXPECT_TRUE(Row(i)->Owner()->ActiveSelf());
    }
    EXPECT_EQ(Row(0)->Owner()->Parent()->FindChild("Popup_Achievements_Template"), nullptr);
}

TEST_F(AchievementsPopupTest, titles_and_descriptions_fill_in_data_by_type) {
    Build();
    Open("POPUP_ACHIEVEMENTS");
    struct Case {
        size_t row;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {0, "Neon Pulse", "Complete Neon Pulse."},
        {2, "Flawless II", "Finish Glass Desert with every diamond and crown, without shields or checkpoints."},
        {4, "Shield Bearer", "Let 10 shields take a hit for you."},
        {6, "Persistent", "Fall 100 times and get back up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Text(Row(c.row)->titleLabel), c.title);
        EXPECT_EQ(Text(Row(c.row)->descLabel), c.description);
    }
    // A blitz perfect run names its mode; every description has its data filled in.
    EXPECT_NE(Text(Row(3)->descLabel).find(game->GetGameModeStats(Mode::blitz)->name), std::string::npos);
    for (size_t i = 0; i < achievementsPopup->achievements.size(); ++i)
        EXPECT_EQ(Text(Row(i)->descLabel).find("<DATA>"), std::string::npos) << i;
    // In another language at the next opening.
    CloseAll();
    ASSERT_TRUE(Localization::Get().SetLanguage("de"));
    game->SwitchedLanguage();
    Open("POPUP_ACHIEVEMENTS");
    EXPECT_EQ(Text(Row(0)->descLabel), "Schließe Neonpuls ab.");
}

TEST_F(AchievementsPopupTest, unlocked_rows_glow_locked_rows_are_grey_and_bars_show_the_progress) {
    Build();
    services->CompleteAchievement("LEVEL2", false);
    services->IncreaseProgress(Type::Die, 5, false);   // half of 10, a twentieth of 100
    Open("POPUP_ACHIEVEMENTS");
    const Popup_Achievements& p = *achievementsPopup;
    EXPECT_EQ(Row(1)->frame->color, p.unlockedFrameColor);
    EXPECT_EQ(Row(1)->icon->color, p.unlockedIconColor);
    EXPECT_FLOAT_EQ(Row(1)->progressImage->fillAmount, 1.0f);
    EXPECT_EQ(Row(0)->frame->color, p.lockedFrameColor);
    EXPECT_EQ(Row(0)->icon->color, p.lockedIconColor);
    EXPECT_FLOAT_EQ(Row(0)->progressImage->fillAmount, 0.0f);
    EXPECT_FLOAT_EQ(Row(5)->progressImage->fillAmount, 0.5f);
    EXPECT_FLOAT_EQ(Row(6)->progressImage->fillAmount, 0.05f);
    EXPECT_NE(p.unlockedFrameColor, p.lockedFrameColor);
    // Progress made while the list is closed shows at the next opening.
    CloseAll();
    services->IncreaseProgress(Type::Die, 5, false);
    Open("POPUP_ACHIEVEMENTS");
    EXPECT_EQ(Row(5)->frame->color, p.unlockedFrameColor);
    EXPECT_FLOAT_EQ(Row(5)->progressImage->fillAmount, 1.0f);
}

TEST_F(AchievementsPopupTest, one_medal_per_type_while_open_and_none_after_it_closes) {
    Build();
    Open("POPUP_ACHIEVEMENTS");   // once first, so that the glyphs its labels need are already in the atlas
    CloseAll();
    const size_t before = Texture::LiveStorageBytes();
    Open("POPUP_ACHIEVEMENTS");
    std::set<std::string> names;
    for (const auto& icon : achievementsPopup->loadedIcons) names.insert(icon.name);
    EXPECT_EQ(names, (std::set<std::string>{"COMPLETELEVEL", "PERFECTLEVEL", "USESHIELD", "DIE"}));
    EXPECT_EQ(achievementsPopup->loadedIcons.size(), names.size());
    EXPECT_EQ(Row(5)->icon->GetOverrideSprite(), Row(6)->icon->GetOverrideSprite());   // two Die rows, one picture
    ASSERT_NE(Row(0)->icon->GetOverrideSprite(), nullptr);
    EXPECT_EQ(Row(0)->icon->GetOverrideSprite()->texture->Name(), "UI/Achievements/COMPLETELEVEL");
    EXPECT_GT(Texture::LiveStorageBytes(), before);
    CloseAll();
    EXPECT_TRUE(achievementsPopup->loadedIcons.empty());
    for (size_t i = 0; i < achievementsPopup->achievements.size(); ++i) EXPECT_EQ(Row(i)->icon->GetOverrideSprite(), nullptr);
    EXPECT_EQ(Texture::LiveStorageBytes(), before);
}

} // namespace
} // namespace kvx::test
