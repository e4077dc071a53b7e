/*
 * Gives a level's obstacles, collectables and triggers their behaviour on top of LevelObject.
 * Timed objects are started by ObjectInPlace(), count a timer down in Update() and drive an
 * animator by named triggers and bools; contact objects react in OnTriggerEnter() and latch a flag
 * or switch off a collider. Some animations call back into their object through methods registered
 * by name at the end. Every Restart() override runs the base version first and then rewinds its
 * own state for the next attempt. Objects reach the managers through their Instance pointers and
 * check these for null, so a missing manager drops its effect and the rest still runs.
 */
#include "gameplay/level_objects.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/pool_manager.h"
#include "presentation/sound_manager.h"

namespace kvx {

namespace {

// The tempo of a level root; without one the level's default tempo.
constexpr float kDefaultBpm = 160.0f;
float BpmOf(const Level* level) { return level ? level->levelBPM : kDefaultBpm; }

// False for a null collider or one without an owner, so trigger handlers can pass on whatever
// contact they receive.
bool IsPlayer(const Collider* c) { return c && c->Owner() && c->Owner()->CompareTag("Player"); }

// Returns null both for a missing animator and for one that is not ready, so callers need a single
// test before they play states or set parameters.
Animator* Ready(const Ref<Animator>& a) {
    Animator* p = a.Get();
    return p && p->IsReady() ? p : nullptr;
}

// Does nothing without a SoundManager. The transform may be null, as it is for the collectable,
// cannon and rotator sounds, which are queued without a place.
void QueueSound(std::string_view sound, Transform* at) {
    if (SoundManager::Instance) SoundManager::Instance->PlaySound(sound, at);
}

// The properties the colour switch writes, looked up once (on first use, after the shader tables exist).
int TintId() {
    static const int id = Shader::PropertyToId("_Tint");
    return id;
}
int InvertId() {
    static const int id = Shader::PropertyToId("_Invert");
    return id;
}

} // namespace

// Hammer ------------------------------------------------------------------------------

float LevelObject_Hammer::TimeBetweenHammers(float bpm, int beats) { return bpm / 60.0f * 0.25f * float(beats); }

// The interval is worked out once, here. A change to levelBPM or beatsBetweenHammers after Awake
// does not reach it, and Restart() reuses the stored value.
void LevelObject_Hammer::Awake() {
    LevelObject::Awake();
    timeBetweenHammers = TimeBetweenHammers(BpmOf(level.Get()), beatsBetweenHammers);
}

// Sets inPlace itself because the base version is not called. The first strike is triggered at
// once, so the timer starts at a full interval and covers the wait for the second.
void LevelObject_Hammer::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = hammerAnimator.Get()) a->SetTrigger("Hammer");
    hammers = 0;
    timer = timeBetweenHammers;
}

void LevelObject_Hammer::Update() {
    const bool intro = RunIsIntro();
    const bool running = RunIsPlaying() || intro;
    // hammers grows only when the animation reports a strike through HammeredOnce(), not when the
    // trigger is set. With hammerAmount 3 the hammer runs while hammers is 0, 1 or 2, and the
    // third report makes this false.
    const bool mayStrike = running && (hammerAmount == 0 || hammers < hammerAmount);
    Animator* a = hammerAnimator.Get();
    if (!mayStrike) {
        if (a) a->speed = 0.0f;   // frozen mid-swing
        return;
    }
    // Comes after the freeze above, so a hammer that is not yet in place is still held whenever
    // the run stands still.
    if (!inPlace) return;
    if (a) a->speed = 1.0f;
    // During the intro the timer counts world time instead of the run's own frame time.
    timer -= intro ? World::Get().time.deltaTime : RunDeltaTime();
    if (timer <= 0.0f) {
        if (a) a->SetTrigger("Hammer");
        timer = timeBetweenHammers;
    }
}

// Silent once a strike has been counted, so only the strikes before the first HammeredOnce() are
// heard. Both ObjectInPlace() and Restart() set the count back to 0 and so bring the sound back.
void LevelObject_Hammer::PlaySound() {
    if (hammers < 1) QueueSound("sfx_hammer", GetTransform());
}

