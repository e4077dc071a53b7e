// Scene files: bad files and bad parts of files, references by path,
// templates with overrides, and cloning a subtree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/transform.h"
#include "test_types.h"

namespace kvx::test {
namespace {

using Strings = std::vector<std::string>;

// Gives the tests a temporary directory as content root, so a scene or template a test writes
// there can be loaded by its bare name. The world and the default scene come from the base class.
// Tests that need no files hand JSON text straight to SceneFile instead.
class SceneFileTest : public WorldTest {
protected:
    // The types are registered before a test body runs, because the JSON names its components by
    // registered type name and an unregistered name is an error.
    SceneFileTest() : roots({dir.path}) { RegisterTestTypes(); }
    TempDir dir;
    // Must stay declared after dir: members are built in declaration order, and this one is built
    // from dir.path. It is also destroyed first, while the directory object still exists.
    ScopedRoots roots;
};

// The closing brace after "components": [ is the 32nd character of the third line, counting lines
// and columns from 1 and including the two leading spaces.
TEST_F(SceneFileTest, a_syntax_error_gives_one_error_with_file_line_and_column_and_loads_nothing) {
    dir.Write("Scenes/Typo.json",
              "{\"objects\": [\n"
              "  {\"name\": \"A\"},\n"
              "  {\"name\": \"B\", \"components\": [}\n"
              "]}\n");
    // The capture has to exist before the load whose messages it counts.
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Typo", LoadSceneMode::Additive), nullptr);
    // An ASSERT, because the next line indexes the first captured line and must not run on an
    // empty list.
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    const std::string& line = log.Lines()[0];
    EXPECT_NE(line.find("Typo.json"), std::string::npos) << line;
    EXPECT_NE(line.find("line 3, column 32"), std::string::npos) << line;
    // Object A is well formed and stands before the error, yet it must not appear: the text is
    // parsed as a whole before any object is made.
    EXPECT_EQ(world.Find("A"), nullptr);
    EXPECT_EQ(world.GetSceneByName("Typo"), nullptr);
}

// Calls the parser directly, with no world or file. Text that ends too early is reported one past
// its last character, so the five characters of "[1, 2" give column 6 and empty text gives column
// 1.
TEST(SceneFileParse, the_line_and_column_point_at_the_offending_character) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"{\"a\": }", "line 1, column 7"},
        {"{\n\"a\": 1,\n\n   x\n}", "line 4, column 4"},
        {"[1, 2", "line 1, column 6"},
        {"", "line 1, column 1"},
    };
    for (const Case& c : cases) {
        Json out;
        std::string error;
        EXPECT_FALSE(SceneFile::ParseJson(c.text, out, &error));
        // rfind with start 0 can match only at the beginning, so this is a prefix test: the
        // message must open with the position, and the wording after it is free.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << "'" << c.text << "' gave: " << error;
    }
}

// The text is valid JSON, so this refusal comes from the missing "objects" key and not from the
// parser. The file name passed in is just a label for messages; nothing is read from disk.
TEST_F(SceneFileTest, a_file_without_an_object_list_is_refused) {
    Scene s("S");
    std::string error;
    EXPECT_FALSE(SceneFile::LoadInto(s, R"({"name": "x"})", "empty.json", &error));
    EXPECT_NE(error.find("empty.json"), std::string::npos);
    EXPECT_TRUE(s.Roots().empty());
}

// Covers the tolerant side of loading: an unknown component type or field costs one error naming
// the full object path, and loading still returns true with everything around it in place.
TEST_F(SceneFileTest, unknown_components_and_fields_are_reported_once_each_and_skipped) {
    const char* text = R"({"objects": [
      {"name": "Root", "children": [
        {"name": "Mid", "components": [
          {"type": "Teleporter", "range": 4},
          {"type": "Everything", "count": 3, "colour": "red", "text": "still read"},
          {"type": "Target", "value": 2}]}]},
      {"name": "Next", "components": [{"type": "Target", "value": 5}]}]})";
    Scene s("S");
    Log::Capture log;
    std::string error;
    ASSERT_TRUE(SceneFile::LoadInto(s, text, "mixed.json", &error)) << error;
    // The total of 2 together with the two exact messages below proves that nothing else was
    // reported, for example no extra error for the "range" field of the skipped Teleporter.
    ASSERT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error, "mixed.json: object 'Root/Mid', component 'Teleporter': unknown component type"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "mixed.json: object 'Root/Mid', component 'Everything', field 'colour': unknown field"),
              1u);
    // Mid keeps the known fields of the component with the bad field, and also the component
    // listed after the unknown one.
    SceneObject* mid = s.Find("Root/Mid");
    ASSERT_NE(mid, nullptr);
    Everything* e = mid->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 3);
    EXPECT_EQ(e->text, "still read");
    ASSERT_NE(mid->GetComponent<Target>(), nullptr);
    EXPECT_EQ(mid->GetComponent<Target>()->value, 2);
    EXPECT_EQ(s.Find("Next")->GetComponent<Target>()->value, 5);
}

