// Arranging and mastering a song.
//
// A song is rendered offline into one bus: every instrument walks the bars
// of the form and renders its notes where they fall on the beat grid, then
// the shared reverb and delay run over their sends and the master chain
// (high-pass, look-ahead limiter, peak normalisation) finishes the mix.
//
// The runner's speed is tied to the tempo, so wherever the drums play the
// player must hear the beat: every beat carries a kick or, where the
// genre's groove has none there, the backbeat (BeatMarksOf lists them, and
// the checks hold the mix to them). Each genre has its own kit and grooves;
// a section's energy picks the groove's tier and decides what plays around
// it (the bass from 0.42, keys from 0.5, the lead in mains from 0.6, the
// filters opening with it). In a break the drums drop out, the pad comes to
// the front and a riser and a roll lead back in. The last bar of a section
// before another carries a fill.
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
  // Index among the song's sections of the same kind (the second main is 1).
  int Occurrence(const Section& s) const {
    int n = 0;
    for (const Section& o : song_.form) {
      if (&o == &s) return n;
      if (o.kind == s.kind) ++n;
    }
    return n;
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
  double EnergyAt(double beat) const {
    auto [s, p] = Where(beat);
    return s->EnergyAt(p);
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

// Grooves -------------------------------------------------------------------
//
// One bar of drums as sixteen steps per voice ('x' a hit, 'o' a soft one).
// Each genre has three tiers by the section's energy (below 0.45, below
// 0.75, above) and a variant for the last bar of every four.

struct Groove {
  const char* kick = "................";
  const char* back = "................";   // snare or clap: the backbeat
  const char* ghost = "................";  // quiet snares between
  const char* hat = "................";    // closed hats
  const char* open = "................";   // open hats
  const char* perc = "................";   // shaker or ride
};

int TierOf(double energy) { return energy < 0.45 ? 0 : energy < 0.75 ? 1 : 2; }

Groove GrooveOf(const std::string& genre, int tier, bool variant) {
  Groove g;
  constexpr const char* four = "x...x...x...x...";
  constexpr const char* backbeat = "....x.......x...";
  if (genre == "house") {
    g.kick = four;
    g.perc = tier == 0 ? "..x...x...x...x." : "xoxoxoxoxoxoxoxo";
    if (tier >= 1) {
      g.back = backbeat;
      g.open = "..x...x...x...x.";
    }
    if (tier == 2) g.hat = variant ? "o.o.o.o.o.o.o.oo" : "o.o.o.o.o.o.o.o.";
    if (tier == 2 && variant) g.ghost = "...............o";
  } else if (genre == "dnb") {
    g.kick = variant && tier == 2 ? "x.x.......x..o.." : "x.........x.....";
    g.back = backbeat;
    g.hat = tier == 2 ? "xoxoxoxoxoxoxoxo" : "x.x.x.x.x.x.x.x.";
    if (tier >= 1) g.ghost = variant ? "......o..o..o.oo" : ".......o.o....o.";
    if (tier == 2) g.perc = "x...x...x...x...";
  } else if (genre == "chiptune") {
    g.kick = tier == 2 ? "x.....x.x......." : "x.......x.......";
    if (tier >= 1) g.back = variant ? "....x.......x.x." : backbeat;
    g.hat = tier == 0 ? "..x...x...x...x." : tier == 1 ? "x.x.x.x.x.x.x.x." : "xoxoxoxoxoxoxoxo";
  } else if (genre == "breakbeat") {
    g.kick = variant ? "x.x...x.x......." : "x.....x.x.....o.";
    if (tier >= 1) {
      g.back = backbeat;
      g.ghost = variant ? "......o..o.o..oo" : ".......o.o....o.";
    }
    g.hat = tier == 2 ? "xoxoxoxoxoxoxoxo" : "x.x.x.x.x.x.x.x.";
    if (tier == 2) g.open = "..............x.";
  } else {  // synthwave
    g.kick = four;
    if (tier >= 1) g.back = backbeat;
    g.hat = tier == 0 ? "..x...x...x...x." : tier == 1 ? "x.x.x.x.x.x.x.x." : "xoxoxoxoxoxoxoxo";
    if (tier == 2) g.open = variant ? "......x.......x." : "..............x.";
  }
  return g;
}

// The groove a bar plays: its section's tier and the four-bar variant; none
// where the drums are out.
bool BarGroove(const SongDesc& song, const Section& sec, int bar, Groove* out) {
  if (!sec.drums) return false;
  const int inSec = bar - sec.startBar;
  const double e = sec.EnergyAt((inSec + 0.5) / sec.bars);
  *out = GrooveOf(song.style.genre, TierOf(e), inSec % 4 == 3);
  return true;
}

// The last bar of a section before another, with drums: a fill over its
// second half. Steps of the fill and their velocities.
std::vector<std::pair<int, double>> FillOf(const std::string& genre) {
  if (genre == "house") return {{12, 0.45}, {13, 0.6}, {14, 0.75}, {15, 0.95}};
  if (genre == "dnb") return {{9, 0.4}, {10, 0.5}, {11, 0.55}, {13, 0.7}, {14, 0.85}, {15, 1.0}};
  if (genre == "chiptune") return {{8, 0.5}, {9, 0.55}, {10, 0.6}, {11, 0.65}, {13, 0.8}, {14, 0.9}, {15, 1.0}};
  if (genre == "breakbeat") return {{10, 0.5}, {11, 0.6}, {13, 0.75}, {14, 0.85}, {15, 1.0}};
  return {{8, 0.7}, {10, 0.75}, {12, 0.85}, {13, 0.85}, {14, 0.9}, {15, 1.0}};  // toms
}

bool FillsBar(const SongMap& map, const Section& sec, int bar) {
  return sec.drums && bar == sec.startBar + sec.bars - 1 && map.NextSection(sec) != nullptr;
}

}  // namespace

std::vector<BeatMark> BeatMarksOf(const SongDesc& song) {
  std::vector<BeatMark> marks;
  SongMap map(song);
  for (int bar = 0; bar < song.bars; ++bar) {
    Groove g;
    if (!BarGroove(song, map.SectionOfBar(bar), bar, &g)) continue;
    for (int k = 0; k < 4; ++k) {
      if (g.kick[4 * k] != '.') marks.push_back({bar * 4 + k, BeatMark::Kind::kKick});
      else if (g.back[4 * k] != '.') marks.push_back({bar * 4 + k, BeatMark::Kind::kSnare});
    }
  }
  return marks;
}

std::vector<BeatMark> EveryBeat(int bars) {
  std::vector<BeatMark> marks;
  for (int n = 0; n < bars * 4; ++n) marks.push_back({n, BeatMark::Kind::kKick});
  return marks;
}

std::string MarkString(const std::vector<BeatMark>& marks, int beats) {
  std::string s(static_cast<size_t>(beats), '.');
  for (const BeatMark& m : marks)
    if (m.beat >= 0 && m.beat < beats) s[static_cast<size_t>(m.beat)] = m.kind == BeatMark::Kind::kKick ? 'k' : 's';
  return s;
}

std::vector<BeatMark> MarksOfString(const std::string& text) {
  std::vector<BeatMark> marks;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'k') marks.push_back({static_cast<int>(i), BeatMark::Kind::kKick});
    else if (text[i] == 's') marks.push_back({static_cast<int>(i), BeatMark::Kind::kSnare});
  }
  return marks;
}

