// The renderer drawing 2,000 meshes at 1280x720 off-screen (EGL, llvmpipe
// where there is no GPU), against the same draw list issued by a bare GL
// loop in the same run: same programs, same geometry, same order, the
// minimum state changes and no culling or sorting.
//
// Goal: our frame time at most 1.2 times the bare loop's
// ("ours_over_bare" on BM_Render2000Meshes_BareGL), 0 allocations per frame.
// Both sides end the frame with glFinish, so the time includes rasterising.
//
// BM_ImageEffects (below): what Bloom and ColorGrade add to that frame.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "bench_alloc.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/image_effects.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace {

using namespace kvx;

// At 40 shapes to a row this fills rows 0 to 49 of the block, and 2,000 / 4 gives each of the four
// meshes 500 shapes. Both render benchmarks carry the figure in their names.
constexpr int kMeshes = 2000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Creates the context on the first call and hands out the same pointer afterwards. The flag is set
// before the attempt, so a failure is printed once and not tried again; later calls return null,
// and each benchmark checks for that and skips itself.
RenderContext* Context() {
    static std::unique_ptr<RenderContext> ctx;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        ctx = CreateOffscreenContext(kWidth, kHeight, &error);
        if (!ctx) std::fprintf(stderr, "render bench: %s\n", error.c_str());
    }
    return ctx.get();
}

// 2,000 lit shapes of four meshes and eight materials in a block in front of the camera.
struct BenchScene {
    World world;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<MeshRenderer*> renderers;

    // Hands Context() to the renderer, so it must run only after a caller has found that context
    // to be non-null. The camera, shapes and lighting set here are also read by the bare loop,
    // which keeps the two draw lists alike.
    BenchScene() {
        // The repository's content folder.
        Resources::SetRoots({KVX_BENCH_CONTENT_DIR});
        scene = world.CreateScene("Bench");
        world.Module<Renderer>().SetContext(Context());
        world.Module<Renderer>().lighting.fogMode = FogMode::Linear;
        SceneObject* cam = scene->CreateObject("Camera");
        cam->GetTransform()->SetLocalPosition({0, 22, -32});
        cam->GetTransform()->SetLocalEulerAngles({28, 0, 0});
        camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        // The farthest shapes sit at x = ±23.4, z = 75.5, about 112 units from the camera, so the
        // far plane at 300 cuts none of them off.
        camera->farClip = 300.0f;
        meshes = {Mesh::Box(), Mesh::BevelledBox(glm::vec3(1.0f), 0.15f, 2), Mesh::Cylinder(0.5f, 1.0f, 16),
                  Mesh::Sphere(0.5f, 16, 12)};
        // The materials differ only in _Color: red runs from 0.3 to 0.86 and blue from 0.9 down to
        // 0.34. They share one shader, which is why the bare loop can bind a single program for
        // the whole frame.
        for (int i = 0; i < 8; ++i) {
            auto m = Material::Make("Kovalux/World");
            m->SetColor("_Color", Color(0.3f + 0.08f * float(i), 0.5f, 0.9f - 0.08f * float(i)));
            m->SetColor("_RimColor", Color(1, 1, 1, 0.3f));
            materials.push_back(m);
        }
        for (int i = 0; i < kMeshes; ++i) {
            SceneObject* o = scene->CreateObject("Shape");
            // Shape 41 gets column 1, row 1 and so lands at x = (1 - 19.5) * 1.2 = -22.2, z = 3.5.
            // Subtracting 19.5 centres the 40 columns on x = 0.
            const int col = i % 40, row = i / 40;
            o->GetTransform()->SetLocalPosition({(float(col) - 19.5f) * 1.2f, 0.0f, float(row) * 1.5f + 2.0f});
            o->GetTransform()->SetLocalScale(glm::vec3(0.8f));
            auto* r = o->AddComponent<MeshRenderer>();
            // The mesh changes with every shape and the material with every fourth: shape 37 takes
            // mesh 1 and material 9 % 8 = 1. The bare loop recomputes both indices from the
            // position in renderers, so the formulas and the order of that list must stay in step
            // with it.
            r->SetMesh(meshes[size_t(i % 4)]);
            r->SetSharedMaterial(materials[size_t((i / 4) % 8)]);
            renderers.push_back(r);
        }
    }
};

