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
struct Frustum;   // six planes, renderer.cpp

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
    int viewGroups = 0;          // view groups drawn in one pass (their cameras count in `cameras`)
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

    // View groups -------------------------------------------------------------
    // Cameras that see the same scene and differ only in position, rotation and projection
    // (the views of a multi-view rig) share a non-zero Camera::viewGroup and are drawn in one
    // pass: one culling walk (every renderer against every view's frustum), one sort (by
    // distance from the views' centre), one instanced draw per object with instance k going
    // to view k (only the views whose frustum the object touches). Each member's target
    // texture is attached to a layer of one texture array, so after the pass it holds that
    // member's view with no copy; post-render steps and image effects then run per camera.
    // Members are drawn at the place of the first one in the camera order; a group draws
    // together when 2 to 16 of its cameras agree in depth, cullingMask, clearFlags,
    // backgroundColor and pixel rect, have no depth-texture mode, and draw into render
    // textures of one size without multisampling or depth textures. Otherwise, and where
    // the context has no layered rendering, every camera draws on its own.
    int CreateViewGroup() { return ++viewGroupCounter; }   // a fresh id for Camera::viewGroup
    bool ViewGroupsSupported() const;                      // the context can draw groups in one pass
    void SetViewGroupsEnabled(bool on) { viewGroupsEnabled = on; }   // off: one pass per camera
    bool ViewGroupsEnabled() const { return viewGroupsEnabled; }
    // How an instance reaches its layer: 0 gl_Layer from the vertex shader (the default where
    // the context offers it), 1 a pass-through geometry shader (core GL 3.3).
    void SetViewGroupRoute(int route);
    int ViewGroupRoute() const { return viewRoute; }
    // Builds the group variants of every shader the enabled renderers and the sky draw with.
    // Runs by itself when a group's textures are first attached; a warm-up may call it sooner.
    void PrepareViewGroupShaders();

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
        uint32_t viewMask;       // the views (of a group) whose frustum the renderer touches; 1 for one camera
    };
    static bool DrawsBefore(const DrawItem& a, const DrawItem& b);   // the draw order of a list
    void PublishGlobals();
    void DrawCameraScene(Camera& camera, uint32_t framebuffer, const glm::ivec4& rect);
    void ClearTarget(const Camera& camera, const glm::ivec4& rect);
    // Fills drawList with what the frusta see (bit k of an item's mask: frustum k) and sorts it.
    void CollectDrawList(const Frustum* frusta, int count, uint32_t cullingMask, const glm::vec3& eye);
    void CollectImageEffects(Camera& camera);     // into effectScratch
    void PostRender(Camera& camera);
    // Runs effectScratch from `image` (drawn at the origin) into finalTarget's rect.
    void RunEffectChain(RenderTexture* image, RenderTexture* finalTarget, const glm::ivec4& rect);
    bool RenderViewGroup(size_t first);           // false: not drawable together; draw one by one
    bool GroupMemberFits(const Camera& lead, const Camera& camera) const;
    bool AttachGroupTargets();                    // groupScratch's textures onto one layered storage
    void DrawViewGroup(const glm::ivec4& rect);
    void BindTarget(RenderTexture* target);       // null: the screen (or capture target)
    // Copies the colour of rect of `from` (null: the screen) to the origin of `to`.
    void CopyTargetInto(RenderTexture* from, const glm::ivec4& rect, RenderTexture* to);
    void DrawQuad(const Material& material, const Texture* mainTexOverride);
    Mesh& QuadMesh();                             // (0,0)-(1,1) in XY, made on first use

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
    uint64_t frameCounter = 0;
    int viewGroupCounter = 0;
    bool viewGroupsEnabled = true;
    int viewRoute = -1;                           // -1: the best the context offers
    std::vector<Camera*> groupScratch;
    uint32_t groupFramebuffer = 0;
    RenderStats stats, lastStats;
    std::shared_ptr<Material> blitMaterial;
    std::shared_ptr<Mesh> quadMesh;               // (0,0)-(1,1) in XY
};

} // namespace kvx