// A layer may be given by name or by number: "UI" becomes 5 and 9 is taken as it is. The key
// "comment" is accepted silently, while another unknown key such as "colour" is an error.
TEST_F(SceneFileTest, object_keys_set_flags_and_the_transform) {
    const char* text = R"({"objects": [
      {"name": "P", "tag": "Player", "layer": "UI", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "comment": "ignored", "children": [{"name": "Off", "active": false, "layer": 9}]},
      {"name": "Bad", "layer": "Nonexistent", "colour": 1}]})";
    Scene s("S");
    Log::Capture log;
    std::string error;
    ASSERT_TRUE(SceneFile::LoadInto(s, text, "keys.json", &error)) << error;
    SceneObject* p = s.Find("P");
    EXPECT_EQ(p->Tag(), "Player");
    EXPECT_EQ(p->Layer(), 5);
    EXPECT_EQ(p->GetTransform()->LocalPosition(), glm::vec3(1, 2, 3));
    // A turn of 90 degrees about y brings the forward axis onto +x. The rotation goes through
    // floating-point trigonometry, hence a tolerance here and exact comparison for position and
    // scale.
    EXPECT_NEAR(p->GetTransform()->Forward().x, 1.0f, 1e-5f);
    EXPECT_EQ(p->GetTransform()->LocalScale(), glm::vec3(2.0f));
    SceneObject* off = s.Find("P/Off");
    EXPECT_FALSE(off->ActiveSelf());
    EXPECT_EQ(off->Layer(), 9);
    // Both errors belong to 'Bad', so the ignored "comment" on P added none.
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'Bad': unknown layer"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'Bad': unknown key 'colour'"), 1u);
}

// The new scene is separate from the fixture's world, which lets the test tell the two lookups
// apart: "A" and "B" exist only in the file, "Outside/Deep" only in the loaded scene. A reference
// may be a plain string or an object with a "path".
TEST_F(SceneFileTest, references_find_objects_of_the_file_and_then_of_the_loaded_scenes) {
    SceneObject* outside = scene->CreateObject("Outside");
    outside->CreateChild("Deep");
    const char* text = R"({"objects": [
      {"name": "A", "components": [{"type": "Everything",
        "other": "B/Kid", "others": ["Outside/Deep", "A", {"path": "B"}]}]},
      {"name": "B", "children": [{"name": "Kid"}]}]})";
    Scene s("S");
    std::string error;
    ASSERT_TRUE(SceneFile::LoadInto(s, text, "refs.json", &error)) << error;
    Everything* e = s.Find("A")->GetComponent<Everything>();
    EXPECT_EQ(e->other.Get(), s.Find("B/Kid")) << "a reference may point at a later object of the file";
    ASSERT_EQ(e->others.size(), 3u);
    // Looked up through the world and not through s, since no object of the file has this path.
    EXPECT_EQ(e->others[0].Get(), world.Find("Outside/Deep"));
    EXPECT_EQ(e->others[1].Get(), s.Find("A"));
    EXPECT_EQ(e->others[2].Get(), s.Find("B"));
}