void LevelObject_Hammer::Hammer() {
    if (!PoolManager::Instance) return;
    Transform* head = hammerHead.Get();
    // Without a hammerHead the effect appears at the object's own position.
    const glm::vec3 at = head ? head->Position() : GetTransform()->Position();
    PoolManager::Instance->ActivateFromPool(PoolManager::ItemType::Effect, "Effect_Shake", nullptr, at);
}

void LevelObject_Hammer::HammeredOnce() { ++hammers; }

// Clearing hammers also lifts the freeze in Update(), which holds once hammerAmount strikes have
// been counted.
void LevelObject_Hammer::Restart() {
    LevelObject::Restart();
    hammers = 0;
    timer = timeBetweenHammers;
}

// Animator ------------------------------------------------------------------------------

void LevelObject_Animator::Restart() {
    LevelObject::Restart();
    Animator* a = Ready(animator);
    if (!a) return;
    const AnimatorController* ctl = a->Controller();
    for (int layer = 0; layer < a->LayerCount(); ++layer) {
        // Indexes the controller's layers by the animator's own count, so LayerCount() must not
        // exceed the size of ctl->layers. The test on the next line skips a layer whose
        // defaultState is negative or past its list of states, such as a layer without states.
        const AnimatorLayer& l = ctl->layers[size_t(layer)];
        if (l.defaultState >= 0 && size_t(l.defaultState) < l.states.size()) a->Play(l.states[size_t(l.defaultState)].name, layer, 0.0f);
    }
}

// Kill object, end portal ---------------------------------------------------------------

void LevelObject_KillObject::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = animator.Get()) a->SetBool("Active", true);
}

// Takes back the "Active" flag that ObjectInPlace() set, so the part has to arrive again before it
// shows as active. An animator that is not ready is left alone.
void LevelObject_KillObject::Restart() {
    LevelObject::Restart();
    if (Animator* a = Ready(animator)) a->SetBool("Active", false);
}

void LevelObject_EndPortal::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = portalAnimator.Get()) a->SetBool("Active", true);
}

void LevelObject_EndPortal::Restart() {
    LevelObject::Restart();
    if (Animator* a = Ready(portalAnimator)) a->SetBool("Active", false);
}

// Breakable --------------------------------------------------------------------------------

void LevelObject_Breakable::OnTriggerEnter(Collider* other) {
    // Reacts to obstacles, not to the player: a runner's contact leaves the object whole.
    if (!other || !other->Owner() || !other->Owner()->CompareTag("Obstacle")) return;
    // The collider stays off until Restart() switches it on again; no separate flag records that
    // the object is broken.
    if (Collider* c = breakCollider.Get()) c->SetEnabled(false);
    if (Animator* a = breakAnimator.Get()) a->SetTrigger("Break");
}

void LevelObject_Breakable::Restart() {
    LevelObject::Restart();
    if (Collider* c = breakCollider.Get()) c->SetEnabled(true);
    if (Animator* a = Ready(breakAnimator)) a->Play("Waiting");
}

// Collectable ------------------------------------------------------------------------------

void LevelObject_Collectable::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = collectableAnimator.Get()) a->SetBool("InPlace", true);
}

void LevelObject_Collectable::OnTriggerEnter(Collider* other) {
    if (collected || !IsPlayer(other)) return;
    // Latched before any effect runs, so a second contact in the same attempt cannot count the
    // item twice. Restart() clears it.
    collected = true;
    if (Animator* a = collectableAnimator.Get()) a->SetTrigger("Collected");
    if (ParticleSystem* p = particles.Get()) p->emissionEnabled = false;
    GameplayManager* gm = GameplayManager::Instance;
    // Any type other than crown is counted and heard as a diamond.
    if (type == CollectType::crown) {
        if (gm) gm->CollectedCrown();
        QueueSound("sfx_collectable_crown", nullptr);
    } else {
        if (gm) gm->CollectedDiamond();
        QueueSound("sfx_collectable_diamond", nullptr);
    }
}

void LevelObject_Collectable::Restart() {
    LevelObject::Restart();
    if (ParticleSystem* p = particles.Get()) p->emissionEnabled = true;
    collected = false;
    if (Animator* a = Ready(collectableAnimator)) {
        // Cleared before "Waiting" is played, so that state is not entered with the flag of the
        // last arrival still set.
        a->SetBool("InPlace", false);
        a->Play("Waiting");
    }
}

