// Private to the render module's .cpp files: GL headers, the state cache and
// helpers the backends share. Never included by a public header.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "engine/render/shader.h"

namespace kvx {
class Texture;
}

namespace kvx::gl {

// Fixed-function state as last set, so repeated draws skip redundant calls.
// Invalidate() after anything else may have changed GL state (a new context).
struct StateCache {
    int blend = -1, zwrite = -1, ztest = -1, cull = -1;
    uint32_t program = 0;
    uint32_t vao = 0;
    const void* material = nullptr;   // the material whose values are uploaded
    uint64_t materialVersion = 0;
    uint64_t globalsVersion = 0;
    uint64_t cameraStamp = 0;
    void Invalidate() { *this = StateCache{}; }
};
StateCache& Cache();

void ApplyState(const ShaderState& state);
void UseProgram(uint32_t program);
void BindVertexArray(uint32_t vao);

// Vertex attribute slots shared by meshes, Draw2D and every shader.
constexpr int kAttribPosition = 0;
constexpr int kAttribNormal = 1;
constexpr int kAttribUv = 2;
constexpr int kAttribColor = 3;

// The camera matrices uploaded with each program bind (set by the renderer).
struct FrameMatrices {
    float view[16];
    float proj[16];
    float viewProj[16];
    float cameraPos[3];
    uint64_t stamp = 1;   // changes whenever the matrices change
};
FrameMatrices& Matrices();

// The views of a view group drawn together (renderer.h): what the group variants of the
// shaders read per view, indexed by the view. Uploaded with the material like the frame's
// matrices; bump Matrices().stamp after changing them.
constexpr int kMaxGroupViews = 16;
struct ViewMatrices {
    int count = 0;
    float viewProj[kMaxGroupViews][16];
    float view[kMaxGroupViews][16];
    float proj[kMaxGroupViews][16];
    float invViewProj[kMaxGroupViews][16];
    float cameraPos[kMaxGroupViews][3];
    int layer[kMaxGroupViews];          // the texture-array layer each view draws into
};
ViewMatrices& Views();

// Which way a group variant routes an instance to its view's layer.
enum class ViewRoute { VertexLayer = 0, GeometryLayer = 1 };
constexpr int kViewRouteCount = 2;
bool SupportsVertexLayer();             // gl_Layer from the vertex shader (an extension)
bool SupportsTextureViews();            // a render texture can be a layer of an array

bool HasContext();

// Per-context caches of other files, emptied before the context goes.
void ClearTextureBuiltins();
const kvx::Texture* WhiteTexture();   // the built-in white texture of the current context
void ClearMeshCache();        // a RenderContext is current: GL calls are allowed

} // namespace kvx::gl
