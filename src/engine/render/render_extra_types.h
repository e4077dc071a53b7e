// Registers the component types of the render module's particle, model,
// scene-setting and image-effect components with the type registry.
#pragma once

namespace kvx {
void RegisterRenderExtraTypes();   // ParticleRenderer, ModelInstance, RenderSettings, RenderTextureCamera, Spin, Bloom, ColorGrade; safe twice
}
