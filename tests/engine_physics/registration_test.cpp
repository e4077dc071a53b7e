// Colliders as designer data: placed by scene files, cloned like templates,
// with the fields the type registry knows by name.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/scene_file.h"
#include "engine/core/type_registry.h"
#include "engine/physics/register_types.h"
#include "physics_test_support.h"

namespace kvx::test {
namespace {

// The base constructor has built the world and its scene before the types are registered. The test
// framework makes a new fixture for each test, so RegisterPhysicsTypes runs repeatedly in one
// process and must tolerate that.
class Registered : public PhysicsTest {
protected:
    Registered() { RegisterPhysicsTypes(); }
};

TEST_F(Registered, the_registry_knows_each_collider_and_its_fields_and_makes_only_the_concrete_ones) {
    struct Case {
        const char* type;
        std::vector<const char*> fields;
    };
    const Case cases[] = {
        {"BoxCollider", {"center", "isTrigger", "size"}},
        {"SphereCollider", {"center", "isTrigger", "radius"}},
        {"CapsuleCollider", {"center", "isTrigger", "radius", "height", "direction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const TypeInfo* t = TypeRegistry::Get().Find(c.type);
        ASSERT_NE(t, nullptr);
        // Checks that the listed names exist; a further field on the type would not fail the test.
        for (const char* f : c.fields) EXPECT_NE(t->FindField(f), nullptr) << f;
        std::unique_ptr<Component> made = t->Create();
        // The cast gives null both for a failed Create and for a component that is no Collider, so
        // one check covers both.
        EXPECT_NE(dynamic_cast<Collider*>(made.get()), nullptr);
    }
    const TypeInfo* base = TypeRegistry::Get().Find("Collider");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Create(), nullptr) << "the base is abstract";
    // Comparing addresses shows that the second registration keeps the existing entry, so TypeInfo
    // pointers already held stay usable.
    const TypeInfo* before = TypeRegistry::Get().Find("BoxCollider");
    RegisterPhysicsTypes();
    EXPECT_EQ(TypeRegistry::Get().Find("BoxCollider"), before) << "registering twice is harmless";
}

// Off would reach both other colliders with its radius of 2, so it stays out of the results only
// because it is disabled.
const char* kLevel = R"({"name": "Level", "objects": [
  {"name": "Portal", "tag": "EndTrigger", "position": [0, 0, 10],
   "components": [{"type": "BoxCollider", "size": [3, 3, 1], "center": [0, 1.5, 0], "isTrigger": true}]},
  {"name": "Runner", "position": [0, 0, 9.7],
   "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "direction": 1, "center": [0, 0.9, 0]},
                  {"type": "ContactLog"}]},
  {"name": "Off", "position": [0, 0, 10],
   "components": [{"type": "SphereCollider", "enabled": false, "radius": 2}]}
]})";

TEST_F(Registered, colliders_from_a_scene_file_take_their_fields_and_meet_as_placed) {
    // The scene text names ContactLog, which belongs to the tests, so it has to be registered
    // before the load.
    TypeRegistry::Get().Register<ContactLog>("ContactLog");
    world.RegisterSceneBuilder("Level", [](Scene& s) {
        std::string error;
        return SceneFile::LoadInto(s, kLevel, "Level.json", &error);
    });
    ASSERT_NE(world.LoadScene("Level", LoadSceneMode::Additive), nullptr);
    SceneObject* runner = world.Find("Runner");
    ASSERT_NE(runner, nullptr);
    // The log pointer is no registered field, so the file cannot set it. It must be set before the
    // first step, because OnTriggerEnter dereferences it.
    runner->GetComponent<ContactLog>()->log = &log;

    auto* box = world.Find("Portal")->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    // Exact comparison works for 3, 1 and 1.5, which floats hold exactly; 0.3 and 1.8 below are
    // rounded and need the float comparison.
    EXPECT_EQ(box->size, glm::vec3(3, 3, 1));
    EXPECT_EQ(box->center, glm::vec3(0, 1.5f, 0));
    EXPECT_TRUE(box->isTrigger);
    auto* capsule = runner->GetComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->radius, 0.3f);
    EXPECT_FLOAT_EQ(capsule->height, 1.8f);
    EXPECT_FALSE(world.Find("Off")->GetComponent<SphereCollider>()->IsRegistered());
    EXPECT_EQ(PhysicsModule().ColliderCount(), 2u);

    // The portal's front face is at z 9.5; the capsule reaches to 10.0.
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Portal"}));
    // In a recorded pair, a is the trigger's side here and in the clone test below.
    EXPECT_TRUE(PhysicsModule().TriggerEnters()[0].a->Owner()->CompareTag("EndTrigger"));
}

TEST_F(Registered, a_clone_registers_by_itself_with_the_originals_shape) {
    SceneObject* original = Object("Shake", {0, 0, 0});
    AddSphere(original, 2.0f, true);
    SceneObject* copy = SceneFile::Clone(original, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* sphere = copy->GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    // Checked before any step: cloning alone has to register the collider.
    EXPECT_TRUE(sphere->IsRegistered());
    EXPECT_FLOAT_EQ(sphere->radius, 2.0f);
    EXPECT_TRUE(sphere->isTrigger);
    EXPECT_EQ(PhysicsModule().ColliderCount(), 2u);

    // Moving the copy away leaves the original's contacts alone.
    copy->GetTransform()->SetLocalPosition({50, 0, 0});
    // The runner spans x 51 to 52 and the moved copy 48 to 52, so they overlap, while the original
    // ends at 2.
    SceneObject* runner = Object("Runner", {51.5f, 0, 0});
    AddSphere(runner, 0.5f);
    Listen(runner);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Shake"}));
    // Original and copy share the name Shake, so the log cannot tell them apart; the pointer shows
    // that the copy was touched.
    EXPECT_EQ(PhysicsModule().TriggerEnters()[0].a.Get(), sphere);
}

} // namespace
} // namespace kvx::test