namespace {

// Side-chain: down over the 6 ms before each kick (a look-ahead side-chain,
// so the kick's attack lands in a clean low end), back up over 60 % of a
// beat or until the next kick. Softer kicks duck less.
void BuildDuckCurve(const SongMap& map, const std::vector<std::pair<int64_t, double>>& kicks, Bus& bus) {
  const auto frames = static_cast<int64_t>(bus.Frames());
  const double recover = 0.6 * 60.0 / map.Song().bpm * kSampleRate;
  const auto lead = static_cast<int64_t>(0.006 * kSampleRate);
  for (size_t k = 0; k < kicks.size(); ++k) {
    const auto [at, depth] = kicks[k];
    const int64_t next = k + 1 < kicks.size() ? kicks[k + 1].first : frames;
    for (int64_t s = std::max<int64_t>(0, at - lead); s < std::min(next, frames); ++s) {
      double duck = s < at ? depth * SmoothStep(1.0 - static_cast<double>(at - s) / static_cast<double>(lead))
                           : depth * (1.0 - SmoothStep(static_cast<double>(s - at) / recover));
      float& d = bus.duck[static_cast<size_t>(s)];
      d = std::min(d, static_cast<float>(1.0 - duck));
    }
  }
}

// The drum sounds of a genre.
struct Kit {
  std::vector<float> kick, accent, back, ghost, open, perc, crash, boom;
  std::array<std::vector<float>, 4> hats;
  std::vector<std::vector<float>> fill;  // the fill's hits, in order (toms fall in pitch)
  StereoBuffer crashStereo;
};

Kit MakeKit(const SongStyle& st, size_t kickMax, Rng rng) {
  Kit k;
  const std::string& g = st.genre;
  Rng kr = rng.Fork("kick");
  if (g == "chiptune") {
    k.kick = MakeChipKick(st.kick.tuneHz);
    k.accent = k.kick;
    for (float& x : k.accent) x *= 1.0f;
  } else {
    k.kick = MakeKick(st.kick, 0.0, kickMax, kr);
    kr = rng.Fork("kick");  // the same noise: the accent differs only in level and weight
    k.accent = MakeKick(st.kick, 1.0, kickMax, kr);
  }
  Rng hr = rng.Fork("hats");
  Rng cr = rng.Fork("clap");
  if (g == "chiptune") {
    for (auto& h : k.hats) h = MakeChipNoise(0.03, true, 3, hr);
    k.open = MakeChipNoise(0.12, true, 3, hr);
    k.back = MakeChipNoise(0.16, false, 6, cr);
    k.ghost = MakeChipNoise(0.06, false, 4, cr);
    for (int i = 0; i < 7; ++i) k.fill.push_back(MakeChipKick(120.0 + 40.0 * i));
  } else {
    for (auto& h : k.hats) h = MakeHat(g == "dnb" ? 0.022 : 0.028, hr);
    k.open = MakeHat(0.16, hr);
    if (g == "dnb") k.back = MakeTightSnare(230.0, 0.07, cr);
    else if (g == "breakbeat") k.back = MakeTightSnare(200.0, 0.1, cr);
    else k.back = st.clap ? MakeClap(cr) : MakeSnare(cr);
    k.ghost = g == "house" ? MakeClap(cr) : g == "dnb" ? MakeTightSnare(260.0, 0.04, cr) : MakeSnare(cr);
    if (g == "synthwave") {
      for (double hz : {196.0, 174.0, 147.0, 131.0, 117.0, 98.0}) k.fill.push_back(MakeTom(hz, cr));
    } else {
      for (int i = 0; i < 7; ++i) k.fill.push_back(k.ghost);
    }
  }
  k.perc = g == "dnb" ? MakeRide(hr) : MakeShaker(hr);
  k.crashStereo = MakeCrash(cr);
  k.boom = MakeBoom(st.kick.tuneHz * 1.1, 1.4);
  return k;
}

double KickLevel(double energy) { return 0.84 + 0.16 * energy; }

// Renders the drums; the hits that mark beats also go into `stem`.
void RenderDrums(const SongMap& map, Bus& bus, std::vector<float>& stem, Rng rng) {
  const SongDesc& song = map.Song();
  const SongStyle& st = song.style;
  const double beatSeconds = 60.0 / song.bpm;
  // A kick ends before the next beat starts, so every beat has its own onset.
  const auto kickMax = static_cast<size_t>(beatSeconds * kSampleRate * 0.92);
  const Kit kit = MakeKit(st, kickMax, rng.Fork("kit"));
  Rng vr = rng.Fork("velocity");
  Rng riserRng = rng.Fork("riser");
  const bool chip = st.genre == "chiptune";

  Channel kickCh{0.92, 0.0, 0.0, 0.0, 0.0};
  // Breaks and drum and bass lean on the snare for the beat: it sits higher.
  const bool snareLed = st.genre == "dnb" || st.genre == "breakbeat";
  Channel backCh{snareLed ? 0.42 : st.clap ? 0.34 : 0.30, 0.0, chip ? 0.05 : 0.22, 0.0, 0.0};
  Channel ghostCh{0.13, 0.08, 0.12, 0.0, 0.0};
  Channel hatCh{chip ? 0.08 : 0.11, 0.18, 0.06, 0.0, 0.15};
  Channel openCh{0.085, -0.15, 0.08, 0.0, 0.3};
  Channel percCh{st.genre == "dnb" ? 0.07 : 0.09, -0.25, 0.1, 0.0, 0.2};
  Channel fillCh{0.2, 0.05, 0.2, 0.0, 0.0};
  Channel rollCh{0.22, 0.05, 0.2, 0.0, 0.0};
  Channel crashCh{0.11, 0.0, 0.25, 0.0, 0.0};
  Channel boomCh{0.30, 0.0, 0.0, 0.0, 0.0};
  Channel riserCh{0.10, 0.0, 0.45, 0.1, 0.0};
  ChannelWriter kickW(bus, kickCh), backW(bus, backCh), ghostW(bus, ghostCh), hatW(bus, hatCh), openW(bus, openCh),
      percW(bus, percCh), fillW(bus, fillCh), rollW(bus, rollCh), crashW(bus, crashCh), boomW(bus, boomCh),
      riserW(bus, riserCh);

  auto human = [&](double v) { return v * (0.92 + 0.16 * vr.Uniform()); };
  auto addStem = [&](const std::vector<float>& hit, int64_t s, double gain) {
    for (size_t i = 0; i < hit.size() && s + static_cast<int64_t>(i) < static_cast<int64_t>(stem.size()); ++i)
      stem[static_cast<size_t>(s) + i] += static_cast<float>(hit[i] * gain);
  };
  // Off-beat sixteenths of hats and ghosts may swing; the beats never move.
  auto stepBeat = [&](int bar, int step, bool swung) {
    double b = bar * 4.0 + step * 0.25;
    if (swung && step % 2 == 1) b += st.swing * 0.25;
    return b;
  };
  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    const Section* next = map.NextSection(sec);
    const int inSec = bar - sec.startBar;
    const double p = (inSec + 0.5) / sec.bars;
    const double e = sec.EnergyAt(p);
    const bool firstBar = inSec == 0;
    const bool lastBar = inSec == sec.bars - 1;

    if (firstBar && sec.drums && e >= 0.7) {
      AddOneShot(crashW, kit.crashStereo, map.At(bar * 4.0), 1.0);
      if (sec.kind == SectionKind::kMain) AddOneShot(boomW, kit.boom, map.At(bar * 4.0), 1.0);
    }
    if (firstBar && sec.kind == SectionKind::kBuild)
      RenderRiser(riserW, map.At(bar * 4.0), map.At((sec.startBar + sec.bars) * 4.0) - map.At(bar * 4.0), riserRng);
    if (firstBar && sec.kind == SectionKind::kBreak && next && next->drums) {
      int riseBars = std::min(4, sec.bars);
      int from = sec.startBar + sec.bars - riseBars;
      RenderRiser(riserW, map.At(from * 4.0), map.At((sec.startBar + sec.bars) * 4.0) - map.At(from * 4.0), riserRng);
    }

    Groove g;
    const bool drums = BarGroove(song, sec, bar, &g);
    const bool fill = FillsBar(map, sec, bar);
    if (drums) {
      for (int step = 0; step < 16; ++step) {
        const bool onBeat = step % 4 == 0;
        const int k = step / 4;
        // The fill takes over the snares of the bar's second half; its
        // backbeat on beat 4 stays when it marks that beat.
        const bool filling = fill && step >= 8;
        if (g.kick[step] != '.') {
          const int64_t s = map.At(stepBeat(bar, step, false));
          const bool accent = step == 0;
          const double gain = KickLevel(e) * (accent ? 1.0 : 0.84) * (g.kick[step] == 'o' ? 0.7 : 1.0);
          const std::vector<float>& hit = accent ? kit.accent : kit.kick;
          // A kick ends well before the next one starts (every bar opens with
          // one), so each rises out of quiet with an attack of its own.
          int nextStep = step + 1;
          while (nextStep < 16 && g.kick[nextStep] == '.') ++nextStep;
          const auto room =
              static_cast<int64_t>((nextStep - step >= 4 ? 0.9 : 0.55) *
                                   static_cast<double>(map.At(stepBeat(bar, nextStep, false)) - s));
          AddOneShot(kickW, hit, s, gain, room);
          if (onBeat) addStem(hit, s, gain * kickCh.gain);
        }
        if (g.back[step] != '.' && (!filling || (onBeat && g.kick[step] == '.'))) {
          const int64_t s = map.At(stepBeat(bar, step, false));
          const double gain = onBeat ? 1.0 : human(0.9);
          AddOneShot(backW, kit.back, s, gain);
          if (onBeat && g.kick[step] == '.') addStem(kit.back, s, gain * backCh.gain);
        }
        if (g.ghost[step] != '.' && !filling)
          AddOneShot(ghostW, kit.ghost, map.At(stepBeat(bar, step, true)), human(g.ghost[step] == 'o' ? 0.6 : 1.0));
        if (g.hat[step] != '.')
          AddOneShot(hatW, kit.hats[static_cast<size_t>((bar * 16 + step) % 4)], map.At(stepBeat(bar, step, true)),
                     human(g.hat[step] == 'o' ? 0.45 : (onBeat ? 0.6 : 0.9)));
        if (g.open[step] != '.') AddOneShot(openW, kit.open, map.At(stepBeat(bar, step, true)), human(0.85));
        if (g.perc[step] != '.')
          AddOneShot(percW, kit.perc, map.At(stepBeat(bar, step, true)), human(g.perc[step] == 'o' ? 0.5 : (k == 0 ? 1.0 : 0.8)));
      }
      if (fill) {
        const auto steps = FillOf(st.genre);
        for (size_t i = 0; i < steps.size(); ++i) {
          const auto& hit = kit.fill[std::min(i, kit.fill.size() - 1)];
          AddOneShot(fillW, hit, map.At(stepBeat(bar, steps[i].first, false)), human(steps[i].second));
        }
      }
    }

    // Snare rolls into the next section.
    if (sec.kind == SectionKind::kBuild && inSec >= sec.bars - 2) {
      int steps = lastBar ? 16 : 8;
      for (int i = 0; i < steps; ++i) {
        double beat = bar * 4.0 + i * (4.0 / steps);
        double q = (inSec - (sec.bars - 2) + static_cast<double>(i) / steps) / 2.0;
        AddOneShot(rollW, kit.ghost, map.At(beat), human(0.3 + 0.7 * q * q));
      }
    }
    if (!sec.drums && lastBar && next && next->drums)
      for (int i = 0; i < 8; ++i) AddOneShot(rollW, kit.ghost, map.At(bar * 4.0 + 2.0 + i * 0.25), human(0.3 + 0.08 * i));
  }
}

