/*
 * Builds the game's sound assets and checks them afterwards. Generate loads the sound and song
 * descriptions, turns them into independent jobs that RunJobs spreads over threads, and writes the
 * manifest once the jobs have succeeded. A song is encoded, decoded and measured before it is
 * accepted, while an effect goes straight from RenderEffect to disk. Jobs share no output slot, so
 * results are collected without a lock after the threads have joined. Verify works from the
 * manifest and the files on disk alone, so the keys written by ManifestJson and those read by
 * Verify must change together.
 */
#include "Generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Analysis.h"
#include "AudioFile.h"
#include "Dsp.h"
#include "Rng.h"

namespace kvx::synth {

namespace fs = std::filesystem;

namespace {

// These paths are relative to the output root and use forward slashes. They are joined to the root
// for disk access and also appear as plain text in the manifest and the stale-file sweep.
constexpr const char* kManifest = "Sound/sounds.json";
constexpr const char* kEffectsDir = "Sound/Effects";
constexpr const char* kMusicDir = "Sound/Music";
// As a linear gain this is about 0.891. EncodeSong and Verify both compare against it, and a peak
// exactly equal to it fails in both.
const double kFileCeiling = DbToGain(-1.0);  // no written file may peak above -1 dBFS

// The encoder, the manifest and the sweep all take a song's path from here; if they disagreed, the
// sweep would delete freshly written music.
std::string MusicFileOf(const std::string& name) { return std::string(kMusicDir) + "/" + name + ".ogg"; }

template <class... Args>
std::string Format(const char* fmt, Args... args) {
  // Output beyond 255 characters is cut off, and the arguments go through C varargs, so callers
  // pass numbers here and join names and paths as std::string outside.
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Writes to a temporary name and renames, so an interrupted build never
// leaves a half-written file under the real name.
template <class Write>
void WriteAtomically(const fs::path& path, Write&& write) {
  fs::path tmp = path;
  // The suffix is appended, so a.ogg becomes a.ogg.partial in the same folder, which keeps the
  // rename within one file system. If write throws, the rename is skipped and an earlier file
  // under the real name stays as it was.
  tmp += ".partial";
  write(tmp);
  fs::rename(tmp, path);
}

// Runs the jobs in list order of starting, not of finishing. A failing job does not stop the
// others: the first exception caught is kept and rethrown once all threads have joined, because
// the jobs hold references to the caller's locals.
void RunJobs(std::vector<std::function<void()>>& jobs, int threads) {
  std::atomic<size_t> next{0};
  std::mutex errorLock;
  std::exception_ptr error;
  auto worker = [&] {
    for (;;) {
      // The atomic increment hands each index to one worker only. The counter runs past the end,
      // once per worker, and that is what ends the loops.
      size_t i = next++;
      if (i >= jobs.size()) return;
      try {
        jobs[i]();
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorLock);
        if (!error) error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // More threads than jobs would be idle: 8 threads and 3 jobs give n = 3. An empty list gives n =
  // 1, and that worker returns at once.
  int n = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size())));
  for (int t = 1; t < n; ++t) pool.emplace_back(worker);
  // The calling thread is one of the n workers, which is why the pool loop starts at 1.
  worker();
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

// Encodes a song, decodes it again and checks its peak: Vorbis can
// overshoot the input's peak a little. If it went over, the mix is turned
// down to fit and encoded again. Returns the decoded audio.
AudioData EncodeSong(const SongDesc& song, StereoBuffer mix, const fs::path& path, double quality, uint32_t serial) {
  for (int attempt = 0;; ++attempt) {
    WriteAtomically(path, [&](const fs::path& p) { WriteOggVorbis(p, mix, quality, serial, song.name); });
    AudioData back = ReadAudio(path);
    // The length must survive encoding to the exact frame, since loops and the beat grid are
    // computed from song.Frames(). Turning the mix down cannot cure a wrong length, so this throws
    // without a retry.
    if (back.audio.Frames() != static_cast<size_t>(song.Frames()))
      throw std::runtime_error(path.string() + ": decodes to " + std::to_string(back.audio.Frames()) +
                               " frames, not " + std::to_string(song.Frames()));
    LevelStats stats = MeasureLevels(back.audio);
    if (stats.peak < kFileCeiling && stats.clipped == 0) return back;
    // Attempts count from 0, so a song is encoded at most four times, with three reductions in
    // between.
    if (attempt == 3) throw std::runtime_error(path.string() + ": peak stays above -1 dBFS after encoding");
    // Just enough to bring the overshoot under the ceiling: the song keeps its loudness.
    auto g = static_cast<float>(0.97 * kFileCeiling / stats.peak);
    // The gain comes from the decoded peak, with a 3 % margin because the next encoding may
    // overshoot differently. A decoded peak of 0.92 gives g = 0.97 * 0.891 / 0.92, about 0.94. The
    // mix is scaled in place, so reductions from successive attempts multiply.
    for (float& x : mix.left) x *= g;
    for (float& x : mix.right) x *= g;
  }
}

}  // namespace

// Keeps the hash bits above the low 32. The serial depends on name and seed alone, so it does not
// vary with thread timing or with the retries in EncodeSong.
uint32_t SerialOf(const std::string& name, uint64_t seed) {
  return static_cast<uint32_t>(HashName(name, seed) >> 32);
}

// Describes the full lists it is given, whether or not their files were rendered in this run.
std::string ManifestJson(const std::vector<SoundDesc>& sounds, const std::vector<SongDesc>& songs) {
  using nlohmann::ordered_json;
  // ordered_json keeps keys in insertion order, so the assignments below set the layout of the
  // file.
  ordered_json root;
  root["format"] = 1;
  root["sampleRate"] = kSampleRate;
  ordered_json list = ordered_json::array();
  for (const SoundDesc& s : sounds) {
    ordered_json e;
    e["name"] = s.name;
    ordered_json files = ordered_json::array();
    for (int i = 0; i < s.variations; ++i) files.push_back(s.FileOf(i));
    e["files"] = files;
    e["volume"] = s.volume;
    e["pitchMin"] = s.pitchMin;
    e["pitchMax"] = s.pitchMax;
    e["maxInstances"] = s.maxInstances;
    if (!s.description.empty()) e["description"] = s.description;
    list.push_back(e);
  }
  root["sounds"] = list;
  ordered_json music = ordered_json::array();
  for (const SongDesc& s : songs) {
    ordered_json e;
    e["name"] = s.name;
    e["file"] = MusicFileOf(s.name);
    e["bpm"] = s.bpm;
    // Four beats to the bar is fixed here and repeated as the factor 4 in the section beats, the
    // marks and Verify's length check.
    e["beatsPerBar"] = 4;
    e["bars"] = s.bars;
    e["frames"] = s.Frames();
    // Rounded to milliseconds for reading; the exact length is in frames, and that is what Verify
    // compares.
    e["seconds"] = std::round(s.Seconds() * 1000.0) / 1000.0;
    e["loop"] = s.loop;
    ordered_json sections = ordered_json::array();
    for (const Section& sec : s.form) {
      ordered_json x;
      x["kind"] = SectionName(sec.kind);
      // Bars become beats: a section with startBar 8 and 4 bars starts at beat 32 and lasts 16
      // beats.
      x["startBeat"] = sec.startBar * 4;
      x["beats"] = sec.bars * 4;
      x["energy"] = std::round(sec.energy * 100.0) / 100.0;
      x["energyEnd"] = std::round(sec.energyEnd * 100.0) / 100.0;
      x["drums"] = sec.drums;
      sections.push_back(x);
    }
    e["sections"] = sections;
    // These are the marks Generate checks the song against, stored so that Verify can repeat the
    // check without songs.json.
    e["marks"] = MarkString(BeatMarksOf(s), s.bars * 4);
    music.push_back(e);
  }
  root["music"] = music;
  return root.dump(2) + "\n";
}

// The order matters: RunJobs throws if a job failed, which leaves the old manifest in place and
// skips the sweep, so files the old manifest names are not removed by a failed build.
GenerateResult Generate(const GenerateOptions& options) {
  const auto sounds = LoadSounds(options.content / "sounds.json");
  const auto songs = LoadSongs(options.content / "songs.json");
  // A mistyped name is rejected before any folder is created. A name shared by a sound and a song
  // selects both.
  if (!options.only.empty()) {
    bool known = std::any_of(sounds.begin(), sounds.end(), [&](const SoundDesc& s) { return s.name == options.only; }) ||
                 std::any_of(songs.begin(), songs.end(), [&](const SongDesc& s) { return s.name == options.only; });
    if (!known) throw std::runtime_error("--only " + options.only + ": no sound or song of that name");
  }
  fs::create_directories(options.out / kEffectsDir);
  fs::create_directories(options.out / kMusicDir);

  GenerateResult result;
  // One slot per job, songs first and then sounds: with 3 songs, sound 2 fills slot 5. Jobs write
  // to their own slots, so the result order does not depend on which finishes first. These vectors
  // must not be resized while jobs run.
  std::vector<std::vector<std::string>> written(songs.size() + sounds.size());
  std::vector<std::string> notes(songs.size());
  std::vector<std::vector<double>> meanSpectra(songs.size());
  std::mutex printLock;
  auto say = [&](const std::string& line) {
    if (options.quiet) return;
    // Jobs report from several threads; the lock keeps a line and its flush together.
    std::lock_guard<std::mutex> lock(printLock);
    std::printf("kvx_synth: %s\n", line.c_str());
    std::fflush(stdout);
  };

  // Songs first: they take longest, so the effects fill in around them.
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < songs.size(); ++i) {
    if (!options.only.empty() && songs[i].name != options.only) continue;
    // The index is captured by value because the loop has moved on by the time the job runs.
    // Everything else is captured by reference and must outlive RunJobs.
    jobs.emplace_back([&, i] {
      const SongDesc& song = songs[i];
      auto t0 = std::chrono::steady_clock::now();
      RenderedSong r = RenderSong(song, options.seed);
      auto t1 = std::chrono::steady_clock::now();
      std::string file = MusicFileOf(song.name);
      AudioData back = EncodeSong(song, std::move(r.mix), options.out / file, options.oggQuality,
                                  SerialOf(song.name, options.seed));
      auto t2 = std::chrono::steady_clock::now();
      // The file as the game will decode it must keep the beat: a transient
      // on every beat, at the tempo the level runs at.
      LevelStats st = MeasureLevels(back.audio);
      BeatReport beat = CheckBeatGrid(back.audio, song.bpm, BeatMarksOf(song));
      if (!beat.Passes(song.bpm)) throw std::runtime_error(file + ": loses the beat: " + beat.Describe());
      VarietyReport variety = MeasureVariety(back.audio, song.bpm, song.bars);
      // Left empty for songs that --only skips; the comparison below uses emptiness to tell which
      // songs were rendered.
      meanSpectra[i] = variety.meanSpectrum;
      written[i].push_back(file);
      notes[i] = file + ": " + std::to_string(song.bars) + " bars at " + Format("%.1f BPM, %.2f s", song.bpm, song.Seconds()) +
                 ", " + song.style.genre +
                 Format(", distinct bars %d/%d (%.0f %%)", variety.distinctBars, variety.bars, 100.0 * variety.DistinctShare()) +
                 Format(", peak %.2f dBFS, RMS %.2f dBFS", st.PeakDb(), st.RmsDb()) +
                 Format(", limiter %.2f dB, dc %.1e, tempo %.3f BPM", r.limiterDb, st.dc, beat.estimatedBpm) +
                 Format(" (render %.2f s, encode %.2f s)", std::chrono::duration<double>(t1 - t0).count(),
                        std::chrono::duration<double>(t2 - t1).count());
      say(notes[i]);
    });
  }
  for (size_t i = 0; i < sounds.size(); ++i) {
    if (!options.only.empty() && sounds[i].name != options.only) continue;
    jobs.emplace_back([&, i] {
      const SoundDesc& sound = sounds[i];
      // The whole set is rendered in one job because loudness and peak are settled across the
      // variations together. Its peak of -1.5 dBFS already lies below kFileCeiling, so there is no
      // turn-down loop as for songs.
      auto set = RenderEffect(sound, options.seed);
      for (int v = 0; v < sound.variations; ++v) {
        std::string file = sound.FileOf(v);
        WriteAtomically(options.out / file, [&](const fs::path& p) { WriteWav16(p, set[static_cast<size_t>(v)]); });
        written[songs.size() + i].push_back(file);
      }
    });
  }
  // hardware_concurrency may return 0 when unknown, which the clamp turns into 1; a 32-thread
  // machine gets 8. An explicit job count is not held to 8.
  int threads = options.jobs > 0 ? options.jobs : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  RunJobs(jobs, threads);

