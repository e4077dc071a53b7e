// Draw2D: batched screen-space drawing of textured, coloured quads and
// triangles, for the UI toolkit, text and overlays, with no GL in the caller.
//
//   Draw2D d;                                   // keep one; its buffers are reused
//   d.Begin(width, height);                     // pixels, origin top-left, y down
//   d.SetTexture(atlas.get());                  // null: plain colour
//   d.SetClipRect({x, y, w, h});                // scissor in the same pixels
//   d.AddQuad({10, 10}, {110, 42}, uvTopLeft, uvBottomRight, Color::White());
//   d.End();                                    // draws; one draw call per batch
//
// A batch is a run of primitives with the same texture, material and clip
// rect; changing any of them starts a new one. Textures and materials are
// held by raw pointer until End: keep them alive that long. Drawing goes to
// the target given to Begin (null: the screen) with alpha blending, no depth
// test and no culling. For the screen, draw from Renderer::onOverlay, which
// runs after every camera has drawn (earlier drawing is cleared by the
// cameras). The material defaults to "Kovalux/UI", which multiplies
// the vertex colour by the texture ("_MainTex"). After the first frames the
// buffers have grown to fit, and a frame allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"

namespace kvx {

class Texture;
class Material;
class RenderTexture;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

class Draw2D {
public:
    Draw2D();
    ~Draw2D();
    Draw2D(const Draw2D&) = delete;
    Draw2D& operator=(const Draw2D&) = delete;

    // Starts a frame of 2D drawing over a width x height pixel area of the target.
    void Begin(int width, int height, RenderTexture* target = nullptr);
    void End();                                       // flushes every batch

    void SetTexture(const Texture* texture);          // null: white
    void SetMaterial(const Material* material);       // null: "Kovalux/UI"
    void SetClipRect(const Rect& rect);
    void ClearClipRect();

    // Axis-aligned quad from min (top-left) to max; uvMin is the texture
    // coordinate at the top-left corner, uvMax at the bottom-right.
    void AddQuad(const glm::vec2& min, const glm::vec2& max, const glm::vec2& uvMin, const glm::vec2& uvMax,
                 const Color& color);
    // Any quad: corners in order top-left, top-right, bottom-right, bottom-left.
    void AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color);
    void AddTriangle(const glm::vec2 p[3], const glm::vec2 uv[3], const Color colors[3]);

    int LastBatchCount() const { return lastBatches; }   // batches drawn by the last End

private:
    struct Vertex2D {
        glm::vec2 position;
        glm::vec2 uv;
        uint32_t color;       // RGBA8
    };   // 20 bytes
    struct Batch {
        const Texture* texture;
        const Material* material;
        Rect clip;
        bool clipped;
        uint32_t indexStart;
        uint32_t indexCount;
    };
    Batch& CurrentBatch();
    void Flush();

    std::vector<Vertex2D> vertices;
    std::vector<uint32_t> indices;
    std::vector<Batch> batches;
    const Texture* texture = nullptr;
    const Material* material = nullptr;
    Rect clip;
    bool clipped = false;
    int width = 0, height = 0;
    RenderTexture* target = nullptr;
    bool begun = false;
    int lastBatches = 0;
    uint32_t vao = 0, vbo = 0, ibo = 0;
    size_t vboCapacity = 0, iboCapacity = 0;
    std::shared_ptr<Material> uiMaterial;   // "Kovalux/UI", made on first use
};

} // namespace kvx
