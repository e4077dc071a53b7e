/*
 * Synthesises the drums and the pitched voices sample by sample. Drum makers return finished
 * buffers that AddOneShot mixes in at a given sample, while the Render functions add a note, chord
 * or sweep directly. Both paths end in ChannelWriter::Stereo, which drops samples outside the
 * song, applies gain and ducking and feeds the sends, so a note may start early or ring past the
 * end. Ducking is read at the moment of writing, so the kick's curve must be in the bus before a
 * ducked channel plays. Noise and random phases are drawn from the caller's Rng, so the order of
 * calls changes the result.
 */
#include "Instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Dsp.h"

namespace kvx::synth {

namespace {

constexpr double kInvRate = 1.0 / kSampleRate;
constexpr int kControlBlock = 16;  // samples between filter coefficient updates

// Cuts down to whole samples: 0.0004 s at 48 kHz is 19.2 and gives 19. The result is unsigned, so
// a time must not be negative.
size_t Seconds(double s) { return static_cast<size_t>(s * kSampleRate); }

// A value from -1 to 1 held to one of 16 levels, as a 4-bit DAC plays it.
inline double ChipStep(double v) { return (std::floor((v + 1.0) * 7.5 + 0.5) / 7.5) - 1.0; }

// Picks the wave at run time for each sample, which is cheap enough for the one-note voices; the
// pad uses OscT instead. Both must map each wave to the same oscillator call, or a wave would
// sound different on a pad.
[[gnu::always_inline]] inline double Osc1(Osc& o, Wave w, double dt) {
  switch (w) {
    case Wave::kSaw: return o.Saw(dt);
    case Wave::kSquare: return o.Square(dt);
    case Wave::kTriangle: return o.Triangle(dt);
    case Wave::kSine: return o.Sine(dt);
    case Wave::kPulse: return o.Square(dt, 0.25);
    case Wave::kChipTriangle: return ChipStep(o.Triangle(dt));
  }
  return 0.0;
}

}  // namespace

// Keeps a reference to the bus but its own copy of the channel, so the bus must outlive the writer
// and later changes to the channel have no effect. The frame count is also taken once, so the bus
// must not shrink while the writer is in use.
ChannelWriter::ChannelWriter(Bus& bus, const Channel& ch, double gainScale)
    : bus_(bus), ch_(ch), gain_(ch.gain * gainScale), frames_(static_cast<int64_t>(bus.Frames())) {
  PanGains(ch.pan, panL_, panR_);
  // Equal-power pan is -3 dB in the centre; bring the centre back to unity.
  panL_ *= std::sqrt(2.0);
  panR_ *= std::sqrt(2.0);
}

void AddOneShot(ChannelWriter& out, const std::vector<float>& hit, int64_t at, double gain) {
  // A hit placed at or past the end gives zero or a negative count, and the loop does not run.
  // With a negative start the early samples are dropped by the writer and the rest still sounds.
  int64_t n = std::min<int64_t>(static_cast<int64_t>(hit.size()), out.Frames() - at);
  for (int64_t i = 0; i < n; ++i) out.Mono(at + i, hit[static_cast<size_t>(i)] * gain);
}

void AddOneShot(ChannelWriter& out, const std::vector<float>& hit, int64_t at, double gain, int64_t maxFrames) {
  const auto fade = static_cast<int64_t>(0.005 * kSampleRate);
  int64_t n = std::min<int64_t>({static_cast<int64_t>(hit.size()), out.Frames() - at, maxFrames});
  for (int64_t i = 0; i < n; ++i) {
    // The fade covers the last 5 ms of whatever is played, whether the hit, the song or maxFrames
    // ended it. At 48 kHz that is 240 samples, so the last one plays at 1/240. A piece shorter
    // than the fade starts below full level, which avoids a jump at its end.
    double f = std::min(1.0, static_cast<double>(n - i) / static_cast<double>(fade));
    out.Mono(at + i, hit[static_cast<size_t>(i)] * gain * f);
  }
}

void AddOneShot(ChannelWriter& out, const StereoBuffer& hit, int64_t at, double gain) {
  // The length comes from the left channel and indexes both, so the two channels of a hit must be
  // equally long.
  int64_t n = std::min<int64_t>(static_cast<int64_t>(hit.Frames()), out.Frames() - at);
  for (int64_t i = 0; i < n; ++i)
    out.Stereo(at + i, hit.left[static_cast<size_t>(i)] * gain, hit.right[static_cast<size_t>(i)] * gain);
}

std::vector<float> MakeKick(const KickStyle& style, double accent, size_t maxFrames, Rng& rng) {
  // Body: a sine whose pitch falls fast from about five times its resting
  // pitch; the fall is what makes the "punch". Beater: a few milliseconds
  // of high-passed noise, the transient that cuts through the mix.
  size_t n = std::min(maxFrames, Seconds(0.55));
  std::vector<float> out(n);
  const double f0 = style.tuneHz;
  const double f1 = style.tuneHz * 5.0;
  Osc body;
  Svf clickHp, clickLp;
  clickHp.Set(1800.0, 0.7);
  clickLp.Set(9000.0, 0.7);  // a beater, not a hiss
  const double drive = 1.6 + 0.4 * accent;
  // Scales the tanh so that a full-level sine still peaks at 1 whatever the drive. An accent then
  // adds harmonics and length to the body rather than peak level.
  const double norm = 1.0 / std::tanh(drive);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    // The drop has a 28 ms time constant: a kick tuned to 50 Hz starts at 250 Hz, passes about 124
    // Hz after 28 ms and settles towards 50 Hz.
    double f = f0 + (f1 - f0) * std::exp(-t / 0.028);
    double env = std::exp(-t / (style.decay * (1.0 + 0.15 * accent)));
    double attack = std::min(1.0, t / 0.0008);
    double b = body.Sine(f * kInvRate) * env * attack;
    double click = clickLp.Low(clickHp.High(rng.Bipolar())) * std::min(1.0, t / 0.0003) * std::exp(-t / 0.0035) *
                   style.click * (0.6 + 0.4 * accent);
    // The click is added after the saturation, so the body's drive does not flatten it. The sum
    // can therefore pass 1, and unlike most of the drums the kick is not normalised afterwards.
    out[i] = static_cast<float>(std::tanh(drive * b) * norm + 0.5 * click);
  }
  // maxFrames may cut the body while it still rings, so the end is faded to avoid a click.
  FadeEdges(out, 0, static_cast<int>(Seconds(0.012)));
  return out;
}

