/*
 * Turns sound names into voices on the world's AudioSystem. The manifest is parsed into
 * definitions, their files are loaded as clips, and each becomes a Sound that also holds the
 * handles of its running instances. Both Play overloads go through Start, which prunes and caps
 * those handles before it asks the system for a new voice. The volume of the Sounds bus is sent on
 * enabling, on a change through the setter and on each audio frame.
 */
#include "engine/audio/audio_manager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace kvx {

namespace {
// NaN is tested first because std::clamp would hand it back unchanged.
float ClampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Null when there is no current world. The teardown and query methods below use FindModule instead
// and test its result.
AudioSystem* SystemOf() {
    World* w = World::TryGet();
    return w ? &w->Module<AudioSystem>() : nullptr;
}
} // namespace

void AudioManager::RegisterType(TypeBuilder<AudioManager>& t) {
    t.Field("masterVolume", &AudioManager::masterVolume);
    t.Field("manifest", &AudioManager::manifest);
    t.Field("rolloff", &AudioManager::rolloff);
    t.Field("minDistance", &AudioManager::minDistance);
    t.Field("maxDistance", &AudioManager::maxDistance);
    t.Method("SetMasterVolume", &AudioManager::SetMasterVolume);
    t.Method("PlaySound", &AudioManager::PlaySound);
}

void AudioManager::Awake() {
    masterVolume = ClampVolume(masterVolume);
    // A LoadManifest call made before Awake has already set the flag, so the scene's manifest does
    // not replace those sounds.
    if (manifestRead || manifest.empty()) return;
    // Set before the file is looked for, so a missing or unreadable manifest is not tried again.
    manifestRead = true;
    auto file = Resources::Resolve(manifest, {".json", ""});
    if (!file) {
        Log::Warning(Str("audio manager: the sound manifest '", manifest, "' is not found; named sounds are silent"));
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        Log::Warning(Str("audio manager: the sound manifest ", *file, " cannot be read; named sounds are silent"));
        return;
    }
    LoadManifest(text.str(), *file);
}

void AudioManager::OnEnable() {
    if (AudioSystem* a = SystemOf()) {
        a->AddClient(this);
        a->SetManager(this);
        a->SetBusVolume(AudioBus::Sounds, GetMasterVolume());
    }
}

// OnDestroy calls this as well, so it can run twice; the second run finds the voice lists already
// empty.
void AudioManager::OnDisable() {
    World* w = World::TryGet();
    AudioSystem* a = w ? w->FindModule<AudioSystem>() : nullptr;
    if (!a) return;
    for (Sound& s : sounds) {
        for (VoiceHandle h : s.voices) a->Stop(h);
        s.voices.clear();
    }
    a->RemoveClient(this);
    a->ClearManager(this);
}

void AudioManager::OnDestroy() { OnDisable(); }

AudioManager* AudioManager::Instance() {
    World* w = World::TryGet();
    AudioSystem* a = w ? w->FindModule<AudioSystem>() : nullptr;
    return a ? a->Manager() : nullptr;
}

void AudioManager::SetMasterVolume(float volume) {
    masterVolume = ClampVolume(volume);
    // A disabled manager only stores the value; OnEnable sends it to the bus later.
    if (IsActiveAndEnabled())
        if (AudioSystem* a = SystemOf()) a->SetBusVolume(AudioBus::Sounds, masterVolume);
}

// The field is public designer data and may be set past the range by a
// scene or a tool after Awake, so reads clamp as well.
float AudioManager::GetMasterVolume() const { return ClampVolume(masterVolume); }

// Picks up direct writes to the masterVolume field, which do not go through SetMasterVolume.
void AudioManager::OnAudioFrame() {
    if (AudioSystem* a = SystemOf()) a->SetBusVolume(AudioBus::Sounds, GetMasterVolume());
}

bool AudioManager::LoadManifest(std::string_view text, std::string_view where) {
    manifestRead = true;
    // Cleared before parsing, so a bad manifest leaves an empty set and not the old sounds.
    sounds.clear();
    std::vector<SoundDef> defs;
    std::string error;
    if (!ReadSoundManifest(text, where, &defs, &error)) {
        Log::Error(Str("audio manager: ", error, "; named sounds are silent"));
        return false;
    }
    AudioSystem* a = SystemOf();
    for (SoundDef& d : defs) {
        std::vector<std::shared_ptr<AudioClip>> clips;
        if (a)
            for (const std::string& f : d.files)
                if (auto clip = a->LoadClip(f, ClipLoadMode::Decode)) clips.push_back(std::move(clip));
        // A sound is added even when none of its files loaded. HasSound then reports true, and
        // Start returns an empty handle without the unknown-name warning.
        SetSound(d, std::move(clips));
    }
    return true;
}

