// The view-state templates the builders make (vyra_state_builders.h).
//
//   AbstractVyraStateTemplate   view grid, emission pattern, orientation, the combining material
//   SquareVyraStateTemplate     the square-grid panel: views interlaced by "Vyrascope/Vyrascope_Square"
//                               (more than 4 views) or "Vyrascope/Vyrascope_Square_Limited"
//   AnaglyphVyraStateTemplate   two views as one red/cyan image ("Vyrascope/VyraAnaglyph")
//   TwoDimVyraStateTemplate     one view at the panel's resolution ("Vyrascope/TwoDimensional")
//   DisparityVyraStateTemplate  one view and its depth as a picture of the screen disparity
//                               ("Vyrascope/DisparityShader")
//
// Each view k sits in the rig's plane at its emission offset times the
// emission rescaling factor, and its frustum is sheared so that every view
// shares the same window at the focal distance.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "multiview/vyra_profile.h"
#include "multiview/vyra_state.h"

namespace kvx {
class Material;
}

namespace kvx::vyra {

class VyraCamera;
class VyraViewSharpening;
class DisparitySettings;

// Computed from a rig and a display resolution.
struct CameraCalculatedParams {
    float ScreenHalfHeight = 0.0f;
    float ScreenHalfWidth = 0.0f;
    float EmissionRescalingFactor = 0.0f;
    CameraCalculatedParams(const VyraCamera& rig, const glm::vec2& displayResolution);
};

// The error a view state raises for what it cannot draw (unsupported display
// type, unknown state id, more than 16 views).
class NotSupportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AbstractVyraStateTemplate : public IVyraState {
public:
    explicit AbstractVyraStateTemplate(const VyraProfile& profile);
    ~AbstractVyraStateTemplate() override;

    int GetBacklightMode() override { return _backlightMode; }
    virtual void SetViewCount(int viewsWide, int viewsHigh);
    void GetFrameBufferSize(int& width, int& height) override = 0;
    void GetTileSize(int& width, int& height) override = 0;
    virtual void CreateMaterial();
    void DrawImage(VyraTexturesPool& texturePool, const VyraStateDecorators& decorators) override;
    void UpdateState(const VyraStateDecorators& decorators, IVyraDevice& device) override;
    void UpdateViews(VyraCamera& camera) override;
    int GetViewsCount() override { return _viewsWide * _viewsHigh; }
    void Release() override;

    void SetBacklightMode(int modeId) { _backlightMode = modeId; }
    void SetShaderName(const std::string& name);
    void DrawQuad(const VyraStateDecorators& decorators);
    void RespectOrientation(const VyraStateDecorators& decorators);
    void UpdateEmissionPattern(const VyraStateDecorators& decorators);
    float GetEmissionX(int nx, int ny) const;
    float GetEmissionY(int nx, int ny) const;

    const Material* CurrentMaterial() const override { return _material.get(); }
    glm::ivec2 ViewGrid() const override { return {_viewsWide, _viewsHigh}; }
    const std::string& ShaderName() const { return _shaderName; }
    const VyraProfile& Profile() const { return _profile; }
    const std::vector<glm::vec2>& EmissionPattern() const { return _emissionPattern; }
    const ShaderFloatParams& LastParams() const { return lastParams; }

protected:
    // Steps 1-2 of every template's UpdateViews: the view count and full viewports.
    void UpdateViewsBase(VyraCamera& camera);
    // The sheared views of the square family.
    void PlaceSheared(VyraCamera& camera);
    // View 0 alone, straight ahead (two-dimensional and disparity).
    void PlaceSingle(VyraCamera& camera);

    VyraProfile _profile;
    int _viewsWide = 1, _viewsHigh = 1;
    int _backlightMode = BacklightModeConstants::_2D;
    std::shared_ptr<Material> _material;
    std::string _shaderName;
    std::vector<glm::vec2> _emissionPattern;
    ShaderFloatParams lastParams;
};

class SquareVyraStateTemplate : public AbstractVyraStateTemplate {
public:
    explicit SquareVyraStateTemplate(const VyraProfile& profile);
    void SetViewCount(int viewsWide, int viewsHigh) override;
    void GetFrameBufferSize(int& width, int& height) override;
    void GetTileSize(int& width, int& height) override;
    void CreateMaterial() override;
    void DrawImage(VyraTexturesPool& texturePool, const VyraStateDecorators& decorators) override;
    void UpdateViews(VyraCamera& camera) override;
    void Release() override;

protected:
    Ref<VyraViewSharpening> _viewSharpening;   // the one this state added, if any
};

class AnaglyphVyraStateTemplate final : public SquareVyraStateTemplate {
public:
    explicit AnaglyphVyraStateTemplate(const VyraProfile& profile);
    void GetTileSize(int& width, int& height) override;
};

class TwoDimVyraStateTemplate : public AbstractVyraStateTemplate {
public:
    explicit TwoDimVyraStateTemplate(const VyraProfile& profile);
    void GetFrameBufferSize(int& width, int& height) override;
    void GetTileSize(int& width, int& height) override { GetFrameBufferSize(width, height); }
    void UpdateState(const VyraStateDecorators&, IVyraDevice&) override {}
    void UpdateViews(VyraCamera& camera) override;
};

class DisparityVyraStateTemplate final : public TwoDimVyraStateTemplate {
public:
    explicit DisparityVyraStateTemplate(const VyraProfile& profile);
    void GetFrameBufferSize(int& width, int& height) override;
    void DrawImage(VyraTexturesPool& texturePool, const VyraStateDecorators& decorators) override;
    void UpdateViews(VyraCamera& camera) override;
    void Release() override;

private:
    Ref<DisparitySettings> _disparitySettings;
    Ref<VyraCamera> rig;   // the rig whose view 0 the disparity is measured on
};

} // namespace kvx::vyra
