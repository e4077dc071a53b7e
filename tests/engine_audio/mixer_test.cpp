// Mixing through the null device, checked sample by sample on small clips.
#include <cmath>

#include "audio_test_support.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace kvx::test {
namespace {

using Samples = std::vector<float>;

TEST_F(AudioTest, two_clips_are_summed_sample_by_sample_and_end_in_silence) {
    Play(Mono({0.1f, 0.2f, 0.3f}));
    Play(Stereo({0.01f, -0.01f, 0.02f, -0.02f, 0.03f, -0.03f, 0.04f, -0.04f}));
    const Samples out = Render(6);
    // The expected sums are written as float additions of the same values, so they round as the
    // mixer's do and can be compared exactly. The mono clip ends after three frames, which leaves
    // the stereo clip alone in the fourth.
    EXPECT_EQ(Left(out), (Samples{0.1f + 0.01f, 0.2f + 0.02f, 0.3f + 0.03f, 0.04f, 0.0f, 0.0f}));
    EXPECT_EQ(Right(out), (Samples{0.1f - 0.01f, 0.2f - 0.02f, 0.3f - 0.03f, -0.04f, 0.0f, 0.0f}));
}

TEST_F(AudioTest, volume_and_pan_set_each_side_by_the_balance_law) {
    // Settings for one voice playing a constant 0.5, and the level expected on each side.
    struct Case {
        float volume, pan, left, right;
    };
    // Pan turns down the side it moves away from and leaves the other at full level, so the centre
    // is not lowered. Volume 0.5 with pan -0.5 gives 0.5 * 0.5 = 0.25 on the left and half of
    // that, 0.125, on the right.
    const Case cases[] = {
        {1.0f, 0.0f, 0.5f, 0.5f},   {0.5f, 0.0f, 0.25f, 0.25f}, {1.0f, -1.0f, 0.5f, 0.0f},
        {1.0f, 1.0f, 0.0f, 0.5f},   {1.0f, 0.5f, 0.25f, 0.5f},  {0.5f, -0.5f, 0.25f, 0.125f},
        {0.0f, 0.0f, 0.0f, 0.0f},   {1.0f, 7.0f, 0.0f, 0.5f},   // pan is clamped to the right side
    };
    for (const Case& c : cases) {
        PlayParams p;
        p.volume = c.volume;
        p.pan = c.pan;
        VoiceHandle h = Play(Mono(Constant(4, 0.5f)), p);
        // The first frame is already checked for the exact level: a new voice starts at its gain
        // and does not ramp up to it.
        const Samples out = Render(4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[2 * i], c.left) << "volume " << c.volume << " pan " << c.pan;
            EXPECT_EQ(out[2 * i + 1], c.right) << "volume " << c.volume << " pan " << c.pan;
        }
        // Clears the voice completely, so that the next case is heard alone.
        StopAndRelease(h);
    }
}

TEST_F(AudioTest, a_stereo_clip_keeps_its_sides_and_pan_turns_one_down) {
    PlayParams p;
    p.pan = -0.5f;   // right side at half
    Play(Stereo({0.2f, 0.4f, 0.2f, 0.4f}), p);
    // The left side passes at 0.2 and the right is halved from 0.4, so both come out equal; a mix
    // that swapped or merged the sides would give other values.
    EXPECT_EQ(Render(2), (Samples{0.2f, 0.2f, 0.2f, 0.2f}));
}

TEST_F(AudioTest, a_looping_clip_wraps_to_its_first_frame) {
    PlayParams p;
    p.loop = true;
    Play(Mono({0.1f, 0.2f, 0.3f}), p);
    // Eight frames of a three-frame clip are two full passes and two frames more, so the next call
    // has to begin with the third frame.
    EXPECT_EQ(Left(Render(8)), (Samples{0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f}));
    EXPECT_EQ(Left(Render(2)), (Samples{0.3f, 0.1f}));   // across render calls too
}

