// Registers the game-services types (GameServiceManager and its records,
// AchievementBanner, ShareImage, ScreenshotGrab) with the type registry. Call it after
// RegisterCoreTypes, whose GameManager.GameModeType the achievements use,
// and after the engine's UI, render and animation types.
#pragma once

namespace kvx {
void RegisterServicesTypes();
}
