#include "engine/render/particle_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/animation/particle_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_context.h"

namespace kvx {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Cosine and sine of a particle's own angle, from its seed: one of 256 steps
// of a turn (a table, not a cos and sin per particle), the same all its life.
glm::vec2 RotationOf(uint32_t seed) {
    static const auto table = [] {
        std::array<glm::vec2, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const float a = kTwoPi * float(i) / float(t.size());
            t[i] = {std::cos(a), std::sin(a)};
        }
        return t;
    }();
    uint32_t x = seed * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    x ^= x >> 13;
    return table[x & 0xFFu];
}

struct ContextCached {
    std::weak_ptr<Texture> texture;
    const RenderContext* context = nullptr;
};

ContextCached& SoftDotCache() {
    static ContextCached c;
    return c;
}

} // namespace

void ParticleRenderer::RegisterType(TypeBuilder<ParticleRenderer>& t) {
    t.Field("renderMode", &ParticleRenderer::renderMode);
    t.Field("blend", &ParticleRenderer::blend);
    t.Field("material", &ParticleRenderer::material);
    t.Field("texture", &ParticleRenderer::texture);
    t.Field("camera", &ParticleRenderer::camera);
    t.Field("randomRotation", &ParticleRenderer::randomRotation);
    t.Field("lengthScale", &ParticleRenderer::lengthScale);
    t.Field("speedScale", &ParticleRenderer::speedScale);
    t.Field("sizeOverLifetime", &ParticleRenderer::sizeOverLifetime);
    t.Field("alphaOverLifetime", &ParticleRenderer::alphaOverLifetime);
    t.Field("maxParticleSize", &ParticleRenderer::maxParticleSize);
    t.Field("sortingLayer", &ParticleRenderer::sortingLayer);
    t.Field("sortingOrder", &ParticleRenderer::sortingOrder);
}

std::shared_ptr<Texture> ParticleRenderer::SoftDotTexture() {
    ContextCached& cache = SoftDotCache();
    const RenderContext* current = RenderContext::Current();
    if (auto t = cache.texture.lock(); t && cache.context == current) return t;
    if (!current) return nullptr;
    // White with a smooth alpha falloff and a brighter core: reads as a glow when added.
    constexpr int kSize = 64;
    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float r2 = std::min(1.0f, dx * dx + dy * dy);
            const float halo = (1.0f - r2) * (1.0f - r2);
            const float core = std::exp(-r2 * 18.0f);
            const float a = std::clamp(halo * 0.65f + core * 0.35f, 0.0f, 1.0f);
            uint8_t* p = &pixels[size_t((y * kSize + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(a * 255.0f));
        }
    }
    auto t = Texture::FromPixels(kSize, kSize, pixels.data(), TextureFormat::RGBA8);
    if (t) t->SetName("ParticleSoftDot");
    cache.texture = t;
    cache.context = current;
    return t;
}

MeshRenderer* ParticleRenderer::GetMeshRenderer() const { return static_cast<MeshRenderer*>(meshRenderer.Get()); }

ParticleSystem* ParticleRenderer::GetParticleSystem() const {
    Component* c = system.Get();
    // Self() is the registered type's static_cast, so the pointer is a ParticleSystem's.
    return c && systemType ? static_cast<ParticleSystem*>(systemType->Self(c)) : nullptr;
}

void ParticleRenderer::ResolveSystem() {
    if (system.Get() || !Owner()) return;
    if (!systemType) systemType = TypeRegistry::Get().Find("ParticleSystem");
    const TypeInfo* info = systemType;
    if (!info) return;
    for (const auto& c : Owner()->Components()) {
        if (info->IsInstance(c.get())) {
            system = c.get();
            return;
        }
    }
}

void ParticleRenderer::ResolveMaterial() {
    if (materialResolved && resolvedMaterial == material && resolvedTexture == texture && resolvedBlend == blend) return;
    materialResolved = true;
    resolvedMaterial = material;
    resolvedTexture = texture;
    resolvedBlend = blend;
    activeMaterial.reset();
    if (!material.empty()) activeMaterial = Material::Load(material);   // null: one error naming the file
    if (!activeMaterial) {
        activeMaterial = Material::Make(blend == ParticleBlend::Additive ? "Kovalux/ParticlesAdditive" : "Kovalux/ParticlesAlpha");
        std::shared_ptr<Texture> tex;
        if (!texture.empty()) tex = Texture::Load(texture);
        if (!tex) tex = SoftDotTexture();
        activeMaterial->SetTexture("_MainTex", tex);
        activeMaterial->SetName(Owner() ? Owner()->Name() + " (particles)" : "Particles");
    }
    if (MeshRenderer* mr = GetMeshRenderer()) mr->SetSharedMaterial(activeMaterial);
}

