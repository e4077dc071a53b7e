// SoundManager: the queue of level-object sounds and their release on the
// 0.25-unit grid of the runner's progress.
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/transform.h"
#include "presentation/sound_components.h"
#include "presentation/sound_manager.h"
#include "presentation_test_support.h"

namespace kvx::test {
namespace {

// Tests drive the grid by moving follow: RunTo changes its z and steps a frame, after which the
// manager's index, its slots and the playing voices can be read.
class SoundManagerTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        follow = scene->CreateObject("FollowRoot")->GetTransform();
        sounds = Make<SoundManager>("SoundManager");
        // Set before RunManagers, so the manager already has the test's transform when it is
        // started.
        sounds->followRoot = follow;
        RunManagers(sounds);
    }

    // Moves the runner and runs one frame, so the manager ticks.
    void RunTo(float z) {
        // The move comes before the step, so the tick of this same frame already works with the
        // new z.
        follow->SetPosition({0.0f, 0.0f, z});
        Step(1.0f / 60.0f);
    }

    // Counts the slots whose name is not empty, since an empty name marks a free slot. The size of
    // soundsToPlay would not do: it is ten with nothing queued.
    size_t Queued() const {
        size_t n = 0;
        for (const auto& slot : sounds->soundsToPlay) n += !slot.sound.empty();
        return n;
    }

    Transform* follow = nullptr;
    SoundManager* sounds = nullptr;
};

TEST_F(SoundManagerTest, is_the_instance_with_ten_free_slots_and_the_grid_at_zero_once_initialised) {
    EXPECT_EQ(SoundManager::Instance, sounds);
    EXPECT_EQ(sounds->soundsToPlay.size(), 10u);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(sounds->index, 0);
}

// The twentieth comes off z before the multiplication: 0.3 gives 4 * 0.25 = 1, while 0.31 gives
// 1.04 and so step 2. Taken off the product instead, 0.05 would already land on step 1.
TEST(SoundGrid, the_step_of_a_position_is_the_ceiling_of_four_times_z_less_a_twentieth) {
    struct Case { float z; int step; };
    // The pairs sit on both sides of a step's edge: 10.05 is the last position of step 40 and
    // 10.06 is past it. A negative z rounds up too: -1 gives 4 * -1.05 = -4.2, hence -4.
    for (const Case& c : std::vector<Case>{{0.0f, 0}, {0.05f, 0}, {0.06f, 1}, {0.3f, 1}, {0.31f, 2},
                                            {10.0f, 40}, {10.04f, 40}, {10.05f, 40}, {10.06f, 41}, {-1.0f, -4}})
        EXPECT_EQ(SoundManager::StepAt(c.z), c.step) << "z = " << c.z;
}

