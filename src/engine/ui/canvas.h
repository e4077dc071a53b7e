// Canvas: the root of a tree of UI elements and how it maps to the screen.
//
// Render modes:
//   screenSpaceOverlay  drawn over everything after the cameras (Renderer::onOverlay)
//   screenSpaceCamera   drawn right after `worldCamera` renders, into its target
//                       texture (or the screen), sized to that target
// Scaling (the usual canvas scaler, kept on the canvas itself):
//   constantPixelSize    one canvas unit is `scaleFactor` pixels
//   scaleWithScreenSize  scale = 2 ^ lerp(log2(w / refW), log2(h / refH), matchWidthOrHeight)
// The scale is written to the canvas object's Transform local scale (x = y = z =
// scale) each UI pass, so code can read it there; the canvas's rect is the
// target size divided by the scale, centred on the canvas origin.
//
// Enabled root canvases draw in ascending sortingOrder (ties: the order they
// were enabled); the event system hits them in the opposite order. A canvas
// inside another canvas belongs to the outer one (it draws in the outer one's
// hierarchy order); disabling it hides its subtree and takes it out of hit
// tests.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Camera;
class RenderTexture;

enum class CanvasRenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1 };
enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class Canvas final : public Component {
public:
    // Designer data ---------------------------------------------------------
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;                       // screenSpaceCamera: the camera it follows
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;                      // constantPixelSize
    glm::vec2 referenceResolution{800.0f, 600.0f}; // scaleWithScreenSize
    float matchWidthOrHeight = 0.0f;               // 0: match width, 1: match height

    static void RegisterType(TypeBuilder<Canvas>& t);

    // The scale for a target of `pixels` with the given reference and match factor.
    static float ScaleForScreen(const glm::vec2& pixels, const glm::vec2& reference, float match);

    // State of the last UI pass ------------------------------------------------
    float ScaleFactor() const { return scale; }    // screen pixels per canvas unit
    glm::vec2 PixelSize() const { return pixels; } // the target's size in pixels
    glm::vec2 Size() const { return pixels / scale; }   // canvas units
    glm::vec2 CanvasToScreen(const glm::vec2& p) const;  // canvas space -> target pixels (y down)
    glm::vec2 ScreenToCanvas(const glm::vec2& s) const;
    bool IsRootCanvas() const;                     // no canvas above it
    // The pixel size this canvas draws at: the screen for overlays, the camera's target otherwise.
    glm::vec2 TargetPixelSize(const glm::vec2& screen) const;
    RenderTexture* TargetTexture() const;          // screenSpaceCamera with a texture target; else null

    // Sets the pixel size, recomputes the scale and writes it to the Transform.
    void UpdateScale(const glm::vec2& targetPixels);

    // Order among canvases of equal sortingOrder; set when enabled.
    uint64_t EnableOrder() const { return enableOrder; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void AttachCamera();
    void DetachCamera();
    glm::vec2 pixels{800.0f, 600.0f};
    float scale = 1.0f;
    uint64_t enableOrder = 0;
    Ref<Camera> attachedCamera;
    uint64_t cameraHook = 0;
};

} // namespace kvx