std::vector<float> MakeClap(Rng& rng) {
  // Four quick noise bursts, as several hands never clap at once, then a
  // short band-passed tail.
  size_t n = Seconds(0.32);
  std::vector<float> out(n);
  Svf bp;
  bp.Set(1250.0, 0.9);
  Svf hp;
  hp.Set(500.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    double env = 0.0;
    for (int k = 0; k < 4; ++k) {
      double tk = t - k * 0.0095;
      // The bursts start at 0, 9.5, 19 and 28.5 ms. Taking the largest envelope instead of the sum
      // keeps the end of one burst from making the next one louder.
      if (tk >= 0.0) env = std::max(env, std::exp(-tk / 0.0045) * std::min(1.0, tk / 0.0004));
    }
    // The tail begins together with the fourth burst, at 3 x 9.5 = 28.5 ms; the two times must be
    // changed together.
    double tail = t > 0.0285 ? std::exp(-(t - 0.0285) / 0.085) * 0.75 : 0.0;
    double x = bp.Band(hp.High(rng.Bipolar()));
    out[i] = static_cast<float>(x * (env + tail) * 2.2);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.01)));
  // Normalising comes after the fade, so the peak is measured on the samples that are really
  // played. The factors in the loop therefore set only the balance of the parts, not the final
  // level.
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeSnare(Rng& rng) {
  size_t n = Seconds(0.25);
  std::vector<float> out(n);
  Osc a, b;
  Svf hp;
  hp.Set(1400.0, 0.7);
  Svf lp;
  lp.Set(9000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    double attack = std::min(1.0, t / 0.0006);
    // The two sines are not in a whole-number ratio, so they sound like a drum skin rather than a
    // note. They die in 45 ms against 75 ms for the noise, which leaves the rattle as the tail.
    double tone = (a.Sine(190.0 * kInvRate) * 0.6 + b.Sine(335.0 * kInvRate) * 0.35) * std::exp(-t / 0.045);
    double noise = lp.Low(hp.High(rng.Bipolar())) * std::exp(-t / 0.075);
    out[i] = static_cast<float>((tone + noise * 0.9) * attack);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.01)));
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeHat(double decaySeconds, Rng& rng) {
  // Noise band-passed high, with a gentle top so it shimmers without hiss.
  size_t n = Seconds(std::min(0.6, decaySeconds * 7.0));
  std::vector<float> out(n);
  Svf hp1, hp2, lp;
  hp1.Set(6500.0, 0.7);
  hp2.Set(6500.0, 0.7);
  lp.Set(13000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    double env = std::exp(-t / decaySeconds) * std::min(1.0, t / 0.0004);
    // Two high-passes in series cut the low noise more steeply than one would.
    out[i] = static_cast<float>(lp.Low(hp2.High(hp1.High(rng.Bipolar()))) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.008)));
  NormalisePeak(out, 1.0);
  return out;
}

