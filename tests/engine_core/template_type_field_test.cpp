// A component field named "type" can be set through a template instance's
// "fields", where the component is named by the key and "type" is free.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "test_support.h"

namespace kvx::test {
namespace {

// Loads a scene holding an instance of a template and checks how the instance's "fields" entries
// reach its components, including a field whose name is also the key that names a component type.
// The fixture registers two component types and writes the template; each test then writes its own
// scene, loads it additively and reads the components back from the world.
class Pickup : public Component {
public:
    int type = 0;    // the field's name is "type", as designers know it
    int value = 1;
    static void RegisterType(TypeBuilder<Pickup>& t) { t.Field("type", &Pickup::type).Field("value", &Pickup::value); }
};

class Plain : public Component {
public:
    int value = 1;
    static void RegisterType(TypeBuilder<Plain>& t) { t.Field("value", &Plain::value); }
};

class TemplateTypeFieldTest : public WorldTest {
protected:
    TemplateTypeFieldTest() : roots({dir.path}) {
        TypeRegistry::Get().Register<Pickup>("TestPickup");
        TypeRegistry::Get().Register<Plain>("TestPlain");
        dir.Write("Templates/Gem.json",
                  R"({"name": "Gem", "components": [{"type": "TestPickup", "value": 5}, {"type": "TestPlain"}]})");
    }
    // Declared before roots, which is built from dir.path. Destruction runs the other way, so the
    // old resource roots are back before the folder goes.
    TempDir dir;
    ScopedRoots roots;
};

TEST_F(TemplateTypeFieldTest, an_instance_sets_a_field_named_type_and_keeps_the_template_values) {
    dir.Write("Scenes/Gems.json",
              R"({"objects": [{"template": "Gem", "name": "Crown", "fields": {"TestPickup": {"type": 1}}}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Gems", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    auto* p = world.Find("Crown")->GetComponent<Pickup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, 1);
    // 5 is the template's value, not the member default of 1.
    EXPECT_EQ(p->value, 5);
}

TEST_F(TemplateTypeFieldTest, a_type_key_for_a_component_without_such_a_field_is_ignored_as_before) {
    dir.Write("Scenes/Gems.json",
              R"({"objects": [{"template": "Gem", "name": "G", "fields": {"TestPlain": {"type": "TestPlain", "value": 3}}}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Gems", LoadSceneMode::Additive), nullptr);
    // Plain registers no "type" field, so the key is dropped without an error and the value beside
    // it still arrives.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(world.Find("G")->GetComponent<Plain>()->value, 3);
}

} // namespace
} // namespace kvx::test
