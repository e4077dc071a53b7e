/*
 * Runs the full-screen passes behind the two camera effects. Each effect finds the world's
 * Renderer, writes its settings into materials made from hidden shaders, and blits source to
 * destination through them. Bloom needs several passes in a fixed order: prefilter into a
 * half-size level, downsample along the chain, upsample back to the first level, then composite
 * with the untouched source. Its temporary levels go back to the pool before the call returns.
 * ColorGrade does its work in one blit. Both share one table of property ids, so no names are
 * looked up per frame.
 */
#include "engine/render/image_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace kvx {

namespace {

struct EffectIds {
    int texelSize = Shader::PropertyToId("_MainTex_TexelSize");
    int threshold = Shader::PropertyToId("_Threshold");
    int radius = Shader::PropertyToId("_Radius");
    int bloomTex = Shader::PropertyToId("_BloomTex");
    int bloomTexelSize = Shader::PropertyToId("_BloomTex_TexelSize");
    int bloomColor = Shader::PropertyToId("_BloomColor");
    int exposure = Shader::PropertyToId("_Exposure");
    int tint = Shader::PropertyToId("_Tint");
    int contrast = Shader::PropertyToId("_Contrast");
    int saturation = Shader::PropertyToId("_Saturation");
    int vignette = Shader::PropertyToId("_Vignette");
};
// The table is built on the first call, not at program start, and the same ids serve both effects
// afterwards.
const EffectIds& Ids() {
    static const EffectIds ids;
    return ids;
}

// Packs 1/width, 1/height, width, height: a 640x360 texture gives (0.0015625, 0.00278, 640, 360).
// The lower bound of 1 keeps a zero size from dividing by zero.
glm::vec4 TexelSize(const Texture& t) {
    const float w = float(std::max(1, t.Width())), h = float(std::max(1, t.Height()));
    return {1.0f / w, 1.0f / h, w, h};
}

// Null when there is no world or it has no Renderer; the effects then return without touching the
// destination.
Renderer* FindRenderer() {
    World* w = World::TryGet();
    return w ? w->FindModule<Renderer>() : nullptr;
}

} // namespace

// Bloom -----------------------------------------------------------------------------

void Bloom::RegisterType(TypeBuilder<Bloom>& t) {
    t.Field("intensity", &Bloom::intensity);
    t.Field("threshold", &Bloom::threshold);
    t.Field("softKnee", &Bloom::softKnee);
    t.Field("radius", &Bloom::radius);
    t.Field("iterations", &Bloom::iterations);
    t.Field("tint", &Bloom::tint);
}

void Bloom::MakeMaterials() {
    prefilter = Material::Make("Hidden/BloomPrefilter");
    downsample = Material::Make("Hidden/BloomDownsample");
    upsample = Material::Make("Hidden/BloomUpsample");
    composite = Material::Make("Hidden/BloomComposite");
}

// Made when the camera's object wakes, so the shaders compile with the scene, not in a frame.
void Bloom::Awake() { MakeMaterials(); }

void Bloom::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Renderer* renderer = FindRenderer();
    if (!renderer) return;
    // With no glow to add, the image must still reach the destination, so it is copied plainly.
    if (!source || intensity <= 0.0f) {
        renderer->Blit(source, destination);
        return;
    }
    // Covers a call before Awake. The four materials are made together, so testing one is enough.
    if (!prefilter) MakeMaterials();
    const EffectIds& ids = Ids();

    // The chain: half size, then `iterations` - 1 more halvings (stopping at one pixel).
    const int wanted = std::clamp(iterations, 1, kMaxIterations);
    // A 1280x720 source with 4 iterations gives 640x360, 320x180, 160x90 and 80x45. A 4x4 source
    // stops after 2x2 and 1x1, so count can end below wanted; the later loops must use count.
    int w = std::max(1, source->Width() / 2), h = std::max(1, source->Height() / 2);
    int count = 0;
    while (count < wanted) {
        levels[size_t(count++)] = RenderTexture::GetTemporary(w, h, 0, 1);
        if (w == 1 && h == 1) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }

    const float t = std::max(0.0f, threshold);
    // The knee is a share of the threshold: 0.75 with softKnee 0.5 gives 0.375, so the shader
    // receives the ramp ends 0.375 and 1.125.
    const float knee = t * std::clamp(softKnee, 0.0f, 1.0f);
    prefilter->SetVector(ids.threshold, {t - knee, t + knee, 0.0f, 0.0f});
    prefilter->SetVector(ids.texelSize, TexelSize(*source));
    renderer->Blit(source, levels[0].get(), prefilter.get());
    // The texel size is that of the level being read, so it has to be set again before each blit.
    for (int i = 1; i < count; ++i) {
        downsample->SetVector(ids.texelSize, TexelSize(*levels[size_t(i - 1)]));
        renderer->Blit(levels[size_t(i - 1)].get(), levels[size_t(i)].get(), downsample.get());
    }
    upsample->SetFloat(ids.radius, std::max(0.0f, radius));
    // Starts at the second smallest level and reads the one below it, ending in levels[0]. With a
    // single level neither loop runs and the prefiltered image is used directly.
    for (int i = count - 2; i >= 0; --i) {
        upsample->SetVector(ids.texelSize, TexelSize(*levels[size_t(i + 1)]));
        renderer->Blit(levels[size_t(i + 1)].get(), levels[size_t(i)].get(), upsample.get());
    }

    // Intensity scales the tint here, so the composite shader gets one ready multiplier; alpha
    // stays 1 whatever the intensity.
    const glm::vec4 glow = tint.ToVec4() * intensity;
    composite->SetVector(ids.bloomColor, {glow.r, glow.g, glow.b, 1.0f});
    composite->SetTexture(ids.bloomTex, levels[0]);
    composite->SetVector(ids.bloomTexelSize, TexelSize(*levels[0]));
    renderer->Blit(source, destination, composite.get());
    composite->SetTexture(ids.bloomTex, nullptr);   // the pool owns it again

    // Resetting each slot after the release leaves no reference to a pooled texture between
    // frames.
    for (int i = 0; i < count; ++i) {
        RenderTexture::ReleaseTemporary(levels[size_t(i)]);
        levels[size_t(i)].reset();
    }
}

// ColorGrade --------------------------------------------------------------------------

void ColorGrade::RegisterType(TypeBuilder<ColorGrade>& t) {
    t.Field("exposure", &ColorGrade::exposure);
    t.Field("tint", &ColorGrade::tint);
    t.Field("contrast", &ColorGrade::contrast);
    t.Field("saturation", &ColorGrade::saturation);
    t.Field("vignette", &ColorGrade::vignette);
}

void ColorGrade::Awake() { material = Material::Make("Hidden/ColorGrade"); }

void ColorGrade::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Renderer* renderer = FindRenderer();
    if (!renderer) return;
    if (!material) material = Material::Make("Hidden/ColorGrade");
    const EffectIds& ids = Ids();
    // Stops become a linear factor: -1 gives 0.5, 0 gives 1 and 2 gives 4.
    material->SetFloat(ids.exposure, std::exp2(exposure));
    material->SetColor(ids.tint, tint);
    material->SetFloat(ids.contrast, contrast);
    material->SetFloat(ids.saturation, saturation);
    material->SetFloat(ids.vignette, std::clamp(vignette, 0.0f, 1.0f));
    renderer->Blit(source, destination, material.get());
}

} // namespace kvx
