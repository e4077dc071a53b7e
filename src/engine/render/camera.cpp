/*
 * Works out a camera's pixel viewport, projection and view matrix, and converts points between
 * world and screen with them. The size comes from the target, the viewport from the size, and the
 * aspect from the viewport, all computed afresh on each call. Drawing itself is left to the
 * Renderer, which the camera joins in OnEnable and leaves in OnDisable.
 */
#include "engine/render/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"

namespace kvx {

// The target texture and the custom projection are not registered; they are set from code.
void Camera::RegisterType(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClip", &Camera::nearClip);
    t.Field("farClip", &Camera::farClip);
    t.Field("depth", &Camera::depth);
    t.Field("cullingMask", &Camera::cullingMask);
    t.Field("clearFlags", &Camera::clearFlags);
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("viewportRect", &Camera::viewportRect);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("depthTextureMode", &Camera::depthTextureMode);
    t.Field("viewGroup", &Camera::viewGroup);
}

// Tries the texture, then the Renderer's screen, then the current GL context. The final 1 keeps
// the size non-zero when none exists.
int Camera::TargetWidth() const {
    if (targetTexture) return targetTexture->Width();
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) return r->ScreenWidth();
    return RenderContext::Current() ? RenderContext::Current()->Width() : 1;
}

int Camera::TargetHeight() const {
    if (targetTexture) return targetTexture->Height();
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) return r->ScreenHeight();
    return RenderContext::Current() ? RenderContext::Current()->Height() : 1;
}

glm::ivec4 Camera::PixelRect() const {
    const float tw = float(TargetWidth()), th = float(TargetHeight());
    glm::vec4 r = glm::clamp(viewportRect, glm::vec4(0.0f), glm::vec4(1.0f));
    // The far edges stop at the target's border: x 0.75 with width 0.5 covers 0.75 to 1.
    float x0 = r.x, y0 = r.y, x1 = std::min(1.0f, r.x + r.z), y1 = std::min(1.0f, r.y + r.w);
    // Rounds edges, not sizes, so neighbouring viewports meet without a gap or overlap. On 101
    // pixels, two halves become 0 to 51 and 51 to 101.
    int px = int(std::lround(x0 * tw)), py = int(std::lround(y0 * th));
    int pw = int(std::lround(x1 * tw)) - px, ph = int(std::lround(y1 * th)) - py;
    return {px, py, std::max(0, pw), std::max(0, ph)};
}

float Camera::Aspect() const {
    glm::ivec4 r = PixelRect();
    return r.w > 0 ? float(r.z) / float(r.w) : 1.0f;
}

glm::mat4 Camera::ProjectionMatrix() const {
    if (hasCustomProjection) return customProjection;
    const float aspect = Aspect();
    if (orthographic) {
        // A half height of 5 at aspect 2 shows 20 units across and 10 up.
        const float h = orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

glm::mat4 Camera::WorldToCameraMatrix() const {
    const Transform* t = GetTransform();
    glm::mat4 camToWorld = glm::translate(glm::mat4(1.0f), t->Position()) * glm::mat4_cast(t->Rotation());
    // The camera looks along +Z; GL view space looks down -Z.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(camToWorld);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = ProjectionMatrix() * view;
    glm::ivec4 r = PixelRect();
    // A perspective w is the distance ahead, so a point in the camera's own plane has no screen
    // position; x and y become 0 instead of dividing by zero.
    if (std::abs(clip.w) < 1e-12f) return {0, 0, -view.z};
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {float(r.x) + (ndc.x * 0.5f + 0.5f) * float(r.z), float(r.y) + (ndc.y * 0.5f + 0.5f) * float(r.w), -view.z};
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
    glm::ivec4 r = PixelRect();
    glm::vec2 ndc((screen.x - float(r.x)) / float(std::max(1, r.z)) * 2.0f - 1.0f,
                  (screen.y - float(r.y)) / float(std::max(1, r.w)) * 2.0f - 1.0f);
    glm::mat4 inv = glm::inverse(ViewProjectionMatrix());
    // Unprojects the pixel at the near and far clip depths; the ray starts on the near plane, not
    // at the camera.
    glm::vec4 a = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 b = inv * glm::vec4(ndc, 1.0f, 1.0f);
    glm::vec3 pa = glm::vec3(a) / a.w, pb = glm::vec3(b) / b.w;
    return {pa, glm::normalize(pb - pa)};
}

std::shared_ptr<Texture> Camera::DepthTexture() const {
    if (depthTextureMode != DepthTextureMode::Depth || !depthTarget) return nullptr;
    return depthTarget->DepthTexture();
}

void Camera::Render() {
    if (World* w = World::TryGet()) w->Module<Renderer>().RenderCamera(*this);
}

void Camera::OnEnable() {
    if (World* w = World::TryGet()) w->Module<Renderer>().AddCamera(this);
}

// Does nothing when the world or its Renderer is already gone.
void Camera::OnDisable() {
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) r->RemoveCamera(this);
}

} // namespace kvx
