// Every designer and run-time field of the screens and every bound handler
// is known to the type registry by name, as scene files and the automation
// harness address them.
#include <string>
#include <vector>

#include "ui_test_support.h"

namespace kvx::test {
namespace {

// One registered type with the names that must be found on it. An empty list means that nothing of
// that kind is checked.
struct Named {
    const char* type;
    std::vector<const char*> fields;
    std::vector<const char*> methods;
};

TEST(ScreenRegistration, every_field_and_handler_is_registered_by_name) {
    ScreenRegistrations registrations;
    const std::vector<Named> table = {
        {"UIManager",
         {"popupCameraAnimator", "popupFades", "uiCanvas", "inputModule", "eventSystem", "menus", "popups", "activeMenu",
          "menuQueue", "menuInTransition", "activePopup", "popupQueue", "popupInTransition", "scaleFactor"},
         {"PushIn", "PushOut", "PushOutInstant", "PopIn", "ClearPopupQueue"}},
        {"Menu", {"menuID", "isFullscreenMenu", "menuAnimations", "pushInTime", "pushOutTime", "transitioning"}, {}},
        {"Popup",
         {"popupID", "popInDelay", "fadeBackground", "stillCamera", "popupAnimations", "popInTime", "popOutTime",
          "currentState", "delay", "popupAnimator"},
         {"PopOut", "OnClickClose"}},
        {"MenuAnimation",
         {"moveInDelay", "moveOutDelay", "moveInTimer", "moveOutTimer", "pushInDuration", "pushOutDuration", "myAnimator"},
         {"ForceIn"}},
        {"PopupAnimation",
         {"popInDelay", "popOutReversed", "popOutDelay", "popInTimer", "popOutTimer", "myAnimator", "popInDuration",
          "popOutDuration"},
         {}},
        {"Menu_Ingame",
         {"menuID", "menuAnimations", "shieldLabel", "percentageLabel", "pauseTimerLabel", "menuAnimator", "pauseAnimator",
          "shieldButtonAnimator", "shieldEffect", "swipeToStartRoot", "paused", "isPlaying", "pauseTimer",
          "forceDelayTimer", "secondsText", "lastScore", "swipedUp", "isClassic", "isBlitz", "isNightmare"},
         {"OnClickPause", "OnClickPlay", "OnClickRestart", "OnClickHome", "OnClickShield", "UseCheckpoint", "SetupTexts",
          "SwipedUp"}},
        {"Popup_Checkpoint",
         {"popupID", "popupAnimations", "currentState", "buyButtonRoot", "descLabel", "useCheckpointLabel"},
         {"OnClickUseCheckpoint", "UseCheckpoint", "OnClickClose"}},
        {"LocalizedText", {"term", "prefix", "suffix", "upperCase"}, {"Refresh"}},
    };
    const TypeRegistry& r = TypeRegistry::Get();
    for (const Named& n : table) {
        const TypeInfo* t = r.Find(n.type);
        ASSERT_NE(t, nullptr) << n.type;
        for (const char* f : n.fields) EXPECT_NE(t->FindField(f), nullptr) << n.type << "." << f;
        for (const char* m : n.methods) EXPECT_NE(t->FindMethod(m), nullptr) << n.type << "." << m;
    }
    for (const char* record : {"UIManager.menuObject", "UIManager.popupObject"}) {
        const RecordInfo* rec = r.FindRecord(std::string_view(record));
        ASSERT_NE(rec, nullptr) << record;
    }
    EXPECT_NE(r.FindEnum("Popup.State"), nullptr);
    EXPECT_NE(r.FindEnum("MenuAnimation.moveState"), nullptr);
    EXPECT_NE(r.FindEnum("PopupAnimation.moveState"), nullptr);
}

} // namespace
} // namespace kvx::test
