// Popup_Achievements ("POPUP_ACHIEVEMENTS"): the list of the game's
// achievements, one row each (Popup_Achievements_Template) with its title,
// its description, its medal, a frame coloured by whether it is unlocked and
// a bar filled by its progress.
//
// Rows are made once, at Initialize, one per entry of
// GameServiceManager.achievements, and refreshed at every opening.
// Descriptions replace "<DATA>":
//   PerfectLevel    the mode's name for blitz and blitzPlus, else the name of
//                   level achievementAmount + 1 (term "LEVEL" + (amount + 1))
//   CompleteLevel   the row's title
//   counted types   achievementAmount
// Medals ("UI/Achievements/" + the type name in upper case) are loaded at
// opening, one picture per type however many rows show it, and all are let
// go when the popup's object is deactivated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/text/label.h"
#include "services/game_service_manager.h"
#include "ui/popup.h"

namespace kvx {

// One row of the achievements list.
class Popup_Achievements_Template : public Component {
public:
    // Run-time state: the entry this row shows (a copy taken at every opening).
    GameServiceManager::Achievement achievement;

    // Designer data.
    Ref<Label> titleLabel;
    Ref<Label> descLabel;
    Ref<Image> icon;
    Ref<Image> frame;
    Ref<Image> progressImage;   // a filled image: fillAmount is the progress

    static void RegisterType(TypeBuilder<Popup_Achievements_Template>& t);
};

class Popup_Achievements : public Popup {
public:
    static constexpr const char* kIconFolder = "UI/Achievements/";

    // A picture loaded while the popup is open, by its name (the type name in upper case).
    struct LoadedIcon {
        std::string name;
        std::shared_ptr<const Sprite> sprite;

        static void RegisterFields(FieldBuilder<LoadedIcon>& f);
    };

    // Designer data.
    Ref<Popup_Achievements_Template> rowTemplate;   // "template" in data
    Color unlockedFrameColor{0.22f, 0.96f, 1.0f, 1.0f};
    Color lockedFrameColor{0.35f, 0.33f, 0.45f, 1.0f};
    Color unlockedIconColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color lockedIconColor{0.3f, 0.3f, 0.38f, 0.9f};

    // Run-time state.
    std::vector<Ref<Popup_Achievements_Template>> achievements;   // the rows, in list order
    std::vector<LoadedIcon> loadedIcons;

    void Initialize() override;
    void Setup() override;
    void OnDisable() override;   // releases the medals

    // The cached picture of that name, else "UI/Achievements/" + name loaded
    // and cached; null when there is none (or nothing to draw with).
    std::shared_ptr<const Sprite> LoadIcon(const std::string& name);
    // The row's description with "<DATA>" replaced, in the current language.
    static std::string DescriptionText(const GameServiceManager::Achievement& achievement, const std::string& title);

    static void RegisterType(TypeBuilder<Popup_Achievements>& t);

private:
    void ReleaseIcons();
};

} // namespace kvx
