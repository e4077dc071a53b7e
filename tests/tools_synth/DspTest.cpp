// Oscillators, the limiter and the music theory the songs are built on.
#include <gtest/gtest.h>

#include <cmath>

#include "Dsp.h"
#include "Mix.h"
#include "Rng.h"
#include "Theory.h"

namespace kvx::synth {
namespace {

// Amplitude of the component of x at `hz` (Goertzel).
double AmplitudeAt(const std::vector<double>& x, double hz) {
  double w = kTwoPi * hz / kSampleRate, c = 2.0 * std::cos(w), s1 = 0.0, s2 = 0.0;
  for (double v : x) {
    double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / (x.size() / 2.0);
}

TEST(Oscillators, ASawAt4410HzFoldsAlmostNothingBackBelowIt) {
  // A saw at 4410 Hz has harmonics at every multiple; the 10th (44.1 kHz)
  // and the 9th (39.7 kHz) fold back to 3.9 and 8.31 kHz. A naive saw puts
  // them at -20 dB; the band-limited one must keep them under -40 dB.
  Osc o;
  std::vector<double> x(kSampleRate);
  for (double& v : x) v = o.Saw(4410.0 / kSampleRate);
  double fundamental = AmplitudeAt(x, 4410.0);
  EXPECT_NEAR(fundamental, 2.0 / kPi, 0.05);
  EXPECT_LT(GainToDb(AmplitudeAt(x, 3900.0) / fundamental), -40.0);
  EXPECT_LT(GainToDb(AmplitudeAt(x, 8310.0) / fundamental), -40.0);
}

TEST(Oscillators, APulseWaveHasNoDcWhateverItsWidth) {
  for (double width : {0.5, 0.25, 0.1}) {
    Osc o;
    double sum = 0.0;
    const int n = kSampleRate;
    for (int i = 0; i < n; ++i) sum += o.Square(220.0 / kSampleRate, width);
    EXPECT_NEAR(sum / n, 0.0, 2e-3) << "width " << width;
  }
}

TEST(Envelope, TheSteppedEnvelopeFollowsTheExactOne) {
  Adsr a{0.01, 0.1, 0.6, 0.05};
  const auto gate = static_cast<int64_t>(0.3 * kSampleRate);
  AdsrRunner run(a, gate);
  double worst = 0.0;
  int64_t n = 0;
  for (; !run.Done(); ++n) worst = std::max(worst, std::abs(run.Next() - a.At(static_cast<double>(n) / kSampleRate, 0.3)));
  EXPECT_LT(worst, 2e-3);
  EXPECT_GT(n, gate);                                   // it rings on after note-off
  EXPECT_LT(n, gate + static_cast<int64_t>(a.Tail() * kSampleRate));  // and stops once inaudible
}

TEST(Limiter, PeaksEndUnderTheCeilingWithoutAJumpInGain) {
  StereoBuffer b(48000);
  Rng rng(5);
  for (size_t i = 0; i < b.Frames(); ++i) {
    double burst = (i / 4800) % 2 == 0 ? 2.0 : 0.3;  // 100 ms loud, 100 ms soft
    b.left[i] = static_cast<float>(burst * std::sin(kTwoPi * 110.0 * i / kSampleRate));
    b.right[i] = static_cast<float>(0.5 * rng.Bipolar());
  }
  StereoBuffer before = b;
  double reduction = LimitPeaks(b, 0.9);
  EXPECT_GT(reduction, 6.0);
  EXPECT_LE(PeakOf(b), 0.9 + 1e-6);
  // The gain it applied, read back where the signal is large enough: it may
  // only move a little from one sample to the next.
  double prev = -1.0, worstStep = 0.0;
  for (size_t i = 0; i < b.Frames(); ++i) {
    if (std::abs(before.left[i]) < 0.2) {
      prev = -1.0;  // only neighbouring samples are compared
      continue;
    }
    double g = b.left[i] / before.left[i];
    if (prev >= 0.0) worstStep = std::max(worstStep, std::abs(g - prev));
    prev = g;
  }
  EXPECT_LT(worstStep, 0.01);
}

TEST(Theory, DiatonicChordsOfTheShippedKeys) {
  Key fSharpMinor{PitchClassOf("F#"), {}};
  ASSERT_TRUE(FindScale("minor", fSharpMinor.scale));
  EXPECT_EQ(fSharpMinor.ChordPitchClasses(6, false), (std::vector<int>{2, 6, 9}));   // D major
  EXPECT_EQ(fSharpMinor.ChordPitchClasses(7, false), (std::vector<int>{4, 8, 11}));  // E major
  EXPECT_EQ(fSharpMinor.ChordPitchClasses(1, false), (std::vector<int>{6, 9, 1}));   // F# minor
  Key dDorian{PitchClassOf("D"), {}};
  ASSERT_TRUE(FindScale("dorian", dDorian.scale));
  EXPECT_EQ(dDorian.ChordPitchClasses(4, true), (std::vector<int>{7, 11, 2, 5}));  // G7
  Key eFlat{PitchClassOf("Eb"), {}};
  ASSERT_TRUE(FindScale("major", eFlat.scale));
  EXPECT_EQ(eFlat.tonic, 3);
  EXPECT_EQ(eFlat.Semitone(7), 12);
  EXPECT_EQ(eFlat.Semitone(-1), -1);  // D, the leading note below
  EXPECT_EQ(PitchClassOf("H"), -1);
}

TEST(Theory, VoiceLeadingMovesLittleAndStaysInRange) {
  // A minor, F, C, G: each chord in [53, 77], one note per pitch class,
  // and the voices move by a few semitones in total.
  std::vector<std::vector<int>> chords = {{9, 0, 4}, {5, 9, 0}, {0, 4, 7}, {7, 11, 2}};
  std::vector<int> prev;
  for (const auto& pcs : chords) {
    std::vector<int> v = VoiceChord(pcs, prev, 53, 77, 64);
    ASSERT_EQ(v.size(), pcs.size());
    for (int n : v) {
      EXPECT_GE(n, 53);
      EXPECT_LE(n, 77);
    }
    if (!prev.empty()) {
      int moved = 0;
      for (size_t i = 0; i < v.size(); ++i) moved += std::abs(v[i] - prev[i]);
      EXPECT_LE(moved, 7);
    }
    prev = v;
  }
}

TEST(Rng, TheSameSeedGivesTheSameSequenceAndForksAreIndependent) {
  Rng a(42), b(42), c(43);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Next(), b.Next());
  int same = 0;
  for (int i = 0; i < 100; ++i) same += a.Next() == c.Next();
  EXPECT_LT(same, 3);
  Rng base(7);
  Rng f1 = base.Fork("kick"), f2 = base.Fork("kick"), f3 = base.Fork("hats");
  EXPECT_EQ(f1.Next(), f2.Next());
  EXPECT_NE(f1.Next(), f3.Next());
}

}  // namespace
}  // namespace kvx::synth
