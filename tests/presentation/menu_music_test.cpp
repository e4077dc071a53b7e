// MenuMusic: song switching by level, the cross-fade on unscaled time, the
// release of songs after a fade, and the mute switch. The songs are the
// synthesised ones of the generated content.
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "engine/audio/audio_source.h"
#include "presentation/menu_music.h"
#include "presentation_test_support.h"

namespace kvx::test {
namespace {

// Drives MenuMusic through real frames over two looping audio sources and checks which source
// holds which song, how loud it is and when it is let go. SetUp wires the sources and runs one
// frame of zero length; a test then calls SwitchSong or FadeToVolume and moves the fade on with
// Step. Source1 starts as the active one, so the first song lands on source2 and the second on
// source1, and the expectations on s1 and s2 depend on that order. The closing test reaches the
// same MenuMusic through a GameManager instead.
GameManager::Level LevelWith(const std::string& menuMusic, bool hasMusic = true) {
    GameManager::Level l;
    l.levelId = "LEVEL1";
    l.menuMusic = menuMusic;
    l.hasMusic = hasMusic;
    return l;
}

class MenuMusicTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        // A missing song file stops the set-up here and gives its name, so the test body does not
        // run and fail later without a hint of the cause.
        for (const char* song : {"Song_120", "Song_126", "Level_ComingSoon"})
            ASSERT_TRUE(fs::exists(fs::path(GeneratedContentRoot()) / "Sound" / "Music" / (std::string(song) + ".ogg")))
                << song;
        music = Make<MenuMusic>("MenuMusic");
        s1 = music->Owner()->CreateChild("Source1")->AddComponent<AudioSource>();
        s2 = music->Owner()->CreateChild("Source2")->AddComponent<AudioSource>();
        s1->loop = s2->loop = true;
        // The sources have to be in place before RunManagers, because Initialize runs inside that
        // call and Startup in the Step after it.
        music->source1.source = s1;
        music->source2.source = s2;
        RunManagers(music);
        Step(0.0f);   // Startup; nothing fades yet
    }

    // The song name loaded on a source, or "" when it holds none.
    static std::string Loaded(const MenuMusic::MusicSource& s) { return s.loadedSong ? s.loadedSong->Name() : ""; }

    // Switches to a song and lets its fade-in finish.
    void Settle(const GameManager::Level& level) {
        // The fade that SwitchSong starts lasts 0.5 s, so one step of that length finishes it. A
        // failed assertion in this helper leaves only the helper; the calling test goes on.
        music->SwitchSong(&level);
        Step(0.5f);
        ASSERT_EQ(music->fadeTimer, 0.0f);
    }

    // s1 and s2 are the components behind source1 and source2, kept so that volume, clip and mute
    // can be read directly.
    MenuMusic* music = nullptr;
    AudioSource* s1 = nullptr;
    AudioSource* s2 = nullptr;
};

TEST_F(MenuMusicTest, starts_as_the_instance_with_source1_active) {
    EXPECT_EQ(MenuMusic::Instance, music);
    EXPECT_EQ(music->activeSource, &music->source1);
    EXPECT_EQ(music->nonActiveSource, &music->source2);
}

// No Step follows the switch, so the timer still shows its full 0.5 s: SwitchSong starts the song
// at once but only arms the fade.
TEST_F(MenuMusicTest, the_first_song_loads_into_the_other_source_and_fades_in_from_silence) {
    const auto level = LevelWith("Song_120");
    music->SwitchSong(&level);
    EXPECT_EQ(music->activeSource, &music->source2);
    EXPECT_EQ(Loaded(music->source2), "Song_120");
    EXPECT_EQ(music->source2.loadedSong->Path(), "Sound/Music/Song_120");
    EXPECT_EQ(s2->Clip(), music->source2.loadedSong);
    EXPECT_TRUE(s2->IsPlaying());
    EXPECT_FALSE(s1->IsPlaying());
    EXPECT_FLOAT_EQ(music->fadeStart, 0.0f);
    EXPECT_FLOAT_EQ(music->fadeTarget, 1.0f);
    EXPECT_FLOAT_EQ(music->fadeDuration, 0.5f);
    EXPECT_FLOAT_EQ(music->fadeTimer, 0.5f);
    EXPECT_FALSE(music->stopAll);
}

