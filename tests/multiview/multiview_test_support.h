// Helpers of the multi-view kit's tests: a world with the engine's renderer on
// the binary's one off-screen context, the kit's process-wide state reset for
// every case, a screen of a chosen size, and a fake display-service bridge.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/platform/display_service.h"
#include "engine/platform/services.h"
#include "engine/render/camera.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"
#include "multiview/android_vyra_device.h"
#include "multiview/log_util.h"
#include "multiview/register_types.h"
#include "multiview/screen_info.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_state_builders.h"
#include "support/shared_context.h"
#include "support/temp_dir.h"

namespace kvx::test {

// A display service that answers what it is told and records what it gets.
class FakeDisplayService final : public IDisplayService {
public:
    std::string displayType;
    std::vector<int> calibration{0, 0, 0};
    float userDisparity = 0.5f;
    bool failing = false;
    std::vector<std::pair<int, int>> modes;   // (mode, delay or -1)

    std::string GetDisplayType() override {
        Check();
        return displayType;
    }
    std::vector<int> GetXYCalibration() override {
        Check();
        return calibration;
    }
    void SetBacklightMode(int mode) override { modes.push_back({mode, -1}); }
    void SetBacklightMode(int mode, int delay) override { modes.push_back({mode, delay}); }
    void SetUserDisparity(float s) override { userDisparity = s; }
    float GetUserDisparity() override { return userDisparity; }

private:
    void Check() const {
        if (failing) throw std::runtime_error("the service does not answer");
    }
};

class FakeBridge final : public IDisplayServiceBridge {
public:
    FakeDisplayService service;
    int starts = 0;
    void Start(const std::string&, bool) override { ++starts; }
    IDisplayService* Instance() override { return &service; }
};

// One world per case, with the kit's types registered and its process-wide state fresh.
class KitTest : public ::testing::Test {
protected:
    KitTest() {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        RegisterRenderTypesOnce();
        vyra::RegisterMultiviewTypes();
        ResetKit();
        scene = world.CreateScene("Kit");
        world.SetActiveScene(scene);
        settingsDir = std::make_unique<TempDir>("kvx-kit");
        settings.Open(settingsDir->path);
        Services().settings = &settings;
        vyra::ScreenInfo::OverrideSize(1280, 720);
    }
    ~KitTest() override {
        vyra::ScreenInfo::OverrideSize(0, 0);
        Services().settings = nullptr;
        Services().displayService = nullptr;
        vyra::LogUtil::_level = vyra::LogLevel::Warning;
    }

    static void ResetKit() {
        vyra::VyraStateFactory::ResetProcessState();
        vyra::AndroidVyraDevice::ResetProcessState();
        vyra::VyraDisplay::ResetProcessState();
        vyra::LogUtil::_level = vyra::LogLevel::Warning;
    }
    static void RegisterRenderTypesOnce();

    void Frame() { world.Step(1.0f / 60.0f, 1.0 / 60.0); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // A host camera with a rig on it.
    vyra::VyraCamera* MakeRig(const std::string& name = "Host", Camera** host = nullptr);

    World world;
    Scene* scene = nullptr;
    std::unique_ptr<TempDir> settingsDir;
    Settings settings;
};

// The same with the renderer drawing on the shared off-screen context at the screen's size.
class KitRenderTest : public KitTest {
protected:
    void SetUp() override;
    ~KitRenderTest() override;
    void SetScreen(int width, int height);
    RenderContext* context = nullptr;
    Renderer* renderer = nullptr;
};

} // namespace kvx::test
