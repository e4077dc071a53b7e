/*
 * Lowers the graphics quality during the intro when the frame rate is poor, and keeps materials
 * and objects in step with the setting held by GameManager. IntroQualityChecker is armed by Setup;
 * Update averages the frame rate after a start delay and hands it to CheckFps, which may lower the
 * setting and ask for another round, and Finished ends the intro and destroys the checker. The two
 * GraphicsQuality components apply the current setting in Start and follow QualityChanged until
 * OnDestroy. Quality values grow as quality falls, so a larger number is a worse setting.
 */
#include "presentation/quality.h"

#include <cstdio>
#include <sstream>

#include "core/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/render_context.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "gameplay/gameplay_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

// Shader level ----------------------------------------------------------------------

namespace {
// The static lives behind a reference so that the setter and GraphicsShaderLevel share one value;
// -1 stands for no override.
int& ShaderLevelOverride() {
    static int level = -1;
    return level;
}

} // namespace

// A negative level removes the override, while 0 is a real one and counts as a lowest-class device
// in Setup.
void SetGraphicsShaderLevelOverride(int level) { ShaderLevelOverride() = level; }

int GraphicsShaderLevel() {
    if (ShaderLevelOverride() >= 0) return ShaderLevelOverride();
    // The renderer only ever creates OpenGL 3.3 core contexts, the desktop
    // counterpart of level 50. Mesa's non-JIT software rasterisers (softpipe,
    // swrast) draw a frame orders of magnitude slower than any GPU and count
    // as the lowest level; llvmpipe is fast enough to be measured.
    RenderContext* ctx = RenderContext::Current();
    if (!ctx) return 50;   // nothing is drawn: the measurement of the frame clock decides
    const std::string& name = ctx->RendererName();
    // A substring match, so other text around the driver name does not matter, but its case does.
    if (name.find("softpipe") != std::string::npos || name.find("swrast") != std::string::npos)
        return kLowestShaderLevel;
    return 50;
}

// IntroQualityChecker ------------------------------------------------------------

void IntroQualityChecker::Setup(bool destroy) {
    World& w = World::Get();
    if (destroy) {
        if (SceneObject* o = introDots.Get()) w.Destroy(o);
        if (SceneObject* o = introTrails.Get()) w.Destroy(o);
        // The return keeps the timers and the intro state from being set up on a component that is
        // going away.
        w.Destroy(this);
        return;
    }
    // The first round waits a fixed 3 s; startDelay applies only to the rounds CheckFps repeats.
    // Update does nothing until runTest is set here.
    startTimer = 3.0f;
    calculateTimer = calculationTime;
    isDone = false;
    runTest = true;
    if (Animator* fade = fadeAnimator.Get()) {
        fade->SetBool("Active", true);
        fade->Play("In", 0, 1.0f);
    }
    if (GameplayManager* g = GameplayManager::Instance) g->SetState(GameplayManager::GameplayState::intro);
    // The intro state and the fade are already set by now, so a lowest-level device still gets its
    // intro; only the measurement is skipped, because isDone makes Update return at once.
    if (GraphicsShaderLevel() <= kLowestShaderLevel) {
        if (GameManager* gm = GameManager::Instance) {
            gm->SetQualitySetting(GameManager::QualitySetting::low);
            gm->ToggleTargetFps();
        }
        isDone = true;
    }
}

void IntroQualityChecker::Update() {
    if (!runTest || isDone) return;
    // Real frame time: the benchmark measures the device, whatever the time scale.
    const float dt = World::Get().time.unscaledDeltaTime;
    // The frame that uses up the delay is itself measured: with 0.01 s left and a frame of 0.02 s
    // the timer drops to -0.01, the counters are cleared and that frame becomes the first sample,
    // 50 fps.
    if (startTimer > 0.0f) {
        startTimer -= dt;
        if (startTimer > 0.0f) return;
        frames = 0;
        currentAvgFPS = 0.0f;
    }
    if (Animator* fade = fadeAnimator.Get()) fade->SetBool("Active", false);
    if (Animator* a = animator.Get()) a->SetBool("Intro", true);
    // Running mean of the per-frame rates, without storing samples: frames of 0.02 s and 0.04 s
    // give 50, then 50 + (25 - 50) / 2 = 37.5. A zero frame time is left out, as it would divide
    // by zero.
    if (dt > 0.0f) {
        frames += 1;
        currentAvgFPS += (1.0f / dt - currentAvgFPS) / static_cast<float>(frames);
    }
    calculateTimer -= dt;
    if (calculateTimer <= 0.0f) CheckFps();
}

