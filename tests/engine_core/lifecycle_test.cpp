// The component lifecycle as the world drives it: call order, activation,
// enabling, deferred and immediate destruction, and the per-phase lists.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kvx::test {
namespace {

using Strings = std::vector<std::string>;

// The base class supplies the world and scene that the tests use. TakeCalls hands over the calls
// recorded since it was last used and empties the record, so each expected list covers only what
// happened in between, and a bare TakeCalls() throws away the setup's calls.
class Lifecycle : public WorldTest {
protected:
    // Each expected list with one FixedUpdate per Step rests on this. With a shorter fixed step a
    // frame could hold several, with a longer one some frames would hold none.
    Lifecycle() { world.time.fixedDeltaTime = kFrame; }   // exactly one fixed step per frame
};

TEST_F(Lifecycle, a_component_gets_every_call_in_order_from_creation_to_destruction) {
    SceneObject* o = scene->CreateObject("A");
    // The object is already active, so Awake and OnEnable run inside this call, before any Step.
    // Start is left to the next frame.
    AddRecorder<Recorder>(o, "A");
    EXPECT_EQ(TakeCalls(), (Strings{"A.Awake", "A.OnEnable"}));

    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));

    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"A.FixedUpdate", "A.Update", "A.LateUpdate"}));

    world.Destroy(o);
    EXPECT_TRUE(TakeCalls().empty()) << "Destroy waits for the end of the frame";
    // The doomed object still gets a full round of updates in this frame. OnDisable and OnDestroy
    // follow LateUpdate, in that order.
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(Lifecycle, a_loaded_scene_awakes_and_enables_everything_before_any_start) {
    world.RegisterSceneBuilder("Two", [](Scene& s) {
        SceneObject* p = s.CreateObject("P");
        AddRecorder<Recorder>(p, "P1");
        AddRecorder<Recorder>(p, "P2");
        AddRecorder<Recorder>(p->CreateChild("C"), "C");
        AddRecorder<Recorder>(s.CreateObject("Q"), "Q");
        return true;
    });
    ASSERT_NE(world.LoadScene("Two", LoadSceneMode::Additive), nullptr);
    // Awake and OnEnable come as a pair for each component, not as one pass of Awake and then one
    // of OnEnable. An object's own components come before its child's, and the first root's whole
    // tree before the second root.
    EXPECT_EQ(TakeCalls(), (Strings{"P1.Awake", "P1.OnEnable", "P2.Awake", "P2.OnEnable", "C.Awake", "C.OnEnable",
                                    "Q.Awake", "Q.OnEnable"}));
    world.Step(kFrame, kFrame);
    // Each phase runs through all components before the next phase begins, so Q.Start comes ahead
    // of P1.FixedUpdate.
    EXPECT_EQ(TakeCalls(), (Strings{"P1.Start", "P2.Start", "C.Start", "Q.Start", "P1.FixedUpdate", "P2.FixedUpdate",
                                    "C.FixedUpdate", "Q.FixedUpdate", "P1.Update", "P2.Update", "C.Update", "Q.Update",
                                    "P1.LateUpdate", "P2.LateUpdate", "C.LateUpdate", "Q.LateUpdate"}));
}

TEST_F(Lifecycle, awake_waits_until_an_inactive_object_first_becomes_active) {
    SceneObject* parent = scene->CreateObject("P");
    // The parent has to be off before the child gets its recorder. On an active object the
    // recorder would be awoken at once and there would be nothing left to wait for.
    parent->SetActive(false);
    SceneObject* child = parent->CreateChild("C");
    Recorder* r = AddRecorder<Recorder>(child, "C");
    StepFrames(world, 3);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(r->IsAwake());
    EXPECT_FALSE(child->ActiveInHierarchy());
    // The child's own flag stays on. Only the parent holds it back, which is why switching the
    // parent on is enough to wake it.
    EXPECT_TRUE(child->ActiveSelf());

    parent->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"C.Awake", "C.OnEnable"}));
    EXPECT_TRUE(child->ActiveInHierarchy());
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"C.Start", "C.FixedUpdate", "C.Update", "C.LateUpdate"}));

    // A second activation is an enable, never a second Awake or Start.
    parent->SetActive(false);
    // Both switches fall between two frames, yet they do not cancel out: each delivers its call at
    // once.
    parent->SetActive(true);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"C.OnDisable", "C.OnEnable", "C.FixedUpdate", "C.Update", "C.LateUpdate"}));
}

