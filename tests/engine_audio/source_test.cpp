// AudioSource: play states, sample-accurate time reads and writes, fields
// reaching the voice, and attenuation against the listener.
#include <cmath>

#include "audio_test_support.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace kvx::test {
namespace {

// Frame i holds i / 1e5: any sample tells where in the clip it came from.
std::shared_ptr<AudioClip> Ramp(int frames) {
    std::vector<float> v(static_cast<size_t>(frames));
    // For the longest ramp used here, 20000 frames, the values stay below 0.2. Tests write the
    // expected value as the same division, such as 10000 / 1e5f, and can therefore compare
    // exactly.
    for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i) / 1e5f;
    return Mono(std::move(v), "ramp");
}

// Adds a helper that builds a source on its own object at a given place, with its clip set but not
// yet playing, so that a test can set fields before Play.
class SourceTest : public AudioTest {
protected:
    AudioSource* Source(const std::shared_ptr<AudioClip>& clip, const glm::vec3& at = glm::vec3(0.0f)) {
        SceneObject* o = scene->CreateObject("Source");
        o->GetTransform()->SetPosition(at);
        auto* s = o->AddComponent<AudioSource>();
        s->SetClip(clip);
        return s;
    }
};

TEST_F(SourceTest, writing_the_time_of_a_playing_source_seeks_to_that_sample) {
    AudioSource* s = Source(Ramp(20000));
    s->Play();
    Render(100);
    EXPECT_EQ(s->TimeSamples(), 100);
    s->SetTimeSamples(10000);
    EXPECT_EQ(s->TimeSamples(), 10000);   // reads the new place before the mixer has applied it
    const auto left = Left(Render(3));
    EXPECT_EQ(left[0], 10000 / 1e5f);
    EXPECT_EQ(left[2], 10002 / 1e5f);
    // Three frames were rendered from the new place. A seek that took effect later than the next
    // render would leave this near 103.
    EXPECT_EQ(s->TimeSamples(), 10003);
    s->SetTime(0.125);   // seconds: 6000 frames at 48 kHz
    Render(1);
    // 0.125 s * 48000 = 6000, plus the one frame just rendered.
    EXPECT_EQ(s->TimeSamples(), 6001);
    EXPECT_DOUBLE_EQ(s->GetTime(), 6001.0 / 48000.0);
    // 100 + 3 + 1 frames were heard, whatever part of the clip they came from.
    EXPECT_EQ(s->SamplesPlayed(), 104);   // seeks move the clip, not the clock
}

TEST_F(SourceTest, time_written_while_stopped_is_where_play_starts_and_stop_returns_to_zero) {
    AudioSource* s = Source(Ramp(1000));
    s->SetTimeSamples(500);
    EXPECT_EQ(s->TimeSamples(), 500);
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    EXPECT_EQ(Left(Render(1))[0], 500 / 1e5f);
    s->Stop();
    // The time goes back to zero with the call itself, although the old voice is still fading.
    EXPECT_EQ(s->TimeSamples(), 0);
    // Without this the tail of the stopped voice would be added to the new voice's first sample,
    // and the exact zero below would not hold.
    Render(Mixer::kRampFrames);   // the stopped voice's fade-out
    s->Play();
    EXPECT_EQ(Left(Render(1))[0], 0.0f);
}

TEST_F(SourceTest, play_states_through_pause_unpause_stop_and_playing_out) {
    AudioSource* s = Source(Ramp(600));
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Render(200);
    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(s->IsPaused());
    Render(200);
    // The 200 frames rendered during the pause do not move the clip.
    EXPECT_EQ(s->TimeSamples(), 200);
    s->UnPause();
    EXPECT_TRUE(s->IsPlaying());
    // 400 of the 600 frames are left, so the clip ends within this call.
    Render(500);
    EXPECT_FALSE(s->IsPlaying());
    audio.Update();
    EXPECT_EQ(s->TimeSamples(), 0);
    EXPECT_EQ(s->SamplesPlayed(), 600);   // kept after the end until the next Play
    s->Play();
    // Play resets the count at once, before the new voice has rendered a frame.
    EXPECT_EQ(s->SamplesPlayed(), 0);
}

