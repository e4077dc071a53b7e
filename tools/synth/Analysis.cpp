/*
 * Measures rendered audio in three ways: levels, timing against a beat grid, and how much the bars
 * of a song differ. For a mix, onsets are found in filtered bands and matched to the marked beats;
 * the typical delay of each band is then taken off before tempo and deviations are judged. For a
 * stem that holds just the marking hits, a plain threshold replaces the band detector and lateness
 * is counted in samples. Variety comes from one averaged spectrum per bar, compared pair by pair.
 * Nothing is kept between calls except the mutex that guards FFT planning.
 */
#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Dsp.h"

namespace kvx::synth {

namespace {

// Band onsets are reported as whole multiples of this hop, so their timing is no finer than 48
// samples.
constexpr int kHop = 48;      // 1 ms

// Two second-order low-passes in series fall at 24 dB per octave above 150 Hz. They also delay the
// signal a little, which is why CheckBeatGrid measures a delay for each band.
std::vector<float> LowBand(const std::vector<float>& mono) {
  std::vector<float> out(mono.size());
  Svf a, b;
  a.Set(150.0, 0.7071);
  b.Set(150.0, 0.7071);
  for (size_t i = 0; i < mono.size(); ++i) out[i] = static_cast<float>(b.Low(a.Low(mono[i])));
  return out;
}

// Passes roughly 2 to 8 kHz. Each Svf holds the state of one signal path, so the four stages need
// four filters, run in order for every sample.
std::vector<float> SnareBand(const std::vector<float>& mono) {
  std::vector<float> out(mono.size());
  Svf h1, h2, l1, l2;
  h1.Set(2000.0, 0.7071);
  h2.Set(2000.0, 0.7071);
  l1.Set(8000.0, 0.7071);
  l2.Set(8000.0, 0.7071);
  for (size_t i = 0; i < mono.size(); ++i) out[i] = static_cast<float>(l2.Low(l1.Low(h2.High(h1.High(mono[i])))));
  return out;
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The loudness of kicks on beat 1 against kicks on the other beats.
struct AccentTally {
  double first = 0.0, others = 0.0;
  int nFirst = 0, nOthers = 0;
  // Beats count from 0, so 0, 4, 8 open a bar of four. Each side keeps its own count, because the
  // ratio compares means and there are usually more kicks on one side than on the other.
  void Add(int beat, double peak) {
    if (beat % 4 == 0) {
      first += peak;
      ++nFirst;
    } else {
      others += peak;
      ++nOthers;
    }
  }
  // 0 when there are no kicks on one side.
  double Ratio() const {
    return nFirst > 0 && nOthers > 0 && others > 0.0 ? (first / nFirst) / (others / nOthers) : 0.0;
  }
};

}  // namespace

double LevelStats::PeakDb() const { return GainToDb(peak); }
double LevelStats::RmsDb() const { return GainToDb(rms); }

std::vector<float> MonoOf(const StereoBuffer& audio) {
  std::vector<float> m(audio.Frames());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (audio.left[i] + audio.right[i]);
  return m;
}

// Peak, clipping and squares run over both channels together, while DC is taken per channel and
// the larger kept. With the left at a constant 0.5 and the right silent, peak and DC are 0.5 and
// RMS is sqrt(0.25 / 2), about 0.354.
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
    // The sum is signed, so a wave centred on zero cancels out. The check avoids dividing by zero
    // on an empty channel.
    if (!ch->empty()) s.dc = std::max(s.dc, std::abs(sum / static_cast<double>(ch->size())));
  }
  if (audio.Frames() > 0) s.rms = std::sqrt(sq / (2.0 * static_cast<double>(audio.Frames())));
  return s;
}

