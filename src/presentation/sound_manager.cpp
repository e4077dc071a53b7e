#include "presentation/sound_manager.h"

#include "core/game_manager.h"

#include <cmath>

#include "engine/audio/audio_manager.h"

namespace kvx {

SoundManager* SoundManager::Instance = nullptr;

void SoundManager::Initialize() {
    Instance = this;
    for (SoundToPlay& slot : soundsToPlay) {
        slot.sound.clear();
        slot.sound.reserve(kNameCapacity);
        slot.playAt.Reset();
    }
    index = 0;
}

void SoundManager::Startup() {
    // GameplayManager's RestartLevel and MoveToCheckpoint will call Restart() once that manager exists.
}

void SoundManager::PlaySound(std::string_view sound, Transform* playAt) {
    if (sound.empty()) return;   // an empty name would read as a free slot
    for (SoundToPlay& slot : soundsToPlay) {
        if (!slot.sound.empty()) continue;
        slot.sound.assign(sound);
        slot.playAt = playAt;
        return;
    }
}

void SoundManager::Restart() {
    for (SoundToPlay& slot : soundsToPlay) {
        slot.sound.clear();
        slot.playAt.Reset();
    }
    index = 0;
}

int SoundManager::StepAt(float z) {
    // In float, as positions are: a runner exactly on a grid line (z = 10.05f) is still on the step below.
    return static_cast<int>(std::ceil((z - 0.05f) * 4.0f));
}

Transform* SoundManager::Follow() const {
    // While the intro is watched the camera node leads instead of the runner.
    if (GameManager::Instance && GameManager::Instance->IsWatchingIntro() && cameraNode) return cameraNode.Get();
    return followRoot.Get();
}

void SoundManager::Tick() {
    Transform* follow = Follow();
    if (!follow) return;
    const int step = StepAt(follow->Position().z);
    if (step <= index) return;
    index = step;
    AudioManager* audio = AudioManager::Instance();
    for (SoundToPlay& slot : soundsToPlay) {
        if (slot.sound.empty()) continue;
        if (audio) {
            if (Transform* at = slot.playAt.Get())
                audio->Play(slot.sound, at);
            else
                audio->Play(slot.sound);
        }
        slot.sound.clear();
        slot.playAt.Reset();
    }
}

void SoundManager::RegisterType(TypeBuilder<SoundManager>& t) {
    t.Field("followRoot", &SoundManager::followRoot);
    t.Field("cameraNode", &SoundManager::cameraNode);
    t.Method("Restart", &SoundManager::Restart);
}

} // namespace kvx
