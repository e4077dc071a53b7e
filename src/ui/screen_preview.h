// ScreenPreview: a tour of the screens for looking at them outside a run
// (the UITest scene, screenshots). It shows each entry of `screens` in turn,
// one every `interval` seconds of real time: an identifier starting with
// "POPUP_" pops in over the current menu, any other is pushed in as a menu
// (closing an open popup first).
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class ScreenPreview : public Component {
public:
    // Designer data.
    std::vector<std::string> screens;   // "MENU_MAINMENU", "POPUP_CHECKPOINT", ...
    float interval = 2.0f;              // real seconds per entry; the first shows on the first frame

    // Run-time state.
    int shown = 0;                      // entries shown so far
    float elapsed = 0.0f;

    void Update() override;
    void ShowNext();                    // bindable: shows the next entry now

    static void RegisterType(TypeBuilder<ScreenPreview>& t);
};

} // namespace kvx
