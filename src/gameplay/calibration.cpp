/*
 * AddTap stores each tap as a signed distance from its nearest beat, and Compute filters and
 * averages the stored list afresh on each call, leaving it unchanged, so a result can be asked for
 * after any tap.
 */
#include "gameplay/calibration.h"

#include <algorithm>
#include <cmath>

namespace kvx {

namespace {

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    double m = v[mid];
    // nth_element leaves the smaller values before mid, so their maximum is the other middle
    // value: 10, 20, 30, 40 gives (30 + 20) / 2 = 25.
    if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid))) / 2.0;
    return m;
}

} // namespace

bool CalibrationMeasure::AddTap(double seconds) {
    if (beatSeconds <= 0.0) return false;
    const double beats = seconds / beatSeconds;
    const double nearest = std::round(beats);
    if (nearest < countInBeats) return false;
    offsetsMs.push_back((beats - nearest) * beatSeconds * 1000.0);
    return true;
}

CalibrationMeasure::Result CalibrationMeasure::Compute() const {
    Result r;
    r.taps = static_cast<int>(offsetsMs.size());
    if (offsetsMs.empty()) return r;
    const double median = Median(offsetsMs);
    std::vector<double> deviations;
    deviations.reserve(offsetsMs.size());
    for (double x : offsetsMs) deviations.push_back(std::fabs(x - median));
    const double limit = std::max(3.0 * 1.4826 * Median(deviations), minRejectMs);
    double sum = 0.0, sumSq = 0.0;
    for (double x : offsetsMs) {
        if (std::fabs(x - median) > limit) continue;
        ++r.kept;
        sum += x;
        sumSq += x * x;
    }
    if (r.kept == 0) return r;
    r.meanMs = sum / r.kept;
    // Clamped at zero because rounding can make the difference slightly negative, and its square
    // root would be NaN.
    r.spreadMs = r.kept > 1 ? std::sqrt(std::max(0.0, (sumSq - r.kept * r.meanMs * r.meanMs) / (r.kept - 1))) : 0.0;
    r.ready = r.kept >= kTapsNeeded;
    return r;
}

} // namespace kvx