// Loads two recorders that differ in "enabled". The disabled one still gets Awake but neither
// OnEnable nor a place in the update list.
TEST_F(SceneFileTest, a_loaded_file_scene_goes_live_with_its_data_in_place) {
    dir.Write("Scenes/Live.json", R"({"objects": [
      {"name": "R", "components": [{"type": "Recorder", "label": "R"}, {"type": "Recorder", "label": "Off", "enabled": false}]}]})");
    ASSERT_NE(world.LoadScene("Live", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(TakeCalls(), (Strings{"R.Awake", "R.OnEnable", "Off.Awake"})) << "fields are set before Awake";
    // Two recorders were loaded, and the one entry is the enabled one.
    EXPECT_EQ(world.UpdateListSize(), 1u);
}

// Pair holds two components that both fit the field's type, with values 1 and 2. A bare path picks
// the first of them, and "component" picks by type name. A name that is not registered and a
// registered type the object lacks each leave the reference null, with a different error.
TEST_F(SceneFileTest, a_component_reference_may_name_which_component_of_the_object_it_means) {
    dir.Write("Scenes/Pick.json", R"({"objects": [
      {"name": "Pair", "components": [{"type": "Target", "value": 1}, {"type": "SpecialTarget", "value": 2}]},
      {"name": "First", "components": [{"type": "Everything", "target": "Pair"}]},
      {"name": "Named", "components": [{"type": "Everything", "target": {"path": "Pair", "component": "SpecialTarget"}}]},
      {"name": "Unknown", "components": [{"type": "Everything", "target": {"path": "Pair", "component": "Nope"}}]},
      {"name": "Absent", "components": [{"type": "Everything", "target": {"path": "First", "component": "Target"}}]}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Pick", LoadSceneMode::Additive), nullptr);
    SceneObject* pair = world.Find("Pair");
    EXPECT_EQ(world.Find("First")->GetComponent<Everything>()->target->value, 1) << "unnamed: the first of the field's type";
    EXPECT_EQ(world.Find("Named")->GetComponent<Everything>()->target.Get(), pair->GetComponent<SpecialTarget>());
    EXPECT_EQ(world.Find("Unknown")->GetComponent<Everything>()->target.Get(), nullptr);
    EXPECT_EQ(world.Find("Absent")->GetComponent<Everything>()->target.Get(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "unknown component type 'Nope'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "the object has no component 'Target' of the field's type"), 1u);

    // A clone keeps pointing at the same component, inside the copy and outside it.
    SceneObject* holder = world.Find("Named");
    // Moving Pair below the holder puts the referenced component inside the subtree about to be
    // cloned, so the reference has to be remapped to the copy.
    pair->GetTransform()->SetParent(holder->GetTransform());
    SceneObject* copy = SceneFile::Clone(holder, nullptr);
    ASSERT_NE(copy, nullptr);
    // Searched from the copy's own transform, because the world now holds two objects called Pair.
    SceneObject* copiedPair = copy->GetTransform()->Find("Pair")->Owner();
    EXPECT_EQ(copy->GetComponent<Everything>()->target.Get(), copiedPair->GetComponent<SpecialTarget>());
    // The opposite case: this clone does not contain Pair. Its target is set by hand to the second
    // matching component and must survive another cloning unchanged. Keeping just the object's
    // path would fall back to the first match, the one with value 1.
    SceneObject* outside = SceneFile::Clone(world.Find("First"), nullptr);
    Everything* named = holder->GetComponent<Everything>();
    named->target = pair->GetComponent<SpecialTarget>();
    outside->GetComponent<Everything>()->target = named->target;
    SceneObject* again = SceneFile::Clone(outside, nullptr);
    EXPECT_EQ(again->GetComponent<Everything>()->target.Get(), pair->GetComponent<SpecialTarget>());
}

// Templates ------------------------------------------------------------------

const char* kEnemyTemplate = R"({"object": {
  "name": "Enemy", "tag": "Enemy",
  "components": [{"type": "Everything", "count": 1, "text": "base", "other": "Enemy/Muzzle",
                  "others": ["Enemy", "Enemy/Muzzle"]}],
  "children": [{"name": "Muzzle", "position": [0, 0, 1]}]}})";

// The instance replaces name and position and, through "fields" keyed by component type, single
// fields of a component. What it leaves out, such as the tag, the text and the Muzzle child, comes
// from the template.
TEST_F(SceneFileTest, a_template_instance_takes_its_overrides_and_keeps_the_rest) {
    dir.Write("Templates/Enemy.json", kEnemyTemplate);
    dir.Write("Scenes/Arena.json", R"({"objects": [
      {"template": "Enemy", "name": "Boss", "position": [5, 0, 0], "active": true,
       "fields": {"Everything": {"count": 99, "target": "Special"}}},
      {"name": "Special", "components": [{"type": "SpecialTarget"}]}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Arena", LoadSceneMode::Additive), nullptr);
    // The message prints the first captured line on failure; the empty check is needed because the
    // message operand may be evaluated with no lines captured.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    SceneObject* boss = world.Find("Boss");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->Tag(), "Enemy");
    EXPECT_EQ(boss->GetTransform()->Position(), glm::vec3(5, 0, 0));
    Everything* e = boss->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 99);
    EXPECT_EQ(e->text, "base");
    // An override can refer to an object outside the template, even one that comes later in the
    // scene file.
    EXPECT_EQ(e->target.Get(), world.Find("Special")->GetComponent<SpecialTarget>());
    // The child's offset is kept relative to the overridden root: (5, 0, 0) plus (0, 0, 1) gives
    // (5, 0, 1).
    EXPECT_EQ(world.Find("Boss/Muzzle")->GetTransform()->Position(), glm::vec3(5, 0, 1));
}

// The template writes its inner references with its own root name, as in "Enemy/Muzzle". They must
// resolve in instances that are renamed, nested or both, so the path is taken within the instance
// and not looked up by the final scene names. The template itself may be named with or without the
// "Templates/" folder.
TEST_F(SceneFileTest, references_inside_a_template_point_into_each_instance) {
    dir.Write("Templates/Enemy.json", kEnemyTemplate);
    dir.Write("Scenes/Pack.json", R"({"objects": [
      {"template": "Enemy", "name": "First"},
      {"name": "Group", "children": [{"template": "Templates/Enemy"}, {"template": "Enemy", "name": "Third"}]}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Pack", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    for (const char* path : {"First", "Group/Enemy", "Group/Third"}) {
        SCOPED_TRACE(path);
        SceneObject* root = world.Find(path);
        ASSERT_NE(root, nullptr);
        Everything* e = root->GetComponent<Everything>();
        ASSERT_NE(e, nullptr);
        // Comparing with this root's own child catches a reference that landed in one of the other
        // two instances.
        EXPECT_EQ(e->other.Get(), root->FindChild("Muzzle"));
        ASSERT_EQ(e->others.size(), 2u);
        EXPECT_EQ(e->others[0].Get(), root);
        EXPECT_EQ(e->others[1].Get(), root->FindChild("Muzzle"));
    }
}

// Both instances keep the name "Enemy" under one parent, so a lookup by scene path could not tell
// them apart; each must still refer to its own Muzzle.
TEST_F(SceneFileTest, a_template_is_instantiated_at_run_time_under_a_parent) {
    dir.Write("Templates/Enemy.json", kEnemyTemplate);
    world.Find("Enemy");   // none yet
    SceneObject* parent = scene->CreateObject("Spawner");
    SceneObject* a = SceneFile::InstantiateTemplate("Enemy", parent->GetTransform());
    SceneObject* b = SceneFile::InstantiateTemplate("Enemy", parent->GetTransform());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Parent(), parent);
    EXPECT_TRUE(a->ActiveInHierarchy());
    EXPECT_EQ(a->GetComponent<Everything>()->other.Get(), a->FindChild("Muzzle"));
    EXPECT_EQ(b->GetComponent<Everything>()->other.Get(), b->FindChild("Muzzle"));

    // Without a parent, the scene argument decides where the instance goes, and it becomes a root
    // there.
    SceneObject* root = SceneFile::InstantiateTemplate("Enemy", nullptr, scene);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetScene(), scene);
    EXPECT_EQ(root->Parent(), nullptr);
}

