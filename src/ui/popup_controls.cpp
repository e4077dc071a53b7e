/*
 * Runs the grid of bindings in two modes, told apart by capturing. A cell number, row * kColumns +
 * column, ties the parts together: the buttons carry it as their argument, and selected and
 * capturing hold it. Initialize clones the rows; after that Tick either looks for an input for the
 * waiting cell or moves the highlight. TakeCapture tries the press on a copy of the bindings and
 * stores the copy only if it was bound. Refresh reads the live bindings again, so it has to run
 * after each change. A wait must end through EndCapture, which lifts the suspension.
 */
#include "ui/popup_controls.h"

#include <algorithm>
#include <cctype>

#include "engine/core/localization.h"
#include "engine/core/strings.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/persistent_call.h"
#include "engine/ui/selectable.h"

namespace kvx {

namespace {

// In column order: the index of a name is the column of its cell, so the order must agree with
// IsKeyColumn and CellText.
constexpr const char* kCellNames[Popup_Controls::kColumns] = {"Key1", "Key2", "Pad1", "Pad2"};
constexpr const char* kNone = "-";



// Joins the entries from `from` up to but not including `to`, which is cut to the list's length. A
// list of one entry asked for 1 onwards runs no step and gives "-", as an empty list does.
template <typename T, typename Name>
std::string Join(const std::vector<T>& list, size_t from, size_t to, Name name) {
    std::string out;
    for (size_t i = from; i < std::min(to, list.size()); ++i) out += (out.empty() ? "" : ", ") + name(list[i]);
    return out.empty() ? kNone : out;
}

bool IsKeyColumn(int column) { return column < 2; }

} // namespace

void Popup_Controls::RegisterType(TypeBuilder<Popup_Controls>& t) {
    RegisterPopupFields(t);
    t.Field("rowTemplate", &Popup_Controls::rowTemplate);
    t.Field("messageLabel", &Popup_Controls::messageLabel);
    t.Field("cellColor", &Popup_Controls::cellColor);
    t.Field("highlightColor", &Popup_Controls::highlightColor);
    t.Field("captureColor", &Popup_Controls::captureColor);
    t.Field("capturing", &Popup_Controls::capturing);
    t.Field("selected", &Popup_Controls::selected);
    t.Field("message", &Popup_Controls::message);
    t.Method("OnClickCell", &Popup_Controls::OnClickCell);
    t.Method("OnClickReset", &Popup_Controls::OnClickReset);
    t.Method("OnClickClose", &Popup_Controls::OnClickClose);
}

std::string Popup_Controls::ActionText(InputAction action) {
    const std::string term = "ACTION_" + UpperAscii(InputActionName(action));
    Localization& text = Localization::Get();
    // An action without a term still gets a readable row, under its plain name.
    return text.HasTerm(term) ? text.GetText(term) : std::string(InputActionName(action));
}

std::string Popup_Controls::PadText(PadInput input) {
    // Stick directions are values of PadInput alone, so they are settled before the cast below
    // treats the rest as gamepad buttons.
    switch (input) {
    case PadInput::StickUp: return "Stick up";
    case PadInput::StickDown: return "Stick down";
    case PadInput::StickLeft: return "Stick left";
    case PadInput::StickRight: return "Stick right";
    default: break;
    }
    const auto b = static_cast<GamepadButton>(input);
    switch (b) {
    case GamepadButton::DPadUp: return "D-pad up";
    case GamepadButton::DPadDown: return "D-pad down";
    case GamepadButton::DPadLeft: return "D-pad left";
    case GamepadButton::DPadRight: return "D-pad right";
    case GamepadButton::LeftShoulder: return "LB";
    case GamepadButton::RightShoulder: return "RB";
    case GamepadButton::LeftStick: return "L3";
    case GamepadButton::RightStick: return "R3";
    default: return PadInputName(input);
    }
}

std::string Popup_Controls::CellText(int cell) const {
    const int row = cell / kColumns, column = cell % kColumns;
    if (row < 0 || row >= kInputActionCount) return kNone;
    if (cell == capturing) return "...";
    const InputBindings& b = Input::Get().Bindings();
    if (IsKeyColumn(column)) {
        const auto& list = b.keys[static_cast<size_t>(row)];
        std::string text = column == 0 ? Join(list, 0, 1, KeyChordName) : Join(list, 1, list.size(), KeyChordName);
        // With no key in its first slot, Back reads "Escape" instead of "-". Only the shown text
        // changes, not the bindings.
        if (static_cast<InputAction>(row) == InputAction::Back && column == 0 && text == kNone) text = "Escape";
        return text;
    }
    const auto& list = b.pad[static_cast<size_t>(row)];
    return column == 2 ? Join(list, 0, 1, PadText) : Join(list, 1, list.size(), PadText);
}

// Popup ---------------------------------------------------------------------------

void Popup_Controls::Initialize() {
    Popup::Initialize();
    rows.clear();
    SceneObject* original = rowTemplate.Get();
    if (!original) {
        Log::Warning("Popup_Controls: no rowTemplate; the controls show no actions");
        return;
    }
    // The copies become siblings of the template, so whatever holds the template holds the rows
    // too.
    Transform* parent = original->Parent() ? original->Parent()->GetTransform() : nullptr;
    for (int a = 0; a < kInputActionCount; ++a) {
        SceneObject* copy = SceneFile::Clone(original, parent);
        if (!copy) continue;
        copy->SetName(std::string("Row_") + InputActionName(static_cast<InputAction>(a)));
        copy->SetActive(true);
        Row row;
        if (SceneObject* action = copy->FindChild("Action")) row.action = Ref<Label>(action->GetComponentInChildren<Label>(true));
        for (int c = 0; c < kColumns; ++c) {
            SceneObject* cell = copy->FindChild(kCellNames[c]);
            if (!cell) continue;
            row.labels[static_cast<size_t>(c)] = Ref<Label>(cell->GetComponentInChildren<Label>(true));
            row.plates[static_cast<size_t>(c)] = Ref<Image>(cell->GetComponent<Image>());
            // The argument packs row and column: row 2, "Pad1" (column 2) gives 2 * 4 + 2 = 10,
            // which OnClickCell and TakeCapture split again with / and %.
            if (Button* b = cell->GetComponent<Button>()) {
                // Bound by name like every button of the screens, so data and the harness see it.
                b->onClickCalls = {PersistentCall::WithInt(Owner(), "Popup_Controls", "OnClickCell", a * kColumns + c)};
            }
        }
        rows.push_back(row);
    }
    // The template goes only after the loop, since each row is cloned from it. The reference is
    // let go first, so it does not point at a destroyed object.
    rowTemplate.Reset();
    World::Get().Destroy(original);
}

void Popup_Controls::Setup() {
    Popup::Setup();
    EndCapture();
    // The highlight stays where it was at the last opening, within the grid. The inner max keeps
    // the upper bound at 0 when there are no rows; -1 would put it below the lower bound, which
    // std::clamp does not allow.
    selected = std::clamp(selected, 0, std::max(0, RowCount() * kColumns - 1));
    Say(Localization::Get().GetText("CONTROLS_HINT"));
    Refresh();
}

// A popup deactivated in the middle of a wait would otherwise leave the bindings suspended for the
// rest of the game.
void Popup_Controls::OnDisable() { EndCapture(); }

// During a wait the back key only cancels it, and the popup stays open; the next press closes.
// Tick passes over Key::Back for this reason.
void Popup_Controls::OnBackKey() {
    if (capturing >= 0) {
        EndCapture();
        Say(Localization::Get().GetText("CONTROLS_HINT"));
        Refresh();
        return;
    }
    OnClickClose();
}

void Popup_Controls::Refresh() {
    for (size_t r = 0; r < rows.size(); ++r) {
        if (Label* l = rows[r].action.Get()) l->SetText(ActionText(static_cast<InputAction>(r)));
        for (int c = 0; c < kColumns; ++c) {
            const int cell = static_cast<int>(r) * kColumns + c;
            if (Label* l = rows[r].labels[static_cast<size_t>(c)].Get()) l->SetText(CellText(cell));
            // A waiting cell is also the selected one (OnClickCell sets both), so the capture
            // colour has to be tested first.
            if (Image* plate = rows[r].plates[static_cast<size_t>(c)].Get())
                plate->color = cell == capturing ? captureColor : cell == selected ? highlightColor : cellColor;
            if (Label* l = rows[r].labels[static_cast<size_t>(c)].Get())
                l->color = cell == capturing || cell == selected ? Color(0.04f, 0.04f, 0.12f, 1.0f) : Color::White();
        }
    }
}

// The text is kept in message even without a label, and TakeCapture logs it from there.
void Popup_Controls::Say(const std::string& text) {
    message = text;
    if (Label* l = messageLabel.Get()) l->SetText(text);
}

// Lifts the suspension only if a cell was waiting, so callers may run it without checking first.
// The test must come before capturing is cleared.
void Popup_Controls::EndCapture() {
    if (capturing >= 0) Input::Get().SuspendBindings(false);
    capturing = -1;
    captureTimer = 0.0f;
}

void Popup_Controls::OnClickCell(int cell) {
    if (cell < 0 || cell >= RowCount() * kColumns) return;
    // Ends a wait on another cell first. Done after the next line, it would clear the new choice
    // as well.
    EndCapture();
    selected = capturing = cell;
    captureTimer = kCaptureSeconds;
    Input::Get().SuspendBindings(true);
    const std::string action = ActionText(static_cast<InputAction>(cell / kColumns));
    Say(ReplaceAll(Localization::Get().GetText(IsKeyColumn(cell % kColumns) ? "CONTROLS_PRESS_KEY" : "CONTROLS_PRESS_PAD"), "<NAME>", action));
    Refresh();
}

void Popup_Controls::OnClickReset() {
    EndCapture();
    Input::Get().ResetBindings();
    Say(Localization::Get().GetText("CONTROLS_RESET_DONE"));
    Refresh();
}

void Popup_Controls::TakeCapture(const InputPress& press) {
    // Kept aside because EndCapture resets capturing to -1 before the result is reported.
    const int cell = capturing;
    const auto action = static_cast<InputAction>(cell / kColumns);
    const int column = cell % kColumns;
    Input& input = Input::Get();
    // A copy: when the input is refused, the live bindings stay as they were.
    InputBindings b = input.Bindings();
    // Filled in by the bind call when another action holds the input; the "in use" message names
    // it.
    InputAction owner = action;
    BindResult result;
    std::string item;
    if (IsKeyColumn(column)) {
        const KeyChord chord{press.key, press.modifiers};
        item = KeyChordName(chord);
        result = b.BindKey(action, column, chord, &owner);
    } else {
        item = PadText(press.pad);
        // Pad columns 2 and 3 are slots 0 and 1 of the pad list. Cell 7 is row 1, column 3, so it
        // binds slot 1 of action 1.
        result = b.BindPad(action, column - 2, press.pad, &owner);
    }
    // The wait ends whatever the result, so after a refusal the player has to choose the cell
    // again. It also lets Refresh show the cell's binding in place of "...".
    EndCapture();
    Localization& text = Localization::Get();
    switch (result) {
    case BindResult::bound:
        input.SetBindings(b);
        input.SaveBindings();
        [[fallthrough]];
    // Pressing the input the cell already has gives the same message as a new binding, but stores
    // nothing.
    case BindResult::unchanged:
        Say(ReplaceAll(ReplaceAll(text.GetText("CONTROLS_BOUND"), "<ITEM>", item), "<NAME>", ActionText(action)));
        break;
    case BindResult::inUse:
        Say(ReplaceAll(ReplaceAll(text.GetText("CONTROLS_IN_USE"), "<ITEM>", item), "<NAME>", ActionText(owner)));
        break;
    case BindResult::reserved:
        Say(ReplaceAll(text.GetText("CONTROLS_RESERVED"), "<ITEM>", item));
        break;
    }
    Log::Info(Str("controls: ", item, " for ", InputActionName(action), ": ", message));
    Refresh();
}

void Popup_Controls::MoveSelection(int dRow, int dColumn) {
    const int count = RowCount();
    // Without rows the upper bound below would be -1, under the lower one.
    if (count == 0) return;
    // Row and column are clamped apart, so the highlight stops at the edges and never slips into
    // the next row: from cell 5, down gives 9; from cell 3, right stays at 3.
    int row = std::clamp(selected / kColumns + dRow, 0, count - 1);
    int column = std::clamp(selected % kColumns + dColumn, 0, kColumns - 1);
    selected = row * kColumns + column;
    Refresh();
}

void Popup_Controls::Tick() {
    Popup::Tick();
    Input& input = Input::Get();
    if (capturing >= 0) {
        // The first press that fits settles the wait. Each branch returns at once, because
        // capturing is -1 by then and the loop reads it again for the next press.
        for (const InputPress& press : input.Presses()) {
            if (press.source == PressSource::Pointer) {   // a click elsewhere: not an input to bind
                EndCapture();
                Say(Localization::Get().GetText("CONTROLS_HINT"));
                Refresh();
                return;
            }
            const bool keyCell = IsKeyColumn(capturing % kColumns);
            // A modifier alone is passed over, so the wait goes on until a main key arrives with
            // its modifiers. Pad presses are likewise ignored for a key cell, and keys for a pad
            // cell.
            if (keyCell && press.source == PressSource::Key && press.key != Key::Back && ModifierOf(press.key) == kModNone) {
                TakeCapture(press);
                return;
            }
            if (!keyCell && press.source == PressSource::Gamepad) {
                TakeCapture(press);
                return;
            }
        }
        // Unscaled time lets the wait run out even while game time is stopped. Presses are looked
        // at first, so one arriving in the last frame still counts.
        captureTimer -= World::Get().time.unscaledDeltaTime;
        if (captureTimer <= 0.0f) {
            EndCapture();
            Say(Localization::Get().GetText("CONTROLS_HINT"));
            Refresh();
        }
        // Keeps the arrows and Enter from moving or choosing while a cell waits.
        return;
    }
    // The highlight: arrows and the d-pad move it; Enter or A chooses the cell.
    bool padUp = false, padDown = false, padLeft = false, padRight = false, padChoose = false;
    // Every pad slot is merged, so any connected gamepad can steer the highlight.
    for (int slot = 0; slot < Input::kMaxGamepads; ++slot) {
        const GamepadState& pad = input.Gamepad(slot);
        padUp |= pad.Pressed(GamepadButton::DPadUp);
        padDown |= pad.Pressed(GamepadButton::DPadDown);
        padLeft |= pad.Pressed(GamepadButton::DPadLeft);
        padRight |= pad.Pressed(GamepadButton::DPadRight);
        padChoose |= pad.Pressed(GamepadButton::A);
    }
    // One step at most per frame, with vertical moves ahead of horizontal ones. Choosing comes
    // after the capture branch, so the Enter or A that starts a wait is not taken as its input in
    // the same Tick.
    if (input.GetKeyDown(Key::Up) || padUp) MoveSelection(-1, 0);
    else if (input.GetKeyDown(Key::Down) || padDown) MoveSelection(1, 0);
    else if (input.GetKeyDown(Key::Left) || padLeft) MoveSelection(0, -1);
    else if (input.GetKeyDown(Key::Right) || padRight) MoveSelection(0, 1);
    else if (input.GetKeyDown(Key::Enter) || padChoose) OnClickCell(selected);
}

} // namespace kvx
