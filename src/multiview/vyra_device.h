// The device layer: which profile applies, and the panel's backlight.
//
//   IVyraDevice                 the interface the display controller works through
//   AbstractVyraDevice          cached profile reading, calibration from the stored keys
//   OfflineEmulationVyraDevice  no display service: the profile named by the controller
//   AndroidVyraDevice           the platform's display service (android_vyra_device.h)
//   VyraDeviceFactory           the one registered device, else a new emulation device
//
// Devices are shared (std::shared_ptr): the factory keeps the registered one
// and the controller its current one.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "multiview/vyra_profile.h"

namespace kvx::vyra {

// Stored keys (the engine's settings, ints) of the user's calibration offset in pixels.
inline constexpr const char* kUserOffsetXKey = "Vyrascope_UserOffsetX";
inline constexpr const char* kUserOffsetYKey = "Vyrascope_UserOffsetY";

class IVyraDevice {
public:
    virtual ~IVyraDevice() = default;
    virtual void SetProfileStubName(const std::string& name) = 0;
    virtual VyraProfile GetProfile() = 0;
    virtual void SetBacklightMode(int modeId) = 0;
    virtual void SetBacklightMode(int modeId, int delay) = 0;
    virtual void SetUserScaling(float scaling) = 0;
    virtual float GetUserScaling() = 0;
    virtual std::string GetSensors() = 0;
    virtual bool IsSensorsAvailable() = 0;
    virtual void CalibrateSensors() = 0;
    virtual std::array<int, 2> GetCalibrationOffset() = 0;           // CalibrationOffset read
    virtual void SetCalibrationOffset(std::array<int, 2> offset) = 0; // CalibrationOffset write
};

class AbstractVyraDevice : public IVyraDevice {
public:
    void SetProfileStubName(const std::string& name) override { _profileStubName = name; }
    // The profile of _profileStubName, read once per name (an empty result is cached too).
    VyraProfile GetProfile() override;
    void SetUserScaling(float) override {}
    // defaultUserScaling of the display controller's current profile (of this
    // device's own profile while no controller exists).
    float GetUserScaling() override;
    std::string GetSensors() override { return {}; }
    bool IsSensorsAvailable() override { return false; }
    void CalibrateSensors() override {}
    std::array<int, 2> GetCalibrationOffset() override;              // the stored keys, 0 when absent
    void SetCalibrationOffset(std::array<int, 2> offset) override;    // stores both keys

    const std::string& ProfileStubName() const { return _profileStubName; }
    int ProfileReads() const { return profileReads; }                 // resource reads so far (tests)

protected:
    // The cached read, before the portrait swap of the concrete devices.
    VyraProfile CachedProfile();
    // The concrete devices' GetProfile: the cached profile, with x and y of the
    // resolution exchanged while the screen is portrait (the cache keeps landscape order).
    VyraProfile OrientedProfile();

    bool _hasProfile = false;
    VyraProfile _profile;
    std::string _profileStubName;
    std::string _cachedProfileName;
    int profileReads = 0;
};

class OfflineEmulationVyraDevice final : public AbstractVyraDevice {
public:
    explicit OfflineEmulationVyraDevice(const std::string& stubName);
    VyraProfile GetProfile() override { return OrientedProfile(); }
    void SetBacklightMode(int) override {}
    void SetBacklightMode(int, int) override {}
};

class VyraDeviceFactory {
public:
    // False with a warning when a device is registered already.
    bool RegisterVyraDevice(std::shared_ptr<AbstractVyraDevice> device);
    void UnregisterVyraDevice();
    // The registered device (unchanged: it keeps the type the service reported),
    // else a new emulation device for stubName on every call.
    std::shared_ptr<IVyraDevice> GetDevice(const std::string& stubName);
    bool HasCustomDevice() const { return _customDevice != nullptr; }

private:
    std::shared_ptr<AbstractVyraDevice> _customDevice;
};

} // namespace kvx::vyra