TEST_F(Lifecycle, an_object_made_inactive_in_its_scene_builder_is_not_awoken_by_the_load) {
    world.RegisterSceneBuilder("Hidden", [](Scene& s) {
        SceneObject* o = s.CreateObject("Root");
        AddRecorder<Recorder>(o, "Root");
        SceneObject* hidden = o->CreateChild("Hidden");
        AddRecorder<Recorder>(hidden, "Hidden");
        // The child was active when its recorder was added, and still no Awake may reach it. Awake
        // is therefore held back until the builder has returned, and the activity at that moment
        // decides who is awoken.
        hidden->SetActive(false);
        return true;
    });
    Scene* s = world.LoadScene("Hidden", LoadSceneMode::Additive);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TakeCalls(), (Strings{"Root.Awake", "Root.OnEnable"}));
    // The lookup goes by a path from the root and has to find the object while it is still
    // inactive.
    s->Find("Root/Hidden")->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"Hidden.Awake", "Hidden.OnEnable"}));
}

TEST_F(Lifecycle, enable_and_disable_calls_come_only_on_a_change) {
    SceneObject* o = scene->CreateObject("A");
    Recorder* r = AddRecorder<Recorder>(o, "A");
    world.Step(kFrame, kFrame);
    TakeCalls();

    // Both flags are already on, so neither call may reach the component.
    r->SetEnabled(true);
    o->SetActive(true);
    EXPECT_TRUE(TakeCalls().empty());

    r->SetEnabled(false);
    r->SetEnabled(false);
    EXPECT_EQ(TakeCalls(), (Strings{"A.OnDisable"}));
    o->SetActive(false);   // the component is already off: nothing to disable
    EXPECT_TRUE(TakeCalls().empty());
    r->SetEnabled(true);   // its object is inactive: enabling waits for the object
    EXPECT_TRUE(TakeCalls().empty());
    // The component's own flag is on here, but this answer also needs an active object.
    EXPECT_FALSE(r->IsActiveAndEnabled());
    o->SetActive(true);
    o->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"A.OnEnable"}));
    EXPECT_TRUE(r->IsActiveAndEnabled());
}

TEST_F(Lifecycle, deactivating_a_parent_reaches_every_descendant_and_leaves_their_own_flags) {
    SceneObject* p = scene->CreateObject("P");
    SceneObject* c = p->CreateChild("C");
    SceneObject* g = c->CreateChild("G");
    SceneObject* off = p->CreateChild("Off");
    // QuietRecorder overrides no per-frame call, so it records only the likes of Awake, OnEnable
    // and OnDisable.
    AddRecorder<QuietRecorder>(p, "P");
    AddRecorder<QuietRecorder>(c, "C");
    AddRecorder<QuietRecorder>(g, "G");
    // Switched off before its recorder is added, this child is never awoken. It therefore appears
    // in neither list below, neither when the parent goes off nor when it comes back.
    off->SetActive(false);
    AddRecorder<QuietRecorder>(off, "Off");
    TakeCalls();

    p->SetActive(false);
    // The calls run from the parent downwards, both here and on the way back up, and not from the
    // leaves.
    EXPECT_EQ(TakeCalls(), (Strings{"P.OnDisable", "C.OnDisable", "G.OnDisable"}));
    EXPECT_FALSE(g->ActiveInHierarchy());
    EXPECT_TRUE(g->ActiveSelf());
    EXPECT_TRUE(c->ActiveSelf());

    p->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"P.OnEnable", "C.OnEnable", "G.OnEnable"}));
    EXPECT_TRUE(g->ActiveInHierarchy());
    EXPECT_FALSE(off->ActiveInHierarchy()) << "a child switched off itself stays off";
}

// On its first Update, adds a recorder to its own object.
class Spawner : public Component {
public:
    // Also serves as the "already done" mark: without it each Update would add one more recorder.
    Recorder* spawned = nullptr;
    void Update() override {
        Calls().push_back("S.Update");
        // This adds a component while the world is going through its updates. The new one is
        // awoken and enabled before the call returns, but it must not join the pass that is under
        // way.
        if (!spawned) spawned = AddRecorder<Recorder>(Owner(), "N");
    }
    void LateUpdate() override { Calls().push_back("S.LateUpdate"); }
};

