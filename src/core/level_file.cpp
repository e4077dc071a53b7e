#include "core/level_file.h"
#include "core/track_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"

namespace kvx {

namespace {

constexpr float kDecorSide = 3.75f;  // x of a decoration beside the track
constexpr int kMaxUseDepth = 8;      // patterns placing patterns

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
};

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

// Collectables in the air sit where only a jumping runner reaches them.
constexpr float kAirHeight = 1.6f;

const TemplateInfo* FindTemplate(const std::string& name) {
    for (const TemplateInfo& t : Templates())
        if (name == t.name) return &t;
    return nullptr;
}

std::string TemplateList(Piece piece) {
    std::string out;
    for (const TemplateInfo& t : Templates()) {
        bool fits = piece == Piece::decor ? t.piece == Piece::decor : t.piece != Piece::decor;
        if (!fits) continue;
        if (!out.empty()) out += ", ";
        out += t.name;
    }
    return out;
}

const char* LaneName(int lane) { return lane < 0 ? "L" : lane > 0 ? "R" : "C"; }

std::string FormatBeat(float beat) {
    std::ostringstream s;
    s << beat;
    return s.str();
}

// The parser --------------------------------------------------------------------

struct PatternDef {
    int line = 0;
    std::vector<std::pair<int, std::vector<std::string>>> lines;   // (line, tokens)
};

class Parser {
public:
    Parser(const std::string& fileName, LevelDocument* doc, std::vector<LevelFileError>* errors)
        : file(fileName), doc(*doc), errors(*errors) {}

    void Run(const std::string& text) {
        doc.file = file;
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        std::string openPattern;
        while (std::getline(in, raw)) {
            ++lineNo;
            std::vector<std::string> tokens = Tokenize(raw);
            if (tokens.empty()) continue;
            if (tokens[0] == "pattern") {
                if (!openPattern.empty()) {
                    Error(lineNo, "a pattern cannot be defined inside pattern '" + openPattern + "'; close it with 'end'");
                    continue;
                }
                if (tokens.size() != 2) {
                    Error(lineNo, "expected 'pattern NAME'");
                    continue;
                }
                if (patterns.count(tokens[1])) {
                    Error(lineNo, "pattern '" + tokens[1] + "' is defined twice (first on line " +
                                      std::to_string(patterns[tokens[1]].line) + ")");
                    continue;
                }
                openPattern = tokens[1];
                patterns[openPattern].line = lineNo;
                continue;
            }
            if (tokens[0] == "end") {
                if (openPattern.empty()) Error(lineNo, "'end' without a pattern to close");
                else if (tokens.size() != 1) Error(lineNo, "expected 'end' alone");
                openPattern.clear();
                continue;
            }
            if (!openPattern.empty()) {
                patterns[openPattern].lines.emplace_back(lineNo, tokens);
                continue;
            }
            pending.emplace_back(lineNo, tokens);
        }
        if (!openPattern.empty())
            Error(patterns[openPattern].line, "pattern '" + openPattern + "' has no 'end'");

        // The header first: the track needs the length, times need the tempo.
        for (auto& [line, tokens] : pending)
            if (IsHeaderKey(tokens[0])) Header(line, tokens);
        CheckHeader();
        doc.ground.assign(3, std::vector<bool>(static_cast<size_t>(std::max(doc.length, 0)), false));
        for (auto& [line, tokens] : pending)
            if (!IsHeaderKey(tokens[0])) Command(line, tokens, 0.0f, false, 0);
        CheckPieces();
    }

private:
    static std::vector<std::string> Tokenize(const std::string& raw) {
        // A comment starts with '#' at the start of a word; "color=#FF8800" is a value.
        size_t cut = std::string::npos;
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                cut = i;
                break;
            }
        std::string line = raw.substr(0, cut);
        std::vector<std::string> tokens;
        std::istringstream s(line);
        std::string t;
        while (s >> t) tokens.push_back(t);
        return tokens;
    }

    void Error(int line, const std::string& reason) { errors.push_back({file, line, reason}); }

    static bool IsHeaderKey(const std::string& key) {
        static const std::set<std::string> keys = {"level", "kind", "bpm", "length", "fov", "song",
                                                   "background", "tweenInBeat", "beatOffset"};
        return keys.count(key) > 0;
    }

    static bool ParseFloat(const std::string& text, float* out) {
        if (text.empty()) return false;
        char* end = nullptr;
        float v = std::strtof(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
        *out = v;
        return true;
    }

    static bool ParseInt(const std::string& text, int* out) {
        if (text.empty()) return false;
        char* end = nullptr;
        long v = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str() + text.size() || v < -1000000 || v > 1000000) return false;
        *out = static_cast<int>(v);
        return true;
    }

