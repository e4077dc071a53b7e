/*
 * Keeps one notifier per process and compares the screen size with the last one seen on each
 * update, raising the event when they differ.
 */
#include "multiview/screen_resolution_notifier.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "multiview/log_util.h"
#include "multiview/screen_info.h"

namespace kvx::vyra {

namespace {
Ref<ScreenResolutionNotifier> gInstance;
}

ScreenResolutionNotifier* ScreenResolutionNotifier::Instance() {
    if (ScreenResolutionNotifier* n = gInstance.Get()) return n;
    World* w = World::TryGet();
    if (!w) return nullptr;
    Scene* scene = w->ActiveScene() ? w->ActiveScene() : w->DontDestroyScene();
    scene->CreateObject(kObjectName)->AddComponent<ScreenResolutionNotifier>();
    // Awake fills gInstance, so the result depends on it having run for the new component.
    return gInstance.Get();
}

void ScreenResolutionNotifier::Awake() {
    if (!gInstance) {
        gInstance = this;
        return;
    }
    if (gInstance.Get() != this) {
        LogUtil::Info("[ScreenResolutionNotifier] Instance already exists, destroying newer instance");
        duplicate = true;   // gone at the end of this frame; it notifies nothing until then
        if (Owner()) World::Get().Destroy(Owner());
    }
}

void ScreenResolutionNotifier::Update() {
    if (duplicate) return;
    const glm::vec2 now(float(ScreenInfo::Width()), float(ScreenInfo::Height()));
    // The stored size starts at 0 x 0, so the first update with a real size raises the event.
    if (now == _prevResolution) return;
    _prevResolution = now;
    OnResolutionChanged.Raise(now);
}

void ScreenResolutionNotifier::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the instance that stays.
    if (gInstance.Get() == this) gInstance.Reset();
}

} // namespace kvx::vyra