StereoBuffer MakeCrash(Rng& rng) {
  size_t n = Seconds(2.4);
  StereoBuffer out(n);
  // Each channel gets fresh filters and its own run of noise, so left and right are unrelated and
  // the crash sounds wide. The left side draws all its noise before the right begins.
  for (auto* ch : {&out.left, &out.right}) {
    Svf hp, lp;
    hp.Set(3200.0, 0.7);
    for (size_t i = 0; i < n; ++i) {
      double t = i * kInvRate;
      if (i % kControlBlock == 0) lp.Set(14000.0 - 8000.0 * Clamp01(t / 2.0), 0.7);  // darkens as it rings
      double env = std::exp(-t / 0.55) * std::min(1.0, t / 0.001);
      (*ch)[i] = static_cast<float>(lp.Low(hp.High(rng.Bipolar())) * env);
    }
  }
  FadeEdges(out.left, 0, static_cast<int>(Seconds(0.05)));
  FadeEdges(out.right, 0, static_cast<int>(Seconds(0.05)));
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeBoom(double hz, double seconds) {
  size_t n = Seconds(seconds);
  std::vector<float> out(n);
  Osc o;
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    // The pitch sinks from hz to 0.6 of it, for example from 50 Hz towards 30 Hz.
    double f = hz * (0.6 + 0.4 * std::exp(-t / 0.25));
    // The decay scales with the length, so the level at the end is always about 0.036 before the
    // fade takes it to silence.
    double env = std::exp(-t / (seconds * 0.3)) * std::min(1.0, t / 0.004);
    out[i] = static_cast<float>(o.Sine(f * kInvRate) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.05)));
  return out;
}

std::vector<float> MakeTom(double hz, Rng& rng) {
  size_t n = Seconds(0.34);
  std::vector<float> out(n);
  Osc body;
  Svf bp;
  bp.Set(hz * 3.0, 1.2);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    // Starts at 1.5 times the resting pitch, a fifth above it, and falls with a 50 ms time
    // constant.
    double f = hz * (1.0 + 0.5 * std::exp(-t / 0.05));
    double env = std::exp(-t / 0.12) * std::min(1.0, t / 0.001);
    double noise = bp.Band(rng.Bipolar()) * std::exp(-t / 0.02);
    out[i] = static_cast<float>((body.Sine(f * kInvRate) + 0.4 * noise) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.01)));
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeShaker(Rng& rng) {
  size_t n = Seconds(0.06);
  std::vector<float> out(n);
  Svf hp, lp;
  hp.Set(5500.0, 0.7);
  lp.Set(11000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    // The 8 ms rise is far slower than the other drums' attacks, which makes a swish instead of a
    // tick.
    double env = std::min(1.0, t / 0.008) * std::exp(-t / 0.018);
    out[i] = static_cast<float>(lp.Low(hp.High(rng.Bipolar())) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.006)));
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeRide(Rng& rng) {
  size_t n = Seconds(0.9);
  std::vector<float> out(n);
  // The partials are not multiples of a common low pitch, so the ear hears metal and no clear
  // note.
  static constexpr double kPartials[5] = {2950.0, 4120.0, 5310.0, 6570.0, 8030.0};
  std::array<Osc, 5> osc{};
  Svf hp;
  hp.Set(4000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    double ping = 0.0;
    for (size_t k = 0; k < 5; ++k) ping += osc[k].Sine(kPartials[k] * kInvRate) * (1.0 - 0.12 * static_cast<double>(k));
    // Two decays in one envelope: 60 percent of the level goes within the 50 ms strike and the
    // other 40 percent rings on with a 350 ms constant.
    double env = std::min(1.0, t / 0.0008) * (0.6 * std::exp(-t / 0.05) + 0.4 * std::exp(-t / 0.35));
    out[i] = static_cast<float>((0.18 * ping + hp.High(rng.Bipolar())) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.05)));
  NormalisePeak(out, 1.0);
  return out;
}