// A known name is overwritten in place, a new one is appended. Appending can move the vector's
// elements, so a pointer from Find must not be kept across this call.
void AudioManager::SetSound(const SoundDef& def, std::vector<std::shared_ptr<AudioClip>> clips) {
    Sound* s = Find(def.name);
    if (!s) {
        sounds.emplace_back();
        s = &sounds.back();
    }
    s->def = def;
    s->clips = std::move(clips);
    s->voices.clear();
    // Room for the cap plus 8 handles, so a capped sound's list does not grow during play:
    // maxInstances 4 reserves 12.
    s->voices.reserve(static_cast<size_t>(std::max(def.maxInstances, 0)) + 8);
}

AudioManager::Sound* AudioManager::Find(std::string_view name) {
    for (Sound& s : sounds)
        if (s.def.name == name) return &s;
    return nullptr;
}

const AudioManager::Sound* AudioManager::Find(std::string_view name) const {
    return const_cast<AudioManager*>(this)->Find(name);
}

bool AudioManager::HasSound(std::string_view name) const { return Find(name) != nullptr; }

size_t AudioManager::PlayingCount(std::string_view name) const {
    const Sound* s = Find(name);
    World* w = World::TryGet();
    AudioSystem* a = w ? w->FindModule<AudioSystem>() : nullptr;
    if (!s || !a) return 0;
    // The list may still hold handles of ended voices, because they are pruned only at the next
    // Start, so each one is checked.
    return static_cast<size_t>(std::count_if(s->voices.begin(), s->voices.end(), [a](VoiceHandle h) { return a->IsActive(h); }));
}

VoiceHandle AudioManager::Play(std::string_view name, float volume) { return Start(name, nullptr, volume); }

VoiceHandle AudioManager::Play(std::string_view name, Transform* at, float volume) { return Start(name, at, volume); }

VoiceHandle AudioManager::Start(std::string_view name, Transform* at, float volume) {
    Sound* s = Find(name);
    if (!s) {
        // insert reports true only the first time a name is added, which limits the warning to one
        // per name.
        if (warnedNames.insert(std::string(name)).second)
            Log::Warning(Str("audio manager: no sound named '", name, "'; it is not played"));
        return {};
    }
    AudioSystem* a = SystemOf();
    if (!a || s->clips.empty()) return {};   // its files' warnings were given at load
    // Ended instances must go before the cap is tested, or they would count as playing and cost a
    // live one its voice.
    std::erase_if(s->voices, [a](VoiceHandle h) { return !a->IsActive(h); });
    const size_t cap = static_cast<size_t>(std::max(s->def.maxInstances, 0));
    // With a cap of 3 and A, B, C playing, A is stopped and the new voice joins B and C. A cap of
    // 0 skips the loop.
    while (cap > 0 && s->voices.size() >= cap) {
        a->Stop(s->voices.front());   // the oldest instance gives up its voice
        s->voices.erase(s->voices.begin());
    }
    Random& random = World::Get().random;
    const size_t n = s->clips.size();
    // The variation is drawn before the pitch. Swapping the two draws would change what a seeded
    // world plays.
    const size_t pick = n > 1 ? static_cast<size_t>(random.Range(0, static_cast<int>(n))) : 0;
    PlayParams p;
    // Only the lower end is limited, so 0.5 times a request of 3 gives 1.5. NaN needs its own test
    // because std::max would return it.
    p.volume = s->def.volume * (std::isnan(volume) ? 0.0f : std::max(volume, 0.0f));
    p.pitch = s->def.pitchMax > s->def.pitchMin ? random.Range(s->def.pitchMin, s->def.pitchMax) : s->def.pitchMin;
    p.bus = AudioBus::Sounds;
    if (at) {
        p.positioned = true;
        p.at = Ref<Transform>(at);
        p.position = at->Position();
        p.rolloff = rolloff;
        p.minDistance = minDistance;
        p.maxDistance = maxDistance;
    }
    VoiceHandle h = a->Play(s->clips[pick], p);
    // Appending keeps the list oldest first, which the stealing above relies on. A handle that is
    // not valid is not tracked.
    if (h.Valid()) s->voices.push_back(h);
    return h;
}

void AudioManager::StopAll(std::string_view name) {
    Sound* s = Find(name);
    AudioSystem* a = SystemOf();
    if (!s || !a) return;
    for (VoiceHandle h : s->voices) a->Stop(h);
    s->voices.clear();
}

} // namespace kvx