void ParticleRenderer::Awake() {
    if (!mesh) {
        mesh = Mesh::Make();
        mesh->SetName(Owner() ? Owner()->Name() + " (particles)" : "Particles");
        mesh->SetData({}, {});
    }
    MeshRenderer* mr = Owner() ? Owner()->GetComponent<MeshRenderer>() : nullptr;
    if (!mr && Owner()) mr = Owner()->AddComponent<MeshRenderer>();
    meshRenderer = mr;
    if (mr) mr->SetMesh(mesh);
    ResolveSystem();
    // Resolved and sized when it wakes, so that its first frame on screen allocates nothing.
    ResolveMaterial();
    if (const ParticleSystem* ps = GetParticleSystem()) {
        const size_t pool = size_t(std::max(0, ps->maxParticles));
        mesh->EditVertices().reserve(pool * 4);
        mesh->EditIndices().reserve(pool * 6);
    }
}

void ParticleRenderer::OnEnable() {
    if (MeshRenderer* mr = GetMeshRenderer(); mr && !mr->Enabled()) mr->SetEnabled(true);
}

void ParticleRenderer::OnDisable() {
    // Nothing of the last frame stays on screen.
    if (mesh) {
        mesh->EditIndices().clear();
        mesh->MarkChanged();
        filledIndices = 0;
        quads = 0;
    }
}

Camera* ParticleRenderer::ReferenceCamera() {
    if (Camera* c = camera.Get(); c && c->IsActiveAndEnabled()) return c;
    if (Camera* c = cachedMain.Get(); c && c->IsActiveAndEnabled() && !c->TargetTexture()) return c;
    cachedMain.Reset();
    World* w = World::TryGet();
    if (!w) return nullptr;
    // One list for every renderer's search: it has grown to the scene's cameras once.
    static std::vector<Camera*> cameras;
    cameras.clear();
    w->FindObjectsOfType<Camera>(cameras);
    Camera* best = nullptr;
    Camera* standIn = nullptr;   // the main camera switched off while others draw in its place
    for (Camera* c : cameras) {
        const bool main = c->Owner() && c->Owner()->CompareTag("MainCamera");
        if (main && !c->Enabled() && c->Owner()->ActiveInHierarchy() && !standIn) standIn = c;
        // A camera that draws nothing (a canvas's) sees no particles to face it.
        if (!c->IsActiveAndEnabled() || c->TargetTexture() || c->cullingMask == 0) continue;
        if (main) {
            best = c;
            break;
        }
        if (!best || c->depth > best->depth) best = c;
    }
    if (!best) best = standIn;
    cachedMain = best && best->IsActiveAndEnabled() ? best : nullptr;
    return best;
}

void ParticleRenderer::LateUpdate() {
    ResolveSystem();
    if (!system.Get() && !warnedNoSystem) {
        warnedNoSystem = true;
        Log::Warning(Str("render: ", Owner() ? Owner()->Path() : std::string("?"),
                         ": ParticleRenderer has no ParticleSystem on its object; it draws nothing"));
    }
    ResolveMaterial();
    BuildMesh(ReferenceCamera());
}

