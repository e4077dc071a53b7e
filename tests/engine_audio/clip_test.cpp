// Clips from files: decoding, resampling at load, files that do not decode,
// and streamed playback matching the same file decoded whole.
#include <chrono>
#include <thread>

#include "audio_test_support.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace kvx::test {
namespace {

// Gives the value a sample has after a trip through a 16-bit file: WriteWav scales by 32767, while
// decoding divides by 32768. So 0.5 becomes 16383.5, rounds to 16384 and returns as exactly 0.5,
// but 1.0 returns as 32767/32768, slightly below 1.
float Pcm(float s) { return static_cast<float>(static_cast<int>(std::lround(s * 32767.0f))) / 32768.0f; }

// Adds a private content root to the audio fixture, so LoadClip finds just the files a test has
// written, and a helper that plays a clip through a single voice.
class ClipTest : public AudioTest {
protected:
    // Plays clip from `start` for `frames` frames and returns the output.
    std::vector<float> PlayAll(const std::shared_ptr<AudioClip>& clip, int frames, bool loop = false, int64_t start = 0) {
        PlayParams p;
        p.loop = loop;
        p.startFrame = start;
        VoiceHandle h = Play(clip, p);
        EXPECT_TRUE(h.Valid());
        std::vector<float> out;
        for (int done = 0; done < frames; done += 700) {   // renders of odd sizes cross chunk and block edges
            auto part = Render(std::min(700, frames - done));
            out.insert(out.end(), part.begin(), part.end());
        }
        // The fade-out is rendered after the output has been collected, so it is not part of the
        // result. Releasing the slot also frees a streamed clip's stream before the next playback.
        StopAndRelease(h);
        return out;
    }

    TempContent content;
};

TEST_F(ClipTest, a_wav_file_decodes_to_the_samples_written) {
    const std::vector<float> written = {0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 1.0f};
    WriteWav(content.Path("Sound/Effects/tick.wav"), 2, 48000, written);
    auto clip = audio.LoadClip("Sound/Effects/tick");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frames(), 3);
    EXPECT_EQ(clip->Name(), "tick");
    EXPECT_EQ(clip->Path(), "Sound/Effects/tick");
    EXPECT_FALSE(clip->IsStreamed());
    ASSERT_EQ(clip->Samples().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(clip->Samples()[i], Pcm(written[i])) << i;
    // Comparing shared pointers compares addresses, so both calls must return one object, not two
    // equal decodes.
    EXPECT_EQ(audio.LoadClip("Sound/Effects/tick.wav"), audio.LoadClip("Sound/Effects/tick.wav"));   // cached while held
}

TEST_F(ClipTest, a_file_at_another_rate_is_resampled_to_48_khz_at_load) {
    WriteWav(content.Path("half.wav"), 1, 24000, {0.0f, 0.5f, 0.25f, 0.75f});
    auto clip = audio.LoadClip("half", ClipLoadMode::Decode);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->Frames(), 8);
    const float a = Pcm(0.5f), b = Pcm(0.25f), c = Pcm(0.75f);
    // Doubling the rate turns 4 frames into 8: even frames are the source samples and odd ones the
    // midpoint of their neighbours. The last sample has no successor, so it is repeated.
    const std::vector<float> expected = {0.0f, a / 2, a, (a + b) / 2, b, (b + c) / 2, c, c};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(clip->Samples()[i], expected[i]) << i;
}

