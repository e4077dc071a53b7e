/*
 * Implements the view states: works out each view's emission offset, fills the shader parameters,
 * positions the rig's cameras and draws the view textures through one material as a full-screen
 * quad. UpdateState has to run before UpdateViews, because it builds the emission pattern and
 * turns the grid that the camera placement reads, and before DrawImage, because it sends the
 * shared float parameters. The material is made on demand and dropped by Release. The square
 * family shears a projection per view, while the flat and disparity states use a single centred
 * one.
 */
#include "multiview/vyra_state_templates.h"

#include <cmath>
#include <utility>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "multiview/disparity_settings.h"
#include "multiview/log_util.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_device.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_textures_pool.h"
#include "multiview/vyra_view_sharpening.h"

namespace kvx::vyra {

namespace {

constexpr int kMaxDrawnViews = 16;

// "_texture_0" ... "_texture_15" as property ids, made once.
const std::vector<int>& TextureIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int i = 0; i < kMaxDrawnViews; ++i) v.push_back(Shader::PropertyToId("_texture_" + std::to_string(i)));
        return v;
    }();
    return ids;
}

float HalfFovTan(float verticalDegrees) { return std::tan(verticalDegrees * float(M_PI) / 360.0f); }

// Zero without a display or device makes the rescaling factor zero, which puts the views at the
// centre with no parallax.
float UserScaling() {
    if (VyraDisplay::InstanceIsNull()) return 0.0f;
    IVyraDevice* device = VyraDisplay::Instance()->VyraDevice();
    return device ? device->GetUserScaling() : 0.0f;
}

// The clip planes of every view: n at least 0.00001, F at least n.
void ClipPlanes(const VyraCamera& rig, float* n, float* F) {
    *n = std::max(0.00001f, rig.NearClipPlane());
    *F = std::max(*n, rig.FarClipPlane());
}

// The perspective rows shared by every view (row, column as written; glm is column-major).
glm::mat4 BaseProjection(float n, float F) {
    glm::mat4 P(0.0f);
    // Depth maps to -1 at the near plane and 1 at the far one. With n = 1 and F = 3 this entry is
    // -2 and the next -3, so z = -1 gives (2 - 3) / 1 = -1 and z = -3 gives (6 - 3) / 3 = 1.
    P[2][2] = -(n + F) / (F - n);
    P[3][2] = n * (F * -2.0f) / (F - n);
    P[2][3] = -1.0f;
    return P;
}

} // namespace

CameraCalculatedParams::CameraCalculatedParams(const VyraCamera& rig, const glm::vec2& r) {
    const float f = rig.FocalDistance();
    const float t = HalfFovTan(rig.FieldOfView());
    ScreenHalfHeight = f * t;
    ScreenHalfWidth = (r.y != 0.0f ? r.x / r.y : 1.0f) * f * t;
    // f / (0.5 / t) equals 2 * f * t, the full height of the view at the focal distance, so
    // emission offsets are fractions of that height. At f = 10 and 60 degrees it is about 11.55
    // before the two scalings.
    EmissionRescalingFactor = UserScaling() * (rig.BaselineScaling() * f / (0.5f / t));
}

// AbstractVyraStateTemplate --------------------------------------------------------------

AbstractVyraStateTemplate::AbstractVyraStateTemplate(const VyraProfile& profile) : _profile(profile) {
    LogUtil::Debug(this, "ctor()");
}

AbstractVyraStateTemplate::~AbstractVyraStateTemplate() = default;

void AbstractVyraStateTemplate::SetViewCount(int viewsWide, int viewsHigh) {
    LogUtil::Debug(this, "SetViewCount( {0}, {1})", viewsWide, viewsHigh);
    _viewsWide = viewsWide;
    _viewsHigh = viewsHigh;
}

void AbstractVyraStateTemplate::SetShaderName(const std::string& name) {
    LogUtil::Debug(this, "SetShaderName( {0})", name);
    _shaderName = name;
}

void AbstractVyraStateTemplate::CreateMaterial() {
    _material = Material::Make(_shaderName);
    _material->SetName(_shaderName);
}