// One scene collects eight separate mistakes: one each for Missing, Broken, F, Nameless, G and H,
// and two for E. A template that cannot be loaded gives no instance, but bad overrides are skipped
// and the instance stays.
TEST_F(SceneFileTest, template_errors_name_the_place_once) {
    dir.Write("Templates/Enemy.json", kEnemyTemplate);
    dir.Write("Templates/Broken.json", "{\"object\": {\"name\": \"X\",}}");
    dir.Write("Templates/Faulty.json", R"({"name": "Inner", "components": [{"type": "Target", "worth": 3}]})");
    dir.Write("Scenes/Errors.json", R"({"objects": [
      {"template": "Missing"},
      {"template": "Broken"},
      {"template": "Enemy", "name": "E", "fields": {"Target": {"value": 1}, "Everything": {"bogus": 1}}},
      {"name": "Holder", "children": [{"template": "Faulty", "name": "F"}]},
      {"template": null, "name": "Nameless"},
      {"template": "Enemy", "name": "G", "fields": {"Everything": 5}},
      {"template": "Enemy", "name": "H", "children": [{"name": "Lost"}]},
      {"name": "Fine"}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Errors", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "template 'Missing' not found"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "Broken.json: line 1"), 1u);
    // One for the component the template does not have and one for the unknown field.
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'E'"), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error, "no component 'Target'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "field 'bogus'"), 1u);
    // An error inside a template names the instance's place and the template's own.
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'Holder/F': "), 1u);
    // This and the check above match the same log line, which is why F adds one to the total and
    // not two.
    EXPECT_EQ(log.Count(LogLevel::Error, "Faulty.json: object 'Inner', component 'Target', field 'worth'"), 1u);
    // A null "template" still marks the entry as an instance; it is not treated as a plain object.
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'Nameless': a template instance needs the template's name"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'G': the fields of Everything must be an object"), 1u);
    EXPECT_NE(world.Find("G"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "object 'H': unknown key 'children' for a template instance"), 1u);
    // The refused "children" key is dropped, while the child that the template itself brings is
    // still created.
    EXPECT_NE(world.Find("H/Muzzle"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 8u) << "one line per problem";
    EXPECT_NE(world.Find("Fine"), nullptr);
    EXPECT_NE(world.Find("E/Muzzle"), nullptr);
}

