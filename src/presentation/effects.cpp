/*
 * Drives the moving and flashing visuals of a run and of the menus by writing to transforms,
 * shared materials and particle systems. The shield bubble and the screen effects are started by
 * events of GameplayManager, while the title elements and popup triangles work out their pose anew
 * in Update, on unscaled time. The shield break, the full-screen flashes and the dimmed material
 * each ask FlashSafety::Reduced() when they act, so a changed setting counts from the next one on.
 * Particle effects are played once at startup to warm them up, and components whose references are
 * empty skip the work that needs them.
 */
#include "presentation/effects.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "core/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/shader.h"
#include "engine/ui/ui_system.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

// A screen height of zero gives 1, a square screen, instead of a division by zero.
float ScreenAspect() {
    const glm::vec2 size = UiSystem::Get().ScreenSize();
    return size.y > 0.0f ? size.x / size.y : 1.0f;
}

bool FlashSafety::Reduced() { return GameManager::Instance && GameManager::Instance->GetReducedFlashing(); }

namespace {

// The id is looked up on the first call and kept, so the colour writes of each frame need no
// search by name.
int ColorId() {
    static const int id = Shader::PropertyToId("_Color");
    return id;
}

// The rotation whose forward (+Z) axis is `forward`, up as near +Y as it allows.
glm::quat LookRotation(const glm::vec3& forward) {
    // quatLookAtLH builds its axes from cross products with up, which vanish when up and forward
    // are parallel. Within about 2.6 degrees of the vertical (|y| > 0.999) +Z therefore takes the
    // place of +Y. The direction passed in must have unit length.
    const glm::vec3 up = std::abs(forward.y) > 0.999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    return glm::quatLookAtLH(forward, up);
}

// Empty references are passed over, so a list may have gaps.
void PlayAll(const std::vector<Ref<ParticleSystem>>& systems) {
    for (const auto& p : systems)
        if (ParticleSystem* s = p.Get()) s->Play();
}

} // namespace

// ShieldEffect --------------------------------------------------------------------

void ShieldEffect::Awake() {
    if (hexagons.empty()) return;
    MeshRenderer* first = hexagons.front().hexagonMesh.Get();
    if (!first) return;
    if (!first->SharedMaterial()) first->ReloadDesignerData();   // not yet awoken itself
    // Only the first hexagon's shared material is kept and recoloured later, so the bubble changes
    // as a whole just when its hexagons share that one material. Without it the colour writes are
    // skipped, but the hexagons still turn and scale.
    hexagonMaterial = first->SharedMaterial();
    if (hexagonMaterial) startColor = hexagonMaterial->GetColor(ColorId());
}

// Only x follows the aspect: at 16:9 it is (1.778 - 0.33) * 400, about 579, while y and z stay at
// 400. The scale is set here once and does not follow a later change of the screen size.
void ShieldEffect::Start() {
    if (GameplayManager* g = GameplayManager::Instance) {
        gameplay = g;
        brokeHandle = g->ShieldBroke.Add([this] { BreakShield(); });
    }
    // Wider screens get a wider bubble, so that it still covers the edges.
    GetTransform()->SetLocalScale({(ScreenAspect() - 0.33f) * 400.0f, 400.0f, 400.0f});
}

void ShieldEffect::OnDestroy() {
    // The callback holds a bare this, so it has to leave the event before this component is gone.
    // The manager may have been destroyed first, hence the check.
    if (GameplayManager* g = gameplay.Get()) g->ShieldBroke.Remove(brokeHandle);
    gameplay.Reset();
}

void ShieldEffect::ActivateShield() {
    shieldActive = true;
    if (Animator* a = shieldAnimator.Get()) a->SetBool("Active", true);
}

void ShieldEffect::DectivateShield() {
    shieldActive = false;
    if (Animator* a = shieldAnimator.Get()) a->SetBool("Active", false);
}

// The fade is decided before shieldActive is cleared, because it needs to know whether a bubble
// was showing. A break without an active shield starts no fade.
void ShieldEffect::BreakShield() {
    // Gently: the bubble fades out from where it stood instead of vanishing at the end of the break.
    fadingFrom = shieldActive && FlashSafety::Reduced() ? alpha : -1.0f;
    shieldActive = false;
    if (Animator* a = shieldAnimator.Get()) {
        a->SetBool("Active", false);
        a->SetTrigger("Break");
    }
}

