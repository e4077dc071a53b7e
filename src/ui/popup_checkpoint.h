// Popup_Checkpoint ("POPUP_CHECKPOINT"): after a death past a checkpoint it
// offers to go on from there. Using it continues the run from the checkpoint
// (useCheckpoint); closing it, or the back key, ends the run (dead). Opening
// it sets the time scale back to 1 so that its animations play.
#pragma once

#include <string>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Checkpoint : public Popup {
public:
    // Designer data.
    Ref<SceneObject> buyButtonRoot;   // the use button
    Ref<Label> descLabel;
    Ref<Label> useCheckpointLabel;

    void Initialize() override;
    void Setup() override;

    void OnClickUseCheckpoint();
    void UseCheckpoint();
    void OnClickClose() override;

    // "POPUP_CHECKPOINTS_DESC" with "<PERCENTAGE>" as floor(percentage * 100) + "%".
    static std::string DescriptionText(float checkpointPercentage);

    static void RegisterType(TypeBuilder<Popup_Checkpoint>& t);
};

} // namespace kvx
