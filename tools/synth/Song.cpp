// Arranging and mastering a song.
//
// A song is rendered offline into one bus: every instrument walks the bars
// of the form and renders its notes where they fall on the beat grid, then
// the shared reverb and delay run over their sends and the master chain
// (high-pass, look-ahead limiter, peak normalisation) finishes the mix.
//
// The kick plays on every beat of every section, accented on beat 1 of the
// bar: the runner's speed is tied to the tempo, so the player must always
// be able to hear where the beat is. Sections change what plays around it:
//
//   intro  kick, pad opening up, hats and arp in its second half
//   build  bass enters, hats turn to sixteenths, riser, snare roll at the end
//   main   everything: clap, open hats, bass, pad, arp, lead
//   break  lighter kick, pad in front, arp, the lead's first phrase
//   outro  the main groove thinning out, filters closing
#include "Song.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Dsp.h"
#include "Instruments.h"
#include "Rng.h"

namespace kvx::synth {

const char* SectionName(SectionKind kind) {
  switch (kind) {
    case SectionKind::kIntro: return "intro";
    case SectionKind::kBuild: return "build";
    case SectionKind::kMain: return "main";
    case SectionKind::kBreak: return "break";
    case SectionKind::kOutro: return "outro";
  }
  return "?";
}

namespace {

constexpr double kTailSeconds = 4.0;  // reverb and delay ring on past the last bar

// What the arrangement needs to know about where it is in the song.
class SongMap {
 public:
  explicit SongMap(const SongDesc& song) : song_(song) {
    for (size_t i = 0; i < song.form.size(); ++i)
      for (int b = 0; b < song.form[i].bars; ++b) sectionOfBar_.push_back(static_cast<int>(i));
  }

  const SongDesc& Song() const { return song_; }
  int64_t At(double beat) const { return BeatToSample(beat, song_.bpm); }
  double BeatOf(int64_t sample) const { return static_cast<double>(sample) * song_.bpm / (60.0 * kSampleRate); }
  int Bars() const { return song_.bars; }

  const Section& SectionOfBar(int bar) const {
    bar = std::clamp(bar, 0, song_.bars - 1);
    return song_.form[static_cast<size_t>(sectionOfBar_[static_cast<size_t>(bar)])];
  }
  const Section* NextSection(const Section& s) const {
    int next = s.startBar + s.bars;
    return next < song_.bars ? &SectionOfBar(next) : nullptr;
  }
  // Fraction 0 to 1 of the way through the section a beat lies in.
  double Progress(const Section& s, double beat) const {
    return Clamp01((beat - s.startBar * 4.0) / (s.bars * 4.0));
  }
  // Section and progress of any beat, also past the end (the tail).
  std::pair<const Section*, double> Where(double beat) const {
    int bar = static_cast<int>(std::floor(beat / 4.0));
    const Section& s = SectionOfBar(bar);
    return {&s, Progress(s, beat)};
  }

  int ChordDegree(int bar) const {
    int slot = std::max(bar, 0) / song_.barsPerChord;
    return song_.progression[static_cast<size_t>(slot) % song_.progression.size()];
  }
  std::vector<int> ChordPcs(int bar) const {
    return song_.key.ChordPitchClasses(ChordDegree(bar), song_.style.sevenths);
  }
  int ChordRootPc(int bar) const { return ChordPcs(bar).front(); }

