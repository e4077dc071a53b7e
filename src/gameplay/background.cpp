/*
 * Drives the look of a scene's materials from gameplay events. Start resolves paths to material
 * and shader assets, hooks handlers to the managers that exist, then applies the quality setting
 * and a full reset, in that order because the later steps write to the resolved assets. Beat
 * events only raise a flag on the matching entries; the per-frame update turns those flags into
 * pulse strengths and also moves the decoration fade and the sky. Restart, death and checkpoint
 * events share the tint, invert and fog state, which is saved from one material and written back
 * to the whole list. SetupBackground stands apart and rebuilds the lists from a scene's renderers.
 */
#include "gameplay/background.h"

#include <algorithm>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render_settings.h"
#include "engine/render/shader.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"

namespace kvx {

namespace {

// Property ids, looked up once so that the per-frame writes never touch a string.
struct Ids {
    int tint = Shader::PropertyToId("_Tint");
    int invert = Shader::PropertyToId("_Invert");
    int beatStrength = Shader::PropertyToId("_BeatStrength");
    int rimColor = Shader::PropertyToId("_RimColor");
    int override_ = Shader::PropertyToId("_Override");
};
// The ids sit in a function-local static, so they are looked up on the first call and not during
// program start-up.
const Ids& Prop() {
    static const Ids ids;
    return ids;
}

// The loaded material of a path, keeping one already resolved for it.
std::shared_ptr<Material> Resolve(const std::string& path, std::shared_ptr<Material> current) {
    // An empty path means "no opinion": whatever asset is already there stays, including none.
    if (path.empty()) return current;
    if (current && current->Name() == path) return current;
    return Material::Load(path);
}

// Searches root by root and stops at the first hit, so with several settings components in a scene
// the order of the roots decides which one is read and written.
RenderSettings* SettingsOf(Scene* scene) {
    if (!scene) return nullptr;
    for (const auto& root : scene->Roots())
        if (auto* s = root->GetComponentInChildren<RenderSettings>(true)) return s;
    return nullptr;
}

} // namespace

bool Background::LodMaterial::HasLodShader() const {
    // A placeholder without a render context has no program either; it stands for the named shader.
    if (lodShader.empty() || !lodShaderAsset) return false;
    return lodShaderAsset->IsSupported() || lodShaderAsset->NativeProgram() == 0;
}

bool Background::IsWorldShader(const std::string& shaderName) {
    return shaderName.find("WorldShader") != std::string::npos || shaderName == "Kovalux/World";
}

// Falls back in three steps: the scene's own settings, then a renderer that already exists, then
// the colour of a default-constructed SceneLighting, so a caller gets a colour even with no scene
// and no world.
Color Background::SceneFogColor(Scene* scene) {
    if (RenderSettings* s = SettingsOf(scene)) return s->fogColor;
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) return r->lighting.fogColor;
    return SceneLighting{}.fogColor;
}

void Background::SetSceneFogColor(Scene* scene, const Color& color) {
    // The scene's settings are applied every frame while they are the active ones;
    // the renderer gets the colour at once so that this frame already draws it.
    if (RenderSettings* s = SettingsOf(scene)) s->fogColor = color;
    if (World* w = World::TryGet()) w->Module<Renderer>().lighting.fogColor = color;
}

void Background::ResolveAssets() {
    tileMaterialAsset = Resolve(tileMaterial, tileMaterialAsset);
    // An empty path list leaves its assets alone. Otherwise the asset list takes the length of the
    // path list, so index i means the same material in both and surplus assets are dropped.
    auto resolveList = [](const std::vector<std::string>& paths, std::vector<std::shared_ptr<Material>>& assets) {
        if (paths.empty()) return;
        assets.resize(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) assets[i] = Resolve(paths[i], assets[i]);
    };
    resolveList(backgroundMaterials, backgroundMaterialAssets);
    resolveList(decoreMaterials, decoreMaterialAssets);
    for (BeatMaterial& b : beatMaterials) b.materialAsset = Resolve(b.material, b.materialAsset);
    for (LodMaterial& l : lodMaterials) {
        l.materialAsset = Resolve(l.material, l.materialAsset);
        // The two shader names treat empty differently. An empty default keeps the shader asset
        // already held, while an empty lodShader drops its asset, which makes HasLodShader false
        // and sends the material to its default shader at low quality too.
        if (!l.defaultShader.empty() && (!l.defaultShaderAsset || l.defaultShaderAsset->Name() != l.defaultShader))
            l.defaultShaderAsset = Shader::Find(l.defaultShader);
        if (l.lodShader.empty())
            l.lodShaderAsset.reset();
        else if (!l.lodShaderAsset || l.lodShaderAsset->Name() != l.lodShader)
            l.lodShaderAsset = Shader::Find(l.lodShader);
    }
}

