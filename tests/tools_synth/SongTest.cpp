// The songs the game ships: each keeps its tempo to the sample, has a
// transient on every beat its drums mark (beat 1 accented where kicks mark
// the others too), drops its kick in the breaks, is a whole number of bars
// long, is mastered without clipping and has bars that differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Analysis.h"
#include "Dsp.h"
#include "Song.h"

namespace kvx::synth {
namespace {

// The seed the build makes the game's audio with (tools/synth/CMakeLists.txt).
constexpr uint64_t kBuildSeed = 20240917;

std::filesystem::path SongsFile() { return std::filesystem::path(KVX_TEST_CONTENT_DIR) / "audio" / "songs.json"; }

const std::vector<SongDesc>& Songs() {
  static const std::vector<SongDesc> songs = LoadSongs(SongsFile());
  return songs;
}

const SongDesc& SongNamed(const std::string& name) {
  for (const SongDesc& s : Songs())
    if (s.name == name) return s;
  throw std::runtime_error("no song " + name);
}

TEST(Songs, EightLevelSongsOf90To150SecondsAt100To180BpmInAtLeastFourGenresAMenuThemeAndTheComingSoonMusic) {
  std::set<std::string> names, genres;
  int levelSongs = 0;
  for (const SongDesc& s : Songs()) {
    names.insert(s.name);
    if (s.loop) continue;
    SCOPED_TRACE(s.name);
    ++levelSongs;
    genres.insert(s.style.genre);
    EXPECT_GE(s.Seconds(), 90.0);
    EXPECT_LE(s.Seconds(), 150.0);
    EXPECT_GE(s.bpm, 100.0);
    EXPECT_LE(s.bpm, 180.0);
  }
  EXPECT_EQ(levelSongs, 8);
  EXPECT_GE(genres.size(), 4u);
  for (const char* n : {"Menu_Theme", "Level_ComingSoon"}) EXPECT_TRUE(names.count(n)) << n;
}

TEST(Songs, EverySongIsWholeBarsBetween60And150SecondsWithAFullForm) {
  for (const SongDesc& s : Songs()) {
    SCOPED_TRACE(s.name);
    EXPECT_GE(s.Seconds(), 60.0);
    EXPECT_LE(s.Seconds(), 150.0);
    EXPECT_EQ(s.Frames(), std::llround(s.bars * 4 * 60.0 / s.bpm * kSampleRate));
    ASSERT_FALSE(s.form.empty());
    EXPECT_EQ(s.form.front().kind, SectionKind::kIntro);
    EXPECT_EQ(s.form.back().kind, SectionKind::kOutro);
    std::set<SectionKind> kinds;
    int bars = 0;
    for (const Section& sec : s.form) {
      EXPECT_EQ(sec.startBar, bars);
      bars += sec.bars;
      kinds.insert(sec.kind);
    }
    EXPECT_EQ(bars, s.bars);
    EXPECT_TRUE(kinds.count(SectionKind::kMain));
    EXPECT_TRUE(kinds.count(SectionKind::kBreak));
  }
}

TEST(Songs, SongsDifferInKeyProgressionOrSound) {
  const auto& songs = Songs();
  for (size_t i = 0; i < songs.size(); ++i) {
    for (size_t j = i + 1; j < songs.size(); ++j) {
      const SongDesc& a = songs[i];
      const SongDesc& b = songs[j];
      bool sameHarmony = a.key.tonic == b.key.tonic && a.key.scale.name == b.key.scale.name &&
                         a.progression == b.progression;
      EXPECT_FALSE(sameHarmony) << a.name << " and " << b.name << " share key and progression";
    }
  }
}

class RenderedSongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RenderedSongTest, KeepsEveryBeatOfEveryBarAtItsTempoWithoutClipping) {
  const SongDesc& song = SongNamed(GetParam());
  const RenderedSong r = RenderSong(song, kBuildSeed);
  ASSERT_EQ(static_cast<int64_t>(r.mix.Frames()), song.Frames());
  ASSERT_EQ(r.markStem.size(), r.mix.Frames());
  const std::vector<BeatMark> marks = BeatMarksOf(song);
  // Wherever the drums play, at least three beats of four are marked.
  int drumBars = 0;
  for (const Section& sec : song.form) drumBars += sec.drums ? sec.bars : 0;
  EXPECT_GE(marks.size(), static_cast<size_t>(drumBars * 3));

