/*
 * Writes numbered screenshots through the renderer, moving to the next number only after a picture
 * was written.
 */
#include "services/screenshot_grab.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace kvx {

void ScreenshotGrab::RegisterType(TypeBuilder<ScreenshotGrab>& t) {
    t.Field("superSize", &ScreenshotGrab::superSize);
    t.Field("index", &ScreenshotGrab::index);
    t.Method("GrabScreenshot", &ScreenshotGrab::GrabScreenshot);
}

void ScreenshotGrab::GrabScreenshot() {
    const std::string file = "Screen" + std::to_string(index) + ".png";
    Renderer* renderer = World::Get().FindModule<Renderer>();
    // Short-circuit order matters: the capture is tried only with a renderer that has a context. A
    // failure returns before the increment, so a failed Screen0.png is tried again under the same
    // name.
    if (!renderer || !renderer->Context() || !renderer->CaptureScreenshot(file, superSize)) {
        Log::Warning(Str("ScreenshotGrab: ", file, " could not be written (nothing is drawn in this run, or the file cannot be made)"));
        return;
    }
    Log::Info(Str("ScreenshotGrab: wrote ", file));
    ++index;
}

} // namespace kvx
