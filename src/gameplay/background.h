// Background: the component at the root of each background scene. It makes
// its materials pulse on the beat, fades decoration materials with the run,
// keeps the sky on the runner, swaps cheaper shaders in at low quality, and
// restores its colours at restarts and checkpoints.
//
// Material and shader fields hold resource paths, resolved when first updated
// (ResolveAssets). A list whose paths are empty keeps the assets code put in
// its "...Asset" members, so tools and tests may hand materials over directly.
//
// Subscriptions (made when first updated, removed when destroyed):
//   GameplayManager.RestartLevel -> Restart()      everything back to the defaults
//   GameplayManager.PlayerDied   -> ResetLook()    the defaults, keeping the checkpoint colours
//   GameplayManager.ReachedCheckpoint -> SaveCheckpoint(percentage)
//   GameplayManager.MoveToCheckpoint  -> ResetToCheckpoint()
//   GameManager.QualityChanged   -> SetupMaterialQuality(quality)
//   BeatManager.Beat             -> Beat(barPosition)
// The per-frame update writes one shader value per listed material and allocates nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "gameplay/beat_manager.h"

namespace kvx {

class BeatManager;
class GameManager;
class GameplayManager;
class LevelManager;
class Material;
class RenderSettings;
class Scene;
class Shader;
class Transform;

class Background : public Component {
public:
    static constexpr float kGentleBeatStrength = 0.33f;   // the pulses' peak "_BeatStrength" with reduced flashing (2 without)

    struct BeatMaterial {
        std::string material;
        BeatManager::BeatType beats = BeatManager::BeatType::first;
        float intensity = 0.0f, intensityTween = 0.0f;
        bool beat = false;
        std::shared_ptr<Material> materialAsset;
        static void RegisterFields(FieldBuilder<BeatMaterial>& f);
    };
    struct LodMaterial {
        std::string defaultShader, lodShader, material;   // lodShader empty: no cheap variant
        std::shared_ptr<Material> materialAsset;
        std::shared_ptr<Shader> defaultShaderAsset, lodShaderAsset;
        bool HasLodShader() const;
        static void RegisterFields(FieldBuilder<LodMaterial>& f);
    };

    Color tileTintColor;
    Ref<Transform> sunPosition;
    Ref<Transform> skybox;
    std::string tileMaterial;
    Color defaultFogColor;
    std::vector<std::string> backgroundMaterials;
    std::vector<BeatMaterial> beatMaterials;
    std::vector<LodMaterial> lodMaterials;
    std::vector<std::string> decoreMaterials;

    Color checkpointColor;
    float checkpointInvert = 0.0f;
    float decoreOverride = 0.0f;
    Ref<Transform> skyboxFollowTransform;

    // Resolved materials, in the order of the path lists above.
    std::vector<std::shared_ptr<Material>> backgroundMaterialAssets, decoreMaterialAssets;
    std::shared_ptr<Material> tileMaterialAsset;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Beat(int type);
    void SaveCheckpoint(float percentage);
    void ResetToCheckpoint();
    void Restart();
    // Restart's reset of the looks, without forgetting the colours saved at the
    // last checkpoint: a death is followed by a return to that checkpoint.
    void ResetLook();
    void SetupMaterialQuality(QualitySetting quality);

    // Edit-time: fills backgroundMaterials (every distinct shared material of the
    // scene's mesh renderers), lodMaterials (those on a world shader, with its
    // "_Cheap" variant) and defaultFogColor (the scene's fog now). A content tool
    // saves the result with the scene.
    void SetupBackground();

    // Resolves the path fields into the asset members (Start does this once).
    void ResolveAssets();
    // One step of the beat pulses: dt in seconds of run time.
    void UpdateBeatMaterials(float dt);

    // The fog colour of a scene: its RenderSettings' when it has one, else the renderer's.
    static Color SceneFogColor(Scene* scene);
    static void SetSceneFogColor(Scene* scene, const Color& color);
    // A shader is a world shader (with a "_Cheap" variant) when its name contains "WorldShader"
    // or it is the engine's world shader "Kovalux/World".
    static bool IsWorldShader(const std::string& shaderName);

    static void RegisterType(TypeBuilder<Background>& t);

private:
    void ResetLooks(bool forgetCheckpoint);
    void Unsubscribe();

    Ref<GameplayManager> gameplay;
    Ref<GameManager> director;
    Ref<BeatManager> beats;
    Ref<LevelManager> level;     // registered with, while it lives
    EventHandle restartHandle = 0, diedHandle = 0, checkpointHandle = 0, moveHandle = 0, qualityHandle = 0,
                beatHandle = 0;
};

} // namespace kvx