  // The manifest lists all sounds and songs even under --only, so a partial rebuild does not drop
  // the others. The stream closes when the lambda returns, before the rename.
  WriteAtomically(options.out / kManifest, [&](const fs::path& p) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << ManifestJson(sounds, songs);
    if (!out) throw std::runtime_error(p.string() + ": cannot write");
  });
  for (auto& w : written)
    for (auto& f : w) result.written.push_back(f);
  result.written.push_back(kManifest);
  for (auto& n : notes)
    if (!n.empty()) result.notes.push_back(n);
  // How far apart the songs sound: the correlation of their average spectra,
  // each less the mean of all of them (every mix falls off towards the top
  // alike; what differs is the shape on that slope).
  std::vector<double> common;
  int counted = 0;
  for (const auto& m : meanSpectra) {
    if (m.empty()) continue;
    // The first rendered song sets the size; later ones are added bin by bin, so all spectra must
    // have the same length.
    common.resize(m.size(), 0.0);
    for (size_t b = 0; b < m.size(); ++b) common[b] += m[b];
    ++counted;
  }
  // Skipped songs have no bins, so the division is never reached when nothing was counted.
  for (auto& m : meanSpectra)
    for (size_t b = 0; b < m.size(); ++b) m[b] -= common[b] / counted;
  double worst = -1.0;
  int distinctSongs = 0, made = 0;
  std::string pair;
  for (size_t i = 0; i < songs.size(); ++i) {
    if (meanSpectra[i].empty()) continue;
    ++made;
    double most = -1.0;
    for (size_t j = 0; j < songs.size(); ++j) {
      if (j == i || meanSpectra[j].empty()) continue;
      const double c = SpectrumCorrelation(meanSpectra[i], meanSpectra[j]);
      // most is this song's closest match among all the others, while worst looks at pairs with j
      // > i so that a pair is considered once.
      most = std::max(most, c);
      if (j > i && c > worst) {
        worst = c;
        pair = songs[i].name + " and " + songs[j].name;
      }
    }
    // One near twin is enough to lose the count: correlations of 0.40 and 0.98 give most = 0.98,
    // and the song is not distinct. The figure is reported and does not fail the build.
    if (most < 0.97) ++distinctSongs;
  }
  if (made > 1) {
    result.notes.push_back(Format("songs whose average spectrum correlates below 0.97 with every other song's: %d/%d; ",
                                  distinctSongs, made) +
                           Format("closest pair %.3f (", worst) + pair + ")");
    say(result.notes.back());
  }

