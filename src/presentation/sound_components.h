// The small sound components that scene objects and UI buttons carry.
//
//   PlaySound              on a button: its click plays sounds[0]; bindable
//                          PlaySoundEffect(i) / StopSoundEffect(i) play and
//                          stop sounds[i], at once and not positioned
//   PlaySoundEffect        PlaySound() starts its own audio source unless the
//                          player has muted the sound
//   PlaySoundWithManager   PlaySound(i) queues soundsToPlay[i] on the sound
//                          grid, positioned at its own transform
//
// Indices outside a list and empty entries do nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Button;

class PlaySound : public Component {
public:
    std::vector<std::string> sounds;   // designer data: audio manager sound names

    void Start() override;             // listens to the button beside it, if any
    void OnDestroy() override;         // stops listening

    void Clicked();
    void PlaySoundEffect(int index);
    void StopSoundEffect(int index);

    static void RegisterType(TypeBuilder<PlaySound>& t);

private:
    const std::string* SoundAt(int index) const;   // null when out of range or empty

    Ref<Button> button;
    EventHandle clickHandler = 0;
};

class PlaySoundEffect : public Component {
public:
    Ref<AudioSource> sound;            // designer data

    void PlaySound();                  // bound by the scene to a control or an animation event

    static void RegisterType(TypeBuilder<PlaySoundEffect>& t);
};

class PlaySoundWithManager : public Component {
public:
    std::vector<std::string> soundsToPlay;   // designer data

    void PlaySound(int index);

    static void RegisterType(TypeBuilder<PlaySoundWithManager>& t);
};

} // namespace kvx
