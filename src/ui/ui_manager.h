// UIManager: one menu at a time with at most one popup over it, switched by
// string identifier ("MENU_MAINMENU", "POPUP_CHECKPOINT", ...). It finds every
// menu and popup in the scene at start-up, ticks the visible ones and blocks
// UI input while anything moves.
//
//   PushIn(id)            shows a menu: the current one moves out first and
//                         the id waits in menuQueue meanwhile (an id already
//                         waiting is not queued twice)
//   PushOut()             moves the active menu out
//   PushOutInstant()      removes the active menu at once (and shows a queued one)
//   PopIn(id, queue)      shows a popup; queue true waits behind the current
//                         one, false closes the current one first
//   ClearPopupQueue()     drops every waiting popup request
//
// The back key (Escape on the desktop) closes the open popup, else leaves the
// end screen for the main menu, else quits the app from the main menu. It is
// read only while UI input is open (nothing moving).
#pragma once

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
class PointerInputModule;
class SceneObject;

class UIManager : public Manager {
public:
    static UIManager* Instance;

    static constexpr float kReferenceScale = 0.004882813f;   // 1 / 204.8: the canvas scale scaleFactor is measured against

    struct menuObject {
        std::string menuID;
        Ref<SceneObject> root;
        Ref<Menu> menu;

        static void RegisterFields(FieldBuilder<menuObject>& f);
    };
    struct popupObject {
        std::string popupID;
        Ref<SceneObject> root;
        Ref<Popup> popup;

        static void RegisterFields(FieldBuilder<popupObject>& f);
    };

    // Designer data.
    Ref<Animator> popupCameraAnimator;        // bool "Still"
    std::vector<Ref<Animator>> popupFades;    // bool "Active": dim the screen behind a popup
    Ref<Canvas> uiCanvas;
    Ref<PointerInputModule> inputModule;      // enabled and disabled together with eventSystem
    Ref<EventSystem> eventSystem;

    // Run-time state.
    std::vector<menuObject> menus;
    std::vector<popupObject> popups;
    menuObject activeMenu;
    std::vector<std::string> menuQueue;        // first in, first out
    bool menuInTransition = false;
    popupObject activePopup;
    std::vector<std::string> popupQueue;       // first in, first out
    bool popupInTransition = false;
    float scaleFactor = 1.0f;                 // kReferenceScale / the canvas's local x scale; kept each frame

    void Initialize() override;
    void Tick() override;
    void LateTick() override;

    void PushIn(const std::string& menuID);
    void PushOut();
    void PushOutInstant();
    void PopIn(const std::string& popupID, bool queue = true);
    void PopInQueued(const std::string& popupID) { PopIn(popupID, true); }   // bindable: one argument
    void ClearPopupQueue();
    bool IsAnyMenuActive() const;
    bool IsAnyPopupActive() const;
    bool HasPopup(const std::string& popupID) const;   // a popup with that id was found at start-up
    bool IsAnyMenuInTransition() const;
    const menuObject& GetActiveMenu() const;
    const popupObject& GetActivePopup() const;

    // Called by Menu and Popup when an animation is over.
    void MenuHasMovedIn(Menu* menu);
    void MenuHasMovedOut(Menu* menu);
    void PopupHasPopedIn(Popup* popup);
    void PopupHasPopedOut(Popup* popup);

    float GetScaleFactor() const;
    // Whether UI input is open: a menu or popup shown and nothing moving.
    bool WantsInput() const;

    void OnDestroy() override;

    static void RegisterType(TypeBuilder<UIManager>& t);

private:
    bool AnythingShownOrMoving() const;
    void SetFades(bool active);
    void HandleBackKey();
};

} // namespace kvx
