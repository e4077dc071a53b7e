// Checks on rendered audio: levels, and whether a song keeps its beat grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Mix.h"

namespace kvx::synth {

struct LevelStats {
  double peak = 0.0;    // largest absolute sample, linear
  double rms = 0.0;     // over both channels
  double dc = 0.0;      // largest mean of a channel
  size_t clipped = 0;   // samples at or beyond full scale (|x| >= 0.999)
  double PeakDb() const;
  double RmsDb() const;
};
LevelStats MeasureLevels(const StereoBuffer& audio);

// Times (in samples) where a new sound starts in the low band, where the
// kick lives: a low-pass at 150 Hz, a peak-hold envelope read every 1 ms,
// and the biggest rise (at least `riseDb` within 6 ms) of each 100 ms.
std::vector<double> DetectLowOnsets(const std::vector<float>& mono, double riseDb = 6.0);

// First sample of each hit in a track that holds only one instrument, with
// silence-to-sound thresholds; exact to the sample.
std::vector<int64_t> DetectStemOnsets(const std::vector<float>& stem, double threshold = 1e-3);

struct BeatReport {
  double estimatedBpm = 0.0;     // from the onsets alone: autocorrelation, then a line fit
  int beatsExpected = 0;
  int beatsFound = 0;
  std::vector<int> missingBeats;  // beat numbers from 0
  double latencyMs = 0.0;         // median delay of an onset after its grid position
  double worstOffsetMs = 0.0;     // largest deviation from that delay among found beats
  double accentRatio = 0.0;       // low-band peak on beat 1 over the mean of beats 2 to 4
  bool Passes(double bpm, double bpmTolerance = 0.1) const;
  std::string Describe() const;
};

// Finds the tempo of a mix from its low-band onsets and checks that a
// transient starts within `toleranceMs` of every beat of every bar, beat n
// at round(n * 60 / bpm * 48000) samples.
BeatReport CheckBeatGrid(const StereoBuffer& audio, double bpm, int bars, double toleranceMs = 12.0);

// The same on a kick stem: every beat's hit must start within `maxLateSamples`
// after its grid position, and nothing may start anywhere else.
struct StemReport {
  int beatsExpected = 0;
  std::vector<int> missingBeats;
  int strayOnsets = 0;
  int64_t worstLateSamples = 0;
  double accentRatio = 0.0;
};
StemReport CheckKickStem(const std::vector<float>& stem, double bpm, int bars, int64_t maxLateSamples = 48);

std::vector<float> MonoOf(const StereoBuffer& audio);

}  // namespace kvx::synth
