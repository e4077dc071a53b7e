/*
 * Connects a device object to the platform's display service. The constructor reaches the service
 * through state shared by the whole process and settles the profile stub name, either the type the
 * service reports or the caller's stub. Later calls forward to the service object it found; when
 * that is null they return early or use the base class. Exceptions thrown by the service are
 * caught and logged here, so callers don't see them. The behaviour at the end creates such a
 * device and hands it to the controller's factory.
 */
#include "multiview/android_vyra_device.h"

#include <stdexcept>

#include "engine/core/world.h"
#include "engine/platform/display_service.h"
#include "engine/platform/services.h"
#include "multiview/log_util.h"
#include "multiview/vyra_display.h"

namespace kvx::vyra {

namespace {

constexpr const char* kBridgeClass = "android.vyra.VyraBacklight";

// The bridged class, made once per process by the first device that reaches it.
struct ProcessState {
    // Borrowed, not owned: nothing here deletes it. Once set, later devices skip the subscription
    // and Start and go straight to Instance().
    IDisplayServiceBridge* handle = nullptr;
    AndroidVyraDevice* unloadOwner = nullptr;   // the device whose scene-unload handler is subscribed
};
ProcessState& Process() {
    static ProcessState state;
    return state;
}

} // namespace

AndroidVyraDevice::AndroidVyraDevice(const std::string& stubName) {
    LogUtil::Debug(this, "ctor");
    try {
        ProcessState& p = Process();
        if (!p.handle) {
            IDisplayServiceBridge* bridge = Services().displayService;
            // Subscribing comes before the bridge test, so a device without a bridge may own the
            // subscription too; its handler then returns at the null service.
            if (World* w = World::TryGet(); w && !p.unloadOwner) {
                unloadHook = w->sceneUnloaded.Add([this](Scene*) { SceneUnload(); });
                p.unloadOwner = this;
            }
            // Caught by the handler below, so a missing bridge ends in the same stub fallback as a
            // failing service.
            if (!bridge) throw std::runtime_error(std::string("no native bridge for ") + kBridgeClass);
            p.handle = bridge;
            p.handle->Start("vyra", false);
        }
        service = p.handle->Instance();
        if (!service) throw std::runtime_error(std::string(kBridgeClass) + ".instance is null");
        const std::string type = service->GetDisplayType();
        // An empty type is not a failure: the stub name is used but the service stays connected.
        if (type.empty()) {
            LogUtil::Debug(this, "No displayType received, using stub: " + stubName);
            _profileStubName = stubName;
        } else {
            _profileStubName = type;
            LogUtil::Trace(this, "displayType " + type);
        }
    } catch (const std::exception&) {
        LogUtil::Error(this, "Unable to get response from backlight service. Using default profile stub:" + stubName);
        // GetDisplayType can throw after service was assigned. Clearing it sends the other methods
        // down their no-service path.
        service = nullptr;
        _profileStubName = stubName;
    }
}

// The subscribed lambda holds a raw this, so the owning device must unsubscribe before it goes.
// Other devices leave the shared state alone.
AndroidVyraDevice::~AndroidVyraDevice() {
    ProcessState& p = Process();
    if (p.unloadOwner == this) {
        if (World* w = World::TryGet(); w && unloadHook) w->sceneUnloaded.Remove(unloadHook);
        p.unloadOwner = nullptr;
    }
}

// With the handle cleared, the next device runs the first-time branch again, including Start when
// there is a bridge.
void AndroidVyraDevice::ResetProcessState() { Process() = ProcessState{}; }

void AndroidVyraDevice::SceneUnload() { SetBacklightMode(2, 200); }

void AndroidVyraDevice::SetBacklightMode(int modeId) {
    if (!service) return;
    // Mapped before logging, so the trace shows the mode actually sent: 4 becomes 2, other values
    // pass unchanged.
    const int mode = SentMode(modeId);
    LogUtil::Trace(this, "SetBacklightMode" + std::to_string(mode));
    try {
        service->SetBacklightMode(mode);
    } catch (const std::exception& e) {
        LogUtil::Error(this, "setBacklightMode failed: {0}", e.what());
    }
}

void AndroidVyraDevice::SetBacklightMode(int modeId, int delay) {
    if (!service) return;
    const int mode = SentMode(modeId);
    LogUtil::Trace(this, "SetBacklightMode" + std::to_string(mode));
    try {
        service->SetBacklightMode(mode, delay);
    } catch (const std::exception& e) {
        LogUtil::Error(this, "setBacklightMode failed: {0}", e.what());
    }
}

void AndroidVyraDevice::SetUserScaling(float scaling) {
    if (!service) return;
    try {
        service->SetUserDisparity(scaling);
    } catch (const std::exception& e) {
        LogUtil::Error(this, "setUserDisparity failed: {0}", e.what());
    }
}

float AndroidVyraDevice::GetUserScaling() {
    if (!service) return AbstractVyraDevice::GetUserScaling();
    try {
        return service->GetUserDisparity();
    } catch (const std::exception& e) {
        LogUtil::Error(this, "getUserDisparity failed: {0}", e.what());
        return AbstractVyraDevice::GetUserScaling();
    }
}

std::array<int, 2> AndroidVyraDevice::GetCalibrationOffset() {
    if (!service) return AbstractVyraDevice::GetCalibrationOffset();
    try {
        const std::vector<int> c = service->GetXYCalibration();
        // Element 0 is skipped: {7, 3, -2} gives {3, -2}. A shorter answer is logged and falls
        // through to the stored offset, as an exception does.
        if (c.size() >= 3) return {c[1], c[2]};
        LogUtil::Error(this, "getXYCalibration gave {0} elements, not 3; using the stored offset", int(c.size()));
    } catch (const std::exception& e) {
        LogUtil::Error(this, "getXYCalibration failed: {0}", e.what());
    }
    return AbstractVyraDevice::GetCalibrationOffset();
}

void AndroidVyraDevice::SetCalibrationOffset(std::array<int, 2> offset) {
    // Without a service the offset is read from the stored keys, so it is written there too.
    if (!service) {
        AbstractVyraDevice::SetCalibrationOffset(offset);
        return;
    }
    // With a service the argument is dropped, and GetCalibrationOffset goes on asking the service.
    LogUtil::Warning(this, "Calibration can no longer be set from the app; set it in the display's own calibration app");
}

void AndroidVyraDeviceBehaviour::Start() {
    RegisterDevice();
    _started = true;
}

void AndroidVyraDeviceBehaviour::OnEnable() {
    // An enable before Start does nothing, so the first registration is not made twice; a later
    // enable registers a fresh device.
    if (_started) RegisterDevice();
}

void AndroidVyraDeviceBehaviour::RegisterDevice() {
    VyraDisplay* display = VyraDisplay::Instance();
    if (!display) return;
    auto device = std::make_shared<AndroidVyraDevice>(display->ProfileStubName());
    // The controller updates its device only when the factory reports true for the registration.
    if (display->DeviceFactory().RegisterVyraDevice(device)) display->UpdateDevice();
}

} // namespace kvx::vyra
