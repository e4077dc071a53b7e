// Helpers shared by the animation tests: a world with one loaded scene, a
// component with fields and methods to animate, and inline controllers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/particle_system.h"
#include "engine/animation/register_types.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace kvx::test {

// Fields of every animatable kind and methods for animation events.
class Probe : public Component {
public:
    bool active = false;
    float alpha = 0.0f;
    int count = 0;
    double weight = 0.0;
    Color tint = Color::White();
    glm::vec3 offset{0.0f};
    std::string label;
    std::vector<std::string> calls;

    void PlaySound() { calls.push_back("PlaySound"); }
    void Hit(int n) { calls.push_back("Hit:" + std::to_string(n)); }
    void Say(std::string s) { calls.push_back("Say:" + s); }
    void Scale(float f) { calls.push_back("Scale:" + std::to_string(static_cast<int>(f * 10.0f))); }

    static void RegisterType(TypeBuilder<Probe>& t) {
        t.Field("active", &Probe::active);
        t.Field("alpha", &Probe::alpha);
        t.Field("count", &Probe::count);
        t.Field("weight", &Probe::weight);
        t.Field("tint", &Probe::tint);
        t.Field("offset", &Probe::offset);
        t.Field("label", &Probe::label);
        t.Method("PlaySound", &Probe::PlaySound);
        t.Method("Hit", &Probe::Hit);
        t.Method("Say", &Probe::Say);
        t.Method("Scale", &Probe::Scale);
    }
};

// A second component type on the same object that knows only one of the methods.
class Listener : public Component {
public:
    int sounds = 0;
    void PlaySound() { ++sounds; }
    static void RegisterType(TypeBuilder<Listener>& t) { t.Method("PlaySound", &Listener::PlaySound); }
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAnimationTypes();
        TypeRegistry::Get().Register<Probe>("Probe");
        TypeRegistry::Get().Register<Listener>("Listener");
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        scene = world.CreateScene("AnimationTest");
    }

    SceneObject* Make(const std::string& name) { return scene->CreateObject(name); }

    // A controller read from inline JSON, reported as "Animators/<name>".
    std::shared_ptr<const AnimatorController> Parse(const std::string& json, const std::string& name = "Inline") {
        return AnimatorController::Parse(json, name, "Animators/" + name, AnimationLibrary::Get());
    }

    // An object with a Probe and an Animator running the inline controller.
    Animator* MakeAnimated(const std::string& json, SceneObject** objectOut = nullptr, Probe** probeOut = nullptr) {
        SceneObject* o = Make("Animated");
        Probe* p = o->AddComponent<Probe>();
        Animator* a = o->AddComponent<Animator>();
        a->SetController(Parse(json));
        if (objectOut) *objectOut = o;
        if (probeOut) *probeOut = p;
        return a;
    }

    void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Step(dt, dt);
    }

    World world;
    Scene* scene = nullptr;
};

} // namespace kvx::test
