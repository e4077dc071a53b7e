/*
 * Moves a cursor through a list of screen names on a timer and asks the UI manager for each.
 * Update decides when; ShowNext advances the cursor and resets the timer, so calling it directly
 * also restarts the wait.
 */
#include "ui/screen_preview.h"

#include "engine/core/world.h"
#include "ui/popup.h"
#include "ui/ui_manager.h"

namespace kvx {

void ScreenPreview::RegisterType(TypeBuilder<ScreenPreview>& t) {
    t.Field("screens", &ScreenPreview::screens);
    t.Field("interval", &ScreenPreview::interval);
    t.Field("shown", &ScreenPreview::shown);
    t.Field("elapsed", &ScreenPreview::elapsed);
    t.Method("ShowNext", &ScreenPreview::ShowNext);
}

void ScreenPreview::Update() {
    if (shown >= static_cast<int>(screens.size()) || !UIManager::Instance) return;
    if (shown == 0 || elapsed >= interval) ShowNext();
    elapsed += World::Get().time.unscaledDeltaTime;
}

void ScreenPreview::ShowNext() {
    UIManager* ui = UIManager::Instance;
    if (!ui || shown >= static_cast<int>(screens.size())) return;
    const std::string& id = screens[static_cast<size_t>(shown++)];
    elapsed = 0.0f;
    if (id.rfind("POPUP_", 0) == 0) {
        ui->PopIn(id, false);
        return;
    }
    // Emptied first, or closing the open popup would bring up the next waiting one.
    ui->ClearPopupQueue();
    if (Popup* open = ui->GetActivePopup().popup.Get()) open->PopOut();
    ui->PushIn(id);
}

} // namespace kvx
