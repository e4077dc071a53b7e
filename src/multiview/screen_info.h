// The screen as the kit sees it: the size the renderer draws at (the window
// or the off-screen surface), else the size the input layer was told, and the
// orientation that follows from it (portrait when narrower than high). On the
// desktop the device's orientation is the screen's.
#pragma once

#include <glm/glm.hpp>

namespace kvx::vyra {

struct ScreenInfo {
    static int Width();
    static int Height();
    static bool IsPortrait() { return Width() < Height(); }
    // Test hook: a fixed size in place of the renderer's (0 x 0 clears it).
    static void OverrideSize(int width, int height);
};

// DisplayInfo.IsVyraDisplayInPortraitMode: the screen's width is less than its height.
struct DisplayInfo {
    static bool IsVyraDisplayInPortraitMode() { return ScreenInfo::IsPortrait(); }
};

} // namespace kvx::vyra
