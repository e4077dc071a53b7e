/*
 * Times a menu's move in and out and reports the end of each to UIManager. Initialize gathers the
 * animated descendants; PushIn and PushOut start them and keep the longest duration they return.
 * Tick runs that time down and then calls MenuHasMovedIn or MenuHasMovedOut. If there is nothing
 * to wait for, the report comes from within PushIn or PushOut itself.
 */
#include "ui/menu.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "ui/menu_animation.h"
#include "ui/ui_manager.h"

namespace kvx {

void Menu::Initialize() {
    menuAnimations.clear();
    if (!Owner()) return;
    std::vector<MenuAnimation*> found;
    Owner()->GetComponentsInChildren<MenuAnimation>(found, true);   // the menu is inactive by now
    for (MenuAnimation* a : found) {
        menuAnimations.emplace_back(a);
        a->Initialize();
    }
}

void Menu::Setup() {
    pushInTime = 0.0f;
    pushOutTime = 0.0f;
}

void Menu::Tick() {
    const float dt = World::Get().time.deltaTime;
    if (pushInTime > 0.0f) {
        pushInTime -= dt;
        if (pushInTime <= 0.0f) {
            // Timer and flag are settled before UIManager is called, so that its handler already
            // sees this menu at rest.
            pushInTime = 0.0f;
            transitioning = false;
            if (UIManager::Instance) UIManager::Instance->MenuHasMovedIn(this);
        }
    } else if (pushOutTime > 0.0f) {
        pushOutTime -= dt;
        if (pushOutTime <= 0.0f) {
            pushOutTime = 0.0f;
            transitioning = false;
            if (UIManager::Instance) UIManager::Instance->MenuHasMovedOut(this);
        }
    }
}

void Menu::LateTick() {}

void Menu::OnBackKey() {
    UIManager* ui = UIManager::Instance;
    if (!ui) return;
    // Menus with other IDs ignore the key unless they override this.
    if (menuID == "MENU_MAINMENU")
        World::Get().RequestQuit();
    else if (menuID == "MENU_ENDSCREEN")
        ui->PushIn("MENU_MAINMENU");
}

void Menu::PushIn() {
    transitioning = true;
    pushInTime = 0.0f;
    for (const auto& ref : menuAnimations)
        if (MenuAnimation* a = ref.Get()) pushInTime = std::max(pushInTime, a->PlayAnimation(MenuAnimation::moveState::MoveIn));
    // With a longest move-in of 0.8 s the menu reports after 0.4 s, while its slower elements may
    // still be moving.
    pushInTime *= 0.5f;   // a menu counts as in at half of its longest move-in
    if (pushInTime <= 0.0f) {
        pushInTime = 0.0f;
        transitioning = false;
        if (UIManager::Instance) UIManager::Instance->MenuHasMovedIn(this);
    }
}

void Menu::PushOut() {
    transitioning = true;
    pushOutTime = 0.0f;
    for (const auto& ref : menuAnimations)
        if (MenuAnimation* a = ref.Get())
            pushOutTime = std::max(pushOutTime, a->PlayAnimation(MenuAnimation::moveState::MoveOut));
    // The move-out is not halved: the report waits for the slowest element.
    if (pushOutTime <= 0.0f) {
        pushOutTime = 0.0f;
        transitioning = false;
        if (UIManager::Instance) UIManager::Instance->MenuHasMovedOut(this);
    }
}

} // namespace kvx
