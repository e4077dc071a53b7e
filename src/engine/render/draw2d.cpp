/*
 * Collects 2D quads and triangles in CPU lists and draws them in one go at End. Begin clears the
 * lists and the current texture, material and clip; the setters change that state, and each Add
 * call appends to the last batch or starts a new one if the state differs. Flush then uploads all
 * the geometry and issues one draw per batch, in the order added. Textures, materials and the
 * target are used only at End, so they must still be alive then.
 */
#include "engine/render/draw2d.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"
#include "engine/render/gl_internal.h"
#include "engine/render/material.h"
#include "engine/render/render_context.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"

namespace kvx {

namespace {

// Clamps and rounds each channel to a byte, red lowest: 0.5 becomes 128. On a little-endian
// machine the bytes lie in memory as r, g, b, a, the order the colour attribute reads.
uint32_t PackColor(const Color& c) {
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

bool SameClip(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

Draw2D::Draw2D() {
    // Room for 1024 quads, at 4 vertices and 6 indices each, before the lists grow.
    vertices.reserve(4096);
    indices.reserve(6144);
    batches.reserve(64);
}

Draw2D::~Draw2D() {
    // Without a context there is nothing GL could delete, so the names are just dropped.
    if (!gl::HasContext()) return;
    if (vao) {
        // Deleting the bound vertex array makes GL fall back to 0, so the cache must say 0 too;
        // otherwise it could match a later array that gets the same name.
        if (gl::Cache().vao == vao) gl::Cache().vao = 0;
        glDeleteVertexArrays(1, &vao);
    }
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
}

void Draw2D::Begin(int w, int h, RenderTexture* t) {
    width = w;
    height = h;
    target = t;
    begun = true;
    vertices.clear();
    indices.clear();
    batches.clear();
    texture = nullptr;
    material = nullptr;
    clipped = false;
}

void Draw2D::SetTexture(const Texture* t) { texture = t; }
void Draw2D::SetMaterial(const Material* m) { material = m; }
void Draw2D::SetClipRect(const Rect& r) {
    clip = r;
    clipped = true;
}
void Draw2D::ClearClipRect() { clipped = false; }

// Compares with the last batch only, since merging further back would change what is drawn on top:
// textures A, B, A give three batches. Call it before appending indices, because a new batch
// starts at the current end of the index list.
Draw2D::Batch& Draw2D::CurrentBatch() {
    if (!batches.empty()) {
        Batch& b = batches.back();
        // Clip rectangles matter only when clipping is on, so a leftover one doesn't split a
        // batch.
        if (b.texture == texture && b.material == material && b.clipped == clipped && (!clipped || SameClip(b.clip, clip)))
            return b;
    }
    batches.push_back({texture, material, clip, clipped, uint32_t(indices.size()), 0});
    return batches.back();
}

void Draw2D::AddQuad(const glm::vec2& mn, const glm::vec2& mx, const glm::vec2& uvMin, const glm::vec2& uvMax,
                     const Color& color) {
    const glm::vec2 corners[4] = {mn, {mx.x, mn.y}, mx, {mn.x, mx.y}};
    const glm::vec2 uvs[4] = {uvMin, {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}};
    AddQuad(corners, uvs, color);
}

// Corners must run around the outline, since the two triangles share the diagonal from corner 0 to
// corner 2. With 8 vertices already stored, the indices are 8, 9, 10 and 8, 10, 11.
void Draw2D::AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color) {
    Batch& b = CurrentBatch();
    const uint32_t base = uint32_t(vertices.size());
    const uint32_t c = PackColor(color);
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], c});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    b.indexCount += 6;
}

// Each corner has its own colour, which GL blends across the triangle.
void Draw2D::AddTriangle(const glm::vec2 p[3], const glm::vec2 uv[3], const Color colors[3]) {
    Batch& b = CurrentBatch();
    const uint32_t base = uint32_t(vertices.size());
    for (int i = 0; i < 3; ++i) vertices.push_back({p[i], uv[i], PackColor(colors[i])});
    indices.insert(indices.end(), {base, base + 1, base + 2});
    b.indexCount += 3;
}

void Draw2D::End() {
    // A second End, or one without Begin, draws nothing.
    if (!begun) return;
    begun = false;
    Flush();
}