 private:
  const SongDesc& song_;
  std::vector<int> sectionOfBar_;
};

double Brightness(const SongStyle& s) { return 0.6 + 0.8 * s.brightness; }

// Ducking curve of the kick side-chain: down over the 6 ms before each beat
// (a look-ahead side-chain, so the kick's attack lands in a clean low end),
// back up over 60 % of the beat. Lighter kicks duck less.
void BuildDuckCurve(const SongMap& map, double kickLevelBreak, Bus& bus) {
  const int beats = map.Bars() * 4;
  const double beatSeconds = 60.0 / map.Song().bpm;
  const auto frames = static_cast<int64_t>(bus.Frames());
  const double lead = 0.006 * kSampleRate;
  for (int n = 0; n < beats; ++n) {
    int64_t s0 = map.At(n);
    int64_t s1 = n + 1 < beats ? map.At(n + 1) : frames;
    double depth = map.SectionOfBar(n / 4).kind == SectionKind::kBreak ? kickLevelBreak : 1.0;
    double nextDepth = n + 1 < beats && map.SectionOfBar((n + 1) / 4).kind == SectionKind::kBreak ? kickLevelBreak : 1.0;
    for (int64_t s = s0; s < s1 && s < frames; ++s) {
      double t = static_cast<double>(s - s0) / kSampleRate;
      double up = SmoothStep(t / (0.6 * beatSeconds));
      double duck = depth * (1.0 - up);
      if (n + 1 < beats) duck = std::max(duck, nextDepth * SmoothStep(1.0 - static_cast<double>(s1 - s) / lead));
      bus.duck[static_cast<size_t>(s)] = static_cast<float>(1.0 - duck);
    }
  }
}

double KickLevel(SectionKind k) {
  switch (k) {
    case SectionKind::kIntro: return 0.88;
    case SectionKind::kBuild: return 0.94;
    case SectionKind::kMain: return 1.0;
    case SectionKind::kBreak: return 0.8;
    case SectionKind::kOutro: return 0.92;
  }
  return 1.0;
}

void RenderDrums(const SongMap& map, Bus& bus, std::vector<float>& stem, Rng rng) {
  const SongStyle& st = map.Song().style;
  const double beatSeconds = 60.0 / map.Song().bpm;
  // A kick ends before the next beat starts, so every beat has its own onset.
  const auto kickMax = static_cast<size_t>(beatSeconds * kSampleRate * 0.92);
  Rng kr = rng.Fork("kick");
  const std::vector<float> kick = MakeKick(st.kick, 0.0, kickMax, kr);
  kr = rng.Fork("kick");  // the same noise: the accent differs only in level and weight
  const std::vector<float> accent = MakeKick(st.kick, 1.0, kickMax, kr);
  Rng hr = rng.Fork("hats");
  std::array<std::vector<float>, 4> closed;
  for (auto& h : closed) h = MakeHat(0.028, hr);
  const std::vector<float> open = MakeHat(0.16, hr);
  Rng cr = rng.Fork("clap");
  const std::vector<float> clap = MakeClap(cr);
  const std::vector<float> snare = MakeSnare(cr);
  const StereoBuffer crash = MakeCrash(cr);
  const std::vector<float> boom = MakeBoom(st.kick.tuneHz * 1.1, 1.4);
  Rng vr = rng.Fork("velocity");
  Rng riserRng = rng.Fork("riser");

  Channel kickCh{0.92, 0.0, 0.0, 0.0, 0.0};
  Channel clapCh{st.clap ? 0.34 : 0.30, 0.0, 0.22, 0.0, 0.0};
  Channel hatCh{0.11, 0.18, 0.06, 0.0, 0.15};
  Channel openCh{0.085, -0.15, 0.08, 0.0, 0.3};
  Channel rollCh{0.22, 0.05, 0.2, 0.0, 0.0};
  Channel crashCh{0.11, 0.0, 0.25, 0.0, 0.0};
  Channel boomCh{0.30, 0.0, 0.0, 0.0, 0.0};
  Channel riserCh{0.10, 0.0, 0.45, 0.1, 0.0};
  ChannelWriter kickW(bus, kickCh), clapW(bus, clapCh), hatW(bus, hatCh), openW(bus, openCh), rollW(bus, rollCh),
      crashW(bus, crashCh), boomW(bus, boomCh), riserW(bus, riserCh);
  const std::vector<float>& backbeat = st.clap ? clap : snare;

  auto human = [&](double v) { return v * (0.92 + 0.16 * vr.Uniform()); };

  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    const Section* next = map.NextSection(sec);
    const int inSec = bar - sec.startBar;
    const double p = static_cast<double>(inSec) / sec.bars;
    const bool lastBar = inSec == sec.bars - 1;
    const bool firstBar = inSec == 0;

    if (firstBar && (sec.kind == SectionKind::kMain || sec.kind == SectionKind::kOutro)) {
      AddOneShot(crashW, crash, map.At(bar * 4.0), 1.0);
      if (sec.kind == SectionKind::kMain) AddOneShot(boomW, boom, map.At(bar * 4.0), 1.0);
    }
    if (firstBar && sec.kind == SectionKind::kBuild)
      RenderRiser(riserW, map.At(bar * 4.0), map.At((sec.startBar + sec.bars) * 4.0) - map.At(bar * 4.0),
                  riserRng);
    if (firstBar && sec.kind == SectionKind::kBreak && next && next->kind == SectionKind::kMain) {
      int riseBars = std::min(4, sec.bars);
      int from = sec.startBar + sec.bars - riseBars;
      RenderRiser(riserW, map.At(from * 4.0), map.At((sec.startBar + sec.bars) * 4.0) - map.At(from * 4.0),
                  riserRng);
    }

    for (int k = 0; k < 4; ++k) {
      const int n = bar * 4 + k;
      const int64_t s = map.At(n);
      const double level = KickLevel(sec.kind) * (sec.kind == SectionKind::kOutro ? 1.0 - 0.2 * p : 1.0);
      const std::vector<float>& hit = k == 0 ? accent : kick;
      const double kickGain = level * (k == 0 ? 1.0 : 0.84);  // beat 1 is 1.5 dB louder
      AddOneShot(kickW, hit, s, kickGain);
      for (size_t i = 0; i < hit.size() && s + static_cast<int64_t>(i) < static_cast<int64_t>(stem.size()); ++i)
        stem[static_cast<size_t>(s) + i] += static_cast<float>(hit[i] * kickGain * kickCh.gain);

      const bool backbeatOn = k == 1 || k == 3;
      if (backbeatOn && (sec.kind == SectionKind::kMain || (sec.kind == SectionKind::kBuild && p >= 0.5) ||
                         (sec.kind == SectionKind::kOutro && p < 0.5)))
        AddOneShot(clapW, backbeat, s, human(1.0));

      for (int j = 0; j < 4; ++j) {
        const int64_t hs = map.At(n + j * 0.25);
        const std::vector<float>& ch = closed[static_cast<size_t>((n * 4 + j) % 4)];
        double v = 0.0;
        switch (sec.kind) {
          case SectionKind::kIntro:
            if (j == 2 && (p >= 0.5 || sec.bars <= 4)) v = 0.8;
            break;
          case SectionKind::kBuild:
            v = j == 2 ? 0.9 : (j % 2 == 1 ? 0.25 + 0.45 * p : 0.0);
            break;
          case SectionKind::kMain:
            if (st.hats == "offbeat") {
              if (j == 2) AddOneShot(openW, open, hs, human(0.9));
              else v = j == 0 ? 0.25 : 0.45;
            } else {
              static constexpr double kAccents[4] = {0.45, 0.3, 0.95, 0.35};
              v = kAccents[j];
              if (j == 2 && k == 3) AddOneShot(openW, open, hs, human(0.8));
            }
            break;
          case SectionKind::kBreak:
            break;
          case SectionKind::kOutro:
            if (j == 2 && p < 0.85) v = 0.8 * (1.0 - 0.5 * p);
            break;
        }
        if (v > 0.0) AddOneShot(hatW, ch, hs, human(v));
      }
    }

    // Snare rolls into the next section, and a small fill every eight bars.
    if (sec.kind == SectionKind::kBuild && inSec >= sec.bars - 2) {
      bool last = lastBar;
      int steps = last ? 16 : 8;
      for (int i = 0; i < steps; ++i) {
        double beat = bar * 4.0 + i * (4.0 / steps);
        double q = (inSec - (sec.bars - 2) + static_cast<double>(i) / steps) / 2.0;
        AddOneShot(rollW, snare, map.At(beat), human(0.3 + 0.7 * q * q));
      }
    }
    if (sec.kind == SectionKind::kBreak && lastBar && next && next->kind == SectionKind::kMain) {
      for (int i = 0; i < 8; ++i) AddOneShot(rollW, snare, map.At(bar * 4.0 + 2.0 + i * 0.25), human(0.3 + 0.08 * i));
    }
    if (sec.kind == SectionKind::kMain && inSec % 8 == 7 && !lastBar) {
      for (int i = 1; i < 4; ++i) AddOneShot(rollW, snare, map.At(bar * 4.0 + 3.0 + i * 0.25), human(0.25 + 0.1 * i));
    }
  }
}

void RenderBassline(const SongMap& map, Bus& bus) {
  const SongStyle& st = map.Song().style;
  Channel ch{0.5, 0.0, 0.0, 0.0, 0.85};
  ChannelWriter out(bus, ch);
  const double baseCut = 180.0 + 420.0 * st.brightness;
  const double envCut = 600.0 + 1300.0 * st.brightness;

  struct Hit {
    double at;      // beats after the beat
    double length;  // beats
    int octave;     // 0 or 1
    double velocity;
  };
  std::vector<Hit> pattern;
  if (st.bass == "offbeat") pattern = {{0.5, 0.42, 0, 1.0}};
  // Sixteenths end early, so the bass has let go before the next kick.
  else if (st.bass == "rolling") pattern = {{0.25, 0.17, 0, 0.75}, {0.5, 0.17, 0, 1.0}, {0.75, 0.15, 0, 0.8}};
  else if (st.bass == "octave") pattern = {{0.25, 0.17, 0, 0.7}, {0.5, 0.19, 1, 1.0}, {0.75, 0.15, 0, 0.8}};
  else pattern = {{0.0, 0.3, 0, 0.55}, {0.5, 0.4, 0, 1.0}};  // pulse

  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    const int inSec = bar - sec.startBar;
    double level = 0.0, open = 1.0;
    switch (sec.kind) {
      case SectionKind::kIntro: break;
      case SectionKind::kBuild:
        level = 0.85;
        open = 0.3 + 0.7 * static_cast<double>(inSec) / sec.bars;
        break;
      case SectionKind::kMain: level = 1.0; break;
      case SectionKind::kBreak: break;
      case SectionKind::kOutro:
        if (inSec < sec.bars / 2 + (sec.bars % 2)) level = 0.9 - 0.4 * static_cast<double>(inSec) / sec.bars;
        break;
    }
    if (level <= 0.0) continue;
    const int root = PlaceInRange(map.ChordRootPc(bar), 31);  // G1 to F#2
    for (int k = 0; k < 4; ++k) {
      // Silence on the last beat of a build: the drop lands harder after a gap.
      if (sec.kind == SectionKind::kBuild && inSec == sec.bars - 1 && k == 3) continue;
      for (const Hit& h : pattern) {
        double beat = bar * 4.0 + k + h.at;
        SynthNote note;
        note.start = map.At(beat);
        note.gate = map.At(beat + h.length) - note.start;
        note.midi = root + 12 * h.octave;
        note.velocity = level * h.velocity;
        RenderBass(out, note, baseCut * open, envCut * open);
      }
    }
  }
}