TEST_F(MenuMusicTest, a_level_with_the_same_music_neither_restarts_nor_fades) {
    Settle(LevelWith("Song_120"));
    // IsPlaying and the volume would look the same after a restart on this source, so the voice
    // handle is compared as well.
    const VoiceHandle voice = s2->Voice();
    const auto other = LevelWith("SONG_120");   // names compare in upper case
    music->SwitchSong(&other);
    EXPECT_EQ(music->activeSource, &music->source2);
    EXPECT_EQ(music->fadeTimer, 0.0f);
    EXPECT_TRUE(s2->IsPlaying());
    EXPECT_EQ(s2->Voice(), voice);
    EXPECT_FLOAT_EQ(s2->volume, 1.0f);
}

// The name still matches here, so a matching name alone must not make SwitchSong return early: the
// source also has to be playing. The restart stays on source2 instead of changing sides.
TEST_F(MenuMusicTest, the_same_song_stopped_meanwhile_starts_again_with_a_fade) {
    Settle(LevelWith("Song_120"));
    s2->Stop();
    const auto same = LevelWith("Song_120");
    music->SwitchSong(&same);
    EXPECT_EQ(music->activeSource, &music->source2);
    EXPECT_TRUE(s2->IsPlaying());
    EXPECT_FLOAT_EQ(music->fadeTimer, 0.5f);
}

// hasMusic outranks the song name: the level names Song_126 and still gets Level_ComingSoon. A
// null level resolves to that same song, so the second call changes neither the source nor the
// timer.
TEST_F(MenuMusicTest, a_level_without_music_or_no_level_plays_the_coming_soon_song) {
    const auto silent = LevelWith("Song_126", false);
    music->SwitchSong(&silent);
    EXPECT_EQ(Loaded(*music->activeSource), "Level_ComingSoon");
    EXPECT_TRUE(music->activeSource->source->IsPlaying());
    Step(0.5f);
    music->SwitchSong(nullptr);   // the same song: it keeps playing
    EXPECT_EQ(music->activeSource, &music->source2);
    EXPECT_EQ(music->fadeTimer, 0.0f);
}

TEST_F(MenuMusicTest, a_new_song_cross_fades_linearly_on_unscaled_time_and_the_old_one_is_released) {
    Settle(LevelWith("Song_120"));
    const auto next = LevelWith("Song_126");
    music->SwitchSong(&next);
    ASSERT_EQ(music->activeSource, &music->source1);
    EXPECT_EQ(Loaded(music->source1), "Song_126");
    EXPECT_EQ(Loaded(music->source2), "Song_120");   // both in memory while they fade
    EXPECT_TRUE(s1->IsPlaying());
    EXPECT_TRUE(s2->IsPlaying());
    world.time.timeScale = 0.0f;   // a paused game: the fade runs on
    struct Row { float elapsed, newVolume, oldVolume; };
    // Each step is a quarter of the 0.5 s fade. After the second one the new song is at 0.25 / 0.5
    // = 0.5 and the old one at 1 - 0.5 = 0.5.
    for (const Row& r : std::vector<Row>{{0.125f, 0.25f, 0.75f}, {0.25f, 0.5f, 0.5f}, {0.375f, 0.75f, 0.25f}}) {
        Step(0.125f);
        EXPECT_FLOAT_EQ(s1->volume, r.newVolume) << r.elapsed << " s";
        EXPECT_FLOAT_EQ(s2->volume, r.oldVolume) << r.elapsed << " s";
        EXPECT_EQ(Loaded(music->source2), "Song_120");
    }
    // The fourth step completes 4 x 0.125 = 0.5 s. Both lengths are exact in binary, so the timer
    // can be compared with zero exactly. Only the faded-out side loses its clip and song.
    Step(0.125f);
    EXPECT_FLOAT_EQ(s1->volume, 1.0f);
    EXPECT_FLOAT_EQ(s2->volume, 0.0f);
    EXPECT_EQ(music->fadeTimer, 0.0f);
    EXPECT_EQ(Loaded(music->source2), "");
    EXPECT_EQ(s2->Clip(), nullptr);
    EXPECT_FALSE(s2->IsPlaying());
    EXPECT_EQ(Loaded(music->source1), "Song_126");
    EXPECT_TRUE(s1->IsPlaying());
}

// The step overshoots the 0.5 s fade by 1.5 s. Without a clamp the position would be 2 / 0.5 = 4,
// giving a volume of 4 and a timer of -1.5.
TEST_F(MenuMusicTest, a_fade_past_its_end_in_one_long_frame_lands_on_its_target) {
    const auto level = LevelWith("Song_120");
    music->SwitchSong(&level);
    Step(2.0f);
    EXPECT_EQ(music->fadeTimer, 0.0f);
    EXPECT_FLOAT_EQ(s2->volume, 1.0f);
}

