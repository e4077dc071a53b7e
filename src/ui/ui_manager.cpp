/*
 * Collects the scene's menus and popups at start-up, switches them all off, then shows them on
 * request by string identifier. A request activates the screen's object and starts its animation;
 * the screen reports back through the HasMoved and HasPoped callbacks, which update the active
 * record and start the next queued request. The active records and the two transition flags are
 * the shared state: they decide whether screens are ticked, whether UI input is open and whether a
 * request has to wait. Both callbacks for a closed screen clear the active record before they show
 * the next one, because the show methods look at that record first.
 */
#include "ui/ui_manager.h"

#include <algorithm>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "ui/menu.h"
#include "ui/popup.h"

namespace kvx {

UIManager* UIManager::Instance = nullptr;

namespace {

// The component is enabled and its object and every ancestor have their active flag set.
bool IsSetActive(const Component* c) {
    // Reads the flags up the parent chain instead of the hierarchy state. A component without an
    // owner skips the loop and counts as inactive.
    if (!c->Enabled()) return false;
    for (const SceneObject* o = c->Owner(); o; o = o->Parent())
        if (!o->ActiveSelf()) return false;
    return c->Owner() != nullptr;
}

} // namespace

void UIManager::menuObject::RegisterFields(FieldBuilder<menuObject>& f) {
    f.Field("menuID", &menuObject::menuID);
    f.Field("root", &menuObject::root);
    f.Field("menu", &menuObject::menu);
}

void UIManager::popupObject::RegisterFields(FieldBuilder<popupObject>& f) {
    f.Field("popupID", &popupObject::popupID);
    f.Field("root", &popupObject::root);
    f.Field("popup", &popupObject::popup);
}

void UIManager::RegisterType(TypeBuilder<UIManager>& t) {
    t.Field("popupCameraAnimator", &UIManager::popupCameraAnimator);
    t.Field("popupFades", &UIManager::popupFades);
    t.Field("uiCanvas", &UIManager::uiCanvas);
    t.Field("inputModule", &UIManager::inputModule);
    t.Field("eventSystem", &UIManager::eventSystem);
    t.Field("menus", &UIManager::menus);
    t.Field("popups", &UIManager::popups);
    t.Field("activeMenu", &UIManager::activeMenu);
    t.Field("menuQueue", &UIManager::menuQueue);
    t.Field("menuInTransition", &UIManager::menuInTransition);
    t.Field("activePopup", &UIManager::activePopup);
    t.Field("popupQueue", &UIManager::popupQueue);
    t.Field("popupInTransition", &UIManager::popupInTransition);
    t.Field("scaleFactor", &UIManager::scaleFactor);
    t.Method("PushIn", &UIManager::PushIn);
    t.Method("PushOut", &UIManager::PushOut);
    t.Method("PushOutInstant", &UIManager::PushOutInstant);
    // Bound to the one-argument form, so a popup opened by a binding waits behind the current one
    // and does not close it.
    t.Method("PopIn", &UIManager::PopInQueued);
    t.Method("ClearPopupQueue", &UIManager::ClearPopupQueue);
}


// Starts from empty lists and queues, so a second call does not keep records of an earlier scene.
void UIManager::Initialize() {
    Instance = this;
    menus.clear();
    popups.clear();
    activeMenu = {};
    activePopup = {};
    menuQueue.clear();
    popupQueue.clear();
    menuInTransition = popupInTransition = false;

    // Every screen is active in the scene until here. The flags are read
    // rather than the hierarchy state: in a scene load the objects after the
    // LogicSystem's are not yet woken when it initialises the managers.
    std::vector<Menu*> foundMenus;
    std::vector<Popup*> foundPopups;
    World::Get().FindObjectsOfType<Menu>(foundMenus, true);
    World::Get().FindObjectsOfType<Popup>(foundPopups, true);
    for (Menu* m : foundMenus) {
        if (!IsSetActive(m)) continue;
        // The activity check has to come before SetActive(false). Menus are all switched off
        // before the popups are looked at, so a popup placed under a menu's object reads as
        // inactive and is left out.
        menuObject record{m->menuID, Ref<SceneObject>(m->Owner()), Ref<Menu>(m)};
        m->Owner()->SetActive(false);
        m->Initialize();
        menus.push_back(std::move(record));
    }
    for (Popup* p : foundPopups) {
        if (!IsSetActive(p)) continue;
        popupObject record{p->popupID, Ref<SceneObject>(p->Owner()), Ref<Popup>(p)};
        p->Owner()->SetActive(false);
        p->Initialize();
        popups.push_back(std::move(record));
    }
    scaleFactor = GetScaleFactor();
}

// The transition flags count too: while a menu moves in, activeMenu is still empty, and without
// the flag its Tick would not run during its own animation.
bool UIManager::AnythingShownOrMoving() const {
    return activeMenu.menu || activePopup.popup || menuInTransition || popupInTransition;
}

bool UIManager::WantsInput() const {
    return (activeMenu.menu || activePopup.popup) && !menuInTransition && !popupInTransition;
}

void UIManager::Tick() {
    if (AnythingShownOrMoving()) {
        // By index: a tick may push or pop, which only flips objects, never resizes these lists.
        for (size_t i = 0; i < menus.size(); ++i) {
            SceneObject* root = menus[i].root.Get();
            Menu* m = menus[i].menu.Get();
            if (root && m && root->ActiveInHierarchy()) m->Tick();
        }
        for (size_t i = 0; i < popups.size(); ++i) {
            SceneObject* root = popups[i].root.Get();
            Popup* p = popups[i].popup.Get();
            if (root && p && root->ActiveInHierarchy()) p->Tick();
        }
    }

    // Worked out after the screens have ticked, so a transition that starts or ends in this
    // frame's ticks opens or blocks input at once.
    const bool wanted = WantsInput();
    EventSystem* events = eventSystem.Get();
    // The input module is switched only when the event system changes state. Without an event
    // system the module's own state is compared instead.
    if (events && events->Enabled() != wanted) {
        events->SetEnabled(wanted);
        if (PointerInputModule* module = inputModule.Get()) module->SetEnabled(wanted);
    } else if (!events) {
        if (PointerInputModule* module = inputModule.Get(); module && module->Enabled() != wanted) module->SetEnabled(wanted);
    }

    if (wanted && Input::Get().GetKeyDown(Key::Back)) HandleBackKey();
    scaleFactor = GetScaleFactor();
}

// A popup lies over the menu, so it takes the key first and the menu beneath does not see it.
void UIManager::HandleBackKey() {
    if (Popup* p = activePopup.popup.Get()) {
        p->OnBackKey();
        return;
    }
    if (Menu* m = activeMenu.menu.Get()) m->OnBackKey();
}

void UIManager::LateTick() {
    if (!AnythingShownOrMoving()) return;
    for (size_t i = 0; i < menus.size(); ++i) {
        SceneObject* root = menus[i].root.Get();
        Menu* m = menus[i].menu.Get();
        if (root && m && root->ActiveInHierarchy()) m->LateTick();
    }
    for (size_t i = 0; i < popups.size(); ++i) {
        SceneObject* root = popups[i].root.Get();
        Popup* p = popups[i].popup.Get();
        if (root && p && root->ActiveInHierarchy()) p->LateTick();
    }
}

// With A active, PushIn("B") puts B in the queue and moves A out; MenuHasMovedOut then takes B
// from the queue and calls PushIn again, this time with no active menu.
void UIManager::PushIn(const std::string& menuID) {
    if (std::find(menuQueue.begin(), menuQueue.end(), menuID) != menuQueue.end()) return;
    if (activeMenu.menu || menuInTransition) {
        menuQueue.push_back(menuID);
        PushOut();
        return;
    }
    for (menuObject& record : menus) {
        if (record.menuID != menuID) continue;
        Menu* m = record.menu.Get();
        SceneObject* root = record.root.Get();
        if (!m || !root) continue;
        // Blocks input from here until MenuHasMovedIn, which is also where activeMenu is filled.
        // The object is activated before Setup and PushIn run on it.
        menuInTransition = true;
        root->SetActive(true);
        m->Setup();
        m->PushIn();
    }
}

void UIManager::PushOut() {
    Menu* m = activeMenu.menu.Get();
    if (!m) return;
    menuInTransition = true;
    m->PushOut();
}

// Goes straight to the callback that normally follows the animation, so the clean-up and the queue
// work as after a normal push-out.
void UIManager::PushOutInstant() {
    if (Menu* m = activeMenu.menu.Get()) MenuHasMovedOut(m);
}

void UIManager::MenuHasMovedIn(Menu* menu) {
    menuInTransition = false;
    activeMenu.menu = menu;
    activeMenu.root = menu ? menu->Owner() : nullptr;
    activeMenu.menuID = menu ? menu->menuID : std::string();
}

void UIManager::MenuHasMovedOut(Menu* menu) {
    SceneObject* root = activeMenu.root.Get();
    // Without an active record the menu's own object is switched off instead.
    if (!root && menu) root = menu->Owner();
    activeMenu.menuID.clear();
    activeMenu.menu = nullptr;
    if (root) root->SetActive(false);
    activeMenu.root = nullptr;
    menuInTransition = false;
    if (!menuQueue.empty()) {
        std::string next = std::move(menuQueue.front());
        // The identifier has to leave the queue before PushIn, which ignores any identifier it
        // still finds waiting there.
        menuQueue.erase(menuQueue.begin());
        PushIn(next);
    }
}

// With queue false the identifier still goes to the back of popupQueue: with A already waiting, a
// request for B leaves A, B, and A is shown first once the current popup has closed.
void UIManager::PopIn(const std::string& popupID, bool queue) {
    if (Popup* current = activePopup.popup.Get()) {
        if (queue) {
            popupQueue.push_back(popupID);
            return;
        }
        current->PopOut();
        popupQueue.push_back(popupID);
        popupInTransition = true;
        return;
    }
    for (popupObject& record : popups) {
        if (record.popupID != popupID) continue;
        Popup* p = record.popup.Get();
        SceneObject* root = record.root.Get();
        if (!p || !root) continue;
        popupInTransition = true;
        // Set at the start of the pop-in, unlike activeMenu, so a request made during the
        // animation already finds a current popup.
        activePopup = record;
        root->SetActive(true);
        p->Setup();
        p->PopIn();
        if (Animator* cam = popupCameraAnimator.Get()) cam->SetBool("Still", p->stillCamera);
        // A popup that wants no dimming turns it off only when nothing waits behind it; otherwise
        // the fades stay as they are.
        if (p->fadeBackground)
            SetFades(true);
        else if (popupQueue.empty())
            SetFades(false);
        return;
    }
    Log::Error("UIManager: No popup with that ID found");
}

void UIManager::ClearPopupQueue() { popupQueue.clear(); }

void UIManager::PopupHasPopedIn(Popup*) { popupInTransition = false; }

void UIManager::PopupHasPopedOut(Popup* popup) {
    // Only the active popup may report that it has closed. Any other is logged and changes
    // nothing, so a stray call cannot clear the current record or advance the queue.
    if (!popup || activePopup.popup.Get() != popup) {
        const std::string name = popup && popup->Owner() ? popup->Owner()->Name() : std::string();
        Log::Error("Something went wrong in UIManager: PopupHasPopedOut. Popup: " + name);
        return;
    }
    SceneObject* root = activePopup.root.Get();
    // Cleared before PopIn below, which would otherwise take the closed popup for the current one
    // and queue the next request again.
    activePopup.popupID.clear();
    activePopup.popup = nullptr;
    activePopup.root = nullptr;
    if (root) root->SetActive(false);
    popupInTransition = false;
    if (!popupQueue.empty()) {
        std::string next = std::move(popupQueue.front());
        popupQueue.erase(popupQueue.begin());
        PopIn(next, false);
    } else {
        SetFades(false);
    }
}

void UIManager::SetFades(bool active) {
    for (const auto& ref : popupFades)
        if (Animator* a = ref.Get()) a->SetBool("Active", active);
}

bool UIManager::IsAnyMenuActive() const { return static_cast<bool>(activeMenu.menu); }
bool UIManager::HasPopup(const std::string& popupID) const {
    for (const popupObject& p : popups)
        if (p.popupID == popupID) return true;
    return false;
}

bool UIManager::IsAnyPopupActive() const { return static_cast<bool>(activePopup.popup); }
bool UIManager::IsAnyMenuInTransition() const { return menuInTransition; }
// Returns the live record, not a copy: its contents change with the next menu.
const UIManager::menuObject& UIManager::GetActiveMenu() const { return activeMenu; }
const UIManager::popupObject& UIManager::GetActivePopup() const { return activePopup; }

// A canvas x scale of 0.004882813 gives 1, twice that gives 0.5. A missing canvas or transform
// counts as scale 1, and a zero scale skips the division; both give kReferenceScale.
float UIManager::GetScaleFactor() const {
    const Canvas* canvas = uiCanvas.Get();
    const Transform* t = canvas ? canvas->GetTransform() : nullptr;
    const float x = t ? t->LocalScale().x : 1.0f;
    return x != 0.0f ? kReferenceScale / x : kReferenceScale;
}

// Clears the pointer only if it still names this manager, so a newer one that has taken over stays
// reachable.
void UIManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

} // namespace kvx
