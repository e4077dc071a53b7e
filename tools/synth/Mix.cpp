/*
 * Turns send buffers into reverb and echo that are added onto an output buffer, and high-passes,
 * limits and rescales buffers in place. Both effects run sample by sample over circular delay
 * lines, each of which is read before it is written in a step. The limiter instead makes several
 * passes over the whole buffer, turning a per-sample gain need into one smooth curve that both
 * channels share. Nothing is kept between calls, so a signal has to be passed whole: splitting it
 * would cut the echoes and restart the filters.
 */
#include "Mix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "Dsp.h"

namespace kvx::synth {

namespace {

// Circular delay line of a fixed length.
struct DelayLine {
  std::vector<double> buf;
  size_t pos = 0;
  // A zero length becomes one sample, so Read and Write always have a valid slot.
  explicit DelayLine(size_t length) : buf(std::max<size_t>(length, 1), 0.0) {}
  double Read() const { return buf[pos]; }  // the sample written `length` steps ago
  // Overwrites the slot that Read returns, so Read has to come first in each step; the other way
  // round it would return a value almost a full lap too early.
  void Write(double v) {
    buf[pos] = v;
    if (++pos == buf.size()) pos = 0;
  }
};

// Schroeder all-pass diffuser.
struct AllPass {
  DelayLine line;
  double g;
  AllPass(size_t length, double gain) : line(length), g(gain) {}
  double Process(double x) {
    double d = line.Read();
    double v = x + g * d;
    line.Write(v);
    return d - g * v;
  }
};

// In-place 8-point fast Walsh-Hadamard transform, scaled to stay unitary.
void Hadamard8(std::array<double, 8>& v) {
  // The butterflies span 1, 2 and then 4 elements, so after three passes every output holds a
  // signed sum of all eight inputs.
  for (int len = 1; len < 8; len <<= 1) {
    for (int i = 0; i < 8; i += len << 1) {
      for (int j = i; j < i + len; ++j) {
        double a = v[j], b = v[j + len];
        v[j] = a + b;
        v[j + len] = a - b;
      }
    }
  }
  constexpr double kScale = 0.35355339059327373;  // 1 / sqrt(8)
  for (double& x : v) x *= kScale;
}

}  // namespace

void ApplyReverb(const std::vector<float>& send, StereoBuffer& out, const ReverbParams& p) {
  static constexpr std::array<int, 8> kLengths = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
  std::vector<DelayLine> lines;
  std::array<double, 8> gains{};
  std::array<OnePole, 8> damp{};
  for (int i = 0; i < 8; ++i) {
    auto len = static_cast<size_t>(kLengths[i] * 1.4 * p.size);
    lines.emplace_back(len);
    // Each pass through a line loses the share of 60 dB that its length takes of the decay time,
    // so long and short lines fade together. A line lasting a tenth of the decay time gets
    // 10^-0.3, about 0.5.
    gains[i] = std::pow(10.0, -3.0 * static_cast<double>(len) / (p.decaySeconds * kSampleRate));
    damp[i].Set(p.dampingHz);
  }
  DelayLine preDelay(static_cast<size_t>(p.preDelayMs * 0.001 * kSampleRate));
  AllPass diffuseA(static_cast<size_t>(142 * p.size), 0.6);
  AllPass diffuseB(static_cast<size_t>(379 * p.size), 0.6);
  OnePole lowCutA, lowCutB;
  lowCutA.Set(p.lowCutHz);
  lowCutB.Set(p.lowCutHz);

  const size_t n = std::min(send.size(), out.Frames());
  std::array<double, 8> v{};
  for (size_t s = 0; s < n; ++s) {
    double x = lowCutB.High(lowCutA.High(send[s]));
    double pd = preDelay.Read();
    preDelay.Write(x);
    double in = diffuseB.Process(diffuseA.Process(pd));
    // All eight lines are read before any is written, because each one's feedback depends on all
    // of them.
    for (int i = 0; i < 8; ++i) v[i] = damp[i].Low(lines[i].Read()) * gains[i];
    // The two sign patterns are orthogonal, which keeps left and right different from a mono send.
    // They must be taken before Hadamard8 overwrites v.
    double l = v[0] + v[1] + v[2] + v[3] - v[4] - v[5] - v[6] - v[7];
    double r = v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7];
    Hadamard8(v);
    for (int i = 0; i < 8; ++i) lines[i].Write(v[i] + ((i & 1) ? -in : in));
    out.left[s] += static_cast<float>(l * 0.3);
    out.right[s] += static_cast<float>(r * 0.3);
  }
}

