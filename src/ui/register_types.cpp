/*
 * Registers the menus, popups and small UI components, with the enums and records they hold, in
 * the TypeRegistry under string names. It all happens in one pass from top to bottom, so the order
 * of the calls is the rule to keep: whatever a type's fields hold has to be known before the type
 * itself. The services' types are brought in halfway for the same reason. A new screen belongs
 * after its own records and enums.
 */
#include "ui/register_types.h"

#include "engine/core/type_registry.h"
#include "services/register_types.h"
#include "ui/button_hit_zone.h"
#include "ui/localized_text.h"
#include "ui/menu.h"
#include "ui/menu_animation.h"
#include "ui/menu_endscreen.h"
#include "ui/menu_ingame.h"
#include "ui/menu_main.h"
#include "ui/menu_main_level_dot.h"
#include "ui/popup.h"
#include "ui/popup_achievements.h"
#include "ui/popup_calibration.h"
#include "ui/popup_checkpoint.h"
#include "ui/popup_comfort.h"
#include "ui/popup_controls.h"
#include "ui/popup_flash_notice.h"
#include "ui/popup_game_modes.h"
#include "ui/popup_follow.h"
#include "ui/popup_language.h"
#include "ui/popup_level_stats.h"
#include "ui/popup_options.h"
#include "ui/popup_orbitra.h"
#include "ui/popup_practice.h"
#include "ui/screen_preview.h"
#include "ui/ui_manager.h"

namespace kvx {

void RegisterScreenTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // Enums before the types whose fields hold them, records before their owners.
    r.RegisterEnum<Popup::State>("Popup.State", {{"popIn", 0}, {"popOut", 1}, {"waiting", 2}});
    // Both animation types nest an enum called moveState, so the owner's name in front keeps the
    // two registered names apart.
    r.RegisterEnum<MenuAnimation::moveState>("MenuAnimation.moveState", {{"MoveIn", 0}, {"MoveOut", 1}});
    r.RegisterEnum<PopupAnimation::moveState>("PopupAnimation.moveState", {{"PopIn", 0}, {"PopOut", 1}});
    r.Register<MenuAnimation>("MenuAnimation");
    r.Register<PopupAnimation>("PopupAnimation");
    r.Register<Menu>("Menu");
    r.Register<Popup>("Popup");
    // UIManager exposes these two records through its fields menus, activeMenu, popups and
    // activePopup, so both go in ahead of it.
    r.RegisterRecord<UIManager::menuObject>("UIManager.menuObject");
    r.RegisterRecord<UIManager::popupObject>("UIManager.popupObject");
    r.Register<UIManager>("UIManager");
    r.Register<LocalizedText>("LocalizedText");
    r.Register<Menu_Ingame>("Menu_Ingame");
    r.Register<Popup_Checkpoint>("Popup_Checkpoint");
    // The options, the language chooser, the achievements list (its rows hold
    // the services' Achievement records, so those are registered first) and
    // the small popups and touch targets.
    RegisterServicesTypes();
    r.Register<Popup_Options>("Popup_Options");
    r.RegisterRecord<Popup_Language::LanguageButton>("Popup_Language.LanguageButton");
    r.Register<Popup_Language>("Popup_Language");
    r.Register<Popup_Achievements_Template>("Popup_Achievements_Template");
    r.RegisterRecord<Popup_Achievements::LoadedIcon>("Popup_Achievements.LoadedIcon");
    r.Register<Popup_Achievements>("Popup_Achievements");
    r.Register<Popup_Orbitra>("Popup_Orbitra");
    r.Register<Popup_Comfort>("Popup_Comfort");
    r.Register<Popup_Calibration>("Popup_Calibration");
    r.Register<Popup_Controls>("Popup_Controls");
    r.Register<Popup_FlashNotice>("Popup_FlashNotice");
    r.Register<Popup_Practice>("Popup_Practice");
    // A type nested in ButtonHitZone, registered ahead of it and under its qualified name.
    r.Register<ButtonHitZone::EmptyGraphic>("ButtonHitZone.EmptyGraphic");
    r.Register<EmptyButton>("EmptyButton");
    r.Register<ButtonHitZone>("ButtonHitZone");
    r.RegisterRecord<Menu_MainMenu::LevelLink>("Menu_MainMenu.LevelLink");
    r.RegisterRecord<Menu_MainMenu::MaterialLink>("Menu_MainMenu.MaterialLink");
    r.RegisterRecord<Menu_MainMenu::Level>("Menu_MainMenu.Level");
    // Goes by its bare name, without the owner prefix its three neighbours carry, so a lookup has
    // to use exactly this string.
    r.RegisterRecord<Menu_MainMenu::TransitionTile>("TransitionTile");
    r.Register<Menu_MainMenu_LevelDot>("Menu_MainMenu_LevelDot");
    r.Register<Menu_MainMenu>("Menu_MainMenu");
    r.Register<Popup_GameModes>("Popup_GameModes");
    // The numbers have a gap: after none at 0 comes follow at 4, so a name's place in the list is
    // not its value.
    r.RegisterEnum<Menu_Endscreen::OfferState>("Menu_Endscreen.OfferState",
                                              {{"none", 0}, {"follow", 4}, {"rate", 5}, {"perfectRunInfo", 6}});
    r.Register<Menu_Endscreen_LeaderboardEntry>("Menu_Endscreen_LeaderboardEntry");
    r.Register<Menu_Endscreen>("Menu_Endscreen");
    r.Register<Popup_LevelStats>("Popup_LevelStats");
    r.Register<Popup_Follow>("Popup_Follow");
    r.Register<ScreenPreview>("ScreenPreview");
}

} // namespace kvx
