/*
 * Supplies the display profile for a name, the user scaling and the stored calibration offset, and
 * decides which device the controller gets. Profile reads go through one cache per device, and
 * orientation is applied to the copy handed out. The factory prefers the registered device over
 * emulation.
 */
#include "multiview/vyra_device.h"

#include <utility>

#include "engine/core/settings.h"
#include "engine/platform/services.h"
#include "multiview/log_util.h"
#include "multiview/screen_info.h"
#include "multiview/vyra_display.h"

namespace kvx::vyra {

VyraProfile AbstractVyraDevice::CachedProfile() {
    // The flag is needed besides the name: an empty name would match the initial cached name
    // before anything was read. A changed name takes effect on the next call.
    if (_hasProfile && _cachedProfileName == _profileStubName) return _profile;
    ProfileReader reader;
    _profile = reader.ReadFromFile(_profileStubName);
    ++profileReads;
    _cachedProfileName = _profileStubName;
    _hasProfile = true;
    return _profile;
}

VyraProfile AbstractVyraDevice::GetProfile() { return CachedProfile(); }

VyraProfile AbstractVyraDevice::OrientedProfile() {
    VyraProfile p = CachedProfile();
    // Swaps the copy only: 2560 x 1600 is returned as 1600 x 2560. Swapping the cached profile
    // would flip it again on each portrait call.
    if (DisplayInfo::IsVyraDisplayInPortraitMode()) std::swap(p.displayResolution.x, p.displayResolution.y);
    return p;
}

float AbstractVyraDevice::GetUserScaling() {
    if (VyraDisplay::InstanceIsNull()) return CachedProfile().defaultUserScaling;
    // The profile the controller handed its states (its current one), read in place: views are
    // placed with this on frames that must not allocate.
    VyraStateFactory& f = VyraDisplay::Instance()->StateFactory();
    return f.HasProfile() ? f.Profile().defaultUserScaling : CachedProfile().defaultUserScaling;
}

std::array<int, 2> AbstractVyraDevice::GetCalibrationOffset() {
    Settings* s = Services().settings;
    if (!s) return {0, 0};
    return {s->GetInt(kUserOffsetXKey, 0), s->GetInt(kUserOffsetYKey, 0)};
}

void AbstractVyraDevice::SetCalibrationOffset(std::array<int, 2> offset) {
    Settings* s = Services().settings;
    if (!s) {
        LogUtil::Warning(this, "No stored settings; the calibration offset is not kept");
        return;
    }
    // Stored as given; the range limit is applied by the display controller before it calls here.
    s->SetInt(kUserOffsetXKey, offset[0]);
    s->SetInt(kUserOffsetYKey, offset[1]);
}

OfflineEmulationVyraDevice::OfflineEmulationVyraDevice(const std::string& stubName) {
    LogUtil::Debug(this, "ctor()");
    _profileStubName = stubName;
}

bool VyraDeviceFactory::RegisterVyraDevice(std::shared_ptr<AbstractVyraDevice> device) {
    if (_customDevice) {
        LogUtil::Warning(this, "Custom vyra device already added.");
        return false;
    }
    // Logged before the move below, which empties the pointer.
    LogUtil::Debug(this, "Registered vyra device: " + (device ? TypeNameOf(typeid(*device)) : std::string("null")));
    _customDevice = std::move(device);
    return true;
}

void VyraDeviceFactory::UnregisterVyraDevice() {
    LogUtil::Debug(this, "UnregisterVyraDevice");
    // Drops the factory's share only; a controller still holding the device keeps it alive until
    // it fetches another.
    _customDevice.reset();
}

std::shared_ptr<IVyraDevice> VyraDeviceFactory::GetDevice(const std::string& stubName) {
    LogUtil::Debug(this, "GetDevice( {0})", stubName);
    if (_customDevice) return _customDevice;
    return std::make_shared<OfflineEmulationVyraDevice>(stubName);
}

} // namespace kvx::vyra