// Cannon -------------------------------------------------------------------------------------

float LevelObject_Cannon::FirstInterval() const { return BpmOf(level.Get()) / 60.0f * 1.5f; }

// The timer is only loaded here. It does not run down until the cannon is in place, because
// Update() returns before the subtraction.
void LevelObject_Cannon::Awake() {
    LevelObject::Awake();
    timer = FirstInterval();
}

// Fires the first shot on arrival, without looking at the timer; the timer governs the shots after
// it.
void LevelObject_Cannon::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = cannonAnimator.Get()) a->SetTrigger("Shoot");
}

void LevelObject_Cannon::Update() {
    Animator* a = cannonAnimator.Get();
    // Unlike the hammer and the pendulum, the cannon is also frozen during the intro.
    if (!RunIsPlaying()) {
        if (a) a->speed = 0.0f;
        return;
    }
    if (!inPlace) return;
    if (a) a->speed = 1.0f;
    timer -= RunDeltaTime();
    // Set every frame from here on: the cannon fires again whenever its animation is ready for it.
    if (timer <= 0.0f && a) a->SetTrigger("Shoot");
}

void LevelObject_Cannon::PlaySound() { QueueSound("sfx_laser", nullptr); }

// Works the interval out afresh instead of reusing a stored value, so a tempo changed since
// Awake() takes effect here.
void LevelObject_Cannon::Restart() {
    LevelObject::Restart();
    timer = FirstInterval();
    // Undoes a freeze left by Update(), which sets the speed back to 1 only for a cannon that is
    // in place.
    if (Animator* a = cannonAnimator.Get()) a->speed = 1.0f;
}

// Pendulum -----------------------------------------------------------------------------------

float LevelObject_Pendulum::SwingSpeed() const { return BpmOf(level_.Get()) / 60.0f * 0.75f; }

void LevelObject_Pendulum::ObjectInPlace() {
    inPlace = true;
    if (Animator* a = pendulumAnimator.Get()) a->SetTrigger("Swing");
    StartSetup();
}

// Sets the speed every frame without asking for inPlace, so a pause stops the swing and the end of
// the pause picks it up where it stood.
void LevelObject_Pendulum::Update() {
    Animator* a = pendulumAnimator.Get();
    if (!a) return;
    a->speed = RunIsPlaying() || RunIsIntro() ? SwingSpeed() : 0.0f;
}

void LevelObject_Pendulum::Restart() {
    LevelObject::Restart();
    StartSetup();
}

// Shared by arrival and restart, so both begin from the "Start" state at the level's speed. The
// trail is only ever switched off here, never on.
void LevelObject_Pendulum::StartSetup() {
    if (Animator* a = Ready(pendulumAnimator)) {
        a->speed = SwingSpeed();
        a->Play("Start");
    }
    // A pendulum turned a quarter (or three) about y swings along the track, where its trail would only smear.
    // Euler angles come back from the quaternion with float noise; a thousandth of a degree is "exactly".
    float y = std::fmod(Transform::QuatToEuler(startRot).y, 360.0f);
    // fmod keeps the sign of its input, so a negative angle is brought into the range 0 to 360
    // first: -90 becomes 270 and matches the second test, while 450 has already become 90.
    if (y < 0.0f) y += 360.0f;
    if (std::fabs(y - 90.0f) < 1e-3f || std::fabs(y - 270.0f) < 1e-3f)
        if (SceneObject* t = trail.Get()) t->SetActive(false);
}

// Disappearing -------------------------------------------------------------------------------

void LevelObject_Disappearing::ObjectInPlace() {
    inPlace = true;
    visibleInLevel = true;
    hideNext = true;
    timer = timeVisible;
    toggleCount = 0;
}

