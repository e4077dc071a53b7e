// ParticleRenderer: draws the live particles of the ParticleSystem on the same
// scene object as camera-facing quads.
//
// Each LateUpdate (after the systems have simulated) it writes one quad per
// live particle into a dynamic Mesh it owns and hands that mesh to a
// MeshRenderer on the same object (found, or added when missing), so particles
// are culled, sorted with the transparent queue and drawn by the Renderer like
// any other transparent geometry. The mesh's vectors are sized to the system's
// pool (maxParticles) on the first frame with particles, so a frame allocates
// nothing after that. Cost: about 45 ns per quad on a desktop CPU.
//
// Quads face the reference camera: `camera` when set, else the main camera
// (the enabled camera tagged "MainCamera", else the enabled screen camera of
// the highest depth that draws anything, else the camera tagged "MainCamera"
// that is switched off while cameras of its own draw for it, as a multi-view
// rig's do). Other cameras see the same quads from their own angle.
//   Billboard           square, in the camera's view plane, optionally turned
//                       by a per-particle random angle
//   StretchedBillboard  long along the velocity as seen on screen: length is
//                       size * lengthScale + speed * speedScale
//
// Colour of a particle: its start colour, alpha times alphaOverLifetime(t), and
// size times sizeOverLifetime(t), with t = age / lifetime in 0..1 (a curve
// without keys reads as 1). With the default materials the colour goes to the
// vertices and the texture is a soft round dot made in code; both default
// shaders are unlit, bend with the curved world and fog with the scene:
//   Additive  "Kovalux/ParticlesAdditive": adds colour * alpha; fog dims it to nothing
//   Alpha     "Kovalux/ParticlesAlpha": blends over what is behind, fading into the fog colour
// `material` names a material file to use instead; `texture` a texture for the
// default material.
//
// The system is found through the type registry by its name "ParticleSystem",
// so the render module does not link the animation module.
//
// Designer fields: renderMode ("Billboard", "StretchedBillboard"), blend
// ("Additive", "Alpha"), material, texture, camera, randomRotation,
// lengthScale, speedScale, sizeOverLifetime, alphaOverLifetime, maxParticleSize
// (world units, 0 = no cap), sortingLayer, sortingOrder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/type_registry.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace kvx {

class Camera;
class MeshRenderer;
class ParticleSystem;

enum class ParticleRenderMode { Billboard = 0, StretchedBillboard = 1 };
enum class ParticleBlend { Additive = 0, Alpha = 1 };

class ParticleRenderer : public Component {
public:
    // Designer data ---------------------------------------------------------
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    ParticleBlend blend = ParticleBlend::Additive;
    std::string material;                  // material file; empty: the blend's default
    std::string texture;                   // "Textures/..." for the default material; empty: soft dot
    Ref<Camera> camera;                    // null: the main camera
    bool randomRotation = false;           // billboards turned by a random angle per particle
    float lengthScale = 2.0f;              // stretched: length in sizes
    float speedScale = 0.05f;              // stretched: extra length per unit/s of speed
    AnimationCurve sizeOverLifetime;       // no keys: 1
    AnimationCurve alphaOverLifetime;      // no keys: 1
    float maxParticleSize = 0.0f;          // world units; 0: no cap
    int sortingLayer = 0;                  // copied to the mesh renderer
    int sortingOrder = 0;

    static void RegisterType(TypeBuilder<ParticleRenderer>& t);

    // The mesh the quads are written into (4 vertices and 6 indices per live particle).
    const std::shared_ptr<Mesh>& GetMesh() const { return mesh; }
    // The material drawn with: the material file's, or the default of the blend mode.
    const std::shared_ptr<Material>& GetMaterial() const { return activeMaterial; }
    MeshRenderer* GetMeshRenderer() const;
    ParticleSystem* GetParticleSystem() const;

    // The camera the quads face this frame: `camera`, else the main camera; null when none.
    Camera* ReferenceCamera();
    // Writes the quads now for the given camera (LateUpdate calls it with ReferenceCamera()).
    void BuildMesh(const Camera* viewer);
    size_t QuadCount() const { return quads; }

    // The soft round dot of the default materials (64 x 64, made once per context).
    static std::shared_ptr<Texture> SoftDotTexture();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    void ResolveSystem();
    void ResolveMaterial();

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> activeMaterial;
    Ref<Component> system;                 // the ParticleSystem, as found through the registry
    const TypeInfo* systemType = nullptr;  // the registry's "ParticleSystem"
    Ref<Component> meshRenderer;
    Ref<Camera> cachedMain;                // the main camera found last
    std::string resolvedMaterial;          // material and texture the active material was made from
    std::string resolvedTexture;
    ParticleBlend resolvedBlend = ParticleBlend::Additive;
    bool materialResolved = false;
    bool warnedNoSystem = false;
    size_t quads = 0;
    size_t filledIndices = 0;              // index pattern written this far (it never changes)
};

} // namespace kvx