// Covers four ways of getting no sound: a broken file, a missing one, a path leading out of the
// content root and a null clip. They give a null clip or an invalid handle and at most a warning,
// and a good file still loads and plays afterwards.
TEST_F(ClipTest, a_file_that_does_not_decode_warns_once_naming_it_and_the_rest_plays_on) {
    std::ofstream(content.Path("Sound/Effects/broken.wav"), std::ios::binary) << "RIFF not really a wave file at all";
    WriteWav(content.Path("Sound/Effects/good.wav"), 1, 48000, Constant(8, 0.5f));
    Log::Capture log;
    EXPECT_EQ(audio.LoadClip("Sound/Effects/broken"), nullptr);
    // The second attempt fails as well but must not log again, which the counts of 1 below
    // confirm.
    EXPECT_EQ(audio.LoadClip("Sound/Effects/broken"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "broken.wav"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "does not decode"), 1u);
    EXPECT_EQ(audio.LoadClip("Sound/Effects/missing"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Sound/Effects/missing' not found"), 1u);
    EXPECT_EQ(audio.LoadClip("../outside"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "refused"), 1u);
    EXPECT_FALSE(Play(nullptr).Valid());
    auto good = audio.LoadClip("Sound/Effects/good");
    ASSERT_NE(good, nullptr);
    Play(good);
    EXPECT_EQ(Left(Render(2))[1], Pcm(0.5f));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ClipTest, a_streamed_file_gives_the_same_samples_as_decoding_it_whole) {
    const int frames = 3 * 48000 + 123;   // longer than the stream's ring, not a multiple of any chunk
    WriteWav(content.Path("Sound/Music/Long.wav"), 2, 48000, Noise(static_cast<size_t>(frames) * 2, 11));
    auto whole = audio.LoadClip("Sound/Music/Long", ClipLoadMode::Decode);
    std::string error;
    // LoadFile is asked for streaming explicitly and builds a second clip of the same file, so the
    // two forms can be played one after the other and compared.
    auto streamed = AudioClip::LoadFile(content.Path("Sound/Music/Long.wav").string(), "Sound/Music/Long", ClipLoadMode::Stream, &error);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(streamed, nullptr) << error;
    ASSERT_TRUE(streamed->IsStreamed());
    EXPECT_EQ(streamed->Frames(), whole->Frames());
    // The file has 144123 frames. The first case runs 500 frames past the end, and the second,
    // from 100000, runs 5877 past it, so the silence afterwards is compared too. The looping case
    // crosses the end at 144123 and 288246 and plays 1000 frames more.
    struct Case {
        bool loop;
        int64_t start;
        int frames;
    };
    // Played out, from the middle, and looping over the end twice.
    for (const Case& c : {Case{false, 0, frames + 500}, Case{false, 100000, 50000}, Case{true, 0, 2 * frames + 1000}}) {
        const auto a = PlayAll(whole, c.frames, c.loop, c.start);
        const auto b = PlayAll(streamed, c.frames, c.loop, c.start);
        ASSERT_EQ(a.size(), b.size());
        size_t differ = 0;
        // Differences are counted exactly, without tolerance, so a mismatch reports one number
        // instead of a failure per sample.
        for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0u) << "loop " << c.loop << " start " << c.start;
        // Two silent outputs would also be equal, so a sample from the middle must be non-zero.
        EXPECT_NE(a[a.size() / 2], 0.0f);   // it played something
    }
    EXPECT_EQ(audio.Streamer().Count(), 0u);   // every stream was released with its voice
}

TEST_F(ClipTest, seeking_a_streamed_voice_lands_on_the_same_samples_as_a_decoded_one) {
    const int frames = 2 * 48000;
    WriteWav(content.Path("seek.wav"), 1, 48000, Noise(frames, 5));
    auto whole = audio.LoadClip("seek", ClipLoadMode::Decode);
    std::string error;
    auto streamed = AudioClip::LoadFile(content.Path("seek.wav").string(), "seek", ClipLoadMode::Stream, &error);
    ASSERT_TRUE(whole && streamed);
    std::vector<float> outs[2];
    int64_t positions[2];
    int k = 0;
    for (const auto& clip : {whole, streamed}) {
        VoiceHandle h = Play(clip);
        // Some frames are rendered first so that the seek hits a voice already under way, with
        // earlier audio in its buffers.
        Render(300);
        audio.Seek(h, 70000);
        // The new position is reported at once, before anything is rendered from it; 1000 frames
        // later it must read 71000.
        EXPECT_EQ(audio.Position(h), 70000);
        outs[k] = Render(1000);
        positions[k] = audio.Position(h);
        StopAndRelease(h);
        ++k;
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(positions[0], 71000);
    EXPECT_EQ(positions[1], 71000);
    // Equal outputs could share the same offset error, so the first one is also tied to the clip's
    // own sample 70000.
    EXPECT_EQ(outs[0][0], whole->Samples()[70000]);
}

TEST_F(ClipTest, the_streaming_thread_keeps_a_stream_fed_while_another_thread_mixes) {
    const int frames = 4 * 48000;
    WriteWav(content.Path("thread.wav"), 2, 48000, Noise(static_cast<size_t>(frames) * 2, 17));
    auto whole = audio.LoadClip("thread", ClipLoadMode::Decode);
    std::string error;
    auto streamed = AudioClip::LoadFile(content.Path("thread.wav").string(), "thread", ClipLoadMode::Stream, &error);
    ASSERT_TRUE(whole && streamed);
    // The reference is rendered from the decoded clip before the streaming thread starts, so that
    // thread has no part in it.
    const auto expected = PlayAll(whole, frames);

    // The mixer is driven from this thread as an audio callback would be; only the streamer's own
    // thread decodes. Each block waits (as a real callback never would) until its frames are
    // buffered, so the result does not depend on the machine's speed.
    audio.Streamer().StartThread();
    VoiceHandle h = Play(streamed);
    std::vector<float> got, block(kAudioMaxCallbackFrames * 2);
    for (int done = 0; done < frames; done += kAudioMaxCallbackFrames) {
        // Near the end fewer frames remain than a full block, so the wait asks for what is left,
        // less the two the voice already holds: with 500 to go it waits for 498. Waiting for the
        // whole block would run into the deadline.
        const int64_t need = std::min<int64_t>(kAudioMaxCallbackFrames, frames - done - 2);   // a and b are held
        // The deadline keeps a stalled streamer from hanging the test; the block is then rendered
        // anyway, and the checks below show the damage.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (audio.StreamBuffered(h) < need && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        audio.GetMixer().Render(block.data(), kAudioMaxCallbackFrames);
        got.insert(got.end(), block.begin(), block.end());
    }
    audio.Streamer().StopThread();
    // The loop renders whole blocks, so the last one may go past the end of the file; the surplus
    // is cut before comparing.
    got.resize(expected.size());
    // The voice has not been released yet, so its handle can still be asked for its underruns.
    EXPECT_EQ(audio.Underruns(h), 0u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of two vectors of
    // 384000 floats.
    EXPECT_TRUE(got == expected);
}

TEST_F(ClipTest, long_files_stream_and_short_ones_decode_by_default) {
    WriteWav(content.Path("short.wav"), 1, 48000, Constant(48000, 0.1f));
    WriteWav(content.Path("long.wav"), 1, 8000, Constant(8000 * 11, 0.1f));   // 11 s at a low rate: a small file
    auto s = audio.LoadClip("short");
    auto l = audio.LoadClip("long");
    ASSERT_TRUE(s && l);
    EXPECT_FALSE(s->IsStreamed());
    EXPECT_TRUE(l->IsStreamed());
    // Frames count at the 48 kHz output rate, not the file's 8 kHz: the 88000 frames written
    // become 528000, and the length stays 11 s.
    EXPECT_EQ(l->Frames(), 11 * 48000);
    EXPECT_DOUBLE_EQ(l->Length(), 11.0);
}

TEST_F(ClipTest, a_streamed_file_at_another_rate_plays_at_its_own_speed) {
    WriteWav(content.Path("slow.wav"), 1, 24000, Constant(24000 * 11, 0.25f));
    auto clip = audio.LoadClip("slow");
    ASSERT_TRUE(clip && clip->IsStreamed());
    VoiceHandle h = Play(clip);
    // These 4800 output frames last 0.1 s and use up about 2400 frames of the 24 kHz file. The
    // content is constant, so interpolating between neighbours leaves the value checked below
    // unchanged.
    Render(4800);
    EXPECT_EQ(audio.Position(h), 4800);   // 48 kHz frames, whatever the file's rate
    EXPECT_EQ(audio.SamplesPlayed(h), 4800);
    EXPECT_EQ(Left(Render(1))[0], Pcm(0.25f));
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

// Repeats the comparison of streamed and decoded playback on compressed audio. A frame of PCM lies
// at a computable byte offset, but Ogg packets vary in size, so starting in the middle is a harder
// case.
TEST_F(AudioTest, a_synthesised_ogg_song_streams_sample_for_sample_like_its_whole_decode) {
    const fs::path song = fs::path(KVX_TEST_BIN_DIR) / "content" / "Sound" / "Music" / "Song_120.ogg";
    // The song is a product of the build, not written by the test, so its absence skips the test
    // instead of failing it.
    if (!fs::exists(song)) GTEST_SKIP() << "the generated audio has not been built";
    std::string error;
    auto whole = AudioClip::LoadFile(song.string(), "Sound/Music/Song_120", ClipLoadMode::Decode, &error);
    auto streamed = AudioClip::LoadFile(song.string(), "Sound/Music/Song_120", ClipLoadMode::Stream, &error);
    ASSERT_TRUE(whole && streamed) << error;
    EXPECT_EQ(streamed->Frames(), whole->Frames());
    const int frames = 3 * 48000;
    std::vector<float> outs[2];
    int k = 0;
    for (const auto& clip : {whole, streamed}) {
        PlayParams p;
        p.startFrame = 96000;   // from a seek, as a checkpoint restart does
        VoiceHandle h = Play(clip, p);
        auto out = Render(frames);
        outs[k++].assign(out.begin(), out.end());
        // Starting at 96000, 2 s in, and rendering 144000 frames must end at 240000 for both
        // clips.
        EXPECT_EQ(audio.Position(h), 96000 + frames);
        StopAndRelease(h);
    }
    size_t differ = 0;
    for (size_t i = 0; i < outs[0].size(); ++i) differ += outs[0][i] != outs[1][i];
    EXPECT_EQ(differ, 0u);
}

} // namespace
} // namespace kvx::test
