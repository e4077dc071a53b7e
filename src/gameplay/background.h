// Background: the component at the root of each background scene. It makes
// its materials pulse on the beat, fades decoration materials with the run,
// keeps the sky on the runner, swaps cheaper shaders in at low quality, and
// restores its colours at restarts and checkpoints.
//
// Material and shader fields hold resource paths, resolved when first updated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "gameplay/beat_manager.h"

namespace kvx {

class Material;
class Shader;
class Transform;

class Background : public Component {
public:
    struct BeatMaterial {
        std::string material;
        BeatManager::BeatType beats = BeatManager::BeatType::first;
        float intensity = 0.0f, intensityTween = 0.0f;
        bool beat = false;
        std::shared_ptr<Material> materialAsset;
        static void RegisterFields(FieldBuilder<BeatMaterial>& f);
    };
    struct LodMaterial {
        std::string defaultShader, lodShader, material;
        std::shared_ptr<Material> materialAsset;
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
    void SetupMaterialQuality(GameManager::QualitySetting quality);

    static void RegisterType(TypeBuilder<Background>& t);
};

} // namespace kvx