TEST_F(SoundManagerTest, a_queued_sound_waits_for_the_next_grid_step) {
    // Brings the grid to step 40 before anything is queued. From step 0 the jump to 10.02 would
    // itself be a new step and release the sound at once.
    RunTo(10.0f);
    EXPECT_EQ(sounds->index, 40);
    sounds->PlaySound("sfx_laser", nullptr);
    RunTo(10.02f);   // still step 40
    EXPECT_EQ(audioManager->PlayingCount("sfx_laser"), 0u);
    EXPECT_EQ(Queued(), 1u);
    RunTo(10.05f);   // on the line: still step 40
    EXPECT_EQ(audioManager->PlayingCount("sfx_laser"), 0u);
    RunTo(10.06f);   // past it: step 41 releases
    EXPECT_EQ(sounds->index, 41);
    EXPECT_EQ(audioManager->PlayingCount("sfx_laser"), 1u);
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(SoundManagerTest, two_sounds_queued_in_one_frame_play_together_at_the_next_step) {
    RunTo(10.0f);
    Transform* hammer = scene->CreateObject("Hammer")->GetTransform();
    sounds->PlaySound("sfx_collectable_diamond", nullptr);
    sounds->PlaySound("sfx_hammer", hammer);
    // The second sound took the second slot, with its transform stored beside the name.
    EXPECT_EQ(sounds->soundsToPlay[1].playAt.Get(), hammer);
    // Step 40 ends at 10.05, so 10.3 is past it and a single tick empties both slots.
    RunTo(10.3f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_collectable_diamond"), 1u);
    EXPECT_EQ(audioManager->PlayingCount("sfx_hammer"), 1u);
    EXPECT_EQ(audio.ActiveVoiceCount(), 2u);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(sounds->soundsToPlay[1].playAt.Get(), nullptr);   // a freed slot keeps nothing alive
}

// Compares the loudest sample of the same sound released without a transform and released at one
// 1000 units away.
TEST_F(SoundManagerTest, a_sound_queued_at_a_transform_is_heard_from_there) {
    scene->CreateObject("Listener")->AddComponent<AudioListener>();
    Transform* farAway = scene->CreateObject("FarHammer")->GetTransform();
    farAway->SetPosition({0.0f, 0.0f, 1000.0f});
    // Queues the hammer, releases it by moving to z and returns the largest sample magnitude in
    // 4800 rendered frames. Each call needs a z on a later step than the call before, or nothing
    // is released: 1.0 is step 4 and 2.0 is step 8.
    auto peakOfRelease = [&](Transform* at, float z) {
        sounds->PlaySound("sfx_hammer", at);
        RunTo(z);   // releases; the frame's end places the voice
        EXPECT_EQ(audioManager->PlayingCount("sfx_hammer"), 1u);
        float peak = 0.0f;
        for (float v : audio.NullDevice()->Render(4800)) peak = std::max(peak, std::abs(v));
        // The voice is stopped, then given the ramp's frames and an empty frame to end. Otherwise
        // the first hammer could leak into the second peak, and the second call would not count
        // exactly one playing voice.
        audioManager->StopAll("sfx_hammer");
        audio.NullDevice()->Render(Mixer::kRampFrames);
        Step(0.0f);
        return peak;
    };
    const float near = peakOfRelease(nullptr, 1.0f);
    const float far = peakOfRelease(farAway, 2.0f);
    // Shows that the near sound was really rendered before the ratio is judged. With a near peak
    // of 0.5, the far one has to stay below 0.05.
    ASSERT_GT(near, 0.01f);
    EXPECT_LT(far, near * 0.1f);
}

TEST_F(SoundManagerTest, an_eleventh_sound_before_the_next_step_is_dropped) {
    // Ten different names, one for each slot, so that each can be found in its slot and counted by
    // itself after the release.
    const std::vector<std::string> ten = {"sfx_death",  "sfx_changelane", "sfx_jump",  "sfx_jump_land",
                                          "sfx_glide",  "sfx_glide_end",  "sfx_laser", "sfx_collectable_diamond",
                                          "sfx_collectable_crown", "sfx_colorswitch"};
    for (const auto& name : ten) sounds->PlaySound(name, nullptr);
    sounds->PlaySound("sfx_rotate", nullptr);
    EXPECT_EQ(Queued(), 10u);
    // The slots fill in the order of the calls, and the dropped eleventh sound has overwritten
    // none of them.
    for (size_t i = 0; i < ten.size(); ++i) EXPECT_EQ(sounds->soundsToPlay[i].sound, ten[i]);
    // 0.1 is step 1, as 4 * 0.05 = 0.2 rounds up, so this short move is enough to release
    // everything.
    RunTo(0.1f);
    for (const auto& name : ten) EXPECT_EQ(audioManager->PlayingCount(name), 1u) << name;
    EXPECT_EQ(audioManager->PlayingCount("sfx_rotate"), 0u);
    // The released slots take new sounds again.
    sounds->PlaySound("sfx_rotate", nullptr);
    EXPECT_EQ(sounds->soundsToPlay[0].sound, "sfx_rotate");
}

TEST_F(SoundManagerTest, a_freed_slot_is_refilled_before_later_ones) {
    sounds->PlaySound("sfx_laser", nullptr);
    sounds->PlaySound("sfx_rotate", nullptr);
    // Frees slot 0 by hand while slot 1 stays taken, which leaves a gap at the front. The search
    // for a free slot has to begin at slot 0 to find it; appending would put the hammer in slot 2.
    sounds->soundsToPlay[0].sound.clear();
    sounds->PlaySound("sfx_hammer", nullptr);
    EXPECT_EQ(sounds->soundsToPlay[0].sound, "sfx_hammer");
    EXPECT_EQ(sounds->soundsToPlay[1].sound, "sfx_rotate");
}

TEST_F(SoundManagerTest, queuing_does_not_grow_a_slot) {
    // The address of the characters stands in for the capacity: a string that has to grow moves to
    // a new buffer, and data() changes with it. The name queued next has 23 characters, so an
    // unchanged address means that the slot had room reserved and that the name was copied into
    // it.
    const char* capacityBefore = sounds->soundsToPlay[0].sound.data();
    sounds->PlaySound("sfx_collectable_diamond", nullptr);   // longer than a short-string buffer
    EXPECT_EQ(sounds->soundsToPlay[0].sound.data(), capacityBefore);
}

TEST_F(SoundManagerTest, restart_empties_the_queue_and_sets_the_grid_back_to_zero) {
    // 4 * 24.95 = 99.8 rounds up to step 100, far ahead of where the next attempt begins.
    RunTo(25.0f);
    ASSERT_EQ(sounds->index, 100);
    sounds->PlaySound("sfx_laser", nullptr);
    sounds->PlaySound("sfx_hammer", scene->CreateObject("Hammer")->GetTransform());
    sounds->Restart();
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(sounds->index, 0);
    for (const auto& slot : sounds->soundsToPlay) EXPECT_EQ(slot.playAt.Get(), nullptr);
    // The next attempt starts from the beginning of the track: its first step releases again.
    sounds->PlaySound("sfx_rotate", nullptr);
    // Step 0 equals the reset index, so nothing is released yet; 0.1 is step 1 and releases. Had
    // the index stayed at 100, the new sound would have waited until the runner was past 25.05.
    RunTo(0.0f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_rotate"), 0u);
    RunTo(0.1f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_rotate"), 1u);
    EXPECT_EQ(audioManager->PlayingCount("sfx_laser"), 0u);
    EXPECT_EQ(audioManager->PlayingCount("sfx_hammer"), 0u);
}

TEST_F(SoundManagerTest, moving_back_within_a_released_step_releases_nothing) {
    RunTo(5.0f);
    sounds->PlaySound("sfx_laser", nullptr);
    // 4.0 is step 16, below the 20 already reached. A release needs a step above the index, not
    // merely a different one, and the index does not follow the runner back.
    RunTo(4.0f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_laser"), 0u);
    EXPECT_EQ(sounds->index, 20);
}

TEST_F(SoundManagerTest, a_sound_whose_transform_is_gone_still_plays) {
    SceneObject* switcher = scene->CreateObject("ColorSwitcher");
    sounds->PlaySound("sfx_colorswitch", switcher->GetTransform());
    world.Destroy(switcher);
    // Stays on step 0, so the sound is still waiting in its slot when the transform goes.
    RunTo(0.0f);   // gone at the end of this frame
    ASSERT_EQ(sounds->soundsToPlay[0].playAt.Get(), nullptr);
    // The slot's transform now reads as null, the same value that PlaySound is given for a sound
    // without a place.
    RunTo(1.0f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_colorswitch"), 1u);
}

TEST_F(SoundManagerTest, a_level_object_queues_its_sound_at_its_own_transform) {
    SceneObject* hammer = scene->CreateObject("Hammer");
    auto* c = hammer->AddComponent<PlaySoundWithManager>();
    c->soundsToPlay = {"sfx_hammer", "sfx_rotate"};
    // The argument is a position in the component's own list, so 1 picks sfx_rotate, and the
    // component adds its own transform.
    c->PlaySound(1);
    EXPECT_EQ(sounds->soundsToPlay[0].sound, "sfx_rotate");
    EXPECT_EQ(sounds->soundsToPlay[0].playAt.Get(), hammer->GetTransform());
    // The list has two entries, so 2 is just past the end and -1 just before the start. Both calls
    // leave the queue with its single sound.
    for (int outside : {2, -1}) c->PlaySound(outside);
    EXPECT_EQ(Queued(), 1u);
    RunTo(1.0f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_rotate"), 1u);
}

TEST_F(SoundManagerTest, a_queue_method_bound_by_name_reaches_the_manager) {
    auto* c = Make<PlaySoundWithManager>("Rotator");
    c->soundsToPlay = {"sfx_rotate"};
    // The argument travels as a MethodArg and is the list position 0. InvokeMethod's result is
    // asserted first, so a name that cannot be called fails here and not at the slot check.
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(c, "PlaySound", MethodArg{0}));
    EXPECT_EQ(sounds->soundsToPlay[0].sound, "sfx_rotate");
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(sounds, "Restart"));
    EXPECT_EQ(Queued(), 0u);
}

} // namespace
} // namespace kvx::test