TEST_F(AudioTest, a_voice_starts_at_its_start_frame) {
    PlayParams p;
    p.startFrame = 2;
    VoiceHandle h = Play(Mono({0.1f, 0.2f, 0.3f, 0.4f}), p);
    EXPECT_EQ(audio.Position(h), 2);   // before any render, it reads where it will start
    // The clip's last two frames, then silence: the start frame shortens what is played and does
    // not shift the end.
    EXPECT_EQ(Left(Render(3)), (Samples{0.3f, 0.4f, 0.0f}));
}

TEST_F(AudioTest, a_stopped_voice_fades_out_without_a_click_then_is_silent_and_its_slot_is_freed) {
    PlayParams p;
    p.loop = true;
    VoiceHandle h = Play(Mono(Constant(8, 0.25f)), p);
    // The voice has to be heard before it is stopped. One that never sounded has no level to fade
    // from, which is the case at the end of this test.
    EXPECT_EQ(Left(Render(2)), (Samples{0.25f, 0.25f}));
    audio.Stop(h);
    EXPECT_FALSE(audio.IsActive(h));   // at once, for the caller
    const Samples fade = Left(Render(Mixer::kRampFrames + 4));
    EXPECT_LT(fade[0], 0.25f);
    EXPECT_GT(fade[0], 0.24f);   // no jump: one ramp step down
    for (int i = 1; i < Mixer::kRampFrames; ++i) EXPECT_LT(fade[i], fade[i - 1]) << i;
    // The ramp takes exactly kRampFrames frames, and its last one is already a true zero, with no
    // small remainder held afterwards.
    for (int i = Mixer::kRampFrames - 1; i < Mixer::kRampFrames + 4; ++i) EXPECT_EQ(fade[i], 0.0f) << i;
    audio.Update();
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
    // A voice stopped before it ever sounded ends at once.
    VoiceHandle quiet = Play(Mono(Constant(8, 0.25f)), p);
    audio.Stop(quiet);
    EXPECT_EQ(Left(Render(1)), (Samples{0.0f}));
}

TEST_F(AudioTest, a_one_shot_that_played_out_is_no_longer_active) {
    VoiceHandle h = Play(Mono({0.1f, 0.2f}));
    EXPECT_TRUE(audio.IsActive(h));   // queued, not yet rendered
    Render(1);
    EXPECT_TRUE(audio.IsActive(h));
    Render(2);
    // The end falls inside the last render call, and the handle reads as inactive right away,
    // before any Update.
    EXPECT_FALSE(audio.IsActive(h));
    audio.Update();
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
}

TEST_F(AudioTest, pitch_resamples_by_linear_interpolation) {
    struct Case {
        float pitch;
        Samples left;
    };
    // A ramp 0, 0.1, 0.2, ...: interpolation between its frames lands on the line.
    Samples ramp;
    for (int i = 0; i < 10; ++i) ramp.push_back(0.1f * i);
    const Case cases[] = {
        {1.0f, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}},
        {2.0f, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}},
        {0.5f, {0.0f, 0.05f, 0.1f, 0.15f, 0.2f}},
        {1.5f, {0.0f, 0.15f, 0.3f, 0.45f, 0.6f}},
        {0.25f, {0.0f, 0.025f, 0.05f, 0.075f, 0.1f}},
    };
    for (const Case& c : cases) {
        PlayParams p;
        p.pitch = c.pitch;
        VoiceHandle h = Play(Mono(ramp), p);
        const Samples left = Left(Render(5));
        // Compared with a small tolerance, because interpolated values such as 0.15 carry float
        // rounding.
        for (size_t i = 0; i < left.size(); ++i) EXPECT_NEAR(left[i], c.left[i], 1e-6f) << "pitch " << c.pitch << " frame " << i;
        // The position is the whole part of where the voice stands: 5 * 1.5 = 7.5 reads as 7. At
        // pitch 2 it reads 10, the length of the clip.
        EXPECT_EQ(audio.Position(h), static_cast<int64_t>(5 * c.pitch));
        StopAndRelease(h);
    }
}

