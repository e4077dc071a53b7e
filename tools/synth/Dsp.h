// Sound-making primitives: band-limited oscillators, envelopes, filters.
// All of it runs offline, one sample at a time, in double precision for
// phases and filter states and float for buffers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kvx::synth {

constexpr int kSampleRate = 48000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Start sample of a position on the beat grid. Beat n of a song starts at
// round(n * 60 / bpm * 48000); every event of a song is placed through this.
inline int64_t BeatToSample(double beat, double bpm) {
  return std::llround(beat * 60.0 / bpm * kSampleRate);
}

inline double MidiToHz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }
inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double GainToDb(double g) { return 20.0 * std::log10(std::max(g, 1e-12)); }
inline double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double x) {
  x = Clamp01(x);
  return x * x * (3.0 - 2.0 * x);
}

// Two-sample polynomial band-limited step. Subtracted at each discontinuity
// of a naive saw or square, it removes most of the aliasing those waves have.
inline double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Phase accumulator with band-limited waveforms. dt = frequency / sample rate.
struct Osc {
  double phase = 0.0;  // [0, 1)

  void Advance(double dt) {  // dt in [0, 1)
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
  }
  double Saw(double dt) {
    double v = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    Advance(dt);
    return v;
  }
  double Square(double dt, double width = 0.5) {
    double v = phase < width ? 1.0 : -1.0;
    v += PolyBlep(phase, dt);
    double t2 = phase - width;
    if (t2 < 0.0) t2 += 1.0;
    v -= PolyBlep(t2, dt);
    v -= 2.0 * width - 1.0;  // remove the DC of an asymmetric pulse
    Advance(dt);
    return v;
  }
  double Sine(double dt) {
    double v = std::sin(kTwoPi * phase);
    Advance(dt);
    return v;
  }
  // Harmonics fall at 12 dB per octave, so a naive triangle aliases little.
  double Triangle(double dt) {
    double v = 4.0 * std::abs(phase - 0.5) - 1.0;
    Advance(dt);
    return v;
  }
};

// Topology-preserving state-variable filter (trapezoidal integration):
// stable under fast cutoff changes, with low-, band- and high-pass outputs.
struct Svf {
  double ic1 = 0.0, ic2 = 0.0;
  double k = 1.0, a1 = 1.0, a2 = 0.0, a3 = 0.0;

  void Set(double cutoffHz, double q) {
    cutoffHz = std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate);
    double g = std::tan(kPi * cutoffHz / kSampleRate);
    k = 1.0 / std::max(q, 0.1);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  struct Out {
    double low, band, high;
  };
  Out Process(double v0) {
    double v3 = v0 - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    return {v2, v1, v0 - k * v1 - v2};
  }
  double Low(double v) { return Process(v).low; }
  double Band(double v) { return Process(v).band; }
  double High(double v) { return Process(v).high; }
};

// One-pole low-pass; High() gives the complementary high-pass.
struct OnePole {
  double a = 0.0, z = 0.0;
  void Set(double cutoffHz) { a = std::exp(-kTwoPi * cutoffHz / kSampleRate); }
  double Low(double x) { return z = x + a * (z - x); }
  double High(double x) { return x - Low(x); }
};

// Attack, decay, sustain, release. Attack is linear, decay and release are
// exponential with the given time constants (seconds to fall to 1/e).
// Minimum attack and release keep every note free of clicks.
struct Adsr {
  double attack = 0.005, decay = 0.2, sustain = 0.7, release = 0.05;

  // Level at time t after note-on, for a note held for `gate` seconds.
  double At(double t, double gate) const {
    if (t < 0.0) return 0.0;
    double a = std::max(attack, 0.002);
    auto held = [&](double u) {
      if (u < a) return u / a;
      return sustain + (1.0 - sustain) * std::exp(-(u - a) / std::max(decay, 1e-4));
    };
    if (t < gate) return held(t);
    double r = std::max(release, 0.004);
    return held(gate) * std::exp(-(t - gate) / r);
  }
  // Seconds after note-off until the level is below -80 dB.
  double Tail() const { return std::max(release, 0.004) * 9.2; }
};

// The same envelope, stepped one sample at a time without a call to exp():
// what a voice uses. Done() once the level has fallen below -60 dB after
// note-off (or during the decay of a note with no sustain); a voice sits at
// -20 dB or less in a mix, so what is cut is below -80 dBFS.
class AdsrRunner {
 public:
  AdsrRunner(const Adsr& a, int64_t gateSamples)
      : gate_(gateSamples),
        attackStep_(1.0 / (std::max(a.attack, 0.002) * kSampleRate)),
        decayCoef_(std::exp(-1.0 / (std::max(a.decay, 1e-4) * kSampleRate))),
        releaseCoef_(std::exp(-1.0 / (std::max(a.release, 0.004) * kSampleRate))),
        sustain_(a.sustain) {}

  double Next() {
    double out = level_;
    if (n_++ >= gate_) {
      level_ *= releaseCoef_;
    } else if (attacking_) {
      level_ += attackStep_;
      if (level_ >= 1.0) {
        level_ = 1.0;
        attacking_ = false;
      }
    } else {
      level_ = sustain_ + (level_ - sustain_) * decayCoef_;
    }
    return out;
  }
  bool Done() const { return !attacking_ && level_ < 1e-3 && (n_ > gate_ || sustain_ <= 0.0); }

 private:
  int64_t gate_, n_ = 0;
  double attackStep_, decayCoef_, releaseCoef_, sustain_;
  double level_ = 0.0;
  bool attacking_ = true;
};

// Short linear fade-in and fade-out, so no sound starts or stops with a jump.
inline void FadeEdges(std::vector<float>& x, int fadeIn, int fadeOut) {
  int n = static_cast<int>(x.size());
  for (int i = 0; i < std::min(fadeIn, n); ++i) x[i] *= static_cast<float>(i) / fadeIn;
  for (int i = 0; i < std::min(fadeOut, n); ++i) x[n - 1 - i] *= static_cast<float>(i) / fadeOut;
}

// Equal-power pan, p in [-1, 1].
inline void PanGains(double p, double& left, double& right) {
  double a = (std::clamp(p, -1.0, 1.0) + 1.0) * 0.25 * kPi;
  left = std::cos(a);
  right = std::sin(a);
}

}  // namespace kvx::synth