void LevelObject_Disappearing::Update() {
    // toggleCount counts hides and shows alike. With toggleIterations 3 and both times 1 second
    // the tile hides at about 1, shows at 2, hides at 3 and then stays hidden; an even number ends
    // visible, and 0 never toggles. A phase whose duration is 0 or less also ends the cycle, since
    // the timer then never counts down.
    if (!visibleInLevel || toggleCount >= toggleIterations || timer <= 0.0f) return;
    timer -= RunDeltaTime();
    if (timer > 0.0f) return;
    Animator* a = tileAnimator.Get();
    if (hideNext) {
        if (a) a->SetBool("Hide", true);
        timer = timeInvisible;
    } else {
        if (a) a->SetBool("Hide", false);
        timer = timeVisible;
    }
    // Flips the phase even without an animator, so the count and the timing do not depend on one.
    hideNext = !hideNext;
    ++toggleCount;
}

void LevelObject_Disappearing::Restart() {
    LevelObject::Restart();
    visibleInLevel = false;
    hideNext = true;
    timer = timeVisible;
    toggleCount = 0;
}

// Rotator -------------------------------------------------------------------------------------

void LevelObject_Rotator::HitTrigger(Collider* col) {
    if (rotated || !IsPlayer(col)) return;
    rotated = true;
    QueueSound("sfx_rotate", nullptr);
    // Passes the direction as a plain number, 0 for left and 1 for right, so the values of the
    // enum must stay in step with what RotateLevel() takes.
    if (LevelManager::Instance) LevelManager::Instance->RotateLevel(static_cast<int>(direction));
}

void LevelObject_Rotator::Restart() {
    LevelObject::Restart();
    rotated = false;
}

void LevelObject_Rotator_Collider::OnTriggerEnter(Collider* other) {
    if (LevelObject_Rotator* r = rotator.Get()) r->HitTrigger(other);
}

// Colour switcher -----------------------------------------------------------------------------

namespace {
// Yields null when the background or its owner is missing.
Scene* SceneOf(const Background* bg) { return bg && bg->Owner() ? bg->Owner()->GetScene() : nullptr; }
Background* CurrentBackground() { return LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr; }
} // namespace

void LevelObject_ColorSwitcher::OnTriggerEnter(Collider* other) {
    // activated blocks further contacts until Restart(), also after the blend has ended. switching
    // and timer drive the blend itself.
    if (activated || !IsPlayer(other)) return;
    switching = true;
    activated = true;
    timer = switchDuration;
    if (GameplayManager::Instance) GameplayManager::Instance->FlashScreen(GameplayManager::FlashType::whiteQuick);
    QueueSound("sfx_colorswitch", GetTransform());
    // One colour serves as the start of both tint and fog on the way back, because a finished
    // switch to switchColor leaves both at that same colour. It is read now, before Update()
    // begins to change the fog.
    if (switchBackToDefault) fromColor = Background::SceneFogColor(SceneOf(CurrentBackground()));
}

void LevelObject_ColorSwitcher::Update() {
    if (!switching || timer <= 0.0f) return;
    // Runs down before the background is looked up, so a blend without a background still uses up
    // its time.
    timer -= RunDeltaTime();
    Background* bg = CurrentBackground();
    if (!bg) return;
    // The share of the blend still to come, from 1 down to 0. The last frame can take it below 0;
    // the clamps below then make it land exactly on the end value.
    const float ratio = switchDuration > 0.0f ? timer / switchDuration : 0.0f;
    Color tint, fog;
    float k;
    if (switchBackToDefault) {
        // Here k runs from 1 to 0, so tint, fog and inversion fade out together. With
        // switchDuration 0.5 and 0.2 seconds left, k is 0.4: tint and fog are still 40 %
        // fromColor.
        k = std::clamp(ratio, 0.0f, 1.0f);
        tint = Color::Lerp(Color::White(), fromColor, k);
        fog = Color::Lerp(bg->defaultFogColor, fromColor, k);
    } else {
        // The opposite direction: k runs from 0 to 1, and the same 0.2 seconds left give 0.6. The
        // fog starts from the background's default colour, not from the colour the scene has at
        // that moment.
        k = std::clamp(1.0f - ratio, 0.0f, 1.0f);
        // With reduced flashing the tint comes in over the switch as the inversion does, not at once.
        const bool gentle = GameManager::Instance && GameManager::Instance->GetReducedFlashing();
        tint = gentle ? Color::Lerp(Color::White(), switchColor, k) : switchColor;
        fog = Color::Lerp(bg->defaultFogColor, switchColor, k);
    }
    // The colours go into the material assets themselves and stay there when the blend stops, so
    // the last values written remain in force.
    for (const std::shared_ptr<Material>& m : bg->backgroundMaterialAssets) {
        if (!m) continue;
        m->SetColor(TintId(), tint);
        m->SetFloat(InvertId(), k);
    }
    Background::SetSceneFogColor(SceneOf(bg), fog);
}

