// Laying out a rich label.
//
// Goal: a 200-character label with size and colour tags and two inline
// sprites lays out (parse, shape, wrap, align, place) in well under 100 µs
// once its glyphs are in the atlas, so a screen that rebuilds a dozen
// labels on a language change stays inside one frame; "allocs/layout",
// heap allocations per layout once warm, must be 0. Best fit, which lays
// out several sizes before it places the one that fits, should stay under
// 300 µs for the same label.
//
// Measured (RelWithDebInfo, one core of the build machine): 34 µs and 0
// allocs per layout of 205 characters on 7 lines; best fit 202 µs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_alloc.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/text_layout.h"

namespace {

// Square sprites, as the generated sheet's are.
class Sprites : public kvx::InlineSpriteSource {
public:
    bool FindSprite(std::string_view name, kvx::InlineSprite* out) const override {
        if (name != "diamond" && name != "crown") return false;
        out->aspect = 1;
        out->pivotY = 0.183f;
        return true;
    }
};

// 200 characters of visible text between the tags.
const std::string& RichText() {
    static const std::string text =
        "<color=yellow><size=+6>Level 12</size></color> completed in 3<size=-20>h</size> 41<size=-20>min</size>\n"
        "<sprite name=diamond> 18/20 diamonds and <sprite name=crown> 2/3 crowns collected on the way. "
        "<color=#7fe8ffff>Retries:</color> 14, checkpoints used: 3, shields: 5. Keep swiping to the beat!"
        " Next up: level 13 at 128 BPM, in nightmare mode.";
    return text;
}

void BM_LayoutRichLabel(benchmark::State& state) {
    kvx::FontLibrary& fonts = kvx::FontLibrary::Shared();
    const kvx::FontChain& chain = fonts.Chain("DejaVu Sans");
    Sprites sprites;
    kvx::TextSettings settings;
    settings.fontSize = 32;
    settings.alignH = kvx::TextAlignH::Center;
    settings.alignV = kvx::TextAlignV::Middle;
    kvx::TextLayout layout;
    const glm::vec2 box{560, 400};
    // Warm: glyphs rasterised, buffers grown.
    for (int i = 0; i < 3; ++i) layout.Build(RichText(), settings, chain, fonts.Atlas(), &sprites, box);
    kvx::bench::AllocationScope allocs;
    for (auto _ : state) {
        layout.Build(RichText(), settings, chain, fonts.Atlas(), &sprites, box);
        benchmark::DoNotOptimize(layout.Quads().data());
    }
    state.counters["allocs/layout"] = double(allocs.Count()) / double(state.iterations());
    state.counters["quads"] = double(layout.Quads().size());
    state.counters["lines"] = double(layout.Lines().size());
}
BENCHMARK(BM_LayoutRichLabel)->Unit(benchmark::kMicrosecond);

// Best fit tries sizes until the text fits: a few layouts without rasterising.
void BM_LayoutRichLabelBestFit(benchmark::State& state) {
    kvx::FontLibrary& fonts = kvx::FontLibrary::Shared();
    const kvx::FontChain& chain = fonts.Chain("DejaVu Sans");
    Sprites sprites;
    kvx::TextSettings settings;
    settings.fontSize = 48;
    settings.bestFit = true;
    settings.minSize = 12;
    kvx::TextLayout layout;
    const glm::vec2 box{400, 200};
    for (int i = 0; i < 3; ++i) layout.Build(RichText(), settings, chain, fonts.Atlas(), &sprites, box);
    kvx::bench::AllocationScope allocs;
    for (auto _ : state) {
        layout.Build(RichText(), settings, chain, fonts.Atlas(), &sprites, box);
        benchmark::DoNotOptimize(layout.Quads().data());
    }
    state.counters["allocs/layout"] = double(allocs.Count()) / double(state.iterations());
    state.counters["size"] = layout.AppliedFontSize();
}
BENCHMARK(BM_LayoutRichLabelBestFit)->Unit(benchmark::kMicrosecond);

} // namespace
