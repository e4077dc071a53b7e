// The beat checker must catch a wrong tempo and a missing beat, or a song
// test that passes means nothing.
#include <gtest/gtest.h>

#include "Analysis.h"
#include "Dsp.h"
#include "Instruments.h"
#include "Mix.h"
#include "Rng.h"

namespace kvx::synth {
namespace {

// A kick on every beat at `bpm` over a soft offbeat bass, as a stereo mix.
StereoBuffer ClickTrack(double bpm, int bars, int skipBeat = -1, double shiftMs = 0.0, int shiftBeat = -1) {
  const auto frames = static_cast<size_t>(BeatToSample(bars * 4.0, bpm));
  Bus bus(frames);
  Rng rng(1);
  KickStyle style;
  // The kick is asked for at 90% of a beat, so it is over before the next: at 140 BPM, 18514 of
  // about 20571 samples.
  auto beatFrames = static_cast<size_t>(60.0 / bpm * kSampleRate * 0.9);
  std::vector<float> kick = MakeKick(style, 0.0, beatFrames, rng);
  Channel kickCh{0.9, 0, 0, 0, 0};
  Channel bassCh{0.4, 0, 0, 0, 0};
  ChannelWriter k(bus, kickCh), b(bus, bassCh);
  for (int n = 0; n < bars * 4; ++n) {
    // Drops the bass note after the beat as well, so no offbeat onset is left nearby to stand in
    // for the missing kick.
    if (n == skipBeat) continue;
    // Turns milliseconds into beats: 2 ms at 120 BPM is 0.004 of a beat. The default of -1 matches
    // no beat.
    double beat = n + (n == shiftBeat ? shiftMs * 0.001 * bpm / 60.0 : 0.0);
    AddOneShot(k, kick, BeatToSample(beat, bpm), n % 4 == 0 ? 1.0 : 0.84);
    SynthNote note;
    note.start = BeatToSample(n + 0.5, bpm);
    // The note is held from 0.5 to 0.9 of the beat, letting go before the next kick.
    note.gate = BeatToSample(n + 0.9, bpm) - note.start;
    note.midi = 33;
    RenderBass(b, note, 300.0, 800.0);
  }
  return bus.dry;
}

TEST(BeatGrid, AClickTrackAtItsTempoPasses) {
  BeatReport r = CheckBeatGrid(ClickTrack(140.0, 24), 140.0, EveryBeat(24));
  EXPECT_TRUE(r.Passes(140.0)) << r.Describe();
  EXPECT_NEAR(r.estimatedBpm, 140.0, 0.01) << r.Describe();
  // Beat 1 is played at 1.0 and the others at 0.84, a ratio of about 1.19.
  EXPECT_GT(r.accentRatio, 1.1) << r.Describe();
}

TEST(BeatGrid, AMissingBeatIsReportedByNumber) {
  BeatReport r = CheckBeatGrid(ClickTrack(140.0, 24, 37), 140.0, EveryBeat(24));
  ASSERT_EQ(r.missingBeats.size(), 1u) << r.Describe() << " second " << (r.missingBeats.size() > 1 ? r.missingBeats[1] : -1);
  // Beats count from zero, so 37 is the second beat of the tenth bar, not an accented one.
  EXPECT_EQ(r.missingBeats[0], 37);
  EXPECT_FALSE(r.Passes(140.0));
}

TEST(BeatGrid, ASongThatDriftsOffTempoFails) {
  // 140.3 BPM checked as 140: the estimate finds the real tempo, and the
  // beats drift off the grid.
  BeatReport r = CheckBeatGrid(ClickTrack(140.3, 24), 140.0, EveryBeat(24));
  EXPECT_NEAR(r.estimatedBpm, 140.3, 0.05) << r.Describe();
  // By the last beat, 95, the kick comes about 87 ms before its place on the 140 grid.
  EXPECT_FALSE(r.Passes(140.0)) << r.Describe();
}

// The offbeat bass puts an onset on every half beat, which invites a doubled estimate.
TEST(BeatGrid, TheTempoIsNotMistakenForHalfOrDouble) {
  for (double bpm : {100.0, 120.0, 160.0}) {
    BeatReport r = CheckBeatGrid(ClickTrack(bpm, 16), bpm, EveryBeat(16));
    EXPECT_NEAR(r.estimatedBpm, bpm, 0.05) << bpm << ": " << r.Describe();
  }
}

TEST(KickStem, AKickTwoMillisecondsLateIsCaught) {
  const double bpm = 120.0;
  const int bars = 4;
  std::vector<float> stem(static_cast<size_t>(BeatToSample(bars * 4.0, bpm)), 0.0f);
  Rng rng(3);
  std::vector<float> kick = MakeKick(KickStyle{}, 0.0, 20000, rng);
  for (int n = 0; n < bars * 4; ++n) {
    // 96 samples are 2 ms at 48 kHz, twice the 48 the check below allows.
    int64_t at = BeatToSample(n, bpm) + (n == 5 ? 96 : 0);
    for (size_t i = 0; i < kick.size() && at + static_cast<int64_t>(i) < static_cast<int64_t>(stem.size()); ++i)
      stem[static_cast<size_t>(at) + i] += kick[i];
  }
  StemReport r = CheckMarkStem(stem, bpm, EveryBeat(bars), 48);
  ASSERT_EQ(r.missingBeats.size(), 1u);
  EXPECT_EQ(r.missingBeats[0], 5);
  // The late kick counts on both sides: beat 5 lacks its hit, and the hit itself belongs to no
  // beat.
  EXPECT_EQ(r.strayOnsets, 1);
}

TEST(Levels, ClippedSamplesAndDcAreCounted) {
  StereoBuffer b(1000);
  for (size_t i = 0; i < 1000; ++i) b.left[i] = b.right[i] = 0.1f;
  b.left[10] = 1.0f;
  b.right[20] = -1.2f;
  LevelStats s = MeasureLevels(b);
  // A sample at exactly full scale counts as clipped, and so does a negative one beyond it.
  EXPECT_EQ(s.clipped, 2u);
  EXPECT_NEAR(s.peak, 1.2, 1e-6);
  // The two outliers shift the channel means only to 0.1009 and 0.0987, inside the margin.
  EXPECT_NEAR(s.dc, 0.1, 0.002);
}

}  // namespace
}  // namespace kvx::synth