// The noise decay is the caller's and must be above zero, since it is a divisor.
std::vector<float> MakeTightSnare(double bodyHz, double decay, Rng& rng) {
  size_t n = Seconds(0.2);
  std::vector<float> out(n);
  Osc a;
  Svf hp, lp;
  hp.Set(1800.0, 0.7);
  lp.Set(11000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    double attack = std::min(1.0, t / 0.0005);
    double f = bodyHz * (1.0 + 0.3 * std::exp(-t / 0.01));
    double tone = a.Sine(f * kInvRate) * std::exp(-t / 0.03);
    double noise = lp.Low(hp.High(rng.Bipolar())) * std::exp(-t / decay);
    out[i] = static_cast<float>((0.7 * tone + noise) * attack);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.01)));
  NormalisePeak(out, 1.0);
  return out;
}

std::vector<float> MakeChipKick(double hz) {
  size_t n = Seconds(0.2);
  std::vector<float> out(n);
  Osc o;
  for (size_t i = 0; i < n; ++i) {
    double t = i * kInvRate;
    // A short fall from a low start: the body is in the kick's band at once.
    double f = hz * (1.0 + 2.5 * std::exp(-t / 0.012));
    double env = std::exp(-t / 0.08) * std::min(1.0, t / 0.0006);
    // The triangle is stepped before the envelope is applied, so the 16 levels shrink with the
    // sound and the fade itself stays smooth.
    out[i] = static_cast<float>(ChipStep(o.Triangle(f * kInvRate)) * env);
  }
  FadeEdges(out, 0, static_cast<int>(Seconds(0.01)));
  return out;
}

std::vector<float> MakeChipNoise(double seconds, bool metallic, int period, Rng& rng) {
  size_t n = Seconds(seconds);
  std::vector<float> out(n);
  // The register must not start at zero: the feedback of an all-zero register is zero, so it would
  // never change again. Adding 1 rules that out.
  uint32_t reg = 1u + static_cast<uint32_t>(rng.Below(0x7ffe));
  double held = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // A new bit is made every `period` samples and held in between, so a larger period gives
    // lower, coarser noise. A period of zero or less counts as 1, which also avoids a remainder by
    // zero.
    if (i % static_cast<size_t>(std::max(1, period)) == 0) {
      // The new bit is bit 0 XOR bit 1, or bit 0 XOR bit 6 in metallic mode, where the pattern
      // repeats so soon that it is heard as a pitch. From reg = 1 the bit is 1, the register
      // becomes 0x4000 and the output is -1.
      uint32_t bit = (reg ^ (reg >> (metallic ? 6 : 1))) & 1u;
      reg = (reg >> 1) | (bit << 14);
      held = (reg & 1u) ? 1.0 : -1.0;
    }
    double t = i * kInvRate;
    double env = std::exp(-t / (seconds * 0.3)) * std::min(1.0, t / 0.0005);
    out[i] = static_cast<float>(held * ChipStep(env * 2.0 - 1.0) * 0.5 + held * 0.5 * env);
  }
  // The held steps are the chip's sound; only the edges are smoothed.
  FadeEdges(out, static_cast<int>(Seconds(0.0004)), static_cast<int>(Seconds(0.008)));
  NormalisePeak(out, 1.0);
  return out;
}

