// AudioManager: the named-sound audio manager of the scene. For now it holds
// the master volume that the sound switch sets; the mixer that plays named
// sounds reads it when it comes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class AudioManager : public Component {
public:
    float masterVolume = 1.0f;   // designer data, 0..1; scales every sound of the manager

    void Awake() override;                  // clamps the scene's value into 0..1
    void SetMasterVolume(float volume);     // clamped into 0..1; NaN counts as 0
    float GetMasterVolume() const;          // always within 0..1

    static void RegisterType(TypeBuilder<AudioManager>& t);
};

} // namespace kvx