// Long on purpose: one batch pass in the order GL needs it (buffers, upload,
// state, one draw per run of the same texture, clip and material).
void Draw2D::Flush() {
    // Reset before the early return, so an empty pass reports zero batches.
    lastBatches = 0;
    if (indices.empty() || !gl::HasContext()) return;
    // The GL objects are made on the first flush that has something to draw, because the
    // constructor may run without a context.
    if (!vao) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        gl::BindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertex array remembers this binding, so binding the array later brings the index
        // buffer back. GL_ARRAY_BUFFER is not remembered that way and is bound again before each
        // upload.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(gl::kAttribPosition);
        glVertexAttribPointer(gl::kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D),
                              reinterpret_cast<void*>(offsetof(Vertex2D, position)));
        glEnableVertexAttribArray(gl::kAttribUv);
        glVertexAttribPointer(gl::kAttribUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, uv)));
        glEnableVertexAttribArray(gl::kAttribColor);
        // GL_TRUE maps the bytes 0 to 255 onto 0 to 1 for the shader.
        glVertexAttribPointer(gl::kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D),
                              reinterpret_cast<void*>(offsetof(Vertex2D, color)));
        glVertexAttrib3f(gl::kAttribNormal, 0.0f, 0.0f, -1.0f);
    } else {
        gl::BindVertexArray(vao);
    }
    const size_t vb = vertices.size() * sizeof(Vertex2D), ib = indices.size() * sizeof(uint32_t);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (vb > vboCapacity) {
        // Capacity is in bytes and at least doubles, so slow growth doesn't reallocate each time:
        // from 1000, a need of 1100 gives 2000 and a need of 5000 gives 5000. The old contents are
        // lost, which is fine as the full list is uploaded next.
        vboCapacity = std::max(vb, vboCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vb), vertices.data());
    if (ib > iboCapacity) {
        iboCapacity = std::max(ib, iboCapacity * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(iboCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ib), indices.data());

    // Target and projection: the logical width x height in pixels, origin
    // top-left, y down, stretched over the whole target (a 2x capture doubles it).
    Renderer* renderer = World::TryGet() ? World::TryGet()->FindModule<Renderer>() : nullptr;
    RenderContext* ctx = RenderContext::Current();
    uint32_t fb = 0;
    int tw = width, th = height;
    // An explicit target wins, then the Renderer's screen, then the context's own; with none of
    // them, framebuffer 0 at the logical size is used.
    if (target) {
        fb = target->NativeFramebuffer();
        target->MarkDirty();
        tw = target->Width();
        th = target->Height();
    } else if (renderer && renderer->Context()) {
        fb = renderer->ScreenFramebufferForDrawing();
        tw = renderer->ScreenWidth();
        th = renderer->ScreenHeight();
    } else if (ctx) {
        fb = ctx->ScreenFramebuffer();
        tw = ctx->Width();
        th = ctx->Height();
    }
    // Kept so that the caller's framebuffer and viewport can be put back after the pass.
    GLint previousFb = 0;
    GLint previousViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFb);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glViewport(0, 0, tw, th);
    // Pixels per logical unit, needed for the scissor, which GL takes in target pixels: a width of
    // 1280 on a 2560 target gives 2.
    const float sx = float(tw) / float(std::max(1, width));
    const float sy = float(th) / float(std::max(1, height));
    const int targetH = th;
    const gl::FrameMatrices saved = gl::Matrices();
    {
        gl::FrameMatrices& fm = gl::Matrices();
        // Passing the height as the bottom edge and 0 as the top puts y 0 at the top of the
        // target.
        const glm::mat4 proj = glm::ortho(0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f);
        const float* p = &proj[0][0];
        const glm::mat4 id(1.0f);
        std::copy_n(&id[0][0], 16, fm.view);
        std::copy_n(p, 16, fm.proj);
        std::copy_n(p, 16, fm.viewProj);
        fm.cameraPos[0] = fm.cameraPos[1] = fm.cameraPos[2] = 0.0f;
        ++fm.stamp;
    }
    // Also makes the default material anew when the shader found under that name is no longer the
    // one it holds.
    if (!uiMaterial || uiMaterial->GetShader() != Shader::Find("Kovalux/UI")) uiMaterial = Material::Make("Kovalux/UI");
    const int mainTex = Shader::PropertyToId("_MainTex");
    for (const Batch& b : batches) {
        if (b.indexCount == 0) continue;
        const Material* m = b.material ? b.material : uiMaterial.get();
        const Shader* s = m->Bind();
        if (!s) continue;
        gl::BindVertexArray(vao);
        // A shader without this texture property still draws, just with no texture bound here.
        if (const Shader::Uniform* u = s->FindUniform(mainTex); u && u->textureUnit >= 0) {
            const Texture* t = b.texture ? b.texture : gl::WhiteTexture();
            // Done before the bind below, so any binding it makes can't displace this texture.
            const_cast<Texture*>(t)->PrepareForSampling();
            glActiveTexture(GLenum(GL_TEXTURE0 + u->textureUnit));
            glBindTexture(GL_TEXTURE_2D, t->NativeHandle());
            // The unit no longer holds what the material bound, so the cache must not treat that
            // material as still in place.
            gl::Cache().material = nullptr;
        }
        // The vertices are already in logical target coordinates, so no object transform applies.
        if (int l = s->BuiltinLocation(Shader::kObjectToWorld); l >= 0) {
            const glm::mat4 id(1.0f);
            glUniformMatrix4fv(l, 1, GL_FALSE, &id[0][0]);
        }
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            // Rounds outwards so that partly covered pixels stay visible: at scale 2, x 10.25 with
            // width 5 covers pixels 20 to 31.
            const int x0 = int(std::floor(b.clip.x * sx)), x1 = int(std::ceil((b.clip.x + b.clip.width) * sx));
            const int y0 = int(std::floor(b.clip.y * sy)), y1 = int(std::ceil((b.clip.y + b.clip.height) * sy));
            // GL measures the scissor from the bottom, so y is flipped: rows 20 to 60 of a 1440
            // high target start at 1380 with height 40.
            glScissor(x0, targetH - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // The last argument is a byte offset: a batch starting at index 6 begins at byte 24.
        glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(b.indexStart) * sizeof(uint32_t)));
        if (renderer) renderer->CountDraw(b.indexCount / 3);
        ++lastBatches;
    }
    // A scissor left on would cut off later draws and clears.
    glDisable(GL_SCISSOR_TEST);
    gl::Matrices() = saved;
    ++gl::Matrices().stamp;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFb));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

} // namespace kvx