// An active shield is redrawn every frame from the animated alpha. Once it is down, the material
// is written here only while a gentle break is fading, that is while fadingFrom is not negative.
void ShieldEffect::Update() {
    if (shieldActive) {
        Refresh();
    } else if (fadingFrom >= 0.0f) {
        // The break's own alpha falls from 0.6 to 0; held below the bubble's, it fades it out.
        const float a = std::min(alpha, fadingFrom);
        // The lower value becomes the next ceiling, so the bubble can only get fainter. Broken at
        // 0.4, it stays at 0.4 while the animation falls from 0.6 to 0.4, then follows it down. At
        // 0 the marker returns to -1, and the colour write below still runs once more with alpha
        // 0.
        fadingFrom = a > 0.0f ? a : -1.0f;
        if (hexagonMaterial) {
            Color c = startColor;
            c.a = a;
            hexagonMaterial->SetColor(ColorId(), c);
        }
    }
}

void ShieldEffect::Refresh() {
    if (hexagonMaterial) {
        // Starting from the kept colour and replacing only its alpha means that nothing adds up
        // from frame to frame.
        Color c = startColor;
        c.a = alpha;
        hexagonMaterial->SetColor(ColorId(), c);
    }
    // Without an aim the hexagons keep their pose; the colour above has been written already.
    Transform* from = aim.Get();
    if (!from) return;
    const glm::vec3 centre = from->Position();
    const glm::vec3 scale = from->LocalScale();
    for (const Hexagon& h : hexagons) {
        Transform* t = h.hexagonTransform.Get();
        if (!t) continue;
        t->SetLocalScale(scale);
        const glm::vec3 d = t->Position() - centre;
        const float len = glm::length(d);
        // The unit vector from aim to hexagon becomes the hexagon's forward axis. A hexagon
        // sitting on the aim has no such direction, and dividing by its length would give an
        // invalid rotation, so it keeps the one it has.
        if (len > 1e-6f) t->SetRotation(LookRotation(d / len));
    }
}

void ShieldEffect::SetupShield() {
    // Clearing first keeps a second run from listing the same hexagons twice. The true below takes
    // in inactive children as well.
    hexagons.clear();
    if (!Owner()) return;
    std::vector<MeshRenderer*> renderers;
    Owner()->GetComponentsInChildren(renderers, true);
    for (MeshRenderer* r : renderers) hexagons.push_back({r, r->GetTransform()});
}

void ShieldEffect::Hexagon::RegisterFields(FieldBuilder<Hexagon>& f) {
    f.Field("hexagonMesh", &Hexagon::hexagonMesh);
    f.Field("hexagonTransform", &Hexagon::hexagonTransform);
}

// Registration by name is what lets the shield's animation reach alpha, so a name changed here no
// longer matches data that uses the old one.
void ShieldEffect::RegisterType(TypeBuilder<ShieldEffect>& t) {
    t.Field("shieldAnimator", &ShieldEffect::shieldAnimator);
    t.Field("aim", &ShieldEffect::aim);
    t.Field("hexagons", &ShieldEffect::hexagons);
    t.Field("shieldActive", &ShieldEffect::shieldActive);
    t.Field("alpha", &ShieldEffect::alpha);
    t.Field("startColor", &ShieldEffect::startColor);
    t.Method("ActivateShield", &ShieldEffect::ActivateShield);
    t.Method("DectivateShield", &ShieldEffect::DectivateShield);
    t.Method("BreakShield", &ShieldEffect::BreakShield);
    t.Method("Refresh", &ShieldEffect::Refresh);
    t.Method("SetupShield", &ShieldEffect::SetupShield);
}

// KovaAnimation -------------------------------------------------------------------