TEST_F(AudioTest, a_clip_at_double_pitch_ends_in_half_the_frames) {
    PlayParams p;
    p.pitch = 2.0f;
    VoiceHandle h = Play(Mono(Constant(100, 0.5f)), p);
    const Samples left = Left(Render(60));
    EXPECT_EQ(left[49], 0.5f);
    EXPECT_EQ(left[50], 0.0f);
    EXPECT_FALSE(audio.IsActive(h));
    // Played samples are counted in output frames, so a 100-frame clip at double pitch counts 50.
    // This keeps the count usable as a clock whatever the pitch.
    EXPECT_EQ(audio.SamplesPlayed(h), 50);
}

TEST_F(AudioTest, a_volume_change_on_a_playing_voice_ramps_then_holds_exactly) {
    PlayParams p;
    p.loop = true;
    VoiceHandle h = Play(Mono(Constant(16, 0.5f)), p);
    // Gives the voice a level to move away from; gains set before the first render are taken
    // without a ramp.
    Render(4);
    // Sets volume, pan, pitch and the loop flag together, so a caller that wants to change one of
    // them has to pass the others as they are.
    audio.SetParams(h, 0.5f, 0.0f, 1.0f, true);
    const Samples left = Left(Render(Mixer::kRampFrames + 8));
    EXPECT_LT(left[0], 0.5f);
    for (int i = 1; i < Mixer::kRampFrames; ++i) EXPECT_LT(left[i], left[i - 1]) << i;   // falls smoothly, no step
    for (int i = 0; i < Mixer::kRampFrames - 1; ++i) EXPECT_GT(left[i], 0.25f) << i;
    // The level lands on 0.25 exactly at the last ramp frame and stays there, so steps added up
    // over the ramp may not leave an error behind.
    for (int i = Mixer::kRampFrames - 1; i < Mixer::kRampFrames + 8; ++i) EXPECT_EQ(left[i], 0.25f) << i;
}

TEST_F(AudioTest, master_volume_scales_everything_and_a_bus_only_its_voices) {
    PlayParams sound;
    sound.bus = AudioBus::Sounds;
    sound.loop = true;
    PlayParams music;
    music.loop = true;
    music.pan = -1.0f;   // music on the left, the sound on both
    Play(Mono(Constant(8, 0.25f)), sound);
    Play(Mono(Constant(8, 0.5f)), music);
    audio.SetBusVolume(AudioBus::Sounds, 0.5f);
    Samples out = Render(2);
    // The bus volume was set before the first render, so it holds from the first frame. The sound
    // gives 0.25 * 0.5 = 0.125 on both sides, and the music, which is not on that bus, keeps its
    // 0.5.
    EXPECT_EQ(out[0], 0.5f + 0.125f);
    EXPECT_EQ(out[1], 0.125f);
    audio.SetMasterVolume(0.5f);
    Render(Mixer::kRampFrames);
    out = Render(1);
    // Half of 0.5 + 0.125 on the left, and half of 0.125 on the right: the master volume applies
    // on top of the bus volume.
    EXPECT_EQ(out[0], 0.3125f);
    EXPECT_EQ(out[1], 0.0625f);
}