    void Header(int line, const std::vector<std::string>& t) {
        const std::string& key = t[0];
        if (t.size() != 2) {
            Error(line, "expected '" + key + " VALUE'");
            return;
        }
        if (seenHeader.count(key)) {
            Error(line, "'" + key + "' is given twice (first on line " + std::to_string(seenHeader[key]) + ")");
            return;
        }
        seenHeader[key] = line;
        const std::string& v = t[1];
        auto number = [&](float* out, float min, const char* what) {
            float f = 0;
            if (!ParseFloat(v, &f)) {
                Error(line, key + " '" + v + "' is not a number");
            } else if (f < min) {
                Error(line, key + " must be " + what);
            } else {
                *out = f;
            }
        };
        auto whole = [&](int* out, int min, const char* what) {
            int i = 0;
            if (!ParseInt(v, &i)) {
                Error(line, key + " '" + v + "' is not a whole number");
            } else if (i < min) {
                Error(line, key + " must be " + what);
            } else {
                *out = i;
            }
        };
        if (key == "level") {
            if (v.rfind("Level_", 0) != 0) Error(line, "a level's scene name begins with 'Level_', not '" + v + "'");
            doc.name = v;
        } else if (key == "kind") {
            if (v != "level" && v != "intro") Error(line, "kind is 'level' or 'intro', not '" + v + "'");
            else doc.kind = v;
        } else if (key == "bpm") {
            number(&doc.bpm, 1.0f, "at least 1");
        } else if (key == "length") {
            whole(&doc.length, 1, "at least 1 beat");
        } else if (key == "fov") {
            number(&doc.fov, 1.0f, "at least 1 degree");
            if (doc.fov >= 180.0f) Error(line, "fov must be below 180 degrees");
        } else if (key == "song") {
            doc.song = v;
        } else if (key == "background") {
            doc.background = v;
        } else if (key == "tweenInBeat") {
            whole(&doc.tweenInBeat, 1, "at least 1 beat");
        } else if (key == "beatOffset") {
            number(&doc.beatOffset, -1.0e6f, "a number");
        }
    }

    void CheckHeader() {
        for (const char* key : {"level", "bpm", "length", "song"})
            if (!seenHeader.count(key)) Error(0, std::string("the header has no '") + key + "'");
        doc.headerLines = {Seen("bpm"), Seen("length"), Seen("song")};
    }

    int Seen(const char* key) const {
        auto it = seenHeader.find(key);
        return it == seenHeader.end() ? 0 : it->second;
    }

    // Beats: "12", "12.5", "16..48" (every beat, end excluded) or "16..48/4".
    bool ParseBeats(int line, const std::string& text, float offset, std::vector<float>* out, bool wholeOnly) {
        out->clear();
        size_t dots = text.find("..");
        if (dots == std::string::npos) {
            float b = 0;
            if (!ParseFloat(text, &b)) {
                Error(line, "'" + text + "' is not a beat (a number, or a range such as 16..32 or 16..32/4)");
                return false;
            }
            if (wholeOnly && b != std::floor(b)) {
                Error(line, "beat " + text + " must be a whole beat here");
                return false;
            }
            out->push_back(b + offset);
            return true;
        }
        std::string from = text.substr(0, dots), rest = text.substr(dots + 2), stepText = "1";
        size_t slash = rest.find('/');
        if (slash != std::string::npos) {
            stepText = rest.substr(slash + 1);
            rest = rest.substr(0, slash);
        }
        float a = 0, b = 0, step = 0;
        if (!ParseFloat(from, &a) || !ParseFloat(rest, &b) || !ParseFloat(stepText, &step)) {
            Error(line, "'" + text + "' is not a beat range (such as 16..32 or 16..32/4)");
            return false;
        }
        if (step <= 0) {
            Error(line, "the step of '" + text + "' must be above 0");
            return false;
        }
        if (b <= a) {
            Error(line, "the range '" + text + "' is empty: its end must come after its start");
            return false;
        }
        if (wholeOnly && (a != std::floor(a) || b != std::floor(b) || step != std::floor(step))) {
            Error(line, "the range '" + text + "' must be in whole beats here");
            return false;
        }
        for (int i = 0;; ++i) {
            float beat = a + step * static_cast<float>(i);
            if (beat >= b - 1e-4f) break;
            out->push_back(beat + offset);
        }
        return true;
    }

