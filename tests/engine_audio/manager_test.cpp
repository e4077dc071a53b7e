// AudioManager: named sounds with variations, pitch draws, the instance cap,
// positioned sounds, its master volume, and the sound manifest.
#include <set>

#include "audio_test_support.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace kvx::test {
namespace {

// Gives the tests a live AudioManager in the fixture's scene, with no manifest behind it, so that
// a test knows exactly which sounds exist.
class ManagerTest : public AudioTest {
protected:
    ManagerTest() {
        SceneObject* o = scene->CreateObject("AudioManager");
        // Adding the component to an active object would run its Awake at once, and Awake loads
        // the manifest. The object stays inactive until the manifest field is set, and activating
        // it then lets Awake run.
        o->SetActive(false);
        manager = o->AddComponent<AudioManager>();
        manager->manifest = "";   // sounds are set by each test
        o->SetActive(true);
    }

    // Defines or replaces one named sound, the clips being its variations. With the defaults a
    // second Play steals the first instance, and the equal pitch bounds fix the rate, so no pitch
    // is drawn.
    void Sound(const std::string& name, std::vector<std::shared_ptr<AudioClip>> clips, int maxInstances = 1,
               float volume = 1.0f, float pitchMin = 1.0f, float pitchMax = 1.0f) {
        SoundDef d;
        d.name = name;
        d.volume = volume;
        d.pitchMin = pitchMin;
        d.pitchMax = pitchMax;
        d.maxInstances = maxInstances;
        manager->SetSound(d, std::move(clips));
    }