void RenderRiser(ChannelWriter& out, int64_t start, int64_t length, Rng& rng) {
  Svf l, r;
  for (int64_t i = 0; i < length; ++i) {
    double p = static_cast<double>(i) / static_cast<double>(length);
    if (i % kControlBlock == 0) {
      // Rises by equal ratios in equal times, as the ear hears pitch: halfway through it is at
      // about 1550 Hz, not at the 4150 Hz of a straight line.
      double f = 300.0 * std::pow(8000.0 / 300.0, p);
      l.Set(f, 1.6);
      // The slightly higher filter and separate noise on the right give the sweep its width.
      r.Set(f * 1.03, 1.6);
    }
    double g = p * p;
    // The sweep is loudest at its end, so the last 10 ms are faded to stop it without a click.
    double fade = std::min(1.0, static_cast<double>(length - i) / Seconds(0.01));
    out.Stereo(start + i, l.Band(rng.Bipolar()) * g * fade, r.Band(rng.Bipolar()) * g * fade);
  }
}

// Names must match exactly. Any other name, "saw" included, gives a saw and no error.
Wave WaveOf(const std::string& name) {
  if (name == "pulse") return Wave::kPulse;
  if (name == "chip") return Wave::kChipTriangle;
  if (name == "square") return Wave::kSquare;
  if (name == "triangle") return Wave::kTriangle;
  if (name == "sine") return Wave::kSine;
  return Wave::kSaw;
}

void RenderBass(ChannelWriter& out, const SynthNote& note, double cutoffHz, double envHz) {
  AdsrRunner amp({0.003, 0.2, 0.65, 0.025}, note.gate);
  const double dt = MidiToHz(note.midi) * kInvRate;
  Osc saw, sine;
  Svf lp;
  // The envelope decides when the note ends. Next must be called once per sample for it to
  // advance, and the loop runs on past the gate until the release is over.
  for (int64_t i = 0; !amp.Done(); ++i) {
    // Block 0 sets the filter before its first sample. The cutoff starts at cutoffHz + envHz and
    // falls back to cutoffHz with a 90 ms constant.
    if (i % kControlBlock == 0) lp.Set(cutoffHz + envHz * std::exp(-i * kInvRate / 0.09), 1.1);
    double x = saw.Saw(dt) * 0.55 + sine.Sine(dt) * 0.7;
    out.Mono(note.start + i, lp.Low(x) * amp.Next() * note.velocity);
  }
}

namespace {

// The same choice as Osc1, made when compiling.
template <Wave W>
[[gnu::always_inline]] inline double OscT(Osc& o, double dt) {
  if constexpr (W == Wave::kSaw) return o.Saw(dt);
  else if constexpr (W == Wave::kSquare) return o.Square(dt);
  else if constexpr (W == Wave::kTriangle) return o.Triangle(dt);
  else if constexpr (W == Wave::kPulse) return o.Square(dt, 0.25);
  else if constexpr (W == Wave::kChipTriangle) return ChipStep(o.Triangle(dt));
  else return o.Sine(dt);
}

// Up to 5 notes of 2 oscillators each; one loop per waveform, so the
// innermost loop has no branch on the wave.
constexpr size_t kMaxPadNotes = 5;

// Renders the whole chord through one envelope and one filter pair. Entries 2v and 2v + 1 of osc
// and dts are the low and high oscillator of note v. Both callbacks get positions in the song, not
// in the note, so a chord held across a section change follows it.
template <Wave W>
void PadLoop(ChannelWriter& out, const SynthNote& chord, size_t voices, std::array<Osc, kMaxPadNotes * 2>& osc,
             const std::array<double, kMaxPadNotes * 2>& dts, bool stab,
             const std::function<double(int64_t)>& cutoffAt, const std::function<double(int64_t)>& levelAt) {
  // A stab has no sustain, so it dies away even while the gate is held; a pad holds 80 percent
  // until the gate ends.
  AdsrRunner amp(stab ? Adsr{0.004, 0.14, 0.0, 0.05} : Adsr{0.12, 0.8, 0.8, 0.25}, chord.gate);
  Svf lpL, lpR, hpL, hpR;
  // Pads stay out of the kick's and the bass's range.
  hpL.Set(200.0, 0.7071);
  hpR.Set(200.0, 0.7071);
  // Starting at the target level keeps each chord from gliding in from silence; only later changes
  // are smoothed.
  double level = levelAt(chord.start);
  double levelTarget = level;
  const double levelGlide = 1.0 - std::exp(-1.0 / (0.05 * kSampleRate));  // 50 ms, no steps between sections
  for (int64_t i = 0; !amp.Done(); ++i) {
    if (i % kControlBlock == 0) {
      levelTarget = levelAt(chord.start + i);
      double c = cutoffAt(chord.start + i);
      // A stab's cutoff opens at twice the given value and falls towards 0.6 of it, which gives it
      // the bite at the start.
      if (stab) c *= 0.6 + 1.4 * std::exp(-i * kInvRate / 0.08);
      lpL.Set(c, 0.8);
      lpR.Set(c * 1.04, 0.8);
    }
    double l = 0.0, r = 0.0;
    for (size_t v = 0; v < voices; ++v) {
      double a = OscT<W>(osc[2 * v], dts[2 * v]);
      double b = OscT<W>(osc[2 * v + 1], dts[2 * v + 1]);
      // Each oscillator leans to one side but is also heard on the other, so the chord is wide
      // without falling apart. The notes are summed undivided, so more notes are louder, unlike in
      // RenderKeys.
      l += a * 0.9 + b * 0.35;
      r += b * 0.9 + a * 0.35;
    }
    level += (levelTarget - level) * levelGlide;
    double e = amp.Next() * chord.velocity * level;
    out.Stereo(chord.start + i, hpL.High(lpL.Low(l)) * e, hpR.High(lpR.Low(r)) * e);
  }
}

}  // namespace