void KovaAnimation::Update() {
    World& w = World::Get();
    const float dt = w.time.unscaledDeltaTime;
    // Records are handled in order, and record 0 must come first: with useSameRandom the later
    // ones copy the values it has already settled for this frame.
    for (size_t i = 0; i < kovaes.size(); ++i) {
        Kova& k = kovaes[i];
        Transform* t = k.target.Get();
        if (k.time > 0.0f) {
            k.time -= dt;
        } else {
            // The frame in which the time ran out has put the element exactly on startPos, since f
            // was 0 there. Reading the position back now therefore finds the home position, and
            // repeated jumps do not drift.
            if (t) k.startPos = glm::vec2(t->LocalPosition());
            if (i > 0 && useSameRandom) {
                // The remaining time is copied along with the full one, so a record that was out
                // of step falls in with record 0 from here on.
                k.time = kovaes[0].time;
                k.startTime = kovaes[0].startTime;
                k.targetPos = kovaes[0].targetPos;
            } else {
                k.startTime = k.time = w.random.Range(timeBetweenKovaesRand.x, timeBetweenKovaesRand.y);
                // The target is a local position around the parent's origin, not an offset from
                // startPos.
                k.targetPos = {w.random.Range(-maxOffset.x, maxOffset.x), w.random.Range(-maxOffset.y, maxOffset.y)};
            }
        }
        if (!t) continue;
        // 1 when the jump starts, 0 when its time has run out: the element leaps out and slides home.
        const float f = k.startTime > 0.0f ? std::clamp(k.time / k.startTime, 0.0f, 1.0f) : 0.0f;
        // With startPos.x 100, targetPos.x 20 and 0.5 of 2 seconds left, f is 0.25 and x is 100 -
        // 80 * 0.25 = 80. The z written below is always 0.
        const glm::vec2 p = k.startPos + (k.targetPos - k.startPos) * f;
        t->SetLocalPosition({p.x, p.y, 0.0f});
    }
}

void KovaAnimation::Kova::RegisterFields(FieldBuilder<Kova>& f) {
    f.Field("target", &Kova::target);
    f.Field("targetPos", &Kova::targetPos);
    f.Field("startPos", &Kova::startPos);
    f.Field("time", &Kova::time);
    f.Field("startTime", &Kova::startTime);
}

void KovaAnimation::RegisterType(TypeBuilder<KovaAnimation>& t) {
    t.Field("useSameRandom", &KovaAnimation::useSameRandom);
    t.Field("kovaes", &KovaAnimation::kovaes);
    t.Field("maxOffset", &KovaAnimation::maxOffset);
    t.Field("timeBetweenKovaesRand", &KovaAnimation::timeBetweenKovaesRand);
}

// ScreenEffects -------------------------------------------------------------------

void ScreenEffects::Start() {
    // The looks have to be stored before the warm-up flashes below, which may already write gentle
    // values into these systems. Stored afterwards, those would pass for the designer's.
    Remember(whiteQuickParticles);
    Remember(redSlowParticles);
    if (GameplayManager* g = GameplayManager::Instance) {
        gameplay = g;
        collectedHandle = g->CollectedItem.Add([this](GameplayManager::CollectType t) { CollectedCollectable(t); });
        flashHandle = g->FullScreenFlash.Add([this](GameplayManager::FlashType t) { FullscreenFlash(t); });
    }
    // Once each, so that the first real burst does not stall.
    CollectedCollectable(GameplayManager::CollectType::crown);
    CollectedCollectable(GameplayManager::CollectType::diamond);
    FullscreenFlash(GameplayManager::FlashType::redSlow);
    FullscreenFlash(GameplayManager::FlashType::whiteQuick);
}

void ScreenEffects::OnDestroy() {
    if (GameplayManager* g = gameplay.Get()) {
        // Both callbacks hold a bare this and must not outlive the component.
        g->CollectedItem.Remove(collectedHandle);
        g->FullScreenFlash.Remove(flashHandle);
    }
    gameplay.Reset();
}

void ScreenEffects::CollectedCollectable(GameplayManager::CollectType type) {
    // Any type other than crown plays the diamond burst.
    PlayAll(type == GameplayManager::CollectType::crown ? crownItemParticles : diamondItemParticles);
}

void ScreenEffects::FullscreenFlash(GameplayManager::FlashType type) {
    // The looks are set before playing, on every flash, so the option can change in mid-run
    // without this component listening for it. Both flash lists are updated, whichever of them is
    // played.
    ApplyLooks(FlashSafety::Reduced());
    PlayAll(type == GameplayManager::FlashType::whiteQuick ? whiteQuickParticles : redSlowParticles);
}

void ScreenEffects::Remember(const std::vector<Ref<ParticleSystem>>& systems) {
    for (const Ref<ParticleSystem>& ref : systems) {
        ParticleSystem* system = ref.Get();
        if (!system) continue;
        FlashLook look;
        look.system = ref;
        look.startColor = system->startColor;
        look.startLifetime = system->startLifetime;
        look.duration = system->duration;
        // A system without a particle renderer keeps an empty curve here, which ApplyLooks never
        // uses because it checks for the renderer too.
        if (const ParticleRenderer* r = system->Owner()->GetComponent<ParticleRenderer>()) look.alphaOverLifetime = r->alphaOverLifetime;
        looks.push_back(look);
    }
}