    // Lanes: "L", "C", "R", any run of them ("LR", "LCR"), "*", or numbers "-1", "0", "+1", "-1,1".
    bool ParseLanes(int line, const std::string& text, bool mirror, std::vector<int>* out) {
        out->clear();
        if (text == "*") {
            *out = {-1, 0, 1};
        } else if (text.find_first_not_of("LCR") == std::string::npos) {
            for (char c : text) out->push_back(c == 'L' ? -1 : c == 'C' ? 0 : 1);
        } else {
            std::istringstream s(text);
            std::string part;
            while (std::getline(s, part, ',')) {
                int lane = 0;
                if (!ParseInt(part, &lane) || lane < -1 || lane > 1) {
                    Error(line, "'" + text + "' is not a lane (L, C, R, a run such as LR, *, or -1, 0, 1)");
                    out->clear();
                    return false;
                }
                out->push_back(lane);
            }
        }
        if (out->empty()) {
            Error(line, "'" + text + "' names no lane");
            return false;
        }
        if (mirror)
            for (int& l : *out) l = -l;
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
        return true;
    }

    bool InLevel(int line, float beat, const char* what) {
        if (doc.length <= 0) return true;   // reported in the header already
        if (beat < 0 || beat > static_cast<float>(doc.length)) {
            Error(line, std::string(what) + " at beat " + FormatBeat(beat) + " lies outside the level (beats 0 to " +
                            std::to_string(doc.length) + ")");
            return false;
        }
        return true;
    }

    void Command(int line, const std::vector<std::string>& t, float offset, bool mirror, int depth) {
        const std::string& cmd = t[0];
        if (cmd == "track" || cmd == "gap") {
            Ground(line, t, offset, mirror, cmd == "track");
        } else if (cmd == "at") {
            Place(line, t, offset, mirror, LevelPiece::Kind::object);
        } else if (cmd == "decor") {
            Place(line, t, offset, mirror, LevelPiece::Kind::decor);
        } else if (cmd == "checkpoint") {
            Checkpoint(line, t, offset);
        } else if (cmd == "sign") {
            Sign(line, t, offset, mirror);
        } else if (cmd == "use") {
            Use(line, t, offset, mirror, depth);
        } else if (IsHeaderKey(cmd)) {
            Error(line, "'" + cmd + "' belongs in the header, not inside a pattern");
        } else {
            Error(line, "unknown command '" + cmd + "' (expected track, gap, at, decor, checkpoint, sign, pattern or use)");
        }
    }

    void Ground(int line, const std::vector<std::string>& t, float offset, bool mirror, bool lay) {
        if (t.size() < 2 || t.size() > 3) {
            Error(line, std::string("expected '") + t[0] + " BEATS [LANES]'");
            return;
        }
        std::vector<float> beats;
        std::vector<int> lanes = {-1, 0, 1};
        if (!ParseBeats(line, t[1], offset, &beats, true)) return;
        if (t.size() == 3 && !ParseLanes(line, t[2], mirror, &lanes)) return;
        for (float b : beats) {
            int beat = static_cast<int>(b);
            if (beat < 0 || beat >= doc.length) {
                if (doc.length > 0)
                    Error(line, std::string(lay ? "a tile" : "a gap") + " at beat " + std::to_string(beat) +
                                    " lies outside the level (beats 0 to " + std::to_string(doc.length - 1) + ")");
                return;
            }
            for (int lane : lanes) doc.ground[static_cast<size_t>(lane + 1)][static_cast<size_t>(beat)] = lay;
        }
    }