// Covers direct recursion and a cycle through two templates. A depth limit ends both, so the
// objects down to the limit are created and one error is logged where each chain is cut.
TEST_F(SceneFileTest, a_template_that_places_itself_is_stopped_with_one_error) {
    dir.Write("Templates/Mirror.json", R"({"name": "Mirror", "children": [{"template": "Mirror"}]})");
    dir.Write("Templates/Ping.json", R"({"name": "Ping", "children": [{"template": "Pong"}]})");
    dir.Write("Templates/Pong.json", R"({"name": "Pong", "children": [{"template": "Ping"}]})");
    dir.Write("Scenes/Loop.json", R"({"objects": [{"template": "Mirror"}, {"template": "Ping"}, {"name": "After"}]})");
    Log::Capture log;
    ASSERT_NE(world.LoadScene("Loop", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "template 'Mirror' is nested more than 16 templates deep"), 1u);
    // One error for Mirror and one for the Ping and Pong cycle; the check leaves open which of
    // those two is named.
    EXPECT_EQ(log.Count(LogLevel::Error, "is nested more than 16 templates deep"), 2u);
    EXPECT_NE(world.Find("Mirror/Mirror"), nullptr) << "the levels above the cut still load";
    // The entry after both loops still loads, so a cut chain does not abort the file.
    EXPECT_NE(world.Find("After"), nullptr);
}

// Cloning --------------------------------------------------------------------

TEST_F(SceneFileTest, a_clone_remaps_references_inside_the_subtree_and_keeps_outside_ones) {
    // The subtree has references to its own root, to each child, to an object outside and to
    // nothing, so that one clone covers every case of the remapping.
    SceneObject* outside = scene->CreateObject("Outside");
    SpecialTarget* outsideTarget = outside->AddComponent<SpecialTarget>();
    SceneObject* root = scene->CreateObject("Root");
    root->GetTransform()->SetLocalPosition({1, 2, 3});
    SceneObject* first = root->CreateChild("Dup");
    SceneObject* second = root->CreateChild("Dup");   // same name: the clone must not mix them up
    second->SetActive(false);
    second->SetTag("Second");
    Target* innerTarget = second->AddComponent<Target>();
    innerTarget->value = 4;
    Everything* e = root->AddComponent<Everything>();
    e->count = 12;
    // A curve and a nested list check that compound values are copied too; the straight line from
    // (0, 0) to (1, 1) must give 0.5 at 0.5.
    e->curve = AnimationCurve::Linear(0, 0, 1, 1);
    e->stats.marks = {7, 8};
    e->other = second;
    e->target = outsideTarget;
    e->others = {Ref<SceneObject>(root), Ref<SceneObject>(first), Ref<SceneObject>(outside), Ref<SceneObject>()};
    Everything* inner = first->AddComponent<Everything>();
    // A reference between siblings: its owner is the first Dup and its target sits on the second.
    inner->target = innerTarget;

    SceneObject* copy = SceneFile::Clone(root, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, root);
    EXPECT_EQ(copy->GetScene(), scene);
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), glm::vec3(1, 2, 3));
    ASSERT_EQ(copy->Children().size(), 2u);
    // The children are taken by index, as their shared name cannot identify them; the copy must
    // keep their order.
    SceneObject* copyFirst = copy->Children()[0].get();
    SceneObject* copySecond = copy->Children()[1].get();
    EXPECT_FALSE(copySecond->ActiveSelf());
    EXPECT_EQ(copySecond->Tag(), "Second");

    Everything* ce = copy->GetComponent<Everything>();
    ASSERT_NE(ce, nullptr);
    EXPECT_NE(ce, e);
    EXPECT_EQ(ce->count, 12);
    EXPECT_FLOAT_EQ(ce->curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(ce->stats.marks, (std::vector<int>{7, 8}));
    // Resolving by name would find the first Dup, so this fails unless the remapping goes by
    // position in the tree.
    EXPECT_EQ(ce->other.Get(), copySecond);
    EXPECT_EQ(ce->target.Get(), outsideTarget) << "outside the subtree: the same object";
    ASSERT_EQ(ce->others.size(), 4u);
    EXPECT_EQ(ce->others[0].Get(), copy);
    EXPECT_EQ(ce->others[1].Get(), copyFirst);
    EXPECT_EQ(ce->others[2].Get(), outside);
    EXPECT_FALSE(ce->others[3]);
    Everything* ci = copyFirst->GetComponent<Everything>();
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->target.Get(), copySecond->GetComponent<Target>());
    EXPECT_EQ(copySecond->GetComponent<Target>()->value, 4);

    // The original is untouched.
    EXPECT_EQ(e->other.Get(), second);
    // Remapping must write to the copy alone; the source's references still point at the source's
    // objects.
    EXPECT_EQ(inner->target.Get(), innerTarget);
}

