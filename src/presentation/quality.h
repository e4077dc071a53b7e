// Graphics quality: the first-start benchmark and the two components that
// carry the chosen quality into the scene.
//
//   IntroQualityChecker     measures the frame rate while the intro plays and
//                           steps quality (and the frame-rate target) down
//   GraphicsQualityMaterial swaps shader and texture of materials per quality
//   GraphicsQualityObject   shows an object or component only at or above a
//                           required quality
//   GraphicsShaderLevel()   the device's shader capability (see below)
//
// Material, shader and texture fields hold resource paths, resolved into the
// "...Asset" members when the component is first updated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;
class GameManager;
class Material;
class SceneObject;
class Shader;
class Texture;

// The device's graphics shader level, on the scale phones report it (20: the
// oldest GLES 2 class parts, 30: GLES 3.0, 35: GLES 3.1, 45/50: desktop GL 4.x
// and 3.3 core class parts). On the desktop it comes from the current GL
// context: 50 for a GL 3.3 core (or newer) context, 20 for anything older
// and for a software rasteriser that cannot keep up (see docs/effects.md);
// 0 without a context. A level of 20 or less skips the benchmark and goes
// straight to low quality at 30 frames per second.
int GraphicsShaderLevel();
// Test and tooling override: >= 0 replaces the measured level, < 0 measures again.
void SetGraphicsShaderLevelOverride(int level);
constexpr int kLowestShaderLevel = 20;

class IntroQualityChecker : public Component {
public:
    // Designer data.
    Ref<SceneObject> introDots, introTrails;
    Ref<Animator> animator;          // bool "Intro"; state "Main Menu"
    Ref<Animator> fadeAnimator;      // bool "Active"; state "In"
    float calculationTime = 3.0f;    // seconds of one measurement
    float startDelay = 0.5f;         // seconds before a repeated measurement

    // Run-time state.
    int frames = 0;
    float currentAvgFPS = 0.0f;
    float startTimer = 0.0f, calculateTimer = 0.0f;
    bool isDone = false, runTest = false;
    int checks = 0;                  // completed measurements

    // destroy: the intro has been watched before; removes the intro's objects
    // and this component. Otherwise arms the benchmark and enters the intro state.
    void Setup(bool destroy);
    void Update() override;
    void CheckFps();
    // Called by the intro's animation: the end of the intro, the fade, a new measurement.
    void Finished();
    void FadeOut();
    void ResetTimer(float delay, float calcTime);
    // Animation events carry one argument: "delay calcTime" (space or comma
    // separated); a single number sets the delay and keeps calculationTime.
    void ResetTimerText(std::string args);

    static void RegisterType(TypeBuilder<IntroQualityChecker>& t);
};

class GraphicsQualityMaterial : public Component {
public:
    struct MaterialLod {
        QualitySetting qualitySettingRequired = QualitySetting::high;
        std::string material;
        std::string highTexture, lowTexture;
        std::string highTextureNameId, lowTextureNameId;   // without the leading "_"
        std::string highShader, lowShader;

        std::shared_ptr<Material> materialAsset;
        std::shared_ptr<Texture> highTextureAsset, lowTextureAsset;
        std::shared_ptr<Shader> highShaderAsset, lowShaderAsset;
        static void RegisterFields(FieldBuilder<MaterialLod>& f);
    };

    std::vector<MaterialLod> lods;

    void Start() override;           // resolves the paths, subscribes, applies the current quality
    void OnDestroy() override;
    void GraphicsQualityChanged(QualitySetting quality);
    void ResolveAssets();            // Start does this; tests and tools may call it after editing lods

    static void RegisterType(TypeBuilder<GraphicsQualityMaterial>& t);

private:
    Ref<GameManager> director;       // subscribed to, while it lives
    EventHandle qualityHandle = 0;
};

class GraphicsQualityObject : public Component {
public:
    QualitySetting qualitySettingRequired = QualitySetting::high;
    Ref<Component> graphicsObject;          // enabled or disabled
    Ref<SceneObject> graphicsSceneObject;   // activated or deactivated

    void Start() override;
    void OnDestroy() override;
    void GraphicsQualityChanged(QualitySetting quality);

    static void RegisterType(TypeBuilder<GraphicsQualityObject>& t);

private:
    Ref<GameManager> director;       // subscribed to, while it lives
    EventHandle qualityHandle = 0;
};

} // namespace kvx