// Cutoff (Hz, before brightness) and level of the pad through the song.
std::pair<double, double> PadShape(const Section& s, double p, bool loop) {
  switch (s.kind) {
    case SectionKind::kIntro: return {Lerp(320.0, 1400.0, p), Lerp(0.55, 0.8, p)};
    case SectionKind::kBuild: return {Lerp(1200.0, 3000.0, p), 0.8};
    case SectionKind::kMain: return {2600.0, 0.6};
    case SectionKind::kBreak: return {Lerp(1500.0, 2800.0, p), 0.95};
    case SectionKind::kOutro: return {Lerp(2400.0, 360.0, p), Lerp(0.7, loop ? 0.55 : 0.0, p)};
  }
  return {1000.0, 0.5};
}

void RenderPads(const SongMap& map, Bus& bus, Rng rng) {
  const SongDesc& song = map.Song();
  const SongStyle& st = song.style;
  Channel ch{0.11, 0.0, 0.35, 0.0, 0.5};
  Channel stabCh{0.10, 0.0, 0.25, 0.25, 0.3};
  ChannelWriter out(bus, ch), stabOut(bus, stabCh);
  const Wave wave = WaveOf(st.pad);
  const double bright = Brightness(st);
  auto cutoffAt = [&](int64_t s) {
    auto [sec, p] = map.Where(map.BeatOf(s));
    return PadShape(*sec, p, song.loop).first * bright;
  };
  auto levelAt = [&](int64_t s) {
    auto [sec, p] = map.Where(map.BeatOf(s));
    double level = PadShape(*sec, p, song.loop).second;
    if (st.padMode == "stab" && sec->kind == SectionKind::kMain) level *= 0.45;  // stabs carry the chords there
    return level;
  };
  auto stabCutoff = [&](int64_t) { return 3200.0 * bright; };
  auto stabLevel = [&](int64_t) { return 1.0; };

  std::vector<int> voicing;
  for (int bar = 0; bar < map.Bars(); bar += song.barsPerChord) {
    voicing = VoiceChord(map.ChordPcs(bar), voicing, 53, 77, 64);
    int endBar = std::min(bar + song.barsPerChord, map.Bars());
    // In a looped song the last chord rings on into the tail, which wraps
    // round under the first bar.
    double endBeat = endBar == map.Bars() && song.loop ? endBar * 4.0 + 0.5 : endBar * 4.0;
    SynthNote chord;
    chord.start = map.At(bar * 4.0);
    chord.gate = map.At(endBeat) - chord.start;
    RenderPad(out, chord, voicing, wave, false, cutoffAt, levelAt, rng);
    if (st.padMode != "stab") continue;
    for (int b = bar; b < endBar; ++b) {
      if (map.SectionOfBar(b).kind != SectionKind::kMain) continue;
      std::vector<int> high = voicing;
      for (int& m : high) m += 12;
      for (int k = 0; k < 4; ++k) {
        SynthNote chord;
        chord.start = map.At(b * 4.0 + k + 0.5);
        chord.gate = map.At(b * 4.0 + k + 0.75) - chord.start;
        chord.velocity = k % 2 == 0 ? 1.0 : 0.85;
        RenderPad(stabOut, chord, high, wave, true, stabCutoff, stabLevel, rng);
      }
    }
  }
}