// The copy takes over the inactive flag, so it stays silent until it is activated; then Awake and
// OnEnable run at once, without a world step.
TEST_F(SceneFileTest, a_clone_under_a_parent_is_live_at_once) {
    SceneObject* original = scene->CreateObject("Original");
    // Deactivated before the recorder is added, so the original has logged no calls of its own
    // when the list is checked for being empty.
    original->SetActive(false);
    AddRecorder<QuietRecorder>(original, "Q");
    SceneObject* parent = scene->CreateObject("Parent");
    SceneObject* copy = SceneFile::Clone(original, parent->GetTransform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), parent);
    EXPECT_TRUE(TakeCalls().empty()) << "an inactive original gives an inactive copy";
    copy->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"Q.Awake", "Q.OnEnable"}));
    EXPECT_FALSE(original->ActiveSelf());
}

// The source is owned by the unique_ptr and belongs to no scene, so there is no scene to inherit
// and the active one is used. A lookup in the world therefore finds the copy and not the source.
TEST_F(SceneFileTest, a_clone_of_an_object_outside_any_scene_goes_to_the_active_scene) {
    auto stored = std::make_unique<SceneObject>("Stored");
    stored->AddComponent<Everything>()->count = 5;
    SceneObject* copy = SceneFile::Clone(stored.get(), nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(world.Find("Stored"), copy);
    EXPECT_EQ(copy->GetScene(), world.ActiveScene());
    EXPECT_TRUE(copy->ActiveInHierarchy());
    EXPECT_EQ(copy->GetComponent<Everything>()->count, 5);

    // Clone takes no world argument, and the expected failure means it looks in the world made
    // last. This has to stay below the checks that rely on the fixture's world.
    World none;   // a world without scenes has nowhere to put it
    Log::Capture log;
    EXPECT_EQ(SceneFile::Clone(stored.get(), nullptr), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "no scene"), 1u);
}

// Fixes the JSON form for a subtree: a reference to an object inside it is written as a "$clone"
// entry with child indices, not as a name path, which keeps children of equal name distinct.
TEST_F(SceneFileTest, serialize_writes_the_clone_form_of_a_subtree) {
    SceneObject* root = scene->CreateObject("Root");
    SceneObject* kid = root->CreateChild("Kid");
    Everything* e = root->AddComponent<Everything>();
    e->mood = Mood::Angry;
    e->other = kid;
    Json out;
    SceneFile::Serialize(root, out);
    EXPECT_EQ(out["name"], "Root");
    // The transform is not listed among the components, so the one added here is the single entry.
    ASSERT_EQ(out["components"].size(), 1u);
    const Json& c = out["components"][0];
    EXPECT_EQ(c["type"], "Everything");
    EXPECT_EQ(c["mood"], "Angry") << "enums are written by name";
    // Kid is the root's first child, which gives the index list [0].
    EXPECT_EQ(c["other"], Json({{"$clone", {0}}}));
    EXPECT_EQ(out["children"][0]["name"], "Kid");
}

} // namespace
} // namespace kvx::test