// Resets only the switch's own state and makes it ready to trigger again. Materials and fog are
// not touched here.
void LevelObject_ColorSwitcher::Restart() {
    LevelObject::Restart();
    timer = 0.0f;
    switching = false;
    activated = false;
}

// Edit-time aids ------------------------------------------------------------------------------

void LevelEditHelper::Awake() {
    // Tested once, at Awake, so the GameManager has to exist by then for the object to be removed.
    if (GameManager::Instance) World::Get().Destroy(Owner());
}

void LevelEditHelper::LevelChanged() {
    World& w = World::Get();
    // Copies that have already gone resolve to null and are skipped.
    for (Ref<SceneObject>& s : separators)
        if (SceneObject* o = s.Get()) w.DestroyImmediate(o);
    separators.clear();
    SceneObject* original = separator.Get();
    // Checked after the old copies are removed, so clearing the separator or giving a negative
    // length leaves no markers. Without the length test, -1 would still lay one, as -1 / 4 + 1 is
    // 1 in integer division.
    if (!original || length < 0) return;
    // Integer division: a length of 10 gives 3 copies, at z -0.75, 5.25 and 11.25, and a length of
    // 0 gives one.
    const int count = length / 4 + 1;
    for (int i = 0; i < count; ++i) {
        SceneObject* copy = SceneFile::Clone(original, GetTransform());
        if (!copy) continue;
        Transform* t = copy->GetTransform();
        // Only z is replaced; x and y stay as they were cloned.
        glm::vec3 p = t->LocalPosition();
        p.z = 6.0f * float(i) - 0.75f;
        t->SetLocalPosition(p);
        separators.emplace_back(copy);
    }
}

// Registration ----------------------------------------------------------------------------------

void LevelObject_Hammer::RegisterType(TypeBuilder<LevelObject_Hammer>& t) {
    RegisterLevelObjectFields(t);
    t.Field("level", &LevelObject_Hammer::level);
    t.Field("hammerAnimator", &LevelObject_Hammer::hammerAnimator);
    t.Field("hammerHead", &LevelObject_Hammer::hammerHead);
    t.Field("beatsBetweenHammers", &LevelObject_Hammer::beatsBetweenHammers);
    t.Field("hammerAmount", &LevelObject_Hammer::hammerAmount);
    t.Field("hammers", &LevelObject_Hammer::hammers);
    t.Field("timer", &LevelObject_Hammer::timer);
    t.Field("timeBetweenHammers", &LevelObject_Hammer::timeBetweenHammers);
    // The three methods the hammer's animation raises; each needs its entry here to be reachable
    // by name.
    t.Method("PlaySound", &LevelObject_Hammer::PlaySound);
    t.Method("Hammer", &LevelObject_Hammer::Hammer);
    t.Method("HammeredOnce", &LevelObject_Hammer::HammeredOnce);
}

void LevelObject_Animator::RegisterType(TypeBuilder<LevelObject_Animator>& t) {
    RegisterLevelObjectFields(t);
    t.Field("animator", &LevelObject_Animator::animator);
}

void LevelObject_KillObject::RegisterType(TypeBuilder<LevelObject_KillObject>& t) {
    RegisterLevelObjectFields(t);
    t.Field("animator", &LevelObject_KillObject::animator);
}

void LevelObject_EndPortal::RegisterType(TypeBuilder<LevelObject_EndPortal>& t) {
    RegisterLevelObjectFields(t);
    t.Field("portalAnimator", &LevelObject_EndPortal::portalAnimator);
}