void Background::Start() {
    ResolveAssets();
    if (tileMaterialAsset) tileMaterialAsset->SetColor(Prop().rimColor, tileTintColor);

    if (LevelManager* lm = LevelManager::Instance) {
        level = lm;
        if (Transform* sun = sunPosition.Get()) lm->SetupGlarePosition(sun->Position());
        lm->SetCurrentBackground(this);
        // The player's follow root replaces the registered follow target; without a level manager
        // or a player the target set beforehand stays in use.
        if (Player* p = lm->player.Get()) skyboxFollowTransform = p->followRoot;
    }
    if (GameplayManager* g = GameplayManager::Instance) {
        gameplay = g;
        // These handlers capture a bare this, so the handles have to be kept and removed in
        // Unsubscribe before the object goes; a handler left behind would call into a dead
        // background.
        restartHandle = g->RestartLevel.Add([this] { Restart(); });
        diedHandle = g->PlayerDied.Add([this] { ResetLook(); });
        checkpointHandle = g->ReachedCheckpoint.Add([this](float percentage) { SaveCheckpoint(percentage); });
        moveHandle = g->MoveToCheckpoint.Add([this] { ResetToCheckpoint(); });
    }
    if (GameManager* gm = GameManager::Instance) {
        director = gm;
        qualityHandle = gm->QualityChanged.Add([this](GameManager::QualitySetting q) { SetupMaterialQuality(q); });
    }
    if (BeatManager* bm = BeatManager::Instance) {
        beats = bm;
        beatHandle = bm->Beat.Add([this](int type) { Beat(type); });
    }
    // With no GameManager there is no setting to read, so the default shaders are chosen by
    // assuming high quality.
    SetupMaterialQuality(GameManager::Instance ? GameManager::Instance->GetCurrentQualitySetting()
                                               : GameManager::QualitySetting::high);
    // Comes last because it writes to the materials resolved above. It also seeds checkpointColor
    // with the default fog colour, so there is a value to return to before a checkpoint has been
    // reached.
    Restart();
}

void Background::Unsubscribe() {
    // Only the managers still alive: at app shutdown the main scene may go first.
    if (GameplayManager* g = gameplay.Get()) {
        g->RestartLevel.Remove(restartHandle);
        g->PlayerDied.Remove(diedHandle);
        g->ReachedCheckpoint.Remove(checkpointHandle);
        g->MoveToCheckpoint.Remove(moveHandle);
    }
    if (GameManager* gm = director.Get()) gm->QualityChanged.Remove(qualityHandle);
    if (BeatManager* bm = beats.Get()) bm->Beat.Remove(beatHandle);
    // Clearing the references makes a second call harmless: each Get() then yields nothing and no
    // handle is removed twice.
    gameplay.Reset();
    director.Reset();
    beats.Reset();
    restartHandle = diedHandle = checkpointHandle = moveHandle = qualityHandle = beatHandle = 0;
}

void Background::OnDestroy() {
    Unsubscribe();
    // The registration is withdrawn only while it is still this object's; if another background
    // has registered in the meantime, its entry must survive this one's destruction.
    if (LevelManager* lm = level.Get(); lm && lm->GetCurrentBackground() == this) lm->SetCurrentBackground(nullptr);
    level.Reset();
}

void Background::Beat(int type) {
    // A difference, not a bit test: "first" (2) pulses on bar positions 0 and 1,
    // the later beat types on every position.
    for (BeatMaterial& b : beatMaterials)
        if (static_cast<int>(b.beats) - type > 0) b.beat = true;
}

void Background::Update() {
    World& w = World::Get();
    const bool playing = GameplayManager::Instance &&
                         GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing;
    // Unscaled time keeps the fade moving when the time scale is slowed or zero. The override
    // moves by 1 per second, so a full fade takes one second either way, and one cut short turns
    // back from where it stands.
    const float fade = w.time.unscaledDeltaTime;
    decoreOverride = std::clamp(decoreOverride + (playing ? fade : -fade), 0.0f, 1.0f);
    for (const auto& m : decoreMaterialAssets)
        if (m) m->SetFloat(Prop().override_, decoreOverride);

    if (Transform* sky = skybox.Get())
        if (Transform* follow = skyboxFollowTransform.Get()) sky->SetPosition(follow->Position());

    // The run's frame time, so the pulses stand still while a run is paused.
    const float dt = GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : w.time.deltaTime;
    UpdateBeatMaterials(dt);
}