TEST_F(AudioTest, the_output_never_leaves_full_scale_and_quiet_sums_pass_unchanged) {
    PlayParams p;
    p.loop = true;
    // Together these four voices sum to 3.2, far over full scale.
    for (int i = 0; i < 4; ++i) Play(Mono(Constant(8, 0.8f)), p);
    const Samples loud = Render(8);
    for (float s : loud) {
        EXPECT_LE(s, 1.0f);
        // Still above the knee, so loud sums are held between the knee and full scale and not
        // simply turned down as a whole.
        EXPECT_GT(s, Mixer::kLimiterKnee);
    }
    // Below the knee the limiter does nothing; at it, still nothing.
    for (int i = 0; i < kAudioVoices; ++i) audio.Stop({static_cast<uint16_t>(i), 1});
    // The handles above are built by hand from a slot and a second field of 1, which matches
    // voices that are the first to use their slot. The handles of unused slots match nothing and
    // are ignored. The stopped voices need this ramp to leave the mix before a single level can be
    // measured.
    Render(Mixer::kRampFrames);
    audio.Update();
    Play(Mono(Constant(4, Mixer::kLimiterKnee)), p);
    EXPECT_EQ(Render(1)[0], Mixer::kLimiterKnee);
}

TEST_F(AudioTest, a_paused_voice_is_silent_and_keeps_its_place) {
    VoiceHandle h = Play(Mono({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    Render(2);
    audio.SetPaused(h, true);
    EXPECT_TRUE(audio.IsPaused(h));
    // Silence from the first frame on: a pause cuts the voice without a ramp, unlike a stop, so
    // the clip can go on later with exactly its next frame.
    EXPECT_EQ(Left(Render(3)), (Samples{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(audio.Position(h), 2);
    EXPECT_EQ(audio.SamplesPlayed(h), 2);
    audio.SetPaused(h, false);
    // The third frame comes back at its full level, with no fade-in and nothing skipped or
    // repeated.
    EXPECT_EQ(Left(Render(3)), (Samples{0.3f, 0.4f, 0.5f}));
}

TEST_F(AudioTest, a_stale_handle_does_not_touch_the_voice_that_took_its_slot) {
    VoiceHandle first = Play(Mono({0.1f}));
    Render(2);
    audio.Update();   // first has ended; its slot is free
    PlayParams p;
    p.loop = true;
    VoiceHandle second = Play(Mono(Constant(4, 0.25f)), p);
    // Without reuse of the slot the checks below would pass for the wrong reason, so the test
    // stops here if the pool hands out another one.
    ASSERT_EQ(second.slot, first.slot);
    audio.Stop(first);
    audio.SetParams(first, 0.0f, 0.0f, 1.0f, false);
    // Either call, had it reached the second voice, would have lowered these frames: Stop starts a
    // fade and SetParams asks for volume 0.
    EXPECT_EQ(Left(Render(2)), (Samples{0.25f, 0.25f}));
    EXPECT_TRUE(audio.IsActive(second));
}

TEST_F(AudioTest, a_full_voice_pool_refuses_new_sounds_with_one_warning) {
    PlayParams p;
    p.loop = true;
    auto clip = Mono(Constant(4, 0.001f));
    // Looping voices do not end by themselves, so every slot stays taken while the pool is tested.
    for (int i = 0; i < kAudioVoices; ++i) ASSERT_TRUE(Play(clip, p).Valid()) << i;
    Log::Capture log;
    EXPECT_FALSE(Play(clip, p).Valid());
    EXPECT_FALSE(Play(clip, p).Valid());
    // Two refused plays give one warning, so a game that keeps asking does not flood its log.
    EXPECT_EQ(log.Count(LogLevel::Warning, "voices are busy"), 1u);
    Render(1);
    EXPECT_EQ(audio.ActiveVoiceCount(), static_cast<size_t>(kAudioVoices));
}

TEST_F(AudioTest, a_clip_that_is_released_while_playing_plays_on) {
    VoiceHandle h;
    {
        auto clip = Mono({0.1f, 0.2f, 0.3f});
        // The local pointer is gone before the first render, so the voice has to keep the samples
        // alive itself until it has played them out.
        h = Play(clip);
    }
    EXPECT_EQ(Left(Render(3)), (Samples{0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(audio.IsActive(h));
}

} // namespace
} // namespace kvx::test