// Built on first use and shared by the benchmarks here, so whatever one of them changes in the
// scene is still there for the next. Call it only after Context() has returned a context.
BenchScene& SharedScene() {
    static BenchScene* s = new BenchScene();   // lives for the run, with the context
    return *s;
}

// Mean frame time of the latest BM_Render2000Meshes_Ours run, read by the bare loop for its ratio.
// Zero means that benchmark has not run, for example because a filter left it out.
double gOursMs = 0.0;

void BM_Render2000Meshes_Ours(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    BenchScene& s = SharedScene();
    Renderer& r = s.world.Module<Renderer>();
    // These frames are drawn untimed so that work done only on first use stays out of the mean and
    // the allocation count.
    for (int i = 0; i < 3; ++i) {
        r.RenderFrame();
        glFinish();
    }
    uint64_t allocs = 0;
    double totalMs = 0.0, cpuMs = 0.0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        const auto t0 = std::chrono::steady_clock::now();
        r.RenderFrame();
        // Waits until the drawing is complete; without it the clock would stop once the commands
        // were handed over.
        glFinish();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        allocs += scope.Count();
        cpuMs += r.Stats().cpuMs;
    }
    // The mean comes from the clock readings around each frame, not from the library's own timer,
    // so the bookkeeping between frames is left out.
    gOursMs = totalMs / double(state.iterations());
    state.counters["frame_ms"] = gOursMs;
    state.counters["submit_ms"] = cpuMs / double(state.iterations());   // culling, sorting and GL calls, before the finish
    // The statistics are those of the last frame; nothing in the scene moves, so they stand for
    // the others too.
    state.counters["draw_calls"] = double(r.Stats().drawCalls);
    state.counters["triangles"] = double(r.Stats().triangles);
    state.counters["visible"] = double(r.Stats().visibleRenderers);
    state.counters["allocs_per_frame"] = double(allocs) / double(state.iterations());
}
// Must stay registered ahead of the bare loop, which needs gOursMs filled in before it can report
// the ratio.
BENCHMARK(BM_Render2000Meshes_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The bare loop: its own buffers, the engine's compiled program, the draw
// order the engine would use (opaque, nearest first) computed once.
void BM_Render2000Meshes_BareGL(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    BenchScene& s = SharedScene();
    const GLuint program = Shader::Find("Kovalux/World")->NativeProgram();

    struct RawMesh {
        GLuint vao, vbo, ibo;
        GLsizei count;
    };
    std::vector<RawMesh> raw;
    for (const auto& m : s.meshes) {
        RawMesh r{};
        glGenVertexArrays(1, &r.vao);
        glGenBuffers(1, &r.vbo);
        glGenBuffers(1, &r.ibo);
        // The vertex array has to be bound first: it records the index buffer binding and the
        // attribute pointers made below, so a draw later needs only this one bind.
        glBindVertexArray(r.vao);
        glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m->Vertices().size() * sizeof(Vertex)), m->Vertices().data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ibo);
        // Four bytes an index, matching the GL_UNSIGNED_INT passed to glDrawElements.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m->Indices().size() * 4), m->Indices().data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Locations 0 to 3 carry position, normal, uv and colour, and must agree with the inputs
        // of the engine's program. Each pointer also captures the vertex buffer bound at this
        // moment.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
        r.count = GLsizei(m->Indices().size());
        raw.push_back(r);
    }
    glBindVertexArray(0);
    // A uniform the program does not use yields -1, and GL silently ignores values set at that
    // location.
    auto loc = [&](const char* n) { return glGetUniformLocation(program, n); };
    const GLint uModel = loc("kvx_ObjectToWorld"), uVP = loc("kvx_MatrixVP"), uCam = loc("kvx_CameraPos");
    const GLint uColor = loc("_Color"), uRim = loc("_RimColor"), uFogParams = loc("_FogParams"), uFogColor = loc("_FogColor");
    const GLint uLightDir = loc("_LightDir"), uLightColor = loc("_LightColor"), uAmbient = loc("_AmbientColor");
    const GLint uTex = loc("_MainTex");
    const GLuint white = Texture::Builtin("white")->NativeHandle();

    struct Draw {
        int mesh, material;
        glm::mat4 model;
        float distance;
    };
    std::vector<Draw> draws;
    const glm::vec3 camPos = s.camera->GetTransform()->Position();
    for (size_t i = 0; i < s.renderers.size(); ++i) {
        const glm::mat4& m = s.renderers[i]->GetTransform()->LocalToWorld();
        // Column 3 of the model matrix is the shape's world position, so the distance is measured
        // to its origin. Matrix and distance are taken once, which holds only while the shapes and
        // the camera stay still.
        draws.push_back({int(i % 4), int((i / 4) % 8), m, glm::length(glm::vec3(m[3]) - camPos)});
    }
    // Nearest first lets the depth test reject hidden pixels before they are shaded. Mirrored
    // columns such as 19 and 20 (x = -0.6 and 0.6) are equally far away, and their relative order
    // is unspecified.
    std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.distance < b.distance; });
    const glm::mat4 vp = s.camera->ViewProjectionMatrix();
    const SceneLighting& l = s.world.Module<Renderer>().lighting;
    const glm::vec3 lightDir = glm::normalize(l.lightDirection);

    // Sets the state it depends on anew in each frame, as the renderer has used the same context
    // before it.
    auto frame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, Context()->ScreenFramebuffer());
        glViewport(0, 0, kWidth, kHeight);
        // glClear obeys the depth mask, so depth writes must be on before the clear or old depths
        // would remain.
        glDepthMask(GL_TRUE);
        glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        // Front faces are wound clockwise here, the opposite of GL's default; with the default,
        // culling would drop the sides facing the camera.
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);
        glUseProgram(program);
        glUniformMatrix4fv(uVP, 1, GL_FALSE, glm::value_ptr(vp));
        glUniform3fv(uCam, 1, glm::value_ptr(camPos));
        glUniform4f(uLightDir, lightDir.x, lightDir.y, lightDir.z, 0.0f);
        // Passes four floats starting at r, so this relies on Color keeping its r, g, b and a next
        // to each other in that order.
        glUniform4fv(uLightColor, 1, &l.lightColor.r);
        glUniform4fv(uAmbient, 1, &l.ambientColor.r);
        glUniform4fv(uFogColor, 1, &l.fogColor.r);
        glUniform4f(uFogParams, l.fogDensity, l.fogStart, l.fogEnd, float(int(l.fogMode)));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        glUniform1i(uTex, 0);
        // No index is -1, so the first draw always sets both its material and its mesh. After
        // that, a state change is issued only where neighbouring draws differ.
        int lastMesh = -1, lastMaterial = -1;
        for (const Draw& d : draws) {
            if (d.material != lastMaterial) {
                const Material& m = *s.materials[size_t(d.material)];
                const Color c = m.GetColor("_Color"), rim = m.GetColor("_RimColor");
                glUniform4fv(uColor, 1, &c.r);
                glUniform4fv(uRim, 1, &rim.r);
                lastMaterial = d.material;
            }
            if (d.mesh != lastMesh) {
                glBindVertexArray(raw[size_t(d.mesh)].vao);
                lastMesh = d.mesh;
            }
            glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(d.model));
            // The null pointer is a byte offset of 0 into the index buffer recorded in the bound
            // vertex array.
            glDrawElements(GL_TRIANGLES, raw[size_t(d.mesh)].count, GL_UNSIGNED_INT, nullptr);
        }
        glFinish();
    };
    for (int i = 0; i < 3; ++i) frame();
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double bareMs = totalMs / double(state.iterations());
    state.counters["frame_ms"] = bareMs;
    state.counters["draw_calls"] = double(draws.size());
    // A ratio of 1.2 means 12 ms for the renderer against 10 ms here. It is left out when there is
    // no renderer figure to divide.
    if (gOursMs > 0.0) state.counters["ours_over_bare"] = gOursMs / bareMs;
    for (auto& r : raw) {
        glDeleteVertexArrays(1, &r.vao);
        glDeleteBuffers(1, &r.vbo);
        glDeleteBuffers(1, &r.ibo);
    }
    Context()->InvalidateStateCache();   // the renderer's view of GL state is stale now
}
BENCHMARK(BM_Render2000Meshes_BareGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// BM_ImageEffects: the cost of the camera's image effects at 1280x720, on the
// 2,000-mesh scene above, measured in one run: windows of 40 frames with no
// effect, Bloom, ColorGrade and both, taken in turn (5 rounds). "<name>_ms" is
// the mean frame, "<name>_extra_ms" its difference to the frame without
// effects, "<name>_allocs" heap allocations per frame (goal 0).
void BM_ImageEffects(benchmark::State& state) {
    if (!Context()) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    BenchScene& s = SharedScene();
    Renderer& r = s.world.Module<Renderer>();
    // The effects go onto the shared scene's camera, so they must be destroyed after the loop or
    // they would add to the frames of any later benchmark.
    auto* bloom = s.camera->Owner()->AddComponent<Bloom>();
    auto* grade = s.camera->Owner()->AddComponent<ColorGrade>();
    grade->saturation = 1.1f;
    struct Config {
        const char* name;
        bool bloom, grade;
    };
    // The entry without effects must stay first, since index 0 is the baseline for the
    // differences, and kConfigs must equal the number of entries.
    const Config configs[] = {{"none", false, false}, {"bloom", true, false}, {"grade", false, true}, {"both", true, true}};
    constexpr int kConfigs = 4, kWindow = 40;
    double ms[kConfigs] = {};
    uint64_t allocs[kConfigs] = {};
    int frames[kConfigs] = {};
    for (auto _ : state) {
        // Each iteration visits all four configurations, so a slow change in the machine's speed
        // falls on all of them rather than on one.
        for (int c = 0; c < kConfigs; ++c) {
            bloom->SetEnabled(configs[c].bloom);
            grade->SetEnabled(configs[c].grade);
            // Lets the frame settle after the effects are switched, outside the window's time and
            // allocation count.
            for (int i = 0; i < 3; ++i) {
                r.RenderFrame();
                glFinish();
            }
            for (int i = 0; i < kWindow; ++i) {
                bench::AllocationScope scope;
                const auto t0 = std::chrono::steady_clock::now();
                r.RenderFrame();
                glFinish();
                ms[c] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                allocs[c] += scope.Count();
                ++frames[c];
            }
        }
    }
    s.world.DestroyImmediate(bloom);
    s.world.DestroyImmediate(grade);
    const double none = ms[0] / double(frames[0]);
    for (int c = 0; c < kConfigs; ++c) {
        const double mean = ms[c] / double(frames[c]);
        state.counters[std::string(configs[c].name) + "_ms"] = mean;
        // The difference of two measured means, so noise can push it slightly below zero for a
        // cheap effect.
        if (c > 0) state.counters[std::string(configs[c].name) + "_extra_ms"] = mean - none;
        state.counters[std::string(configs[c].name) + "_allocs"] = double(allocs[c]) / double(frames[c]);
    }
}
// One iteration is a whole round of 4 * (3 + 40) = 172 frames, so the library's own time is per
// round; the counters hold the per-frame figures, each averaged over 5 * 40 = 200 frames.
BENCHMARK(BM_ImageEffects)->Iterations(5)->Unit(benchmark::kMillisecond);
