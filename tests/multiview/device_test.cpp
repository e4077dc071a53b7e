// The device layer: the cached profile, the portrait swap, the factory, the
// stored calibration, and the service device through a fake bridge.
#include "multiview/multiview_test_support.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

// Checks how a device finds its profile, calibration and backlight, first with the emulation
// device and the factory, then with the service device. The emulation tests count profile reads to
// tell a cached answer from a fresh one. The service tests place a fake bridge in Services before
// constructing the device, because the constructor already looks for the service, and then compare
// what the bridge received. Stored calibration is checked through the settings keys that devices
// share.
class Devices : public KitTest {};

TEST_F(Devices, TheProfileIsReadOncePerNameAndAgainWhenTheNameChanges) {
    OfflineEmulationVyraDevice device("GRATING_4X4");
    EXPECT_EQ(device.GetProfile().numberOfViews, glm::vec2(4, 4));
    EXPECT_EQ(device.GetProfile().numberOfViews, glm::vec2(4, 4));
    // Two requests under one name cost a single read.
    EXPECT_EQ(device.ProfileReads(), 1);
    device.SetProfileStubName("LENTICULAR_8");
    EXPECT_EQ(device.GetProfile().numberOfViews, glm::vec2(8, 1));
    EXPECT_EQ(device.ProfileReads(), 2);
    Log::Capture capture;
    device.SetProfileStubName("MISSING_ONE");
    EXPECT_EQ(device.GetProfile(), VyraProfile{});
    EXPECT_EQ(device.GetProfile(), VyraProfile{});   // the empty result is cached too
    // The unknown name adds one read for its two requests, and the message below is logged once
    // for the same reason.
    EXPECT_EQ(device.ProfileReads(), 3);
    EXPECT_EQ(capture.Count("Missing profile: MISSING_ONE"), 1u);
}

TEST_F(Devices, OnAPortraitScreenTheResolutionIsSwappedOnEveryRequestAndTheCacheStaysLandscape) {
    OfflineEmulationVyraDevice device("GRATING_4X4");
    ScreenInfo::OverrideSize(720, 1280);
    EXPECT_EQ(device.GetProfile().displayResolution, glm::vec2(1440, 2560));
    // The second request is the real check: had the swap been written into the cache, it would be
    // swapped again here and come back as 2560 by 1440.
    EXPECT_EQ(device.GetProfile().displayResolution, glm::vec2(1440, 2560));
    ScreenInfo::OverrideSize(1280, 720);
    EXPECT_EQ(device.GetProfile().displayResolution, glm::vec2(2560, 1440));
    // Turning the screen does not invalidate the cache; the swap is applied to the answer only.
    EXPECT_EQ(device.ProfileReads(), 1);
}

TEST_F(Devices, TheFactoryHandsOutANewEmulationDeviceEachTimeUntilOneIsRegistered) {
    VyraDeviceFactory factory;
    auto a = factory.GetDevice("GRATING_4X4");
    auto b = factory.GetDevice("GRATING_4X4");
    // Both pointers are still held, so differing addresses mean two devices and not a reused one.
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<OfflineEmulationVyraDevice*>(a.get()), nullptr);
    auto custom = std::make_shared<OfflineEmulationVyraDevice>("BARRIER_2");
    EXPECT_TRUE(factory.RegisterVyraDevice(custom));
    Log::Capture capture;
    // A second registration is refused and logged, and the first device stays in place.
    EXPECT_FALSE(factory.RegisterVyraDevice(std::make_shared<OfflineEmulationVyraDevice>("LENTICULAR_8")));
    EXPECT_EQ(capture.Count("Custom vyra device already added."), 1u);
    // While a device is registered, the requested name is ignored.
    EXPECT_EQ(factory.GetDevice("GRATING_4X4"), custom);   // it keeps its own profile name
    EXPECT_EQ(custom->GetProfile().numberOfViews, glm::vec2(2, 1));
    factory.UnregisterVyraDevice();
    // custom is still owned here, so a new device cannot share its address.
    EXPECT_NE(factory.GetDevice("GRATING_4X4"), custom);
}

