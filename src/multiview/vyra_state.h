// View states: how many views the rig renders, where each sits and how it
// projects, the view-texture size, the backlight mode, and how the views are
// combined into the panel's frame (a shader found by name).
//
//   VyraStateDecorators   display options (tiles, calibration squares, parallax rotation, FOV shift)
//   ShaderFloatParams     the sixteen float properties the square family's shaders receive
//   IVyraState            what the display controller works through
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "engine/core/type_registry.h"

namespace kvx {
class Material;
}

namespace kvx::vyra {

class IVyraDevice;
class VyraCamera;
class VyraTexturesPool;

enum class ParallaxOrientation { Portrait = 0, Landscape = 1, InvPortrait = 2, InvLandscape = 3 };

namespace ParallaxOrientationExtensions {
inline bool IsLandscape(ParallaxOrientation o) { return o == ParallaxOrientation::Landscape || o == ParallaxOrientation::InvLandscape; }
inline bool IsInv(ParallaxOrientation o) { return o == ParallaxOrientation::InvPortrait || o == ParallaxOrientation::InvLandscape; }
} // namespace ParallaxOrientationExtensions

namespace BacklightModeConstants {
inline constexpr int _3D = 3;
inline constexpr int _2D = 4;
} // namespace BacklightModeConstants

struct VyraStateDecorators {
    bool ShowTiles = false;                 // the raw view tiles instead of the interlaced image
    bool ShowCalibration = false;           // calibration squares
    bool ParallaxAutoRotation = false;      // the parallax direction follows the screen orientation
    bool ShouldParallaxBePortrait = false;  // inverts the orientation rule
    glm::vec2 AdaptFOV{0.0f};               // x: view shift of the emission pattern, in whole views

    bool operator==(const VyraStateDecorators&) const = default;
    static void RegisterFields(FieldBuilder<VyraStateDecorators>& f);

    // Landscape without auto-rotation; else by the screen's shape (inverted by ShouldParallaxBePortrait).
    ParallaxOrientation GetParallaxOrientation() const;
    std::string ToString() const;
};

struct ShaderFloatParams {
    float _width = 2560, _height = 1440;
    float _viewResX = 320, _viewResY = 360;
    float _viewsX = 8, _viewsY = 4;
    float _offsetX = 0, _offsetY = 0;
    float _adaptFOVx = 0, _adaptFOVy = 0;
    float _orientation = 0;
    float _showCalibrationSquares = 0;
    float _enableSwizzledRendering = 1;
    float _enableHoloRendering = 1;
    float _enableSuperSampling = 0;
    float _separateTiles = 0;

    // Sets all sixteen as float properties of exactly the fields' names.
    void ApplyTo(Material& material) const;
    // Reads them back from a material (the emulator rebuilds the mapping from them).
    static ShaderFloatParams ReadFrom(const Material& material);
};

class IVyraState {
public:
    virtual ~IVyraState() = default;
    virtual void GetFrameBufferSize(int& width, int& height) = 0;
    virtual void GetTileSize(int& width, int& height) = 0;      // each view texture
    virtual void DrawImage(VyraTexturesPool& texturePool, const VyraStateDecorators& decorators) = 0;
    virtual void UpdateState(const VyraStateDecorators& decorators, IVyraDevice& device) = 0;
    virtual void UpdateViews(VyraCamera& camera) = 0;
    virtual void Release() = 0;
    virtual int GetBacklightMode() = 0;
    virtual int GetViewsCount() = 0;                            // views across x views down

    // Beyond the interface of the views: the combining material (null until made)
    // and the view grid, for the harness, the preview and the emulator.
    virtual const Material* CurrentMaterial() const = 0;
    virtual glm::ivec2 ViewGrid() const = 0;
};

} // namespace kvx::vyra
