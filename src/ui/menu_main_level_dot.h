// Menu_MainMenu_LevelDot: one dot of the level map's row. The main menu
// clones the row's template once per position at start-up and lights the dot
// of the selected position through its animator's bool "Active".
#pragma once

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Menu_MainMenu_LevelDot : public Component {
public:
    // Designer data.
    Ref<Animator> dotAnimator;   // bool "Active": the selected position

    // Sets "Active" to selected, only while the animator is active and enabled
    // (a hidden dot keeps its state until it is shown again).
    void ToggleState(bool selected);

    static void RegisterType(TypeBuilder<Menu_MainMenu_LevelDot>& t);
};

} // namespace kvx