// Returns onsets in ascending order, which the binary search in CheckBeatGrid relies on: accepted
// hops lie more than 50 apart, and an onset moves at most 6 hops later than its accepted hop.
std::vector<double> DetectOnsets(const std::vector<float>& mono, OnsetBand band, double riseDb) {
  std::vector<float> low = band == OnsetBand::kLow ? LowBand(mono) : SnareBand(mono);
  // Peak-hold envelope: instant attack, 30 ms release. Unlike the energy of
  // a short window it does not swing with the phase of a 50 Hz bass note.
  const double release = std::exp(-1.0 / (0.03 * kSampleRate));
  // Samples after the last whole hop are ignored. Input shorter than one hop gives no onsets, and
  // the loops that use hops - 1 are then never entered.
  const size_t hops = low.size() / kHop;
  std::vector<double> db(hops);
  double env = 0.0;
  for (size_t k = 0; k < hops; ++k) {
    for (size_t i = k * kHop; i < (k + 1) * kHop; ++i) env = std::max(static_cast<double>(std::abs(low[i])), env * release);
    // The small addend keeps the logarithm finite and puts silence at -120 dB, the same level
    // assumed before the first sample.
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
    // Looks at hop k and the six after it, cut short at the end of the audio. If the hop before k
    // is at -60 dB and the level reaches -20 dB two hops later, the climb is 40 dB.
    for (size_t j = k; j < std::min(hops, k + kAhead + 1); ++j) top[k] = std::max(top[k], db[j]);
    steep[k] = top[k] - (k >= 1 ? db[k - 1] : -120.0);  // silence before the start
  }
  std::vector<double> onsets;
  for (size_t k = 0; k < hops; ++k) {
    // The second test drops steep climbs that never get louder than -70 dB, such as faint residue
    // after silence.
    if (steep[k] < riseDb || top[k] < -70.0) continue;
    bool peak = true;
    // Equal climbs go to the earliest hop, so a plateau yields one onset and not several. The
    // start index is clamped because k is unsigned and would wrap below zero.
    for (size_t j = k >= kSpan ? k - kSpan : 0; j <= std::min(hops - 1, k + kSpan) && peak; ++j)
      if (steep[j] > steep[k] || (steep[j] == steep[k] && j < k)) peak = false;
    if (!peak) continue;
    // Out of silence every window up to the attack climbs as much; the
    // attack is the first hop that is actually above the level before it.
    const double before = k >= 1 ? db[k - 1] : -120.0;
    // Walks to the first hop at least half of riseDb above the earlier level. For silence broken
    // at hop 100 by a sound at full level there, hops 94 to 100 tie, 94 wins, and the walk ends at
    // 100: sample 4800.
    size_t at = k;
    while (at + 1 < hops && at < k + kAhead && db[at] < before + 0.5 * riseDb) ++at;
    onsets.push_back(static_cast<double>(at * kHop));
  }
  return onsets;
}