  // The folders hold generated files only: drop what the content no longer names.
  if (options.only.empty()) {
    // Paths are compared as text, so they must be spelled exactly as FileOf and MusicFileOf spell
    // them.
    std::set<std::string> keep;
    for (const SoundDesc& s : sounds)
      for (int v = 0; v < s.variations; ++v) keep.insert(s.FileOf(v));
    for (const SongDesc& s : songs) keep.insert(MusicFileOf(s.name));
    for (const char* dir : {kEffectsDir, kMusicDir}) {
      for (const auto& entry : fs::directory_iterator(options.out / dir)) {
        std::string rel = std::string(dir) + "/" + entry.path().filename().string();
        // Leftover .partial files in these folders are not in keep and go too. Subfolders are
        // neither entered nor removed.
        if (entry.is_regular_file() && !keep.count(rel)) {
          fs::remove(entry.path());
          say("removed stale " + rel);
        }
      }
    }
  }
  return result;
}

// Collects problems instead of stopping at the first, and an empty result means that no check
// failed. report may be null; otherwise it receives a line for each file that could be read and
// checked.
std::vector<std::string> Verify(const fs::path& root, std::vector<std::string>* report) {
  std::vector<std::string> problems;
  nlohmann::json manifest;
  {
    std::ifstream in(root / kManifest);
    // Without a readable manifest there is no list of files to check, so this is returned as the
    // sole problem.
    if (!in) return {(root / kManifest).string() + ": missing"};
    try {
      manifest = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
      return {(root / kManifest).string() + ": " + e.what()};
    }
  }
  // Checks shared by effects and music. It adds to problems itself and returns the levels so the
  // report need not measure again.
  auto checkLevels = [&](const std::string& file, const AudioData& d) {
    LevelStats st = MeasureLevels(d.audio);
    if (d.sampleRate != kSampleRate) problems.push_back(file + ": sample rate " + std::to_string(d.sampleRate));
    if (st.peak >= kFileCeiling) problems.push_back(file + Format(": peak %.2f dBFS, above -1 dBFS", st.PeakDb()));
    if (st.clipped > 0) problems.push_back(file + ": " + std::to_string(st.clipped) + " clipped samples");
    if (st.dc > 0.002) problems.push_back(file + Format(": DC offset %.4f", st.dc));
    return st;
  };
  for (const auto& s : manifest.value("sounds", nlohmann::json::array())) {
    for (const auto& f : s.value("files", nlohmann::json::array())) {
      std::string file = f.get<std::string>();
      // The try block covers one file, so a missing or unreadable one becomes a problem and the
      // loop goes on to the next.
      try {
        AudioData d = ReadAudio(root / file);
        LevelStats st = checkLevels(file, d);
        if (d.channels != 1) problems.push_back(file + ": " + std::to_string(d.channels) + " channels, not mono");
        if (report)
          report->push_back(file + Format(": %.3f s, peak %.2f dBFS", d.audio.Frames() / double(kSampleRate), st.PeakDb()));
      } catch (const std::exception& e) {
        problems.push_back(e.what());
      }
    }
  }
  for (const auto& m : manifest.value("music", nlohmann::json::array())) {
    std::string file = m.value("file", "");
    try {
      AudioData d = ReadAudio(root / file);
      LevelStats st = checkLevels(file, d);
      double bpm = m.value("bpm", 0.0);
      int bars = m.value("bars", 0);
      if (d.channels != 2) problems.push_back(file + ": not stereo");
      // The length must match both the stored frame count and the one recomputed from bars and
      // tempo: 32 bars at 120 BPM are 128 beats or 64 s, which is 3,072,000 frames at 48 kHz. A
      // missing frames entry reads as 0 and so fails for any file with audio in it.
      if (static_cast<int64_t>(d.audio.Frames()) != m.value("frames", int64_t{0}) ||
          static_cast<int64_t>(d.audio.Frames()) != BeatToSample(bars * 4.0, bpm))
        problems.push_back(file + ": " + std::to_string(d.audio.Frames()) + " frames, not " + std::to_string(bars) +
                           " whole bars");
      BeatReport beat = CheckBeatGrid(d.audio, bpm, MarksOfString(m.value("marks", std::string())));
      if (!beat.Passes(bpm)) problems.push_back(file + ": beat grid: " + beat.Describe());
      if (report)
        report->push_back(file + Format(": peak %.2f dBFS, RMS %.2f dBFS, ", st.PeakDb(), st.RmsDb()) + beat.Describe());
    } catch (const std::exception& e) {
      problems.push_back(e.what());
    }
  }
  return problems;
}

}  // namespace kvx::synth
