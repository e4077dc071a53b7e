// Ref<T> handles and multicast events.
#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using Strings = std::vector<std::string>;
using RefTest = WorldTest;

// DestroyImmediate acts within the call, so no frame has to pass before the refs are read. One
// call also takes the transform and the added component down with their object.
TEST_F(RefTest, a_ref_reads_null_once_its_object_is_destroyed) {
    SceneObject* o = scene->CreateObject("A");
    Ref<SceneObject> ro = o;
    Ref<Transform> rt = o->GetTransform();
    Ref<Component> rc = o->AddComponent<QuietRecorder>();
    EXPECT_EQ(ro.Get(), o);
    EXPECT_TRUE(rt);
    EXPECT_TRUE(rc);

    world.DestroyImmediate(o);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rt);
    EXPECT_FALSE(rc);
    EXPECT_EQ(ro.Get(), nullptr);
    EXPECT_TRUE(ro == nullptr);
}

TEST_F(RefTest, a_reused_slot_is_never_mistaken_for_the_old_object) {
    SceneObject* a = scene->CreateObject("A");
    Ref<SceneObject> old = a;
    // The id is copied out while a is alive; after the destroy below, the raw pointer dangles and
    // may not be read.
    ObjectId oldId = a->Id();
    world.DestroyImmediate(a);

    // The table hands out the freed slot again, with a new generation.
    SceneObject* b = scene->CreateObject("B");
    ObjectId newId = b->Id();
    // The rest depends on this: had B landed in another slot, the generation would not be put to
    // the test at all.
    ASSERT_EQ(newId.index, oldId.index) << "the last freed slot is the first reused";
    EXPECT_NE(newId.generation, oldId.generation);
    EXPECT_FALSE(old);
    EXPECT_EQ(Object::Find(oldId), nullptr);
    Ref<SceneObject> fresh = b;
    EXPECT_EQ(fresh.Get(), b);
    // Both refs share one index here, so a comparison by index alone would call them equal.
    EXPECT_FALSE(old == fresh);
}

TEST_F(RefTest, the_live_count_follows_creation_and_destruction) {
    size_t before = Object::LiveCount();
    SceneObject* o = scene->CreateObject("A");   // the object and its transform
    o->AddComponent<QuietRecorder>();
    // The recorder makes the third entry, and one destroy must take all three off the count again.
    EXPECT_EQ(Object::LiveCount(), before + 3);
    world.DestroyImmediate(o);
    EXPECT_EQ(Object::LiveCount(), before);
}

TEST_F(RefTest, a_ref_to_a_base_type_is_built_from_a_ref_to_a_derived_one) {
    Ref<Recorder> r = scene->CreateObject("A")->AddComponent<Recorder>();
    Ref<Component> base = r;
    // The cast applies whatever pointer adjustment the base needs, so the check holds even if
    // Component does not sit at the start of Recorder.
    EXPECT_EQ(base.Get(), static_cast<Component*>(r.Get()));
    EXPECT_EQ(base.Id(), r.Id());
}

// Events -------------------------------------------------------------------

TEST(Event, handlers_run_in_the_order_they_were_added) {
    Event<int> e;
    Strings calls;
    e.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    e.Add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.Raise(1);
    e.Raise(2);
    EXPECT_EQ(calls, (Strings{"a1", "b1", "a2", "b2"}));
    EXPECT_EQ(e.Count(), 2u);
}

TEST(Event, a_handler_added_during_a_raise_waits_for_the_next_raise) {
    Event<> e;
    Strings calls;
    e.Add([&] {
        calls.push_back("first");
        // The size check adds the late handler once. In the first raise the size is 1 and it is
        // added; in the second it is already 2, so nothing more is added and "late" runs a single
        // time.
        if (calls.size() == 1) e.Add([&] { calls.push_back("late"); });
    });
    e.Raise();
    EXPECT_EQ(calls, (Strings{"first"}));
    e.Raise();
    EXPECT_EQ(calls, (Strings{"first", "first", "late"}));
}

TEST(Event, a_handler_removed_during_a_raise_before_its_turn_is_not_called) {
    Event<> e;
    Strings calls;
    // Declared before the first handler because that handler captures it by reference; the real
    // handle is stored below, before the raise reads it.
    EventHandle second = 0;
    e.Add([&] {
        calls.push_back("first");
        e.Remove(second);
    });
    second = e.Add([&] { calls.push_back("second"); });
    e.Add([&] { calls.push_back("third"); });
    e.Raise();
    EXPECT_EQ(calls, (Strings{"first", "third"}));
    EXPECT_EQ(e.Count(), 2u);
    EXPECT_FALSE(e.Remove(second)) << "already gone";
}

TEST(Event, a_handler_may_remove_itself_while_it_runs) {
    Event<> e;
    Strings calls;
    EventHandle self = 0;
    std::string captured = "kept alive while running";
    // The string is captured by copy and so lives inside the handler. If Remove destroyed the
    // handler on the spot, the push_back after it would read freed memory.
    self = e.Add([&, captured] {
        e.Remove(self);
        // The handler's own state must still be there after removing itself.
        calls.push_back(captured);
    });
    e.Add([&] { calls.push_back("next"); });
    e.Raise();
    e.Raise();
    EXPECT_EQ(calls, (Strings{"kept alive while running", "next", "next"}));
}

TEST(Event, a_nested_raise_calls_every_present_handler_and_keeps_the_outer_one_going) {
    Event<int> e;
    Strings calls;
    EventHandle dropped = 0;
    e.Add([&](int depth) {
        calls.push_back("a" + std::to_string(depth));
        // The depth check ends the recursion after one level. The outer raise is still at its
        // first handler when the inner one runs a1, b1 and c1; b is removed by then, so the outer
        // raise goes on straight to c0.
        if (depth == 0) e.Raise(1);
    });
    dropped = e.Add([&](int depth) {
        calls.push_back("b" + std::to_string(depth));
        if (depth == 1) e.Remove(dropped);   // removed inside the nested raise
    });
    e.Add([&](int depth) { calls.push_back("c" + std::to_string(depth)); });
    e.Raise(0);
    EXPECT_EQ(calls, (Strings{"a0", "a1", "b1", "c1", "c0"}));
    EXPECT_EQ(e.Count(), 2u);
}

TEST(Event, clear_during_a_raise_stops_the_remaining_handlers) {
    Event<> e;
    Strings calls;
    e.Add([&] {
        calls.push_back("a");
        // The handler that calls Clear finishes normally; what is dropped is the turn of those
        // after it, so "b" never appears.
        e.Clear();
    });
    e.Add([&] { calls.push_back("b"); });
    e.Raise();
    EXPECT_EQ(calls, (Strings{"a"}));
    EXPECT_TRUE(e.Empty());
}

} // namespace
} // namespace kvx::test
