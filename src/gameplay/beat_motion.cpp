/*
 * Moves an object's local transform in time with the beat: a punch in position and scale that dies
 * away, and an optional turn that advances by a fixed step. Start records the rest pose and
 * subscribes; a beat resets the two progress values, Update advances them, and Apply computes the
 * pose from rest, so punches cannot add up over time.
 */
#include "gameplay/beat_motion.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

void BeatMotion::Start() {
    Transform& t = *Owner()->GetTransform();
    restPosition = t.LocalPosition();
    restScale = t.LocalScale();
    restRotation = fromRotation = toRotation = t.LocalRotation();
    turn = 1.0f;
    if (BeatManager* bm = BeatManager::Instance) {
        beatManager = bm;
        beatHandle = bm->Beat.Add([this](int type) { Beat(type); });
    }
    if (GameplayManager* g = GameplayManager::Instance) {
        gameplay = g;
        restartHandle = g->RestartLevel.Add([this] { Restart(); });
    }
}

void BeatMotion::OnDestroy() {
    if (BeatManager* bm = beatManager.Get()) bm->Beat.Remove(beatHandle);
    if (GameplayManager* g = gameplay.Get()) g->RestartLevel.Remove(restartHandle);
    beatManager.Reset();
    gameplay.Reset();
}

void BeatMotion::Beat(int barPosition) {
    // The background's rule: a difference, not a bit test.
    if (static_cast<int>(beats) - barPosition <= 0) return;
    pulse = 1.0f;
    if (stepRotation != glm::vec3(0.0f)) {
        // The turn starts from the rotation now shown, but the target grows from the previous
        // target. With 90 degree steps, a beat arriving at 45 degrees aims for 180, so an
        // interrupted turn loses no angle.
        fromRotation = Owner()->GetTransform()->LocalRotation();
        toRotation = toRotation * glm::quat(glm::radians(stepRotation));
        turn = 0.0f;
    }
}

void BeatMotion::Restart() {
    pulse = 0.0f;
    turn = 1.0f;
    fromRotation = toRotation = restRotation;
    Apply();
}

void BeatMotion::Update() {
    const float dt = GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : World::Get().time.deltaTime;
    // Tested before advancing, so the step that reaches the end is still applied; after that the
    // transform is left alone.
    if (pulse <= 0.0f && turn >= 1.0f) return;
    // The decay is the duration in seconds, with a floor that prevents division by zero. At decay
    // 0.5 and dt 0.1 a step is 0.2.
    const float step = dt / std::max(decay, 1e-3f);
    pulse = std::max(0.0f, pulse - step);
    turn = std::min(1.0f, turn + step);
    Apply();
}

void BeatMotion::Apply() {
    // A pulse falls off as a square: it leaps on the beat and settles softly.
    const float k = pulse * pulse;
    Transform& t = *Owner()->GetTransform();
    t.SetLocalPosition(restPosition + punchOffset * k);
    t.SetLocalScale(restScale * (glm::vec3(1.0f) + punchScale * k));
    // Eases out: halfway through, at turn 0.5, the rotation is already 0.75 of the way.
    const float e = 1.0f - (1.0f - turn) * (1.0f - turn);
    t.SetLocalRotation(glm::normalize(glm::slerp(fromRotation, toRotation, e)));
}

void BeatMotion::RegisterType(TypeBuilder<BeatMotion>& t) {
    t.Field("beats", &BeatMotion::beats);
    t.Field("punchOffset", &BeatMotion::punchOffset);
    t.Field("punchScale", &BeatMotion::punchScale);
    t.Field("stepRotation", &BeatMotion::stepRotation);
    t.Field("decay", &BeatMotion::decay);
    t.Field("pulse", &BeatMotion::pulse);
    t.Field("turn", &BeatMotion::turn);
    t.Method("Beat", &BeatMotion::Beat);
    t.Method("Restart", &BeatMotion::Restart);
}

} // namespace kvx