TEST_F(Lifecycle, a_component_added_during_update_starts_on_the_next_frame) {
    SceneObject* o = scene->CreateObject("A");
    o->AddComponent<Spawner>();
    world.Step(kFrame, kFrame);
    // N is enabled before the LateUpdate phase begins and still gets no N.LateUpdate. A component
    // takes part in per-frame calls only after its Start, and that comes at the head of the next
    // frame.
    EXPECT_EQ(TakeCalls(), (Strings{"S.Update", "N.Awake", "N.OnEnable", "S.LateUpdate"}));
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"N.Start", "N.FixedUpdate", "S.Update", "N.Update", "S.LateUpdate", "N.LateUpdate"}));
}

// Destroys its target, deferred or at once, in its Update.
class Destroyer : public Component {
public:
    // The targets are plain pointers that own nothing. Whichever is set is destroyed once, on the
    // next Update.
    SceneObject* targetObject = nullptr;
    Component* targetComponent = nullptr;
    // False leaves the target until the end of the frame, true destroys it inside Update.
    bool immediate = false;
    void Update() override {
        Calls().push_back("D.Update");
        World& w = World::Get();
        if (targetObject) immediate ? w.DestroyImmediate(targetObject) : w.Destroy(targetObject);
        if (targetComponent) immediate ? w.DestroyImmediate(targetComponent) : w.Destroy(targetComponent);
        // After an immediate destruction the pointer no longer leads to a living object, so it is
        // cleared before the next frame's Update can use it again.
        targetObject = nullptr;
        targetComponent = nullptr;
    }
};

TEST_F(Lifecycle, destroy_waits_for_the_end_of_the_frame) {
    SceneObject* victim = scene->CreateObject("V");
    // A Ref turns false once its target is destroyed. The plain pointer beside it cannot tell, so
    // the checks after the step go through the Refs.
    Ref<Recorder> r = AddRecorder<Recorder>(victim, "V");
    Ref<SceneObject> victimRef = victim;
    auto* d = scene->CreateObject("D")->AddComponent<Destroyer>();
    // One frame up front gets Start out of the way, so the list below holds only the calls of the
    // frame under test.
    world.Step(kFrame, kFrame);
    TakeCalls();

    d->targetObject = victim;
    world.Step(kFrame, kFrame);
    // V.LateUpdate comes after D.Update: an object marked for destruction still finishes the
    // phases of its last frame.
    EXPECT_EQ(TakeCalls(), (Strings{"V.FixedUpdate", "V.Update", "D.Update", "V.LateUpdate", "V.OnDisable", "V.OnDestroy"}));
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(r);
    // Only the root that holds the Destroyer remains.
    EXPECT_EQ(scene->Roots().size(), 1u);
}