    void Place(int line, const std::vector<std::string>& t, float offset, bool mirror, LevelPiece::Kind kind) {
        const bool decor = kind == LevelPiece::Kind::decor;
        if (t.size() < 4) {
            Error(line, decor ? "expected 'decor BEATS SIDES TEMPLATE [key=value ...]'"
                              : "expected 'at BEATS LANES TEMPLATE [key=value ...]'");
            return;
        }
        std::vector<float> beats;
        std::vector<int> lanes;
        if (!ParseBeats(line, t[1], offset, &beats, false)) return;
        if (!ParseLanes(line, t[2], mirror, &lanes)) return;
        const TemplateInfo* info = FindTemplate(t[3]);
        if (!info) {
            Error(line, "unknown template '" + t[3] + "' (known: " + TemplateList(decor ? Piece::decor : Piece::object) + ")");
            return;
        }
        if (decor != (info->piece == Piece::decor)) {
            Error(line, decor ? "'" + t[3] + "' is not a decoration; place it with 'at'"
                              : "'" + t[3] + "' is a decoration; place it with 'decor'");
            return;
        }
        std::map<std::string, std::string> params;
        for (size_t i = 4; i < t.size(); ++i) {
            std::string key = t[i], value = "yes";
            size_t eq = key.find('=');
            if (eq != std::string::npos) {
                value = key.substr(eq + 1);
                key = key.substr(0, eq);
            }
            const ParamInfo* p = nullptr;
            for (const ParamInfo& candidate : info->params)
                if (key == candidate.key) p = &candidate;
            bool generic = key == "delay" && info->piece != Piece::decor && info->piece != Piece::checkpoint;
            if (!p && !generic) {
                std::string known = info->piece == Piece::decor || info->piece == Piece::checkpoint ? "" : "delay";
                for (const ParamInfo& candidate : info->params) known += (known.empty() ? "" : ", ") + std::string(candidate.key);
                Error(line, "unknown parameter '" + key + "' for " + info->name +
                                (known.empty() ? " (it takes none)" : " (known: " + known + ")"));
                continue;
            }
            if (params.count(key)) {
                Error(line, "parameter '" + key + "' is given twice");
                continue;
            }
            ParamKind kind2 = generic ? ParamKind::beats : p->kind;
            if (!CheckValue(line, key, value, kind2, p ? p->choices : std::vector<std::string>{})) continue;
            if (mirror && key == "dir") value = value == "left" ? "right" : "left";
            if (mirror && key == "type") {
                if (value == "leftToRight") value = "rightToLeft";
                else if (value == "rightToLeft") value = "leftToRight";
            }
            params[key] = value;
        }
        if (info->fullWidth && !decor && lanes.size() > 1) {
            Error(line, std::string(info->name) + " spans the whole track; give it one lane (C)");
            return;
        }
        for (float beat : beats) {
            if (!InLevel(line, beat, info->name)) return;
            for (int lane : lanes) {
                LevelPiece piece;
                piece.kind = info->piece == Piece::checkpoint ? LevelPiece::Kind::checkpoint : kind;
                piece.templateName = info->name;
                piece.beat = beat;
                piece.lane = info->fullWidth && !decor ? 0 : lane;
                piece.params = params;
                piece.line = line;
                doc.pieces.push_back(std::move(piece));
            }
        }
    }

    bool CheckValue(int line, const std::string& key, const std::string& value, ParamKind kind,
                    const std::vector<std::string>& choices) {
        float f = 0;
        int i = 0;
        switch (kind) {
            case ParamKind::integer:
                if (ParseInt(value, &i) && i >= 0) return true;
                Error(line, key + "=" + value + ": expected a whole number, 0 or more");
                return false;
            case ParamKind::beats:
            case ParamKind::seconds:
                if (ParseFloat(value, &f) && f >= 0) return true;
                Error(line, key + "=" + value + ": expected a number of beats, 0 or more");
                return false;
            case ParamKind::flag:
                if (value == "yes" || value == "no") return true;
                Error(line, key + "=" + value + ": expected yes or no");
                return false;
            case ParamKind::color: {
                Color c;
                if (ParseColor(value.c_str(), &c)) return true;
                Error(line, key + "=" + value + ": expected a colour such as #FF8800 or a colour name");
                return false;
            }
            case ParamKind::choice: {
                if (std::find(choices.begin(), choices.end(), value) != choices.end()) return true;
                std::string list;
                for (const std::string& c : choices) list += (list.empty() ? "" : ", ") + c;
                Error(line, key + "=" + value + ": expected one of " + list);
                return false;
            }
        }
        return false;
    }

    void Checkpoint(int line, const std::vector<std::string>& t, float offset) {
        if (t.size() != 2) {
            Error(line, "expected 'checkpoint BEAT'");
            return;
        }
        std::vector<float> beats;
        if (!ParseBeats(line, t[1], offset, &beats, false)) return;
        for (float beat : beats) {
            if (!InLevel(line, beat, "a checkpoint")) return;
            LevelPiece piece;
            piece.kind = LevelPiece::Kind::checkpoint;
            piece.templateName = "Checkpoint";
            piece.beat = beat;
            piece.line = line;
            doc.pieces.push_back(std::move(piece));
        }
    }