// Judges one finished round. At high quality, 30 fps steps to medium and arms another round; a
// second result of 32 fps then steps to low and ends the test. An average of 35 or more ends it
// with the quality unchanged.
void IntroQualityChecker::CheckFps() {
    if (isDone) return;
    GameManager* gm = GameManager::Instance;
    if (currentAvgFPS < 35.0f) {
        const auto quality = gm ? gm->GetCurrentQualitySetting() : GameManager::QualitySetting::high;
        if (quality == GameManager::QualitySetting::high) {
            if (gm) gm->SetQualitySetting(GameManager::QualitySetting::medium);
            isDone = false;
            startTimer = startDelay;
            calculateTimer = calculationTime;
        } else {
            // Nothing is below low: the test ends here rather than re-checking every frame.
            if (gm) gm->SetQualitySetting(GameManager::QualitySetting::low);
            isDone = true;
        }
    } else {
        isDone = true;
    }
    // checks still holds the number of earlier rounds, so this applies to the second round only. A
    // second average of 38 fps keeps the quality but still toggles a high frame-rate target; the
    // same 38 in the first round changes nothing.
    if (checks == 1 && gm && gm->GetCurrentFrameRateTarget() == GameManager::FrameRateTarget::high &&
        currentAvgFPS < 40.0f)
        gm->ToggleTargetFps();
    frames = 0;
    currentAvgFPS = 0.0f;
    checks += 1;
}

// Does not wait for the benchmark: a round still running is dropped and the quality stays as last
// set.
void IntroQualityChecker::Finished() {
    World& w = World::Get();
    if (Animator* a = animator.Get()) a->SetBool("Intro", false);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
    if (Scene* intro = w.GetSceneByName("Level_Intro")) w.UnloadSceneAsync(intro);
    if (Animator* fade = fadeAnimator.Get()) fade->SetBool("Active", false);
    if (Animator* a = animator.Get()) a->Play("Main Menu", 0, 1.0f);
    if (GameplayManager* g = GameplayManager::Instance) g->SetState(GameplayManager::GameplayState::waiting);
    if (GameManager* gm = GameManager::Instance) gm->SetHasSeenIntro();
    if (SceneObject* o = introDots.Get()) w.Destroy(o);
    if (SceneObject* o = introTrails.Get()) w.Destroy(o);
    // Cleared so that a further Update on this component would return before touching the
    // animators.
    runTest = false;
    w.Destroy(this);
}

// Lasts only while no round is measuring, since each measured frame sets "Active" back to false.
void IntroQualityChecker::FadeOut() {
    if (Animator* fade = fadeAnimator.Get()) fade->SetBool("Active", true);
}

// Clearing isDone lets a finished test run again, but only between Setup and Finished, while
// runTest is set. A positive delay also makes Update clear the counters when it runs out; with 0
// the average so far carries on.
void IntroQualityChecker::ResetTimer(float delay, float calcTime) {
    startTimer = delay;
    calculateTimer = calcTime;
    isDone = false;
}

// Takes its argument by value because the separators are overwritten in place: "0.5,2" becomes
// "0.5 2" and gives a delay of 0.5 s and a round of 2 s.
void IntroQualityChecker::ResetTimerText(std::string args) {
    for (char& c : args)
        if (c == ',' || c == ';') c = ' ';
    float delay = 0.0f, calc = calculationTime;
    const int n = std::sscanf(args.c_str(), "%f %f", &delay, &calc);
    // sscanf returns 0 for text that is not a number and a negative EOF for an empty string; both
    // end here with the timers untouched.
    if (n < 1) {
        Log::Warning(Str("IntroQualityChecker: ResetTimer expects \"delay calcTime\", got \"", args, "\""));
        return;
    }
    ResetTimer(delay, n >= 2 ? calc : calculationTime);
}

void IntroQualityChecker::RegisterType(TypeBuilder<IntroQualityChecker>& t) {
    t.Field("introDots", &IntroQualityChecker::introDots);
    t.Field("introTrails", &IntroQualityChecker::introTrails);
    t.Field("animator", &IntroQualityChecker::animator);
    t.Field("fadeAnimator", &IntroQualityChecker::fadeAnimator);
    t.Field("calculationTime", &IntroQualityChecker::calculationTime);
    t.Field("startDelay", &IntroQualityChecker::startDelay);
    t.Field("frames", &IntroQualityChecker::frames);
    t.Field("currentAvgFPS", &IntroQualityChecker::currentAvgFPS);
    t.Field("startTimer", &IntroQualityChecker::startTimer);
    t.Field("calculateTimer", &IntroQualityChecker::calculateTimer);
    t.Field("isDone", &IntroQualityChecker::isDone);
    t.Field("runTest", &IntroQualityChecker::runTest);
    t.Field("checks", &IntroQualityChecker::checks);
    t.Method("Setup", &IntroQualityChecker::Setup);
    t.Method("CheckFps", &IntroQualityChecker::CheckFps);
    t.Method("Finished", &IntroQualityChecker::Finished);
    t.Method("FadeOut", &IntroQualityChecker::FadeOut);
    // The name "ResetTimer" leads to the text version; the overload with two floats is not
    // reachable by name.
    t.Method("ResetTimer", &IntroQualityChecker::ResetTimerText);
}

// GraphicsQualityMaterial ----------------------------------------------------------

