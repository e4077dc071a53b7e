// Sound-effect recipes. Each recipe makes one variation from its index and
// a generator of its own; variations differ in pitch, sweep and noise so
// that a sound heard many times in a run does not sound machine-made.
#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Dsp.h"
#include "Instruments.h"
#include "JsonFile.h"
#include "Mix.h"
#include "Rng.h"

namespace kvx::synth {

namespace {

// Seconds per sample. A frequency times this is the phase step in cycles per sample that the
// oscillators take.
constexpr double kInvRate = 1.0 / kSampleRate;
// The loudest variation of a set reaches this peak; the others may stay below it.
constexpr double kEffectPeak = 0.84;  // -1.5 dBFS

using Recipe = std::function<std::vector<float>(int variation, Rng& rng)>;

// Renders `seconds` of sound sample by sample: f(t) with t in seconds.
template <class F>
std::vector<float> Synth(double seconds, F&& f) {
  auto n = static_cast<size_t>(seconds * kSampleRate);
  std::vector<float> out(n);
  // Calls f once per sample in time order. The recipes depend on that, because the oscillators,
  // filters and noise they capture move one step with each call, whatever t says.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(f(i * kInvRate));
  return out;
}

// Attack ramp then exponential decay.
double Env(double t, double attack, double tau) {
  // Zero before the start lets a caller delay a layer by passing t minus an offset. The decay runs
  // from time 0, not from the end of the attack, so the top stays slightly below 1. Attack must be
  // above zero.
  if (t < 0.0) return 0.0;
  return std::min(1.0, t / attack) * std::exp(-t / tau);
}

// Exponential glide from a to b with time constant tau.
double Glide(double t, double a, double b, double tau) { return b + (a - b) * std::exp(-t / tau); }

// A phase-modulation bell: a sine carrier whose phase is pushed by a sine
// at `ratio` times its frequency, with a modulation that dies out first,
// so the strike is bright and the ring is pure. The index is capped so the
// strong sidebands (index + 2 of them) stay below 19 kHz: none fold back.
struct Bell {
  double hz, ratio, index, indexTau, tau;
  double pc = 0.0, pm = 0.0;
  // Must be called once per sample: t drives only the envelopes, while the two phases advance by
  // one sample per call.
  double Next(double t) {
    // For a carrier of 1975.5 Hz and ratio 3.5 this is 17024.5 / 6914 - 2, about 0.46, so an index
    // of 1.8 is cut to that. At 1318.5 Hz the cap is about 1.83 and 1.8 passes unchanged. The
    // floor of 0.15 leaves very high notes a trace of modulation.
    double cap = std::max(0.15, (19000.0 - hz) / (hz * ratio) - 2.0);
    double m = std::sin(kTwoPi * pm) * std::min(index, cap) * std::exp(-t / indexTau);
    double v = std::sin(kTwoPi * pc + m) * Env(t, 0.001, tau);
    pc += hz * kInvRate;
    pm += hz * ratio * kInvRate;
    // Wrapping keeps the phases small without changing the sine, since whole cycles drop out.
    pc -= std::floor(pc);
    pm -= std::floor(pm);
    return v;
  }
};

// Grows the target when the added sound runs past its end, so no layer is cut off. The start time
// must not be negative, as it becomes an unsigned index.
void Mix(std::vector<float>& into, const std::vector<float>& add, double atSeconds, double gain) {
  auto at = static_cast<size_t>(atSeconds * kSampleRate);
  if (into.size() < at + add.size()) into.resize(at + add.size(), 0.0f);
  for (size_t i = 0; i < add.size(); ++i) into[at + i] += static_cast<float>(add[i] * gain);
}

// A small room: the reverb's wet signal folded to mono, `amount` of it.
void AddRoom(std::vector<float>& x, double amount, double decay) {
  // Makes space for the reverb to ring on after the dry sound: a decay of 0.9 s adds 0.72 s.
  // RenderEffect later trims whatever part of it is too quiet.
  x.resize(x.size() + static_cast<size_t>(decay * 0.8 * kSampleRate), 0.0f);
  StereoBuffer wet(x.size());
  ReverbParams p;
  p.decaySeconds = decay;
  p.preDelayMs = 8.0;
  p.size = 0.7;
  p.lowCutHz = 300.0;
  ApplyReverb(x, wet, p);
  for (size_t i = 0; i < x.size(); ++i) x[i] += static_cast<float>(amount * 0.5 * (wet.left[i] + wet.right[i]));
}

std::vector<float> Click(int v, Rng& rng) {
  // Variation 0 gets the lower pitch and any other the higher one.
  const double hz = v == 0 ? 1750.0 : 1850.0;
  Osc a, b;
  Svf hp;
  hp.Set(4000.0, 0.7);
  return Synth(0.045, [&](double t) {
    // The tone and its octave need separate oscillators, because each call to Sine advances the
    // phase it reads. The tone fades in about 6 ms and the noise tick in 1.5 ms, so the noise only
    // sharpens the start.
    double tone = (a.Sine(hz * kInvRate) + 0.3 * b.Sine(2.0 * hz * kInvRate)) * Env(t, 0.0004, 0.006);
    double tick = hp.High(rng.Bipolar()) * Env(t, 0.0002, 0.0015);
    return tone * 0.8 + tick * 0.35;
  });
}

// Four beats at 100 BPM, exactly one loop of 2.4 s: a bright accented tick on
// the first beat and a softer, lower one on the others, each starting on its
// sample (beat n at n * 28800) so a looping source keeps a sample-exact beat.
std::vector<float> Metronome(int, Rng& rng) {
  constexpr double kBeatSeconds = 0.6;
  struct Tick {
    Osc a, b;
    Svf hp;
  } ticks[4];
  // Each beat has its own oscillators and filter, so every tick starts from phase 0 with nothing
  // left over from the tick before.
  for (Tick& k : ticks) k.hp.Set(3500.0, 0.7);
  std::vector<float> out(static_cast<size_t>(4 * kBeatSeconds * kSampleRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = i * kInvRate;
    // The clamp keeps rounding near the end of the loop from giving a fifth beat, which would
    // index past the array.
    const int beat = std::min(3, static_cast<int>(t / kBeatSeconds));
    const double local = t - beat * kBeatSeconds;
    Tick& k = ticks[beat];
    const double hz = beat == 0 ? 2200.0 : 1500.0;
    const double level = beat == 0 ? 1.0 : 0.6;
    const double tone = (k.a.Sine(hz * kInvRate) + 0.25 * k.b.Sine(2.0 * hz * kInvRate)) * Env(local, 0.0003, 0.012);
    // Noise is drawn for every sample, even where the envelope has long died away, so the ticks
    // share a shape but not the same noise.
    const double tick = k.hp.High(rng.Bipolar()) * Env(local, 0.0002, 0.0012);
    out[i] = static_cast<float>(level * (tone * 0.8 + tick * 0.3));
  }
  return out;
}

std::vector<float> Exit(int, Rng&) {
  // Two soft falling tones: a popup going away.
  Osc a;
  Svf lp;
  lp.Set(3000.0, 0.7);
  return Synth(0.24, [&](double t) {
    // Both tones use one oscillator whose phase runs on through the change at 70 ms, so the pitch
    // steps down without a break in the wave.
    double hz = t < 0.07 ? Glide(t, 900.0, 860.0, 0.03) : Glide(t - 0.07, 660.0, 600.0, 0.06);
    double env = t < 0.07 ? Env(t, 0.003, 0.05) : 0.85 * Env(t - 0.07, 0.003, 0.06);
    // Multiplies the second tone's own 3 ms ramp, so its start follows a square: halfway through,
    // 0.5 * 0.5 = 0.25 before decay. That softens the entry of the second tone.
    double smooth = t < 0.07 ? 1.0 : std::min(1.0, (t - 0.07) / 0.003);
    return lp.Low(a.Triangle(hz * kInvRate)) * env * smooth;
  });
}

std::vector<float> Jump(int v, Rng& rng) {
  static constexpr double kTune[3] = {1.0, 1.07, 0.94};
  // The modulo keeps any variation index inside the table. Variation 3 has the tuning of variation
  // 0, but RenderEffect gives it a generator of its own, so its noise differs.
  const double k = kTune[v % 3];
  Osc tri, sine;
  Svf bp;
  return Synth(0.24, [&](double t) {
    double hz = Glide(t, 260.0 * k, 640.0 * k, 0.05);
    double tone = (tri.Triangle(hz * kInvRate) + 0.25 * sine.Sine(2.0 * hz * kInvRate)) * Env(t, 0.004, 0.07);
    // Retuning on every sample is fine here: Set changes only the coefficients and leaves the
    // filter's state alone, so the band sweeps upward without restarting.
    bp.Set(Glide(t, 800.0, 3200.0, 0.06), 1.2);
    double air = bp.Band(rng.Bipolar()) * Env(t, 0.01, 0.05);
    return tone * 0.7 + air * 0.35;
  });
}

std::vector<float> JumpLand(int v, Rng& rng) {
  static constexpr double kTune[3] = {1.0, 0.92, 1.08};
  const double k = kTune[v % 3];
  Osc body;
  Svf lp, hp;
  lp.Set(900.0, 0.7);
  hp.Set(2500.0, 0.7);
  return Synth(0.26, [&](double t) {
    double thump = body.Sine(Glide(t, 150.0 * k, 55.0 * k, 0.03) * kInvRate) * Env(t, 0.001, 0.07);
    // One noise value feeds both filters, so dust and scuff are the low and high parts of the same
    // noise. The scuff's envelope starts 4 ms later, which puts it just behind the impact.
    double n = rng.Bipolar();
    double dust = lp.Low(n) * Env(t, 0.0005, 0.015);
    double scuff = hp.High(n) * Env(t - 0.004, 0.004, 0.03);
    return thump * 0.9 + dust * 0.7 + scuff * 0.12;
  });
}

std::vector<float> ChangeLane(int v, Rng& rng) {
  static constexpr double kCentre[3] = {1.0, 1.12, 0.9};
  const double k = kCentre[v % 3];
  Svf bp, soft;
  soft.Set(7000.0, 0.7071);
  Osc o;
  return Synth(0.18, [&](double t) {
    bp.Set(Glide(t, 600.0 * k, 2800.0 * k, 0.06), 1.3);
    double whoosh = soft.Low(bp.Band(rng.Bipolar()));
    // Rises over 30 ms, then decays with a 45 ms time constant. Both factors equal 1 where they
    // meet, so there is no step.
    double env = SmoothStep(t / 0.03) * std::exp(-std::max(0.0, t - 0.03) / 0.045);
    double swish = o.Sine(Glide(t, 420.0 * k, 720.0 * k, 0.05) * kInvRate) * Env(t, 0.006, 0.04);
    return whoosh * env * 1.4 + swish * 0.15;
  });
}

std::vector<float> GlideStart(int v, Rng& rng) {
  const double k = v == 0 ? 1.0 : 0.93;
  Svf bp, lp, soft;
  lp.Set(1500.0, 0.8);
  soft.Set(6000.0, 0.7071);
  Osc saw;
  return Synth(0.4, [&](double t) {
    bp.Set(Glide(t, 2400.0 * k, 700.0 * k, 0.12), 1.5);
    // Holds full level until 0.25 s, then falls. At the end of the 0.4 s it is still at
    // exp(-3.75), about 2 percent, so the sound needs the closing fade in RenderEffect to end
    // without a click.
    double env = SmoothStep(t / 0.02) * (t < 0.25 ? 1.0 : std::exp(-(t - 0.25) / 0.04));
    double air = soft.Low(bp.Band(rng.Bipolar())) * env;
    double hz = Glide(t, 520.0 * k, 260.0 * k, 0.12);
    double tone = lp.Low(saw.Saw(hz * kInvRate)) * env;
    return air * 1.2 + tone * 0.18;
  });
}

std::vector<float> GlideEnd(int v, Rng& rng) {
  const double k = v == 0 ? 1.0 : 1.08;
  Osc o;
  Svf hp;
  hp.Set(3000.0, 0.7);
  return Synth(0.16, [&](double t) {
    // The pitch rises from 300 towards 900 Hz while the level falls, the opposite direction to the
    // falling sweep of GlideStart.
    double pop = o.Sine(Glide(t, 300.0 * k, 900.0 * k, 0.025) * kInvRate) * Env(t, 0.002, 0.045);
    double tick = hp.High(rng.Bipolar()) * Env(t, 0.0003, 0.004);
    return pop * 0.85 + tick * 0.25;
  });
}

std::vector<float> Laser(int v, Rng& rng) {
  static constexpr double kStart[3] = {2200.0, 2600.0, 1900.0};
  static constexpr double kTau[3] = {0.045, 0.038, 0.055};
  const double f0 = kStart[v % 3], tau = kTau[v % 3];
  Osc saw, sq;
  // A random starting phase changes how the square lines up with the saw, and the 0.5 percent
  // detune then makes them drift against each other.
  sq.phase = rng.Uniform();
  Svf lp;
  return Synth(0.34, [&](double t) {
    double hz = Glide(t, f0, 170.0, tau);
    // The cutoff follows the pitch at three times its frequency, so the tone keeps a similar
    // colour as it falls. The highest start, 2600 Hz, asks for 7800 Hz; the 12 kHz limit matters
    // only for starts above 4 kHz.
    lp.Set(std::min(12000.0, hz * 3.0), 3.0);
    double x = saw.Saw(hz * kInvRate) * 0.6 + sq.Square(hz * 1.005 * kInvRate) * 0.4;
    // The saturation comes before the envelope, so the grit stays the same while the sound fades
    // instead of clearing up as it gets quieter.
    return std::tanh(1.5 * lp.Low(x)) * Env(t, 0.001, 0.1);
  });
}

std::vector<float> Diamond(int v, Rng&) {
  // Two bell notes a fifth or a fourth apart: consonant over any key.
  static constexpr double kPairs[3][2] = {{76, 83}, {74, 81}, {78, 83}};  // E5 B5, D5 A5, F#5 B5
  // The table is written an octave below what sounds: 76 and 83 become 88 and 95.
  const double n1 = kPairs[v % 3][0] + 12, n2 = kPairs[v % 3][1] + 12;
  Bell a{MidiToHz(n1), 3.5, 1.8, 0.06, 0.22};
  Bell b{MidiToHz(n2), 3.5, 1.8, 0.06, 0.3};
  Bell sparkle{MidiToHz(n2 + 12), 2.0, 0.8, 0.03, 0.12};
  std::vector<float> x = Synth(0.7, [&](double t) {
    // The second note and its sparkle enter 55 ms after the first. They are not stepped until
    // then, so their phases start at zero together with their envelopes.
    double late = t - 0.055;
    return a.Next(t) * 0.5 + (late >= 0.0 ? b.Next(late) * 0.55 + sparkle.Next(late) * 0.15 : 0.0);
  });
  AddRoom(x, 0.35, 0.9);
  return x;
}

std::vector<float> Crown(int v, Rng&) {
  // A rising major arpeggio of bells over a soft low swell.
  const int root = v == 0 ? 84 : 86;  // C6 or D6
  const int steps[4] = {0, 4, 7, 12};
  std::vector<float> x(static_cast<size_t>(1.1 * kSampleRate), 0.0f);
  // Each note starts 60 ms after the one before, and the last rings longer. It ends at 0.18 + 0.9
  // = 1.08 s, inside the 1.1 s buffer.
  for (int i = 0; i < 4; ++i) {
    Bell b{MidiToHz(root + steps[i]), 3.5, 1.5, 0.05, i == 3 ? 0.45 : 0.25};
    // A second bell an octave below, with less modulation, gives the bright one some body.
    Bell o{MidiToHz(root + steps[i] - 12), 2.0, 0.6, 0.05, i == 3 ? 0.5 : 0.2};
    Mix(x, Synth(0.9, [&](double t) { return b.Next(t) * 0.45 + o.Next(t) * 0.25; }), i * 0.06, 1.0);
  }
  Osc low;
  // A sine three octaves under the root, MIDI 48 for a root of 84, swells in over 30 ms beneath
  // the first notes.
  Mix(x, Synth(0.7, [&](double t) {
    return low.Sine(MidiToHz(root - 36) * kInvRate) * std::min(1.0, t / 0.03) * std::exp(-t / 0.2);
  }), 0.0, 0.35);
  AddRoom(x, 0.4, 1.2);
  return x;
}

std::vector<float> ColorSwitch(int v, Rng& rng) {
  const double root = v == 0 ? 220.0 : 196.0;
  Svf bp, lp, soft;
  soft.Set(9000.0, 0.7071);
  Osc s[3];
  const double ratios[3] = {1.0, 1.5, 2.0};
  for (Osc& o : s) o.phase = rng.Uniform();
  std::vector<float> x = Synth(0.6, [&](double t) {
    bp.Set(Glide(t, 400.0, 6500.0, 0.15), 1.4);
    double air = soft.Low(bp.Band(rng.Bipolar())) * SmoothStep(t / 0.12) * std::exp(-std::max(0.0, t - 0.12) / 0.12);
    lp.Set(Glide(t, 400.0, 5000.0, 0.1), 1.2);
    double chord = 0.0;
    // Root, fifth and octave without a third, so the chord is neither major nor minor. The second
    // and third voices are tuned 0.3 and 0.6 percent sharp, so they beat slowly against the root.
    for (int i = 0; i < 3; ++i) chord += s[i].Saw(root * ratios[i] * (1.0 + 0.003 * i) * kInvRate);
    double swell = SmoothStep(t / 0.08) * std::exp(-std::max(0.0, t - 0.08) / 0.16);
    return air * 0.9 + lp.Low(chord) * swell * 0.22;
  });
  AddRoom(x, 0.3, 0.8);
  return x;
}

std::vector<float> Hammer(int v, Rng& rng) {
  static constexpr double kClank[3] = {290.0, 315.0, 270.0};
  const double base = kClank[v % 3];
  // The ratios are not whole numbers, which makes the tone sound like struck metal and not like a
  // pitched note. Higher partials get shorter decays in the table below.
  static constexpr double kPartials[5] = {1.0, 1.48, 2.15, 2.93, 3.81};
  static constexpr double kTaus[5] = {0.25, 0.18, 0.12, 0.09, 0.07};
  Osc boom, metal[5];
  for (Osc& o : metal) o.phase = rng.Uniform();
  Svf crackBp;
  crackBp.Set(2000.0, 1.0);
  return Synth(0.8, [&](double t) {
    double low = boom.Sine(Glide(t, 95.0, 40.0, 0.05) * kInvRate) * Env(t, 0.001, 0.18);
    double clank = 0.0;
    for (int i = 0; i < 5; ++i) clank += metal[i].Sine(base * kPartials[i] * kInvRate) * Env(t, 0.0005, kTaus[i]);
    double crack = crackBp.Band(rng.Bipolar()) * Env(t, 0.0003, 0.02);
    // The layers can add up to more than 1; tanh bends them back below full scale and thickens the
    // hit.
    return std::tanh(1.3 * (low * 0.9 + clank * 0.13 + crack * 0.9));
  });
}

std::vector<float> Rotate(int v, Rng& rng) {
  const double k = v == 0 ? 1.0 : 1.1;
  Osc saw;
  Svf bp, hp;
  hp.Set(3000.0, 0.7);
  // Ratchet clicks that speed up as the level turns.
  std::vector<double> clicks;
  // Each gap is 0.9 of the last, giving clicks at 0, 0.06, 0.114 s and so on. The times approach
  // 0.06 / (1 - 0.9) = 0.6 s, beyond the 0.5 s limit, so the loop ends. A first gap under 0.05
  // would never reach the limit and the loop would run forever.
  for (double at = 0.0, gap = 0.06; at < 0.5; at += gap, gap *= 0.9) clicks.push_back(at);
  return Synth(0.62, [&](double t) {
    bp.Set(Glide(t, 500.0, 2200.0, 0.25), 1.8);
    double hz = Glide(t, 110.0 * k, 230.0 * k, 0.3);
    double env = SmoothStep(t / 0.02) * (t < 0.5 ? 1.0 : std::exp(-(t - 0.5) / 0.03));
    double whir = bp.Band(saw.Saw(hz * kInvRate)) * env;
    double ratchet = 0.0;
    // One noise value per sample is shared by all clicks. Each click is heard for 20 ms, by when
    // its envelope is near zero, and towards the end, where gaps are shorter than that, neighbours
    // overlap and add.
    double n = hp.High(rng.Bipolar());
    for (double c : clicks)
      if (t >= c && t < c + 0.02) ratchet += n * Env(t - c, 0.0002, 0.003);
    return whir * 0.8 + ratchet * 0.45;
  });
}

std::vector<float> Death(int v, Rng& rng) {
  static constexpr double kTune[3] = {1.0, 0.9, 1.12};
  const double k = kTune[v % 3];
  Osc a, b, low;
  // Starts the second saw away from the first, so the two do not rise as one wave. Its 1.2 percent
  // detune then gives the falling zap a rough beating.
  b.phase = 0.31;
  Svf lp, nlp;
  return Synth(1.0, [&](double t) {
    double hz = Glide(t, 720.0 * k, 50.0 * k, 0.16);
    lp.Set(Glide(t, 4200.0, 220.0, 0.22), 1.6);
    double zap = lp.Low(a.Saw(hz * kInvRate) * 0.6 + b.Saw(hz * 1.012 * kInvRate) * 0.5) * Env(t, 0.002, 0.35);
    // A second, faster closing filter darkens the noise from 6 kHz towards 300 Hz, so the crunch
    // sinks along with the zap.
    nlp.Set(Glide(t, 6000.0, 300.0, 0.12), 0.8);
    double crunch = nlp.Low(rng.Bipolar()) * Env(t, 0.001, 0.12);
    double boom = low.Sine(Glide(t, 85.0, 34.0, 0.12) * kInvRate) * Env(t, 0.002, 0.3);
    return std::tanh(1.4 * (zap * 0.8 + crunch * 0.6 + boom * 0.9));
  });
}

std::vector<float> MonoOfCrash(const StereoBuffer& b) {
  std::vector<float> m(b.Frames());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (b.left[i] + b.right[i]);
  return m;
}

std::vector<float> LevelWin(int, Rng& rng) {
  // A bright run up C major, then a held C add9 chord with a bell on top.
  std::vector<float> x(static_cast<size_t>(2.4 * kSampleRate), 0.0f);
  const int run[5] = {72, 76, 79, 84, 88};
  // Notes start every 95 ms, the last at 0.38 s. Each has its own bell, oscillator and filter, so
  // overlapping notes do not disturb one another.
  for (int i = 0; i < 5; ++i) {
    Bell b{MidiToHz(run[i]), 2.0, 1.2, 0.05, 0.22};
    Osc sq;
    Svf lp;
    lp.Set(3500.0, 0.8);
    Mix(x, Synth(0.5, [&](double t) {
      return b.Next(t) * 0.45 + lp.Low(sq.Square(MidiToHz(run[i]) * kInvRate)) * Env(t, 0.003, 0.09) * 0.18;
    }), i * 0.095, 1.0);
  }
  // The slot right after the fifth note of the run, 0.475 s. The chord, top bell, kick and crash
  // all start here.
  const double chordAt = 5 * 0.095;
  const int chord[5] = {48, 60, 64, 67, 74};
  for (int n : chord) {
    Osc o[2];
    o[1].phase = rng.Uniform();
    Svf lp;
    Mix(x, Synth(1.9, [&](double t) {
      lp.Set(Glide(t, 4000.0, 900.0, 0.6), 0.8);
      // Two saws per note, 0.3 percent flat and sharp, widen the chord. The second starts at a
      // random phase so that they do not begin in step.
      double s = o[0].Saw(MidiToHz(n) * 0.997 * kInvRate) + o[1].Saw(MidiToHz(n) * 1.003 * kInvRate);
      // A slow decay until 1.3 s, then a quick release. The factor exp(-1.3 / 1.6), about 0.44, is
      // the level reached by then, so the two parts join without a jump.
      double env = SmoothStep(t / 0.01) * (t < 1.3 ? std::exp(-t / 1.6) : std::exp(-1.3 / 1.6) * std::exp(-(t - 1.3) / 0.12));
      return lp.Low(s) * env;
    }), chordAt, 0.07);
  }
  Bell top{MidiToHz(91), 3.0, 1.4, 0.08, 0.7};
  Mix(x, Synth(1.6, [&](double t) { return top.Next(t); }), chordAt, 0.3);
  // The kick and the crash get generators forked under their own names instead of drawing directly
  // from the one used for the chord.
  Rng kr = rng.Fork("kick");
  KickStyle ks;
  ks.tuneHz = 55.0;
  ks.decay = 0.2;
  Mix(x, MakeKick(ks, 1.0, static_cast<size_t>(0.4 * kSampleRate), kr), chordAt, 0.55);
  Rng cr = rng.Fork("crash");
  StereoBuffer crash = MakeCrash(cr);
  Mix(x, MonoOfCrash(crash), chordAt, 0.12);
  AddRoom(x, 0.35, 1.6);
  return x;
}

// The one place that ties a sound's name to its recipe. LoadSounds rejects names that are not
// listed here, so a new recipe can be used only after it is added. The table is built once, on the
// first call.
const std::map<std::string, Recipe>& Recipes() {
  static const std::map<std::string, Recipe> kRecipes = {
      {"sfx_click", Click},
      {"sfx_metronome", Metronome},
      {"sfx_exit", Exit},
      {"sfx_jump", Jump},
      {"sfx_jump_land", JumpLand},
      {"sfx_changelane", ChangeLane},
      {"sfx_glide", GlideStart},
      {"sfx_glide_end", GlideEnd},
      {"sfx_laser", Laser},
      {"sfx_collectable_diamond", Diamond},
      {"sfx_collectable_crown", Crown},
      {"sfx_colorswitch", ColorSwitch},
      {"sfx_hammer", Hammer},
      {"sfx_rotate", Rotate},
      {"sfx_death", Death},
      {"sfx_levelwin", LevelWin},
  };
  return kRecipes;
}

// RMS of the loudest 50 ms of a sound: how loud it is while it sounds,
// whatever its length.
double ShortTermLoudness(const std::vector<float>& x) {
  const size_t w = kSampleRate / 20;
  std::vector<double> prefix(x.size() + 1, 0.0);
  // Running sums of squares let the energy of any window be read as one difference instead of a
  // new loop.
  for (size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + static_cast<double>(x[i]) * x[i];
  double best = 0.0;
  // Windows of 2400 samples step by 600, so the loudest stretch is found to within a quarter
  // window.
  for (size_t i = 0; i + w <= x.size(); i += w / 4) best = std::max(best, prefix[i + w] - prefix[i]);
  // A sound shorter than the window is averaged over the full 50 ms, so it counts as quieter. 1200
  // samples at 0.5 give sqrt(300 / 2400), about 0.354.
  if (x.size() < w) best = prefix[x.size()];
  return std::sqrt(best / static_cast<double>(w));
}

}  // namespace

// Indices count from 0 but file names from 1: with three variations, index 0 of sfx_jump gives
// Sound/Effects/sfx_jump_1.wav. A sound with a single variation gets no number.
std::string SoundDesc::FileOf(int i) const {
  std::string file = variations > 1 ? name + "_" + std::to_string(i + 1) : name;
  return "Sound/Effects/" + file + ".wav";
}

// Names come out in alphabetical order, the order of the map.
std::vector<std::string> EffectRecipes() {
  std::vector<std::string> names;
  for (const auto& [name, recipe] : Recipes()) names.push_back(name);
  return names;
}

// Stops at the first problem with an exception that names the file, the entry and what was
// expected, so a returned list is complete and within the ranges below. RenderEffect depends on
// this for known names and for at least one variation.
std::vector<SoundDesc> LoadSounds(const std::filesystem::path& path) {
  using nlohmann::json;
  const json root = ReadJsonFile(path);
  auto fail = [&](const std::string& place, const std::string& expected) {
    throw std::runtime_error(path.string() + ": " + place + ": expected " + expected);
  };
  if (!root.is_object() || !root.contains("sounds") || !root["sounds"].is_array())
    fail("top level", "an object with an array \"sounds\"");
  std::vector<SoundDesc> out;
  for (size_t i = 0; i < root["sounds"].size(); ++i) {
    const json& j = root["sounds"][i];
    std::string place = "sounds[" + std::to_string(i) + "]";
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) fail(place + ".name", "a sound name");
    SoundDesc s;
    s.name = j["name"].get<std::string>();
    if (!Recipes().count(s.name)) {
      std::string known;
      for (const auto& n : EffectRecipes()) known += " " + n;
      fail(place + ".name", "a sound with a recipe:" + known);
    }
    // File names are built from sound names, so two entries with one name would write to the same
    // files.
    for (const SoundDesc& o : out)
      if (o.name == s.name) fail(place + ".name", "a name no other sound has");
    place += " (" + s.name + ")";
    // A missing key gives the fallback; a key that is present must be a number within the limits,
    // both ends included.
    auto number = [&](const char* key, double lo, double hi, double fallback) {
      if (!j.contains(key)) return fallback;
      if (!j[key].is_number() || j[key].get<double>() < lo || j[key].get<double>() > hi)
        fail(place + "." + key, "a number from " + std::to_string(lo) + " to " + std::to_string(hi));
      return j[key].get<double>();
    };
    // Fractions are cut off, not rejected: 2.9 becomes 2.
    s.variations = static_cast<int>(number("variations", 1, 8, 1));
    s.volume = number("volume", 0, 1, 1);
    s.pitchMin = number("pitchMin", 0.5, 2, 1);
    // Falls back to pitchMin, so giving pitchMin alone as 1.2 means a fixed pitch of 1.2. With a
    // fallback of 1 the check below would reject it.
    s.pitchMax = number("pitchMax", 0.5, 2, s.pitchMin);
    if (s.pitchMax < s.pitchMin) fail(place + ".pitchMax", "a value not below pitchMin");
    s.maxInstances = static_cast<int>(number("maxInstances", 1, 32, 1));
    // Zero marks a one-shot sound; any value above it makes RenderEffect treat the sound as a loop
    // of that length.
    s.loopSeconds = number("loopSeconds", 0, 10, 0);
    if (j.contains("description")) {
      if (!j["description"].is_string()) fail(place + ".description", "a text");
      s.description = j["description"].get<std::string>();
    }
    out.push_back(s);
  }
  return out;
}

// Renders every variation, cleans and trims each one, then balances them as a set. The set must
// not be empty, because the first variation is the loudness reference.
std::vector<std::vector<float>> RenderEffect(const SoundDesc& sound, uint64_t seed) {
  const Recipe& recipe = Recipes().at(sound.name);
  std::vector<std::vector<float>> set;
  for (int v = 0; v < sound.variations; ++v) {
    // The seed comes from the name, the variation index and the given seed, so a variation comes
    // out the same however many others are rendered before it.
    Rng rng(HashName(sound.name + "#" + std::to_string(v), seed));
    std::vector<float> x = recipe(v, rng);
    // No DC, no rumble, no hiss above 14 kHz, no silence at the end, and no
    // sound that starts or stops with a jump.
    Svf hp, top;
    hp.Set(25.0, 0.7071);
    top.Set(14000.0, 0.7071);
    for (float& s : x) s = static_cast<float>(top.Low(hp.High(s)));
    if (sound.loopSeconds > 0.0) {
      // A loop keeps its exact length; its recipe ends in silence, so no fade is needed.
      x.resize(static_cast<size_t>(std::llround(sound.loopSeconds * kSampleRate)), 0.0f);
    } else {
      // The threshold is relative to the sound's own peak, about 0.0005 of it, so quiet sounds are
      // not cut sooner than loud ones. In a silent buffer it is 0 and nothing is cut.
      const double floor = PeakOf(x) * DbToGain(-66.0);
      size_t end = x.size();
      while (end > 0 && std::abs(x[end - 1]) < floor) --end;
      // Keeps up to 10 ms after the last audible sample, so the fade-out of the same length falls
      // mostly on the quiet tail. The minimum keeps this from ever lengthening the sound.
      x.resize(std::min(x.size(), end + kSampleRate / 100));
      FadeEdges(x, 24, kSampleRate / 100);
    }
    set.push_back(std::move(x));
  }
  // Match the variations to the loudness of the first, then fit the set
  // under the peak.
  const double ref = ShortTermLoudness(set[0]);
  // Silent variations are skipped, as their loudness of 0 cannot be scaled up to the reference.
  for (auto& x : set) {
    double l = ShortTermLoudness(x);
    if (l > 0.0)
      for (float& s : x) s = static_cast<float>(s * (ref / l));
  }
  double peak = 0.0;
  // One gain is used for the whole set, so the loudness match made above survives. Peaks of 0.5
  // and 0.7 are both multiplied by 1.2, giving 0.6 and 0.84.
  for (const auto& x : set) peak = std::max(peak, PeakOf(x));
  if (peak > 0.0)
    for (auto& x : set)
      for (float& s : x) s = static_cast<float>(s * (kEffectPeak / peak));
  return set;
}

}  // namespace kvx::synth
