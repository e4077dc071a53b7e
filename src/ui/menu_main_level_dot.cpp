/*
 * Passes the selected state of a single dot on to its animator, and drops the request when that
 * animator is missing or inactive.
 */
#include "ui/menu_main_level_dot.h"

namespace kvx {

void Menu_MainMenu_LevelDot::RegisterType(TypeBuilder<Menu_MainMenu_LevelDot>& t) {
    t.Field("dotAnimator", &Menu_MainMenu_LevelDot::dotAnimator);
    t.Method("ToggleState", &Menu_MainMenu_LevelDot::ToggleState);
}

void Menu_MainMenu_LevelDot::ToggleState(bool selected) {
    Animator* a = dotAnimator.Get();
    if (a && a->IsActiveAndEnabled()) a->SetBool("Active", selected);
}

} // namespace kvx
