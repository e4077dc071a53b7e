/*
 * Shows queued records one at a time through an animated banner. AchievementCompleted appends a
 * record and starts the display when it is idle; after that the clips drive it, with
 * AchievementShown dropping the head and either switching to the next record or sending the banner
 * away. The head stays in the queue while it is displayed, so SwitchInfo can read it again.
 */
#include "services/achievement_banner.h"

#include <memory>

#include "engine/animation/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/sprite.h"
#include "engine/ui/text/label.h"

namespace kvx {

void AchievementBanner::AchievementData::RegisterFields(FieldBuilder<AchievementData>& f) {
    f.Field("title", &AchievementData::title);
    f.Field("desc", &AchievementData::desc);
    f.Field("path", &AchievementData::path);
}

void AchievementBanner::RegisterType(TypeBuilder<AchievementBanner>& t) {
    t.Field("achievementAnimator", &AchievementBanner::achievementAnimator);
    t.Field("achievementTitle", &AchievementBanner::achievementTitle);
    t.Field("achievementDesc", &AchievementBanner::achievementDesc);
    t.Field("achievementIcons", &AchievementBanner::achievementIcons);
    t.Field("showingAchievement", &AchievementBanner::showingAchievement);
    t.Field("achievementQueue", &AchievementBanner::achievementQueue);
    // Animation events of the banner's clips.
    t.Method("AchievementShown", &AchievementBanner::AchievementShown);
    t.Method("SwitchInfo", &AchievementBanner::SwitchInfo);
}

void AchievementBanner::AchievementCompleted(const std::string& title, const std::string& desc,
                                             const std::string& iconPath) {
    // Appended before the check, since ShowAchievement returns at once on an empty queue. With A
    // on display, adding B gives [A, B], and B waits for AchievementShown.
    achievementQueue.push_back({title, desc, iconPath});
    if (!showingAchievement) ShowAchievement(false);
}

void AchievementBanner::ShowAchievement(bool switchLabel) {
    if (achievementQueue.empty()) return;
    if (Animator* animator = achievementAnimator.Get()) {
        if (switchLabel) animator->SetTrigger("Switch");
        else animator->SetBool("Active", true);
    }
    // Runs with or without an animator, so the labels and the showing flag follow the queue even
    // when nothing animates.
    SetAchievementInfo();
    showingAchievement = true;
}

void AchievementBanner::AchievementShown() {
    showingAchievement = false;
    if (!achievementQueue.empty()) {
        // The finished head must go before the next show, which reads the front: [A, B] becomes
        // [B] and B switches in, while [A] becomes empty and "Active" is turned off below.
        achievementQueue.erase(achievementQueue.begin());
        if (!achievementQueue.empty()) {
            ShowAchievement(true);
            return;
        }
    }
    if (Animator* animator = achievementAnimator.Get()) animator->SetBool("Active", false);
}

void AchievementBanner::SwitchInfo() { SetAchievementInfo(); }

void AchievementBanner::SetAchievementInfo() {
    if (achievementQueue.empty()) return;
    const AchievementData& head = achievementQueue.front();
    if (Label* title = achievementTitle.Get()) title->SetText(head.title);
    if (Label* desc = achievementDesc.Get()) desc->SetText(head.desc);
    // Without a render context there are no textures: the icon stays as it is.
    std::shared_ptr<const Sprite> icon = SpriteAtlas::Get().Resolve(head.path);
    for (const Ref<Image>& ref : achievementIcons)
        if (Image* image = ref.Get()) image->SetOverrideSprite(icon);
}

} // namespace kvx
