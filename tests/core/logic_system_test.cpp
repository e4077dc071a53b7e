// The manager loop: LogicSystem calls every manager's phases in list order,
// and every Initialize before any Startup.
#include "core/logic_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "support/fresh_managers.h"

namespace kvx {
namespace {

using Strings = std::vector<std::string>;

// One log for the whole binary, because the scene loader creates the components and the tests hold
// no pointers to them. Its order is the order of the calls, across managers and bystander alike.
Strings& Calls() {
    static Strings calls;
    return calls;
}

// Returns the calls made since the previous Take. The explicit clear matters because a moved-from
// vector has no guaranteed contents.
Strings Take() {
    Strings out = std::move(Calls());
    Calls().clear();
    return out;
}

// Records every phase it is given, under its label.
class RecordingManager : public Manager {
public:
    // Filled from the "label" key in the scene text through the field registered below, so entries
    // from several managers can be told apart.
    std::string label;
    void Initialize() override { Calls().push_back(label + ".Initialize"); }
    void Startup() override { Calls().push_back(label + ".Startup"); }
    void FixedTick() override { Calls().push_back(label + ".FixedTick"); }
    void Tick() override { Calls().push_back(label + ".Tick"); }
    void LateTick() override { Calls().push_back(label + ".LateTick"); }
    static void RegisterType(TypeBuilder<RecordingManager>& t) { t.Field("label", &RecordingManager::label); }
};

// A manager that overrides no phase.
class IdleManager : public Manager {
public:
    static void RegisterType(TypeBuilder<IdleManager>&) {}
};

// An ordinary component with its own per-frame calls, beside the managers.
class Bystander : public Component {
public:
    // Logged beside the manager phases, so a test can see where Tick and LateTick fall relative to
    // ordinary component updates.
    void Update() override { Calls().push_back("Bystander.Update"); }
    void LateUpdate() override { Calls().push_back("Bystander.LateUpdate"); }
    static void RegisterType(TypeBuilder<Bystander>&) {}
};

class LogicSystemTest : public ::testing::Test {
protected:
    // The types must be registered before a test loads scene text that names them. The log is
    // cleared here because it is static and outlives each fixture.
    LogicSystemTest() {
        TypeRegistry& r = TypeRegistry::Get();
        r.Register<LogicSystem>("LogicSystem");
        r.Register<RecordingManager>("RecordingManager");
        r.Register<IdleManager>("IdleManager");
        r.Register<Bystander>("Bystander");
        world.time.fixedDeltaTime = 1.0f / 60.0f;   // one fixed step a frame
        Calls().clear();
    }

    // Loads scene text as a scene named "Main".
    Scene* LoadMain(const std::string& text) {
        // The lambda keeps its own copy of the text, so the builder does not depend on the
        // caller's string staying alive. A load error fails the test with the loader's message.
        world.RegisterSceneBuilder("Main", [text](Scene& s) {
            std::string error;
            bool ok = SceneFile::LoadInto(s, text, "main.json", &error);
            EXPECT_TRUE(ok) << error;
            return ok;
        });
        return world.LoadScene("Main");
    }

    // Advances by exactly one fixedDeltaTime, so a frame at normal time scale holds one fixed
    // step.
    void Frame() { world.Step(1.0f / 60.0f, 1.0 / 60.0); }

    World world;

    // Declared after world, so it is constructed after it and destroyed before it.
    test::FreshManagers managers;
};

// The managers sit before, beside and after the system, and the list order
// is none of their positions.
const char* kScattered = R"({"objects": [
  {"name": "First", "components": [{"type": "RecordingManager", "label": "First"}]},
  {"name": "Systems", "components": [
     {"type": "Bystander"},
     {"type": "LogicSystem", "managerOrder": ["Last", "Systems/Mid", "First", "Idle"]}],
   "children": [{"name": "Mid", "components": [{"type": "RecordingManager", "label": "Mid"}]}]},
  {"name": "Idle", "components": [{"type": "IdleManager"}]},
  {"name": "Last", "components": [{"type": "RecordingManager", "label": "Last"}]}]})";

// Initialize is expected during the load itself, Startup only in the first frame. "Systems/Mid"
// reaches a child object by path, and Idle leaves no entries because it overrides no phase.
TEST_F(LogicSystemTest, every_startup_runs_after_every_initialize_whatever_their_positions) {
    ASSERT_NE(LoadMain(kScattered), nullptr);
    EXPECT_EQ(Take(), (Strings{"Last.Initialize", "Mid.Initialize", "First.Initialize"}));
    Frame();
    Strings frame = Take();
    ASSERT_GE(frame.size(), 3u);
    // Only the first three entries are compared, since the same frame goes on to log its steps and
    // ticks.
    EXPECT_EQ(Strings(frame.begin(), frame.begin() + 3), (Strings{"Last.Startup", "Mid.Startup", "First.Startup"}));
}