std::pair<double, double> ArpShape(const Section& s, double p) {
  switch (s.kind) {
    case SectionKind::kIntro: return {p >= 0.5 || s.bars <= 4 ? Lerp(500.0, 1800.0, p) : 0.0, Lerp(0.6, 0.85, p)};
    case SectionKind::kBuild: return {Lerp(1500.0, 4000.0, p), 0.85};
    case SectionKind::kMain: return {3400.0, 0.8};
    case SectionKind::kBreak: return {Lerp(1200.0, 2500.0, p), 0.6};
    case SectionKind::kOutro: return {p < 0.75 ? Lerp(3000.0, 800.0, p) : 0.0, Lerp(0.8, 0.3, p)};
  }
  return {0.0, 0.0};
}

void RenderArp(const SongMap& map, Bus& bus, Rng rng) {
  const SongStyle& st = map.Song().style;
  Channel left{0.15, -0.3, 0.15, 0.32, 0.35};
  Channel right{0.15, 0.3, 0.15, 0.32, 0.35};
  ChannelWriter outL(bus, left), outR(bus, right);
  const Wave wave = WaveOf(st.arpWave);
  const double bright = Brightness(st);
  const int steps = st.arpRate;
  const double stepBeats = 4.0 / steps;
  // The random pattern is drawn once, so it repeats bar after bar like a riff.
  std::array<int, 16> shuffled{};
  for (int& v : shuffled) v = rng.Below(6);

  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    std::vector<int> pcs = map.ChordPcs(bar);
    const int base = PlaceInRange(pcs[0], 57);
    std::vector<int> tones;
    for (int o = 0; o < 2; ++o)
      for (int pc : pcs) tones.push_back(base + ((pc - pcs[0] + 12) % 12) + 12 * o);
    const int count = static_cast<int>(tones.size());
    for (int i = 0; i < steps; ++i) {
      double beat = bar * 4.0 + i * stepBeats;
      auto [cutoff, level] = ArpShape(sec, map.Progress(sec, beat));
      if (cutoff <= 0.0) continue;
      int idx = 0;
      if (st.arp == "up") idx = i % count;
      else if (st.arp == "down") idx = count - 1 - i % count;
      else if (st.arp == "updown") {
        int period = 2 * count - 2;
        int q = i % period;
        idx = q < count ? q : period - q;
      } else idx = shuffled[static_cast<size_t>(i % 16)] % count;
      SynthNote note;
      note.start = map.At(beat);
      note.gate = map.At(beat + stepBeats * 0.55) - note.start;
      note.midi = tones[static_cast<size_t>(idx)];
      note.velocity = level * (i % 4 == 0 ? 1.0 : 0.8);
      RenderPluck(i % 2 == 0 ? outL : outR, note, wave, cutoff * bright, 2000.0 * bright);
    }
  }
}

