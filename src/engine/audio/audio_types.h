// Audio: the output format, voice handles and the small enums the module's
// headers share.
#pragma once

#include <cstdint>

namespace kvx {

inline constexpr int kAudioSampleRate = 48000;       // every clip is played at this rate
inline constexpr int kAudioChannels = 2;             // output is interleaved stereo float
inline constexpr int kAudioMaxCallbackFrames = 512;  // 10.67 ms: the device buffer and the mixer's block
inline constexpr int kAudioVoices = 64;              // fixed voice pool of the mixer

// One playing sound. The generation tells a slot's successive uses apart,
// so a stale handle never touches a newer sound.                    8 bytes
struct VoiceHandle {
    uint16_t slot = 0;
    uint32_t generation = 0;     // 0: no voice
    bool Valid() const { return generation != 0; }
    bool operator==(const VoiceHandle&) const = default;
};

// Buses scale groups of voices: sources (music, scene sounds) and the named
// sounds of the audio manager, whose master volume is the Sounds bus.
enum class AudioBus : uint8_t { Sources = 0, Sounds = 1 };
inline constexpr int kAudioBuses = 2;

enum class AudioDeviceKind { Null, Sdl };

// Distance attenuation of positioned sounds, from the listener:
//   Logarithmic  gain = minDistance / d for d in [min, max], 1 nearer, held at min/max farther
//   Linear       gain = 1 - (d - min) / (max - min), 1 nearer than min, 0 from max on
enum class AudioRolloff { Logarithmic = 0, Linear = 1 };

// Volume of a sound at distance d from the listener for the rolloff above.
float RolloffGain(AudioRolloff rolloff, float distance, float minDistance, float maxDistance);

} // namespace kvx