    void Sign(int line, const std::vector<std::string>& t, float offset, bool mirror) {
        if (t.size() < 4 || t.size() > 5 || (t.size() == 5 && t[4] != "countdown")) {
            Error(line, "expected 'sign BEAT DIRECTION TERM [countdown]'");
            return;
        }
        std::vector<float> beats;
        if (!ParseBeats(line, t[1], offset, &beats, false)) return;
        static const std::set<std::string> directions = {"none", "left", "right", "up", "down"};
        std::string direction = t[2];
        if (!directions.count(direction)) {
            Error(line, "sign direction '" + direction + "' is not one of none, left, right, up, down");
            return;
        }
        if (mirror && direction == "left") direction = "right";
        else if (mirror && direction == "right") direction = "left";
        const std::string& term = t[3];
        if (term.empty() || term.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
            Error(line, "sign term '" + term + "' is not a term key (upper case, digits and _)");
            return;
        }
        for (float beat : beats) {
            if (!InLevel(line, beat, "a sign")) return;
            LevelPiece piece;
            piece.kind = LevelPiece::Kind::sign;
            piece.beat = beat;
            piece.line = line;
            piece.direction = direction;
            piece.term = term;
            piece.countDown = t.size() == 5;
            doc.pieces.push_back(std::move(piece));
        }
    }

    void Use(int line, const std::vector<std::string>& t, float offset, bool mirror, int depth) {
        if (t.size() < 3 || t.size() > 4 || (t.size() == 4 && t[3] != "mirror")) {
            Error(line, "expected 'use PATTERN BEATS [mirror]'");
            return;
        }
        auto it = patterns.find(t[1]);
        if (it == patterns.end()) {
            Error(line, "unknown pattern '" + t[1] + "'");
            return;
        }
        if (depth >= kMaxUseDepth) {
            Error(line, "patterns are used more than " + std::to_string(kMaxUseDepth) + " deep; does '" + t[1] +
                            "' use itself?");
            return;
        }
        std::vector<float> beats;
        if (!ParseBeats(line, t[2], offset, &beats, false)) return;
        bool m = mirror != (t.size() == 4);
        for (float beat : beats)
            for (auto& [innerLine, tokens] : it->second.lines) Command(innerLine, tokens, beat, m, depth + 1);
    }

    void CheckPieces() {
        // Two of the same piece on one spot is a slip of the pen.
        std::map<std::tuple<std::string, float, int, int>, int> seen;
        int portals = 0;
        for (const LevelPiece& p : doc.pieces) {
            if (p.templateName == "EndPortal") ++portals;
            if (p.kind == LevelPiece::Kind::sign) continue;
            auto key = std::make_tuple(p.templateName, p.beat, p.lane, static_cast<int>(p.kind));
            auto [it, fresh] = seen.emplace(key, p.line);
            if (!fresh)
                Error(p.line, p.templateName + " at beat " + FormatBeat(p.beat) + " lane " + LaneName(p.lane) +
                                  " is placed twice (also on line " + std::to_string(it->second) + ")");
        }
        if (doc.kind == "level" && portals != 1)
            Error(0, portals == 0 ? "the level has no EndPortal: place one with 'at BEAT C EndPortal'"
                                  : "the level has " + std::to_string(portals) + " EndPortals; it needs exactly one");
    }

    std::string file;
    LevelDocument& doc;
    std::vector<LevelFileError>& errors;
    std::map<std::string, int> seenHeader;
    std::map<std::string, PatternDef> patterns;
    std::vector<std::pair<int, std::vector<std::string>>> pending;
};

// The expander ------------------------------------------------------------------

Json Vec(float x, float y, float z) { return Json::array({x, y, z}); }

Json ValueFor(const ParamInfo& p, const std::string& value, float bpm) {
    switch (p.kind) {
        case ParamKind::integer: return std::stoi(value);
        case ParamKind::beats: return std::stof(value);
        case ParamKind::seconds: return std::stof(value) * 60.0f / bpm;
        case ParamKind::flag: return value == "yes";
        case ParamKind::color:
        case ParamKind::choice: return value;
    }
    return value;
}

std::string PieceName(const LevelPiece& p, std::map<std::string, int>* used) {
    std::string base = p.templateName + "_" + FormatBeat(p.beat) + "_" + LaneName(p.lane);
    for (char& c : base)
        if (c == '.') c = 'p';
    int n = ++(*used)[base];
    return n == 1 ? base : base + "_" + std::to_string(n);
}

} // namespace

std::string LevelFileError::Text() const {
    if (line <= 0) return file + ": " + reason;
    return file + ":" + std::to_string(line) + ": " + reason;
}

std::vector<std::string> LevelTemplateNames() {
    std::vector<std::string> names;
    for (const TemplateInfo& t : Templates()) names.push_back(t.name);
    return names;
}

bool ParseLevelFile(const std::string& text, const std::string& fileName, LevelDocument* out,
                    std::vector<LevelFileError>* errors) {
    size_t before = errors->size();
    *out = LevelDocument{};
    Parser parser(fileName, out, errors);
    parser.Run(text);
    return errors->size() == before;
}