    AudioManager* manager = nullptr;
};

TEST_F(ManagerTest, is_the_worlds_instance_while_enabled) {
    EXPECT_EQ(AudioManager::Instance(), manager);
    // Disabling is enough to give up the instance; the component itself stays in the scene and the
    // pointer stays valid.
    manager->SetEnabled(false);
    EXPECT_EQ(AudioManager::Instance(), nullptr);
}

TEST_F(ManagerTest, a_sound_over_its_cap_steals_the_voice_of_its_oldest_instance) {
    // The levels in these tests are powers of two where sums are compared with EXPECT_EQ, so that
    // adding and scaling them causes no rounding.
    Sound("sfx_hammer", {Mono(Constant(1000, 0.125f))}, 2);
    const VoiceHandle first = manager->Play("sfx_hammer");
    // Puts the first instance ten frames ahead of the other two, so it is the oldest in frames
    // played as well as in order of Play.
    Render(10);
    const VoiceHandle second = manager->Play("sfx_hammer");
    const VoiceHandle third = manager->Play("sfx_hammer");
    // The steal takes effect inside Play: the first handle is dead before anything more is
    // rendered, though its fade-out is still to be heard.
    EXPECT_FALSE(audio.IsActive(first));
    EXPECT_TRUE(audio.IsActive(second));
    EXPECT_TRUE(audio.IsActive(third));
    EXPECT_EQ(manager->PlayingCount("sfx_hammer"), 2u);
    Render(Mixer::kRampFrames);   // the stolen instance fades out
    EXPECT_EQ(Left(Render(1))[0], 0.25f);   // two instances sound, not three
    // An instance that has played out leaves room: no steal.
    Render(1000 - Mixer::kRampFrames);
    // The second and third instances have now been given kRampFrames + 1 + 1000 - kRampFrames =
    // 1001 frames, one more than the clip holds. They are no longer counted although audio.Update
    // has not run, so the cap of two has room.
    const VoiceHandle fourth = manager->Play("sfx_hammer");
    EXPECT_EQ(manager->PlayingCount("sfx_hammer"), 1u);
    EXPECT_TRUE(audio.IsActive(fourth));
}

TEST_F(ManagerTest, a_cap_of_zero_lets_every_instance_play) {
    Sound("sfx_laser", {Mono(Constant(100, 0.01f))}, 0);
    for (int i = 0; i < 5; ++i) manager->Play("sfx_laser");
    // Nothing has been rendered yet: instances count as playing from the moment Play returns.
    EXPECT_EQ(manager->PlayingCount("sfx_laser"), 5u);
}

TEST_F(ManagerTest, an_unknown_sound_name_warns_once_per_name_and_plays_nothing) {
    Log::Capture log;
    EXPECT_FALSE(manager->Play("sfx_nope").Valid());
    EXPECT_FALSE(manager->Play("sfx_nope", 0.5f).Valid());
    // The three overloads of Play share one record of names already warned about, so the two calls
    // for 'sfx_nope' give a single warning and this other name gets its own.
    EXPECT_FALSE(manager->Play("sfx_other", scene->CreateObject("At")->GetTransform()).Valid());
    EXPECT_EQ(log.Count(LogLevel::Warning, "'sfx_nope'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'sfx_other'"), 1u);
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
    manager->StopAll("sfx_nope");   // harmless
}

TEST_F(ManagerTest, stop_all_stops_every_instance_of_that_name_only) {
    Sound("sfx_a", {Mono(Constant(100, 0.25f))}, 3);
    Sound("sfx_b", {Mono(Constant(100, 0.125f))}, 3);
    for (int i = 0; i < 3; ++i) manager->Play("sfx_a");
    manager->Play("sfx_b");
    manager->StopAll("sfx_a");
    // The count drops at once, while the stopped voices still need a ramp to fade out of the mix.
    EXPECT_EQ(manager->PlayingCount("sfx_a"), 0u);
    EXPECT_EQ(manager->PlayingCount("sfx_b"), 1u);
    Render(Mixer::kRampFrames);
    // A voice of sfx_a still sounding would add to this level. The frame read is number
    // kRampFrames of a 100-frame one-shot, so the test needs a ramp shorter than 100 frames.
    EXPECT_EQ(Left(Render(1))[0], 0.125f);
}

TEST_F(ManagerTest, volumes_multiply_and_the_master_volume_leaves_sources_alone) {
    Sound("sfx_click", {Mono(Constant(4000, 0.5f))}, 1, 0.5f);
    auto* music = scene->CreateObject("Music")->AddComponent<AudioSource>();
    music->SetClip(Mono(Constant(4000, 0.25f)));
    music->pan = 1.0f;   // music on the right only, the sound on both sides
    music->Play();
    manager->Play("sfx_click", 0.5f);
    auto out = Render(1);
    // Clip 0.5, times the sound's volume 0.5, times the volume given to Play 0.5, is 0.125. The
    // left side carries no music, so it shows the managed sound by itself.
    EXPECT_EQ(out[0], 0.125f);
    EXPECT_EQ(out[1], 0.125f + 0.25f);
    manager->SetMasterVolume(0.0f);
    // A volume change on a sounding voice is ramped, so an exact level can be read only after a
    // full ramp.
    Render(Mixer::kRampFrames);
    out = Render(1);
    EXPECT_EQ(out[0], 0.0f);
    // What is left on the right is the source's 0.25: the manager's master volume reaches the
    // sounds it plays and not a separate AudioSource.
    EXPECT_EQ(out[1], 0.25f);
    manager->masterVolume = 2.0f;   // set as data, past the range: read clamped, applied at the end of the frame
    audio.Update();
    Render(Mixer::kRampFrames);
    // Back to 0.125 and not 0.25, which is how the value 2 shows itself to be read as 1. A write
    // to the field needs the Update above to reach the voices, while SetMasterVolume needed none.
    EXPECT_EQ(Render(1)[0], 0.125f);
}

TEST_F(ManagerTest, variations_are_picked_by_the_worlds_seeded_generator) {
    Sound("sfx_jump", {Mono(Constant(64, 0.1f)), Mono(Constant(64, 0.2f)), Mono(Constant(64, 0.3f))});
    // Reseeds the world's generator, plays the sound 30 times and returns which variation was
    // heard, read from the level of the first frame.
    auto picks = [&](uint64_t seed) {
        world.random.Seed(seed);
        std::vector<int> out;
        for (int i = 0; i < 30; ++i) {
            const VoiceHandle h = manager->Play("sfx_jump");
            // Turns a level back into an index: 0.1, 0.2 and 0.3 become 1, 2 and 3 when multiplied
            // by ten and rounded, then 0, 1 and 2.
            out.push_back(static_cast<int>(std::lround(Left(Render(1))[0] * 10.0f)) - 1);
            // The cap is one, so the next Play would otherwise steal this voice, and its fade-out
            // would mix into the next first sample and spoil the decoded index.
            StopAndRelease(h);
        }
        return out;
    };
    const std::vector<int> a = picks(42);
    EXPECT_EQ(picks(42), a);
    EXPECT_NE(picks(43), a);
    // Thirty picks have to reach all three variations; a pick stuck on one of them would still
    // pass the repeatability check.
    EXPECT_EQ(std::set<int>(a.begin(), a.end()), (std::set<int>{0, 1, 2}));
    Random r(42);   // the picks are the world's draws, one per play
    // The upper bound of the integer Range is exclusive, since the picks run from 0 to 2. A
    // further draw inside Play would shift this sequence and fail here.
    for (int pick : a) EXPECT_EQ(pick, r.Range(0, 3));
}

TEST_F(ManagerTest, each_play_draws_its_rate_within_the_pitch_range) {
    // No cap, so the eight voices can sound together, and a single clip, so the pitch is the one
    // thing drawn per play.
    Sound("sfx_changelane", {Mono(Constant(48000, 0.1f))}, 0, 1.0f, 0.5f, 1.5f);
    world.random.Seed(7);
    // A twin of the world's generator with the same seed. Drawing from it once per Play, in the
    // same order, tells the test which rate each voice was given.
    Random r(7);
    std::vector<VoiceHandle> voices;
    std::vector<float> rates;
    for (int i = 0; i < 8; ++i) {
        voices.push_back(manager->Play("sfx_changelane"));
        rates.push_back(r.Range(0.5f, 1.5f));
    }
    Render(1000);
    std::set<int64_t> distinct;
    for (size_t i = 0; i < voices.size(); ++i) {
        // After 1000 output frames a voice has moved 1000 times its rate through the clip, so a
        // rate of 0.75 puts it near frame 750. The tolerance of one frame covers the fraction that
        // a whole-numbered position drops.
        EXPECT_NEAR(static_cast<double>(audio.Position(voices[i])), 1000.0 * rates[i], 1.0) << i;
        distinct.insert(audio.Position(voices[i]));
    }
    // Guards against a rate that hardly varies; a few voices may still share a position by chance.
    EXPECT_GT(distinct.size(), 4u);
    // A sound with one file and a fixed rate draws nothing.
    Sound("sfx_death", {Mono(Constant(64, 0.1f))});
    world.random.Seed(9);
    manager->Play("sfx_death");
    Random fresh(9);
    // The next values agree only if Play left the generator exactly as seeded. Sounds without
    // choices thus do not disturb other users of the world's random numbers.
    EXPECT_EQ(world.random.Next(), fresh.Next());
}

TEST_F(ManagerTest, a_positioned_sound_is_attenuated_against_the_listener_and_follows_its_transform) {
    scene->CreateObject("Ears")->AddComponent<AudioListener>();
    manager->rolloff = AudioRolloff::Linear;
    manager->minDistance = 2.0f;
    manager->maxDistance = 10.0f;
    Sound("sfx_colorswitch", {Mono(Constant(4000, 0.5f))});
    Transform* at = scene->CreateObject("Switcher")->GetTransform();
    at->SetPosition({0.0f, 0.0f, 6.0f});   // straight ahead: centred, half level
    manager->Play("sfx_colorswitch", at);
    // With linear rolloff from 2 to 10, a distance of 6 gives (10 - 6) / 8 = 0.5, and half of the
    // clip's 0.5 is 0.25.
    EXPECT_EQ(Render(1), (std::vector<float>{0.25f, 0.25f}));
    at->SetPosition({0.0f, 0.0f, 12.0f});   // out of range
    // The new position is read from the transform in Update, not while mixing; the voice then
    // needs a ramp to reach its new level.
    audio.Update();
    Render(Mixer::kRampFrames);
    EXPECT_EQ(Render(1), (std::vector<float>{0.0f, 0.0f}));
    // The voice is still playing while the transform it follows goes away, so the next Update must
    // not read through that pointer. The local variable is dead from here on as well.
    world.DestroyImmediate(at->Owner());   // its last place holds
    audio.Update();
    EXPECT_EQ(Render(1), (std::vector<float>{0.0f, 0.0f}));
    // Being out of range makes an instance silent but does not end it, so it keeps its place under
    // the cap.
    EXPECT_EQ(manager->PlayingCount("sfx_colorswitch"), 1u);
}

TEST_F(ManagerTest, the_manifest_names_sounds_and_their_files) {
    TempContent content;
    WriteWav(content.Path("Sound/Effects/sfx_jump_1.wav"), 1, 48000, Constant(64, 0.5f));
    WriteWav(content.Path("Sound/Effects/sfx_jump_2.wav"), 1, 48000, Constant(64, 0.5f));
    WriteWav(content.Path("Sound/Effects/sfx_exit.wav"), 1, 48000, Constant(64, 0.5f));
    Log::Capture log;
    ASSERT_TRUE(manager->LoadManifest(R"({"format": 1, "sampleRate": 48000, "sounds": [
        {"name": "sfx_jump", "files": ["Sound/Effects/sfx_jump_1.wav", "Sound/Effects/sfx_jump_2.wav",
                                       "Sound/Effects/sfx_jump_3.wav"],
         "volume": 0.5, "pitchMin": 1.0, "pitchMax": 1.0, "maxInstances": 2, "description": "jumps"},
        {"name": "sfx_exit", "files": ["Sound/Effects/sfx_exit.wav"]}], "music": []})",
                                      "sounds.json"));
    EXPECT_TRUE(manager->HasSound("sfx_jump"));
    // This entry gives just a name and files, so volume, pitch range and cap may be left out.
    EXPECT_TRUE(manager->HasSound("sfx_exit"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "sfx_jump_3"), 1u);   // the missing variation is left out
    manager->Play("sfx_jump");
    // The clip's 0.5 times the entry's volume of 0.5. It is compared with a tolerance because the
    // samples went through a WAV file.
    EXPECT_NEAR(Left(Render(1))[0], 0.25f, 1e-4f);
    for (int i = 0; i < 3; ++i) manager->Play("sfx_jump");
    // Four plays in all against the entry's maxInstances of 2, so the cap from the manifest is in
    // force.
    EXPECT_EQ(manager->PlayingCount("sfx_jump"), 2u);
}

