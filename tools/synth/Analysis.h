// Checks on rendered audio: levels, and whether a song keeps its beat grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Mix.h"
#include "Song.h"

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

// Times (in samples) where a new sound starts in a band: a peak-hold
// envelope read every 1 ms, and the biggest rise (at least `riseDb` within
// 6 ms) of each 100 ms. The low band (a low-pass at 150 Hz) is where the
// kick lives, the snare band (1 to 5 kHz) where snares and claps crack.
enum class OnsetBand { kLow, kSnare };
std::vector<double> DetectOnsets(const std::vector<float>& mono, OnsetBand band, double riseDb = 6.0);
inline std::vector<double> DetectLowOnsets(const std::vector<float>& mono, double riseDb = 6.0) {
  return DetectOnsets(mono, OnsetBand::kLow, riseDb);
}

// First sample of each hit in a track that holds only one instrument, with
// silence-to-sound thresholds; exact to the sample.
std::vector<int64_t> DetectStemOnsets(const std::vector<float>& stem, double threshold = 1e-3);

struct BeatReport {
  double estimatedBpm = 0.0;     // from the onsets alone: histogram of their distances, then a line fit
  int beatsExpected = 0;         // the marked beats
  int beatsFound = 0;
  std::vector<int> missingBeats;  // beat numbers from 0
  double latencyMs = 0.0;         // median delay of an onset after its grid position
  double worstOffsetMs = 0.0;     // largest deviation from that delay among found beats
  double accentRatio = 0.0;       // low-band peak of kicks on beat 1 over kicks on beats 2 to 4 (0: none there)
  bool Passes(double bpm, double bpmTolerance = 0.1) const;
  std::string Describe() const;
};

// Finds the tempo of a mix from its onsets and checks that a transient
// starts within `toleranceMs` of every marked beat (beat n at
// round(n * 60 / bpm * 48000) samples): in the low band for a kick, in the
// snare band for a snare (there within twice the tolerance: the codec's
// pre-echo runs ahead of a snare's crack). The tempo is the line fitted
// through those onsets against their beat numbers.
BeatReport CheckBeatGrid(const StereoBuffer& audio, double bpm, const std::vector<BeatMark>& marks,
                         double toleranceMs = 12.0);

// The same on the stem of the marking hits: every marked beat's hit must
// start within `maxLateSamples` after its grid position, and nothing may
// start anywhere else.
struct StemReport {
  int beatsExpected = 0;
  std::vector<int> missingBeats;
  int strayOnsets = 0;
  int64_t worstLateSamples = 0;
  double accentRatio = 0.0;
};
StemReport CheckMarkStem(const std::vector<float>& stem, double bpm, const std::vector<BeatMark>& marks,
                         int64_t maxLateSamples = 48);

std::vector<float> MonoOf(const StereoBuffer& audio);

}  // namespace kvx::synth

namespace kvx::synth {

// Variety: how much the bars of a song differ from each other, and how a
// song's sound differs from another's. A spectrum is the mean power of a
// stretch in sixth-octave bands from 50 Hz to 16 kHz, in dB (4096-point
// Hann-windowed FFTs, half overlapped), with the song's mean spectrum taken
// off each bar's so that what is compared is what sets a bar apart.
struct VarietyReport {
  int bars = 0;
  int distinctBars = 0;              // bars whose spectrum correlates below the threshold with every other bar's
  double threshold = 0.97;
  std::vector<double> meanSpectrum;  // the whole song's, in dB per band
  double DistinctShare() const { return bars > 0 ? static_cast<double>(distinctBars) / bars : 0.0; }
};
VarietyReport MeasureVariety(const StereoBuffer& audio, double bpm, int bars, double threshold = 0.97);

// Pearson correlation of two spectra (1: the same shape).
double SpectrumCorrelation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace kvx::synth