// The lead: an 8-bar phrase of 2-bar ideas (A B A B' A B C cadence) whose
// rhythm is drawn from a few templates and whose melody is a seeded contour
// of scale steps, landing on chord tones on the beat. Because the contour is
// stored as steps and not pitches, a repeated idea follows the chords.
class Melody {
 public:
  Melody(const SongMap& map, Rng rng) : map_(map) {
    static constexpr std::array<const char*, 6> kRhythms = {
        "x--x--x-x--x-x--", "x-x-x--xx-x-x---", "x---x--x--x-x---",
        "x-xx-x-x-xx-x---", "x--x--x---x-x-x-", "x-x--x--x-x--x--",
    };
    static constexpr std::array<const char*, 3> kCadences = {"x-x-x---x-------", "x--x--x-x-------",
                                                             "x---x---x-------"};
    std::array<int, 6> order = {0, 1, 2, 3, 4, 5};
    for (int i = 5; i > 0; --i) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(rng.Below(i + 1))]);
    const char* cadence = kCadences[static_cast<size_t>(rng.Below(3))];
    // Which idea each bar of the phrase plays.
    const std::array<int, 8> plan = {0, 1, 0, 2, 0, 1, 3, 4};
    std::array<Idea, 5> ideas;
    for (int i = 0; i < 5; ++i) {
      ideas[static_cast<size_t>(i)].rhythm = i < 4 ? kRhythms[static_cast<size_t>(order[static_cast<size_t>(i)])] : cadence;
      for (int n = 0; n < 16; ++n) ideas[static_cast<size_t>(i)].steps.push_back(DrawStep(rng));
    }
    for (int b = 0; b < 8; ++b) bars_[static_cast<size_t>(b)] = ideas[static_cast<size_t>(plan[static_cast<size_t>(b)])];
    const int tonicMidi = 12 * (map.Song().style.leadOctave + 1) + map.Song().key.tonic;
    centreMidi_ = tonicMidi > 12 * (map.Song().style.leadOctave + 1) + 7 ? tonicMidi - 12 : tonicMidi;
  }

  struct Note {
    double beat, length;
    int midi;
    double velocity;
  };

  // Notes of `bars` bars from `startBar`, phrase bar 0 at `startBar`.
  std::vector<Note> Play(int startBar, int bars) const {
    std::vector<Note> notes;
    int degree = 2;
    for (int b = 0; b < bars; ++b) {
      const int bar = startBar + b;
      const Idea& idea = bars_[static_cast<size_t>(b % 8)];
      if (b % 8 == 0) degree = 2;  // every phrase starts from the same place
      std::vector<int> chordDegrees = map_.Song().key.ChordDegrees(map_.ChordDegree(bar), false);
      int onset = 0;
      for (int i = 0; i < 16; ++i) {
        if (idea.rhythm[i] != 'x') continue;
        int len = 1;
        while (i + len < 16 && idea.rhythm[i + len] == '-') ++len;
        bool strong = i % 4 == 0 || len >= 3;
        int step = idea.steps[static_cast<size_t>(onset++)];
        int next = degree + step;
        if (next > kHigh || next < kLow) next = degree - step;
        bool cadenceEnd = b % 8 == 7 && i == 8;
        if (strong || cadenceEnd) next = NearestChordTone(next, chordDegrees, step, cadenceEnd);
        degree = std::clamp(next, kLow, kHigh);
        Note n;
        n.beat = bar * 4.0 + i * 0.25;
        n.length = len * 0.25 * 0.92;
        n.midi = centreMidi_ + map_.Song().key.Semitone(degree);
        n.velocity = i % 4 == 0 ? 1.0 : 0.85;
        notes.push_back(n);
      }
    }
    return notes;
  }

 private:
  struct Idea {
    const char* rhythm = "";
    std::vector<int> steps;  // scale steps from the previous note
  };
  static constexpr int kLow = -3, kHigh = 8;

  static int DrawStep(Rng& rng) {
    static constexpr std::array<std::pair<int, double>, 9> kSteps = {
        {{-3, 0.6}, {-2, 1.2}, {-1, 3.0}, {0, 0.8}, {1, 3.0}, {2, 1.4}, {3, 0.7}, {4, 0.35}, {-4, 0.3}}};
    double total = 0.0;
    for (auto [s, w] : kSteps) total += w;
    double r = rng.Uniform() * total;
    for (auto [s, w] : kSteps) {
      if ((r -= w) < 0.0) return s;
    }
    return 1;
  }

  // The chord tone nearest a degree, searching first in the direction the
  // melody moves; a cadence prefers the chord's root.
  static int NearestChordTone(int degree, const std::vector<int>& chord, int direction, bool root) {
    auto isTone = [&](int d, bool rootOnly) {
      for (size_t i = 0; i < chord.size(); ++i) {
        if (rootOnly && i != 0) continue;
        if (((d - chord[i]) % 7 + 7) % 7 == 0) return true;
      }
      return false;
    };
    int dir = direction >= 0 ? 1 : -1;
    for (int dist = 0; dist <= 6; ++dist) {
      for (int sign : {dir, -dir}) {
        int d = degree + sign * dist;
        if (d >= kLow && d <= kHigh && isTone(d, root)) return d;
      }
    }
    return degree;
  }

  const SongMap& map_;
  std::array<Idea, 8> bars_;
  int centreMidi_ = 72;
};

