// Helpers of the physics tests: a world with one loaded scene, collider
// builders and a component that records the trigger contacts it receives.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace kvx::test {

// Appends "Self<Other" to a shared log for every OnTriggerEnter it gets.
class ContactLog : public Component {
public:
    std::vector<std::string>* log = nullptr;
    static void RegisterType(TypeBuilder<ContactLog>&) {}
    void OnTriggerEnter(Collider* other) override {
        log->push_back(Owner()->Name() + "<" + (other ? other->Owner()->Name() : std::string("null")));
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    PhysicsTest() {
        world.time.fixedDeltaTime = kStep;   // one fixed step per frame of kStep
        scene = world.CreateScene("Physics");
    }

    PhysicsWorld& PhysicsModule() { return world.Module<PhysicsWorld>(); }

    // One frame with exactly one fixed step (and so one trigger pass).
    void Step() { world.Step(kStep, kStep); }

    // The contacts logged since the last call, and forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> out = std::move(log);
        log.clear();
        return out;
    }

    SceneObject* Object(const std::string& name, const glm::vec3& position) {
        SceneObject* o = scene->CreateObject(name);
        o->GetTransform()->SetLocalPosition(position);
        return o;
    }

    ContactLog* Listen(SceneObject* o) {
        auto* c = o->AddComponent<ContactLog>();
        c->log = &log;
        return c;
    }

    BoxCollider* AddBox(SceneObject* o, const glm::vec3& size, bool trigger = false) {
        auto* c = o->AddComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    SphereCollider* AddSphere(SceneObject* o, float radius, bool trigger = false) {
        auto* c = o->AddComponent<SphereCollider>();
        c->radius = radius;
        c->isTrigger = trigger;
        return c;
    }
    CapsuleCollider* AddCapsule(SceneObject* o, float radius, float height, int direction, bool trigger = false) {
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = radius;
        c->height = height;
        c->direction = direction;
        c->isTrigger = trigger;
        return c;
    }

    World world;
    Scene* scene = nullptr;
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

} // namespace kvx::test
