// The options, language, achievements and sibling-game popups as the game
// builds them: their shipped templates under a canvas, the director, the
// store and the game services (a real local game service in the test's temp
// dir), UIManager over them, and an off-screen GL context so that flags and
// medals load as real textures whose GPU storage can be measured.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/localization.h"
#include "engine/core/scene_file.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text/inline_sprites.h"
#include "services/services_test_support.h"
#include "support/shared_context.h"
#include "ui/popup_achievements.h"
#include "ui/popup_language.h"
#include "ui/popup_options.h"
#include "ui/popup_orbitra.h"
#include "ui_test_support.h"

namespace kvx::test {

// First base of the fixture: every type registered and the content roots set
// before the world of ServicesTest exists.
struct ScreenTypes {
    ScreenRegistrations registrations;
};

struct SettingsPopupsOptions {
    bool debugMode = false;
    std::vector<GameServiceManager::Achievement> achievements;
};

class SettingsPopupsTest : public ::testing::Test, protected ScreenTypes, public ServicesTest {
protected:
    using Options = SettingsPopupsOptions;

    void SetUp() override {
        std::string error;
        context = SharedOffscreenContext(1280, 720, &error);
        ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
        context->MakeCurrent();
        world.Module<Renderer>().SetContext(context);
        Resources::SetRoots({KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});   // the flags are generated
        LoadInlineSprites();
        Localization::Get().Reload();
        Localization::Get().SetLanguage("en");
        Settings& s = device.settings;
        Localization::Get().SetStore([&s] { return s.GetString(Localization::kSettingsKey); },
                                     [&s](const std::string& code) { s.SetString(Localization::kSettingsKey, code); });
        device.settings.SetInt(PlayerStats::kHasSeenIntroKey, 1);   // the start-up shows the (absent) main menu, not the intro
    }
    void TearDown() override {
        Localization::Get().SetStore({}, {});
        Localization::Get().SetLanguage("en");
        world.Module<Renderer>().SetContext(nullptr);
    }

    // The managers, then the canvas with the popups, under one root that wakes
    // as the main scene does: the managers initialise (UIManager takes and
    // hides the popups) before any popup's own component is awoken.
    void Build(const Options& o = Options()) {
        Scene* scene = world.CreateScene("Main");
        SceneObject* root = scene->CreateObject("Managers");
        root->SetActive(false);
        auto* logic = root->AddComponent<LogicSystem>();
        debug = root->CreateChild("DebugManager")->AddComponent<DebugManager>();
        debug->enableDebugMode = o.debugMode;
        cloud = root->CreateChild("CloudManager")->AddComponent<CloudManager>();
        audio = root->CreateChild("AudioManager")->AddComponent<AudioManager>();
        SceneObject* g = root->CreateChild("GameManager");
        game = g->AddComponent<GameManager>();
        stats = g->AddComponent<PlayerStats>();
        game->levels = {MakeLevel("LEVEL1"), MakeLevel("LEVEL2"), MakeLevel("LEVEL3")};
        game->gameModes = {MakeMode(Mode::classic, "GAMEMODE_CLASSIC"), MakeMode(Mode::blitz, "GAMEMODE_BLITZ"),
                           MakeMode(Mode::blitzPlus, "GAMEMODE_BLITZ+")};
        game->audioManager = Ref<AudioManager>(audio);
        services = root->CreateChild("GameServiceManager")->AddComponent<GameServiceManager>();
        services->achievements = o.achievements;
        ui_ = root->CreateChild("UIManager")->AddComponent<UIManager>();
        logic->managerOrder = {Ref<Manager>(debug), Ref<Manager>(cloud), Ref<Manager>(game), Ref<Manager>(services),
                               Ref<Manager>(ui_)};
        SceneObject* canvasObject = root->CreateChild("Canvas");
        canvasObject->AddComponent<Canvas>();
        popups = canvasObject->CreateChild("Popups");
        for (const char* name : {"UI/Popup_Options", "UI/Popup_Language", "UI/Popup_Achievements", "UI/Popup_Orbitra"})
            ASSERT_NE(SceneFile::InstantiateTemplate(name, popups->GetTransform(), scene), nullptr) << name;
        root->SetActive(true);
        Frame(2);   // Startup, then a frame with real time past 0

        options = Find<Popup_Options>("POPUP_OPTIONS");
        language = Find<Popup_Language>("POPUP_LANGUAGE");
        achievementsPopup = Find<Popup_Achievements>("POPUP_ACHIEVEMENTS");
        orbitra = Find<Popup_Orbitra>("POPUP_DOWNLOADORBITRA");
        ASSERT_TRUE(options && language && achievementsPopup && orbitra);
    }

    template <typename P> P* Find(const std::string& id) {
        for (const UIManager::popupObject& p : ui_->popups)
            if (p.popupID == id) return dynamic_cast<P*>(p.popup.Get());
        return nullptr;
    }

    // Opens a popup through the stack and waits until it has popped in.
    void Open(const std::string& id) {
        ui_->PopIn(id, true);
        for (int i = 0; i < 120 && ui_->popupInTransition; ++i) Frame();
        ASSERT_EQ(ui_->GetActivePopup().popupID, id);
        ASSERT_FALSE(ui_->popupInTransition);
    }
    // Closes the open popup with its close button and waits until nothing is open.
    void CloseAll() {
        if (Popup* p = ui_->GetActivePopup().popup.Get()) p->OnClickClose();
        for (int i = 0; i < 240 && (ui_->IsAnyPopupActive() || ui_->popupInTransition); ++i) Frame();
        ASSERT_FALSE(ui_->IsAnyPopupActive());
    }

    static std::string Text(const Ref<Label>& l) { return l.Get() ? l->GetText() : std::string("<no label>"); }

    RenderContext* context = nullptr;
    SceneObject* popups = nullptr;
    DebugManager* debug = nullptr;
    CloudManager* cloud = nullptr;
    AudioManager* audio = nullptr;
    GameManager* game = nullptr;
    PlayerStats* stats = nullptr;
    GameServiceManager* services = nullptr;
    UIManager* ui_ = nullptr;
    Popup_Options* options = nullptr;
    Popup_Language* language = nullptr;
    Popup_Achievements* achievementsPopup = nullptr;
    Popup_Orbitra* orbitra = nullptr;
};

} // namespace kvx::test