void GraphicsQualityMaterial::ResolveAssets() {
    // An asset whose name already equals the path is kept, so calling again after an edit loads
    // only what changed. Clearing a path does not drop the asset resolved from it earlier.
    auto texture = [](const std::string& path, std::shared_ptr<Texture>& asset) {
        if (path.empty()) return;
        if (!asset || asset->Name() != path) asset = Texture::Load(path);
    };
    auto shader = [](const std::string& name, std::shared_ptr<Shader>& asset) {
        if (name.empty()) return;
        if (!asset || asset->Name() != name) asset = Shader::Find(name);
    };
    for (MaterialLod& l : lods) {
        if (!l.material.empty() && (!l.materialAsset || l.materialAsset->Name() != l.material))
            l.materialAsset = Material::Load(l.material);
        texture(l.highTexture, l.highTextureAsset);
        texture(l.lowTexture, l.lowTextureAsset);
        shader(l.highShader, l.highShaderAsset);
        shader(l.lowShader, l.lowShaderAsset);
    }
}

void GraphicsQualityMaterial::Start() {
    // Must come before the quality is applied, which logs an error for each entry without a
    // material asset.
    ResolveAssets();
    if (GameManager* gm = GameManager::Instance) {
        qualityHandle = gm->QualityChanged.Add([this](GameManager::QualitySetting q) { GraphicsQualityChanged(q); });
        // Remembers which manager holds the handler, so OnDestroy removes it from that one. The
        // handler captures this and must not outlive the component.
        director = gm;
        GraphicsQualityChanged(gm->GetCurrentQualitySetting());
    }
}

void GraphicsQualityMaterial::OnDestroy() {
    if (GameManager* gm = director.Get()) gm->QualityChanged.Remove(qualityHandle);
    director.Reset();
}

void GraphicsQualityMaterial::GraphicsQualityChanged(GameManager::QualitySetting quality) {
    for (size_t i = 0; i < lods.size(); ++i) {
        MaterialLod& l = lods[i];
        // Low when the current quality is worse than the entry requires.
        const bool low = static_cast<int>(l.qualitySettingRequired) < static_cast<int>(quality);
        if (!l.materialAsset) {
            Log::Error(Str("Quality Material missing: ", Owner() ? Owner()->Name() : std::string(), " index: ", i));
            continue;
        }
        // An empty slot leaves the material as it is: without a low shader, a drop in quality
        // keeps the high one in use. Textures behave the same way.
        const auto& shader = low ? l.lowShaderAsset : l.highShaderAsset;
        if (shader) l.materialAsset->SetShader(shader);
        const auto& texture = low ? l.lowTextureAsset : l.highTextureAsset;
        const std::string& nameId = low ? l.lowTextureNameId : l.highTextureNameId;
        if (texture) l.materialAsset->SetTexture("_" + nameId, texture);
    }
}

// The resolved assets are not registered, as ResolveAssets derives them from these paths.
void GraphicsQualityMaterial::MaterialLod::RegisterFields(FieldBuilder<MaterialLod>& f) {
    f.Field("qualitySettingRequired", &MaterialLod::qualitySettingRequired);
    f.Field("material", &MaterialLod::material);
    f.Field("highTexture", &MaterialLod::highTexture);
    f.Field("lowTexture", &MaterialLod::lowTexture);
    f.Field("highTextureNameId", &MaterialLod::highTextureNameId);
    f.Field("lowTextureNameId", &MaterialLod::lowTextureNameId);
    f.Field("highShader", &MaterialLod::highShader);
    f.Field("lowShader", &MaterialLod::lowShader);
}

void GraphicsQualityMaterial::RegisterType(TypeBuilder<GraphicsQualityMaterial>& t) {
    t.Field("lods", &GraphicsQualityMaterial::lods);
}

// GraphicsQualityObject -----------------------------------------------------------

void GraphicsQualityObject::Start() {
    if (GameManager* gm = GameManager::Instance) {
        // Subscribing covers later changes only, so the present setting is applied by hand below.
        // Without a GameManager neither happens and the targets keep their scene state.
        qualityHandle = gm->QualityChanged.Add([this](GameManager::QualitySetting q) { GraphicsQualityChanged(q); });
        director = gm;
        GraphicsQualityChanged(gm->GetCurrentQualitySetting());
    }
}

void GraphicsQualityObject::OnDestroy() {
    if (GameManager* gm = director.Get()) gm->QualityChanged.Remove(qualityHandle);
    director.Reset();
}

void GraphicsQualityObject::GraphicsQualityChanged(GameManager::QualitySetting quality) {
    // The opposite of the material test: an object requiring medium is on at high and medium and
    // off at low. With the default, high, it shows at high only.
    const bool on = static_cast<int>(qualitySettingRequired) >= static_cast<int>(quality);
    if (Component* c = graphicsObject.Get()) c->SetEnabled(on);
    if (SceneObject* o = graphicsSceneObject.Get()) o->SetActive(on);
}

void GraphicsQualityObject::RegisterType(TypeBuilder<GraphicsQualityObject>& t) {
    t.Field("qualitySettingRequired", &GraphicsQualityObject::qualitySettingRequired);
    t.Field("graphicsObject", &GraphicsQualityObject::graphicsObject);
    t.Field("graphicsSceneObject", &GraphicsQualityObject::graphicsSceneObject);
}

} // namespace kvx
