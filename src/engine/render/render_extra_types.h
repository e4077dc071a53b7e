// Registers the component types of the render module's particle, model and
// scene-setting components with the type registry.
#pragma once

namespace kvx {
void RegisterRenderExtraTypes();   // ParticleRenderer, ModelInstance, RenderSettings, RenderTextureCamera, Spin; safe twice
}