void RenderLeadLine(const SongMap& map, Bus& bus, Rng rng) {
  const SongStyle& st = map.Song().style;
  if (st.lead == "none") return;
  Channel ch{0.2, 0.05, 0.22, 0.3, 0.2};
  Channel low{0.1, -0.1, 0.2, 0.15, 0.2};
  ChannelWriter out(bus, ch), outLow(bus, low);
  const Wave wave = WaveOf(st.lead);
  const double cutoff = 1500.0 + 2200.0 * st.brightness;
  Melody melody(map, rng.Fork("melody"));
  Rng voice = rng.Fork("voice");
  const Section* lastMain = nullptr;
  for (const Section& s : map.Song().form)
    if (s.kind == SectionKind::kMain) lastMain = &s;

  for (const Section& s : map.Song().form) {
    int from = s.startBar, bars = s.bars;
    double level = 1.0;
    if (s.kind == SectionKind::kBreak) {
      bars = std::min(4, s.bars / 2);
      from = s.startBar + s.bars - bars;
      if (bars <= 0) continue;
      level = 0.55;
    } else if (s.kind != SectionKind::kMain) {
      continue;
    }
    for (const Melody::Note& m : melody.Play(from, bars)) {
      SynthNote note;
      note.start = map.At(m.beat);
      note.gate = map.At(m.beat + m.length) - note.start;
      note.midi = m.midi;
      note.velocity = m.velocity * level;
      RenderLead(out, note, wave, cutoff, voice);
      if (&s == lastMain) {  // the last main section doubles the line an octave down
        note.midi -= 12;
        RenderLead(outLow, note, wave, cutoff * 0.8, voice);
      }
    }
  }
}