TEST_F(SourceTest, fields_set_directly_reach_the_voice_at_the_end_of_the_frame) {
    // These tests usually render by hand; here world.Step has to drive the device, since the
    // subject is when in a frame the fields are picked up.
    audio.autoRender = true;
    std::vector<float> captured;
    audio.NullDevice()->capture = &captured;
    AudioSource* s = Source(Mono(Constant(64, 0.5f)));
    s->loop = true;
    s->Play();
    world.Step(0.01f, 0.01);   // 480 frames
    s->volume = 0.5f;
    world.Step(0.01f, 0.01);
    ASSERT_EQ(captured.size(), 2u * 960);
    // Samples are stored left, right, left, right, so 2 * 479 is the left side of the first step's
    // last frame.
    EXPECT_EQ(captured[2 * 479], 0.5f);
    // The last frame of the second step. It is read at the end because the change is ramped, so
    // the ramp must fit into the 480 frames of a step.
    EXPECT_EQ(captured[2 * 959], 0.25f);
    s->mute = true;
    world.Step(0.01f, 0.01);
    EXPECT_EQ(captured.back(), 0.0f);
    s->SetMute(false);   // setters apply at once
    // The pan is again a plain field write, so it arrives during the next step, together with the
    // sound that unmuting brings back.
    s->pan = -1.0f;
    world.Step(0.01f, 0.01);
    EXPECT_EQ(captured[captured.size() - 2], 0.25f);
    EXPECT_EQ(captured.back(), 0.0f);
}

TEST_F(SourceTest, a_looping_source_plays_on_and_turning_loop_off_lets_it_end) {
    AudioSource* s = Source(Mono(Constant(100, 0.5f)));
    s->loop = true;
    s->Play();
    Render(250);
    EXPECT_TRUE(s->IsPlaying());
    s->SetLoop(false);
    Render(100);
    EXPECT_FALSE(s->IsPlaying());
    // At 250 frames the clip is halfway through its third pass. Turning the loop off lets that
    // pass finish, so it ends at 300, after 50 of the last 100 frames.
    EXPECT_EQ(s->SamplesPlayed(), 300);
}

TEST_F(SourceTest, disabling_a_source_stops_it) {
    AudioSource* s = Source(Mono(Constant(100, 0.5f)));
    s->loop = true;
    s->Play();
    Render(10);
    s->SetEnabled(false);
    EXPECT_FALSE(s->IsPlaying());
    // Disabling fades the voice out as Stop does, so silence is expected after a full ramp and not
    // at once.
    EXPECT_EQ(Left(Render(Mixer::kRampFrames + 1)).back(), 0.0f);
    audio.Update();
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
}

TEST_F(SourceTest, play_on_awake_starts_the_clip_named_by_path) {
    TempContent content;
    WriteWav(content.Path("Sound/Music/Short.wav"), 1, 48000, Constant(480, 0.25f));
    SceneObject* o = scene->CreateObject("Jingle");
    // Awake reads the path and the flag, so the object is kept inactive until both are set.
    o->SetActive(false);
    auto* s = o->AddComponent<AudioSource>();
    s->clipPath = "Sound/Music/Short";
    s->playOnAwake = true;
    o->SetActive(true);
    ASSERT_NE(s->Clip(), nullptr);
    // The path is given without an extension, and the clip's name is its last part.
    EXPECT_EQ(s->Clip()->Name(), "Short");
    EXPECT_TRUE(s->IsPlaying());
    // The tolerance is one step of a 16-bit sample, the error that storing 0.25 in the file may
    // cause.
    EXPECT_NEAR(Left(Render(1))[0], 0.25f, 1.0f / 32767);
}