void ApplyPingPong(const StereoBuffer& send, StereoBuffer& out, const DelayParams& p) {
  auto len = static_cast<size_t>(std::max<int64_t>(p.delaySamples, 1));
  DelayLine left(len), right(len);
  OnePole lowCut, tone;
  lowCut.Set(p.lowCutHz);
  tone.Set(p.toneHz);
  const size_t n = std::min(send.Frames(), out.Frames());
  for (size_t s = 0; s < n; ++s) {
    double in = lowCut.High(0.5 * (send.left[s] + send.right[s]));
    double l = left.Read();
    double r = right.Read();
    // The input enters only the left line, and the right line is fed by the left's output. With a
    // delay of 18000 and feedback 0.35, a click sounds left at 18000, right at 36000, and left
    // again at 54000, scaled by 0.35 and filtered by the tone low-pass.
    left.Write(in + p.feedback * tone.Low(r));
    right.Write(l);
    out.left[s] += static_cast<float>(l);
    out.right[s] += static_cast<float>(r);
  }
}

void HighPass(StereoBuffer& buf, double hz) {
  for (auto* ch : {&buf.left, &buf.right}) {
    Svf f;
    f.Set(hz, 0.7071);
    for (float& x : *ch) x = static_cast<float>(f.High(x));
  }
}

double LimitPeaks(StereoBuffer& buf, double ceiling, double lookaheadMs, double releaseMs) {
  const size_t n = buf.Frames();
  // Without this return, n - 1 below would wrap round on an empty buffer.
  if (n == 0) return 0.0;
  const auto half = static_cast<size_t>(lookaheadMs * 0.001 * kSampleRate);
  std::vector<double> need(n);
  for (size_t i = 0; i < n; ++i) {
    double a = std::max(std::abs(buf.left[i]), std::abs(buf.right[i]));
    need[i] = a > ceiling ? ceiling / a : 1.0;
  }
  // Minimum over [i - half, i + half], by a monotonic queue.
  std::vector<double> held(n);
  // Holds indices whose needs rise from front to back, so the front is the window's minimum. Each
  // index enters once, which keeps the cost linear whatever the look-ahead.
  std::deque<size_t> q;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t hi = std::min(n - 1, i + half);
    for (; next <= hi; ++next) {
      while (!q.empty() && need[q.back()] >= need[next]) q.pop_back();
      q.push_back(next);
    }
    while (q.front() + half < i) q.pop_front();
    held[i] = need[q.front()];
  }
  // Release: the gain falls at once and recovers with a time constant.
  const double rel = 1.0 - std::exp(-1.0 / (releaseMs * 0.001 * kSampleRate));
  double g = 1.0;
  for (size_t i = 0; i < n; ++i) {
    // Recovery moves only part of the way towards held[i], so g never exceeds it and the peak
    // stays covered.
    g = held[i] < g ? held[i] : g + (held[i] - g) * rel;
    held[i] = g;
  }
  // Box average over [i - half/2, i + half/2]: every value in it is at most
  // the need of sample i, so the smoothed gain still meets it.
  const size_t box = half / 2;
  // Running sums give each average by one subtraction. With half 200 and box 100, a lone peak at
  // sample 1000 lowers the held gain from 800, and the average slides down between 700 and 900.
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + held[i];
  double deepest = 1.0;
  for (size_t i = 0; i < n; ++i) {
    size_t lo = i >= box ? i - box : 0;
    size_t hi = std::min(n, i + box + 1);
    // Divides by the samples really in the window, which is shorter at both ends of the buffer.
    double gain = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    deepest = std::min(deepest, gain);
    buf.left[i] = static_cast<float>(buf.left[i] * gain);
    buf.right[i] = static_cast<float>(buf.right[i] * gain);
  }
  return -GainToDb(deepest);
}

double PeakOf(const std::vector<float>& mono) {
  double p = 0.0;
  for (float x : mono) p = std::max(p, static_cast<double>(std::abs(x)));
  return p;
}

double PeakOf(const StereoBuffer& buf) { return std::max(PeakOf(buf.left), PeakOf(buf.right)); }

void NormalisePeak(std::vector<float>& mono, double peak) {
  double p = PeakOf(mono);
  // Silence has no peak to scale from and is left as it is, avoiding a division by zero.
  if (p <= 0.0) return;
  auto g = static_cast<float>(peak / p);
  for (float& x : mono) x *= g;
}

void NormalisePeak(StereoBuffer& buf, double peak) {
  double p = PeakOf(buf);
  if (p <= 0.0) return;
  // One factor, set by the louder channel, scales both, so the stereo balance is kept.
  auto g = static_cast<float>(peak / p);
  for (float& x : buf.left) x *= g;
  for (float& x : buf.right) x *= g;
}

}  // namespace kvx::synth
