// Helpers shared by the engine core tests: a call recorder, temp content
// folders and a frame stepper.
#pragma once

#include "support/temp_dir.h"
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/core/component.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace kvx::test {

// Every recorded call of the running test, "label.Call".
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// The calls recorded since the last Take, and forgets them.
inline std::vector<std::string> TakeCalls() {
    std::vector<std::string> out = std::move(Calls());
    Calls().clear();
    return out;
}

// Records every lifecycle call it gets, under its label.
class Recorder : public Component {
public:
    std::string label = "R";

    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }

    void Record(const char* what) const { Calls().push_back(label + "." + what); }
    static void RegisterType(TypeBuilder<Recorder>& t) { t.Field("label", &Recorder::label); }
};

// Records only the once-and-on-change calls; overrides no per-frame phase.
class QuietRecorder : public Component {
public:
    std::string label = "Q";
    void Awake() override { Calls().push_back(label + ".Awake"); }
    void OnEnable() override { Calls().push_back(label + ".OnEnable"); }
    void Start() override { Calls().push_back(label + ".Start"); }
    void OnDisable() override { Calls().push_back(label + ".OnDisable"); }
    void OnDestroy() override { Calls().push_back(label + ".OnDestroy"); }
    static void RegisterType(TypeBuilder<QuietRecorder>& t) { t.Field("label", &QuietRecorder::label); }
};

template <typename T>
T* AddLabelled(SceneObject* o, const std::string& label) {
    T* c = o->AddComponent<T>();
    c->label = label;
    return c;
}

// Adds a recorder that is labelled before it gets any call, so that Awake and
// OnEnable of an active object are recorded under the right name.
template <typename T>
T* AddRecorder(SceneObject* o, const std::string& label) {
    auto c = std::make_unique<T>();
    c->label = label;
    T* raw = c.get();
    o->AddComponent(std::move(c), CallbackMaskOf<T>());
    return raw;
}

constexpr float kFrame = 1.0f / 60.0f;

inline void StepFrames(World& w, int frames, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) w.Step(dt, dt);
}

// A temporary folder, removed with everything in it at the end of the test.
using test::TempDir;

// Points the resource roots at the given folders for one test, then back.
class ScopedRoots {
public:
    explicit ScopedRoots(std::vector<std::string> roots) : saved(Resources::Roots()) { Resources::SetRoots(std::move(roots)); }
    ~ScopedRoots() { Resources::SetRoots(saved); }
    ScopedRoots(const ScopedRoots&) = delete;
    ScopedRoots& operator=(const ScopedRoots&) = delete;

private:
    std::vector<std::string> saved;
};

// A fresh world with one loaded, empty scene and a cleared call record.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() { Calls().clear(); }
    World world;
    Scene* scene = world.CreateScene("Test");
};

} // namespace kvx::test
