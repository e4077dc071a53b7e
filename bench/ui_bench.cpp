// A frame of a menu-sized UI: 101 elements (buttons with icons and labels,
// a grid of level dots, a row of mode toggles, a slider, filled images).
//
// Goals: the steady-state frame (event routing with a finger dragging the
// slider and taps on buttons, the UI pass with layout, drawing into Draw2D's
// buffers) allocates nothing: "allocs_per_frame" must read 0. A frame of this
// menu costs well under 0.5 ms of CPU, a small part of a 16 ms frame.
// No GL context: Draw2D fills its buffers and skips the GL upload.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_alloc.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/draw2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_types.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text/label.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"

namespace {

using namespace kvx;

SceneObject* Element(SceneObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
    SceneObject* o = parent->CreateChild(name);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
}

struct Menu {
    int elements = 0;
    int graphics = 0;
    Button* firstButton = nullptr;
    Slider* slider = nullptr;
};

// Builds the menu under a new canvas; returns counts.
Menu BuildMenu(Scene* scene) {
    Menu m;
    SceneObject* root = scene->CreateObject("Canvas");
    root->AddComponent<RectTransform>();
    Canvas* canvas = root->AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {1080, 1920};
    canvas->matchWidthOrHeight = 0.5f;
    SceneObject* es = scene->CreateObject("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<PointerInputModule>();

    auto count = [&m](SceneObject*, bool graphic) {
        ++m.elements;
        m.graphics += graphic ? 1 : 0;
    };
    SceneObject* bg = Element(root, "Background", {0, 0}, {1080, 1920});
    bg->AddComponent<Image>()->color = {0.1f, 0.1f, 0.2f, 1};
    count(bg, true);
    // 23 buttons with an icon and a label each: 69 elements.
    for (int i = 0; i < 23; ++i) {
        SceneObject* b = Element(root, "Button" + std::to_string(i), {-300.0f + 300.0f * float(i % 3), -800.0f + 90.0f * float(i / 3)},
                                 {260, 80});
        b->AddComponent<Image>();
        auto* button = b->AddComponent<Button>();
        if (!m.firstButton) m.firstButton = button;
        count(b, true);
        SceneObject* icon = Element(b, "Icon", {-100, 0}, {50, 50});
        icon->AddComponent<Image>();
        count(icon, true);
        SceneObject* text = Element(b, "Label", {30, 0}, {180, 60});
        auto* l = text->AddComponent<Label>();
        l->text = "BUTTON " + std::to_string(i);
        l->fontSize = 32;
        count(text, true);
    }
    // A grid of 12 level dots.
    SceneObject* dots = Element(root, "Dots", {0, 600}, {900, 200});
    auto* grid = dots->AddComponent<GridLayoutGroup>();
    grid->cellSize = {60, 60};
    grid->spacing = {10, 10};
    count(dots, false);
    for (int i = 0; i < 12; ++i) {
        SceneObject* d = Element(dots, "Dot" + std::to_string(i), {0, 0}, {60, 60});
        d->AddComponent<Image>();
        count(d, true);
    }
    // A row of 6 mode toggles with check marks.
    SceneObject* row = Element(root, "Modes", {0, 400}, {1000, 120});
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 8;
    count(row, false);
    auto* group = row->AddComponent<ToggleGroup>();
    for (int i = 0; i < 6; ++i) {
        SceneObject* t = Element(row, "Mode" + std::to_string(i), {0, 0}, {100, 100});
        t->AddComponent<Image>();
        SceneObject* check = Element(t, "Check", {0, 0}, {60, 60});
        auto* toggle = t->AddComponent<Toggle>();
        toggle->graphic = check->AddComponent<Image>();
        toggle->group = group;
        toggle->isOn = i == 0;
        count(t, true);
        count(check, true);
    }
    // A slider and three filled progress images.
    SceneObject* s = Element(root, "Volume", {0, 200}, {800, 40});
    s->AddComponent<Image>();
    SceneObject* fill = Element(s, "Fill", {0, 0}, {0, 0});
    fill->AddComponent<Image>();
    auto* slider = s->AddComponent<Slider>();
    slider->fillRect = fill->GetComponent<RectTransform>();
    m.slider = slider;
    count(s, true);
    count(fill, true);
    for (int i = 0; i < 3; ++i) {
        SceneObject* p = Element(root, "Progress" + std::to_string(i), {-300.0f + 300.0f * float(i), 0}, {200, 200});
        auto* img = p->AddComponent<Image>();
        img->type = ImageType::Filled;
        img->fillAmount = 0.3f * float(i + 1);
        count(p, true);
    }
    return m;
}

void BM_MenuFrame(benchmark::State& state) {
    RegisterUiTypes();
    World world;
    Scene* scene = world.CreateScene("Menu");
    Input& input = world.Module<Input>();
    input.SetScreenSize(1080, 1920);
    const Menu menu = BuildMenu(scene);
    Draw2D draw;
    Draw2DTarget target(draw);
    UiSystem& ui = UiSystem::Get();

    int frame = 0;
    auto step = [&] {
        const double t = world.time.realtimeSinceStartup;
        // A finger drags across the slider for 30 frames; every 45th frame a button is tapped.
        const int phase = frame % 60;
        const float x = 140.0f + 25.0f * float(phase);
        if (phase == 0) input.PointerDown(1, x, 760, t);
        else if (phase < 30) input.PointerMove(1, x, 760, t);
        else if (phase == 30) input.PointerUp(1, x, 760, t);
        if (frame % 45 == 0) {
            input.PointerDown(2, 240, 1760, t);
            input.PointerUp(2, 240, 1760, t);
        }
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
        draw.Begin(1080, 1920);
        ui.DrawOverlays(target, {1080, 1920});
        draw.End();
        ++frame;
    };
    for (int i = 0; i < 240; ++i) step();   // warm: buffers, glyphs, layouts

    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        kvx::bench::AllocationScope scope;
        step();
        allocations += scope.Count();
        ++frames;
    }
    state.counters["elements"] = menu.elements;
    state.counters["graphics_drawn"] = ui.LastDrawnGraphics();
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    // Proof that the frames routed something: clicks taken and the slider moved.
    state.counters["clicks"] = menu.firstButton->ClickCount();
    state.counters["slider_value"] = menu.slider->Value();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

// The UI pass and drawing alone, no routing: what an idle menu costs.
void BM_MenuDrawOnly(benchmark::State& state) {
    RegisterUiTypes();
    World world;
    Scene* scene = world.CreateScene("Menu");
    world.Module<Input>().SetScreenSize(1080, 1920);
    BuildMenu(scene);
    world.Step(1.0f / 60.0f, 1.0 / 60.0);
    Draw2D draw;
    Draw2DTarget target(draw);
    UiSystem& ui = UiSystem::Get();
    for (int i = 0; i < 10; ++i) {
        draw.Begin(1080, 1920);
        ui.DrawOverlays(target, {1080, 1920});
        draw.End();
    }
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        kvx::bench::AllocationScope scope;
        draw.Begin(1080, 1920);
        ui.DrawOverlays(target, {1080, 1920});
        draw.End();
        allocations += scope.Count();
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}
BENCHMARK(BM_MenuDrawOnly)->Unit(benchmark::kMicrosecond);

} // namespace
