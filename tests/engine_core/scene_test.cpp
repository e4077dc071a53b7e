// Scene loading and unloading, synchronous and spread over frames, the
// active scene, the scene that survives loads, and object queries.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using Strings = std::vector<std::string>;

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        // The call log is reached through a free function and outlives a fixture, so entries of an
        // earlier test have to go before this one records.
        Calls().clear();
        for (const char* name : {"Menu", "Level", "Background"}) {
            // The name is copied into a string for each builder, which runs long after the loop.
            // "Menu" gives an object MenuRoot whose recorder writes "Menu.Awake", "Menu.OnDestroy"
            // and so on.
            world.RegisterSceneBuilder(name, [n = std::string(name)](Scene& s) {
                AddRecorder<QuietRecorder>(s.CreateObject(n + "Root"), n);
                return true;
            });
        }
        world.sceneLoaded.Add([this](Scene* s, LoadSceneMode m) {
            loaded.push_back(s->Name() + (m == LoadSceneMode::Single ? ":single" : ":additive"));
        });
        world.sceneUnloaded.Add([this](Scene* s) { unloaded.push_back(s->Name()); });
    }

    // Lists the scenes in the world's own order, so comparisons also check that order; the scene
    // that survives loads is counted once it exists.
    Strings SceneNames() const {
        Strings names;
        for (size_t i = 0; i < world.SceneCount(); ++i) names.push_back(world.GetSceneAt(i)->Name());
        return names;
    }

    World world;
    Strings loaded, unloaded;
};