  // The stem of the marking hits: every marked beat n starts within 1 ms
  // after round(n * 60 / bpm * 48000), nothing starts anywhere else, and
  // where kicks mark other beats too, beat 1 of a bar is louder.
  StemReport stem = CheckMarkStem(r.markStem, song.bpm, marks, 48);
  EXPECT_TRUE(stem.missingBeats.empty()) << stem.missingBeats.size() << " marked beats without their hit, first "
                                         << (stem.missingBeats.empty() ? -1 : stem.missingBeats[0]);
  EXPECT_EQ(stem.strayOnsets, 0);
  EXPECT_LE(stem.worstLateSamples, 48);
  if (stem.accentRatio > 0.0) {
    EXPECT_GT(stem.accentRatio, 1.1);
  }

  // The whole mix: the onsets keep the song's tempo, and a transient starts
  // on every marked beat.
  BeatReport beat = CheckBeatGrid(r.mix, song.bpm, marks);
  EXPECT_NEAR(beat.estimatedBpm, song.bpm, 0.1) << beat.Describe();
  EXPECT_TRUE(beat.missingBeats.empty()) << beat.Describe();
  if (beat.accentRatio > 0.0) {
    EXPECT_GT(beat.accentRatio, 1.05) << beat.Describe();
  }

  // In a break the kick drops out: no marks, and the low band of the mix
  // stays well below the kicks (the break's last bar holds the roll back in).
  std::vector<float> low = MonoOf(r.mix);
  {
    Svf a, b;
    a.Set(150.0, 0.7071);
    b.Set(150.0, 0.7071);
    for (float& x : low) x = static_cast<float>(b.Low(a.Low(x)));
  }
  auto peakOfBeat = [&](int n) {
    const auto from = static_cast<size_t>(BeatToSample(n, song.bpm)), to = static_cast<size_t>(BeatToSample(n + 1, song.bpm));
    double p = 0.0;
    for (size_t i = from; i < to && i < low.size(); ++i) p = std::max(p, static_cast<double>(std::abs(low[i])));
    return p;
  };
  std::vector<double> kickPeaks;
  for (const BeatMark& m : marks)
    if (m.kind == BeatMark::Kind::kKick) kickPeaks.push_back(peakOfBeat(m.beat));
  std::sort(kickPeaks.begin(), kickPeaks.end());
  const double kickPeak = kickPeaks.empty() ? 0.0 : kickPeaks[kickPeaks.size() / 2];
  for (const Section& sec : song.form) {
    if (sec.drums) continue;
    const int from = sec.startBar * 4, to = (sec.startBar + sec.bars) * 4;
    for (const BeatMark& m : marks) EXPECT_FALSE(m.beat >= from && m.beat < to) << "beat " << m.beat << " in a break";
    double loudest = 0.0;
    for (int n = from + 1; n < to - 4; ++n) loudest = std::max(loudest, peakOfBeat(n));
    EXPECT_LT(loudest, kickPeak * 0.25) << "the low band of the break from bar " << sec.startBar;
  }

  // Bars differ: at least three in ten correlate below 0.97 with every other bar.
  VarietyReport variety = MeasureVariety(r.mix, song.bpm, song.bars);
  EXPECT_GE(variety.DistinctShare(), 0.3) << variety.distinctBars << " of " << variety.bars;

