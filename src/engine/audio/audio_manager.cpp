#include "engine/audio/audio_manager.h"

#include <algorithm>
#include <cmath>

namespace kvx {

namespace {
float ClampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
} // namespace

void AudioManager::RegisterType(TypeBuilder<AudioManager>& t) {
    t.Field("masterVolume", &AudioManager::masterVolume);
    t.Method("SetMasterVolume", &AudioManager::SetMasterVolume);
}

void AudioManager::Awake() { masterVolume = ClampVolume(masterVolume); }

void AudioManager::SetMasterVolume(float volume) { masterVolume = ClampVolume(volume); }

// The field is public designer data and may be set past the range by a
// scene or a tool after Awake, so reads clamp as well.
float AudioManager::GetMasterVolume() const { return ClampVolume(masterVolume); }

} // namespace kvx
