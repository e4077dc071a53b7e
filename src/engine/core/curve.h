// AnimationCurve: keyframes with tangents, evaluated as cubic Hermite
// segments, with clamp, loop or ping-pong outside the keys.
//
// JSON: {"keys": [[time, value, inTangent, outTangent], ...], "pre": "clamp", "post": "loop"}
// A key may also be [time, value] (flat tangents).
#pragma once

#include <vector>

namespace kvx {

enum class CurveWrap { Clamp = 0, Loop = 1, PingPong = 2 };

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

class AnimationCurve {
public:
    std::vector<Keyframe> keys;           // sorted by time
    CurveWrap preWrap = CurveWrap::Clamp;
    CurveWrap postWrap = CurveWrap::Clamp;

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float value);

    float Evaluate(float time) const;     // 0 for a curve without keys
    float Duration() const { return keys.empty() ? 0.0f : keys.back().time - keys.front().time; }
    void SortKeys();
};

} // namespace kvx