std::vector<int64_t> DetectStemOnsets(const std::vector<float>& stem, double threshold) {
  std::vector<int64_t> onsets;
  const int64_t quietNeeded = kSampleRate / 100;  // 10 ms of silence before a new hit
  // Starts as if silence had gone before, so a hit on sample 0 counts.
  int64_t quiet = quietNeeded;
  for (size_t i = 0; i < stem.size(); ++i) {
    if (std::abs(stem[i]) >= threshold) {
      if (quiet >= quietNeeded) onsets.push_back(static_cast<int64_t>(i));
      // One loud sample restarts the count, so the zero crossings inside a ringing hit do not look
      // like silence; it takes 480 quiet samples in a row to arm the next onset.
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

// An empty list of marks fails instead of passing for lack of missing beats. With fewer than eight
// matched beats the estimate stays 0, so a normal tempo fails too. Latency and accent do not
// affect the verdict.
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
    // Lists at most eight beats, to keep the report to one short line.
    for (size_t i = 0; i < missingBeats.size() && i < 8; ++i) s << " " << missingBeats[i];
    if (missingBeats.size() > 8) s << " ...";
  }
  return s.str();
}

// Works in passes over the marks: the nearest onset for each, the median delay per band, a line
// fit for the tempo, then the verdict per beat. The kind of a mark is used as an index into a
// two-entry array, so its values must stay 0 and 1.
BeatReport CheckBeatGrid(const StereoBuffer& audio, double bpm, const std::vector<BeatMark>& marks, double toleranceMs) {
  BeatReport r;
  const std::vector<float> mono = MonoOf(audio);
  bool anySnare = false;
  for (const BeatMark& m : marks) anySnare |= m.kind == BeatMark::Kind::kSnare;
  const std::vector<double> low = DetectOnsets(mono, OnsetBand::kLow);
  // The snare search runs only when some mark needs it, and accepts a smaller climb than the
  // default 6 dB.
  const std::vector<double> snare = anySnare ? DetectOnsets(mono, OnsetBand::kSnare, 4.5) : std::vector<double>{};
  r.beatsExpected = static_cast<int>(marks.size());
  std::vector<double> offsets(marks.size(), 1e9);
  for (size_t i = 0; i < marks.size(); ++i) {
    const std::vector<double>& onsets = marks[i].kind == BeatMark::Kind::kKick ? low : snare;
    double g = static_cast<double>(BeatToSample(marks[i].beat, bpm));
    // Searches 50 ms, or 2400 samples, either side. Beat 4 at 120 BPM sits at sample 96000, so
    // onsets from 93600 to 98400 qualify.
    auto it = std::lower_bound(onsets.begin(), onsets.end(), g - 0.05 * kSampleRate);
    // The huge value means that no onset was near; later passes test against 1e8 to leave such
    // marks out.
    double best = 1e9;
    for (; it != onsets.end() && *it <= g + 0.05 * kSampleRate; ++it)
      if (std::abs(*it - g) < std::abs(best)) best = *it - g;
    offsets[i] = best;
  }
  // Each band has its own delay (its filters'); deviations count from it.
  double latency[2] = {0.0, 0.0};
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<double> near;
    for (size_t i = 0; i < marks.size(); ++i)
      if (static_cast<int>(marks[i].kind) == kind && std::abs(offsets[i]) < 1e8) near.push_back(offsets[i]);
    // A median keeps a few wrongly matched onsets from shifting the delay. A kind without matches
    // gets 0.
    latency[kind] = Median(near);
  }
  r.latencyMs = latency[0] * 1000.0 / kSampleRate;
  // The tempo the marked beats keep: a least-squares line through the
  // onsets near them (each band's delay taken off) against their beat numbers.
  {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
      if (std::abs(offsets[i]) >= 1e8) continue;
      const double x = marks[i].beat;
      const double y = static_cast<double>(BeatToSample(marks[i].beat, bpm)) + offsets[i] -
                       latency[static_cast<int>(marks[i].kind)];
      sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
    }
    const double den = n * sxx - sx * sx;
    // The slope is in samples per beat: 24000 gives 60 * 48000 / 24000 = 120 BPM. The denominator
    // is zero when all marks share one beat number, and then no estimate is made.
    if (n >= 8 && den > 0.0) r.estimatedBpm = 60.0 * kSampleRate / ((n * sxy - sx * sy) / den);
  }
  // Vorbis smears the crack of a snare up to about 20 ms ahead of it (its
  // pre-echo is strongest high up), so a snare's onset may come that early.
  const double tol = toleranceMs * 0.001 * kSampleRate;
  for (size_t i = 0; i < marks.size(); ++i) {
    double dev = std::abs(offsets[i] - latency[static_cast<int>(marks[i].kind)]);
    // The default 12 ms is 576 samples, doubled to 1152 for a snare. An unmatched mark keeps its
    // huge offset and so lands among the missing beats.
    if (dev <= (marks[i].kind == BeatMark::Kind::kSnare ? 2.0 * tol : tol)) {
      ++r.beatsFound;
      r.worstOffsetMs = std::max(r.worstOffsetMs, dev * 1000.0 / kSampleRate);
    } else {
      r.missingBeats.push_back(marks[i].beat);
    }
  }

  // Accent: the low band's peak in the 60 ms after each kick on a beat.
  std::vector<float> lowBand = LowBand(mono);
  AccentTally accent;
  for (const BeatMark& m : marks) {
    if (m.kind != BeatMark::Kind::kKick) continue;
    auto a = static_cast<size_t>(BeatToSample(m.beat, bpm));
    size_t b = std::min(lowBand.size(), a + kSampleRate * 6 / 100);
    double peak = 0.0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, static_cast<double>(std::abs(lowBand[i])));
    accent.Add(m.beat, peak);
  }
  r.accentRatio = accent.Ratio();
  return r;
}

