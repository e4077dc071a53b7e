// Helpers of the render tests: one off-screen GL context for the whole run
// (EGL surfaceless on Mesa; a run without one fails, it does not skip), a
// world with a scene and the Renderer attached, object builders, pixel reads
// and comparison against the reference images in reference/.
//
// KVX_UPDATE_REFERENCES=1 rewrites the reference images from this run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"

namespace kvx::test {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// A content root of its own, searched before the repository's, removed at the end.
struct TempContent {
    std::filesystem::path dir;
    TempContent();
    ~TempContent();
    void Write(const std::string& relative, const std::string& text) const;
};

// The run's context, made on first use; null only when EGL has none (the error says why).
RenderContext* SharedContext(std::string* error);

// Pixel (x, y) from the top-left of an RGBA8 image of the given width.
inline Rgba PixelAt(const std::vector<uint8_t>& img, int width, int x, int y) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

inline bool Near(const Rgba& p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

::testing::AssertionResult MatchesReference(const std::string& name, const std::vector<uint8_t>& rgba, int width,
                                            int height, int channelTolerance = 24, double badFraction = 0.01);

class RenderTest : public ::testing::Test {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

protected:
    RenderTest();
    ~RenderTest() override;

    void SetUp() override;

    // One frame of the world (the render hook draws it).
    void Frame() { world.Step(1.0f / 60.0f, 1.0 / 60.0); }
    std::vector<uint8_t> Screen();                  // the screen now, rows from the top
    Rgba ScreenPixel(int x, int y);                 // one pixel of Screen(), from the top-left

    SceneObject* Object(const std::string& name, const glm::vec3& position = glm::vec3(0.0f));
    // A camera at position looking along +Z, clearing to a solid colour.
    Camera* MakeCamera(const glm::vec3& position = {0, 0, 0}, const Color& background = Color::Black());
    MeshRenderer* MakeRenderer(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material,
                               const glm::vec3& position, const glm::vec3& scale = glm::vec3(1.0f));
    // An unlit material of one colour.
    static std::shared_ptr<Material> Solid(const Color& c);

    World world;
    Scene* scene = nullptr;
    Renderer* renderer = nullptr;
    RenderContext* context = nullptr;
};

} // namespace kvx::test
