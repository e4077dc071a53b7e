/*
 * Decides which way the parallax runs and carries the shader parameters to and from a material.
 * The orientation is worked out from the options and the current screen size at each call, so it
 * can change between two calls. The parameters go through a single macro list that yields the
 * property ids, the writes and the reads, which keeps the three in step.
 */
#include "multiview/vyra_state.h"

#include "engine/render/material.h"
#include "multiview/log_util.h"
#include "multiview/screen_info.h"

namespace kvx::vyra {

void VyraStateDecorators::RegisterFields(FieldBuilder<VyraStateDecorators>& f) {
    f.Field("ShowTiles", &VyraStateDecorators::ShowTiles);
    f.Field("ShowCalibration", &VyraStateDecorators::ShowCalibration);
    f.Field("ParallaxAutoRotation", &VyraStateDecorators::ParallaxAutoRotation);
    f.Field("ShouldParallaxBePortrait", &VyraStateDecorators::ShouldParallaxBePortrait);
    f.Field("AdaptFOV", &VyraStateDecorators::AdaptFOV);
}

ParallaxOrientation VyraStateDecorators::GetParallaxOrientation() const {
    if (!ParallaxAutoRotation) return ParallaxOrientation::Landscape;
    // A square screen counts as wide. With auto-rotation, 1920 x 1080 gives Landscape, or Portrait
    // when ShouldParallaxBePortrait is set; at 1080 x 1920 the two swap.
    const bool wide = ScreenInfo::Width() >= ScreenInfo::Height();
    const bool landscape = ShouldParallaxBePortrait ? !wide : wide;
    return landscape ? ParallaxOrientation::Landscape : ParallaxOrientation::Portrait;
}

std::string VyraStateDecorators::ToString() const {
    return LogUtil::Format(
        "[VyraStateDecorators: ShowTiles={0}, ShowCalibration={1},ParallaxAutoRotation={2}, ShouldParallaxBePortrait={3}, "
        "ParallaxOrientation={4}, AdaptFOV={5}]",
        {LogArg(ShowTiles), LogArg(ShowCalibration), LogArg(ParallaxAutoRotation), LogArg(ShouldParallaxBePortrait),
         ParallaxOrientationExtensions::IsLandscape(GetParallaxOrientation())
             ? std::string(GetParallaxOrientation() == ParallaxOrientation::Landscape ? "Landscape" : "InvLandscape")
             : std::string(GetParallaxOrientation() == ParallaxOrientation::Portrait ? "Portrait" : "InvPortrait"),
         LogArg(AdaptFOV)});
}

namespace {
// Each entry must be spelled exactly like a ShaderFloatParams field, since the text becomes both
// the member name and the property name. A new field missing from this list is neither sent nor
// read back.
#define KVX_VYRA_PARAMS(X)                                                                                             \
    X(_width) X(_height) X(_viewResX) X(_viewResY) X(_viewsX) X(_viewsY) X(_offsetX) X(_offsetY) X(_adaptFOVx)          \
        X(_adaptFOVy) X(_orientation) X(_showCalibrationSquares) X(_enableSwizzledRendering) X(_enableHoloRendering)    \
            X(_enableSuperSampling) X(_separateTiles)

struct ParamIds {
#define KVX_ID(name) int name = Shader::PropertyToId(#name);
    KVX_VYRA_PARAMS(KVX_ID)
#undef KVX_ID
};
const ParamIds& Ids() {
    // Built on the first call and then reused, so the names are turned into ids once.
    static const ParamIds ids;
    return ids;
}
} // namespace

void ShaderFloatParams::ApplyTo(Material& m) const {
    const ParamIds& ids = Ids();
#define KVX_SET(name) m.SetFloat(ids.name, name);
    KVX_VYRA_PARAMS(KVX_SET)
#undef KVX_SET
}

ShaderFloatParams ShaderFloatParams::ReadFrom(const Material& m) {
    const ParamIds& ids = Ids();
    ShaderFloatParams p;
#define KVX_GET(name) p.name = m.GetFloat(ids.name);
    KVX_VYRA_PARAMS(KVX_GET)
#undef KVX_GET
    return p;
}

} // namespace kvx::vyra
