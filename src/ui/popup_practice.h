// Popup_Practice ("POPUP_PRACTICE"): practice of the selected level, opened
// from the level map for a level the player has played. It lists where a
// practice run can start: the start, every checkpoint and the start of every
// section of the level's song (intro, build, main, break, outro, from the
// generated sound manifest's sections; every eight bars when the song has
// none listed), each
// with its place in the level, and where the player died last. A start begins
// the practice run there (GameplayManager::StartPractice) and opens the
// in-run menu. The level is loaded when the popup opens; the list fills once
// it is there. Keys: the arrows move the highlight, Enter starts, Escape
// closes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Level;

class Popup_Practice : public Popup {
public:
    static constexpr int kMaxStarts = 15;
    static constexpr int kColumns = 3;

    // Designer data.
    Ref<Button> buttonTemplate;        // a start: a button with a label; cloned kMaxStarts times
    Ref<Label> levelLabel, deathLabel, statusLabel;
    Color buttonColor = Color(0.22f, 0.96f, 1.0f, 1.0f);
    Color highlightColor = Color(1.0f, 0.88f, 0.3f, 1.0f);

    // Run-time state.
    std::vector<int> startBeats;       // where each listed start is, in beats
    int selected = 0;

    void Initialize() override;
    void Setup() override;
    void Tick() override;

    void OnClickStart(int index);

    // The starts of a level: beat and label, in order, with the start first. Public for the tests.
    struct Start {
        int beat = 0;
        std::string label;
    };
    static std::vector<Start> StartsOf(const Level& level);

    static void RegisterType(TypeBuilder<Popup_Practice>& t);

private:
    void Fill();
    void Highlight();
    struct Entry {
        Ref<Button> button;
        Ref<Label> label;
        Ref<Image> plate;
    };
    std::vector<Entry> entries;
    bool filled = false;
};

} // namespace kvx