TEST_F(Lifecycle, destroying_a_component_later_keeps_its_object) {
    SceneObject* o = scene->CreateObject("O");
    Ref<Recorder> r = AddRecorder<Recorder>(o, "O");
    world.Step(kFrame, kFrame);
    TakeCalls();
    world.Destroy(r.Get());
    // The component has only been marked so far, so the Ref still holds until the step is over.
    EXPECT_TRUE(r);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"O.FixedUpdate", "O.Update", "O.LateUpdate", "O.OnDisable", "O.OnDestroy"}));
    EXPECT_FALSE(r);
    EXPECT_EQ(o->Components().size(), 1u) << "only the transform is left";
    world.Step(kFrame, kFrame);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(Lifecycle, destroy_immediate_runs_its_calls_at_once) {
    SceneObject* victim = scene->CreateObject("V");
    // The child's recorder is added before the parent's on purpose. Per-frame calls then run VC
    // before V, while the teardown goes down the hierarchy, V before VC, so the two orders can be
    // told apart.
    AddRecorder<Recorder>(victim->CreateChild("Child"), "VC");
    Ref<Recorder> r = AddRecorder<Recorder>(victim, "V");
    Ref<SceneObject> ref = victim;
    auto* d = scene->CreateObject("D")->AddComponent<Destroyer>();
    world.Step(kFrame, kFrame);
    TakeCalls();

    d->targetObject = victim;
    d->immediate = true;
    world.Step(kFrame, kFrame);
    Strings calls = TakeCalls();
    // There is no LateUpdate at all, as both recorders are gone before that phase. Within the
    // teardown the whole tree is disabled first and only then destroyed, so V.OnDestroy already
    // finds its child disabled.
    EXPECT_EQ(calls, (Strings{"VC.FixedUpdate", "V.FixedUpdate", "VC.Update", "V.Update", "D.Update", "V.OnDisable",
                              "VC.OnDisable", "V.OnDestroy", "VC.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(r);
}

TEST_F(Lifecycle, on_destroy_comes_only_to_components_that_were_awoken) {
    SceneObject* o = scene->CreateObject("Never");
    o->SetActive(false);
    Ref<Recorder> r = AddRecorder<Recorder>(o, "N");
    world.DestroyImmediate(o);
    // The component is destroyed all the same, only without a call, since it was never awoken.
    EXPECT_FALSE(r);
    EXPECT_TRUE(TakeCalls().empty());

    // Unloading a scene destroys its never-active objects silently too.
    world.RegisterSceneBuilder("Sleepy", [](Scene& s) {
        SceneObject* a = s.CreateObject("A");
        AddRecorder<Recorder>(a, "A");
        SceneObject* b = s.CreateObject("B");
        b->SetActive(false);
        AddRecorder<Recorder>(b, "B");
        return true;
    });
    Scene* sleepy = world.LoadScene("Sleepy", LoadSceneMode::Additive);
    ASSERT_NE(sleepy, nullptr);
    // The unload is finished by the end of the next step at the latest, so the calls are read only
    // after it.
    world.UnloadSceneAsync(sleepy);
    world.Step(kFrame, kFrame);
    Strings calls = TakeCalls();
    // Only the one OnDestroy matters here, so it is counted and the list is not compared as a
    // whole.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "A.OnDestroy"), 1);
    // rfind with position 0 looks at the start of the text only: it gives 0 for "B.Awake" and npos
    // for "A.Awake". Any call to B, not just OnDestroy, would fail here.
    for (const std::string& c : calls) EXPECT_NE(c.rfind("B.", 0), 0u) << c;
}

TEST_F(Lifecycle, a_component_disabled_before_its_start_starts_when_enabled_again) {
    SceneObject* o = scene->CreateObject("A");
    Recorder* r = AddRecorder<Recorder>(o, "A");
    // OnEnable has already run but Start has not. The pending Start has to survive the disabling,
    // neither running while the component is off nor getting lost.
    r->SetEnabled(false);
    EXPECT_EQ(TakeCalls(), (Strings{"A.Awake", "A.OnEnable", "A.OnDisable"}));
    StepFrames(world, 2);
    EXPECT_TRUE(TakeCalls().empty());

    r->SetEnabled(true);
    EXPECT_EQ(TakeCalls(), (Strings{"A.OnEnable"}));
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
}

TEST_F(Lifecycle, a_component_disabled_in_the_data_is_awoken_but_not_enabled) {
    SceneObject* o = scene->CreateObject("Off");
    // With the object off, the recorder can be disabled before anything reaches it, just as if it
    // had been loaded that way. Added to an active object, it would be awoken and enabled at once.
    o->SetActive(false);
    Recorder* r = AddRecorder<Recorder>(o, "R");
    r->SetEnabled(false);
    o->SetActive(true);
    world.Step(kFrame, kFrame);
    // Awake depends on the object being active, not on the component's flag. OnEnable and Start
    // need both.
    EXPECT_EQ(TakeCalls(), (Strings{"R.Awake"}));
    r->SetEnabled(true);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"R.OnEnable", "R.Start", "R.FixedUpdate", "R.Update", "R.LateUpdate"}));
}

TEST_F(Lifecycle, only_types_that_override_a_per_frame_call_are_in_the_update_list) {
    SceneObject* o = scene->CreateObject("A");
    for (int i = 0; i < 3; ++i) AddRecorder<QuietRecorder>(o, "Q");
    // Three live components leave the list empty, since their type has no per-frame call to make.
    EXPECT_EQ(world.UpdateListSize(), 0u);
    Recorder* r = AddRecorder<Recorder>(o, "R");
    // The component joins the list as soon as it is enabled, before its Start.
    EXPECT_EQ(world.UpdateListSize(), 1u);
    EXPECT_EQ(CallbackMaskOf<QuietRecorder>(), 0u);
    EXPECT_EQ(CallbackMaskOf<Recorder>(), kCallFixedUpdate | kCallUpdate | kCallLateUpdate);

    r->SetEnabled(false);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(world.UpdateListSize(), 0u) << "a disabled component leaves the list by the end of the frame";
}

