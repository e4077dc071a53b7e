// The platform services the game reaches: this device's stored settings and
// the cloud key-value store shared by the player's devices. The app fills
// them in at start-up; tests fill in their own.
#pragma once

namespace kvx {

class Settings;
class ICloudKeyValueStore;
class World;

struct PlatformServices {
    Settings* settings = nullptr;
    ICloudKeyValueStore* cloud = nullptr;
};

PlatformServices& Services();

// Hooks the services into the frame: the cloud store polls before the frame's
// logic, and both stores commit what the frame wrote at its end.
void AttachServicesToWorld(World& world);

} // namespace kvx
