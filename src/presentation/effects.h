// Visual effects of the run and the menus.
//
//   ShieldEffect        the hexagon bubble around the player while a shield is up
//   KovaAnimation       random jumps of title elements that slide back home
//   ScreenEffects       collect bursts and full-screen flashes, raised by the run
//   PlayParticle        particle systems warmed up once and replayed by index
//   PopupFadeParticles  the triangles that burst out behind a popup
//   FlashDimmer         holds a full-screen flash's material dim while reduced flashing is on
//
// Reduced flashing (GameManager::GetReducedFlashing) turns every full-screen
// flash into a gentle fade: at most FlashSafety::kMaxAlpha of added light,
// rising and falling over FlashSafety::kGentleSeconds, so no two opposing
// changes of a tenth of the screen's luminance come within a third of a
// second (docs/effects.md, "Reduced flashing").
//
// None allocates per frame; particle systems and renderers are looked up once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/game_types.h"
#include "engine/animation/particle_system.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;
class GameplayManager;
class Material;
class MeshRenderer;
class ParticleSystem;
class Transform;

// The screen's width over its height (the UI system's screen size).
float ScreenAspect();

// The limits of a gentle flash, and whether the player asked for them.
struct FlashSafety {
    static constexpr float kMaxAlpha = 0.1f;        // added light of a full-screen flash, at its peak
    static constexpr float kGentleSeconds = 0.8f;   // a gentle flash rises and falls over this long
    static bool Reduced();                          // the director's setting; false without one
};

class ShieldEffect : public Component {
public:
    struct Hexagon {
        Ref<MeshRenderer> hexagonMesh;
        Ref<Transform> hexagonTransform;
        static void RegisterFields(FieldBuilder<Hexagon>& f);
    };

    Ref<Animator> shieldAnimator;   // bool "Active", trigger "Break"
    Ref<Transform> aim;             // the hexagons face away from it and take its scale
    std::vector<Hexagon> hexagons;
    bool shieldActive = false;
    float alpha = 0.0f;             // driven by the shield's animation

    void Awake() override;          // keeps the first hexagon's shared material and its "_Color"
    void Start() override;          // subscribes BreakShield; scales the bubble to the screen's aspect
    void Update() override;
    void OnDestroy() override;

    void ActivateShield();
    void DectivateShield();
    void BreakShield();
    void Refresh();
    void SetupShield();             // designer tool: hexagons from the mesh renderers below

    const Color& StartColor() const { return startColor; }

    static void RegisterType(TypeBuilder<ShieldEffect>& t);

private:
    Color startColor;
    std::shared_ptr<Material> hexagonMaterial;
    Ref<GameplayManager> gameplay;
    EventHandle brokeHandle = 0;
    float fadingFrom = -1.0f;       // reduced flashing: the break fades out from this alpha (-1: none)
};

class KovaAnimation : public Component {
public:
    struct Kova {
        Ref<Transform> target;
        glm::vec2 targetPos{0.0f}, startPos{0.0f};   // local positions
        float time = 0.0f, startTime = 0.0f;          // seconds
        static void RegisterFields(FieldBuilder<Kova>& f);
    };

    bool useSameRandom = false;     // every record jumps with record 0's timing and target
    std::vector<Kova> kovaes;
    glm::vec2 maxOffset{0.0f};
    glm::vec2 timeBetweenKovaesRand{1.0f, 2.0f};   // seconds: min, max

    void Update() override;
    static void RegisterType(TypeBuilder<KovaAnimation>& t);
};

class ScreenEffects : public Component {
public:
    std::vector<Ref<ParticleSystem>> crownItemParticles, diamondItemParticles, whiteQuickParticles, redSlowParticles;

    void Start() override;          // subscribes, then plays every effect once (warm-up)
    void OnDestroy() override;
    void CollectedCollectable(CollectType type);
    void FullscreenFlash(FlashType type);

    static void RegisterType(TypeBuilder<ScreenEffects>& t);

private:
    // A flash system's own look, kept so a gentle flash can be undone.
    struct FlashLook {
        Ref<ParticleSystem> system;
        Color startColor;
        FloatRange startLifetime;
        float duration = 0.0f;
        AnimationCurve alphaOverLifetime;
    };
    void Remember(const std::vector<Ref<ParticleSystem>>& systems);
    void ApplyLooks(bool gentle);
    Ref<GameplayManager> gameplay;
    EventHandle collectedHandle = 0, flashHandle = 0;
    std::vector<FlashLook> looks;
};

// On a renderer whose shared material flashes the whole screen (the death
// flash): while reduced flashing is on, `property` of that material is held at
// `reducedValue`, and it is given back when the option is off.
class FlashDimmer : public Component {
public:
    Ref<MeshRenderer> renderer;        // default: the one on this object
    std::string property = "_Opacity";
    float reducedValue = 0.06f;

    void Start() override;
    void OnDestroy() override;
    void Apply();
    static void RegisterType(TypeBuilder<FlashDimmer>& t);

private:
    std::shared_ptr<Material> material;
    float normalValue = 0.0f;
    EventHandle comfortHandle = 0;
};

class PlayParticle : public Component {
public:
    struct CachedParticle {
        std::vector<Ref<ParticleSystem>> particles;   // every system under the entry, inactive ones too
    };

    std::vector<Ref<ParticleSystem>> particles;

    void Awake() override;          // caches, plays and stops again at the end of the frame
    void PlayParticleIndex(int particleIndex);
    const std::vector<CachedParticle>& Cached() const { return cachedParticles; }

    static void RegisterType(TypeBuilder<PlayParticle>& t);

private:
    Routine StopAtEndOfFrame();
    std::vector<CachedParticle> cachedParticles;
};

class PopupFadeParticles : public Component {
public:
    struct Triangle {
        Ref<Transform> triangle;
        glm::quat startRot{1, 0, 0, 0}, targetRot{1, 0, 0, 0};
        glm::vec3 startPos{0.0f}, targetPos{0.0f}, startScale{1.0f}, targetScale{1.0f};
        static void RegisterFields(FieldBuilder<Triangle>& f);
    };

    bool trianglesActive = false;   // driven by the popup's animation
    std::vector<Triangle> triangles;
    AnimationCurve tweenCurve;

    void Start() override;          // every triangle starts at scale zero
    void Update() override;         // unscaled time: popups also open while a run is paused
    float Timer() const { return timer; }

    static void RegisterType(TypeBuilder<PopupFadeParticles>& t);

private:
    float timer = 0.0f;
};

} // namespace kvx