TEST_F(Devices, TheCalibrationOffsetLivesInTheStoredKeys) {
    OfflineEmulationVyraDevice device("GRATING_4X4");
    EXPECT_EQ(device.GetCalibrationOffset(), (std::array<int, 2>{0, 0}));
    device.SetCalibrationOffset({3, -5});
    EXPECT_EQ(settings.GetInt("Vyrascope_UserOffsetX"), 3);
    EXPECT_EQ(settings.GetInt("Vyrascope_UserOffsetY"), -5);
    // The keys are not tied to a profile: a device with another name reads the same offset.
    EXPECT_EQ(OfflineEmulationVyraDevice("BARRIER_2").GetCalibrationOffset(), (std::array<int, 2>{3, -5}));
}

TEST_F(Devices, TheServiceDeviceTalksToTheDisplayServiceThroughTheBridge) {
    FakeBridge bridge;
    bridge.service.displayType = "LENTICULAR_8";
    // The offset below comes from the second and third entries, 3 and -2; the first is not part of
    // it.
    bridge.service.calibration = {9, 3, -2};
    Services().displayService = &bridge;
    AndroidVyraDevice device("GRATING_4X4");
    ASSERT_TRUE(device.HasService());
    // Construction alone has started the bridge, before any other call.
    EXPECT_EQ(bridge.starts, 1);
    EXPECT_EQ(device.ProfileStubName(), "LENTICULAR_8");   // the reported type wins over the stub
    EXPECT_EQ(device.GetCalibrationOffset(), (std::array<int, 2>{3, -2}));
    for (int mode : {4, 2, 3}) device.SetBacklightMode(mode);
    device.SetBacklightMode(4, 200);
    // Mode 4 is sent on as 2, while 2 and 3 pass unchanged. A call without a delay is recorded as
    // -1.
    EXPECT_EQ(bridge.service.modes, (std::vector<std::pair<int, int>>{{2, -1}, {2, -1}, {3, -1}, {2, 200}}));
    device.SetUserScaling(0.25f);
    EXPECT_EQ(device.GetUserScaling(), 0.25f);
    Log::Capture capture;
    device.SetCalibrationOffset({5, 5});
    // With a service the offset is read-only: the call warns, stores nothing and leaves the
    // service's values in force.
    EXPECT_EQ(capture.Count(kvx::LogLevel::Warning, "calibration app"), 1u);
    EXPECT_FALSE(settings.HasKey("Vyrascope_UserOffsetX"));
    EXPECT_EQ(device.GetCalibrationOffset(), (std::array<int, 2>{3, -2}));

    // Any scene unloading hands the panel back to mode 2 after 200 ms.
    Scene* other = world.CreateScene("Other");
    world.UnloadSceneAsync(other);
    // The unload is asynchronous and needs a frame to complete before the device can react.
    Frame();
    EXPECT_EQ(bridge.service.modes.back(), (std::pair<int, int>{2, 200}));
    // The bridged class is started once per process.
    AndroidVyraDevice second("GRATING_4X4");
    EXPECT_EQ(bridge.starts, 1);
}

TEST_F(Devices, WithoutAServiceTheDeviceFallsBackToTheStubNameAndTheStoredKeys) {
    // A precondition: with a bridge already set, the fallback would not be exercised.
    ASSERT_EQ(Services().displayService, nullptr);   // the desktop
    Log::Capture capture;
    AndroidVyraDevice device("BARRIER_2");
    EXPECT_FALSE(device.HasService());
    EXPECT_EQ(capture.Count(kvx::LogLevel::Error, "Unable to get response from backlight service. Using default profile stub:BARRIER_2"), 1u);
    EXPECT_EQ(device.ProfileStubName(), "BARRIER_2");
    device.SetBacklightMode(3);   // nothing to send to
    settings.SetInt("Vyrascope_UserOffsetX", 4);
    // Only the x key is stored, so y reads as 0.
    EXPECT_EQ(device.GetCalibrationOffset(), (std::array<int, 2>{4, 0}));
    EXPECT_FLOAT_EQ(device.GetUserScaling(), device.GetProfile().defaultUserScaling);

    // A service that raises on its first call is the same as none.
    FakeBridge failing;
    failing.service.failing = true;
    Services().displayService = &failing;
    // The bridged class starts once per process, so that state is cleared to let the next device
    // try the failing bridge.
    AndroidVyraDevice::ResetProcessState();
    AndroidVyraDevice failed("GRATING_4X4");
    EXPECT_FALSE(failed.HasService());
    EXPECT_EQ(failed.ProfileStubName(), "GRATING_4X4");
    // The capture spans both devices, so the count of 2 is one error from each.
    EXPECT_EQ(capture.Count("Unable to get response from backlight service"), 2u);
}

} // namespace
} // namespace kvx::test
