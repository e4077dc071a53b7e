/*
 * Offers the choice between going on and giving up, and passes the answer to GameplayManager as a
 * state. Setup fills the texts from the localisation table and the manager's checkpoint
 * percentage. Each answer sets its state, then pops the popup out. The handlers are registered
 * under string names, so a rename has to reach the bindings that use them.
 */
#include "ui/popup_checkpoint.h"

#include <cmath>

#include "engine/core/localization.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"

namespace kvx {

using GameplayState = GameplayManager::GameplayState;

void Popup_Checkpoint::RegisterType(TypeBuilder<Popup_Checkpoint>& t) {
    RegisterPopupFields(t);
    t.Field("buyButtonRoot", &Popup_Checkpoint::buyButtonRoot);
    t.Field("descLabel", &Popup_Checkpoint::descLabel);
    t.Field("useCheckpointLabel", &Popup_Checkpoint::useCheckpointLabel);
    t.Method("OnClickUseCheckpoint", &Popup_Checkpoint::OnClickUseCheckpoint);
    t.Method("UseCheckpoint", &Popup_Checkpoint::UseCheckpoint);
    t.Method("OnClickClose", &Popup_Checkpoint::OnClickClose);
}

void Popup_Checkpoint::Initialize() { Popup::Initialize(); }

std::string Popup_Checkpoint::DescriptionText(float checkpointPercentage) {
    std::string text = Localization::Get().GetText("POPUP_CHECKPOINTS_DESC");
    // Rounds down, so a part-finished percent is not shown: 0.456 becomes 45.6, then 45, then
    // "45%".
    const std::string value = std::to_string(static_cast<int>(std::floor(checkpointPercentage * 100.0f))) + "%";
    static constexpr std::string_view kPlaceholder = "<PERCENTAGE>";
    // The search resumes behind the inserted value, so inserted text is not scanned again.
    for (size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at + value.size()))
        text.replace(at, kPlaceholder.size(), value);
    return text;
}

void Popup_Checkpoint::Setup() {
    Popup::Setup();
    if (SceneObject* button = buyButtonRoot.Get()) button->SetActive(true);
    const float percentage = GameplayManager::Instance ? GameplayManager::Instance->GetCheckpointPercentage() : 0.0f;
    if (Label* l = descLabel.Get()) l->SetText(DescriptionText(percentage));
    if (Label* l = useCheckpointLabel.Get()) l->SetText(Localization::Get().GetText("BUTTON_USENOW"));
    World::Get().time.timeScale = 1.0f;
}

// Both names are registered, so a binding may call either one.
void Popup_Checkpoint::OnClickUseCheckpoint() { UseCheckpoint(); }

void Popup_Checkpoint::UseCheckpoint() {
    // Without a GameplayManager no state changes, but the popup still closes.
    if (GameplayManager* gm = GameplayManager::Instance) gm->SetState(GameplayState::useCheckpoint);
    PopOut();
}

void Popup_Checkpoint::OnClickClose() {
    World::Get().time.timeScale = 1.0f;
    if (GameplayManager* gm = GameplayManager::Instance) gm->SetState(GameplayState::dead);
    PopOut();
}

} // namespace kvx
