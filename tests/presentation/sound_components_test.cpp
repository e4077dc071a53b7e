// The sound components of buttons and scene objects: PlaySound's click and
// indexed sounds, PlaySoundEffect's own source and the player's sound switch.
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/ui/selectable.h"
#include "persistence/player_stats.h"
#include "presentation/sound_components.h"
#include "presentation_test_support.h"

namespace kvx::test {
namespace {

// Checks the sound components by the voices they leave running. A test puts a component on a scene
// object, fills in its sound names, sets it off by a button press, a direct call or a registry
// call by method name, and then counts voices in audioManager or audio. A button is heard only
// after a Step has given the component its first update, so the tests that press one step first.
// The second fixture works with a single AudioSource instead of a list of names, and the last test
// looks up by name what the type registry offers.
class SoundComponentsTest : public PresentationTest {};

TEST_F(SoundComponentsTest, a_button_click_plays_the_first_sound) {
    SceneObject* o = scene->CreateObject("CloseButton");
    auto* button = o->AddComponent<Button>();
    auto* sound = o->AddComponent<PlaySound>();
    sound->sounds = {"sfx_exit", "sfx_levelwin"};
    Step(0.0f);   // its first update: it listens to the button
    button->Press();
    EXPECT_EQ(audioManager->PlayingCount("sfx_exit"), 1u);
    EXPECT_EQ(audioManager->PlayingCount("sfx_levelwin"), 0u);
}

TEST_F(SoundComponentsTest, a_destroyed_component_no_longer_hears_the_button) {
    SceneObject* o = scene->CreateObject("CloseButton");
    auto* button = o->AddComponent<Button>();
    auto* sound = o->AddComponent<PlaySound>();
    sound->sounds = {"sfx_exit"};
    Step(0.0f);
    world.Destroy(sound);
    // One more frame before the press, so that a removal left for the end of a frame is done by
    // then.
    Step(0.0f);
    button->Press();
    // Shows that the press itself went through: the silence checked next comes from the missing
    // listener, not from a dead button.
    EXPECT_EQ(button->ClickCount(), 1);
    EXPECT_EQ(audioManager->PlayingCount("sfx_exit"), 0u);
}

TEST_F(SoundComponentsTest, a_click_without_a_first_sound_plays_nothing) {
    // Two ways to lack a first sound: no entries, or an empty entry 0. The second list has a name
    // at index 1, so silence also shows that a click doesn't move on to the next filled entry.
    for (const std::vector<std::string>& list : {std::vector<std::string>{}, std::vector<std::string>{"", "sfx_exit"}}) {
        auto* sound = Make<PlaySound>("Button");
        sound->sounds = list;
        sound->Clicked();
    }
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
}

TEST_F(SoundComponentsTest, a_component_without_a_button_still_plays_by_index) {
    auto* sound = Make<PlaySound>("Jingle");
    sound->sounds = {"sfx_exit", "sfx_levelwin"};
    Step(0.0f);
    sound->PlaySoundEffect(1);
    EXPECT_EQ(audioManager->PlayingCount("sfx_levelwin"), 1u);
}

TEST_F(SoundComponentsTest, indexed_sounds_play_and_stop_only_within_the_list_and_when_set) {
    struct Case { int index; bool plays; };
    // The list below has three entries with the middle one empty: 0 and 2 play, 1 is in range but
    // unset, 3 is one past the end and -1 lies before the start.
    for (const Case& c : std::vector<Case>{{0, true}, {1, false}, {2, true}, {3, false}, {-1, false}}) {
        auto* sound = Make<PlaySound>("Jingle");
        sound->sounds = {"sfx_levelwin", "", "sfx_exit"};
        // All cases share one audio device, so each compares with its own starting count. Index 2,
        // for example, goes from 0 voices to 1 and back to 0.
        const size_t before = audio.ActiveVoiceCount();
        sound->PlaySoundEffect(c.index);
        EXPECT_EQ(audio.ActiveVoiceCount(), before + (c.plays ? 1u : 0u)) << "index " << c.index;
        sound->StopSoundEffect(c.index);
        // Only a playing case may index the list here: -1 cast to size_t becomes a huge number,
        // and 3 is out of bounds too.
        if (c.plays) {
            EXPECT_EQ(audioManager->PlayingCount(sound->sounds[static_cast<size_t>(c.index)]), 0u);
        }
        EXPECT_EQ(audio.ActiveVoiceCount(), before) << "index " << c.index;
    }
}

TEST_F(SoundComponentsTest, stopping_a_sound_stops_every_instance_of_it) {
    auto* sound = Make<PlaySound>("Jingle");
    sound->sounds = {"sfx_collectable_diamond", "sfx_exit"};
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(sound, "PlaySoundEffect", MethodArg{0}));
    sound->PlaySoundEffect(0);
    sound->PlaySoundEffect(1);
    // At least one, not exactly two: how many voices two requests for the same sound give is left
    // open here.
    ASSERT_GE(audioManager->PlayingCount("sfx_collectable_diamond"), 1u);
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(sound, "StopSoundEffect", MethodArg{0}));
    EXPECT_EQ(audioManager->PlayingCount("sfx_collectable_diamond"), 0u);
    EXPECT_EQ(audioManager->PlayingCount("sfx_exit"), 1u);
}

