/*
 * Draws a frame: the world's render event calls RenderFrame, which publishes the lighting, fog,
 * curve and time globals, sorts the cameras and draws each active one alone or together with its
 * view group. For each camera or group the registered mesh renderers are culled and sorted into
 * one draw list, drawn, and followed by post-render callbacks and image effects; overlays come
 * last. A null target means the screen, which CaptureScreen redirects to a texture for one extra
 * frame. The draw list and the effect and group lists are members reused from camera to camera, so
 * their contents hold just for the step that filled them.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/curved_world.h"
#include "engine/render/gl_internal.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_context.h"
#include "engine/render/texture_layers.h"

namespace kvx {

namespace {

struct Ids {
    int lightDir = Shader::PropertyToId("_LightDir");
    int lightColor = Shader::PropertyToId("_LightColor");
    int ambient = Shader::PropertyToId("_AmbientColor");
    int fogColor = Shader::PropertyToId("_FogColor");
    int fogParams = Shader::PropertyToId("_FogParams");
    int curvePivot = Shader::PropertyToId("_CurvePivot");
    int curveAmount = Shader::PropertyToId("_CurveAmount");
    int time = Shader::PropertyToId("_Time");
    int invViewProj = Shader::PropertyToId("_InvViewProj");
    int mainTex = Shader::PropertyToId("_MainTex");
    int depthTex = Shader::PropertyToId("_CameraDepthTexture");
    int depthParams = Shader::PropertyToId("_CameraDepthParams");
};
// Built on first use rather than at static initialisation, so Shader::PropertyToId does not run
// before main on its account.
const Ids& PropertyIds() {
    static const Ids ids;
    return ids;
}

} // namespace

// Six planes stored as normal plus offset; a point p is inside a plane when dot(n, p) + w is not
// negative. The normals are not unit length.
struct Frustum {
    glm::vec4 planes[6];
};

namespace {

// glm indexes by column first, so r0 to r3 gather the rows of the matrix. Each plane is one side
// of the clip test -w <= x, y, z <= w: for the left side, x >= -w becomes (r3 + r0) . p >= 0.
Frustum ExtractFrustum(const glm::mat4& m) {
    Frustum f;
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    return f;
}

// Compares the centre's signed distance with the box's reach along the plane normal. For the plane
// x >= -1 and a box at x = -3 with extent 1, d is -2 and r is 1; the sum is -1, so the box is
// outside. Both terms scale with the normal's length, so the planes need no normalising. A box
// near a frustum corner can pass while being out of view, which costs a draw but loses nothing
// visible.
bool Touches(const Frustum& f, const Bounds& b) {
    for (const glm::vec4& p : f.planes) {
        glm::vec3 n(p);
        float d = glm::dot(n, b.center) + p.w;
        float r = glm::dot(glm::abs(n), b.extents);
        if (d + r < 0.0f) return false;
    }
    return true;
}

void SetMatrices(const glm::mat4& view, const glm::mat4& proj, const glm::vec3& cameraPos) {
    gl::FrameMatrices& fm = gl::Matrices();
    const glm::mat4 vp = proj * view;
    std::copy_n(glm::value_ptr(view), 16, fm.view);
    std::copy_n(glm::value_ptr(proj), 16, fm.proj);
    std::copy_n(glm::value_ptr(vp), 16, fm.viewProj);
    fm.cameraPos[0] = cameraPos.x;
    fm.cameraPos[1] = cameraPos.y;
    fm.cameraPos[2] = cameraPos.z;
    ++fm.stamp;
}

bool IsTransparentQueue(int queue) { return queue > RenderQueue::TransparentThreshold; }

} // namespace

// Without a world at this point nothing is hooked up, and frames are drawn just when RenderFrame
// is called directly. The reserved capacities spare the first frames repeated growth.
Renderer::Renderer() {
    world = World::TryGet();
    if (world) renderHook = world->render.Add([this] { RenderFrame(); });
    renderers.reserve(256);
    cameras.reserve(8);
    sortedCameras.reserve(8);
    drawList.reserve(1024);
    effectScratch.reserve(8);
}

Renderer::~Renderer() {
    if (world && renderHook) world->render.Remove(renderHook);
}

// The blit material and quad mesh are dropped so that they are made anew, on first use, under the
// new context.
void Renderer::SetContext(RenderContext* c) {
    context = c;
    blitMaterial.reset();
    quadMesh.reset();
    if (skyboxMaterial && !c) skyboxMaterial.reset();
}

int Renderer::ScreenWidth() const {
    if (screenOverride) return screenOverride->Width();
    return context ? context->Width() : 0;
}

int Renderer::ScreenHeight() const {
    if (screenOverride) return screenOverride->Height();
    return context ? context->Height() : 0;
}

// The slot kept in the renderer makes adding and removing constant time. It is believed only if
// the list really holds this renderer there, so a second add changes nothing.
void Renderer::AddRenderer(MeshRenderer* r) {
    const int32_t at = r->rendererSlot;
    if (at >= 0 && static_cast<size_t>(at) < renderers.size() && renderers[static_cast<size_t>(at)] == r) return;
    r->rendererSlot = static_cast<int32_t>(renderers.size());
    renderers.push_back(r);
}

// Leaves a null in the list instead of shifting the others, whose slots would all become wrong.
// CompactRenderers closes the gaps before the next walk over the list.
void Renderer::RemoveRenderer(MeshRenderer* r) {
    const int32_t at = r->rendererSlot;
    r->rendererSlot = -1;
    if (at < 0 || static_cast<size_t>(at) >= renderers.size() || renderers[static_cast<size_t>(at)] != r) return;
    renderers[static_cast<size_t>(at)] = nullptr;
    ++removedRenderers;
}

// Keeps the order while closing gaps and rewrites the slots to match: A, null, C becomes A, C with
// C's slot going from 2 to 1.
void Renderer::CompactRenderers() {
    if (removedRenderers == 0) return;
    size_t kept = 0;
    for (MeshRenderer* r : renderers) {
        if (!r) continue;
        r->rendererSlot = static_cast<int32_t>(kept);
        renderers[kept++] = r;
    }
    renderers.resize(kept);
    removedRenderers = 0;
}

// The counter gives each added camera a higher enableOrder than those before it, which settles the
// drawing order among cameras of equal depth. Adding a camera that is already listed keeps its old
// order.
void Renderer::AddCamera(Camera* c) {
    if (std::find(cameras.begin(), cameras.end(), c) != cameras.end()) return;
    c->enableOrder = ++enableCounter;
    cameras.push_back(c);
}

// Also erased from the sorted copy, because a callback may remove a camera while RenderFrame is
// walking that list.
void Renderer::RemoveCamera(Camera* c) {
    std::erase(cameras, c);
    std::erase(sortedCameras, c);
}

void Renderer::SetCurvedWorld(CurvedWorld* c) { curvedWorld = c; }

// Clears just its own registration, so a curved world that goes away after another has replaced it
// does not switch off the newer one.
void Renderer::ClearCurvedWorld(CurvedWorld* c) {
    if (curvedWorld == c) curvedWorld = nullptr;
}

void Renderer::PublishGlobals() {
    const Ids& ids = PropertyIds();
    const SceneLighting& l = lighting;
    // Normalising a zero vector would give NaN in the shaders, so a direction shorter than 1e-6
    // falls back to straight down.
    glm::vec3 dir = glm::length(l.lightDirection) > 1e-6f ? glm::normalize(l.lightDirection) : glm::vec3(0, -1, 0);
    Material::SetGlobalVector(ids.lightDir, glm::vec4(dir, 0.0f));
    Material::SetGlobalVector(ids.lightColor, l.lightColor.ToVec4());
    Material::SetGlobalVector(ids.ambient, l.ambientColor.ToVec4());
    Material::SetGlobalVector(ids.fogColor, l.fogColor.ToVec4());
    // The fog mode travels as a float in w, next to density, start and end.
    Material::SetGlobalVector(ids.fogParams, {l.fogDensity, l.fogStart, l.fogEnd, float(int(l.fogMode))});
    if (curvedWorld && curvedWorld->IsActiveAndEnabled()) {
        Material::SetGlobalVector(ids.curvePivot, glm::vec4(curvedWorld->PivotPosition(), 1.0f));
        Material::SetGlobalVector(ids.curveAmount, glm::vec4(curvedWorld->curvature, 0.0f, 0.0f));
    } else {
        // Globals keep their last value, so zeros are written to flatten a curve that has been
        // switched off.
        Material::SetGlobalVector(ids.curvePivot, glm::vec4(0.0f));
        Material::SetGlobalVector(ids.curveAmount, glm::vec4(0.0f));
    }
    float t = world ? float(world->time.time) : 0.0f;
    // Time at normal, half and double speed: at 10 seconds this is 10, 5, 20.
    Material::SetGlobalVector(ids.time, {t, t * 0.5f, t * 2.0f, 0.0f});
}

namespace {
constexpr Color kNoCameraColor{0.06f, 0.04f, 0.12f, 1.0f};
}

// Does nothing without a context. An extra call, as CaptureScreen makes, is a full frame of its
// own with its own frame number, statistics and overlay event.
void Renderer::RenderFrame() {
    if (!context) return;
    const auto start = std::chrono::steady_clock::now();
    stats = {};
    PublishGlobals();
    sortedCameras.clear();
    for (Camera* c : cameras) sortedCameras.push_back(c);
    // (depth, enable order) is a total order, so an in-place sort is stable enough and allocates nothing.
    std::sort(sortedCameras.begin(), sortedCameras.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->enableOrder < b->enableOrder;
    });
    bool anyCamera = false;
    // A new number outdates the drawnInFrame marks of the previous frame; within this one they
    // make the loop pass over cameras already drawn with a group.
    ++frameCounter;
    // Walks by index and reads the size anew, since callbacks run from here can shrink the list
    // through RemoveCamera.
    for (size_t i = 0; i < sortedCameras.size(); ++i) {
        Camera* c = sortedCameras[i];
        if (!c->IsActiveAndEnabled() || c->drawnInFrame == frameCounter) continue;
        anyCamera = true;
        // RenderViewGroup returns false when no group could be drawn, and the camera then takes
        // the ordinary path below.
        if (c->viewGroup != 0 && viewGroupsEnabled && RenderViewGroup(i)) continue;
        RenderCamera(*c);
    }
    // Cameras may have left a texture bound, so the screen and its full viewport are set again for
    // the clear below and for the overlays.
    BindTarget(nullptr);
    glViewport(0, 0, ScreenWidth(), ScreenHeight());
    if (!anyCamera) {
        // Nothing drew the screen: show the night colour rather than whatever the
        // buffer held (a menu without a 3D camera, or a scene still loading).
        glDisable(GL_SCISSOR_TEST);
        glClearColor(kNoCameraColor.r, kNoCameraColor.g, kNoCameraColor.b, 1.0f);
        glClearDepth(1.0);
        // glClear leaves depth alone while depth writes are off. This changes the GL state behind
        // the cache's back, hence the invalidation after the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (context) context->InvalidateStateCache();
    }
    onOverlay.Raise();
    const auto end = std::chrono::steady_clock::now();
    // Time spent on the CPU including the overlays; the GPU may still be working. lastStats takes
    // the finished numbers, while stats is still counting during a frame.
    stats.cpuMs = std::chrono::duration<double, std::milli>(end - start).count();
    lastStats = stats;
}

uint32_t Renderer::ScreenFramebufferForDrawing() {
    if (screenOverride) {
        screenOverride->MarkDirty();
        return screenOverride->NativeFramebuffer();
    }
    return context ? context->ScreenFramebuffer() : 0;
}

// Null falls to the capture target if one is set, then to the context's screen. The framebuffer is
// fetched before it is bound because making it binds framebuffer 0. Targets are marked dirty here
// so that multisampled ones are resolved before they are next sampled.
void Renderer::BindTarget(RenderTexture* target) {
    uint32_t fb = 0;
    if (target) {
        fb = target->NativeFramebuffer();
        target->MarkDirty();
    } else if (screenOverride) {
        fb = screenOverride->NativeFramebuffer();
        screenOverride->MarkDirty();
    } else if (context) {
        fb = context->ScreenFramebuffer();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
}

// Effects run in the order of the components on the camera's object. The list is shared, so the
// next camera's call replaces it.
void Renderer::CollectImageEffects(Camera& camera) {
    effectScratch.clear();
    SceneObject* owner = camera.Owner();
    for (size_t i = 0; owner && i < owner->Components().size(); ++i) {
        Component* c = owner->Components()[i].get();
        if (c != &camera && c->IsActiveAndEnabled() && dynamic_cast<IImageEffect*>(c)) effectScratch.push_back(c);
    }
}

// Runs with the camera's target bound and its matrices set, so a component can draw over the
// scene. The component count is read on each pass, as a callback may add components.
void Renderer::PostRender(Camera& camera) {
    SceneObject* owner = camera.Owner();
    for (size_t i = 0; owner && i < owner->Components().size(); ++i) {
        Component* c = owner->Components()[i].get();
        if (c->IsActiveAndEnabled()) c->OnPostRender(&camera);
    }
    camera.onPostRender.Raise(&camera);
}

// Passes the image from effect to effect, the last one writing to finalTarget (null for the
// screen). The chain state tells Blit to keep to the camera's rectangle when it writes there; the
// old values are saved and put back so that chains can nest.
void Renderer::RunEffectChain(RenderTexture* image, RenderTexture* finalTarget, const glm::ivec4& rect) {
    const bool wasInChain = inEffectChain;
    RenderTexture* const wasFinal = chainFinalTarget;
    const glm::ivec4 wasRect = chainFinalRect;
    inEffectChain = true;
    chainFinalTarget = finalTarget;
    chainFinalRect = rect;
    if (effectScratch.empty()) {
        // Reached with no effects when a camera wants its depth texture: the scene was drawn off
        // screen and still has to be copied to the target.
        Blit(image, finalTarget, nullptr);
    } else {
        // Effects may add components, so copy the list before running them.
        const size_t n = effectScratch.size();
        std::shared_ptr<RenderTexture> temps[2];
        RenderTexture* src = image;
        for (size_t i = 0; i < n; ++i) {
            auto* effect = dynamic_cast<IImageEffect*>(effectScratch[i]);
            RenderTexture* dst = finalTarget;
            if (i + 1 < n) {
                // Two temporaries take turns, so an effect does not read the texture it writes.
                // With four effects the path is image, temps[0], temps[1], temps[0], finalTarget;
                // with one effect no temporary is taken.
                auto& t = temps[i & 1];
                if (!t) t = RenderTexture::GetTemporary(rect.z, rect.w, 0, 1);
                dst = t.get();
            }
            if (effect) effect->OnRenderImage(src, dst);
            if (dst) dst->MarkDirty();
            src = dst;
        }
        for (auto& t : temps)
            if (t) RenderTexture::ReleaseTemporary(t);
    }
    inEffectChain = wasInChain;
    chainFinalTarget = wasFinal;
    chainFinalRect = wasRect;
}

// Without effects or a depth texture the scene goes straight to the target; otherwise it is drawn
// to an intermediate texture that the effects then read. The previous current camera is restored
// at the end, so a camera may be rendered from inside another's callback.
void Renderer::RenderCamera(Camera& camera) {
    if (!context || !camera.GetTransform()) return;
    const glm::ivec4 rect = camera.PixelRect();
    if (rect.z <= 0 || rect.w <= 0) return;
    Camera* previous = currentCamera;
    currentCamera = &camera;
    ++stats.cameras;

    CollectImageEffects(camera);
    RenderTexture* finalTarget = camera.targetTexture.get();
    const bool depthMode = camera.depthTextureMode == DepthTextureMode::Depth;

    if (effectScratch.empty() && !depthMode) {
        BindTarget(finalTarget);
        DrawCameraScene(camera, 0, rect);
        PostRender(camera);
    } else {
        std::shared_ptr<RenderTexture> inter;
        if (depthMode) {
            // This target stays with the camera between frames and is made again when the size of
            // the camera's rectangle changes. Unlike the intermediate below it does not come from
            // the pool and is not given back.
            if (!camera.depthTarget || camera.depthTarget->Width() != rect.z || camera.depthTarget->Height() != rect.w) {
                RenderTextureDesc d;
                d.width = rect.z;
                d.height = rect.w;
                d.depthBits = 24;
                d.depthAsTexture = true;
                camera.depthTarget = RenderTexture::Make(d);
                camera.depthTarget->SetName("CameraDepth");
            }
            inter = camera.depthTarget;
        } else {
            // The sample count follows the final target, so going through effects does not lose
            // its antialiasing. For the screen it is 1.
            inter = RenderTexture::GetTemporary(rect.z, rect.w, 24, finalTarget ? finalTarget->AntiAliasing() : 1);
        }
        // A camera that keeps what is already there (clearing depth only, or nothing) draws
        // over the image earlier cameras left in its target, so its effects see that image too.
        if (camera.clearFlags == CameraClearFlags::Depth || camera.clearFlags == CameraClearFlags::Nothing)
            CopyTargetInto(finalTarget, rect, inter.get());
        BindTarget(inter.get());
        // The intermediate is just as large as the camera's rectangle, so drawing starts at its
        // corner: {100, 50, 640, 360} on the target becomes {0, 0, 640, 360} here.
        DrawCameraScene(camera, 0, {0, 0, rect.z, rect.w});
        if (depthMode) {
            // The depth and the clip planes it was written with, so a later pass can make distances of it.
            Material::SetGlobalTexture(PropertyIds().depthTex, inter->DepthTexture());
            Material::SetGlobalVector(PropertyIds().depthParams, {camera.nearClip, camera.farClip, 0.0f, 0.0f});
        }
        // Before the effects, so that whatever the callbacks draw is processed along with the
        // scene.
        PostRender(camera);
        RunEffectChain(inter.get(), finalTarget, rect);
        if (!depthMode) RenderTexture::ReleaseTemporary(inter);
    }
    currentCamera = previous;
}

void Renderer::ClearTarget(const Camera& camera, const glm::ivec4& rect) {
    // Clear inside the viewport only (every layer of a layered target at once).
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor, so this is what protects other cameras'
    // parts of the target.
    glScissor(rect.x, rect.y, rect.z, rect.w);
    // Depth writes may be off after a transparent material, and the depth clear would then do
    // nothing. The state cache is told of the change.
    glDepthMask(GL_TRUE);
    gl::Cache().zwrite = 1;
    const Color bg = camera.backgroundColor;
    switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor:
        glClearColor(bg.r, bg.g, bg.b, bg.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
    }
    glDisable(GL_SCISSOR_TEST);
}

// Sorts by key first. At equal keys transparent items go far to near, as blending needs, and
// opaque ones near to far, so that hidden pixels fail the depth test early. Items equal in
// distance too, such as submeshes of one renderer, are grouped by material. Equal keys mean equal
// queues, so testing a alone is enough.
bool Renderer::DrawsBefore(const DrawItem& a, const DrawItem& b) {
    if (a.key != b.key) return a.key < b.key;
    const bool transparent = (a.key >> 48) > uint64_t(RenderQueue::TransparentThreshold + 0x8000);
    if (a.distance != b.distance) return transparent ? a.distance > b.distance : a.distance < b.distance;
    return a.material < b.material;
}

// Fills drawList with the submeshes seen by at least one of count frusta, recording in a bit mask
// which ones see them. A single camera passes one frustum. The items hold raw pointers, so the
// list must be drawn before renderers or materials change.
void Renderer::CollectDrawList(const Frustum* frusta, int count, uint32_t mask, const glm::vec3& eye) {
    drawList.clear();
    // Has to come first: the loop below uses the pointers without a null test.
    CompactRenderers();
    for (MeshRenderer* r : renderers) {
        const std::shared_ptr<Mesh>& mesh = r->GetMesh();
        const auto& mats = r->SharedMaterials();
        if (!mesh || mats.empty() || mesh->Indices().empty()) continue;
        const int layer = r->Owner() ? r->Owner()->Layer() : 0;
        // The range test also keeps the shift below 32 bits, beyond which it would be undefined.
        if (layer < 0 || layer >= 32 || !(mask & (1u << uint32_t(layer)))) continue;
        const Bounds b = r->WorldBounds();
        // Bit k stands for frustum k: a box seen by the first and third gets 1 | 4 = 5.
        uint32_t views = 0;
        for (int k = 0; k < count; ++k)
            if (Touches(frusta[k], b)) views |= 1u << uint32_t(k);
        if (!views) {
            ++stats.culledRenderers;
            continue;
        }
        ++stats.visibleRenderers;
        const float distance = glm::length(b.center - eye);
        const auto& subs = mesh->SubMeshes();
        for (uint32_t s = 0; s < subs.size(); ++s) {
            // Submeshes beyond the last material reuse it: three submeshes with two materials get
            // materials 0, 1 and 1.
            const Material* m = mats[std::min<size_t>(s, mats.size() - 1)].get();
            if (!m || subs[s].indexCount == 0) continue;
            const int queue = m->RenderQueue();
            // The key holds the queue in bits 48 to 63 and, for transparent items, the sorting
            // layer in bits 32 to 47 and the order in the low 32. The offsets make signed values
            // sort correctly as unsigned: layer -1 becomes 0x7fff, just below 0x8000 for layer 0,
            // and order -1 becomes 0x7fffffff, just below 0x80000000 for order 0.
            uint64_t key = (uint64_t(uint32_t(queue + 0x8000) & 0xffffu) << 48);
            if (IsTransparentQueue(queue))
                key |= (uint64_t(uint32_t(r->sortingLayer + 0x8000) & 0xffffu) << 32) |
                       uint64_t(uint32_t(r->sortingOrder) ^ 0x80000000u);
            drawList.push_back({key, distance, r, m, s, views});
        }
    }
    std::sort(drawList.begin(), drawList.end(), DrawsBefore);
}

// Expects the target to be bound already. Clears the rectangle, draws the sky, then the sorted
// list over it.
void Renderer::DrawCameraScene(Camera& camera, uint32_t, const glm::ivec4& rect) {
    glViewport(rect.x, rect.y, rect.z, rect.w);
    currentView = camera.WorldToCameraMatrix();
    currentProj = camera.ProjectionMatrix();
    currentCameraPos = camera.GetTransform()->Position();
    SetMatrices(currentView, currentProj, currentCameraPos);
    ClearTarget(camera, rect);
    const glm::mat4 vp = currentProj * currentView;
    if (camera.clearFlags == CameraClearFlags::Skybox) {
        if (!skyboxMaterial) skyboxMaterial = Material::Make("Kovalux/Skybox");
        // Set before the draw, as the sky's shader needs it to get from a point on the screen back
        // to a direction in the world.
        Material::SetGlobalMatrix(PropertyIds().invViewProj, glm::inverse(vp));
        DrawFullscreenQuad(*skyboxMaterial);
    }

    // Collect what this camera sees.
    const Frustum frustum = ExtractFrustum(vp);
    CollectDrawList(&frustum, 1, uint32_t(camera.cullingMask), currentCameraPos);

    for (const DrawItem& item : drawList) {
        Mesh& mesh = *item.renderer->GetMesh();
        const Shader* s = item.material->Bind();
        if (!s) continue;
        mesh.Bind();
        // glUniform writes to the program in use, so this has to follow the material's Bind.
        if (int l = s->BuiltinLocation(Shader::kObjectToWorld); l >= 0)
            glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(item.renderer->GetTransform()->LocalToWorld()));
        const SubMesh& sub = mesh.SubMeshes()[item.subMesh];
        // The last argument is a byte offset into the bound index buffer: a submesh starting at
        // index 6 begins at byte 24.
        glDrawElements(GL_TRIANGLES, GLsizei(sub.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(sub.indexStart) * sizeof(uint32_t)));
        CountDraw(sub.indexCount / 3);
    }
}

// View groups -------------------------------------------------------------------------

bool Renderer::ViewGroupsSupported() const {
    if (!context || !gl::SupportsTextureViews()) return false;
    return viewRoute != int(gl::ViewRoute::VertexLayer) || gl::SupportsVertexLayer();
}

// Negative values are clamped to 0, so after this call the route is no longer picked
// automatically.
void Renderer::SetViewGroupRoute(int route) {
    viewRoute = std::clamp(route, 0, gl::kViewRouteCount - 1);
}

// Asks for the variant of each shader in use and ignores the result, so that the variants are made
// here rather than at their first draw.
void Renderer::PrepareViewGroupShaders() {
    if (!context) return;
    if (viewRoute < 0) viewRoute = gl::SupportsVertexLayer() ? int(gl::ViewRoute::VertexLayer) : int(gl::ViewRoute::GeometryLayer);
    CompactRenderers();
    for (MeshRenderer* r : renderers)
        for (const auto& m : r->SharedMaterials())
            if (m && m->GetShader()) m->GetShader()->ViewGroupVariant(viewRoute);
    if (!skyboxMaterial) skyboxMaterial = Material::Make("Kovalux/Skybox");
    if (skyboxMaterial->GetShader()) skyboxMaterial->GetShader()->ViewGroupVariant(viewRoute);
}

// Called with the lead as both arguments it tests whether the lead itself can be in a group. Other
// members must agree with the lead on everything that is done once for all views: the clear, the
// culling mask, the rectangle and the place in the camera order. Each needs a target of its own,
// as the views go to separate layers.
bool Renderer::GroupMemberFits(const Camera& lead, const Camera& c) const {
    const RenderTexture* t = c.targetTexture.get();
    const RenderTexture* lt = lead.targetTexture.get();
    if (!t || !lt || !c.GetTransform() || c.depthTextureMode != DepthTextureMode::None) return false;
    if (t->AntiAliasing() > 1 || t->Desc().depthAsTexture) return false;
    if (&c == &lead) return true;
    if (t == lt || t->Width() != lt->Width() || t->Height() != lt->Height()) return false;
    return c.depth == lead.depth && c.cullingMask == lead.cullingMask && c.clearFlags == lead.clearFlags &&
           c.backgroundColor.ToVec4() == lead.backgroundColor.ToVec4() && c.PixelRect() == lead.PixelRect();
}

// Draws the lead and its fitting group members in one pass. Returns false before anything is drawn
// if that is not possible, so the caller can render the lead alone.
bool Renderer::RenderViewGroup(size_t first) {
    Camera& lead = *sortedCameras[first];
    if (!ViewGroupsSupported() || !GroupMemberFits(lead, lead)) return false;
    groupScratch.clear();
    groupScratch.push_back(&lead);
    // Searching after the lead is enough, as RenderFrame has been past the earlier cameras.
    // Members beyond the view limit stay unmarked, and the frame loop may start another group with
    // them.
    for (size_t j = first + 1; j < sortedCameras.size() && groupScratch.size() < size_t(gl::kMaxGroupViews); ++j) {
        Camera* c = sortedCameras[j];
        if (c->viewGroup == lead.viewGroup && c->IsActiveAndEnabled() && c->drawnInFrame != frameCounter &&
            GroupMemberFits(lead, *c) &&
            std::find(groupScratch.begin(), groupScratch.end(), c) == groupScratch.end())
            groupScratch.push_back(c);
    }
    const glm::ivec4 rect = lead.PixelRect();
    // The targets are attached last, after the cheaper tests, because attaching can throw away
    // their old contents.
    if (groupScratch.size() < 2 || rect.z <= 0 || rect.w <= 0 || !AttachGroupTargets()) return false;
    Camera* previous = currentCamera;
    currentCamera = &lead;
    DrawViewGroup(rect);
    ++stats.viewGroups;
    stats.cameras += int(groupScratch.size());

    // Each camera's own steps, with its target (now holding its view) bound.
    for (Camera* c : groupScratch) {
        // Marks the camera as done, so RenderFrame skips it when it reaches it.
        c->drawnInFrame = frameCounter;
        currentCamera = c;
        currentView = c->WorldToCameraMatrix();
        currentProj = c->ProjectionMatrix();
        currentCameraPos = c->GetTransform()->Position();
        // The group pass left no single camera's matrices in place, so each camera's own are set
        // before its callbacks and effects draw.
        SetMatrices(currentView, currentProj, currentCameraPos);
        RenderTexture* target = c->targetTexture.get();
        CollectImageEffects(*c);
        if (effectScratch.empty()) {
            BindTarget(target);
            glViewport(rect.x, rect.y, rect.z, rect.w);
            PostRender(*c);
        } else {
            auto inter = RenderTexture::GetTemporary(rect.z, rect.w, 24, 1);
            // The view is already in the target, which the last effect writes to, so the effects
            // read from a copy.
            CopyTargetInto(target, rect, inter.get());
            BindTarget(inter.get());
            glViewport(0, 0, rect.z, rect.w);
            PostRender(*c);
            RunEffectChain(inter.get(), target, rect);
            RenderTexture::ReleaseTemporary(inter);
        }
    }
    currentCamera = previous;
    return true;
}

// Keeps the present arrangement if the targets already sit on different layers of one array, the
// usual case from the second frame on. Otherwise a new array is made and each target attached to
// it.
bool Renderer::AttachGroupTargets() {
    const TextureLayers* shared = groupScratch[0]->targetTexture->AttachedLayers();
    uint32_t used = 0;
    bool together = shared != nullptr;
    for (Camera* c : groupScratch) {
        const RenderTexture* t = c->targetTexture.get();
        // One bit per layer finds duplicates: layers 0 and 2 give 1 and 4, and a second target on
        // layer 2 meets a bit already in used.
        const uint32_t bit = t->AttachedLayer() >= 0 ? 1u << uint32_t(t->AttachedLayer()) : 0u;
        if (t->AttachedLayers() != shared || (used & bit)) together = false;
        used |= bit;
    }
    if (!together) {
        // New textures, or a new arrangement: one array for them all (their old contents go).
        const RenderTexture& t0 = *groupScratch[0]->targetTexture;
        auto storage = TextureLayers::Make(t0.Width(), t0.Height(), int(groupScratch.size()));
        if (!storage) return false;
        for (size_t k = 0; k < groupScratch.size(); ++k)
            if (!groupScratch[k]->targetTexture->AttachToLayer(storage, int(k))) return false;
        PrepareViewGroupShaders();
    }
    gl::ViewMatrices& views = gl::Views();
    views.count = int(groupScratch.size());
    // View k need not be on layer k: a camera order that has changed since attaching may give
    // layers 2 and 0 for views 0 and 1.
    for (size_t k = 0; k < groupScratch.size(); ++k) views.layer[k] = groupScratch[k]->targetTexture->AttachedLayer();
    groupFramebuffer = groupScratch[0]->targetTexture->AttachedLayers()->Framebuffer();
    return true;
}

// Draws the scene for all views of groupScratch with instancing, one instance for each view. The
// matrices of every view are put in gl::Views first, and the shader variant picks its own view and
// layer.
void Renderer::DrawViewGroup(const glm::ivec4& rect) {
    if (viewRoute < 0) viewRoute = gl::SupportsVertexLayer() ? int(gl::ViewRoute::VertexLayer) : int(gl::ViewRoute::GeometryLayer);
    const Camera& lead = *groupScratch[0];
    const int n = int(groupScratch.size());
    gl::ViewMatrices& views = gl::Views();
    Frustum frusta[gl::kMaxGroupViews];
    glm::mat4 viewProj[gl::kMaxGroupViews];
    glm::vec3 centre(0.0f);
    for (int k = 0; k < n; ++k) {
        const Camera& c = *groupScratch[size_t(k)];
        const glm::mat4 v = c.WorldToCameraMatrix(), p = c.ProjectionMatrix();
        const glm::vec3 pos = c.GetTransform()->Position();
        viewProj[k] = p * v;
        frusta[k] = ExtractFrustum(viewProj[k]);
        std::copy_n(glm::value_ptr(v), 16, views.view[k]);
        std::copy_n(glm::value_ptr(p), 16, views.proj[k]);
        std::copy_n(glm::value_ptr(glm::inverse(viewProj[k])), 16, views.invViewProj[k]);
        views.cameraPos[k][0] = pos.x;
        views.cameraPos[k][1] = pos.y;
        views.cameraPos[k][2] = pos.z;
        centre += pos;
    }
    // One draw list serves all views, so distances are measured from the mean position: cameras at
    // x = 0 and x = 10 sort from x = 5.
    centre /= float(n);
    glBindFramebuffer(GL_FRAMEBUFFER, groupFramebuffer);
    for (Camera* c : groupScratch) c->targetTexture->MarkDirty();
    glViewport(rect.x, rect.y, rect.z, rect.w);
    // The lead's clear settings hold for the whole group, as GroupMemberFits compared them, and
    // the layered framebuffer clears its layers together.
    ClearTarget(lead, rect);
    const int route = viewRoute;
    auto bindVariant = [route](const Material& m) -> const Shader* {
        const Shader* base = m.GetShader().get();
        if (base && !base->NativeProgram()) {
            m.Bind();   // made before the context: finds its shader now
            base = m.GetShader().get();
        }
        const Shader* variant = base ? base->ViewGroupVariant(route) : nullptr;
        return variant ? m.BindAs(variant) : nullptr;
    };
    // Draws the views from the lowest to the highest bit of the mask. Mask 6 (views 1 and 2) gives
    // firstView 1 and two instances; mask 9 gives four instances, including views 1 and 2, which
    // do not need them. The mask must not be zero, which CollectDrawList ensures by dropping
    // unseen renderers.
    auto drawInstanced = [&](const Shader* s, Mesh& mesh, const SubMesh& sub, const glm::mat4& objectToWorld, uint32_t mask) {
        const int firstView = std::countr_zero(mask), lastView = 31 - std::countl_zero(mask);
        mesh.Bind();
        if (int l = s->BuiltinLocation(Shader::kObjectToWorld); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(objectToWorld));
        // Instance numbers start at 0, so the shader is told which view the first one stands for.
        if (int l = s->BuiltinLocation(Shader::kViewBase); l >= 0) glUniform1i(l, firstView);
        const int instances = lastView - firstView + 1;
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sub.indexCount), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(uintptr_t(sub.indexStart) * sizeof(uint32_t)), instances);
        CountDraw(int64_t(sub.indexCount / 3) * instances);
    };

    if (lead.clearFlags == CameraClearFlags::Skybox) {
        // The sky's quad covers every view; each view reads its own inverse view-projection.
        if (!skyboxMaterial) skyboxMaterial = Material::Make("Kovalux/Skybox");
        Mesh& quad = QuadMesh();
        const glm::mat4 ortho = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        // The quad spans 0 to 1 in x and y, so each view temporarily gets the projection that
        // stretches this over the whole viewport.
        for (int k = 0; k < n; ++k) std::copy_n(glm::value_ptr(ortho), 16, views.viewProj[k]);
        ++gl::Matrices().stamp;
        if (const Shader* s = bindVariant(*skyboxMaterial))
            drawInstanced(s, quad, quad.SubMeshes()[0], glm::mat4(1.0f), (1u << uint32_t(n)) - 1u);
    }
    // The real matrices have to be back before any mesh is drawn.
    for (int k = 0; k < n; ++k) std::copy_n(glm::value_ptr(viewProj[k]), 16, views.viewProj[k]);
    ++gl::Matrices().stamp;

    CollectDrawList(frusta, n, uint32_t(lead.cullingMask), centre);
    for (const DrawItem& item : drawList) {
        const Shader* s = bindVariant(*item.material);
        if (!s) continue;
        Mesh& mesh = *item.renderer->GetMesh();
        drawInstanced(s, mesh, mesh.SubMeshes()[item.subMesh], item.renderer->GetTransform()->LocalToWorld(), item.viewMask);
    }
}

// Copies colour, not depth, from rect of the source (null for the screen) to the corner of the
// destination. It leaves framebuffer 0 bound, so callers bind their target afterwards.
void Renderer::CopyTargetInto(RenderTexture* from, const glm::ivec4& rect, RenderTexture* to) {
    const int fromSamples = from ? from->AntiAliasing() : 1;
    // Multisampled buffers copy only between equal rectangles.
    if ((fromSamples > 1 || to->AntiAliasing() > 1) && (rect.x != 0 || rect.y != 0)) return;
    const uint32_t into = to->NativeFramebuffer();   // first, as making it binds framebuffers
    BindTarget(from);
    // BindTarget has chosen between texture, capture target and screen; asking GL for the result
    // avoids repeating that choice.
    GLint fb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(fb));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    // A scissor left on would cut the blit.
    glDisable(GL_SCISSOR_TEST);
    // Corners, not sizes: a rect of {100, 50, 640, 360} reads from (100, 50) to (740, 410) and
    // writes from (0, 0) to (640, 360).
    glBlitFramebuffer(rect.x, rect.y, rect.x + rect.z, rect.y + rect.w, 0, 0, rect.z, rect.w, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::DrawFullscreenQuad(const Material& material) { DrawQuad(material, nullptr); }

// A unit square of two triangles, made on first use. Together with the 0 to 1 orthographic
// projection it covers the whole viewport.
Mesh& Renderer::QuadMesh() {
    if (!quadMesh) {
        quadMesh = Mesh::Make();
        quadMesh->SetName("FullscreenQuad");
        const glm::vec3 n(0, 0, 1);
        quadMesh->SetData({{{0, 0, 0}, n, {0, 0}, glm::vec4(1)},
                           {{1, 0, 0}, n, {1, 0}, glm::vec4(1)},
                           {{1, 1, 0}, n, {1, 1}, glm::vec4(1)},
                           {{0, 1, 0}, n, {0, 1}, glm::vec4(1)}},
                          {0, 1, 2, 0, 2, 3});
    }
    return *quadMesh;
}

// Draws into whatever framebuffer and viewport are current. A given texture takes the place of the
// material's _MainTex for this draw; if the shader has no such texture it is ignored.
void Renderer::DrawQuad(const Material& material, const Texture* mainTexOverride) {
    if (!context) return;
    Mesh& quad = QuadMesh();
    // The quad's own projection; the camera's matrices come back afterwards.
    const gl::FrameMatrices saved = gl::Matrices();
    SetMatrices(glm::mat4(1.0f), glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f), glm::vec3(0.0f));
    const Shader* s = material.Bind();
    if (s) {
        if (mainTexOverride) {
            if (const Shader::Uniform* u = s->FindUniform(PropertyIds().mainTex); u && u->textureUnit >= 0) {
                // Resolves a multisampled source. Resolve puts the draw framebuffer back, so the
                // target chosen by Blit stays bound.
                const_cast<Texture*>(mainTexOverride)->PrepareForSampling();
                glActiveTexture(GLenum(GL_TEXTURE0 + u->textureUnit));
                glBindTexture(GL_TEXTURE_2D, mainTexOverride->NativeHandle());
            }
            gl::Cache().material = nullptr;   // the material's own _MainTex must be bound again next time
        }
        quad.Bind();
        if (int l = s->BuiltinLocation(Shader::kObjectToWorld); l >= 0)
            glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(glm::mat4(1.0f)));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        CountDraw(2);
    }
    gl::Matrices() = saved;
    ++gl::Matrices().stamp;
}

// A null material copies the source, and a null dst is the screen. The framebuffer and viewport
// are restored, so it can be called in the middle of a camera's drawing.
void Renderer::Blit(Texture* src, RenderTexture* dst, const Material* material) {
    if (!context) return;
    if (!material) {
        if (!blitMaterial) blitMaterial = Material::Make("Hidden/Blit");
        material = blitMaterial.get();
    }
    GLint previousFb = 0;
    GLint previousViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFb);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    BindTarget(dst);
    // The final target of an effect chain may be shared by several cameras, so drawing is limited
    // to this camera's rectangle. Other targets are filled completely.
    if (inEffectChain && dst == chainFinalTarget) glViewport(chainFinalRect.x, chainFinalRect.y, chainFinalRect.z, chainFinalRect.w);
    else if (dst) glViewport(0, 0, dst->Width(), dst->Height());
    else glViewport(0, 0, ScreenWidth(), ScreenHeight());
    DrawQuad(*material, src);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFb));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

// Draws at once with the current target and matrices, without culling or sorting. A submesh index
// out of range draws nothing.
void Renderer::DrawMeshNow(Mesh& mesh, const glm::mat4& objectToWorld, const Material& material, int subMesh) {
    if (!context || subMesh < 0 || size_t(subMesh) >= mesh.SubMeshes().size()) return;
    const Shader* s = material.Bind();
    if (!s) return;
    mesh.Bind();
    if (int l = s->BuiltinLocation(Shader::kObjectToWorld); l >= 0)
        glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(objectToWorld));
    const SubMesh& sub = mesh.SubMeshes()[size_t(subMesh)];
    glDrawElements(GL_TRIANGLES, GLsizei(sub.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t(sub.indexStart) * sizeof(uint32_t)));
    CountDraw(sub.indexCount / 3);
}

// Renders an extra frame into a texture and reads it back. At superSize 2 a 1920 x 1080 screen
// gives 3840 x 2160 pixels.
bool Renderer::CaptureScreen(std::vector<uint8_t>* rgba, int* width, int* height, int superSize) {
    if (!context) {
        Log::Error("render: no render context to capture");
        return false;
    }
    superSize = std::clamp(superSize, 1, 16);
    const int w = context->Width() * superSize, h = context->Height() * superSize;
    auto target = RenderTexture::Make(w, h, 24, 1);
    if (!target->Create()) return false;
    // The extra frame would overwrite the last real frame's statistics, so they are kept and put
    // back.
    const RenderStats keep = lastStats;
    // While this is set, the screen size and the null target both refer to the texture. The
    // pointer does not own it and is cleared before the texture goes out of scope.
    screenOverride = target.get();
    RenderFrame();
    screenOverride = nullptr;
    lastStats = keep;
    glBindFramebuffer(GL_FRAMEBUFFER, context->ScreenFramebuffer());
    if (!target->ReadPixels(rgba)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

// Writes no file when the capture fails; the result is otherwise that of WritePng.
bool Renderer::CaptureScreenshot(const std::string& file, int superSize) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!CaptureScreen(&rgba, &w, &h, superSize)) return false;
    return WritePng(file, w, h, rgba.data());
}

} // namespace kvx