void LevelObject_Breakable::RegisterType(TypeBuilder<LevelObject_Breakable>& t) {
    RegisterLevelObjectFields(t);
    t.Field("breakCollider", &LevelObject_Breakable::breakCollider);
    t.Field("breakAnimator", &LevelObject_Breakable::breakAnimator);
}

void LevelObject_Collectable::RegisterType(TypeBuilder<LevelObject_Collectable>& t) {
    RegisterLevelObjectFields(t);
    t.Field("type", &LevelObject_Collectable::type);
    t.Field("collectableAnimator", &LevelObject_Collectable::collectableAnimator);
    t.Field("particles", &LevelObject_Collectable::particles);
    t.Field("collected", &LevelObject_Collectable::collected);
}

void LevelObject_Cannon::RegisterType(TypeBuilder<LevelObject_Cannon>& t) {
    RegisterLevelObjectFields(t);
    t.Field("level", &LevelObject_Cannon::level);
    t.Field("cannonAnimator", &LevelObject_Cannon::cannonAnimator);
    t.Field("timer", &LevelObject_Cannon::timer);
    t.Method("PlaySound", &LevelObject_Cannon::PlaySound);
}

void LevelObject_Pendulum::RegisterType(TypeBuilder<LevelObject_Pendulum>& t) {
    RegisterLevelObjectFields(t);
    // The registered name carries the trailing underscore, unlike the "level" of the hammer and
    // the cannon.
    t.Field("level_", &LevelObject_Pendulum::level_);
    t.Field("pendulumAnimator", &LevelObject_Pendulum::pendulumAnimator);
    t.Field("trail", &LevelObject_Pendulum::trail);
}

void LevelObject_Disappearing::RegisterType(TypeBuilder<LevelObject_Disappearing>& t) {
    RegisterLevelObjectFields(t);
    t.Field("tileAnimator", &LevelObject_Disappearing::tileAnimator);
    t.Field("timeVisible", &LevelObject_Disappearing::timeVisible);
    t.Field("timeInvisible", &LevelObject_Disappearing::timeInvisible);
    t.Field("toggleIterations", &LevelObject_Disappearing::toggleIterations);
    t.Field("toggleCount", &LevelObject_Disappearing::toggleCount);
    t.Field("visibleInLevel", &LevelObject_Disappearing::visibleInLevel);
    t.Field("timer", &LevelObject_Disappearing::timer);
    t.Field("hideNext", &LevelObject_Disappearing::hideNext);
}

void LevelObject_Rotator::RegisterType(TypeBuilder<LevelObject_Rotator>& t) {
    RegisterLevelObjectFields(t);
    t.Field("direction", &LevelObject_Rotator::direction);
    t.Field("rotated", &LevelObject_Rotator::rotated);
}

// Derives from Component, not LevelObject, so the shared level object fields are not registered
// here.
void LevelObject_Rotator_Collider::RegisterType(TypeBuilder<LevelObject_Rotator_Collider>& t) {
    t.Field("rotator", &LevelObject_Rotator_Collider::rotator);
}

void LevelObject_ColorSwitcher::RegisterType(TypeBuilder<LevelObject_ColorSwitcher>& t) {
    RegisterLevelObjectFields(t);
    t.Field("switchColor", &LevelObject_ColorSwitcher::switchColor);
    t.Field("switchBackToDefault", &LevelObject_ColorSwitcher::switchBackToDefault);
    t.Field("switchDuration", &LevelObject_ColorSwitcher::switchDuration);
    t.Field("fromColor", &LevelObject_ColorSwitcher::fromColor);
    t.Field("switching", &LevelObject_ColorSwitcher::switching);
    t.Field("timer", &LevelObject_ColorSwitcher::timer);
    t.Field("activated", &LevelObject_ColorSwitcher::activated);
}

void LevelObjectGizmo::RegisterType(TypeBuilder<LevelObjectGizmo>& t) { t.Field("gizmoMesh", &LevelObjectGizmo::gizmoMesh); }

void LevelEditHelper::RegisterType(TypeBuilder<LevelEditHelper>& t) {
    t.Field("separator", &LevelEditHelper::separator);
    t.Field("length", &LevelEditHelper::length);
    t.Method("LevelChanged", &LevelEditHelper::LevelChanged);
}

} // namespace kvx
