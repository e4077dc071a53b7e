/*
 * Works out a canvas scale from a target size in pixels and converts points between canvas space,
 * which is centred with y up, and pixels with y down. UpdateScale stores the size and scale that
 * both conversions read, so they reflect its last call. Enabling registers the canvas with the
 * UiSystem and, in camera mode, hooks the camera's post-render event; disabling removes both.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/render_texture.h"
#include "engine/ui/ui_system.h"

namespace kvx {

void Canvas::RegisterType(TypeBuilder<Canvas>& t) {
    t.Field("renderMode", &Canvas::renderMode);
    t.Field("worldCamera", &Canvas::worldCamera);
    t.Field("sortingOrder", &Canvas::sortingOrder);
    t.Field("scaleMode", &Canvas::scaleMode);
    t.Field("scaleFactor", &Canvas::scaleFactor);
    t.Field("referenceResolution", &Canvas::referenceResolution);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

float Canvas::ScaleForScreen(const glm::vec2& px, const glm::vec2& ref, float match) {
    // A zero or negative size on either axis has no usable logarithm, so the scale falls back to
    // 1.
    if (px.x <= 0.0f || px.y <= 0.0f || ref.x <= 0.0f || ref.y <= 0.0f) return 1.0f;
    const float logW = std::log2(px.x / ref.x);
    const float logH = std::log2(px.y / ref.y);
    const float m = match < 0.0f ? 0.0f : (match > 1.0f ? 1.0f : match);
    // Blending logarithms gives a geometric mean: 1600x600 against 800x600 has logW 1 and logH 0,
    // so match 0.5 yields 2^0.5, about 1.41, rather than 1.5.
    return std::exp2(logW + (logH - logW) * m);
}

void Canvas::UpdateScale(const glm::vec2& targetPixels) {
    pixels = targetPixels;
    if (scaleMode == CanvasScaleMode::ScaleWithScreenSize)
        scale = ScaleForScreen(targetPixels, referenceResolution, matchWidthOrHeight);
    else
        scale = scaleFactor > 0.0f ? scaleFactor : 1.0f;
    // A nested canvas leaves its Transform alone, and comparing first avoids rewriting an
    // unchanged scale.
    if (IsRootCanvas())
        if (Transform* t = GetTransform(); t && t->LocalScale() != glm::vec3(scale)) t->SetLocalScale(glm::vec3(scale));
}

glm::vec2 Canvas::CanvasToScreen(const glm::vec2& p) const {
    // At 800x600 and scale 2, canvas point (100, 50) lands on pixel (600, 200).
    return {pixels.x * 0.5f + p.x * scale, pixels.y * 0.5f - p.y * scale};
}

glm::vec2 Canvas::ScreenToCanvas(const glm::vec2& s) const {
    return {(s.x - pixels.x * 0.5f) / scale, (pixels.y * 0.5f - s.y) / scale};
}

bool Canvas::IsRootCanvas() const {
    for (SceneObject* o = Owner() ? Owner()->Parent() : nullptr; o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

RenderTexture* Canvas::TargetTexture() const {
    if (renderMode != CanvasRenderMode::ScreenSpaceCamera) return nullptr;
    Camera* cam = worldCamera.Get();
    return cam ? cam->TargetTexture().get() : nullptr;
}

glm::vec2 Canvas::TargetPixelSize(const glm::vec2& screen) const {
    if (RenderTexture* rt = TargetTexture())
        return {static_cast<float>(rt->Width()), static_cast<float>(rt->Height())};
    return screen;
}

void Canvas::OnEnable() {
    UiSystem& ui = UiSystem::Get();
    enableOrder = ui.NextEnableOrder();
    ui.AddCanvas(this);
    AttachCamera();
}

void Canvas::OnDisable() {
    DetachCamera();
    if (World* w = World::TryGet())
        if (UiSystem* ui = w->FindModule<UiSystem>()) ui->RemoveCanvas(this);
}

void Canvas::AttachCamera() {
    if (renderMode != CanvasRenderMode::ScreenSpaceCamera) return;
    Camera* cam = worldCamera.Get();
    if (!cam) return;
    // Kept apart from worldCamera, which is public and may be reassigned before DetachCamera has
    // to find the camera holding this hook.
    attachedCamera = cam;
    Ref<Canvas> self(this);
    cameraHook = cam->onPostRender.Add([self](Camera*) {
        if (Canvas* c = self.Get()) UiSystem::Get().DrawCameraCanvas(c);
    });
}

void Canvas::DetachCamera() {
    if (Camera* cam = attachedCamera.Get()) cam->onPostRender.Remove(cameraHook);
    attachedCamera.Reset();
    cameraHook = 0;
}

} // namespace kvx
