/*
 * Holds the fixed table of templates a level may place and the lookups over it. FindTemplate and
 * TemplateList both walk the table returned by Templates, so a new row shows up in lookups and in
 * message lists without further work here. FindParam then searches the parameters of one row found
 * that way. LaneName and FormatBeat turn a lane and a beat into text. Nothing changes after the
 * table is built, so the calls need no order.
 */
#include "core/level_templates.h"

#include <sstream>

#include "core/track_grid.h"

namespace kvx::level_format {

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. Members a row leaves out take the defaults in the header. Box sizes follow the grid: with
// lanes and beats of 1.5, the Tile_Disappearing gap spans -0.75..0.75 in x and z, and the Mover's
// box reaches x = 2.1, over the neighbouring lane as well as its own.
const std::vector<TemplateInfo>& Templates() {
    // Every obstacle is sized against the runner's capsule: standing 0..1.8,
    // jumping 1.4..2.2 (while more than 0.05 s of the jump remain), gliding
    // 0.1..1.1. Low parts stay below 0.9, overhead parts start at 1.35, and
    // walls reach 2.4 or more so that only a lane change passes them.
    static const std::vector<TemplateInfo> table = {
        {"Tile", Piece::tile, "LevelObject"},
        {"Tile_Disappearing", Piece::tile, "LevelObject_Disappearing", false,
         {{"gap", {-track::kLaneWidth / 2, -1.0f, -track::kBeatLength / 2}, {track::kLaneWidth / 2, 0.0f, track::kBeatLength / 2}}},
         {{"visible", "LevelObject_Disappearing", "timeVisible", ParamKind::seconds},
          {"invisible", "LevelObject_Disappearing", "timeInvisible", ParamKind::seconds},
          {"toggles", "LevelObject_Disappearing", "toggleIterations", ParamKind::integer}}},
        {"KillBlock", Piece::object, "LevelObject_KillObject", false,
         {{"kill", {-0.6f, 0.0f, -0.3f}, {0.6f, 2.8f, 0.3f}}}},
        {"KillLow", Piece::object, "LevelObject_KillObject", false,
         {{"kill", {-0.7f, 0.0f, -0.15f}, {0.7f, 0.9f, 0.15f}}}},
        {"KillHigh", Piece::object, "LevelObject_KillObject", false,
         {{"kill", {-0.7f, 1.35f, -0.1f}, {0.7f, 1.85f, 0.1f}}}},
        {"Mover", Piece::object, "LevelObject_Animator", false,
         {{"kill", {-0.6f, 0.0f, -0.3f}, {track::kLaneWidth + 0.6f, 2.4f, 0.3f}}},
         {{"dir", "", "", ParamKind::choice, {"left", "right"}}}},
        {"Breakable", Piece::object, "LevelObject_Breakable", false,
         {{"kill", {-0.6f, 0.0f, -0.25f}, {0.6f, 1.1f, 0.25f}}}},
        {"Hammer", Piece::object, "LevelObject_Hammer", false,
         {{"kill", {-0.7f, 0.0f, -0.6f}, {0.7f, 3.6f, 3.6f}}},
         {{"amount", "LevelObject_Hammer", "hammerAmount", ParamKind::integer},
          {"every", "LevelObject_Hammer", "beatsBetweenHammers", ParamKind::integer}}},
        {"Pendulum", Piece::object, "LevelObject_Pendulum", true,
         {{"kill", {-3.5f, 1.4f, -0.1f}, {3.5f, 6.5f, 0.1f}}}},
        {"Cannon", Piece::object, "LevelObject_Cannon", true,
         {{"kill", {-3.4f, 0.3f, -0.15f}, {3.4f, 0.75f, 0.15f}}}},
        {"Diamond", Piece::object, "LevelObject_Collectable", false,
         {{"collect", {-0.4f, 0.4f, -0.4f}, {0.4f, 1.2f, 0.4f}}},
         {{"air", "", "", ParamKind::flag}}},
        {"Crown", Piece::object, "LevelObject_Collectable", false,
         {{"collect", {-0.4f, 0.4f, -0.4f}, {0.4f, 1.2f, 0.4f}}},
         {{"air", "", "", ParamKind::flag}}},
        {"Rotator", Piece::object, "LevelObject_Rotator", true, {},
         {{"dir", "LevelObject_Rotator", "direction", ParamKind::choice, {"left", "right"}}}},
        {"ColorSwitcher", Piece::object, "LevelObject_ColorSwitcher", true, {},
         {{"color", "LevelObject_ColorSwitcher", "switchColor", ParamKind::color},
          {"back", "LevelObject_ColorSwitcher", "switchBackToDefault", ParamKind::flag},
          {"duration", "LevelObject_ColorSwitcher", "switchDuration", ParamKind::seconds}}},
        {"EndPortal", Piece::object, "LevelObject_EndPortal", true},
        {"Checkpoint", Piece::checkpoint, "Checkpoint", true},
        {"Decor_Pillar", Piece::decor, "LevelDecore"},
        {"Decor_LaserArch", Piece::decor, "LevelDecore_Animated", true, {},
         {{"type", "LevelDecore_Animated", "animationType", ParamKind::choice,
           {"leftToRight", "rightToLeft", "middleOut", "endsIn"}}}},
    };
    return table;
}

// The match is exact, case included. The pointer refers to the static table, so the caller must
// not free it.
const TemplateInfo* FindTemplate(const std::string& name) {
    for (const TemplateInfo& t : Templates())
        if (name == t.name) return &t;
    return nullptr;
}

std::string TemplateList(Piece piece) {
    std::string out;
    for (const TemplateInfo& t : Templates()) {
        // There are two lists, not one per Piece: decor gives the decorations, while tile, object
        // and checkpoint give the same list of everything else.
        bool fits = piece == Piece::decor ? t.piece == Piece::decor : t.piece != Piece::decor;
        if (!fits) continue;
        if (!out.empty()) out += ", ";
        out += t.name;
    }
    return out;
}

// Goes by the sign alone, so a lane outside -1..1 still gets a name: 2 reads "R".
const char* LaneName(int lane) { return lane < 0 ? "L" : lane > 0 ? "R" : "C"; }

std::string FormatBeat(float beat) {
    std::ostringstream s;
    // Default stream formatting drops trailing zeros and keeps six significant digits: 12.0 gives
    // "12", 1234.567 gives "1234.57".
    s << beat;
    return s.str();
}

const ParamInfo* TemplateInfo::FindParam(const std::string& key) const {
    for (const ParamInfo& candidate : params)
        if (key == candidate.key) return &candidate;
    return nullptr;
}

} // namespace kvx::level_format