void RenderPad(ChannelWriter& out, const SynthNote& chord, const std::vector<int>& notes, Wave wave, bool stab,
               const std::function<double(int64_t)>& cutoffAt, const std::function<double(int64_t)>& levelAt,
               Rng& rng) {
  const double cents = 7.0;
  // The factors are about 0.996 and 1.004: a 440 Hz note is played at 438.2 and 441.8 Hz, and the
  // two beat slowly against each other.
  const double down = std::exp2(-cents / 1200.0), up = std::exp2(cents / 1200.0);
  // Notes after the fifth are left out, because the fixed arrays have no room for them.
  const size_t voices = std::min(notes.size(), kMaxPadNotes);
  std::array<Osc, kMaxPadNotes * 2> osc{};
  std::array<double, kMaxPadNotes * 2> dts{};
  for (size_t v = 0; v < voices; ++v) {
    double dt = MidiToHz(notes[v]) * kInvRate;
    dts[2 * v] = dt * down;
    dts[2 * v + 1] = dt * up;
    // Random start phases keep the oscillators from lining up into a peak at each chord's start.
    // Two draws are taken per sounding note, so the chord size shifts what later users of the Rng
    // get.
    for (size_t k = 0; k < 2; ++k) osc[2 * v + k].phase = rng.Uniform();
  }
  // Turns the run-time wave into a template argument once per chord. A new wave needs a case here,
  // or its pads stay silent.
  switch (wave) {
    case Wave::kSaw: PadLoop<Wave::kSaw>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
    case Wave::kSquare: PadLoop<Wave::kSquare>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
    case Wave::kTriangle: PadLoop<Wave::kTriangle>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
    case Wave::kSine: PadLoop<Wave::kSine>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
    case Wave::kPulse: PadLoop<Wave::kPulse>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
    case Wave::kChipTriangle: PadLoop<Wave::kChipTriangle>(out, chord, voices, osc, dts, stab, cutoffAt, levelAt); break;
  }
}

void RenderPluck(ChannelWriter& out, const SynthNote& note, Wave wave, double cutoffHz, double envHz) {
  AdsrRunner amp({0.002, 0.16, 0.0, 0.03}, note.gate);
  const double dt = MidiToHz(note.midi) * kInvRate;
  Osc a, b;
  // A fixed offset instead of a random one: the same note always renders the same, and the two
  // oscillators do not start in step.
  b.phase = 0.37;
  Svf lp;
  for (int64_t i = 0; !amp.Done(); ++i) {
    if (i % kControlBlock == 0) lp.Set(cutoffHz + envHz * std::exp(-i * kInvRate / 0.06), 1.4);
    double x = Osc1(a, wave, dt) * 0.7 + Osc1(b, wave, dt * 1.004) * 0.3;
    out.Mono(note.start + i, lp.Low(x) * amp.Next() * note.velocity);
  }
}

