// The track's grid: the units every level, the runner, the beat clock and the
// level tools share. The track runs along +z; one beat of music is one beat of
// track; lanes -1, 0 and +1 sit side by side in x.
//
//   kBeatLength            world units of z per beat                  1.5
//   kLaneWidth             world units of x between lane centres       1.5
//   RunSpeed(bpm)          units per second: one beat of track per beat of music
//   BeatOf(z)              the beat (fractional) at a z position
//   ZOfBeat(beat)          the z position of a beat
//   LaneX(lane)            the x of a lane's centre
//   Progress(z, length)    how far z is through a level of length beats (1 at its end)
//
// Everything here is constexpr and free; it costs one multiply or divide.
#pragma once

namespace kvx::track {

inline constexpr float kBeatLength = 1.5f;
inline constexpr float kLaneWidth = 1.5f;

constexpr float RunSpeed(float bpm) { return bpm / 60.0f * kBeatLength; }
constexpr float BeatOf(float z) { return z / kBeatLength; }
constexpr float ZOfBeat(float beat) { return beat * kBeatLength; }
constexpr float LaneX(int lane) { return static_cast<float>(lane) * kLaneWidth; }
constexpr float Progress(float z, int lengthBeats) { return z / (static_cast<float>(lengthBeats) * kBeatLength); }

} // namespace kvx::track
