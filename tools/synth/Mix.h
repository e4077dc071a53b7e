// Buffers, send effects and the master chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::synth {

// Two channels of float samples, non-interleaved.
struct StereoBuffer {
  std::vector<float> left, right;

  StereoBuffer() = default;
  explicit StereoBuffer(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  size_t Frames() const { return left.size(); }
  void Resize(size_t frames) {
    left.resize(frames, 0.0f);
    right.resize(frames, 0.0f);
  }
};

// Feedback delay network reverb: 8 damped delay lines mixed by a Hadamard
// matrix, two input diffusers, a pre-delay and a low cut on the input so
// that bass and kick stay dry. Adds its wet output to `out`.
struct ReverbParams {
  double decaySeconds = 2.2;  // RT60 at low frequencies
  double dampingHz = 6000.0;  // high frequencies decay faster above this
  double preDelayMs = 18.0;
  double size = 1.0;          // scales the delay lengths
  double lowCutHz = 250.0;
};
void ApplyReverb(const std::vector<float>& send, StereoBuffer& out, const ReverbParams& p);

// Tempo-synced ping-pong delay with a darkening feedback path.
struct DelayParams {
  int64_t delaySamples = 18000;
  double feedback = 0.35;
  double toneHz = 3500.0;
  double lowCutHz = 300.0;
};
void ApplyPingPong(const StereoBuffer& send, StereoBuffer& out, const DelayParams& p);

// Removes DC and subsonic rumble (second-order high-pass at `hz`).
void HighPass(StereoBuffer& buf, double hz);

// Look-ahead peak limiter in float: the gain it needs is held over a window
// around each peak, released slowly and smoothed, so it reaches its value
// before the peak arrives and never jumps. Returns the deepest gain
// reduction in dB (0 when nothing was limited).
double LimitPeaks(StereoBuffer& buf, double ceiling, double lookaheadMs = 4.0, double releaseMs = 120.0);

// Scales so that the sample peak of both channels is `peak` (linear).
void NormalisePeak(StereoBuffer& buf, double peak);
void NormalisePeak(std::vector<float>& mono, double peak);

// Largest absolute sample of both channels.
double PeakOf(const StereoBuffer& buf);
double PeakOf(const std::vector<float>& mono);

}  // namespace kvx::synth