void Background::UpdateBeatMaterials(float dt) {
    // Reduced flashing: a pulse rises in 160 ms and falls in 400 ms, to a sixth of the strength,
    // so the beat is a gentle swell rather than a flash.
    const bool gentle = GameManager::Instance && GameManager::Instance->GetReducedFlashing();
    // At 60 frames per second dt is about 0.0167, so k is 0.133 and rise 0.667: the intensity goes
    // 0, 0.667, 1 in two frames, then loses 0.133 a frame and is gone in about eight.
    const float k = 8.0f * dt;
    const float rise = gentle ? 6.25f * dt : 5.0f * k;   // 40 per second: a pulse peaks in 25 ms
    const float fall = gentle ? 2.5f * dt : k;           // 8 per second: gone in 125 ms
    const float peak = gentle ? kGentleBeatStrength : 2.0f;
    for (BeatMaterial& b : beatMaterials) {
        if (b.beat) {
            b.intensity += rise;
            // Reaching 1 clears the flag, which is what switches the entry from rising to falling
            // on the next step. The clamp stops a long frame from pushing the intensity past full.
            if (b.intensity >= 1.0f) {
                b.intensity = 1.0f;
                b.beat = false;
            }
        } else if (b.intensity > 0.0f || b.intensityTween > 0.0f) {
            b.intensity = std::max(0.0f, b.intensity - fall);
        }
        // What the shader gets is a smoothed copy that trails the intensity, so a short pulse tops
        // out below the full peak. The factor is capped at 1 because a frame longer than 0.125 s
        // would otherwise overshoot: at dt 0.2, k is 1.6, and the cap makes the copy land exactly
        // on the intensity.
        b.intensityTween += (b.intensity - b.intensityTween) * std::min(1.0f, k);
        if (b.materialAsset) b.materialAsset->SetFloat(Prop().beatStrength, peak * b.intensityTween);
    }
}

// The first background material speaks for all of them, which relies on the list sharing one tint
// and invert value. If the list is empty or its first entry is null, the previously saved values
// stay.
void Background::SaveCheckpoint(float /*percentage*/) {
    if (backgroundMaterialAssets.empty() || !backgroundMaterialAssets.front()) return;
    const Material& first = *backgroundMaterialAssets.front();
    checkpointColor = first.GetColor(Prop().tint);
    checkpointInvert = first.GetFloat(Prop().invert);
}

// The one saved pair goes to every non-null background material, and the saved tint doubles as the
// fog colour. Beat pulses are not touched here.
void Background::ResetToCheckpoint() {
    for (const auto& m : backgroundMaterialAssets) {
        if (!m) continue;
        m->SetColor(Prop().tint, checkpointColor);
        m->SetFloat(Prop().invert, checkpointInvert);
    }
    // An ownerless background passes a null scene, in which case only the renderer's fog is set.
    SetSceneFogColor(Owner() ? Owner()->GetScene() : nullptr, checkpointColor);
}

void Background::Restart() { ResetLooks(true); }

void Background::ResetLook() { ResetLooks(false); }

// Tints go to white and fog to its default. The flag decides only whether the saved colour is
// overwritten as well: a restart does that, a death must not, since ResetToCheckpoint still needs
// it.
void Background::ResetLooks(bool forgetCheckpoint) {
    for (const auto& m : backgroundMaterialAssets) {
        if (!m) continue;
        m->SetColor(Prop().tint, Color::White());
        m->SetFloat(Prop().invert, 0.0f);
    }
    for (BeatMaterial& b : beatMaterials) {
        b.intensity = b.intensityTween = 0.0f;
        if (b.materialAsset) b.materialAsset->SetFloat(Prop().beatStrength, 0.0f);
    }
    if (forgetCheckpoint) checkpointColor = defaultFogColor;
    SetSceneFogColor(Owner() ? Owner()->GetScene() : nullptr, defaultFogColor);
    UpdateBeatMaterials(0.0f);
}

// Works in both directions, as leaving low quality puts the default shader back. Low quality
// without a usable cheap shader also takes the default branch, and a material with neither shader
// keeps the one it has.
void Background::SetupMaterialQuality(GameManager::QualitySetting quality) {
    const bool low = quality == GameManager::QualitySetting::low;
    for (LodMaterial& l : lodMaterials) {
        if (!l.materialAsset) continue;
        if (low && l.HasLodShader())
            l.materialAsset->SetShader(l.lodShaderAsset);
        else if (l.defaultShaderAsset)
            l.materialAsset->SetShader(l.defaultShaderAsset);
    }
}

