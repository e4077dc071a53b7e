// Songs: their description (read from content/audio/songs.json) and the
// renderer that turns one into a mastered stereo mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mix.h"
#include "Theory.h"

namespace kvx::synth {

enum class SectionKind { kIntro, kBuild, kMain, kBreak, kOutro };
const char* SectionName(SectionKind kind);

// One section of a song's form. Energy (0 to 1) runs from `energy` at its
// start to `energyEnd` at its end; it decides how much of the arrangement
// plays and how open the filters are. `drums` false: the kick and the
// backbeat drop out (a break).
struct Section {
  SectionKind kind = SectionKind::kMain;
  int startBar = 0;
  int bars = 0;
  double energy = 0.85;
  double energyEnd = 0.85;
  bool drums = true;
  double EnergyAt(double progress) const { return energy + (energyEnd - energy) * progress; }
};

// The defaults of a section kind: energy at its start and end, and drums.
Section DefaultSection(SectionKind kind);

struct KickStyle {
  double tuneHz = 50.0;   // pitch the body settles on
  double decay = 0.16;    // seconds, time constant of the body
  double click = 0.5;     // 0 to 1, level of the beater transient
};

// Sound and arrangement choices of one song. Every field has a default, so
// a song entry names only what makes it differ.
struct SongStyle {
  // synthwave, house, dnb, chiptune or breakbeat: the drum kit and its
  // grooves, and the defaults of every other field (the song's own fields win).
  std::string genre = "synthwave";
  KickStyle kick;
  std::string bass = "offbeat";  // offbeat, rolling, octave, pulse, reese, acid, chip
  std::string arp = "updown";    // up, down, updown, random, none
  int arpRate = 16;              // arp notes per bar: 8 or 16
  std::string arpWave = "square";  // square, saw, triangle, pulse, bell
  std::string lead = "saw";      // saw, square, triangle, pulse, bell, none
  std::string pad = "saw";       // saw, square, none
  std::string keys = "none";     // none, epiano, organ: syncopated chords in the busier sections
  double swing = 0.0;            // 0 to 0.3: how late the off-beat sixteenths of hats and ghosts fall
  std::string padMode = "sustain";  // sustain, stab (offbeat chords in main sections)
  std::string hats = "offbeat";  // offbeat, sixteenths
  bool sevenths = false;         // four-note chords
  bool clap = true;              // clap on beats 2 and 4, else a snare
  double brightness = 0.6;       // 0 to 1, opens every filter
  double reverb = 0.25;          // 0 to 1, amount of the shared reverb
  double reverbDecay = 2.2;      // seconds
  double delay = 0.2;            // 0 to 1, amount of the ping-pong delay
  double delayBeats = 0.75;      // echo time in beats
  double drive = 3.0;            // dB pushed into the master limiter
  int leadOctave = 5;            // octave of the lead's centre (5: C5 to B5)
};

struct SongDesc {
  std::string name;
  double bpm = 120.0;
  double lengthSeconds = 0.0;  // as written; the song is a whole number of bars
  int bars = 0;
  std::string keyName = "A";
  Key key;
  std::vector<int> progression;  // 1-based scale degrees, one chord each
  int barsPerChord = 1;
  bool loop = false;             // seamless: the tail wraps round to the start
  std::vector<Section> form;
  SongStyle style;

  double Seconds() const { return bars * 4 * 60.0 / bpm; }
  int64_t Frames() const;
};

// A beat of the song that the drums mark: by the kick, or (where the groove
// has no kick on it) by the backbeat's snare or clap.
struct BeatMark {
  enum class Kind { kKick, kSnare };
  int beat = 0;  // from 0
  Kind kind = Kind::kKick;
};

// The beats the arrangement of a song marks, in order. Breaks mark none.
std::vector<BeatMark> BeatMarksOf(const SongDesc& song);
// A kick on every beat of `bars` bars.
std::vector<BeatMark> EveryBeat(int bars);
// Marks as one character a beat ('k' a kick, 's' a snare, '.' none), the
// form the manifest keeps them in, and back (other characters: none).
std::string MarkString(const std::vector<BeatMark>& marks, int beats);
std::vector<BeatMark> MarksOfString(const std::string& text);

// Reads every song of a songs.json file. A bad entry throws one message
// naming the file, the place (songs[2].bpm) and what was expected.
std::vector<SongDesc> LoadSongs(const std::filesystem::path& path);

// The form used when a song gives none: intro, build, main, break, build,
// main, outro, in phrases of 4 bars.
std::vector<Section> DefaultForm(int bars);

struct RenderedSong {
  StereoBuffer mix;             // mastered, peak at the pre-encoding target
  std::vector<float> markStem;  // the hits that mark beats (BeatMarksOf), dry, before mastering
  double limiterDb = 0.0;       // deepest gain reduction of the limiter
};

// Sample peak of a rendered song before encoding; the encoder's overshoot
// must still leave the decoded file below -1 dBFS.
constexpr double kSongPeak = 0.79;  // -2 dBFS

RenderedSong RenderSong(const SongDesc& song, uint64_t seed);

}  // namespace kvx::synth
