// Helpers of the particle, model and showcase tests: one off-screen GL context
// for the whole run (a run without one fails, it does not skip), a world with
// a loaded scene and the Renderer attached, every component type registered,
// and pixel reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"

namespace kvx::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int Sum() const { return r + g + b; }
};

RenderContext* SharedContext(std::string* error);   // made on first use, 160 x 120
void RegisterAllRenderTypes();                      // render, animation and the extra types

class ExtraRenderTest : public ::testing::Test {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

protected:
    ExtraRenderTest();
    void SetUp() override;
    void TearDown() override;

    void Frame(float dt = 1.0f / 60.0f) { world.Step(dt, dt); }
    std::vector<uint8_t> Screen();
    Rgb Pixel(const std::vector<uint8_t>& img, int x, int yFromTop) const;
    // The screen pixel a world point lands on (from the top-left), through the camera.
    glm::ivec2 PixelOf(const Camera& cam, const glm::vec3& world) const;

    SceneObject* Object(const std::string& name, const glm::vec3& position = glm::vec3(0.0f));
    Camera* MakeCamera(const glm::vec3& position, const Color& background = Color::Black());

    World world;
    Scene* scene = nullptr;
    Renderer* renderer = nullptr;
    RenderContext* context = nullptr;
};

} // namespace kvx::test