void Background::SetupBackground() {
    Scene* scene = Owner() ? Owner()->GetScene() : nullptr;
    if (!scene) {
        Log::Warning("Background: SetupBackground needs the background in a scene");
        return;
    }
    std::vector<MeshRenderer*> renderers;
    for (const auto& root : scene->Roots()) root->GetComponentsInChildren(renderers, true);

    // The lists are rebuilt from nothing, so entries added by hand are lost on a new run. Beat and
    // decoration lists are left as they are.
    backgroundMaterials.clear();
    backgroundMaterialAssets.clear();
    lodMaterials.clear();
    for (MeshRenderer* r : renderers) {
        if (r->SharedMaterials().empty()) r->ReloadDesignerData();   // not yet awoken: resolve its names now
        for (const auto& m : r->SharedMaterials()) {
            if (!m) continue;
            // Duplicates are found by object identity, not by name, so a material shared by many
            // renderers is listed once while two separate materials with the same name are both
            // kept.
            if (std::find(backgroundMaterialAssets.begin(), backgroundMaterialAssets.end(), m) !=
                backgroundMaterialAssets.end())
                continue;
            // Name and asset are pushed together to keep the indices aligned. ResolveAssets later
            // compares the same name with the asset and so keeps it without loading.
            backgroundMaterials.push_back(m->Name());
            backgroundMaterialAssets.push_back(m);
            const std::string shaderName = m->GetShader() ? m->GetShader()->Name() : std::string();
            if (!IsWorldShader(shaderName)) continue;
            LodMaterial l;
            l.material = m->Name();
            l.materialAsset = m;
            l.defaultShader = shaderName;
            l.defaultShaderAsset = m->GetShader();
            // The cheap variant is found purely by naming: "WorldShader" looks for
            // "WorldShader_Cheap". The entry is added whatever the lookup gives, and HasLodShader
            // decides at switching time.
            l.lodShader = shaderName + "_Cheap";
            l.lodShaderAsset = Shader::Find(l.lodShader);
            lodMaterials.push_back(std::move(l));
        }
    }
    // Captures the fog as it is at this moment, and restarts will return to it, so the scene
    // should show its intended starting fog when this runs.
    defaultFogColor = SceneFogColor(scene);
}

// The material pointer is not registered; it has to be filled from the path by ResolveAssets.
void Background::BeatMaterial::RegisterFields(FieldBuilder<BeatMaterial>& f) {
    f.Field("material", &BeatMaterial::material);
    f.Field("beats", &BeatMaterial::beats);
    f.Field("intensity", &BeatMaterial::intensity);
    f.Field("intensityTween", &BeatMaterial::intensityTween);
    f.Field("beat", &BeatMaterial::beat);
}

void Background::LodMaterial::RegisterFields(FieldBuilder<LodMaterial>& f) {
    f.Field("defaultShader", &LodMaterial::defaultShader);
    f.Field("lodShader", &LodMaterial::lodShader);
    f.Field("material", &LodMaterial::material);
}

// Paths and look state are registered, while resolved assets, manager references and event handles
// are left out because Start sets them up anew.
void Background::RegisterType(TypeBuilder<Background>& t) {
    t.Field("tileTintColor", &Background::tileTintColor);
    t.Field("sunPosition", &Background::sunPosition);
    t.Field("skybox", &Background::skybox);
    t.Field("tileMaterial", &Background::tileMaterial);
    t.Field("defaultFogColor", &Background::defaultFogColor);
    t.Field("backgroundMaterials", &Background::backgroundMaterials);
    t.Field("beatMaterials", &Background::beatMaterials);
    t.Field("lodMaterials", &Background::lodMaterials);
    t.Field("decoreMaterials", &Background::decoreMaterials);
    t.Field("checkpointColor", &Background::checkpointColor);
    t.Field("checkpointInvert", &Background::checkpointInvert);
    t.Field("decoreOverride", &Background::decoreOverride);
    t.Field("skyboxFollowTransform", &Background::skyboxFollowTransform);
    t.Method("Restart", &Background::Restart);
    t.Method("ResetToCheckpoint", &Background::ResetToCheckpoint);
    t.Method("SaveCheckpoint", &Background::SaveCheckpoint);
    t.Method("Beat", &Background::Beat);
    t.Method("SetupBackground", &Background::SetupBackground);
}

} // namespace kvx