void Master(const SongDesc& song, Bus& bus, std::vector<float>& stem, RenderedSong& out) {
  const size_t frames = static_cast<size_t>(song.Frames());
  const size_t tail = bus.Frames() - frames;
  StereoBuffer& mix = bus.dry;
  if (song.loop) {
    // Wrap the tail round: playing the file on repeat then sounds exactly as
    // if the song went on.
    for (size_t i = 0; i < tail; ++i) {
      mix.left[i] += mix.left[frames + i];
      mix.right[i] += mix.right[frames + i];
      stem[i] += stem[frames + i];
    }
    mix.Resize(frames);
  } else {
    mix.Resize(frames);
    FadeEdges(mix.left, 0, kSampleRate / 25);
    FadeEdges(mix.right, 0, kSampleRate / 25);
  }
  stem.resize(frames);
  HighPass(mix, 24.0);
  NormalisePeak(mix, 1.0);
  const auto drive = static_cast<float>(DbToGain(song.style.drive));
  for (float& x : mix.left) x *= drive;
  for (float& x : mix.right) x *= drive;
  out.limiterDb = LimitPeaks(mix, 1.0);
  NormalisePeak(mix, kSongPeak);
  out.mix = std::move(mix);
  out.kickStem = std::move(stem);
}

}  // namespace