void RenderLead(ChannelWriter& out, const SynthNote& note, Wave wave, double cutoffHz, Rng& rng) {
  AdsrRunner amp({0.008, 0.3, 0.72, 0.14}, note.gate);
  const double hz = MidiToHz(note.midi);
  Osc a, b;
  a.phase = rng.Uniform();
  b.phase = rng.Uniform();
  Svf lp;
  double dt = hz * kInvRate;
  for (int64_t i = 0; !amp.Done(); ++i) {
    if (i % kControlBlock == 0) {
      double t = i * kInvRate;
      lp.Set(cutoffHz * (1.0 + 1.2 * std::exp(-t / 0.12)), 1.0);
      // Vibrato fades in after a quarter second, 5.2 Hz, up to 12 cents.
      double depth = 0.12 * SmoothStep((t - 0.25) / 0.3);
      // At full depth the pitch swings by 0.12 semitone, a factor of up to 2^0.01: 440 Hz reaches
      // about 443 Hz. The depth is zero until 0.25 s and full from 0.55 s, so short notes stay
      // steady.
      dt = hz * std::exp2(depth * std::sin(kTwoPi * 5.2 * t) / 12.0) * kInvRate;
    }
    // The pair sits about 6 cents either side of the vibrato pitch, so the detuning moves with it
    // and the centre stays in tune.
    double x = Osc1(a, wave, dt * 0.9965) * 0.55 + Osc1(b, wave, dt * 1.0035) * 0.55;
    if (wave == Wave::kTriangle) x *= 1.4;  // a triangle is quieter than a saw at the same peak
    out.Mono(note.start + i, lp.Low(x) * amp.Next() * note.velocity);
  }
}

void RenderReese(ChannelWriter& out, const SynthNote& note, double cutoffHz, double wobbleHz) {
  // A slow attack, so the kick on the same beat stands out of the low band.
  AdsrRunner amp({0.045, 0.4, 0.85, 0.08}, note.gate);
  const double dt = MidiToHz(note.midi) * kInvRate;
  std::array<Osc, 3> saws{};
  saws[1].phase = 0.33;
  saws[2].phase = 0.71;
  Osc sub;
  Svf lp;
  for (int64_t i = 0; !amp.Done(); ++i) {
    double t = i * kInvRate;
    // The wobble moves the cutoff between 1 and 1.6 times cutoffHz. It is timed from the note's
    // start, so each note begins at 1.3 times and rising when wobbleHz is positive.
    if (i % kControlBlock == 0) lp.Set(cutoffHz * (1.0 + 0.6 * (0.5 + 0.5 * std::sin(kTwoPi * wobbleHz * t))), 1.3);
    double x = saws[0].Saw(dt * 0.993) + saws[1].Saw(dt) + saws[2].Saw(dt * 1.008);
    // The sine runs at the note's own pitch and joins after the filter, so the wobble leaves the
    // low end steady.
    double y = lp.Low(x * 0.33) + 0.22 * sub.Sine(dt);
    // The saturation comes before the envelope, so the tone keeps its grit while the note fades.
    out.Mono(note.start + i, std::tanh(1.4 * y) * amp.Next() * note.velocity);
  }
}

void RenderAcid(ChannelWriter& out, const SynthNote& note, double cutoffHz, double accent, double slideFrom) {
  AdsrRunner amp({0.002, 0.25, 0.55, 0.02}, note.gate);
  const double target = MidiToHz(note.midi);
  // Zero means no slide, so MIDI note 0 cannot be slid from; both ends are then equal and the
  // pitch stands still.
  const double from = slideFrom > 0.0 ? MidiToHz(slideFrom) : target;
  Osc saw;
  Svf lp;
  // Without accent the cutoff starts at 2.5 times cutoffHz, with full accent at 6 times. The
  // accent also slows the filter's fall from 50 to 130 ms and raises the level from 0.8 to 1.2.
  const double envDepth = 1.5 + 3.5 * accent;
  for (int64_t i = 0; !amp.Done(); ++i) {
    double t = i * kInvRate;
    // Closes the gap with a 20 ms constant, so about 95 percent is done after 60 ms. From 130.8 to
    // 261.6 Hz, the pitch is near 213.5 Hz after 20 ms.
    double hz = target + (from - target) * std::exp(-t / 0.02);
    if (i % kControlBlock == 0) lp.Set(cutoffHz * (1.0 + envDepth * std::exp(-t / (0.05 + 0.08 * accent))), 4.5);
    double y = lp.Low(saw.Saw(hz * kInvRate));
    // The tanh holds down the peaks that the strong resonance makes, and 0.6 bounds the result
    // before the level is applied.
    out.Mono(note.start + i, std::tanh(1.8 * y) * 0.6 * amp.Next() * note.velocity * (0.8 + 0.4 * accent));
  }
}

