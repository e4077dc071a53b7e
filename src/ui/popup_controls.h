// Popup_Controls ("POPUP_CONTROLS"): the keys and gamepad inputs of every
// action, and rebinding them. One row per action of the input bindings (so an
// action the bindings gain shows without a change here; its name is the term
// "ACTION_" + the action's name in upper case, or the name itself), with two
// key cells and two gamepad cells: the first cell is the action's first
// input, the second the rest (InputBindings::BindKey's slots).
//
// Choosing a cell (a click, or Enter / the pad's A on the highlighted cell)
// waits up to kCaptureSeconds for the next key (with its modifiers) or pad
// input; keys and pads do nothing else meanwhile. An input another action has
// is refused with a message naming it, as are Escape and F11; a bound one is
// stored in the player's bindings file at once. Reset removes that file. The
// back key, a click elsewhere or the wait running out cancels the choice.
// The arrows and the d-pad move the highlight; Escape or B closes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/ui/image.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Controls : public Popup {
public:
    static constexpr int kColumns = 4;              // key, more keys, pad input, more pad inputs
    static constexpr float kCaptureSeconds = 5.0f;  // unscaled

    // Designer data.
    Ref<SceneObject> rowTemplate;   // children "Action" (a label) and "Key1", "Key2", "Pad1", "Pad2" (buttons)
    Ref<Label> messageLabel;
    Color cellColor = Color(0.09f, 0.08f, 0.2f, 1.0f);
    Color highlightColor = Color(0.22f, 0.96f, 1.0f, 1.0f);
    Color captureColor = Color(1.0f, 0.88f, 0.3f, 1.0f);

    // Run-time state.
    int capturing = -1;             // the cell waiting for an input (row * kColumns + column), -1 none
    float captureTimer = 0.0f;
    int selected = 0;               // the highlighted cell
    std::string message;            // the message's text as last written

    void Initialize() override;     // one row per action, cloned from rowTemplate
    void Setup() override;
    void Tick() override;
    void OnBackKey() override;
    void OnDisable() override;

    void OnClickCell(int cell);
    void OnClickReset();

    int RowCount() const { return static_cast<int>(rows.size()); }
    std::string CellText(int cell) const;               // what the cell shows now
    static std::string ActionText(InputAction action);  // the action's name in the current language
    static std::string PadText(PadInput input);         // "D-pad up", "A", ...

    static void RegisterType(TypeBuilder<Popup_Controls>& t);

private:
    struct Row {
        Ref<Label> action;
        std::array<Ref<Label>, kColumns> labels;
        std::array<Ref<Image>, kColumns> plates;
    };
    void Refresh();
    void EndCapture();
    void TakeCapture(const InputPress& press);
    void Say(const std::string& text);
    void MoveSelection(int dRow, int dColumn);
    std::vector<Row> rows;
};

} // namespace kvx