TEST_F(SceneTest, a_single_load_unloads_every_other_scene_but_the_one_that_survives_loads) {
    ASSERT_NE(world.LoadScene("Menu"), nullptr);
    ASSERT_NE(world.LoadScene("Background", LoadSceneMode::Additive), nullptr);
    SceneObject* keeper = world.ActiveScene()->CreateObject("Keeper");
    AddRecorder<QuietRecorder>(keeper, "Keeper");
    world.DontDestroyOnLoad(keeper);
    EXPECT_EQ(keeper->GetScene(), world.DontDestroyScene());
    EXPECT_TRUE(keeper->ActiveInHierarchy());
    // Drops the wake calls of the setup, so the next list holds just what the Single load causes.
    TakeCalls();

    Scene* level = world.LoadScene("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(SceneNames(), (Strings{"DontDestroyOnLoad", "Level"}));
    EXPECT_EQ(world.ActiveScene(), level);
    EXPECT_EQ(unloaded, (Strings{"Menu", "Background"}));
    EXPECT_EQ(loaded, (Strings{"Menu:single", "Background:additive", "Level:single"}));
    // The old scenes are torn down in the order they were loaded, before the new one wakes. Keeper
    // has a recorder too but adds no line, so the load neither disables nor destroys it.
    EXPECT_EQ(TakeCalls(), (Strings{"Menu.OnDisable", "Menu.OnDestroy", "Background.OnDisable", "Background.OnDestroy",
                                    "Level.Awake", "Level.OnEnable"}));
    EXPECT_EQ(world.Find("Keeper"), keeper);
    EXPECT_EQ(world.Find("MenuRoot"), nullptr);
}

TEST_F(SceneTest, an_additive_load_keeps_the_loaded_scenes_and_the_active_one) {
    Scene* menu = world.LoadScene("Menu");
    Scene* bg = world.LoadScene("Background", LoadSceneMode::Additive);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(SceneNames(), (Strings{"Menu", "Background"}));
    EXPECT_EQ(world.ActiveScene(), menu);
    EXPECT_EQ(world.GetSceneByName("Background"), bg);
    EXPECT_TRUE(bg->IsLoaded());
    EXPECT_TRUE(world.Find("BackgroundRoot")->ActiveInHierarchy());

    EXPECT_TRUE(world.SetActiveScene(bg));
    EXPECT_EQ(world.ActiveScene(), bg);
    EXPECT_FALSE(world.SetActiveScene(nullptr));
}

TEST_F(SceneTest, a_scene_that_cannot_be_built_loads_nothing_and_says_so) {
    world.RegisterSceneBuilder("Broken", [](Scene& s) {
        // An object exists already when the builder gives up, so the scene count of 0 below shows
        // that a half-built scene is dropped, not kept.
        s.CreateObject("Half");
        return false;
    });
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Broken"), nullptr);
    EXPECT_EQ(world.LoadScene("Nowhere"), nullptr);
    EXPECT_EQ(world.SceneCount(), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error, "scene 'Broken'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "scene 'Nowhere'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u) << "one line for each failed load";
    EXPECT_FALSE(world.SceneExists("Nowhere"));
    // A builder is registered under the name, and that is enough: existence does not promise that
    // the load will work.
    EXPECT_TRUE(world.SceneExists("Broken"));
}

TEST_F(SceneTest, an_async_load_progresses_over_frames_and_raises_loaded_once) {
    world.LoadScene("Menu");
    loaded.clear();
    auto op = world.LoadSceneAsync("Level", LoadSceneMode::Additive);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(world.GetSceneByName("Level"), nullptr);

    std::vector<float> progress{op->Progress()};
    int frames = 0;
    // The limit of 10 frames turns a load that does not finish into a failed assertion below
    // instead of an endless loop.
    while (!op->IsDone() && frames < 10) {
        EXPECT_EQ(world.Find("LevelRoot"), nullptr) << "objects are not live before the load is done";
        world.Step(kFrame, kFrame);
        progress.push_back(op->Progress());
        ++frames;
    }
    ASSERT_TRUE(op->IsDone());
    EXPECT_GE(frames, 2) << "the load is spread over frames";
    // Compares each reading with the one before, starting from the value taken before the first
    // step, so a frame without progress fails as well as a step back.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    ASSERT_NE(op->GetScene(), nullptr);
    EXPECT_EQ(op->GetScene()->Name(), "Level");
    EXPECT_TRUE(op->GetScene()->IsLoaded());
    EXPECT_EQ(loaded, (Strings{"Level:additive"}));
    EXPECT_EQ(world.ActiveScene()->Name(), "Menu");
    EXPECT_TRUE(world.Find("LevelRoot")->ActiveInHierarchy());

    StepFrames(world, 3);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(SceneTest, a_single_async_load_replaces_the_scenes_when_it_is_done) {
    world.LoadScene("Menu");
    auto op = world.LoadSceneAsync("Level");
    world.Step(kFrame, kFrame);
    EXPECT_NE(world.GetSceneByName("Menu"), nullptr) << "the old scene stays until the new one is ready";
    StepFrames(world, 4);
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(SceneNames(), (Strings{"Level"}));
    EXPECT_EQ(world.ActiveScene(), op->GetScene());
    EXPECT_EQ(unloaded, (Strings{"Menu"}));
}

TEST_F(SceneTest, an_async_load_of_a_missing_scene_ends_with_an_error_and_no_scene) {
    Log::Capture log;
    auto op = world.LoadSceneAsync("Nowhere");
    StepFrames(world, 4);
    // A failed load still has to reach done, or code waiting on the operation would wait for ever;
    // the null scene is what tells failure from success.
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(op->GetScene(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "scene 'Nowhere'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(loaded.empty());
}

// Unloads a scene when its Update runs.
class Unloader : public Component {
public:
    Scene* target = nullptr;
    std::shared_ptr<AsyncOperation> op;
    void Update() override {
        // Keeping the operation makes the request happen once; later frames just poll it.
        if (target && !op) op = World::Get().UnloadSceneAsync(target);
        if (op) Calls().push_back(op->IsDone() ? "done" : "pending");
    }
};

TEST_F(SceneTest, an_async_unload_completes_at_the_end_of_the_frame) {
    world.LoadScene("Menu");
    Scene* level = world.LoadScene("Level", LoadSceneMode::Additive);
    auto* u = world.Find("MenuRoot")->AddComponent<Unloader>();
    u->target = level;
    TakeCalls();

    world.Step(kFrame, kFrame);
    // The request is made in Update and still reads as pending there, so the target's objects are
    // not destroyed in the middle of the updates. Level's teardown comes after them, yet within
    // this one Step.
    EXPECT_EQ(TakeCalls(), (Strings{"Menu.Start", "Level.Start", "pending", "Level.OnDisable", "Level.OnDestroy"}));
    ASSERT_TRUE(u->op->IsDone());
    EXPECT_FLOAT_EQ(u->op->Progress(), 1.0f);
    EXPECT_EQ(unloaded, (Strings{"Level"}));
    EXPECT_EQ(world.GetSceneByName("Level"), nullptr);
    EXPECT_EQ(SceneNames(), (Strings{"Menu"}));

    // Unloading twice, or nothing, is done at once.
    EXPECT_TRUE(world.UnloadSceneAsync(nullptr)->IsDone());
}

TEST_F(SceneTest, unloading_the_active_scene_makes_another_loaded_scene_active) {
    Scene* menu = world.LoadScene("Menu");
    Scene* bg = world.LoadScene("Background", LoadSceneMode::Additive);
    // Makes sure the surviving scene exists, so that it is there as a candidate when another
    // active scene has to be chosen, and is the one left over at the end.
    world.DontDestroyScene();
    world.UnloadSceneAsync(menu);
    EXPECT_EQ(world.GetSceneByName("Menu"), nullptr) << "a scene being unloaded is not found by name";
    world.Step(kFrame, kFrame);
    EXPECT_EQ(world.ActiveScene(), bg);
    world.UnloadSceneAsync(bg);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(world.ActiveScene(), nullptr) << "the surviving scene is never the active one";
}

// Two empty types, one derived from the other, so that a query for the base can be seen to find
// the derived one too.
class Marker : public Component {};
class SpecialMarker : public Marker {};

TEST_F(SceneTest, find_objects_of_type_skips_inactive_objects_unless_asked) {
    Scene* s = world.CreateScene("S");
    SceneObject* a = s->CreateObject("A");
    Marker* m1 = a->AddComponent<Marker>();
    SceneObject* hidden = a->CreateChild("Hidden");
    hidden->SetActive(false);
    Marker* m2 = hidden->AddComponent<SpecialMarker>();
    Marker* m3 = world.CreateScene("T")->CreateObject("B")->AddComponent<Marker>();

    std::vector<Marker*> found;
    world.FindObjectsOfType(found);
    // m2 is left out because its own object is inactive, though the parent A is active. With
    // inactive objects included, the order is scene by scene as created and parent before child: S
    // gives m1 and m2, then T gives m3.
    EXPECT_EQ(found, (std::vector<Marker*>{m1, m3}));
    found.clear();
    world.FindObjectsOfType(found, true);
    EXPECT_EQ(found, (std::vector<Marker*>{m1, m2, m3}));

    EXPECT_EQ(world.FindObjectOfType<SpecialMarker>(), nullptr);
    EXPECT_EQ(world.FindObjectOfType<SpecialMarker>(true), m2);
    EXPECT_EQ(world.FindObjectOfType<Marker>(), m1);
}

TEST_F(SceneTest, objects_added_to_a_loaded_scene_are_live_at_once) {
    Scene* s = world.LoadScene("Menu");
    TakeCalls();
    AddRecorder<QuietRecorder>(s->CreateObject("Late"), "Late");
    SceneObject* child = world.Find("MenuRoot")->CreateChild("Child");
    AddRecorder<QuietRecorder>(child, "Child");
    // No frame is stepped in this test: Awake and OnEnable have run by the time the adding call
    // returns, because the scene is already loaded.
    EXPECT_EQ(TakeCalls(), (Strings{"Late.Awake", "Late.OnEnable", "Child.Awake", "Child.OnEnable"}));
}

TEST_F(SceneTest, a_scene_file_is_found_through_the_resource_roots) {
    TempDir dir;
    dir.Write("Scenes/FromFile.json", R"({"name": "FromFile", "objects": [
        {"name": "Root", "children": [{"name": "Kid", "position": [1, 2, 3]}]}]})");
    ScopedRoots roots({dir.path});
    EXPECT_TRUE(world.SceneExists("FromFile"));
    Scene* s = world.LoadScene("FromFile");
    ASSERT_NE(s, nullptr);
    // The path leads from a root to its child, and the z value checked below shows that the third
    // number of the position array ends up in z.
    SceneObject* kid = world.Find("Root/Kid");
    ASSERT_NE(kid, nullptr);
    EXPECT_TRUE(kid->ActiveInHierarchy());
    EXPECT_FLOAT_EQ(kid->GetTransform()->Position().z, 3.0f);
}

// Moves its object's root to the scene that survives loads as soon as it wakes.
class KeepAlive : public Component {
public:
    void Awake() override {
        Calls().push_back("Keep.Awake");
        World::Get().DontDestroyOnLoad(Owner());
    }
};

// The roots are Managers, Menu, Third and Fourth. When Managers leaves during its Awake, Menu
// slides from index 1 to index 0, and a plain loop going on to index 1 would wake Third and skip
// Menu. Fourth is at the same risk when Kept takes Third away.
TEST_F(SceneTest, a_root_that_moves_itself_out_of_the_scene_in_awake_does_not_skip_the_next_root) {
    world.RegisterSceneBuilder("Startup", [](Scene& s) {
        s.CreateObject("Managers")->AddComponent<KeepAlive>();
        AddRecorder<QuietRecorder>(s.CreateObject("Menu"), "Menu");
        SceneObject* third = s.CreateObject("Third");
        third->CreateChild("Kept")->AddComponent<KeepAlive>();   // moves its root, Third
        AddRecorder<QuietRecorder>(s.CreateObject("Fourth"), "Fourth");
        return true;
    });
    Scene* s = world.LoadScene("Startup");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TakeCalls(), (Strings{"Keep.Awake", "Menu.Awake", "Menu.OnEnable", "Keep.Awake", "Fourth.Awake",
                                    "Fourth.OnEnable"}));
    EXPECT_EQ(world.Find("Managers")->GetScene(), world.DontDestroyScene());
    EXPECT_EQ(world.Find("Third/Kept")->GetScene(), world.DontDestroyScene());
    EXPECT_TRUE(world.Find("Fourth")->ActiveInHierarchy());
    // Menu and Fourth are left: two of the four roots moved away, Third because its child asked
    // for it.
    EXPECT_EQ(s->Roots().size(), 2u);

    ASSERT_NE(world.LoadScene("Level"), nullptr);
    EXPECT_NE(world.Find("Managers"), nullptr) << "it survives the next load";
    EXPECT_EQ(world.Find("Menu"), nullptr);
}

// Loads another scene in Single mode from its Update, which unloads its own.
class LevelSwitch : public Component {
public:
    void Update() override {
        Calls().push_back("Switch.Update");
        // The load unloads the scene this component belongs to while its Update is still running,
        // so nothing of the object is used after the call.
        World::Get().LoadScene("Level");
    }
    void LateUpdate() override { Calls().push_back("Switch.LateUpdate"); }
    void OnDestroy() override { Calls().push_back("Switch.OnDestroy"); }
};

TEST_F(SceneTest, a_single_load_from_an_update_ends_the_old_scene_s_calls_that_frame) {
    Scene* menu = world.LoadScene("Menu");
    menu->CreateObject("Button")->AddComponent<LevelSwitch>();
    // The check on After.Update needs a recorder that logs Update, hence Recorder and not
    // QuietRecorder. It is added after Button, so its turn would come after the load.
    AddRecorder<Recorder>(menu->CreateObject("After"), "After");
    world.Step(kFrame, kFrame);
    Strings calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Switch.Update"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Switch.OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Switch.LateUpdate"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "After.Update"), 0) << "later components of the old scene stop";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "After.OnDestroy"), 1);
    EXPECT_EQ(SceneNames(), (Strings{"Level"}));
    world.Step(kFrame, kFrame);
    // Level was loaded in the middle of the previous frame; its Start comes with the next Step,
    // not in the frame of the load.
    EXPECT_EQ(TakeCalls(), (Strings{"Level.Start"}));
}

} // namespace
} // namespace kvx::test
