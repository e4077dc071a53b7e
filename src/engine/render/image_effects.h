// Image effects for a camera's object: Bloom (a glow around bright pixels)
// and ColorGrade (exposure, colour filter, contrast, saturation, vignette).
//
// Both are IImageEffect components (camera.h): put them on the camera's
// object and the renderer hands each one the image so far after the camera
// drew. Their designer fields are plain public values registered with the
// type registry, so scene files set them and anything that copies a
// component field by field (a clone, a copy onto another camera) carries
// them whole. Nothing else is state a copy needs: materials are made when
// the component wakes, render textures come from the temporary pool.
//
//   Bloom       bright parts (above threshold, soft knee) of a half-size
//               copy, blurred down a chain of `iterations` halvings and back
//               up, added to the image times intensity and tint.
//               Cost at 1280x720 on llvmpipe: see docs/effects.md
//               (kvx_bench --benchmark_filter=ImageEffect).
//   ColorGrade  one full-screen pass.
//
// A steady frame allocates nothing: the pool hands the same temporaries back
// and material writes reuse their slots.
#pragma once

#include <array>
#include <memory>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"

namespace kvx {

class Bloom : public Component, public IImageEffect {
public:
    static constexpr int kMaxIterations = 8;

    // Designer data ---------------------------------------------------------
    float intensity = 0.8f;          // how much of the glow is added
    float threshold = 0.75f;         // brightness (max of r, g, b, 0..1) where the glow starts
    float softKnee = 0.5f;           // ramp from threshold x (1 - softKnee) to threshold x (1 + softKnee); 0: a hard cut
    float radius = 1.0f;             // spread of each upsampling step, in texels of the smaller level
    int iterations = 4;              // halvings below the half-size copy, 1..kMaxIterations
    Color tint = Color::White();     // colour of the glow

    static void RegisterType(TypeBuilder<Bloom>& t);

    void Awake() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override;

private:
    void MakeMaterials();
    std::shared_ptr<Material> prefilter, downsample, upsample, composite;
    std::array<std::shared_ptr<RenderTexture>, kMaxIterations> levels;   // held only inside OnRenderImage
};

class ColorGrade : public Component, public IImageEffect {
public:
    // Designer data ---------------------------------------------------------
    float exposure = 0.0f;           // stops: each +1 doubles the brightness
    Color tint = Color::White();     // colour filter, multiplied in
    float contrast = 1.0f;           // around mid grey; 1 leaves the image as it is
    float saturation = 1.0f;         // 0: grey, 1: as is, above 1: more colourful
    float vignette = 0.0f;           // darkening towards the corners, 0..1

    static void RegisterType(TypeBuilder<ColorGrade>& t);

    void Awake() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override;

private:
    std::shared_ptr<Material> material;
};

} // namespace kvx
