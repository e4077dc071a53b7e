// VyraCameraUtils: the rig's camera geometry in closed form, and a screen
// point turned into a world ray through the rig's window.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "engine/render/camera.h"

namespace kvx::vyra {

struct VyraCameraData {
    float baseline = 0.0f;
    float screenHalfHeight = 0.0f;
    float screenHalfWidth = 0.0f;
    float disparityLimit = 0.0f;
    float baselineScaling = 0.0f;
};

// Four world-space corners each: top-left, top-right, bottom-right, bottom-left
// (top, bottom, east and west as the Part orders them).
struct VyraBoundsData {
    std::vector<glm::vec3> screen, north, south, top, bottom, east, west;
};

struct VyraCameraUtils {
    // maxDisparity and tileResX do not enter the result.
    static VyraCameraData ComputeVyraCamera(const Camera& camera, float focalDistance, float baselineScaling, float maxDisparity,
                                            float screenWidth, float screenHeight, float tileResX,
                                            float systemDispInfinityPixels);
    static VyraBoundsData ComputeVyraBounds(const Camera& camera, const VyraCameraData& vyraCamera, float focalDistance,
                                            const glm::vec2& cameraShift);
    // Screen position (0, 0) is the window's bottom-left; none without a rig.
    static std::optional<Ray> ScreenPointToRay(const glm::vec2& position);
};

} // namespace kvx::vyra