void AbstractVyraStateTemplate::UpdateEmissionPattern(const VyraStateDecorators& decorators) {
    const int W = _viewsWide, H = _viewsHigh;
    _emissionPattern.assign(size_t(std::max(0, W * H)), glm::vec2(0.0f));
    // The shift is held to less than a full grid either way, so at least one column keeps its
    // place; a grid one view wide does not shift.
    const float s = std::clamp(decorators.AdaptFOV.x, float(1 - W), float(W - 1));
    if (_profile.useDelta) {
        // Offsets are centred on zero: four views across with d = 1 sit at -1.5, -0.5, 0.5 and
        // 1.5.
        const float a = float(W - 1) * -0.5f, b = float(H - 1) * -0.5f, d = _profile.deltaView;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) _emissionPattern[size_t(j + i * W)] = {d * (a + float(j)), d * (b + float(i))};
        // The leftmost views wrap to the far right, one grid width on. With W = 4, d = 1 and s =
        // 1, column 0 moves from -1.5 to 2.5, next to column 3 at 1.5; a fraction such as 1.5
        // moves two columns. A negative shift mirrors this, moving column 3 to -2.5 for s = -1.
        if (s > 0.0f) {
            for (int i = 0; i < H; ++i)
                for (int j = 0; float(j) < s && j < W; ++j) _emissionPattern[size_t(j + i * W)].x = d * (a + float(j + W));
        } else if (s < 0.0f) {
            for (int i = 0; i < H; ++i)
                for (int j = int(std::trunc(s + float(W))); j <= W - 1; ++j)
                    _emissionPattern[size_t(j + i * W)].x = d * (a + float(j - W));
        }
    } else {
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                const size_t k = size_t(j + i * W);
                // The index follows the state's own grid, so an N x 1 state takes the first N
                // entries; those beyond the profile's list stay zero. AdaptFOV does not move
                // offsets taken from the profile.
                if (k < _profile.emissionPatternR.size()) _emissionPattern[k] = _profile.emissionPatternR[k];
            }
    }
    if (!ParallaxOrientationExtensions::IsLandscape(decorators.GetParallaxOrientation()))
        for (glm::vec2& e : _emissionPattern) std::swap(e.x, e.y);
}

void AbstractVyraStateTemplate::RespectOrientation(const VyraStateDecorators& decorators) {
    const bool landscape = ParallaxOrientationExtensions::IsLandscape(decorators.GetParallaxOrientation());
    // A 4 x 1 grid becomes 1 x 4 in portrait and goes back in landscape; the change is kept in the
    // members. Grids of equal sides stay as they are.
    if (_viewsWide != _viewsHigh && (_viewsHigh < _viewsWide) != landscape) std::swap(_viewsWide, _viewsHigh);
}

float AbstractVyraStateTemplate::GetEmissionX(int nx, int ny) const {
    const size_t k = size_t(nx + ny * _viewsWide);
    return k < _emissionPattern.size() ? _emissionPattern[k].x : 0.0f;
}

float AbstractVyraStateTemplate::GetEmissionY(int nx, int ny) const {
    const size_t k = size_t(nx + ny * _viewsWide);
    return k < _emissionPattern.size() ? _emissionPattern[k].y : 0.0f;
}

void AbstractVyraStateTemplate::UpdateState(const VyraStateDecorators& decorators, IVyraDevice& device) {
    LogUtil::Debug(this, "UpdateState");
    if (!_material) CreateMaterial();
    UpdateEmissionPattern(decorators);
    RespectOrientation(decorators);
    const ParallaxOrientation o = decorators.GetParallaxOrientation();
    const bool landscape = ParallaxOrientationExtensions::IsLandscape(o);
    ShaderFloatParams p;
    p._width = _profile.displayResolution.x;
    p._height = _profile.displayResolution.y;
    const std::array<int, 2> c = device.GetCalibrationOffset();
    p._offsetX = _profile.canvasShift.x + float(c[0]);
    p._offsetY = _profile.canvasShift.y + float(c[1]);
    p._viewsX = float(_viewsWide);
    p._viewsY = float(_viewsHigh);
    if (landscape && _viewsWide > 1 && _viewsHigh > 1) std::swap(p._viewsX, p._viewsY);
    p._orientation = landscape ? 1.0f : 0.0f;
    // Taken after the swap above, so the view size matches the counts the shader gets: 2560 x 1440
    // with 4 x 4 views gives 640 x 360.
    p._viewResX = _profile.displayResolution.x / p._viewsX;
    p._viewResY = _profile.displayResolution.y / p._viewsY;
    p._adaptFOVx = decorators.AdaptFOV.x;
    p._adaptFOVy = decorators.AdaptFOV.y;
    p._enableSwizzledRendering = p._enableHoloRendering = 1.0f;
    p._enableSuperSampling = 0.0f;
    p._separateTiles = 1.0f;
    if ((p._viewsX == 1.0f && p._viewsY == 1.0f) || decorators.ShowTiles) p._enableSwizzledRendering = p._enableHoloRendering = 0.0f;
    p._showCalibrationSquares = decorators.ShowCalibration ? 1.0f : 0.0f;
    p.ApplyTo(*_material);
    lastParams = p;
}

