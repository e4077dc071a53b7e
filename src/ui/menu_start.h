// Menu_Start: an interim main-menu screen until the full main menu exists.
// It sits beside a plain Menu with the id "MENU_MAINMENU" and starts a run
// on the last played level of the current mode.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/text/label.h"

namespace kvx {

class Menu_Start : public Component {
public:
    // Designer data.
    Ref<Label> levelLabel;    // the level a play starts, with the mode; may be absent

    void OnEnable() override;   // the menu is pushed in: names the level
    // Selects the last played level of the current mode (loading it), sets
    // the run to restart and then waiting, and pushes "MENU_INGAME".
    void OnClickPlay();

    static void RegisterType(TypeBuilder<Menu_Start>& t);
};

} // namespace kvx
