// BeatMotion: scenery that moves on the beat. Placed on objects of a
// background scene, it listens to BeatManager.Beat like the background's
// beat materials (`beats` picks the bar positions by the same rule) and on
// each pulse kicks its transform: a jump by `punchOffset`, a swell by
// `punchScale` (a fraction of its scale) and a turn by `stepRotation`
// degrees. The kick eases back over `decay` seconds of run time, so the
// motion stands still while a run is paused; the turns add up. A restart
// of the run puts the object back where it started.
// Per frame: one transform write, no allocation.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "gameplay/beat_manager.h"

namespace kvx {

class GameplayManager;

class BeatMotion : public Component {
public:
    BeatManager::BeatType beats = BeatManager::BeatType::fourth;
    glm::vec3 punchOffset{0.0f};    // units, at the peak of a pulse
    glm::vec3 punchScale{0.0f};     // fraction of the rest scale, at the peak
    glm::vec3 stepRotation{0.0f};   // degrees (Euler) turned by each pulse
    float decay = 0.3f;             // seconds a pulse takes to settle

    // Run-time state.
    float pulse = 0.0f;             // 1 at a beat, falling to 0
    float turn = 0.0f;              // 0..1 of the way through the latest turn
    glm::vec3 restPosition{0.0f}, restScale{1.0f};
    glm::quat restRotation{1.0f, 0.0f, 0.0f, 0.0f}, fromRotation{1.0f, 0.0f, 0.0f, 0.0f},
        toRotation{1.0f, 0.0f, 0.0f, 0.0f};

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Beat(int barPosition);
    void Restart();
    // Moves the transform for the present pulse and turn.
    void Apply();

    static void RegisterType(TypeBuilder<BeatMotion>& t);

private:
    Ref<BeatManager> beatManager;
    Ref<GameplayManager> gameplay;
    EventHandle beatHandle = 0, restartHandle = 0;
};

} // namespace kvx