  LevelStats levels = MeasureLevels(r.mix);
  EXPECT_LE(levels.peak, kSongPeak + 1e-4);
  EXPECT_GT(levels.peak, kSongPeak - 1e-3);  // normalised, not left quiet
  EXPECT_EQ(levels.clipped, 0u);
  EXPECT_LT(levels.dc, 1e-3);
  EXPECT_GT(levels.RmsDb(), -18.0);  // a song, not a whisper
  EXPECT_LT(levels.RmsDb(), -9.0);   // and not squashed flat
}

std::vector<std::string> SongNames() {
  std::vector<std::string> names;
  for (const SongDesc& s : Songs()) names.push_back(s.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(ShippedSongs, RenderedSongTest, ::testing::ValuesIn(SongNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(Songs, EachGenreMarksTheBeatsOfItsOwnGroove) {
  // Four on the floor, drum and bass's kick and snare with nothing on beat
  // 3, and the kick-snare breaks: the first bar of each genre's first main.
  std::map<std::string, std::string> grooveOf;
  for (const SongDesc& s : Songs()) {
    if (s.loop) continue;
    const std::vector<BeatMark> marks = BeatMarksOf(s);
    const std::string all = MarkString(marks, s.bars * 4);
    for (const Section& sec : s.form)
      if (sec.kind == SectionKind::kMain) {
        grooveOf[s.style.genre] = all.substr(static_cast<size_t>(sec.startBar * 4), 4);
        break;
      }
  }
  EXPECT_EQ(grooveOf["synthwave"], "kkkk");
  EXPECT_EQ(grooveOf["house"], "kkkk");
  EXPECT_EQ(grooveOf["dnb"], "ks.s");
  EXPECT_EQ(grooveOf["chiptune"], "ksks");
  EXPECT_EQ(grooveOf["breakbeat"], "ksks");
}

TEST(Songs, AnotherSeedMakesADifferentSongThatStillKeepsTheBeat) {
  const SongDesc& song = SongNamed("Song_136");
  const RenderedSong a = RenderSong(song, kBuildSeed);
  const RenderedSong b = RenderSong(song, kBuildSeed + 1);
  ASSERT_EQ(a.mix.Frames(), b.mix.Frames());
  double diff = 0.0;
  for (size_t i = 0; i < a.mix.Frames(); i += 97) diff += std::abs(a.mix.left[i] - b.mix.left[i]);
  EXPECT_GT(diff, 1.0);
  BeatReport beat = CheckBeatGrid(b.mix, song.bpm, BeatMarksOf(song));
  EXPECT_TRUE(beat.Passes(song.bpm)) << beat.Describe();
}

TEST(Songs, ALoopedSongEndsWhereItsStartCarriesOn) {
  // The tail is wrapped round to the start, so playing on repeat has no gap:
  // the last and first samples join as smoothly as the samples before the
  // end join each other. A dropped tail would leave the pad and the reverb
  // jumping to nothing there.
  const SongDesc& song = SongNamed("Menu_Theme");
  ASSERT_TRUE(song.loop);
  const RenderedSong r = RenderSong(song, kBuildSeed);
  const size_t n = r.mix.Frames();
  double jump = std::abs(r.mix.left[0] - r.mix.left[n - 1]);
  double typicalStep = 0.0;
  for (size_t i = n - 480; i < n - 1; ++i) typicalStep = std::max(typicalStep, double(std::abs(r.mix.left[i + 1] - r.mix.left[i])));
  EXPECT_LE(jump, typicalStep * 2.0);
  // And the end is not faded out: its last 10 ms are about as loud as the
  // same place one beat earlier.
  auto rms = [&](size_t from) {
    double e = 0.0;
    for (size_t i = from; i < from + 480; ++i) e += double(r.mix.left[i]) * r.mix.left[i] + double(r.mix.right[i]) * r.mix.right[i];
    return std::sqrt(e / 960.0);
  };
  const auto beat = static_cast<size_t>(60.0 / song.bpm * kSampleRate);
  EXPECT_GT(rms(n - 480), 0.5 * rms(n - 480 - beat));
}

TEST(Songs, AFormThatDoesNotAddUpToTheLengthIsRejectedWithItsPlace) {
  auto dir = std::filesystem::temp_directory_path() / "kvx_synth_songs_test";
  std::filesystem::create_directories(dir);
  auto file = dir / "songs.json";
  {
    std::ofstream out(file);
    out << R"({"songs": [{"name": "Bad", "bpm": 120, "lengthSeconds": 96, "key": "A", "scale": "minor",
               "progression": [1, 6], "form": [["intro", 8], ["main", 8], ["outro", 4]]}]})";
  }
  try {
    LoadSongs(file);
    FAIL() << "a form of 20 bars for a 48-bar song was accepted";
  } catch (const std::exception& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("songs[0] (Bad).form"), std::string::npos) << what;
    EXPECT_NE(what.find("48 bars"), std::string::npos) << what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvx::synth
