// The screens' tests: a world with the real type registrations and content
// root (for the term table), screens built in code from small animator
// controllers whose clip lengths the tests choose, and managers driven by a
// LogicSystem as in the game.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logic_system.h"
#include "core/register_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/register_types.h"
#include "engine/audio/register_types.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/register_types.h"
#include "gameplay/register_types.h"
#include "persistence/register_types.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"
#include "ui/menu.h"
#include "ui/menu_animation.h"
#include "ui/popup.h"
#include "ui/register_types.h"
#include "ui/ui_manager.h"

namespace kvx::test {

struct ScreenRegistrations {
    ScreenRegistrations() {
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});   // the generated sounds live in the build
        RegisterAnimationTypes();
        RegisterUiTypes();
        RegisterAudioTypes();
        RegisterCoreTypes();
        RegisterPersistenceTypes();
        RegisterPresentationTypes();
        RegisterGameplayTypes();
        RegisterScreenTypes();
    }
    ~ScreenRegistrations() { Resources::SetRoots(saved); }
    std::vector<std::string> saved;
};

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() { scene = world.CreateScene("Main"); }

    // An element controller: bool "Active", the reset state "Waiting" and
    // one clip per move, named so that their lengths are read as in and out.
    std::shared_ptr<const AnimatorController> ElementController(float inLength, float outLength) {
        const std::string name = Str("Element_", inLength, "_", outLength);
        const std::string text = Str(R"({"parameters": [{"name": "Active", "type": "bool", "default": false}, {"name": "Still", "type": "bool", "default": false}],
          "clips": {"Waiting": {"length": 0.25, "curves": []},
                    "ElementIn": {"length": )", inLength, R"(, "curves": []},
                    "ElementOut": {"length": )", outLength, R"(, "curves": []}},
          "states": [{"name": "Waiting", "clip": "Waiting", "loop": true}, {"name": "Shown", "clip": "ElementIn"}, {"name": "Hidden", "clip": "ElementOut"}],
          "transitions": [{"from": "*", "to": "Shown", "conditions": [{"parameter": "Active", "mode": "true"}]},
                          {"from": "Shown", "to": "Hidden", "conditions": [{"parameter": "Active", "mode": "false"}]}]})");
        auto ctl = AnimatorController::Parse(text, name, "Animators/" + name, AnimationLibrary::Get());
        EXPECT_NE(ctl, nullptr);
        return ctl;
    }

    // A child element of a screen with its animator.
    Animator* AddElement(SceneObject* screen, const std::string& name, float inLength, float outLength) {
        SceneObject* o = screen->CreateChild(name);
        Animator* a = o->AddComponent<Animator>();
        a->SetController(ElementController(inLength, outLength));
        return a;
    }

    MenuAnimation* AddMenuElement(SceneObject* menu, float inLength, float outLength, float inDelay = 0.0f,
                                  float outDelay = 0.0f) {
        Animator* a = AddElement(menu, Str("Element", ++elements), inLength, outLength);
        auto* m = a->Owner()->AddComponent<MenuAnimation>();
        m->moveInDelay = inDelay;
        m->moveOutDelay = outDelay;
        return m;
    }

    PopupAnimation* AddPopupElement(SceneObject* popup, float inLength, float outLength, float inDelay = 0.0f) {
        Animator* a = AddElement(popup, Str("Element", ++elements), inLength, outLength);
        auto* p = a->Owner()->AddComponent<PopupAnimation>();
        p->popInDelay = inDelay;
        return p;
    }

    template <typename M = Menu>
    M* MakeMenu(const std::string& id, float inLength = 0.4f, float outLength = 0.4f) {
        SceneObject* o = scene->CreateObject(id);
        M* m = o->AddComponent<M>();
        m->menuID = id;
        AddMenuElement(o, inLength, outLength);
        return m;
    }

    template <typename P = Popup>
    P* MakePopup(const std::string& id, float inLength = 0.3f, float outLength = 0.3f) {
        SceneObject* o = scene->CreateObject(id);
        P* p = o->AddComponent<P>();
        p->popupID = id;
        p->fadeBackground = true;
        AddPopupElement(o, inLength, outLength);
        return p;
    }

    // An animator with "Active" or "Still", for the fades and the popup camera.
    Animator* MakeParameterAnimator(const std::string& name) {
        SceneObject* o = scene->CreateObject(name);
        Animator* a = o->AddComponent<Animator>();
        a->SetController(ElementController(0.2f, 0.2f));
        return a;
    }

    // The stack under a LogicSystem; Initialize runs here and finds every screen made so far.
    template <typename... M>
    UIManager* StartManagers(M*... others) {
        SceneObject* o = scene->CreateObject("LogicSystem");
        o->SetActive(false);
        ui = o->CreateChild("UIManager")->AddComponent<UIManager>();
        auto* logic = o->AddComponent<LogicSystem>();
        (logic->managerOrder.push_back(Ref<Manager>(others)), ...);
        logic->managerOrder.push_back(Ref<Manager>(ui));
        configure(ui);
        o->SetActive(true);
        Step(0.0f);   // Startup
        Step(0.01f);  // real time is past 0, so deadlines set now are real ones
        return ui;
    }

    template <typename T>
    T* Make(const std::string& name) {
        return scene->CreateObject(name)->AddComponent<T>();
    }

    void Step(float seconds) { world.Step(seconds, seconds); }
    void StepFor(float seconds, float frame = 1.0f / 60.0f) {
        for (float t = 0.0f; t < seconds - 1e-6f; t += frame) Step(frame);
    }
    void SetTimeScale(float s) { world.time.timeScale = s; }

    std::string ActiveMenuId() const { return ui->GetActiveMenu().menuID; }
    std::string ActivePopupId() const { return ui->GetActivePopup().popupID; }

    ScreenRegistrations registrations;   // first: the world's objects use the registry
    World world;
    FreshManagers managers;
    Scene* scene = nullptr;
    UIManager* ui = nullptr;
    std::function<void(UIManager*)> configure = [](UIManager*) {};
    int elements = 0;
};

} // namespace kvx::test
