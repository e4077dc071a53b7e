// The multi-view display service: on a phone with a light-field panel, a
// service of the platform that reports the panel's type and calibration and
// drives its directional backlight. It is reached through the platform's
// native bridge (on Android the Java class "android.vyra.VyraBacklight").
//
// The desktop has no such service: Services().displayService stays null, and
// the multi-view kit then runs from its default display profile. Tests hand
// the kit a fake bridge. A call that fails throws (std::exception), as a
// bridged call that raises does; callers guard their calls.
#pragma once

#include <string>
#include <vector>

namespace kvx {

// The service object ("instance" of the bridged class).
class IDisplayService {
public:
    virtual ~IDisplayService() = default;
    virtual std::string GetDisplayType() = 0;           // the panel's profile name, or empty
    virtual std::vector<int> GetXYCalibration() = 0;    // [unused, x, y]: the calibration offset in pixels
    virtual void SetBacklightMode(int mode) = 0;
    virtual void SetBacklightMode(int mode, int delayMs) = 0;
    virtual void SetUserDisparity(float scaling) = 0;
    virtual float GetUserDisparity() = 0;
};

// The bridged class: started once per process, then asked for its service object.
class IDisplayServiceBridge {
public:
    virtual ~IDisplayServiceBridge() = default;
    virtual void Start(const std::string& name, bool flag) = 0;   // the static "start"
    virtual IDisplayService* Instance() = 0;                      // the static field "instance"; may be null
};

} // namespace kvx
