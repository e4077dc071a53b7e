/*
 * Names three enums and three component types in the one registry that TypeRegistry::Get()
 * returns, enums first. Each enum entry pairs a string with the integer of its enumerator, so an
 * enumerator added to one of these enums has no name here until its pair is added too.
 */
#include "engine/render/register_types.h"

#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "engine/render/curved_world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"

namespace kvx {

void RegisterRenderTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.RegisterEnum<CameraClearFlags>("CameraClearFlags", {{"Skybox", int(CameraClearFlags::Skybox)},
                                                          {"SolidColor", int(CameraClearFlags::SolidColor)},
                                                          {"Depth", int(CameraClearFlags::Depth)},
                                                          {"Nothing", int(CameraClearFlags::Nothing)}});
    r.RegisterEnum<DepthTextureMode>("DepthTextureMode", {{"None", int(DepthTextureMode::None)},
                                                          {"Depth", int(DepthTextureMode::Depth)}});
    // RegisterRenderExtraTypes registers FogMode as well, with the same names and values; a change
    // here has to be repeated there.
    r.RegisterEnum<FogMode>("FogMode", {{"Off", int(FogMode::Off)},
                                        {"Linear", int(FogMode::Linear)},
                                        {"ExponentialSquared", int(FogMode::ExponentialSquared)}});
    r.Register<Camera>("Camera");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<CurvedWorld>("CurvedWorld");
}

} // namespace kvx
