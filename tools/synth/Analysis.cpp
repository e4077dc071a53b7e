#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Dsp.h"

namespace kvx::synth {

namespace {

constexpr int kHop = 48;      // 1 ms

std::vector<float> LowBand(const std::vector<float>& mono) {
  std::vector<float> out(mono.size());
  Svf a, b;
  a.Set(150.0, 0.7071);
  b.Set(150.0, 0.7071);
  for (size_t i = 0; i < mono.size(); ++i) out[i] = static_cast<float>(b.Low(a.Low(mono[i])));
  return out;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Beat period in samples from onset times: the histogram of all onset
// distances between 0.32 and 1.2 s (50 to 187 BPM); the shortest distance
// whose count is close to the largest is the beat, not a multiple of it.
double EstimatePeriod(const std::vector<double>& onsets) {
  const int lo = static_cast<int>(0.32 * kSampleRate / kHop), hi = static_cast<int>(1.2 * kSampleRate / kHop);
  std::vector<double> hist(static_cast<size_t>(hi + 3), 0.0);
  for (size_t i = 0; i < onsets.size(); ++i) {
    for (size_t j = i + 1; j < onsets.size(); ++j) {
      double d = (onsets[j] - onsets[i]) / kHop;
      if (d > hi + 1) break;
      if (d < lo - 1) continue;
      auto k = static_cast<int>(std::lround(d));
      for (int e = -1; e <= 1; ++e) {
        int b = k + e;
        if (b >= lo && b <= hi) hist[static_cast<size_t>(b)] += e == 0 ? 1.0 : 0.5;
      }
    }
  }
  double best = *std::max_element(hist.begin(), hist.end());
  if (best <= 0.0) return 0.0;
  for (int k = lo + 1; k < hi; ++k) {
    double v = hist[static_cast<size_t>(k)];
    if (v >= 0.7 * best && v >= hist[static_cast<size_t>(k - 1)] && v >= hist[static_cast<size_t>(k + 1)]) {
      // Centre of mass of the peak, to a fraction of a hop.
      double m = hist[static_cast<size_t>(k - 1)] + v + hist[static_cast<size_t>(k + 1)];
      double c = (-(hist[static_cast<size_t>(k - 1)]) + hist[static_cast<size_t>(k + 1)]) / m;
      return (k + c) * kHop;
    }
  }
  return 0.0;
}

// Least-squares fit of onset = a + period * index over the onsets that lie
// near a grid of the given period; returns the refined period.
double RefinePeriod(const std::vector<double>& onsets, double period) {
  if (onsets.size() < 8 || period <= 0.0) return period;
  double t0 = onsets.front();
  for (int pass = 0; pass < 3; ++pass) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (double t : onsets) {
      double m = std::round((t - t0) / period);
      double predicted = t0 + m * period;
      if (std::abs(t - predicted) > period / 8.0) continue;
      sx += m;
      sy += t;
      sxx += m * m;
      sxy += m * t;
      ++n;
    }
    double den = n * sxx - sx * sx;
    if (n < 8 || den <= 0.0) break;
    period = (n * sxy - sx * sy) / den;
    t0 = (sy - period * sx) / n;
  }
  return period;
}

}  // namespace

double LevelStats::PeakDb() const { return GainToDb(peak); }
double LevelStats::RmsDb() const { return GainToDb(rms); }

std::vector<float> MonoOf(const StereoBuffer& audio) {
  std::vector<float> m(audio.Frames());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (audio.left[i] + audio.right[i]);
  return m;
}

LevelStats MeasureLevels(const StereoBuffer& audio) {
  LevelStats s;
  double sq = 0.0;
  for (const auto* ch : {&audio.left, &audio.right}) {
    double sum = 0.0;
    for (float x : *ch) {
      double a = std::abs(x);
      s.peak = std::max(s.peak, a);
      if (a >= 0.999) ++s.clipped;
      sum += x;
      sq += static_cast<double>(x) * x;
    }
    if (!ch->empty()) s.dc = std::max(s.dc, std::abs(sum / static_cast<double>(ch->size())));
  }
  if (audio.Frames() > 0) s.rms = std::sqrt(sq / (2.0 * static_cast<double>(audio.Frames())));
  return s;
}

std::vector<double> DetectLowOnsets(const std::vector<float>& mono, double riseDb) {
  std::vector<float> low = LowBand(mono);
  // Peak-hold envelope: instant attack, 30 ms release. Unlike the energy of
  // a short window it does not swing with the phase of a 50 Hz bass note.
  const double release = std::exp(-1.0 / (0.03 * kSampleRate));
  const size_t hops = low.size() / kHop;
  std::vector<double> db(hops);
  double env = 0.0;
  for (size_t k = 0; k < hops; ++k) {
    for (size_t i = k * kHop; i < (k + 1) * kHop; ++i) env = std::max(static_cast<double>(std::abs(low[i])), env * release);
    db[k] = 20.0 * std::log10(env + 1e-6);
  }
  // An attack is where the envelope climbs most: from the level just before
  // it to the highest level of the next 6 ms, as a local maximum within
  // 50 ms either side. Picking the biggest climb, not the first crossing of
  // a threshold, keeps the slow rise of a codec's pre-echo a few
  // milliseconds before a kick from being taken for the kick.
  constexpr size_t kSpan = 50, kAhead = 6;
  std::vector<double> steep(hops, 0.0), top(hops, -120.0);
  for (size_t k = 0; k < hops; ++k) {
    top[k] = db[k];
    for (size_t j = k; j < std::min(hops, k + kAhead + 1); ++j) top[k] = std::max(top[k], db[j]);
    steep[k] = top[k] - (k >= 1 ? db[k - 1] : -120.0);  // silence before the start
  }
  std::vector<double> onsets;
  for (size_t k = 0; k < hops; ++k) {
    if (steep[k] < riseDb || top[k] < -70.0) continue;
    bool peak = true;
    for (size_t j = k >= kSpan ? k - kSpan : 0; j <= std::min(hops - 1, k + kSpan) && peak; ++j)
      if (steep[j] > steep[k] || (steep[j] == steep[k] && j < k)) peak = false;
    if (!peak) continue;
    // Out of silence every window up to the attack climbs as much; the
    // attack is the first hop that is actually above the level before it.
    const double before = k >= 1 ? db[k - 1] : -120.0;
    size_t at = k;
    while (at + 1 < hops && at < k + kAhead && db[at] < before + 0.5 * riseDb) ++at;
    onsets.push_back(static_cast<double>(at * kHop));
  }
  return onsets;
}

std::vector<int64_t> DetectStemOnsets(const std::vector<float>& stem, double threshold) {
  std::vector<int64_t> onsets;
  const int64_t quietNeeded = kSampleRate / 100;  // 10 ms of silence before a new hit
  int64_t quiet = quietNeeded;
  for (size_t i = 0; i < stem.size(); ++i) {
    if (std::abs(stem[i]) >= threshold) {
      if (quiet >= quietNeeded) onsets.push_back(static_cast<int64_t>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

bool BeatReport::Passes(double bpm, double bpmTolerance) const {
  return missingBeats.empty() && std::abs(estimatedBpm - bpm) <= bpmTolerance && beatsExpected > 0;
}

std::string BeatReport::Describe() const {
  std::ostringstream s;
  s.precision(3);
  s << std::fixed << "tempo " << estimatedBpm << " BPM, beats " << beatsFound << "/" << beatsExpected
    << ", latency " << latencyMs << " ms, worst " << worstOffsetMs << " ms, accent x" << accentRatio;
  if (!missingBeats.empty()) {
    s << ", missing beats";
    for (size_t i = 0; i < missingBeats.size() && i < 8; ++i) s << " " << missingBeats[i];
    if (missingBeats.size() > 8) s << " ...";
  }
  return s.str();
}

BeatReport CheckBeatGrid(const StereoBuffer& audio, double bpm, int bars, double toleranceMs) {
  BeatReport r;
  const std::vector<float> mono = MonoOf(audio);
  const std::vector<double> onsets = DetectLowOnsets(mono);
  r.estimatedBpm = 0.0;
  double period = RefinePeriod(onsets, EstimatePeriod(onsets));
  if (period > 0.0) r.estimatedBpm = 60.0 * kSampleRate / period;

  r.beatsExpected = bars * 4;
  std::vector<double> offsets(static_cast<size_t>(r.beatsExpected), 1e9);
  for (int n = 0; n < r.beatsExpected; ++n) {
    double g = static_cast<double>(BeatToSample(n, bpm));
    auto it = std::lower_bound(onsets.begin(), onsets.end(), g - 0.05 * kSampleRate);
    double best = 1e9;
    for (; it != onsets.end() && *it <= g + 0.05 * kSampleRate; ++it)
      if (std::abs(*it - g) < std::abs(best)) best = *it - g;
    offsets[static_cast<size_t>(n)] = best;
  }
  std::vector<double> near;
  for (double o : offsets)
    if (std::abs(o) < 1e8) near.push_back(o);
  const double latency = Median(near);
  r.latencyMs = latency * 1000.0 / kSampleRate;
  const double tol = toleranceMs * 0.001 * kSampleRate;
  for (int n = 0; n < r.beatsExpected; ++n) {
    double dev = std::abs(offsets[static_cast<size_t>(n)] - latency);
    if (dev <= tol) {
      ++r.beatsFound;
      r.worstOffsetMs = std::max(r.worstOffsetMs, dev * 1000.0 / kSampleRate);
    } else {
      r.missingBeats.push_back(n);
    }
  }

  // Accent: the low band's peak in the 60 ms after each beat.
  std::vector<float> low = LowBand(mono);
  double first = 0.0, others = 0.0;
  int nFirst = 0, nOthers = 0;
  for (int n = 0; n < r.beatsExpected; ++n) {
    auto a = static_cast<size_t>(BeatToSample(n, bpm));
    size_t b = std::min(low.size(), a + kSampleRate * 6 / 100);
    double peak = 0.0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, static_cast<double>(std::abs(low[i])));
    if (n % 4 == 0) {
      first += peak;
      ++nFirst;
    } else {
      others += peak;
      ++nOthers;
    }
  }
  if (nFirst > 0 && others > 0.0) r.accentRatio = (first / nFirst) / (others / nOthers);
  return r;
}

StemReport CheckKickStem(const std::vector<float>& stem, double bpm, int bars, int64_t maxLateSamples) {
  StemReport r;
  r.beatsExpected = bars * 4;
  std::vector<int64_t> onsets = DetectStemOnsets(stem);
  std::vector<bool> used(onsets.size(), false);
  double first = 0.0, others = 0.0;
  for (int n = 0; n < r.beatsExpected; ++n) {
    int64_t g = BeatToSample(n, bpm);
    auto it = std::lower_bound(onsets.begin(), onsets.end(), g);
    if (it == onsets.end() || *it - g > maxLateSamples) {
      r.missingBeats.push_back(n);
      continue;
    }
    used[static_cast<size_t>(it - onsets.begin())] = true;
    r.worstLateSamples = std::max(r.worstLateSamples, *it - g);
    int64_t end = std::min<int64_t>(static_cast<int64_t>(stem.size()), g + kSampleRate / 10);
    double peak = 0.0;
    for (int64_t i = g; i < end; ++i) peak = std::max(peak, static_cast<double>(std::abs(stem[static_cast<size_t>(i)])));
    (n % 4 == 0 ? first : others) += peak;
  }
  for (bool u : used) r.strayOnsets += u ? 0 : 1;
  int bars1 = r.beatsExpected / 4;
  if (others > 0.0 && bars1 > 0) r.accentRatio = (first / bars1) / (others / (r.beatsExpected - bars1));
  return r;
}

}  // namespace kvx::synth