TEST_F(ManagerTest, a_bad_manifest_is_refused_whole_with_one_error_naming_the_place) {
    // A manifest with a fault in it, and a piece of text that the resulting error must contain to
    // lead its reader to that fault.
    struct Case {
        const char* text;
        const char* place;
    };
    const Case cases[] = {
        {"{ not json", "not valid JSON"},
        {R"({"music": []})", "\"sounds\" array"},
        {R"({"format": 2, "sounds": []})", "\"format\" 2"},
        {R"({"sounds": [{"files": ["a.wav"]}]})", "sounds[0]: 'name'"},
        {R"({"sounds": [{"name": "x", "files": []}]})", "sounds[0] (\"x\"): 'files'"},
        {R"({"sounds": [{"name": "x", "files": ["a.wav"], "volume": 2}]})", "'volume' must be a number from 0 to 1"},
        {R"({"sounds": [{"name": "x", "files": ["a.wav"], "pitchMin": 1.2, "pitchMax": 1.1}]})", "'pitchMin' is above"},
        {R"({"sounds": [{"name": "x", "files": ["a.wav"], "maxInstances": 1.5}]})", "whole number"},
        {R"({"sounds": [{"name": "x", "files": ["a.wav"]}, {"name": "x", "files": ["b.wav"]}]})", "sounds[1] (\"x\"): the name is given twice"},
    };
    // Set once before the loop, to show that a refused manifest also drops the sounds that were
    // there before: a failed load does not fall back to the earlier set.
    Sound("sfx_before", {Mono(Constant(4, 0.1f))});
    for (const Case& c : cases) {
        // A fresh capture per case, so that the counts below start from zero each time.
        Log::Capture log;
        EXPECT_FALSE(manager->LoadManifest(c.text, "bad/sounds.json")) << c.text;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.text;
        EXPECT_EQ(log.Count(LogLevel::Error, "bad/sounds.json"), 1u) << c.text;
        // There is one error in total, and both the file name and the place are found once, so
        // they must stand in the same message.
        EXPECT_EQ(log.Count(LogLevel::Error, c.place), 1u) << c.text << "\n" << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_FALSE(manager->HasSound("sfx_before"));
    }
}