bool ExpandLevel(const LevelDocument& doc, Json* scene, std::vector<LevelFileError>* errors) {
    const size_t before = errors->size();
    const std::string root = doc.name;
    const std::string world = root + "/World";
    const bool intro = doc.kind == "intro";

    struct Placed {
        float z;
        int order;
        Json object;
        std::string path;
        LevelPiece::Kind kind;
        bool listed;   // goes into levelObjects
    };
    std::vector<Placed> placed;
    std::map<std::string, int> names;
    Json routeBoxes = Json::array();
    int order = 0;

    auto addRoute = [&](const TemplateInfo& info, const LevelPiece& p, glm::vec3 origin, bool flip) {
        for (const RouteBoxInfo& r : info.route) {
            glm::vec3 a = r.min, b = r.max;
            if (flip) {
                float x0 = -b.x, x1 = -a.x;
                a.x = x0;
                b.x = x1;
            }
            routeBoxes.push_back({{"kind", r.kind},
                                  {"min", Vec(origin.x + a.x, origin.y + a.y, origin.z + a.z)},
                                  {"max", Vec(origin.x + b.x, origin.y + b.y, origin.z + b.z)},
                                  {"line", p.line},
                                  {"what", info.name}});
        }
    };

    // Track tiles: the plain ones from the ground grid, unless a track piece
    // (a disappearing tile) takes the slot.
    std::set<std::pair<int, int>> takenSlots;
    for (const LevelPiece& p : doc.pieces) {
        const TemplateInfo* info = FindTemplate(p.templateName);
        if (info && info->piece == Piece::tile) takenSlots.insert({static_cast<int>(std::lround(p.beat)), p.lane});
    }
    for (int lane = -1; lane <= 1 && !doc.ground.empty(); ++lane) {
        const auto& row = doc.ground[static_cast<size_t>(lane + 1)];
        for (int beat = 0; beat < static_cast<int>(row.size()); ++beat) {
            const float z = track::ZOfBeat(static_cast<float>(beat));
            if (takenSlots.count({beat, lane})) continue;   // a track piece of its own lies there
            if (!row[static_cast<size_t>(beat)]) {
                routeBoxes.push_back({{"kind", "gap"},
                                      {"min", Vec(track::LaneX(lane) - track::kLaneWidth / 2, -1.0f, z - track::kBeatLength / 2)},
                                      {"max", Vec(track::LaneX(lane) + track::kLaneWidth / 2, 0.0f, z + track::kBeatLength / 2)},
                                      {"line", 0},
                                      {"what", "gap"}});
                continue;
            }
            LevelPiece tile;
            tile.templateName = "Tile";
            tile.beat = static_cast<float>(beat);
            tile.lane = lane;
            std::string name = PieceName(tile, &names);
            Json tileObject = {{"template", "Level/Tile"}, {"name", name}, {"position", Vec(track::LaneX(lane), 0.0f, z)}};
            if (intro) tileObject["fields"] = {{"LevelObject", {{"objectParent", world}}}};
            placed.push_back({z, order++, tileObject, world + "/" + name, LevelPiece::Kind::object, true});
        }
    }

    int checkpointIndex = 0;
    Json signs = Json::array();
    for (const LevelPiece& p : doc.pieces) {
        if (p.kind == LevelPiece::Kind::sign) continue;
        const TemplateInfo* info = FindTemplate(p.templateName);
        if (!info) continue;   // refused by the parser
        const float z = track::ZOfBeat(p.beat);
        float x = 0.0f, y = 0.0f;
        bool flip = false;
        if (p.kind == LevelPiece::Kind::decor) x = info->fullWidth ? 0.0f : static_cast<float>(p.lane) * kDecorSide;
        else if (!info->fullWidth) x = track::LaneX(p.lane);
        if (p.kind == LevelPiece::Kind::decor && !info->fullWidth && p.lane == 0) {
            errors->push_back({doc.file, p.line, std::string(info->name) + " stands beside the track; give it the side L or R"});
            continue;
        }
        Json fields = Json::object();
        float rotationY = 0.0f;
        if (p.kind == LevelPiece::Kind::decor && !info->fullWidth && p.lane > 0) rotationY = 180.0f;
        for (const auto& [key, value] : p.params) {
            if (key == "delay") {
                fields["LevelObject"]["tweenInBeatDelay"] = std::stof(value);
                continue;
            }
            const ParamInfo* param = nullptr;
            for (const ParamInfo& candidate : info->params)
                if (key == candidate.key) param = &candidate;
            if (!param) continue;
            if (key == "air") {
                if (value == "yes") y = kAirHeight;
            } else if (std::string(info->name) == "Mover" && key == "dir") {
                flip = value == "left";
                rotationY = flip ? 180.0f : 0.0f;
            } else {
                fields[param->component][param->field] = ValueFor(*param, value, doc.bpm);
            }
        }
        if (std::string(info->name) == "Mover") {
            int to = p.lane + (flip ? -1 : 1);
            if (to < -1 || to > 1) {
                errors->push_back({doc.file, p.line,
                                   std::string("a Mover in lane ") + LaneName(p.lane) + " cannot slide " +
                                       (flip ? "left" : "right") + " off the track; give it dir=" +
                                       (flip ? "right" : "left")});
                continue;
            }
        }
        // Pieces that read the level's tempo point at the level root.
        if (std::string(info->name) == "Hammer" || std::string(info->name) == "Cannon")
            fields[info->component]["level"] = root;
        if (std::string(info->name) == "Pendulum") fields[info->component]["level_"] = root;
        if (p.kind == LevelPiece::Kind::checkpoint) fields["Checkpoint"]["checkpointIndex"] = ++checkpointIndex;
        if (std::string(info->name) == "Crown") fields[info->component]["type"] = "crown";
        // In the intro the World slides past a camera that stands still: the fly-in counts from where it is now.
        if (intro && p.kind == LevelPiece::Kind::object) fields["LevelObject"]["objectParent"] = world;

        std::string name = PieceName(p, &names);
        Json object = {{"template", std::string("Level/") + info->name}, {"name", name}, {"position", Vec(x, y, z)}};
        if (rotationY != 0.0f) object["rotation"] = Vec(0.0f, rotationY, 0.0f);
        if (!fields.empty()) {
            // Fields named for the base type go to the root's own component.
            if (fields.contains("LevelObject") && std::string(info->component) != "LevelObject") {
                for (auto& [k, v] : fields["LevelObject"].items()) fields[info->component][k] = v;
                fields.erase("LevelObject");
            }
            object["fields"] = fields;
        }
        addRoute(*info, p, glm::vec3(x, y, z), flip);
        placed.push_back({z, order++, object, world + "/" + name, p.kind, info->piece == Piece::tile || info->piece == Piece::object});
    }

    // levelObjects must be in ascending z; equal z keeps the order written.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.z < b.z; });

    Json levelObjects = Json::array(), levelDecore = Json::array(), checkpoints = Json::array();
    // The flown-in objects start inactive: they wake when they fly in, and a
    // long level does not put all of them into the physics world at load only
    // to take them out again.
    Json worldChildren = Json::array();
    for (Placed& p : placed) {
        if (p.listed) p.object["active"] = false;
        worldChildren.push_back(p.object);
        if (p.kind == LevelPiece::Kind::decor) levelDecore.push_back(p.path);
        else if (p.kind == LevelPiece::Kind::checkpoint) checkpoints.push_back(p.path);
        else if (p.listed) levelObjects.push_back(p.path);
    }

    // Tutorial signs: a marker on the track for each, and its text on the tutorial canvas.
    Json markers = Json::array(), canvasChildren = Json::array(), texts = Json::array();
    int signIndex = 0;
    for (const LevelPiece& p : doc.pieces) {
        if (p.kind != LevelPiece::Kind::sign) continue;
        std::string name = "Sign_" + std::to_string(++signIndex);
        markers.push_back({{"name", name}, {"position", Vec(0.0f, 2.5f, track::ZOfBeat(p.beat))}});
        canvasChildren.push_back(
            {{"name", name},
             {"scale", Vec(0.0f, 0.0f, 1.0f)},
             {"components",
              {{{"type", "RectTransform"}, {"anchorMin", {0.5f, 0.62f}}, {"anchorMax", {0.5f, 0.62f}},
                {"sizeDelta", {900.0f, 260.0f}}},
               {{"type", "Label"}, {"text", p.term}, {"fontSize", 64.0f}, {"alignment", "middleCenter"},
                {"richText", true}},
               {{"type", "Animator"}, {"controller", "Level/TutorialSign"}}}}});
        texts.push_back({{"label", root + "/Tutorial/Canvas/" + name},
                         {"tutorialAnimator", root + "/Tutorial/Canvas/" + name},
                         {"textTransform", world + "/Signs/" + name},
                         {"direction", p.direction},
                         {"countDown", p.countDown},
                         {"id", p.term}});
    }
    if (!markers.empty()) worldChildren.push_back({{"name", "Signs"}, {"children", markers}});

    Json levelComponent = {{"type", intro ? "LevelIntro" : "Level"},
                           {"beatOffset", doc.beatOffset},
                           {"tweenInBeat", doc.tweenInBeat},
                           {"levelBPM", doc.bpm},
                           {"levelFOV", doc.fov},
                           {"length", doc.length},
                           {"levelObjects", levelObjects},
                           {"levelDecore", levelDecore},
                           {"checkpoints", checkpoints},
                           {"rotateRoots", Json::array({world})},
                           {"music", root + "/Music"}};
    Json routeComponent = {{"type", "LevelRoute"}, {"background", doc.background}, {"boxes", routeBoxes}};

    Json children = Json::array();
    children.push_back({{"name", "World"}, {"children", worldChildren}});
    children.push_back({{"name", "Music"},
                        {"components",
                         {{{"type", "AudioSource"}, {"clip", doc.song.empty() ? "" : "Sound/Music/" + doc.song},
                           {"playOnAwake", false}}}}});
    if (!texts.empty()) {
        children.push_back(
            {{"name", "Tutorial"},
             {"components",
              {{{"type", "TutorialHandler"},
                {"tutorialCanvas", root + "/Tutorial/Canvas"},
                {"tutorialCamera", root + "/Tutorial/Camera"},
                {"texts", texts}}}},
             {"children",
              {{{"name", "Camera"},
                {"components",
                 {{{"type", "Camera"}, {"depth", 50.0f}, {"cullingMask", 0}, {"clearFlags", "Nothing"},
                   {"fieldOfView", 75.0f}}}}},
               {{"name", "Canvas"},
                {"components",
                 {{{"type", "Canvas"}, {"renderMode", "screenSpaceCamera"}, {"worldCamera", root + "/Tutorial/Camera"},
                   {"sortingOrder", 5}, {"scaleMode", "scaleWithScreenSize"}, {"referenceResolution", {1080.0f, 1920.0f}},
                   {"matchWidthOrHeight", 0.5f}}}},
                {"children", canvasChildren}}}}});
    }

    Json components = Json::array({levelComponent, routeComponent});
    if (intro) {
        components.push_back({{"type", "Animator"}, {"controller", "Level/IntroFlythrough"}});
        components.push_back({{"type", "IntroEvents"}});
    }
    Json rootObject = {{"name", root},
                       {"comment", "expanded from " + doc.file + "; edit the level file, not this"},
                       {"components", components},
                       {"children", children}};
    *scene = {{"name", root}, {"objects", Json::array({rootObject})}};
    return errors->size() == before;
}

