// Scene sources: scenes made from files of another form when no builder and
// no scene file has the name.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "test_support.h"

namespace kvx::test {
namespace {

// A source that knows the names beginning with "Gen_" and builds one root
// object named after the scene; "Gen_Bad" fails with a reason.
class SceneSourceTest : public ::testing::Test {
protected:
    SceneSourceTest() {
        // Registration goes through the World class, not through this fixture's world, while the
        // build function holds a pointer to the fixture and counts in builds. The first function
        // answers by prefix alone.
        World::AddSceneSource("test", {[](const std::string& name) { return name.rfind("Gen_", 0) == 0; },
                                       [this](const std::string& name, Scene& scene, std::string* error) {
                                           ++builds;
                                           if (name == "Gen_Bad") {
                                               *error = "Gen_Bad.gen:3: no such thing";
                                               return false;
                                           }
                                           scene.CreateObject(name + "Root");
                                           return true;
                                       }});
    }
    // Must run before the fixture is gone: the registered function captured this, and a load in a
    // later test would otherwise call into a destroyed object.
    ~SceneSourceTest() override { World::RemoveSceneSource("test"); }

    World world;
    int builds = 0;
};

TEST_F(SceneSourceTest, a_scene_no_file_has_is_built_by_the_source_that_knows_its_name) {
    EXPECT_TRUE(world.SceneExists("Gen_Level"));
    EXPECT_FALSE(world.SceneExists("Other"));
    Scene* scene = world.LoadScene("Gen_Level", LoadSceneMode::Additive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->Name(), "Gen_Level");
    EXPECT_NE(world.Find("Gen_LevelRoot"), nullptr);
    // Still 1 after a SceneExists and a load of the same name, so asking for a name does not build
    // the scene.
    EXPECT_EQ(builds, 1);
}

TEST_F(SceneSourceTest, a_source_that_fails_gives_one_error_with_its_reason_and_loads_nothing) {
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Gen_Bad", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    // The text written through the error pointer reaches the log word for word. With the error
    // count above at 1, a second error for the reason is ruled out.
    EXPECT_EQ(log.Count("Gen_Bad.gen:3: no such thing"), 1u);
    EXPECT_EQ(world.SceneCount(), 0u);
}

TEST_F(SceneSourceTest, an_async_load_goes_through_the_source_too) {
    auto op = world.LoadSceneAsync("Gen_Async", LoadSceneMode::Additive);
    StepFrames(world, 3);
    ASSERT_TRUE(op->IsDone());
    EXPECT_NE(world.Find("Gen_AsyncRoot"), nullptr);
}

TEST_F(SceneSourceTest, a_scene_file_of_the_same_name_wins_over_the_source) {
    TempDir dir;
    dir.Write("Scenes/Gen_File.json", R"({"name": "Gen_File", "objects": [{"name": "FromFile"}]})");
    ScopedRoots roots({dir.path});
    ASSERT_NE(world.LoadScene("Gen_File", LoadSceneMode::Additive), nullptr);
    EXPECT_NE(world.Find("FromFile"), nullptr);
    EXPECT_EQ(world.Find("Gen_FileRoot"), nullptr);
    // The source would have accepted the prefix "Gen_", so a count of 0 shows that its build
    // function was not even tried.
    EXPECT_EQ(builds, 0);
}

TEST_F(SceneSourceTest, a_removed_source_knows_nothing_any_more) {
    // The fixture's destructor removes the same name again afterwards, so removal has to tolerate
    // a name that is already gone.
    World::RemoveSceneSource("test");
    EXPECT_FALSE(world.SceneExists("Gen_Level"));
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Gen_Level", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count("no scene of that name"), 1u);
}

} // namespace
} // namespace kvx::test