TEST(ManagerManifest, awake_reads_the_manifest_from_the_content) {
    TempContent content;
    WriteWav(content.Path("Sound/Effects/sfx_exit.wav"), 1, 48000, Constant(64, 0.5f));
    content.WriteText("Sound/sounds.json", R"({"sounds": [{"name": "sfx_exit", "files": ["Sound/Effects/sfx_exit.wav"]}]})");
    World world;
    world.Module<AudioSystem>().autoRender = false;
    // The object is active, so Awake runs inside AddComponent; the WAV and the manifest therefore
    // have to be written before this line.
    auto* m = world.CreateScene("S")->CreateObject("AudioManager")->AddComponent<AudioManager>();
    EXPECT_TRUE(m->HasSound("sfx_exit"));
    EXPECT_TRUE(m->Play("sfx_exit").Valid());
}

TEST(ManagerManifest, a_missing_manifest_warns_and_leaves_the_manager_silent) {
    TempContent content;
    World world;
    // The warning comes from Awake inside AddComponent, so the capture has to exist first.
    Log::Capture log;
    auto* m = world.CreateScene("S")->CreateObject("AudioManager")->AddComponent<AudioManager>();
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Sound/sounds' is not found"), 1u);
    // A manager without a manifest is a permitted state, reported as a warning; errors are kept
    // for a manifest that is there but cannot be used.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_FALSE(m->Play("sfx_exit").Valid());
}