// Only an onset at or after the grid position can match. A hit that starts early therefore leaves
// its beat missing and, unless another mark claims it, also counts as stray.
StemReport CheckMarkStem(const std::vector<float>& stem, double bpm, const std::vector<BeatMark>& marks,
                         int64_t maxLateSamples) {
  StemReport r;
  r.beatsExpected = static_cast<int>(marks.size());
  std::vector<int64_t> onsets = DetectStemOnsets(stem);
  std::vector<bool> used(onsets.size(), false);
  AccentTally accent;
  for (const BeatMark& m : marks) {
    int64_t g = BeatToSample(m.beat, bpm);
    auto it = std::lower_bound(onsets.begin(), onsets.end(), g);
    if (it == onsets.end() || *it - g > maxLateSamples) {
      r.missingBeats.push_back(m.beat);
      continue;
    }
    // Flags the onset as claimed; whatever is still unflagged after the loop is a stray.
    used[static_cast<size_t>(it - onsets.begin())] = true;
    r.worstLateSamples = std::max(r.worstLateSamples, *it - g);
    if (m.kind != BeatMark::Kind::kKick) continue;
    // The peak is read over 100 ms from the grid position, cut at the end of the stem. Missing
    // beats never get here, so they do not lower the accent means.
    int64_t end = std::min<int64_t>(static_cast<int64_t>(stem.size()), g + kSampleRate / 10);
    double peak = 0.0;
    for (int64_t i = g; i < end; ++i) peak = std::max(peak, static_cast<double>(std::abs(stem[static_cast<size_t>(i)])));
    accent.Add(m.beat, peak);
  }
  for (bool u : used) r.strayOnsets += u ? 0 : 1;
  r.accentRatio = accent.Ratio();
  return r;
}

}  // namespace kvx::synth

#include <fftw3.h>

#include <mutex>

namespace kvx::synth {

namespace {
std::mutex& FftwPlanLock() {  // FFTW's planner is not thread-safe; its plans' execution is
  // Created once, on first use. Both making and destroying a plan must hold it.
  static std::mutex m;
  return m;
}
}  // namespace

// Removing each mean makes the result blind to an overall level difference, and the division makes
// it blind to scale: 1, 2, 3 against 2, 4, 6 gives 1, and against 3, 2, 1 gives -1. Extra entries
// of the longer spectrum are ignored.
double SpectrumCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0.0;
  double ma = 0.0, mb = 0.0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0.0, saa = 0.0, sbb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // A flat spectrum has no shape to correlate. Two flat ones count as equal (1), a flat one
  // against any other as unrelated (0).
  return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : (saa == sbb ? 1.0 : 0.0);
}

