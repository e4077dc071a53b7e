// AndroidVyraDevice: the device that talks to the platform's multi-view
// display service (engine/platform/display_service.h) for the panel's type,
// calibration, user disparity and backlight. Where there is no service (the
// desktop, where Services().displayService is null) its construction guard
// leaves it without a service object: backlight calls do nothing, the user
// scaling comes from the profile and the calibration from the stored keys.
//
// AndroidVyraDeviceBehaviour: the component the display controller adds to its
// own object; on its first frame it makes a service device for the controller's
// stub name and registers it, and the controller switches to it.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"
#include "multiview/vyra_device.h"

namespace kvx {
class IDisplayService;
class IDisplayServiceBridge;
} // namespace kvx

namespace kvx::vyra {

class AndroidVyraDevice final : public AbstractVyraDevice {
public:
    // The stub name is used when the service reports no type or cannot be reached.
    explicit AndroidVyraDevice(const std::string& stubName);
    ~AndroidVyraDevice() override;

    VyraProfile GetProfile() override { return OrientedProfile(); }
    void SetBacklightMode(int modeId) override;             // mode 4 is sent as 2
    void SetBacklightMode(int modeId, int delay) override;
    void SetUserScaling(float scaling) override;
    float GetUserScaling() override;
    std::array<int, 2> GetCalibrationOffset() override;     // {element 1, element 2} of the service's calibration
    void SetCalibrationOffset(std::array<int, 2> offset) override;   // refused with a warning (stored without a service)

    bool HasService() const { return service != nullptr; }

    // The process-wide bridge handle and scene-unload subscription (made by the
    // first device that reaches the service); tests start each case afresh.
    static void ResetProcessState();

private:
    static int SentMode(int modeId) { return modeId == 4 ? 2 : modeId; }
    void SceneUnload();

    IDisplayService* service = nullptr;
    EventHandle unloadHook = 0;
};

class AndroidVyraDeviceBehaviour final : public Component {
public:
    bool _started = false;

    void Start() override;
    void OnEnable() override;
    void RegisterDevice();

    static void RegisterType(TypeBuilder<AndroidVyraDeviceBehaviour>&) {}
};

} // namespace kvx::vyra
