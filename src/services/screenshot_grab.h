// ScreenshotGrab: a developer tool bound to a control on the scene. Each
// GrabScreenshot writes the screen, rendered again at superSize times its
// resolution, to "Screen<index>.png" in the working directory and counts on.
// Nothing in the game calls it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class ScreenshotGrab : public Component {
public:
    int superSize = 3;   // 1 to 8
    int index = 0;       // the number of the next file

    void GrabScreenshot();

    static void RegisterType(TypeBuilder<ScreenshotGrab>& t);
};

} // namespace kvx