VarietyReport MeasureVariety(const StereoBuffer& audio, double bpm, int bars, double threshold) {
  VarietyReport r;
  r.bars = bars;
  r.threshold = threshold;
  constexpr int kSize = 4096, kHopSize = 2048;
  constexpr double kLowHz = 50.0, kHighHz = 16000.0;
  // log2(320) * 6 is about 49.9, so there are 49 bands. The clamp below puts the leftover at the
  // top into the last band, which runs from 12.8 to 16 kHz.
  const int bands = static_cast<int>(std::floor(std::log2(kHighHz / kLowHz) * 6.0));
  std::vector<int> bandOf(kSize / 2 + 1, -1);
  for (int k = 1; k <= kSize / 2; ++k) {
    // Bins are about 11.7 Hz apart. Bin 5, at 58.6 Hz, gives log2(58.6 / 50) * 6 = 1.37 and goes
    // to band 1.
    const double hz = static_cast<double>(k) * kSampleRate / kSize;
    if (hz < kLowHz || hz >= kHighHz) continue;
    bandOf[static_cast<size_t>(k)] = std::min(bands - 1, static_cast<int>(std::log2(hz / kLowHz) * 6.0));
  }
  const std::vector<float> mono = MonoOf(audio);
  float* in = fftwf_alloc_real(kSize);
  fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
  fftwf_plan plan;
  {
    std::lock_guard<std::mutex> lock(FftwPlanLock());
    plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_ESTIMATE);
  }
  std::vector<float> window(kSize);
  for (int i = 0; i < kSize; ++i) window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / kSize));
  std::vector<std::vector<double>> power(static_cast<size_t>(bars), std::vector<double>(static_cast<size_t>(bands), 0.0));
  std::vector<int> frames(static_cast<size_t>(bars), 0);
  for (size_t at = 0; at + kSize <= mono.size(); at += kHopSize) {
    // A frame belongs to the bar that holds its centre. At 120 BPM a bar is 96000 samples, so the
    // frame at 92160 (centre 94208) goes to bar 0 and the next one (centre 96256) to bar 1.
    const double centreBeat = static_cast<double>(at + kSize / 2) * bpm / (60.0 * kSampleRate);
    const int bar = static_cast<int>(centreBeat / 4.0);
    if (bar < 0 || bar >= bars) continue;
    for (int i = 0; i < kSize; ++i) in[i] = mono[at + static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
    fftwf_execute(plan);
    for (int k = 1; k <= kSize / 2; ++k) {
      const int b = bandOf[static_cast<size_t>(k)];
      if (b >= 0) power[static_cast<size_t>(bar)][static_cast<size_t>(b)] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
    ++frames[static_cast<size_t>(bar)];
  }
  {
    std::lock_guard<std::mutex> lock(FftwPlanLock());
    fftwf_destroy_plan(plan);
  }
  fftwf_free(in);
  fftwf_free(out);

  std::vector<std::vector<double>> db(static_cast<size_t>(bars), std::vector<double>(static_cast<size_t>(bands)));
  r.meanSpectrum.assign(static_cast<size_t>(bands), 0.0);
  std::vector<double> total(static_cast<size_t>(bands), 0.0);
  for (int bar = 0; bar < bars; ++bar)
    for (int b = 0; b < bands; ++b) {
      // Divides by the frame count so that bars with more frames do not look louder. A bar with no
      // frames stays at the -120 dB floor instead of dividing by zero.
      const double p = power[static_cast<size_t>(bar)][static_cast<size_t>(b)] / std::max(1, frames[static_cast<size_t>(bar)]);
      db[static_cast<size_t>(bar)][static_cast<size_t>(b)] = 10.0 * std::log10(p + 1e-12);
      total[static_cast<size_t>(b)] += p;
    }
  // Averages power first and converts afterwards, so loud bars weigh more than they would in a
  // mean of decibels.
  for (int b = 0; b < bands; ++b) r.meanSpectrum[static_cast<size_t>(b)] = 10.0 * std::log10(total[static_cast<size_t>(b)] / bars + 1e-12);
  for (auto& s : db)
    for (int b = 0; b < bands; ++b) s[static_cast<size_t>(b)] -= r.meanSpectrum[static_cast<size_t>(b)];
  for (int i = 0; i < bars; ++i) {
    // Starts at the lowest possible correlation, so a song of a single bar counts that bar as
    // distinct.
    double most = -1.0;
    for (int j = 0; j < bars; ++j)
      if (j != i) most = std::max(most, SpectrumCorrelation(db[static_cast<size_t>(i)], db[static_cast<size_t>(j)]));
    if (most < threshold) ++r.distinctBars;
  }
  return r;
}

}  // namespace kvx::synth