RenderedSong RenderSong(const SongDesc& song, uint64_t seed) {
  Rng rng(HashName(song.name, seed));
  SongMap map(song);
  const auto frames = static_cast<size_t>(song.Frames());
  Bus bus(frames + static_cast<size_t>(kTailSeconds * kSampleRate));
  std::vector<float> stem(bus.Frames(), 0.0f);

  BuildDuckCurve(map, KickLevel(SectionKind::kBreak), bus);
  RenderDrums(map, bus, stem, rng.Fork("drums"));
  RenderBassline(map, bus);
  RenderPads(map, bus, rng.Fork("pads"));
  RenderArp(map, bus, rng.Fork("arp"));
  RenderLeadLine(map, bus, rng.Fork("lead"));

  const SongStyle& st = song.style;
  StereoBuffer wet(bus.Frames());
  if (st.delay > 0.0) {
    DelayParams d;
    d.delaySamples = map.At(st.delayBeats) - map.At(0);
    d.feedback = 0.38;
    for (float& x : bus.delaySend.left) x *= static_cast<float>(2.0 * st.delay);
    for (float& x : bus.delaySend.right) x *= static_cast<float>(2.0 * st.delay);
    ApplyPingPong(bus.delaySend, wet, d);
    for (size_t i = 0; i < bus.Frames(); ++i) bus.reverbSend[i] += 0.25f * (wet.left[i] + wet.right[i]);
  }
  if (st.reverb > 0.0) {
    ReverbParams r;
    r.decaySeconds = st.reverbDecay;
    r.dampingHz = 4500.0 + 3000.0 * st.brightness;
    for (float& x : bus.reverbSend) x *= static_cast<float>(2.0 * st.reverb);
    ApplyReverb(bus.reverbSend, wet, r);
  }
  for (size_t i = 0; i < bus.Frames(); ++i) {
    bus.dry.left[i] += wet.left[i];
    bus.dry.right[i] += wet.right[i];
  }
  RenderedSong out;
  Master(song, bus, stem, out);
  return out;
}

}  // namespace kvx::synth