void RenderKeys(ChannelWriter& out, const SynthNote& chord, const std::vector<int>& notes, bool organ, Rng& rng) {
  AdsrRunner amp(organ ? Adsr{0.006, 0.3, 0.85, 0.06} : Adsr{0.002, 0.9, 0.25, 0.18}, chord.gate);
  struct Voice {
    Osc car, mod, h2, h3;
    double dt;
  };
  std::vector<Voice> voices(notes.size());
  for (size_t v = 0; v < notes.size(); ++v) {
    voices[v].dt = MidiToHz(notes[v]) * kInvRate;
    voices[v].car.phase = rng.Uniform();
  }
  // Dividing by the note count keeps big chords from growing louder. With no notes the divisor is
  // 1 and the loop adds silence.
  const double norm = 1.0 / std::max<size_t>(1, notes.size());
  for (int64_t i = 0; !amp.Done(); ++i) {
    double t = i * kInvRate;
    double l = 0.0, r = 0.0;
    for (size_t v = 0; v < voices.size(); ++v) {
      Voice& vo = voices[v];
      double s;
      if (organ) {
        // Each note's wobble is shifted by one radian from the one before, so they do not waver
        // together. Only the fundamental moves; the second and third harmonics hold still and
        // drift against it, which makes the chorus.
        double wob = 1.0 + 0.0015 * std::sin(kTwoPi * 5.5 * t + static_cast<double>(v));
        s = vo.car.Sine(vo.dt * wob) + 0.5 * vo.h2.Sine(vo.dt * 2.0) + 0.3 * vo.h3.Sine(vo.dt * 3.0);
        s *= 0.6;
      } else {
        // The index falls from 2.05 at the strike to 0.25, so a bright start mellows to nearly a
        // sine.
        double index = 1.8 * std::exp(-t / 0.12) + 0.25;
        double m = vo.mod.Sine(vo.dt) * index;
        // The modulator shifts the phase only for this reading. The carrier's own phase must then
        // be advanced by hand, or it would stand still.
        s = std::sin(kTwoPi * vo.car.phase + m);
        vo.car.Advance(vo.dt);
      }
      // Spreads the notes in list order from left to right. The first of several gets 0.7 left and
      // 0.3 right, the last the reverse, and a single note sits in the centre, which also avoids
      // dividing by zero.
      double pan = notes.size() > 1 ? static_cast<double>(v) / static_cast<double>(notes.size() - 1) - 0.5 : 0.0;
      l += s * (0.5 - 0.4 * pan);
      r += s * (0.5 + 0.4 * pan);
    }
    double e = amp.Next() * chord.velocity * norm;
    out.Stereo(chord.start + i, l * e, r * e);
  }
}

void RenderBell(ChannelWriter& out, const SynthNote& note, double ratio, double index, double decay) {
  AdsrRunner amp({0.001, decay, 0.0, 0.08}, note.gate);
  const double hz = MidiToHz(note.midi);
  // Keep the strong sidebands below 19 kHz, so none folds back.
  const double cap = std::max(0.15, (19000.0 - hz) / (hz * ratio) - 2.0);
  Osc car, mod;
  for (int64_t i = 0; !amp.Done(); ++i) {
    double t = i * kInvRate;
    // The index dies about three times as fast as the decay time, so the metallic strike goes
    // first and leaves a purer tone ringing.
    double m = mod.Sine(hz * ratio * kInvRate) * std::min(index, cap) * std::exp(-t / (0.3 * decay));
    double s = std::sin(kTwoPi * car.phase + m);
    car.Advance(hz * kInvRate);
    out.Mono(note.start + i, s * amp.Next() * note.velocity);
  }
}

}  // namespace kvx::synth
