// UIManager: one menu at a time with at most one popup over it, switched by
// string identifier ("MENU_MAINMENU", "POPUP_CHECKPOINT", ...). It finds every
// menu and popup in the scene at start-up, ticks the visible ones and blocks
// UI input while anything moves.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/object.h"

namespace kvx {

class Animator;
class Canvas;
class EventSystem;
class Menu;
class Popup;
class SceneObject;

class UIManager : public Manager {
public:
    static UIManager* Instance;

    struct menuObject {
        std::string menuID;
        Ref<SceneObject> root;
        Ref<Menu> menu;
    };
    struct popupObject {
        std::string popupID;
        Ref<SceneObject> root;
        Ref<Popup> popup;
    };

    void PushIn(const std::string& menuID);
    void PushOut();
    void PushOutInstant();
    void PopIn(const std::string& popupID, bool queue = true);
    void ClearPopupQueue();
    bool IsAnyMenuActive() const;
    bool IsAnyPopupActive() const;
    bool IsAnyMenuInTransition() const;
    const menuObject& GetActiveMenu() const;
    const popupObject& GetActivePopup() const;

    static void RegisterType(TypeBuilder<UIManager>& t);
};

} // namespace kvx
