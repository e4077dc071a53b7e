/*
 * Adds three enums and seven types to the shared TypeRegistry. The enums pair each name with its
 * integer value; the types are registered as template arguments under their own names. Nothing is
 * kept here: the registry holds the result.
 */
#include "engine/core/type_registry.h"
#include "engine/render/gltf_model.h"
#include "engine/render/image_effects.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/render_extra_types.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render_settings.h"

namespace kvx {

void RegisterRenderExtraTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // The text and the number come from the same enumerator, so "StretchedBillboard" maps to 1,
    // the value ParticleRenderMode gives it. Renaming an enumerator means changing its string here
    // too.
    r.RegisterEnum<ParticleRenderMode>("ParticleRenderMode",
                                       {{"Billboard", int(ParticleRenderMode::Billboard)},
                                        {"StretchedBillboard", int(ParticleRenderMode::StretchedBillboard)}});
    r.RegisterEnum<ParticleBlend>("ParticleBlend", {{"Additive", int(ParticleBlend::Additive)}, {"Alpha", int(ParticleBlend::Alpha)}});
    r.RegisterEnum<FogMode>("FogMode", {{"Off", int(FogMode::Off)},
                                        {"Linear", int(FogMode::Linear)},
                                        {"ExponentialSquared", int(FogMode::ExponentialSquared)}});
    r.Register<ParticleRenderer>("ParticleRenderer");
    r.Register<ModelInstance>("ModelInstance");
    r.Register<RenderSettings>("RenderSettings");
    r.Register<RenderTextureCamera>("RenderTextureCamera");
    r.Register<Spin>("Spin");
    r.Register<Bloom>("Bloom");
    r.Register<ColorGrade>("ColorGrade");
}

} // namespace kvx