bool LevelFileExists(const std::string& name) {
    if (!Resources::CheckPath("Levels/" + name).empty()) return false;
    return Resources::Resolve("Levels/" + name, {".level"}).has_value();
}

bool ExpandLevelResource(const std::string& name, Json* scene, std::vector<LevelFileError>* errors) {
    std::string text, path;
    const std::string resource = "Levels/" + name;
    const std::string shown = resource + ".level";
    if (!LevelFileExists(name)) {
        errors->push_back({shown, 0, "no level file of that name"});
        return false;
    }
    if (!Resources::LoadText(resource, &text, &path, {".level"})) {
        errors->push_back({shown, 0, "the file could not be read"});
        return false;
    }
    LevelDocument doc;
    if (!ParseLevelFile(text, shown, &doc, errors)) return false;
    if (doc.name != name) {
        errors->push_back({shown, doc.headerLines.empty() ? 0 : 1,
                           "the file names its level '" + doc.name + "'; it must be '" + name + "' like the file"});
        return false;
    }
    return ExpandLevel(doc, scene, errors);
}

void RegisterLevelFiles() {
    World::SceneSource source;
    source.has = [](const std::string& name) { return name.rfind("Level_", 0) == 0 && LevelFileExists(name); };
    source.build = [](const std::string& name, Scene& scene, std::string* error) {
        Json json;
        std::vector<LevelFileError> errors;
        if (!ExpandLevelResource(name, &json, &errors)) {
            *error = errors.front().Text();
            if (errors.size() > 1) *error += Str(" (and ", errors.size() - 1, " more; run kvx_levels check)");
            return false;
        }
        // A missing song leaves the level playable, without music.
        std::string& clip = json["objects"][0]["children"][1]["components"][0]["clip"].get_ref<std::string&>();
        if (!clip.empty() && !Resources::Resolve(clip, {".ogg", ".wav", ".flac"})) {
            Log::Warning(Str("Levels/", name, ".level: the song '", clip, "' is missing; the level plays without music"));
            clip.clear();
        }
        return SceneFile::LoadInto(scene, json.dump(), "Levels/" + name + ".level (expanded)", error);
    };
    World::AddSceneSource("levels", std::move(source));
}

} // namespace kvx
