// The sound effects, their manifest and the files they are written to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Analysis.h"
#include "AudioFile.h"
#include "Dsp.h"
#include "Effects.h"
#include "Generator.h"
#include "Song.h"

namespace kvx::synth {
namespace {

namespace fs = std::filesystem;

// Checks the sound effects from recipe to file: the shipped sound list is loaded and each entry
// rendered in memory, then the writers and the full generator are run into scratch folders and
// their output read back. Sounds() is loaded once and shared, while tests that write take a
// TempDir of their own name so they do not meet. Rendering is expected to depend only on the sound
// and the seed, which lets the tests compare whole buffers and files for equality.
fs::path AudioContent() { return fs::path(KVX_TEST_CONTENT_DIR) / "audio"; }

const std::vector<SoundDesc>& Sounds() {
  static const std::vector<SoundDesc> sounds = LoadSounds(AudioContent() / "sounds.json");
  return sounds;
}

// A scratch folder, removed at the end of the test.
struct TempDir {
  fs::path path;
  // Clears the folder first, so files left by a run that was cut short cannot satisfy a test.
  explicit TempDir(const std::string& name) : path(fs::temp_directory_path() / name) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Runs when a failed ASSERT returns early too, so the folder goes either way.
  ~TempDir() { fs::remove_all(path); }
};

TEST(Effects, EverySoundTheGamePlaysHasAnEntry) {
  std::set<std::string> names;
  for (const SoundDesc& s : Sounds()) names.insert(s.name);
  // Checked one way only: the list may hold further sounds, but leaving out or renaming one of
  // these fails.
  for (const char* n : {"sfx_death", "sfx_changelane", "sfx_jump", "sfx_jump_land", "sfx_glide", "sfx_glide_end",
                        "sfx_laser", "sfx_collectable_diamond", "sfx_collectable_crown", "sfx_colorswitch",
                        "sfx_hammer", "sfx_rotate", "sfx_levelwin", "sfx_exit", "sfx_click"})
    EXPECT_TRUE(names.count(n)) << n;
}

TEST(Effects, EveryVariationIsShortCleanAndUnderTheCeiling) {
  for (const SoundDesc& sound : Sounds()) {
    SCOPED_TRACE(sound.name);
    auto set = RenderEffect(sound, 20240917);
    // A fatal check, since the loops below would pass without looking at anything if the set were
    // empty.
    ASSERT_EQ(static_cast<int>(set.size()), sound.variations);
    for (size_t v = 0; v < set.size(); ++v) {
      const auto& x = set[v];
      double seconds = static_cast<double>(x.size()) / kSampleRate;
      EXPECT_GT(seconds, 0.02);
      EXPECT_LT(seconds, 5.0);
      // 0.841 is about -1.5 dB. The lower bound on the next line catches a variation that came out
      // nearly silent.
      EXPECT_LE(PeakOf(x), 0.841);
      EXPECT_GT(PeakOf(x), 0.3);
      // Starts and ends at silence: no click when it starts or is cut off.
      EXPECT_LT(std::abs(x.front()), 1e-3);
      EXPECT_LT(std::abs(x.back()), 1e-3);
      double sum = 0.0;
      for (float s : x) sum += s;
      // The mean over the whole sound; an offset would shift the waveform off centre and use up
      // headroom.
      EXPECT_LT(std::abs(sum / static_cast<double>(x.size())), 2e-3) << "DC in variation " << v;
    }
    // Each later variation is compared with the first, sample for sample.
    for (size_t v = 1; v < set.size(); ++v) EXPECT_NE(set[v], set[0]) << "variation " << v << " is a copy";
  }
}

TEST(Effects, TheSameSeedGivesTheSameSoundAndAnotherSeedAnother) {
  const SoundDesc& jump = *std::find_if(Sounds().begin(), Sounds().end(),
                                        [](const SoundDesc& s) { return s.name == "sfx_jump"; });
  EXPECT_EQ(RenderEffect(jump, 11), RenderEffect(jump, 11));
  // Neighbouring seeds must already differ, not just distant ones.
  EXPECT_NE(RenderEffect(jump, 11), RenderEffect(jump, 12));
}

TEST(Effects, AnUnknownSoundNameIsRejectedWithItsPlace) {
  TempDir dir("kvx_synth_sounds_test");
  {
    // The inner block closes the stream, so the text is on disk before LoadSounds opens the file.
    std::ofstream out(dir.path / "sounds.json");
    // The first entry is valid and the second is not, so the message has to point at index 1,
    // counted from zero, rather than at the list as a whole.
    out << R"({"sounds": [{"name": "sfx_jump"}, {"name": "sfx_nonexistent"}]})";
  }
  try {
    LoadSounds(dir.path / "sounds.json");
    // FAIL returns from the test when the load succeeds, so accepting the file cannot pass
    // unnoticed.
    FAIL() << "a sound without a recipe was accepted";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("sounds[1].name"), std::string::npos) << e.what();
  }
}

TEST(Files, OggOutputIsByteIdenticalForTheSameInputAndDecodesToEveryFrame) {
  TempDir dir("kvx_synth_ogg_test");
  // 144123 frames, not a whole number of seconds, so the end of the stream must be marked to the
  // exact frame for the count to come back right.
  StereoBuffer audio(48000 * 3 + 123);
  for (size_t i = 0; i < audio.Frames(); ++i) {
    audio.left[i] = static_cast<float>(0.5 * std::sin(kTwoPi * 440.0 * i / kSampleRate));
    audio.right[i] = static_cast<float>(0.5 * std::sin(kTwoPi * 660.0 * i / kSampleRate));
  }
  WriteOggVorbis(dir.path / "a.ogg", audio, 0.4, 1234, "test");
  WriteOggVorbis(dir.path / "b.ogg", audio, 0.4, 1234, "test");
  // Opened as binary so that no platform changes line endings and hides or adds a difference.
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto a = bytes(dir.path / "a.ogg");
  // Two empty or missing files would compare equal; this rules that out first.
  ASSERT_GT(a.size(), 1000u);
  EXPECT_EQ(a, bytes(dir.path / "b.ogg"));
  // The rewritten page checksums are right: a decoder that drops bad pages
  // still gets every frame back.
  AudioData back = ReadAudio(dir.path / "a.ogg");
  EXPECT_EQ(back.sampleRate, kSampleRate);
  EXPECT_EQ(back.channels, 2);
  // Vorbis is lossy, so the frame count is compared and not the samples.
  EXPECT_EQ(back.audio.Frames(), audio.Frames());
}

TEST(Files, TheManifestListsEveryFileAndSongWithItsTempo) {
  const auto songs = LoadSongs(AudioContent() / "songs.json");
  // Built in memory from the two lists and parsed again, without rendering any audio.
  auto manifest = nlohmann::json::parse(ManifestJson(Sounds(), songs));
  EXPECT_EQ(manifest["format"], 1);
  EXPECT_EQ(manifest["sampleRate"], kSampleRate);
  ASSERT_EQ(manifest["sounds"].size(), Sounds().size());
  for (const auto& s : manifest["sounds"]) {
    ASSERT_TRUE(s["files"].is_array());
    EXPECT_FALSE(s["files"].empty());
    // rfind from position 0 can only match at the start, so this is a prefix test.
    for (const auto& f : s["files"]) EXPECT_EQ(f.get<std::string>().rfind("Sound/Effects/", 0), 0u);
    EXPECT_GE(s["pitchMax"].get<double>(), s["pitchMin"].get<double>());
    EXPECT_GE(s["maxInstances"].get<int>(), 1);
    EXPECT_GT(s["volume"].get<double>(), 0.0);
  }
  std::map<std::string, nlohmann::json> music;
  // Indexed by name so that songs can be found whatever their order in the manifest.
  for (const auto& m : manifest["music"]) music[m["name"]] = m;
  ASSERT_TRUE(music.count("Song_174"));
  const nlohmann::json& dnb = music["Song_174"];
  EXPECT_EQ(dnb["file"], "Sound/Music/Song_174.ogg");
  EXPECT_EQ(dnb["bpm"], 174.0);
  // A beat at 174 BPM is about 16551.72 samples, so the length has to come from the total beat
  // count; adding up rounded beats would drift.
  EXPECT_EQ(dnb["frames"], BeatToSample(dnb["bars"].get<int>() * 4.0, 174.0));
  // The section map the level author and the checker read: sections that
  // tile the song, a break without drums, and one mark a beat.
  int beat = 0;
  bool quietBreak = false;
  for (const auto& sec : dnb["sections"]) {
    // The running total is where the previous section ended, so a gap or an overlap shows up at
    // the section that causes it.
    EXPECT_EQ(sec["startBeat"].get<int>(), beat);
    beat += sec["beats"].get<int>();
    // One break without drums is enough; other breaks are not looked at once it is found.
    quietBreak |= sec["kind"] == "break" && !sec["drums"].get<bool>();
  }
  EXPECT_EQ(beat, dnb["bars"].get<int>() * 4);
  EXPECT_TRUE(quietBreak);
  // One character a beat, so a beat number is also an index into the string.
  EXPECT_EQ(dnb["marks"].get<std::string>().size(), static_cast<size_t>(beat));
  EXPECT_TRUE(music.count("Level_ComingSoon"));
}

TEST(Files, GeneratingOneSoundWritesItsVariationsAndTheWholeManifest) {
  TempDir dir("kvx_synth_generate_test");
  GenerateOptions options;
  options.out = dir.path;
  options.content = AudioContent();
  options.seed = 3;
  // Limits rendering to one sound, which keeps the test short and lets it check that the rest was
  // left alone.
  options.only = "sfx_hammer";
  options.quiet = true;
  Generate(options);
  // File names count variations from 1, while the rendered set counts from 0.
  for (int v = 1; v <= 3; ++v) {
    AudioData d = ReadAudio(dir.path / ("Sound/Effects/sfx_hammer_" + std::to_string(v) + ".wav"));
    EXPECT_EQ(d.sampleRate, kSampleRate);
    EXPECT_EQ(d.channels, 1);
    LevelStats st = MeasureLevels(d.audio);
    EXPECT_LT(st.PeakDb(), -1.0);
    EXPECT_EQ(st.clipped, 0u);
  }
  std::ifstream in(dir.path / "Sound/sounds.json");
  auto manifest = nlohmann::json::parse(in);
  // The manifest still describes the full list, so making one sound again does not drop the others
  // from it.
  EXPECT_EQ(manifest["sounds"].size(), Sounds().size());
  // Nothing else was made.
  EXPECT_FALSE(fs::exists(dir.path / "Sound/Effects/sfx_jump_1.wav"));
  // The filter on a sound's name holds back the songs as well as the other effects.
  EXPECT_FALSE(fs::exists(dir.path / "Sound/Music/Song_120.ogg"));
}

}  // namespace
}  // namespace kvx::synth