void AbstractVyraStateTemplate::UpdateViewsBase(VyraCamera& camera) {
    LogUtil::Debug(this, "UpdateViews");
    camera.SetViewCount(_viewsWide * _viewsHigh, false);
    for (int i = 0; i < camera.GetViewCount(); ++i) {
        VyraView& v = camera.GetView(i);
        if (!v.IsCameraNull()) v.SetViewRect({0.0f, 0.0f, 1.0f, 1.0f});
    }
}

void AbstractVyraStateTemplate::UpdateViews(VyraCamera& camera) { UpdateViewsBase(camera); }

void AbstractVyraStateTemplate::PlaceSheared(VyraCamera& camera) {
    const CameraCalculatedParams p(camera, _profile.displayResolution);
    float n = 0.0f, F = 0.0f;
    ClipPlanes(camera, &n, &F);
    glm::mat4 P = BaseProjection(n, F);
    const float f = camera.FocalDistance();
    const glm::vec2 shift = camera.CameraShift();
    for (int ny = 0; ny < _viewsHigh; ++ny)
        for (int nx = 0; nx < _viewsWide; ++nx) {
            const int index = nx + ny * _viewsWide;
            if (index >= camera.GetViewCount()) continue;
            VyraView& v = camera.GetView(index);
            if (v.IsCameraNull()) continue;
            const float ex = p.EmissionRescalingFactor * (GetEmissionX(nx, ny) + shift.x);
            const float ey = p.EmissionRescalingFactor * (GetEmissionY(nx, ny) + shift.y);
            P[0][0] = f / p.ScreenHalfWidth;
            // The shear cancels the camera's offset at the focal distance: a point at x there is
            // seen at x - ex, and f * (x - ex) / ScreenHalfWidth plus f * ex / ScreenHalfWidth
            // leaves f * x / ScreenHalfWidth, the same for each view. Nearer and farther points
            // keep a disparity. P is reused, but its four view-dependent entries are rewritten
            // each time.
            P[2][0] = -ex / p.ScreenHalfWidth;
            P[1][1] = f / p.ScreenHalfHeight;
            P[2][1] = -ey / p.ScreenHalfHeight;
            v.SetPosition({ex, ey, 0.0f});
            v.SetMatrix(P);
            v.SetNearClipPlane(n);
            v.SetFarClipPlane(F);
        }
}

// Uses the same projection without the shear, for view 0 alone: the off-centre terms stay zero, so
// emission offsets and camera shift play no part.
void AbstractVyraStateTemplate::PlaceSingle(VyraCamera& camera) {
    const CameraCalculatedParams p(camera, _profile.displayResolution);
    float n = 0.0f, F = 0.0f;
    ClipPlanes(camera, &n, &F);
    if (camera.GetViewCount() < 1) return;
    VyraView& v = camera.GetView(0);
    if (v.IsCameraNull()) return;
    glm::mat4 P = BaseProjection(n, F);
    const float f = camera.FocalDistance();
    P[0][0] = f / p.ScreenHalfWidth;
    P[1][1] = f / p.ScreenHalfHeight;
    v.SetPosition(glm::vec3(0.0f));
    v.SetMatrix(P);
    v.SetNearClipPlane(n);
    v.SetFarClipPlane(F);
}

void AbstractVyraStateTemplate::DrawQuad(const VyraStateDecorators&) {
    World* w = World::TryGet();
    Renderer* r = w ? w->FindModule<Renderer>() : nullptr;
    if (r && _material) r->DrawFullscreenQuad(*_material);
}