// Each test gets a PlaySoundEffect wired to an AudioSource on the same object, with its clip
// loaded. The tests that need the sound switch call Director() themselves.
class PlaySoundEffectTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        clip = audio.LoadClip("Sound/Music/Level_ComingSoon");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with
        // effect and source still null.
        ASSERT_TRUE(clip);
        effect = Make<PlaySoundEffect>("Effect");
        source = effect->Owner()->AddComponent<AudioSource>();
        source->SetClip(clip);
        effect->sound = source;
    }
    // The director with its record, as the game has it, without the start-up load.
    PlayerStats* Director() {
        SceneObject* o = scene->CreateObject("GameManager");
        auto* game = o->AddComponent<GameManager>();
        auto* stats = o->AddComponent<PlayerStats>();
        game->playerStats = stats;
        game->audioManager = audioManager;
        // Set by hand and last, when the record and the audio manager are already in place.
        GameManager::Instance = game;
        return stats;
    }

    std::shared_ptr<AudioClip> clip;
    PlaySoundEffect* effect = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(PlaySoundEffectTest, plays_its_own_source) {
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(effect, "PlaySound"));
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(PlaySoundEffectTest, follows_the_players_sound_switch) {
    PlayerStats* stats = Director();
    // Muting comes before any play, so a silent source means the request was refused, not that a
    // running sound was stopped. The second request shows that the switch isn't read just once.
    stats->SetSoundMuted(true);
    effect->PlaySound();
    EXPECT_FALSE(source->IsPlaying());
    stats->SetSoundMuted(false);
    effect->PlaySound();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(PlaySoundEffectTest, without_a_source_does_nothing) {
    // The AudioSource stays on the object with its clip; only the field is cleared. Silence
    // therefore also shows that the component doesn't search its object for a source.
    effect->sound = nullptr;
    effect->PlaySound();
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
}

TEST(PresentationTypes, every_designer_field_and_bound_method_is_registered) {
    ContentRoots roots;
    const TypeRegistry& r = TypeRegistry::Get();
    struct Expect { const char* type; std::vector<const char*> fields, methods; };
    for (const Expect& e : std::vector<Expect>{
             {"SoundManager", {"followRoot", "cameraNode"}, {"Restart"}},
             {"MenuMusic", {"source1", "source2"}, {"SetMusicMuted"}},
             {"PlaySound", {"sounds"}, {"Clicked", "PlaySoundEffect", "StopSoundEffect"}},
             {"PlaySoundEffect", {"sound"}, {"PlaySound"}},
             {"PlaySoundWithManager", {"soundsToPlay"}, {"PlaySound"}}}) {
        const TypeInfo* t = r.Find(e.type);
        ASSERT_NE(t, nullptr) << e.type;
        for (const char* f : e.fields) EXPECT_NE(t->FindField(f), nullptr) << e.type << "." << f;
        for (const char* m : e.methods) EXPECT_NE(t->FindMethod(m), nullptr) << e.type << "." << m;
    }
    // The nested record is found under its qualified name and through FindRecord, not through Find
    // as the component types are.
    const RecordInfo* source = r.FindRecord("MenuMusic.MusicSource");
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->FindField("source"), nullptr);
    EXPECT_NE(source->FindField("fromVolume"), nullptr);
}

} // namespace
} // namespace kvx::test