// The bass: how loud a bar plays it (0: not at all) and how open its filter is.
std::pair<double, double> BassShape(const Section& sec, int inSec) {
  const double p = (inSec + 0.5) / sec.bars;
  const double e = sec.EnergyAt(p);
  if (sec.kind == SectionKind::kBreak || e < 0.42) return {0.0, 0.0};
  if (sec.kind == SectionKind::kOutro && p > 0.6) return {0.0, 0.0};
  double open = Clamp01(0.25 + (e - 0.42) * 1.6);
  return {0.75 + 0.25 * e, open};
}

void RenderBassline(const SongMap& map, Bus& bus, Rng rng) {
  const SongStyle& st = map.Song().style;
  Channel ch{st.bass == "reese" ? 0.36 : st.bass == "acid" ? 0.28 : 0.5, 0.0, st.bass == "acid" ? 0.08 : 0.0,
             st.bass == "acid" ? 0.12 : 0.0, st.bass == "reese" ? 1.0 : 0.85};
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
  else if (st.bass == "octave" || st.bass == "chip")
    pattern = {{0.0, 0.2, 0, 0.6}, {0.25, 0.17, 0, 0.7}, {0.5, 0.19, 1, 1.0}, {0.75, 0.15, 0, 0.8}};
  else pattern = {{0.0, 0.3, 0, 0.55}, {0.5, 0.4, 0, 1.0}};  // pulse

  // The acid line: one seeded bar of sixteenths (rests, accents, octave
  // jumps and slides) that follows the chord roots; every fourth bar answers
  // with a variation of it.
  struct AcidStep {
    bool on, accent, up, slide;
  };
  std::array<std::array<AcidStep, 16>, 2> acid{};
  for (auto& bar : acid)
    for (int i = 0; i < 16; ++i)
      bar[static_cast<size_t>(i)] = {i % 4 == 0 ? rng.Chance(0.3) : rng.Chance(0.7), rng.Chance(0.3), rng.Chance(0.25),
                                     rng.Chance(0.2)};

  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    const int inSec = bar - sec.startBar;
    auto [level, open] = BassShape(sec, inSec);
    if (level <= 0.0) continue;
    const int root = PlaceInRange(map.ChordRootPc(bar), 31);  // G1 to F#2
    const bool lastOfBuild = sec.kind == SectionKind::kBuild && inSec == sec.bars - 1;
    if (st.bass == "reese") {
      // Long notes: the root for two and a half beats, then an answer an octave up or on the fifth.
      const int answer = inSec % 2 == 0 ? root + 12 : root + 7;
      const std::array<std::tuple<double, double, int>, 2> notes{{{0.0, 2.3, root}, {2.5, lastOfBuild ? 0.4 : 1.0, answer}}};
      for (const auto& [at, len, midi] : notes) {
        SynthNote note;
        note.start = map.At(bar * 4.0 + at);
        note.gate = map.At(bar * 4.0 + at + len) - note.start;
        note.midi = midi;
        note.velocity = level;
        RenderReese(out, note, 220.0 + 900.0 * open * st.brightness, map.Song().bpm / 60.0 / 2.0);
      }
      continue;
    }
    if (st.bass == "acid") {
      const auto& steps = acid[static_cast<size_t>(inSec % 4 == 3 ? 1 : 0)];
      double last = 0.0;
      for (int i = 0; i < 16; ++i) {
        const AcidStep& a = steps[static_cast<size_t>(i)];
        if (!a.on || (lastOfBuild && i >= 12)) {
          last = 0.0;
          continue;
        }
        SynthNote note;
        note.start = map.At(bar * 4.0 + i * 0.25);
        note.gate = map.At(bar * 4.0 + i * 0.25 + (a.slide ? 0.26 : 0.16)) - note.start;
        note.midi = root + 12 + (a.up ? 12 : 0);
        note.velocity = level;
        RenderAcid(out, note, 250.0 + 1100.0 * open * st.brightness, a.accent ? 1.0 : 0.2, a.slide ? last : 0.0);
        last = note.midi;
      }
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      // Silence on the last beat of a build: the drop lands harder after a gap.
      if (lastOfBuild && k == 3) continue;
      for (const Hit& h : pattern) {
        double beat = bar * 4.0 + k + h.at;
        SynthNote note;
        note.start = map.At(beat);
        note.gate = map.At(beat + h.length) - note.start;
        note.midi = root + 12 * h.octave;
        note.velocity = level * h.velocity;
        if (st.bass == "chip") RenderPluck(out, note, Wave::kChipTriangle, 12000.0, 0.0);
        else RenderBass(out, note, baseCut * (0.3 + 0.7 * open), envCut * (0.3 + 0.7 * open));
      }
    }
  }
}