void AbstractVyraStateTemplate::DrawImage(VyraTexturesPool& pool, const VyraStateDecorators& decorators) {
    if (!_material) {
        LogUtil::Trace(this, "Creating material");
        CreateMaterial();
    }
    const int views = _viewsWide * _viewsHigh;
    // Checked before the loop because TextureIds() holds 16 entries: 4 x 4 just fits, 8 x 4
    // throws.
    if (views > kMaxDrawnViews) throw NotSupportedError("RenderToSeparateTiles is not supporting more than 16 VyraViews.");
    for (int i = 0; i < views; ++i) _material->SetTexture(TextureIds()[size_t(i)], pool.GetTexture(i));
    DrawQuad(decorators);
}

void AbstractVyraStateTemplate::Release() {
    LogUtil::Debug(this, "Release()");
    _material.reset();
}

// SquareVyraStateTemplate ----------------------------------------------------------------

SquareVyraStateTemplate::SquareVyraStateTemplate(const VyraProfile& profile) : AbstractVyraStateTemplate(profile) {
    LogUtil::Debug(this, "ctor()");
}

void SquareVyraStateTemplate::SetViewCount(int viewsWide, int viewsHigh) {
    AbstractVyraStateTemplate::SetViewCount(viewsWide, viewsHigh);
    // Dropped so that a material is made anew after a grid change; UpdateState must then run again
    // to send the parameters.
    _material.reset();
}

void SquareVyraStateTemplate::GetTileSize(int& width, int& height) {
    // Divides by the profile's grid, not the state's, so the tile size does not depend on the
    // mode. The lower limit of 1 avoids a division by zero when the profile is empty.
    const glm::vec2 n = glm::max(_profile.numberOfViews, glm::vec2(1.0f));
    width = int(_profile.displayResolution.x / n.x);
    height = int(_profile.displayResolution.y / n.y);
}

void SquareVyraStateTemplate::GetFrameBufferSize(int& width, int& height) {
    int tw = 0, th = 0;
    // The qualified call passes over an override such as the anaglyph's full-panel tile. On a 2560
    // x 1440 panel with 4 x 4 views, a 4 x 1 state gets 4 * 640 = 2560 by 360.
    SquareVyraStateTemplate::GetTileSize(tw, th);
    width = tw * _viewsWide;
    height = th * _viewsHigh;
}

void SquareVyraStateTemplate::CreateMaterial() {
    // A name set earlier wins, as with the anaglyph builder. Otherwise four views or fewer take
    // the limited shader, so 2 x 1 does and 8 x 1 does not.
    if (_shaderName.empty())
        SetShaderName(_viewsWide * _viewsHigh > 4 ? "Vyrascope/Vyrascope_Square" : "Vyrascope/Vyrascope_Square_Limited");
    AbstractVyraStateTemplate::CreateMaterial();
}

void SquareVyraStateTemplate::DrawImage(VyraTexturesPool& pool, const VyraStateDecorators& decorators) {
    if (_viewsWide * _viewsHigh <= 4 && !VyraDisplay::InstanceIsNull()) {
        SceneObject* o = VyraDisplay::Instance()->Owner();
        // Runs at each draw, but an existing component stops a second one. Only a component added
        // here is remembered, so Release leaves one that was already there.
        if (o && !o->GetComponent<VyraViewSharpening>()) _viewSharpening = o->AddComponent<VyraViewSharpening>();
    }
    AbstractVyraStateTemplate::DrawImage(pool, decorators);
}

void SquareVyraStateTemplate::UpdateViews(VyraCamera& camera) {
    UpdateViewsBase(camera);
    PlaceSheared(camera);
}

void SquareVyraStateTemplate::Release() {
    LogUtil::Debug(this, "Release()");
    if (VyraViewSharpening* s = _viewSharpening.Get()) World::Get().Destroy(s);
    _viewSharpening.Reset();
    AbstractVyraStateTemplate::Release();
}

// AnaglyphVyraStateTemplate -------------------------------------------------------------

AnaglyphVyraStateTemplate::AnaglyphVyraStateTemplate(const VyraProfile& profile) : SquareVyraStateTemplate(profile) {
    LogUtil::Debug(this, "ctor()");
}

void AnaglyphVyraStateTemplate::GetTileSize(int& width, int& height) {
    width = int(_profile.displayResolution.x);
    height = int(_profile.displayResolution.y);
}

// TwoDimVyraStateTemplate ----------------------------------------------------------------

