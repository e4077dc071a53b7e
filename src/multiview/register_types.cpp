/*
 * Makes the kit's components and its decorators record known to the type registry by name, in one
 * call that may be repeated.
 */
#include "multiview/register_types.h"

#include "engine/core/type_registry.h"
#include "multiview/android_vyra_device.h"
#include "multiview/disparity_settings.h"
#include "multiview/panel_preview.h"
#include "multiview/screen_resolution_notifier.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_settings.h"
#include "multiview/vyra_view_sharpening.h"

namespace kvx::vyra {

void RegisterMultiviewTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // VyraDisplay stands for the whole set: once that name is found, nothing below runs. A new
    // type therefore belongs in this list, not in a separate later call.
    if (r.Find("VyraDisplay")) return;
    r.RegisterRecord<VyraStateDecorators>("VyraStateDecorators");
    r.Register<VyraCamera>("VyraCamera");
    r.Register<VyraSettings>("VyraSettings");
    r.Register<VyraDisplay>("VyraDisplay");
    r.Register<AndroidVyraDeviceBehaviour>("AndroidVyraDeviceBehaviour");
    r.Register<ScreenResolutionNotifier>("ScreenResolutionNotifier");
    r.Register<VyraViewSharpening>("VyraViewSharpening");
    r.Register<DisparitySettings>("DisparitySettings");
    r.Register<VyraPanelPreview>("VyraPanelPreview");
}

} // namespace kvx::vyra