TEST(ManagerManifest, the_synthesised_manifest_gives_every_sound_the_game_plays) {
    const fs::path root = fs::path(KVX_TEST_BIN_DIR) / "content";
    if (!fs::exists(root / "Sound" / "sounds.json")) GTEST_SKIP() << "the generated audio has not been built";
    // The content roots are shared by the whole process. They are put back after the inner block,
    // so the world is destroyed while its own content is still the one in force.
    const auto saved = Resources::Roots();
    Resources::SetRoots({root.string()});
    {
        World world;
        world.Module<AudioSystem>().autoRender = false;
        Log::Capture log;
        auto* m = world.CreateScene("S")->CreateObject("AudioManager")->AddComponent<AudioManager>();
        for (const char* name : {"sfx_death", "sfx_changelane", "sfx_jump", "sfx_jump_land", "sfx_glide", "sfx_glide_end",
                                 "sfx_laser", "sfx_collectable_diamond", "sfx_collectable_crown", "sfx_colorswitch",
                                 "sfx_hammer", "sfx_rotate", "sfx_levelwin", "sfx_exit"}) {
            EXPECT_TRUE(m->HasSound(name)) << name;
            EXPECT_TRUE(m->Play(name).Valid()) << name;
        }
        // A variation file missing from disk does not make HasSound or Play fail as long as
        // another one loads; it shows up just as a warning, which this line catches.
        EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    }
    Resources::SetRoots(saved);
}

} // namespace
} // namespace kvx::test
