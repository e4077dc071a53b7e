// AchievementBanner: the in-game banner that shows unlocked achievements one
// after another, in the order they were unlocked.
//
// Its animator (bool "Active", trigger "Switch") brings the banner in, swaps
// it to the next record and takes it away; two animation events on the
// banner's own object drive the queue: SwitchInfo at the moment the banner
// swaps (the texts change there) and AchievementShown when a record has been
// on screen long enough.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;
class Image;
class Label;

class AchievementBanner : public Component {
public:
    // One queued unlock.
    struct AchievementData {
        std::string title;
        std::string desc;
        std::string path;   // the icon's resource path ("UI/Achievements/DIE")

        static void RegisterFields(FieldBuilder<AchievementData>& f);
    };

    // Designer data ---------------------------------------------------------------
    Ref<Animator> achievementAnimator;
    Ref<Label> achievementTitle;
    Ref<Label> achievementDesc;
    std::vector<Ref<Image>> achievementIcons;   // every one shows the icon

    // Run-time state --------------------------------------------------------------
    bool showingAchievement = false;
    std::vector<AchievementData> achievementQueue;   // the head is the one on screen

    // Queues an unlock; shows it at once when no banner is showing.
    void AchievementCompleted(const std::string& title, const std::string& desc, const std::string& iconPath);
    // Shows the head of the queue: switched from the one before (trigger
    // "Switch") or brought in ("Active" on). Nothing when the queue is empty.
    void ShowAchievement(bool switchLabel);
    // Animation event: the head has been shown. The next record switches in,
    // or the banner goes away when none waits.
    void AchievementShown();
    // Animation event at the moment the banner swaps: the head's texts and icon.
    void SwitchInfo();
    // The head's title, description and icon into the banner's labels and images.
    void SetAchievementInfo();

    static void RegisterType(TypeBuilder<AchievementBanner>& t);
};

} // namespace kvx