// Switches its own object off in Awake.
class SelfHider : public Component {
public:
    void Awake() override {
        Calls().push_back("H.Awake");
        // This runs inside the SetActive(true) that is waking the object. The outer call has to
        // notice on return that the object is off again; otherwise H.OnEnable and the Awakes of
        // "After" and "Child" would follow.
        Owner()->SetActive(false);
    }
    void OnEnable() override { Calls().push_back("H.OnEnable"); }
};

TEST_F(Lifecycle, an_object_that_switches_itself_off_in_awake_stops_activating) {
    SceneObject* o = scene->CreateObject("A");
    o->SetActive(false);
    // All three components are added while the object is off, so they are awoken together by the
    // one SetActive below.
    o->AddComponent<SelfHider>();
    AddRecorder<Recorder>(o, "After");
    AddRecorder<Recorder>(o->CreateChild("Child"), "Child");
    o->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"H.Awake"}));
    EXPECT_FALSE(o->ActiveInHierarchy());
    EXPECT_FALSE(o->ActiveSelf());
}

TEST_F(Lifecycle, ending_the_world_disables_and_destroys_what_is_live) {
    // The record of calls is shared by all worlds, so it is emptied before a second world comes
    // into play.
    Calls().clear();
    {
        // The inner block ends this world while the test goes on, so the calls made by its
        // destructor can still be read.
        World w;
        Scene* s = w.CreateScene("S");
        AddRecorder<Recorder>(s->CreateObject("A"), "A");
        TakeCalls();
    }
    // No frame has run, so there was no Start. Having been awoken is enough for both closing
    // calls.
    EXPECT_EQ(TakeCalls(), (Strings{"A.OnDisable", "A.OnDestroy"}));
}

// Moves its own object to the scene's roots when it wakes.
class Leaver : public Component {
public:
    void Awake() override {
        Calls().push_back("Leaver.Awake");
        // A null parent makes the object a root. The parent is just going through its children to
        // wake them, so its list shrinks under that loop. By plain index, with Leaving at 0 and
        // Sibling at 1, Sibling would move to 0 and index 1 would find nothing.
        GetTransform()->SetParent(nullptr);
    }
};

TEST_F(Lifecycle, a_child_that_leaves_its_parent_in_awake_does_not_skip_its_next_sibling) {
    SceneObject* p = scene->CreateObject("P");
    p->SetActive(false);
    p->CreateChild("Leaving")->AddComponent<Leaver>();
    AddRecorder<QuietRecorder>(p->CreateChild("Sibling"), "Sibling");
    p->SetActive(true);
    EXPECT_EQ(TakeCalls(), (Strings{"Leaver.Awake", "Sibling.Awake", "Sibling.OnEnable"}));
    EXPECT_EQ(world.Find("Leaving")->Parent(), nullptr);
    // The object still finishes its activation at its new place.
    EXPECT_TRUE(world.Find("Leaving")->ActiveInHierarchy());
}

// Records the app-wide calls.
class AppListener : public Component {
public:
    // Holds the name given to AddRecorder, as "On.Pause" in the expected list shows.
    std::string label;
    void OnAppPause(bool paused) override { Calls().push_back(label + (paused ? ".Pause" : ".Resume")); }
    void OnAppFocus(bool focused) override { Calls().push_back(label + (focused ? ".Focus" : ".Blur")); }
    void OnAppQuit() override { Calls().push_back(label + ".Quit"); }
};

TEST_F(Lifecycle, app_pause_focus_and_quit_reach_live_enabled_components_on_a_change) {
    AddRecorder<AppListener>(scene->CreateObject("On"), "On");
    AddRecorder<AppListener>(scene->CreateObject("Disabled"), "Disabled")->SetEnabled(false);
    SceneObject* off = scene->CreateObject("Off");
    off->SetActive(false);
    AddRecorder<AppListener>(off, "Off");
    int quits = 0;
    world.SetQuitHandler([&] { ++quits; });

    // The second call brings no change and so no second Pause. Focus changes are passed on even
    // while paused.
    world.SetPaused(true);
    world.SetPaused(true);
    world.SetFocus(false);
    world.SetFocus(true);
    world.SetPaused(false);
    EXPECT_EQ(TakeCalls(), (Strings{"On.Pause", "On.Blur", "On.Focus", "On.Resume"}));
    EXPECT_FALSE(world.IsPaused());
    EXPECT_TRUE(world.HasFocus());

    // Quitting happens once: a repeated request calls neither the components nor the handler
    // again.
    world.RequestQuit();
    world.RequestQuit();
    EXPECT_EQ(TakeCalls(), (Strings{"On.Quit"}));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(world.QuitRequested());
}

