// Renderer: the world's drawing module. world.Module<Renderer>() makes it; it
// attaches to World::render and, once a RenderContext is set, draws each frame.
//
// Sections: frame | scene settings | full-screen passes | capture | stats | engine plumbing
//
// Per frame (World::render, after LateUpdate):
//   publish globals (light, fog, curved world, time) -> every enabled camera by
//   depth (camera.h) -> the overlay event (screen-space UI through Draw2D).
// Draw order inside a camera:
//   queue < 2500 (opaque): by render queue, then front to back by distance of
//     the bounds' centre, so early depth rejects hidden pixels;
//   queue >= 2500 (transparent): by render queue, sortingLayer, sortingOrder,
//     then back to front.
// Culling: the object's layer against the camera's cullingMask, then the world
// bounds against the camera's frustum. The draw list is reused, so a
// steady-state frame allocates nothing.
//
// Shader inputs the renderer provides (GLSL uniforms by name):
//   kvx_ObjectToWorld, kvx_MatrixVP, kvx_MatrixV, kvx_MatrixP, kvx_CameraPos (per draw)
//   _LightDir (xyz: direction the light travels), _LightColor, _AmbientColor,
//   _FogColor, _FogParams (x: density, y: start, z: end, w: mode 0 off 1 linear 2 exp2),
//   _CurvePivot, _CurveAmount, _Time (x: seconds) — as material globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"

namespace kvx {

class Camera;
class MeshRenderer;
class CurvedWorld;
class RenderContext;

enum class FogMode { Off = 0, Linear = 1, ExponentialSquared = 2 };

struct SceneLighting {
    glm::vec3 lightDirection{-0.3f, -1.0f, 0.5f};   // the way the light travels (normalised when used)
    Color lightColor{1.0f, 0.96f, 0.9f, 1.0f};
    Color ambientColor{0.35f, 0.35f, 0.4f, 1.0f};
    FogMode fogMode = FogMode::Off;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.02f;                        // exp2
    float fogStart = 10.0f;                          // linear
    float fogEnd = 100.0f;
};

struct RenderStats {
    int cameras = 0;             // cameras drawn
    int drawCalls = 0;           // GL draw calls: meshes, clears excluded, full-screen passes included
    int64_t triangles = 0;
    int visibleRenderers = 0;    // after culling, summed over cameras
    int culledRenderers = 0;
    double cpuMs = 0.0;          // time spent in the frame's render hook
};

class Renderer : public WorldModule {
public:
    Renderer();
    ~Renderer() override;

    // Frame ----------------------------------------------------------------
    void SetContext(RenderContext* context);         // null: draw nothing (--no-render)
    RenderContext* Context() const { return context; }
    void RenderFrame();                              // what the render hook runs; tests may call it
    void RenderCamera(Camera& camera);               // one camera now, with its post-render and effects
    int ScreenWidth() const;                         // the screen (or the capture's enlarged screen)
    int ScreenHeight() const;

    // Raised after all cameras with the screen bound and a full-screen viewport.
    Event<> onOverlay;

    // Scene settings ----------------------------------------------------------
    SceneLighting lighting;
    // Drawn for cameras that clear with Skybox; "Kovalux/Skybox" unless replaced.
    std::shared_ptr<Material> skyboxMaterial;

    // Full-screen passes ------------------------------------------------------
    // Copies src into dst (null: the screen) through the material ("Hidden/Blit" when
    // null), with src bound as "_MainTex". Covers the whole target.
    void Blit(Texture* src, RenderTexture* dst, const Material* material = nullptr);
    // One quad over the current viewport, corners (0,0)-(1,1) with the same texture
    // coordinates, under an orthographic projection: for post-render steps.
    void DrawFullscreenQuad(const Material& material);
    // Draws a mesh now with the camera being rendered (or the last one); for post-render steps.
    void DrawMeshNow(Mesh& mesh, const glm::mat4& objectToWorld, const Material& material, int subMesh = 0);

    // Capture -------------------------------------------------------------------
    // Renders every camera again at superSize times the screen size and writes a PNG.
    bool CaptureScreenshot(const std::string& file, int superSize = 1);
    // The same into memory: RGBA8 rows from the top. Allocates the vector.
    bool CaptureScreen(std::vector<uint8_t>* rgba, int* width, int* height, int superSize = 1);

    // Stats -----------------------------------------------------------------
    const RenderStats& Stats() const { return lastStats; }        // the last finished frame
    const RenderStats& CurrentStats() const { return stats; }     // so far in this frame

    // Engine plumbing: components register themselves -------------------------
    void AddRenderer(MeshRenderer* renderer);
    void RemoveRenderer(MeshRenderer* renderer);
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void SetCurvedWorld(CurvedWorld* controller);     // null: no bending
    void ClearCurvedWorld(CurvedWorld* controller);   // if it is the active one
    Camera* CurrentCamera() const { return currentCamera; }   // during a camera's render
    uint32_t ScreenFramebufferForDrawing();           // the screen's GL framebuffer, or the capture's
    size_t RendererCount() const { return renderers.size() - removedRenderers; }
    void CountDraw(int64_t triangles) { stats.drawCalls++; stats.triangles += triangles; }

private:
    struct DrawItem {
        uint64_t key;            // queue and sort fields packed; sorted ascending
        float distance;
        MeshRenderer* renderer;
        const Material* material;
        uint32_t subMesh;
    };
    void PublishGlobals();
    void DrawCameraScene(Camera& camera, uint32_t framebuffer, const glm::ivec4& rect);
    void RunImageEffects(Camera& camera);
    void BindTarget(RenderTexture* target);       // null: the screen (or capture target)
    // Copies the colour of rect of `from` (null: the screen) to the origin of `to`.
    void CopyTargetInto(RenderTexture* from, const glm::ivec4& rect, RenderTexture* to);
    void DrawQuad(const Material& material, const Texture* mainTexOverride);

    World* world = nullptr;
    EventHandle renderHook = 0;
    RenderContext* context = nullptr;
    // Each renderer knows its place, so leaving costs the same however many
    // there are; the holes are closed before the next frame draws.
    std::vector<MeshRenderer*> renderers;
    size_t removedRenderers = 0;
    void CompactRenderers();
    std::vector<Camera*> cameras;
    std::vector<Camera*> sortedCameras;
    std::vector<DrawItem> drawList;
    std::vector<Component*> effectScratch;
    CurvedWorld* curvedWorld = nullptr;
    Camera* currentCamera = nullptr;
    glm::mat4 currentView{1.0f}, currentProj{1.0f};
    glm::vec3 currentCameraPos{0.0f};
    RenderTexture* screenOverride = nullptr;      // capture: cameras aimed at the screen draw here
    bool inEffectChain = false;                   // image effects run: Blit to the final target uses its rect
    RenderTexture* chainFinalTarget = nullptr;
    glm::ivec4 chainFinalRect{0};
    uint64_t enableCounter = 0;
    RenderStats stats, lastStats;
    std::shared_ptr<Material> blitMaterial;
    std::shared_ptr<Mesh> quadMesh;               // (0,0)-(1,1) in XY
};

} // namespace kvx
