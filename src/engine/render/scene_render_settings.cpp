/*
 * Lets scene objects drive the world's lighting and sky, aim a camera at a texture of its own, and
 * turn steadily. Settings components share one static list in enabling order: enabling appends,
 * disabling removes, and the last live entry writes its fields into the Renderer each LateUpdate.
 * What the renderer held before the first entry is handed from component to component, so
 * whichever leaves last can put it back. The texture camera works in two steps, because Start
 * shows the texture that Awake made.
 */
#include "engine/render/scene_render_settings.h"

#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_texture.h"

namespace kvx {

// RenderSettings -------------------------------------------------------------------

namespace {
// Enabled settings in the order they were enabled; the last one is applied.
std::vector<Ref<RenderSettings>>& EnabledSettings() {
    static std::vector<Ref<RenderSettings>> list;
    return list;
}
// Drops entries whose object is gone or no longer active before answering, so a stale entry cannot
// stay in charge. With A, B and C enabled in that order and C switched off, the answer is B.
RenderSettings* ActiveSettings() {
    auto& list = EnabledSettings();
    std::erase_if(list, [](const Ref<RenderSettings>& r) { return !r.Get() || !r->IsActiveAndEnabled(); });
    return list.empty() ? nullptr : list.back().Get();
}
} // namespace

void RenderSettings::RegisterType(TypeBuilder<RenderSettings>& t) {
    t.Field("lightDirection", &RenderSettings::lightDirection);
    t.Field("lightColor", &RenderSettings::lightColor);
    t.Field("ambientColor", &RenderSettings::ambientColor);
    t.Field("fogMode", &RenderSettings::fogMode);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStart", &RenderSettings::fogStart);
    t.Field("fogEnd", &RenderSettings::fogEnd);
    t.Field("skyColor", &RenderSettings::skyColor);
    t.Field("horizonColor", &RenderSettings::horizonColor);
    t.Field("groundColor", &RenderSettings::groundColor);
    t.Field("skyExponent", &RenderSettings::skyExponent);
}

void RenderSettings::Apply() {
    World* w = World::TryGet();
    if (!w) return;
    Renderer& r = w->Module<Renderer>();
    SceneLighting& l = r.lighting;
    l.lightDirection = lightDirection;
    l.lightColor = lightColor;
    l.ambientColor = ambientColor;
    l.fogMode = fogMode;
    l.fogColor = fogColor;
    l.fogDensity = fogDensity;
    l.fogStart = fogStart;
    l.fogEnd = fogEnd;
    // The lighting above is plain data and is written even without a context. LateUpdate calls
    // this again, so the active component makes its sky in the first frame that has one.
    if (!r.Context()) return;   // no GL: the sky waits for a context
    if (!sky) sky = Material::Make("Kovalux/Skybox");
    sky->SetColor("_SkyColor", skyColor);
    sky->SetColor("_HorizonColor", horizonColor);
    sky->SetColor("_GroundColor", groundColor);
    sky->SetFloat("_Exponent", skyExponent);
    r.skyboxMaterial = sky;
}

void RenderSettings::OnEnable() {
    if (!ActiveSettings()) {
        // The first one in: remember what the renderer had, for when the last one goes.
        if (World* w = World::TryGet()) {
            Renderer& r = w->Module<Renderer>();
            previousLighting = r.lighting;
            previousSky = r.skyboxMaterial;
        }
    } else {
        // The renderer now holds the active component's values, not its own, so the snapshot is
        // copied along. Reading the renderer here would make another component's light the state
        // to restore.
        RenderSettings* before = ActiveSettings();
        previousLighting = before->previousLighting;
        previousSky = before->previousSky;
    }
    EnabledSettings().push_back(this);
    Apply();
}

void RenderSettings::OnDisable() {
    std::erase_if(EnabledSettings(), [this](const Ref<RenderSettings>& r) { return r.Get() == this; });
    if (RenderSettings* next = ActiveSettings()) {
        next->Apply();
    } else if (World* w = World::TryGet()) {
        if (Renderer* r = w->FindModule<Renderer>()) {
            r->lighting = previousLighting;
            // A skybox that other code has put in since is left alone; the lighting has no such
            // test and is overwritten.
            if (r->skyboxMaterial == sky) r->skyboxMaterial = previousSky;
        }
    }
    previousSky.reset();
}

void RenderSettings::LateUpdate() {
    if (ActiveSettings() == this) Apply();
}

// RenderTextureCamera ----------------------------------------------------------------

void RenderTextureCamera::RegisterType(TypeBuilder<RenderTextureCamera>& t) {
    t.Field("width", &RenderTextureCamera::width);
    t.Field("height", &RenderTextureCamera::height);
    t.Field("depthBits", &RenderTextureCamera::depthBits);
    t.Field("antiAliasing", &RenderTextureCamera::antiAliasing);
    t.Field("display", &RenderTextureCamera::display);
    t.Field("textureProperty", &RenderTextureCamera::textureProperty);
}

void RenderTextureCamera::Awake() {
    const std::string where = Owner() ? Owner()->Path() : std::string("?");
    Camera* cam = GetComponent<Camera>();
    if (!cam) {
        Log::Warning(Str("render: ", where, ": RenderTextureCamera needs a Camera on the same object"));
        return;
    }
    RenderTextureDesc d;
    d.width = std::clamp(width, 1, 4096);
    d.height = std::clamp(height, 1, 4096);
    // A request from 1 to 16 gives 16 bits and anything above gives 24, so 32 becomes 24; zero or
    // less gives 0.
    d.depthBits = depthBits <= 0 ? 0 : depthBits <= 16 ? 16 : 24;
    // Rounds down to 8, 4, 2 or 1 samples: 6 becomes 4, and 0 becomes 1.
    d.antiAliasing = antiAliasing >= 8 ? 8 : antiAliasing >= 4 ? 4 : antiAliasing >= 2 ? 2 : 1;
    texture = RenderTexture::Make(d);
    texture->SetName(where + " (camera texture)");
    cam->SetTargetTexture(texture);
}

void RenderTextureCamera::Start() {
    // After every Awake, so the display's designer materials are loaded and stay.
    const std::string where = Owner() ? Owner()->Path() : std::string("?");
    // Awake found no camera and has already warned.
    if (!texture) return;
    if (MeshRenderer* mr = display.Get()) {
        if (mr->SharedMaterials().empty()) mr->ReloadDesignerData();
        if (const auto& m = mr->GetMaterial()) m->SetTexture(textureProperty, texture);
        else Log::Warning(Str("render: ", where, ": the display renderer has no material to show the texture"));
    }
}

void RenderTextureCamera::OnDestroy() {
    // Lets go of the camera only if it still draws into this texture; a target set since by other
    // code stays.
    if (Camera* cam = GetComponent<Camera>(); cam && cam->TargetTexture() == texture) cam->SetTargetTexture(nullptr);
}

// Spin ---------------------------------------------------------------------------------

void Spin::RegisterType(TypeBuilder<Spin>& t) { t.Field("degreesPerSecond", &Spin::degreesPerSecond); }

void Spin::Update() {
    Transform* t = GetTransform();
    World* w = World::TryGet();
    if (!t || !w) return;
    const float dt = float(w->time.deltaTime);
    // Multiplying on the right turns about the object's own axes, not the parent's. At 45 degrees
    // per second and a 0.02 s frame the step is 0.9 degrees.
    t->SetLocalRotation(t->LocalRotation() * Transform::EulerToQuat(degreesPerSecond * dt));
}

} // namespace kvx