TEST_F(LogicSystemTest, each_phase_calls_the_managers_in_list_order) {
    ASSERT_NE(LoadMain(kScattered), nullptr);
    Frame();
    // Drops the first frame, which also holds the Startup calls, so the next one shows the steady
    // order.
    Take();
    Frame();
    EXPECT_EQ(Take(), (Strings{"Last.FixedTick", "Mid.FixedTick", "First.FixedTick", "Bystander.Update", "Last.Tick",
                               "Mid.Tick", "First.Tick", "Bystander.LateUpdate", "Last.LateTick", "Mid.LateTick",
                               "First.LateTick"}));

    // Two fixed steps in one frame: the whole list twice, in order.
    world.Step(2.0f / 60.0f, 2.0 / 60.0);
    // 2/60 s at a fixed step of 1/60 s gives two steps, so three recording managers log six
    // FixedTick calls. Tick and LateTick entries are filtered out, as they are not the subject
    // here.
    Strings calls = Take();
    Strings fixed;
    for (const std::string& c : calls)
        if (c.find("FixedTick") != std::string::npos) fixed.push_back(c);
    EXPECT_EQ(fixed, (Strings{"Last.FixedTick", "Mid.FixedTick", "First.FixedTick", "Last.FixedTick", "Mid.FixedTick",
                              "First.FixedTick"}));
}

// At time scale 0 no game time passes, so no fixed step falls due, while Update, Tick and LateTick
// are still expected once per frame. The first frame runs at normal scale to get Startup out of
// the way.
TEST_F(LogicSystemTest, with_time_stopped_every_phase_but_the_fixed_step_still_runs) {
    ASSERT_NE(LoadMain(kScattered), nullptr);
    Frame();
    Take();
    world.time.timeScale = 0.0f;
    Frame();
    EXPECT_EQ(Take(), (Strings{"Bystander.Update", "Last.Tick", "Mid.Tick", "First.Tick", "Bystander.LateUpdate",
                               "Last.LateTick", "Mid.LateTick", "First.LateTick"}));
}

TEST_F(LogicSystemTest, managers_are_not_in_the_engine_per_frame_lists) {
    ASSERT_NE(LoadMain(kScattered), nullptr);
    // The system and the bystander; the four managers are reached only through the system.
    EXPECT_EQ(world.UpdateListSize(), 2u);
}

TEST_F(LogicSystemTest, an_empty_entry_is_skipped_with_one_error) {
    // Capturing starts before the load, because the error is expected while the managers are being
    // initialized.
    Log::Capture log;
    ASSERT_NE(LoadMain(R"({"objects": [
      {"name": "A", "components": [{"type": "RecordingManager", "label": "A"}]},
      {"name": "B", "components": [{"type": "RecordingManager", "label": "B"}]},
      {"name": "Systems", "components": [{"type": "LogicSystem", "managerOrder": ["A", null, "B"]}]}]})"),
              nullptr);
    EXPECT_EQ(Take(), (Strings{"A.Initialize", "B.Initialize"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    // Together the two counts mean that the single error is this one. The index is zero-based and
    // counts the null entry, so the gap between "A" and "B" is 1.
    EXPECT_EQ(log.Count(LogLevel::Error, "managerOrder[1] is empty"), 1u);
    Frame();
    Strings calls = Take();
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 2), (Strings{"A.Startup", "B.Startup"}));
}

// M's own object is active, yet it gets no calls while the object holding the system is inactive.
// Activation runs Initialize at once, before SetActive returns; Startup waits for the next frame,
// where it comes ahead of that frame's fixed step and ticks.
TEST_F(LogicSystemTest, a_system_that_wakes_later_initializes_then_starts_its_managers) {
    ASSERT_NE(LoadMain(R"({"objects": [
      {"name": "M", "components": [{"type": "RecordingManager", "label": "M"}]},
      {"name": "Systems", "active": false, "components": [{"type": "LogicSystem", "managerOrder": ["M"]}]}]})"),
              nullptr);
    Frame();
    EXPECT_TRUE(Take().empty());
    world.Find("Systems")->SetActive(true);
    EXPECT_EQ(Take(), (Strings{"M.Initialize"}));
    Frame();
    EXPECT_EQ(Take(), (Strings{"M.Startup", "M.FixedTick", "M.Tick", "M.LateTick"}));
}

} // namespace
} // namespace kvx