// Keys: syncopated chords (an electric piano) or offbeat organ stabs in the
// sections with energy; one of two rhythms per bar, the second every fourth.
void RenderKeysPart(const SongMap& map, Bus& bus, Rng rng) {
  const SongStyle& st = map.Song().style;
  if (st.keys == "none") return;
  const bool organ = st.keys == "organ";
  Channel ch{organ ? 0.14 : 0.2, 0.0, 0.3, 0.2, 0.35};
  ChannelWriter out(bus, ch);
  static constexpr std::array<const char*, 2> kPiano = {"x..x..x...x..x..", "x..x..x..x.x...."};
  static constexpr std::array<const char*, 2> kOrgan = {"..x...x...x...x.", "..x...x...x.x.x."};
  std::vector<int> voicing;
  for (int bar = 0; bar < map.Bars(); ++bar) {
    const Section& sec = map.SectionOfBar(bar);
    const int inSec = bar - sec.startBar;
    const double e = sec.EnergyAt((inSec + 0.5) / sec.bars);
    voicing = VoiceChord(map.ChordPcs(bar), voicing, 57, 79, 67);
    if (e < 0.5 && sec.kind != SectionKind::kBreak) continue;
    const char* rhythm = (organ ? kOrgan : kPiano)[inSec % 4 == 3 ? 1 : 0];
    for (int i = 0; i < 16; ++i) {
      if (rhythm[i] != 'x') continue;
      SynthNote chord;
      chord.start = map.At(bar * 4.0 + i * 0.25);
      const double len = sec.kind == SectionKind::kBreak ? 1.5 : organ ? 0.2 : 0.45;
      chord.gate = map.At(bar * 4.0 + i * 0.25 + len) - chord.start;
      chord.velocity = (sec.kind == SectionKind::kBreak ? 0.7 : 0.75 + 0.25 * e) * (i % 4 == 0 ? 1.0 : 0.85);
      RenderKeys(out, chord, voicing, organ, rng);
      if (sec.kind == SectionKind::kBreak) i += 7;  // fewer, longer chords in a break
    }
  }
}

