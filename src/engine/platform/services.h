// The platform services the game reaches: this device's stored settings, the
// cloud key-value store shared by the player's devices, the game service
// (sign-in, achievements, leaderboards), the share sheet, analytics, the
// rating prompt, the URL opener and the multi-view display service bridge
// (display_service.h; absent on the desktop). The app fills them in at start-up; tests
// fill in their own. A service left null is absent: callers check.
#pragma once

namespace kvx {

class Settings;
class ICloudKeyValueStore;
class IGameService;
class IShareSheet;
class IAnalytics;
class IRatingPrompt;
class IUrlOpener;
class IDisplayServiceBridge;
class World;

struct PlatformServices {
    Settings* settings = nullptr;
    ICloudKeyValueStore* cloud = nullptr;
    IGameService* gameService = nullptr;
    IShareSheet* shareSheet = nullptr;
    IAnalytics* analytics = nullptr;
    IRatingPrompt* ratingPrompt = nullptr;
    IUrlOpener* urlOpener = nullptr;
    IDisplayServiceBridge* displayService = nullptr;   // multi-view panels only; null on the desktop
};

PlatformServices& Services();

// Hooks the services into the frame: before the frame's logic the cloud store
// polls and the game service and share sheet deliver their finished work
// (so every completion runs on the main thread), and at its end both stores
// commit what the frame wrote.
void AttachServicesToWorld(World& world);

} // namespace kvx
