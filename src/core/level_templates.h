// The vocabulary of level files, shared by the parser and the expander: the
// templates a level may place, what each is on the track, the parameters it
// takes and the route boxes it demands of the runner.
//
//   Templates()          every template, in the order the docs list them
//   FindTemplate(name)   one of them, or null
//   TemplateList(piece)  their names for a message ("KillLow, KillHigh, ...")
//   LaneName(lane)       "L", "C" or "R"
//   FormatBeat(beat)     a beat as a message writes it ("12.5")
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace kvx::level_format {

inline constexpr float kDecorSide = 3.75f;  // x of a decoration beside the track
inline constexpr float kAirHeight = 1.6f;   // collectables in the air sit where only a jumping runner reaches them

// What a template is on the track.
enum class Piece { tile, object, decor, checkpoint };

enum class ParamKind { integer, beats, seconds, flag, color, choice };

// A designer parameter: "amount=2" sets LevelObject_Hammer.hammerAmount.
// An empty component means the expander handles the key itself.
struct ParamInfo {
    const char* key;
    const char* component;
    const char* field;
    ParamKind kind;
    std::vector<std::string> choices = {};
};

// The route a piece demands of the runner, in track space relative to the
// piece's place (x from its lane's centre, y from the track's top, z from
// its beat). The autoplay and the checker plan around these boxes.
struct RouteBoxInfo {
    const char* kind;   // kill, collect, gap
    glm::vec3 min, max;
};

struct TemplateInfo {
    const char* name;
    Piece piece;
    const char* component;      // the root's component that the level lists
    bool fullWidth = false;     // spans the track: placed at x = 0 whatever the lane
    std::vector<RouteBoxInfo> route = {};
    std::vector<ParamInfo> params = {};

    const ParamInfo* FindParam(const std::string& key) const;   // null if it takes no such parameter
};

const std::vector<TemplateInfo>& Templates();
const TemplateInfo* FindTemplate(const std::string& name);
std::string TemplateList(Piece piece);
const char* LaneName(int lane);
std::string FormatBeat(float beat);

} // namespace kvx::level_format
