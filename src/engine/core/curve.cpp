/*
 * Evaluates keyframe curves: the time is first wrapped into the key range, then a binary search
 * finds the two keys around it, and a cubic Hermite blend gives the value. The search needs keys
 * sorted by time, and building a curve does not sort them, so unordered keys need SortKeys before
 * Evaluate.
 */
#include "engine/core/curve.h"

#include <algorithm>
#include <cmath>

namespace kvx {

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Two keys at the same time would divide by zero, so they get flat tangents.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float value) { return AnimationCurve({{0.0f, value, 0.0f, 0.0f}}); }

void AnimationCurve::SortKeys() {
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

namespace {
float Wrap(float t, float start, float end, CurveWrap mode) {
    float len = end - start;
    if (len <= 0.0f) return start;
    switch (mode) {
        case CurveWrap::Clamp: return std::clamp(t, start, end);
        case CurveWrap::Loop: {
            // fmod keeps the sign of its input: with keys from 0 to 2, t = -0.5 gives -0.5, and
            // adding 2 gives 1.5.
            float u = std::fmod(t - start, len);
            if (u < 0.0f) u += len;
            return start + u;
        }
        case CurveWrap::PingPong: {
            float u = std::fmod(t - start, 2.0f * len);
            if (u < 0.0f) u += 2.0f * len;
            // The second half of the period runs backwards: with keys from 0 to 2, t = 3 gives 4 -
            // 3 = 1.
            return start + (u <= len ? u : 2.0f * len - u);
        }
    }
    return t;
}
} // namespace

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    if (keys.size() == 1) return keys[0].value;
    float start = keys.front().time, end = keys.back().time;
    if (t < start) t = Wrap(t, start, end, preWrap);
    if (t > end) t = Wrap(t, start, end, postWrap);
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    if (it == keys.begin()) return keys.front().value;
    if (it == keys.end()) return keys.back().value;
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    float dt = b.time - a.time;
    if (dt <= 0.0f) return b.value;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;   // stepped
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are slopes per unit of time, so dt scales them to the 0..1 range of s.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

} // namespace kvx