// Cutoff (Hz, before brightness) and level of the pad through the song: it
// opens with the energy, and stands in front where the drums are out.
std::pair<double, double> PadShape(const Section& s, double p, bool loop) {
  const double e = s.EnergyAt(p);
  const double cutoff = Lerp(300.0, 3000.0, Clamp01(e * 1.15));
  switch (s.kind) {
    case SectionKind::kBreak: return {Lerp(cutoff, 2800.0, p), 0.95};
    case SectionKind::kMain: return {cutoff, 0.6};
    case SectionKind::kOutro: return {Lerp(2400.0, 360.0, p), Lerp(0.7, loop ? 0.55 : 0.0, p)};
    default: return {cutoff, Lerp(0.55, 0.8, Clamp01(e * 1.4))};
  }
}

void RenderPads(const SongMap& map, Bus& bus, Rng rng) {
  const SongDesc& song = map.Song();
  const SongStyle& st = song.style;
  if (st.pad == "none") return;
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

// Cutoff (0: silent) and level of the arp: it comes in once the energy is
// up, opens with it, and keeps going quietly through a break.
std::pair<double, double> ArpShape(const Section& s, double p) {
  const double e = s.EnergyAt(p);
  switch (s.kind) {
    case SectionKind::kBreak: return {Lerp(1200.0, 2500.0, p), 0.6};
    case SectionKind::kOutro: return {p < 0.75 ? Lerp(3000.0, 800.0, p) : 0.0, Lerp(0.8, 0.3, p)};
    case SectionKind::kIntro:
      if (p < 0.5 && s.bars > 4) return {0.0, 0.0};
      [[fallthrough]];
    default: return {e < 0.34 ? 0.0 : Lerp(500.0, 4000.0, Clamp01((e - 0.3) * 1.6)), Lerp(0.6, 0.85, Clamp01(e))};
  }
}

void RenderArp(const SongMap& map, Bus& bus, Rng rng) {
  const SongStyle& st = map.Song().style;
  if (st.arp == "none") return;
  const bool bell = st.arpWave == "bell";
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
      // Every other eight bars the arp turns round: up becomes down and down up.
      const bool turned = (bar / 8) % 2 == 1;
      if ((st.arp == "up") != turned && (st.arp == "up" || st.arp == "down")) idx = i % count;
      else if (st.arp == "up" || st.arp == "down") idx = count - 1 - i % count;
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
      if (bell) RenderBell(i % 2 == 0 ? outL : outR, note, 3.5, 1.6, 0.35);
      else RenderPluck(i % 2 == 0 ? outL : outR, note, wave, cutoff * bright, 2000.0 * bright);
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
      // A phrase starts from the third; its answer, the next eight bars, a third higher.
      if (b % 8 == 0) degree = (b / 8) % 2 == 0 ? 2 : 4;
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
  const bool bell = st.lead == "bell";
  const double cutoff = (1500.0 + 2200.0 * st.brightness) * (wave == Wave::kPulse ? 2.5 : 1.0);
  // Two melodies: the first main section states one, the next answers with
  // the other, and the last brings the first back doubled an octave down.
  Melody melodyA(map, rng.Fork("melody"));
  Melody melodyB(map, rng.Fork("melody2"));
  Rng voice = rng.Fork("voice");
  const Section* lastMain = nullptr;
  for (const Section& s : map.Song().form)
    if (s.kind == SectionKind::kMain) lastMain = &s;

  for (const Section& s : map.Song().form) {
    int from = s.startBar, bars = s.bars;
    double level = 1.0;
    const Melody* melody = &melodyA;
    if (s.kind == SectionKind::kBreak) {
      bars = std::min(4, s.bars / 2);
      from = s.startBar + s.bars - bars;
      if (bars <= 0) continue;
      level = 0.55;
    } else if (s.kind != SectionKind::kMain || s.energy < 0.6) {
      continue;
    } else if (map.Occurrence(s) % 2 == 1 && &s != lastMain) {
      melody = &melodyB;
    }
    for (const Melody::Note& m : melody->Play(from, bars)) {
      SynthNote note;
      note.start = map.At(m.beat);
      note.gate = map.At(m.beat + m.length) - note.start;
      note.midi = m.midi;
      note.velocity = m.velocity * level;
      if (bell) RenderBell(out, note, 2.0, 1.3, 0.7);
      else RenderLead(out, note, wave, cutoff, voice);
      if (&s == lastMain && map.Occurrence(s) > 0) {  // the last main section doubles the line an octave down
        note.midi -= 12;
        if (bell) RenderBell(outLow, note, 2.0, 1.0, 0.6);
        else RenderLead(outLow, note, wave, cutoff * 0.8, voice);
      }
    }
  }
}

// Every kick of the song and how deep it ducks the rest: the side-chain's input.
std::vector<std::pair<int64_t, double>> KickHits(const SongMap& map) {
  std::vector<std::pair<int64_t, double>> kicks;
  for (int bar = 0; bar < map.Bars(); ++bar) {
    Groove g;
    if (!BarGroove(map.Song(), map.SectionOfBar(bar), bar, &g)) continue;
    for (int step = 0; step < 16; ++step)
      if (g.kick[step] != '.') kicks.push_back({map.At(bar * 4.0 + step * 0.25), g.kick[step] == 'o' ? 0.6 : 1.0});
  }
  return kicks;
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
  out.markStem = std::move(stem);
}

}  // namespace

RenderedSong RenderSong(const SongDesc& song, uint64_t seed) {
  Rng rng(HashName(song.name, seed));
  SongMap map(song);
  const auto frames = static_cast<size_t>(song.Frames());
  Bus bus(frames + static_cast<size_t>(kTailSeconds * kSampleRate));
  std::vector<float> stem(bus.Frames(), 0.0f);

  BuildDuckCurve(map, KickHits(map), bus);
  RenderDrums(map, bus, stem, rng.Fork("drums"));
  RenderBassline(map, bus, rng.Fork("bass"));
  RenderPads(map, bus, rng.Fork("pads"));
  RenderKeysPart(map, bus, rng.Fork("keys"));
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
