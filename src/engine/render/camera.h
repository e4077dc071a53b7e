// Camera: renders the scene from its scene object's transform into the
// screen or into a render texture.
//
// The camera looks along its object's +Z with +Y up. Each frame the Renderer
// draws every enabled camera (object active in the hierarchy) in increasing
// depth; cameras of equal depth keep the order they were enabled in. One
// camera's frame:
//   1. bind the target (targetTexture or the screen) and the viewport rect
//   2. clear by clearFlags: Skybox (the renderer's skybox material), SolidColor
//      (backgroundColor), Depth (depth only) or Nothing
//   3. draw the renderers its cullingMask admits and its frustum touches:
//      opaque front to back, then transparent back to front (see renderer.h)
//   4. OnPostRender(camera) on every enabled component of the camera's object,
//      then the onPostRender event; the target is still bound, so
//      Renderer::DrawFullscreenQuad draws into it
//   5. the image-effect chain, when the object has enabled IImageEffect components
//
// Projection: perspective from fieldOfView (vertical, degrees) and the target's
// aspect, orthographic from orthographicSize (half the view height), or a
// custom matrix (SetProjectionMatrix) until ResetProjectionMatrix. Matrices use
// GL conventions: view space looks down -Z, clip z in -1..1.
//
// Designer fields: fieldOfView, nearClip, farClip, depth, cullingMask,
// clearFlags ("Skybox", "SolidColor", "Depth", "Nothing"), backgroundColor,
// viewportRect (x, y, w, h normalised, from the bottom-left), orthographic,
// orthographicSize, depthTextureMode ("None", "Depth").
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/layers.h"
#include "engine/core/type_registry.h"
#include "engine/render/render_texture.h"

namespace kvx {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
enum class DepthTextureMode { None = 0, Depth = 1 };

// An image effect: a component on a camera's object that post-processes what
// the camera drew. After the camera's post-render step, each enabled effect
// in component order receives the image so far (`source`) and must write the
// processed image to `destination` (usually Renderer::Blit(source, destination,
// material)). The last effect's destination is the camera's own target: its
// targetTexture, or null for the screen. Effects between run on temporary
// render textures of the camera's size; they must not keep them.
class IImageEffect {
public:
    virtual ~IImageEffect() = default;
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};   // unit length
};

class Camera : public Component {
public:
    // Designer data ---------------------------------------------------------
    float fieldOfView = 60.0f;              // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float depth = 0.0f;                     // render order, lowest first
    int cullingMask = -1;                   // layer bits (all)
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    glm::vec4 viewportRect{0.0f, 0.0f, 1.0f, 1.0f};   // x, y, width, height in 0..1
    bool orthographic = false;
    float orthographicSize = 5.0f;
    DepthTextureMode depthTextureMode = DepthTextureMode::None;
    // Cameras with the same non-zero view group that differ only in position, rotation and
    // projection are drawn together in one pass (Renderer::CreateViewGroup); 0: on its own.
    int viewGroup = 0;

    static void RegisterType(TypeBuilder<Camera>& t);

    // The render texture drawn into, or null for the screen.
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return targetTexture; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> value) { targetTexture = std::move(value); }

    // Custom projection: used instead of the computed one until reset.
    void SetProjectionMatrix(const glm::mat4& m) { customProjection = m; hasCustomProjection = true; }
    void ResetProjectionMatrix() { hasCustomProjection = false; }
    bool HasCustomProjection() const { return hasCustomProjection; }

    glm::mat4 ProjectionMatrix() const;     // custom, orthographic or perspective
    glm::mat4 WorldToCameraMatrix() const;  // view matrix (scale of the transform ignored)
    glm::mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * WorldToCameraMatrix(); }
    float Aspect() const;                   // pixel width / height of the viewport

    // The viewport in pixels of the target: x, y from the bottom-left, width, height.
    glm::ivec4 PixelRect() const;
    int TargetWidth() const;                // the target's size (screen or texture)
    int TargetHeight() const;

    // Screen points are pixels of the target from the bottom-left; z is the distance ahead.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    Ray ScreenPointToRay(const glm::vec2& screen) const;

    // The depth texture of the last frame when depthTextureMode is Depth, else null.
    // Materials also see it as the global texture "_CameraDepthTexture" while later cameras draw,
    // with "_CameraDepthParams" = (nearClip, farClip, 0, 0) of the camera that wrote it.
    std::shared_ptr<Texture> DepthTexture() const;

    // Renders this camera now, outside the frame's order (share cards, warm-up).
    void Render();

    Event<Camera*> onPostRender;            // after the component callbacks of step 4

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Renderer;
    std::shared_ptr<RenderTexture> targetTexture;
    std::shared_ptr<RenderTexture> depthTarget;   // with depthTextureMode: drawn into, then copied out
    glm::mat4 customProjection{1.0f};
    bool hasCustomProjection = false;
    uint64_t enableOrder = 0;
    uint64_t drawnInFrame = 0;                    // the renderer's frame that drew it (as part of a group)
};

} // namespace kvx
