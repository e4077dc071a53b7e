// Gesture classification over the recorded strokes of the input tests.
//
// Goal: every stroke classified as recorded ("correct" equals "strokes"),
// at well under 1 us per stroke, so recognising a frame's touches is lost in
// the noise of a 16 ms frame. Also the input module's idle frame: applying
// an empty event queue must cost next to nothing and allocate nothing.
#include <benchmark/benchmark.h>

#include "../tests/engine_input/recorded_strokes.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

namespace {

bool Matches(const kvx::test::RecordedStroke& s, const kvx::test::Classified& c) {
    if (!s.expected) return c.gestures.empty();
    return c.gestures.size() == 1 && c.gestures[0].kind == s.expected->kind &&
           c.gestures[0].direction == s.expected->direction && c.beforeRelease == s.expected->beforeRelease;
}

void BM_ClassifyRecordedStrokes(benchmark::State& state) {
    const auto& strokes = kvx::test::RecordedStrokes();
    kvx::GestureRecognizer r;
    int correct = 0;
    for (auto _ : state) {
        correct = 0;
        for (const auto& s : strokes) {
            kvx::test::Classified c = kvx::test::Classify(r, s);
            correct += Matches(s, c);
            benchmark::DoNotOptimize(c.gestures.data());
        }
    }
    const double n = static_cast<double>(strokes.size());
    state.counters["strokes"] = n;
    state.counters["correct"] = correct;
    // Time per stroke, printed with an SI prefix ("130ns" is 0.13 us).
    state.counters["per_stroke"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClassifyRecordedStrokes)->Unit(benchmark::kMicrosecond);

// One frame of the input module with nothing to apply.
void BM_IdleInputFrame(benchmark::State& state) {
    kvx::World world;
    kvx::Input& input = world.Module<kvx::Input>();
    input.SetBindings(kvx::InputBindings::Defaults());
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        input.BeginFrame(t);
    }
}
BENCHMARK(BM_IdleInputFrame)->Unit(benchmark::kNanosecond);

// One frame carrying a key press or release and a touch sample.
void BM_BusyInputFrame(benchmark::State& state) {
    kvx::World world;
    kvx::Input& input = world.Module<kvx::Input>();
    input.SetBindings(kvx::InputBindings::Defaults());
    double t = 0;
    int frame = 0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        if (frame % 2 == 0) input.PressKey(kvx::Key::Left);
        else input.ReleaseKey(kvx::Key::Left);
        const int phase = frame % 20;
        if (phase == 0) input.PointerDown(1, 500, 900, t);
        else if (phase < 19) input.PointerMove(1, 500, 900.0f - phase * 3.0f, t);
        else input.PointerUp(1, 500, 840, t);
        input.BeginFrame(t);
        ++frame;
    }
}
BENCHMARK(BM_BusyInputFrame)->Unit(benchmark::kNanosecond);

} // namespace