TEST_F(Lifecycle, a_live_object_dropped_by_its_owner_leaves_nothing_behind_in_the_world) {
    SceneObject* o = scene->CreateObject("Dropped");
    AddRecorder<Recorder>(o, "Dropped");
    AddRecorder<Recorder>(scene->CreateObject("Kept"), "Kept");
    world.Step(kFrame, kFrame);
    TakeCalls();
    // Ownership passes to the caller and the object is disabled on the way out. It stays alive in
    // the pointer, so o may still be read until the reset.
    std::unique_ptr<SceneObject> owned = scene->DetachRoot(o);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(TakeCalls(), (Strings{"Dropped.OnDisable"})) << "out of the scene, it is not active any more";
    EXPECT_FALSE(o->ActiveInHierarchy());
    // The object is deleted here by its owner and not through Destroy, so no OnDestroy is
    // recorded. The step that follows would run into any entry the world had kept for it.
    owned.reset();
    world.Step(kFrame, kFrame);
    EXPECT_EQ(TakeCalls(), (Strings{"Kept.FixedUpdate", "Kept.Update", "Kept.LateUpdate"}));
    EXPECT_EQ(world.UpdateListSize(), 1u);

    // Detached and added back, it is enabled again.
    SceneObject* back = scene->CreateObject("Back");
    AddRecorder<QuietRecorder>(back, "Back");
    TakeCalls();
    // The object goes straight from one call into the other. It was awoken before, so it gets no
    // second Awake.
    scene->AddRoot(scene->DetachRoot(back));
    EXPECT_EQ(TakeCalls(), (Strings{"Back.OnDisable", "Back.OnEnable"}));
}


// Objects leave and rejoin the per-frame lists in every order: the ones
// that stay keep their order, each active one updates exactly once a frame,
// and the switched-off ones are not called, also after the lists are tidied.
TEST_F(Lifecycle, switching_many_objects_off_and_on_keeps_each_update_once_and_in_order) {
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 12; ++i) {
        objects.push_back(scene->CreateObject("O" + std::to_string(i)));
        // The quiet recorder shares the object's switching but must never show up among the
        // updates.
        AddRecorder<QuietRecorder>(objects.back(), "Q" + std::to_string(i));
        AddRecorder<Recorder>(objects.back(), std::to_string(i));
    }
    world.Step(kFrame, kFrame);
    TakeCalls();
    // Empties the record and keeps only the Update calls, cut down to their labels: "11.Update"
    // gives "11". The dot is part of the seven characters compared, so "1.FixedUpdate", which ends
    // in "dUpdate", is left out.
    auto updates = [] {
        Strings u;
        for (const std::string& c : TakeCalls())
            if (c.size() > 7 && c.compare(c.size() - 7, 7, ".Update") == 0) u.push_back(c.substr(0, c.size() - 7));
        return u;
    };
    for (int i = 0; i < 12; i += 3) objects[i]->SetActive(false);   // 0, 3, 6, 9 leave
    objects[6]->SetActive(true);                                        // and 6 comes back at the end
    // Leaving and rejoining twice with no frame in between must still end in one entry. An old
    // entry that came back to life would make 6 update twice.
    objects[6]->SetActive(false);
    objects[6]->SetActive(true);
    world.Step(kFrame, kFrame);
    // 6 comes last because it rejoined behind those that stayed; 0, 3 and 9 are off.
    EXPECT_EQ(updates(), (Strings{"1", "2", "4", "5", "7", "8", "10", "11", "6"}));
    objects[2]->SetActive(false);   // after the lists were tidied at the end of the last frame
    objects[0]->SetActive(true);
    world.Step(kFrame, kFrame);
    // 2 has dropped out and 0 is back, queued behind 6, which rejoined earlier.
    EXPECT_EQ(updates(), (Strings{"1", "4", "5", "7", "8", "10", "11", "6", "0"}));
    world.Destroy(objects[11]);
    world.Step(kFrame, kFrame);   // it still updates in this frame and is gone at its end
    // The frame in which 11 still updates is thrown away, and the next one shows the list without
    // it.
    TakeCalls();
    world.Step(kFrame, kFrame);
    EXPECT_EQ(updates(), (Strings{"1", "4", "5", "7", "8", "10", "6", "0"}));
}

} // namespace
} // namespace kvx::test