// Long on purpose: one pass that writes every live particle's quad; what comes
// before the loop (the mesh's room, the camera's axes in the object's space) is
// what the loop reads, so it stays beside it (bench/particle_render_bench.cpp).
void ParticleRenderer::BuildMesh(const Camera* viewer) {
    if (!mesh) Awake();
    MeshRenderer* mr = GetMeshRenderer();
    if (mr) {
        if (mr->GetMesh() != mesh) mr->SetMesh(mesh);
        mr->sortingLayer = sortingLayer;
        mr->sortingOrder = sortingOrder;
        // Set when it changes (ResolveMaterial), so an instance made through the mesh
        // renderer (a render-queue change) stays; only an empty list is filled here.
        if (activeMaterial && mr->SharedMaterials().empty()) mr->SetSharedMaterial(activeMaterial);
    }
    std::vector<Vertex>& verts = mesh->EditVertices();
    std::vector<uint32_t>& idx = mesh->EditIndices();
    ParticleSystem* ps = GetParticleSystem();
    Transform* self = GetTransform();
    if (!ps || !self || !viewer || !viewer->GetTransform() || ps->ParticleCount() == 0) {
        quads = 0;
        if (!idx.empty() || !verts.empty()) {
            idx.clear();
            verts.clear();
            filledIndices = 0;
            mesh->MarkChanged();
        }
        return;
    }

    // Everything is computed in world space and written in the object's local
    // space, because the mesh renderer draws it through the object's transform.
    const glm::mat4& localToWorld = self->LocalToWorld();
    const glm::mat3 linear(localToWorld);
    if (std::abs(glm::determinant(linear)) < 1e-12f) return;   // a zero scale shows nothing
    const glm::mat4 worldToLocal = glm::inverse(localToWorld);
    const glm::mat3 worldToLocalDir(worldToLocal);
    const bool localSpace = ps->simulationSpace == ParticleSpace::Local;

    const Transform* eye = viewer->GetTransform();
    const glm::vec3 camPos = eye->Position();
    const glm::vec3 camRight = eye->Right();
    const glm::vec3 camUp = eye->Up();
    const glm::vec3 camForward = eye->Forward();
    const glm::vec3 toCameraLocal = worldToLocalDir * (-camForward);
    const glm::vec3 normalLocal = glm::length(toCameraLocal) > 1e-12f ? glm::normalize(toCameraLocal) : glm::vec3(0, 0, -1);

    std::span<const Particle> live = ps->Particles();
    const size_t n = live.size();
    // Room for the whole pool at once, so the mesh does not grow while the system runs
    // (a pool made before maxParticles was lowered can hold more: then half again as many).
    const size_t pool = size_t(std::max(0, ps->maxParticles));
    const size_t room = n <= pool ? pool : n + n / 2;
    if (verts.capacity() < n * 4) verts.reserve(room * 4);
    if (idx.capacity() < n * 6) idx.reserve(room * 6);
    verts.resize(n * 4);
    if (idx.size() != n * 6) idx.resize(n * 6);
    // The index pattern is the same every frame; entries past what was filled are new.
    if (filledIndices > idx.size()) filledIndices = idx.size();
    for (size_t q = filledIndices / 6; q < n; ++q) {
        const uint32_t b = uint32_t(q * 4);
        uint32_t* o = &idx[q * 6];
        // Counter-clockwise around the normal that points at the camera.
        o[0] = b; o[1] = b + 2; o[2] = b + 1;
        o[3] = b; o[4] = b + 3; o[5] = b + 2;
    }
    filledIndices = idx.size();

    const float maxSize = maxParticleSize > 0.0f ? maxParticleSize : 1e30f;
    const bool stretched = renderMode == ParticleRenderMode::StretchedBillboard;
    const bool sizeCurve = !sizeOverLifetime.keys.empty(), alphaCurve = !alphaOverLifetime.keys.empty();
    // The camera's half axes in the object's space: a billboard corner is centre +- x +- y.
    const glm::vec3 halfRight = worldToLocalDir * camRight * 0.5f;
    const glm::vec3 halfUp = worldToLocalDir * camUp * 0.5f;
    const glm::mat3 toLocal3(worldToLocal);
    const glm::vec3 toLocalT(worldToLocal[3]);
    for (size_t i = 0; i < n; ++i) {
        const Particle& p = live[i];
        const float life = p.startLifetime > 1e-6f ? p.startLifetime : 1.0f;
        const float t = std::clamp(1.0f - p.remainingLifetime / life, 0.0f, 1.0f);
        const float size = std::min(sizeCurve ? p.startSize * sizeOverLifetime.Evaluate(t) : p.startSize, maxSize);
        const float alpha = std::clamp(alphaCurve ? p.startColor.a * alphaOverLifetime.Evaluate(t) : p.startColor.a, 0.0f, 1.0f);
        const glm::vec4 color(p.startColor.r, p.startColor.g, p.startColor.b, alpha);
        const glm::vec3 centreLocal = localSpace ? p.position : toLocal3 * p.position + toLocalT;

        glm::vec3 x, y;   // half extents of the quad in the object's space
        if (stretched) {
            const glm::vec3 centre = localSpace ? glm::vec3(localToWorld * glm::vec4(p.position, 1.0f)) : p.position;
            const glm::vec3 velocity = localSpace ? linear * p.velocity : p.velocity;
            // The velocity as seen on screen: its part across the line of sight.
            const glm::vec3 toEye = camPos - centre;
            const float eyeDist = glm::length(toEye);
            const glm::vec3 view = eyeDist > 1e-6f ? toEye / eyeDist : -camForward;
            glm::vec3 along = velocity - view * glm::dot(velocity, view);
            const float speed = glm::length(velocity);
            const float alongLen = glm::length(along);
            along = alongLen > 1e-5f ? along / alongLen : camUp;
            const glm::vec3 across = glm::normalize(glm::cross(view, along));
            const float length = size * lengthScale + speed * speedScale;
            x = worldToLocalDir * (across * (size * 0.5f));
            y = worldToLocalDir * (along * (length * 0.5f));
        } else if (randomRotation) {
            const glm::vec2 cs = RotationOf(p.randomSeed);
            x = (halfRight * cs.x + halfUp * cs.y) * size;
            y = (halfUp * cs.x - halfRight * cs.y) * size;
        } else {
            x = halfRight * size;
            y = halfUp * size;
        }

        Vertex* v = &verts[i * 4];
        // Corners as the camera sees them: bottom-left, bottom-right, top-right, top-left.
        v[0].position = centreLocal - x - y;
        v[1].position = centreLocal + x - y;
        v[2].position = centreLocal + x + y;
        v[3].position = centreLocal - x + y;
        for (int k = 0; k < 4; ++k) {
            v[k].normal = normalLocal;
            v[k].color = color;
        }
        v[0].uv = {0.0f, 0.0f};
        v[1].uv = {1.0f, 0.0f};
        v[2].uv = {1.0f, 1.0f};
        v[3].uv = {0.0f, 1.0f};
    }
    quads = n;
    mesh->MarkChanged();
}

} // namespace kvx
