#include "presentation/sound_manager.h"

#include <cmath>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"

namespace kvx {

SoundManager* SoundManager::Instance = nullptr;

void SoundManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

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
    // A restart or a return to a checkpoint drops what is pending and starts the grid again.
    if (GameplayManager* g = GameplayManager::Instance) {
        g->RestartLevel.Add([this] { Restart(); });
        g->MoveToCheckpoint.Add([this] { Restart(); });
    }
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
    // The player's nodes unless the scene names others; asked each frame, as the player may come later.
    Player* player = LevelManager::Instance ? LevelManager::Instance->player.Get() : nullptr;
    // While the intro is watched the camera node leads instead of the runner.
    if (GameManager::Instance && GameManager::Instance->IsWatchingIntro()) {
        if (Transform* c = cameraNode.Get()) return c;
        if (player && player->cameraNode) return player->cameraNode.Get();
    }
    if (Transform* f = followRoot.Get()) return f;
    return player ? player->followRoot.Get() : nullptr;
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