// A gentle flash: dim, long, and rising and falling smoothly; the normal one is the designer's.
void ScreenEffects::ApplyLooks(bool gentle) {
    // Flat tangents: a smooth rise to the middle of its life and a smooth fall.
    static const AnimationCurve kBell({{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    // Values are always worked out from the stored look, never from what the system holds now, so
    // switching back and forth any number of times ends at the designer's numbers.
    for (const FlashLook& look : looks) {
        ParticleSystem* system = look.system.Get();
        if (!system) continue;
        ParticleRenderer* r = system->Owner()->GetComponent<ParticleRenderer>();
        if (!gentle) {
            system->startColor = look.startColor;
            system->startLifetime = look.startLifetime;
            system->duration = look.duration;
            if (r) r->alphaOverLifetime = look.alphaOverLifetime;
            continue;
        }
        // The limit only lowers: a designer's alpha of 0.6 becomes 0.1, while 0.05 stays 0.05. The
        // duration below is only raised, so 0.2 seconds become 0.8 and 2 seconds stay 2.
        system->startColor.a = std::min(look.startColor.a, FlashSafety::kMaxAlpha);
        system->startLifetime = FloatRange(FlashSafety::kGentleSeconds);
        system->duration = std::max(look.duration, FlashSafety::kGentleSeconds);
        if (r) r->alphaOverLifetime = kBell;
    }
}

// FlashDimmer ----------------------------------------------------------------------

void FlashDimmer::RegisterType(TypeBuilder<FlashDimmer>& t) {
    t.Field("renderer", &FlashDimmer::renderer);
    t.Field("property", &FlashDimmer::property);
    t.Field("reducedValue", &FlashDimmer::reducedValue);
    t.Method("Apply", &FlashDimmer::Apply);
}

void FlashDimmer::Start() {
    MeshRenderer* r = renderer ? renderer.Get() : Owner()->GetComponent<MeshRenderer>();
    // The renderer may not have loaded its material yet when this Start runs, so it is made to do
    // so here.
    if (r && !r->SharedMaterial()) r->ReloadDesignerData();
    material = r ? r->SharedMaterial() : nullptr;
    if (!material) return;
    // The normal value must be read before the first Apply, which may overwrite it with
    // reducedValue.
    normalValue = material->GetFloat(property);
    if (GameManager* g = GameManager::Instance)
        comfortHandle = g->ComfortChanged.Add([self = Ref<FlashDimmer>(this)] {
            if (FlashDimmer* d = self.Get()) d->Apply();
        });
    Apply();
}

void FlashDimmer::OnDestroy() {
    if (GameManager* g = GameManager::Instance) g->ComfortChanged.Remove(comfortHandle);
    if (material) material->SetFloat(property, normalValue);   // the shared material outlives this object
    comfortHandle = 0;
}

void FlashDimmer::Apply() {
    // Before Start has found a material, or when there is none, this does nothing.
    if (material) material->SetFloat(property, FlashSafety::Reduced() ? reducedValue : normalValue);
}

void ScreenEffects::RegisterType(TypeBuilder<ScreenEffects>& t) {
    t.Field("crownItemParticles", &ScreenEffects::crownItemParticles);
    t.Field("diamondItemParticles", &ScreenEffects::diamondItemParticles);
    t.Field("whiteQuickParticles", &ScreenEffects::whiteQuickParticles);
    t.Field("redSlowParticles", &ScreenEffects::redSlowParticles);
}

// PlayParticle --------------------------------------------------------------------

void PlayParticle::Awake() {
    cachedParticles.clear();
    // One slot for each entry, filled or not, keeps the indices of both lists equal. An empty
    // entry leaves an empty slot.
    cachedParticles.resize(particles.size());
    std::vector<ParticleSystem*> found;
    for (size_t i = 0; i < particles.size(); ++i) {
        ParticleSystem* entry = particles[i].Get();
        if (!entry || !entry->Owner()) continue;
        found.clear();
        entry->Owner()->GetComponentsInChildren(found, true);
        for (ParticleSystem* s : found) cachedParticles[i].particles.push_back(s);
    }
    // Played and stopped within one frame: ready for the first real play, never seen.
    for (const CachedParticle& c : cachedParticles) PlayAll(c.particles);
    StartRoutine(StopAtEndOfFrame());
}

Routine PlayParticle::StopAtEndOfFrame() {
    // The wait lets the warm-up play run through this frame's work before the systems are stopped.
    co_await WaitEndOfFrame{};
    for (const CachedParticle& c : cachedParticles)
        for (const auto& p : c.particles)
            if (ParticleSystem* s = p.Get()) s->Stop(true);
}

void PlayParticle::PlayParticleIndex(int particleIndex) {
    if (particleIndex < 0 || static_cast<size_t>(particleIndex) >= particles.size()) return;
    // particles is public and may have grown since Awake; an entry added later has no cached
    // systems and is ignored. An entry that is inactive in the hierarchy is not played either.
    if (static_cast<size_t>(particleIndex) >= cachedParticles.size()) return;
    ParticleSystem* entry = particles[static_cast<size_t>(particleIndex)].Get();
    if (!entry || !entry->Owner() || !entry->Owner()->ActiveInHierarchy()) return;
    PlayAll(cachedParticles[static_cast<size_t>(particleIndex)].particles);
}

void PlayParticle::RegisterType(TypeBuilder<PlayParticle>& t) {
    t.Field("particles", &PlayParticle::particles);
    t.Method("PlayParticleIndex", &PlayParticle::PlayParticleIndex);
}

// PopupFadeParticles -------------------------------------------------------------

void PopupFadeParticles::Start() {
    // startScale need not be zero, so this hides the triangles until Update first poses them.
    for (const Triangle& tr : triangles)
        if (Transform* t = tr.triangle.Get()) t->SetLocalScale(glm::vec3(0.0f));
}

void PopupFadeParticles::Update() {
    const float dt = World::Get().time.unscaledDeltaTime;
    if (trianglesActive) {
        const float a = tweenCurve.Evaluate(timer);
        // The curve gives the share of the start pose, so it runs from 1 down to 0. The timer
        // stands still once the curve reaches 0, which holds the triangles at their target. A
        // curve that is 0 at time 0 would never get going.
        if (a > 0.0f) timer += dt;
        const float f = std::clamp(a, 0.0f, 1.0f);
        for (const Triangle& tr : triangles) {
            Transform* t = tr.triangle.Get();
            if (!t) continue;
            // mix and slerp run from target to start: with f at 0.25, startPos.x 0 and targetPos.x
            // 100, x is 75.
            t->SetLocalScale(glm::mix(tr.targetScale, tr.startScale, f));
            t->SetLocalPosition(glm::mix(tr.targetPos, tr.startPos, f));
            t->SetLocalRotation(glm::slerp(tr.targetRot, tr.startRot, f));
        }
    } else if (timer > 0.0f) {
        // Closing runs the timer back five times as fast: from 0.5 at 0.02 seconds a frame it
        // takes about five frames.
        timer -= 5.0f * dt;
        const float f = std::clamp(tweenCurve.Evaluate(timer), 0.0f, 1.0f);
        for (const Triangle& tr : triangles) {
            Transform* t = tr.triangle.Get();
            if (!t) continue;
            // Here the blend begins at the current pose, not at the target, so a popup closed
            // halfway through its burst returns from where it is without a jump.
            t->SetLocalScale(glm::mix(t->LocalScale(), tr.startScale, f));
            t->SetLocalPosition(glm::mix(t->LocalPosition(), tr.startPos, f));
            t->SetLocalRotation(glm::slerp(t->LocalRotation(), tr.startRot, f));
        }
    }
}

void PopupFadeParticles::Triangle::RegisterFields(FieldBuilder<Triangle>& f) {
    f.Field("triangle", &Triangle::triangle);
    f.Field("startRot", &Triangle::startRot);
    f.Field("targetRot", &Triangle::targetRot);
    f.Field("startPos", &Triangle::startPos);
    f.Field("targetPos", &Triangle::targetPos);
    f.Field("startScale", &Triangle::startScale);
    f.Field("targetScale", &Triangle::targetScale);
}

void PopupFadeParticles::RegisterType(TypeBuilder<PopupFadeParticles>& t) {
    t.Field("trianglesActive", &PopupFadeParticles::trianglesActive);
    t.Field("triangles", &PopupFadeParticles::triangles);
    t.Field("tweenCurve", &PopupFadeParticles::tweenCurve);
    t.Field("timer", &PopupFadeParticles::timer);
}

} // namespace kvx
