// SoundManager: the queue of level-object sounds, released in step with the
// runner so that they land on the music's grid.
//
//   PlaySound(sound, playAt)  queues into the first free slot; with all 10
//                             taken the request is dropped (no allocation)
//   Restart()                 empties the queue and sets the grid back to 0
//   Tick()                    when the runner enters a new grid step, plays
//                             every queued sound through the audio manager
//
// The grid is 0.25 world units long (one sixth of a beat):
// step = ceil((z - 0.05) * 4), with z the forward position of the follow root.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/manager.h"
#include "engine/core/transform.h"

namespace kvx {

class SoundManager : public Manager {
public:
    static SoundManager* Instance;

    static constexpr size_t kSlots = 10;
    static constexpr size_t kNameCapacity = 48;   // chars reserved per slot, so queuing never allocates

    struct SoundToPlay {
        std::string sound;        // empty: the slot is free
        Ref<Transform> playAt;    // none: not positioned
    };

    // Designer data; when unset, the nodes of LevelManager's player are used.
    Ref<Transform> followRoot;    // the player's follow root: its z drives the grid
    Ref<Transform> cameraNode;    // the player's camera node: leads while the intro is watched

    // Run-time state.
    std::array<SoundToPlay, kSlots> soundsToPlay;
    int index = 0;                // the last grid step at which the queue was released

    void Initialize() override;   // becomes Instance; empties every slot
    void OnDestroy() override;    // forgets Instance if it is this one
    void Startup() override;      // Restart on GameplayManager.RestartLevel and MoveToCheckpoint
    void Tick() override;

    void PlaySound(std::string_view sound, Transform* playAt = nullptr);
    void Restart();

    // The grid step of a forward position.
    static int StepAt(float z);

    static void RegisterType(TypeBuilder<SoundManager>& t);

private:
    Transform* Follow() const;
};

} // namespace kvx
