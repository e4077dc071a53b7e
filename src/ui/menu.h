// Menu: the base of every full-screen menu. UIManager finds it at start-up
// by its menuID, calls Setup before each push-in and ticks it while its
// scene object is active. Its MenuAnimation elements give the timing: a
// menu counts as moved in at half of its longest element move-in (delay
// included) and as moved out after the longest move-out. The clock is the
// scaled frame time, so transitions stand still at time scale 0.
//
// Derived menus extend Initialize, Setup and Tick, calling the base first.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "ui/menu_animation.h"   // complete types for the field codecs

namespace kvx {


class Menu : public Component {
public:
    // Designer data.
    std::string menuID;               // "MENU_MAINMENU", "MENU_INGAME", ...
    bool isFullscreenMenu = true;     // descriptive; the stack does not read it

    // Run-time state.
    std::vector<Ref<MenuAnimation>> menuAnimations;   // the descendants' elements, found at Initialize
    float pushInTime = 0.0f;          // seconds still to run of the move-in; 0 = none
    float pushOutTime = 0.0f;
    bool transitioning = false;

    virtual void Initialize();        // once, at start-up (the scene object is inactive then)
    virtual void Setup();             // before each push-in
    virtual void Tick();              // every frame while the scene object is active
    virtual void LateTick();
    // The back key while this menu is shown and no popup is open: the main
    // menu quits the app, the end screen goes back to the main menu.
    virtual void OnBackKey();

    void PushIn();
    void PushOut();
    bool isInTransition() const { return transitioning; }

    template <typename T> static void RegisterMenuFields(TypeBuilder<T>& t);
    static void RegisterType(TypeBuilder<Menu>& t) { RegisterMenuFields(t); }
};

template <typename T>
void Menu::RegisterMenuFields(TypeBuilder<T>& t) {
    t.Field("menuID", &Menu::menuID);
    t.Field("isFullscreenMenu", &Menu::isFullscreenMenu);
    t.Field("menuAnimations", &Menu::menuAnimations);
    t.Field("pushInTime", &Menu::pushInTime);
    t.Field("pushOutTime", &Menu::pushOutTime);
    t.Field("transitioning", &Menu::transitioning);
}

} // namespace kvx