TEST(RolloffGain, follows_its_curve_between_the_distances) {
    struct Case {
        AudioRolloff rolloff;
        float distance, expected;
    };
    // Linear falls evenly from the minimum to the maximum: (10 - 6) / 8 = 0.5. Logarithmic is the
    // minimum divided by the distance: 2 / 4 = 0.5 and 2 / 8 = 0.25, then held at 2 / 10 = 0.2
    // beyond the maximum, so it does not reach silence. Closer than the minimum both give 1.
    const Case cases[] = {
        {AudioRolloff::Linear, 0.0f, 1.0f},      {AudioRolloff::Linear, 2.0f, 1.0f},   {AudioRolloff::Linear, 6.0f, 0.5f},
        {AudioRolloff::Linear, 10.0f, 0.0f},     {AudioRolloff::Linear, 50.0f, 0.0f},  {AudioRolloff::Logarithmic, 1.0f, 1.0f},
        {AudioRolloff::Logarithmic, 4.0f, 0.5f}, {AudioRolloff::Logarithmic, 8.0f, 0.25f},
        {AudioRolloff::Logarithmic, 100.0f, 0.2f},   // held at its value at the max distance
    };
    for (const Case& c : cases) {   // min distance 2, max distance 10
        EXPECT_FLOAT_EQ(RolloffGain(c.rolloff, c.distance, 2.0f, 10.0f), c.expected)
            << static_cast<int>(c.rolloff) << " at " << c.distance;
    }
}

TEST_F(SourceTest, a_spatial_source_is_attenuated_by_distance_and_panned_to_its_side) {
    auto* ears = scene->CreateObject("Camera")->AddComponent<AudioListener>();
    // Positions mean something only relative to the current listener, so the test stops if the new
    // component has not become that.
    ASSERT_EQ(audio.Listener(), ears);
    AudioSource* s = Source(Mono(Constant(64, 0.5f)), {6.0f, 0.0f, 0.0f});   // 6 units to the right
    s->spatial = true;
    s->rolloff = AudioRolloff::Linear;
    s->minDistance = 2.0f;
    s->maxDistance = 10.0f;
    s->loop = true;
    s->Play();
    auto out = Render(1);
    // The distance of 6 gives a gain of 0.5. A source fully to one side is panned by kSidePan,
    // which lowers the far side by that share and leaves the near side at 0.25.
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.5f * (1.0f - AudioSystem::kSidePan));   // half the level, left side turned down
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    // Straight behind the listener, 4 units away: centred, at 1 - (4 - 2) / 8 of its level.
    s->GetTransform()->SetPosition({0.0f, 0.0f, -4.0f});
    audio.Update();
    Render(Mixer::kRampFrames);
    out = Render(1);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(out[1], 0.5f * 0.75f);
    // The listener turns to face +x: its right is now -z, where the source is.
    ears->GetTransform()->SetEulerAngles({0.0f, 90.0f, 0.0f});
    audio.Update();
    Render(Mixer::kRampFrames);
    out = Render(1);
    // Just the direction is checked here: the right side has to be louder now, which shows that
    // the side is worked out from the listener's rotation and not from world axes.
    EXPECT_LT(out[0], out[1]);
}

TEST_F(SourceTest, a_spatial_source_without_a_listener_plays_at_its_own_level) {
    AudioSource* s = Source(Mono(Constant(64, 0.5f)), {30.0f, 0.0f, 0.0f});
    s->spatial = true;
    s->Play();
    // At 30 units, with or without a pan to the right, attenuation would show clearly. Equal sides
    // at the clip's own 0.5 mean that both distance and side are left out.
    EXPECT_EQ(Render(1), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(SourceTest, playing_a_disabled_source_warns_and_plays_nothing) {
    AudioSource* s = Source(Mono(Constant(64, 0.5f)));
    s->SetEnabled(false);
    Log::Capture log;
    // Play refuses the call and reports it; the source does not remember the request for when it
    // is enabled again as far as its state shows, since it does not read as playing.
    s->Play();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(log.Count(LogLevel::Warning, "cannot play while it is disabled"), 1u);
}

} // namespace
} // namespace kvx::test