TwoDimVyraStateTemplate::TwoDimVyraStateTemplate(const VyraProfile& profile) : AbstractVyraStateTemplate(profile) {
    LogUtil::Debug(this, "ctor()");
}

void TwoDimVyraStateTemplate::GetFrameBufferSize(int& width, int& height) {
    width = int(_profile.displayResolution.x);
    height = int(_profile.displayResolution.y);
}

void TwoDimVyraStateTemplate::UpdateViews(VyraCamera& camera) {
    UpdateViewsBase(camera);
    PlaceSingle(camera);
}

// DisparityVyraStateTemplate ------------------------------------------------------------

DisparityVyraStateTemplate::DisparityVyraStateTemplate(const VyraProfile& profile) : TwoDimVyraStateTemplate(profile) {
    LogUtil::Debug(this, "ctor()");
}

void DisparityVyraStateTemplate::GetFrameBufferSize(int& width, int& height) {
    const glm::vec2 n = glm::max(_profile.numberOfViews, glm::vec2(1.0f));
    width = int(_profile.displayResolution.x / n.x);
    height = int(_profile.displayResolution.y / n.y);
}

void DisparityVyraStateTemplate::UpdateViews(VyraCamera& camera) {
    TwoDimVyraStateTemplate::UpdateViews(camera);
    if (camera.GetViewCount() < 1 || camera.GetView(0).IsCameraNull()) return;
    VyraView& view0 = camera.GetView(0);
    view0.GetCamera()->depthTextureMode = DepthTextureMode::Depth;
    SceneObject* parent = view0.Object() ? view0.Object()->Parent() : nullptr;
    if (!_disparitySettings) {
        DisparitySettings* found = nullptr;
        // The search starts at the view's own object and climbs through its ancestors; only when
        // it finds nothing is a component added to the parent.
        for (SceneObject* o = view0.Object(); o && !found; o = o->Parent()) found = o->GetComponent<DisparitySettings>();
        if (!found && parent) found = parent->AddComponent<DisparitySettings>();
        _disparitySettings = found;
        rig = &camera;
    } else if (_disparitySettings->Owner() != parent) {
        LogUtil::Warning(this, "Disparity render mode not support multiple VyraCameras.");
    }
}

void DisparityVyraStateTemplate::DrawImage(VyraTexturesPool& pool, const VyraStateDecorators& decorators) {
    if (DisparitySettings* s = _disparitySettings.Get()) {
        // The base DrawImage would make the material too late for the values set below.
        if (!_material) {
            LogUtil::Trace(this, "Creating material");
            CreateMaterial();
        }
        // The settings' own rig comes first, then the one kept by UpdateViews, then the fixed
        // fallback values.
        const VyraCamera* r = s->Rig() ? s->Rig() : rig.Get();
        const float f = r ? r->FocalDistance() : 10.0f;
        const float bs = r ? r->BaselineScaling() : 1.0f;
        const float v = r ? r->FieldOfView() : 60.0f;
        int w = 0, h = 0;
        GetFrameBufferSize(w, h);
        const float hfov = s->CameraHorizontalFOV();
        // The first factor is pixels per world unit at the focal distance; the second is the
        // rescaling of CameraCalculatedParams, but with the profile's default scaling. With w =
        // 640, f = 10, tan(hfov / 2) = 1, v = 60 and both scalings 1, the result is 32 * 11.55,
        // about 370. hfov enters tan as radians, while v is in degrees.
        const float unitsToPixels = float(w) / (f * 2.0f * std::tan(hfov / 2.0f)) *
                                    (_profile.defaultUserScaling * (bs * f / (0.5f / HalfFovTan(v))));
        _material->SetFloat("_cutoffDisparityValueAtPx", float(s->cutoffDisparityValueAtPx));
        _material->SetFloat("_focalDistance", f);
        _material->SetFloat("_unitsToPixels", unitsToPixels);
        _material->SetFloat("_smoothStep", s->smoothStep ? 1.0f : 0.0f);
    }
    AbstractVyraStateTemplate::DrawImage(pool, decorators);
}

void DisparityVyraStateTemplate::Release() {
    AbstractVyraStateTemplate::Release();
    if (DisparitySettings* s = _disparitySettings.Get()) World::Get().DestroyImmediate(s);
    _disparitySettings.Reset();
}

} // namespace kvx::vyra