TEST_F(MenuMusicTest, fading_out_with_stop_releases_both_songs_at_the_end) {
    Settle(LevelWith("Song_120"));
    const auto next = LevelWith("Song_126");
    music->SwitchSong(&next);
    Step(0.25f);   // halfway through the cross-fade the run begins
    // This fade replaces the running one: s1 starts again from 1, not from the 0.5 it had reached,
    // and loses 0.25 with each step of 0.25 s.
    music->FadeToVolume(1.0f, 0.0f, 1.0f, true);
    struct Row { float elapsed, activeVolume; };
    for (const Row& r : std::vector<Row>{{0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}}) {
        Step(0.25f);
        EXPECT_FLOAT_EQ(s1->volume, r.activeVolume) << r.elapsed << " s";
        EXPECT_EQ(Loaded(music->source1), "Song_126");
    }
    Step(0.25f);
    EXPECT_FLOAT_EQ(s1->volume, 0.0f);
    // Both sources are checked because the cross-fade was cut short while Song_120 was still
    // loaded on source2.
    for (AudioSource* s : {s1, s2}) {
        EXPECT_EQ(s->Clip(), nullptr);
        EXPECT_FALSE(s->IsPlaying());
    }
    EXPECT_EQ(Loaded(music->source1), "");
    EXPECT_EQ(Loaded(music->source2), "");
    // The menu afterwards brings the music back.
    music->SwitchSong(&next);
    // Read through activeSource, so the test does not fix which side takes the song after a full
    // stop.
    EXPECT_EQ(Loaded(*music->activeSource), "Song_126");
    EXPECT_TRUE(music->activeSource->source->IsPlaying());
}

// With no song loaded, neither the timer nor the stop flag may be set, although the same call
// starts a fade of 1 s in the test above.
TEST_F(MenuMusicTest, a_fade_without_any_loaded_song_does_nothing) {
    music->FadeToVolume(1.0f, 0.0f, 1.0f, true);
    EXPECT_EQ(music->fadeTimer, 0.0f);
    EXPECT_FALSE(music->stopAll);
}

// The flag is set while both sources are empty. Song_120 then goes to source2 and Song_126 to
// source1, so each side loads a song after the muting and has to stay muted.
TEST_F(MenuMusicTest, the_mute_flag_mutes_both_sources_and_the_songs_loaded_later) {
    music->SetMusicMuted(true);
    EXPECT_TRUE(music->GetMusicMuted());
    EXPECT_TRUE(s1->mute);
    EXPECT_TRUE(s2->mute);
    Settle(LevelWith("Song_120"));
    const auto next = LevelWith("Song_126");
    music->SwitchSong(&next);
    EXPECT_TRUE(s1->mute);
    EXPECT_TRUE(s2->mute);
    EXPECT_TRUE(s1->IsPlaying());   // muted, not stopped: unmuting is heard at once
    // Unmuting goes through the registered name with a bool argument, so the test also fails if
    // the method cannot be called that way.
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(music, "SetMusicMuted", MethodArg{false}));
    EXPECT_FALSE(s1->mute);
    EXPECT_FALSE(s2->mute);
}

TEST_F(MenuMusicTest, muted_sources_render_silence) {
    // The base fixture switches rendering off, but this test needs real samples.
    audio.autoRender = true;
    Settle(LevelWith("Song_120"));
    Step(0.25f);
    // Returns the largest absolute sample of a freshly rendered block. Each call renders further,
    // so two calls in a row measure different stretches of the sound.
    auto loudest = [&] {
        float peak = 0.0f;
        for (float v : audio.NullDevice()->Render(4800)) peak = std::max(peak, std::abs(v));
        return peak;
    };
    // Without this check, a song that never sounded would pass the silence test below.
    ASSERT_GT(loudest(), 0.01f);
    music->SetMusicMuted(true);
    Step(0.0f);   // the mute reaches the voice at the end of the frame
    loudest();    // the ramp to silence
    EXPECT_EQ(loudest(), 0.0f);
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

// The GameManager is not handed to RunManagers and gets no pointer to the MenuMusic, so it has to
// reach the one from SetUp by itself.
TEST_F(MenuMusicTest, the_directors_level_browsing_and_music_switch_reach_the_menu_music) {
    GameManager* director = Make<GameManager>("GameManager");
    GameManager::Level level = LevelWith("Song_126");
    director->SelectBackground(&level, false);
    EXPECT_EQ(Loaded(*music->activeSource), "Song_126");
    director->SetMusicMuteState(true);
    EXPECT_TRUE(music->GetMusicMuted());
    EXPECT_TRUE(s1->mute && s2->mute);
    director->SetMusicMuteState(false);
    EXPECT_FALSE(s1->mute || s2->mute);
}

} // namespace
} // namespace kvx::test
