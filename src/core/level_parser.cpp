/*
 * Turns the text of a level file into a LevelDocument plus a list of errors tied to line numbers.
 * The text is read once to store pattern bodies and queue the other lines; the queue is then
 * walked twice, first for header values and then for commands, because the ground grid is sized
 * from the length. Placing a pattern replays its stored lines through the same command code, with
 * a beat offset and an optional left-right mirror. An error is recorded and parsing goes on, so
 * one run can report many mistakes. Checks that need the whole level, such as duplicates and the
 * portal count, come last.
 */
#include "core/level_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

#include "core/level_templates.h"
#include "engine/core/color.h"

namespace kvx {

namespace {

using namespace level_format;

constexpr int kMaxUseDepth = 8;      // patterns placing patterns

// A pattern body is kept as raw tokens and read again at each 'use', since its beats and lanes
// depend on the offset and mirror of that placement. A mistake in the body is therefore reported
// once per placement, under the body's own line number, and a pattern that is never used has its
// body left unchecked.
struct PatternDef {
    int line = 0;
    std::vector<std::pair<int, std::vector<std::string>>> lines;   // (line, tokens)
};

// One Parser reads one text: the header, pattern and pending tables are filled by Run and not
// cleared. It holds references to the caller's document and error list, so both must outlive it.
class Parser {
public:
    // In the initialiser list doc and errors inside the parentheses mean the pointer parameters,
    // which are dereferenced, so neither may be null.
    Parser(const std::string& fileName, LevelDocument* doc, std::vector<LevelFileError>* errors)
        : file(fileName), doc(*doc), errors(*errors) {}

    void Run(const std::string& text) {
        doc.file = file;
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        // Name of the pattern being read; empty means none is open. That works as a marker because
        // a token holds at least one character, so no pattern can have an empty name.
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
                // Creates the entry before any body line arrives, so a pattern with no lines is
                // still known to 'use' and to the check for a second definition.
                patterns[openPattern].line = lineNo;
                continue;
            }
            if (tokens[0] == "end") {
                if (openPattern.empty()) Error(lineNo, "'end' without a pattern to close");
                else if (tokens.size() != 1) Error(lineNo, "expected 'end' alone");
                // The pattern closes even when 'end' carries extra words; otherwise the lines
                // after it would be swallowed into the body and cause errors of their own.
                openPattern.clear();
                continue;
            }
            if (!openPattern.empty()) {
                patterns[openPattern].lines.emplace_back(lineNo, tokens);
                continue;
            }
            // Lines outside patterns wait here until the whole text is read. That lets a header
            // line stand below commands, and lets a 'use' come before the pattern it names.
            pending.emplace_back(lineNo, tokens);
        }
        if (!openPattern.empty())
            Error(patterns[openPattern].line, "pattern '" + openPattern + "' has no 'end'");

        // The header first: the track needs the length, times need the tempo.
        for (auto& [line, tokens] : pending)
            if (IsHeaderKey(tokens[0])) Header(line, tokens);
        CheckHeader();
        // Three rows, one per lane, each with one flag per beat, all starting without ground. The
        // clamp to 0 matters because a negative length cast to size_t would ask for an enormous
        // row.
        doc.ground.assign(3, std::vector<bool>(static_cast<size_t>(std::max(doc.length, 0)), false));
        // Commands run in file order, and for ground the later line wins: 'track 0..64' followed
        // by 'gap 16..18 C' leaves holes at beats 16 and 17 of the centre lane, while the reverse
        // order would fill them again.
        for (auto& [line, tokens] : pending)
            if (!IsHeaderKey(tokens[0])) Command(line, tokens, 0.0f, false, 0);
        CheckPieces();
    }

private:
    static std::vector<std::string> Tokenize(const std::string& raw) {
        // A comment starts with '#' at the start of a word; "color=#FF8800" is a value.
        size_t cut = std::string::npos;
        // Only a space or tab before '#' starts a comment. When none is found, cut stays npos and
        // substr keeps the whole line.
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                cut = i;
                break;
            }
        std::string line = raw.substr(0, cut);
        std::vector<std::string> tokens;
        // Extraction splits on any whitespace, so a carriage return left by getline at the end of
        // a line is dropped too. A blank or comment-only line gives no tokens, which Run skips
        // before it looks at tokens[0].
        std::istringstream s(line);
        std::string t;
        while (s >> t) tokens.push_back(t);
        return tokens;
    }

    void Error(int line, const std::string& reason) { errors.push_back({file, line, reason}); }

    // Decides which lines are taken in the header pass and which are refused inside a pattern. A
    // new header key needs an entry here and a branch in Header: without the entry it is an
    // unknown command, without the branch its value is silently dropped.
    static bool IsHeaderKey(const std::string& key) {
        static const std::set<std::string> keys = {"level", "kind", "bpm", "length", "fov", "song",
                                                   "background", "tweenInBeat", "beatOffset"};
        return keys.count(key) > 0;
    }

    static bool ParseFloat(const std::string& text, float* out) {
        if (text.empty()) return false;
        char* end = nullptr;
        float v = std::strtof(text.c_str(), &end);
        // The whole word must be used up, so '12x' fails, and the finite test turns away 'inf',
        // 'nan' and numbers too large for a float. The output is written only on success, which
        // lets callers keep a default.
        if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
        *out = v;
        return true;
    }

    static bool ParseInt(const std::string& text, int* out) {
        if (text.empty()) return false;
        char* end = nullptr;
        long v = std::strtol(text.c_str(), &end, 10);
        // The limit of one million either way also catches overflow, because strtol then returns
        // the largest or smallest long. It bounds the level length as well, and with it the size
        // of the ground grid.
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
        // Recorded before the value is checked, so a key with a bad value counts as present and
        // CheckHeader does not also call it missing. A line with the wrong number of words returns
        // earlier and does not count.
        seenHeader[key] = line;
        const std::string& v = t[1];
        // Both helpers leave the document's field untouched when the value is not a number or is
        // below the minimum, so the default survives and later steps can still run.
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
            // The helper knows only a lower bound, so the upper one is tested here on the stored
            // value.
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
        // The order is bpm, length, song, with 0 for a key that was not given.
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
            // The whole-beat test looks at the number as written, before the pattern's offset is
            // added, so the message shows what stands in the file.
            if (wholeOnly && b != std::floor(b)) {
                Error(line, "beat " + text + " must be a whole beat here");
                return false;
            }
            out->push_back(b + offset);
            return true;
        }
        // The text is cut at the first '..' and then at '/': '16..48/4' gives from 16, end 48 and
        // step 4, and without a slash the step stays 1. A single decimal point does not match, so
        // '12.5..16' splits correctly.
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
        // The loop below ends only when the beat climbs to the end of the range, so a step of zero
        // or less must be refused here.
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
            // Each beat is computed from the start and not by repeated adding, so rounding errors
            // do not pile up. For 16..48/4 this gives 16, 20 and so on to 44, eight beats; the
            // ninth would be 48 and stops the loop.
            float beat = a + step * static_cast<float>(i);
            // The small slack keeps a beat that lands just short of the end from counting as one
            // more: 0..1/0.33333 reaches 0.99999 at its fourth step and stops, leaving three
            // beats.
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
        // A mirror only changes the sign, so L becomes R and C stays. It has to come before the
        // sort: 'LC' is -1, 0, turns into 1, 0 and is then ordered as 0, 1.
        if (mirror)
            for (int& l : *out) l = -l;
        std::sort(out->begin(), out->end());
        // unique removes only neighbouring equals, hence the sort first. Without this step 'LL'
        // would place two pieces on one spot, and CheckPieces would report them as duplicates.
        out->erase(std::unique(out->begin(), out->end()), out->end());
        return true;
    }

    // Tests the final beat, offset included. The end itself is allowed here, unlike for ground: in
    // a level of 64 beats a piece may stand at beat 64, but the last tile is at beat 63.
    bool InLevel(int line, float beat, const char* what) {
        if (doc.length <= 0) return true;   // reported in the header already
        if (beat < 0 || beat > static_cast<float>(doc.length)) {
            Error(line, std::string(what) + " at beat " + FormatBeat(beat) + " lies outside the level (beats 0 to " +
                            std::to_string(doc.length) + ")");
            return false;
        }
        return true;
    }

    // The entry for both top-level lines and pattern lines. offset is the absolute beat where the
    // enclosing pattern starts, mirror is the combined flip of all enclosing uses, and depth
    // counts those uses; at top level they are 0, false and 0.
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
            // Header lines at top level are filtered out in Run, so a header key can get here only
            // from a pattern body.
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
        // Without a lane word the command covers all three lanes.
        std::vector<int> lanes = {-1, 0, 1};
        if (!ParseBeats(line, t[1], offset, &beats, true)) return;
        if (t.size() == 3 && !ParseLanes(line, t[2], mirror, &lanes)) return;
        for (float b : beats) {
            int beat = static_cast<int>(b);
            // The range is checked before the grid is indexed. The first beat outside ends the
            // command, so a long range gives one error and not one per beat; with no valid length
            // nothing is said, as the header has reported that.
            if (beat < 0 || beat >= doc.length) {
                if (doc.length > 0)
                    Error(line, std::string(lay ? "a tile" : "a gap") + " at beat " + std::to_string(beat) +
                                    " lies outside the level (beats 0 to " + std::to_string(doc.length - 1) + ")");
                return;
            }
            // Lanes run from -1 to 1 and rows from 0 to 2, so lane -1 is row 0 and lane 1 is row
            // 2. ParseLanes accepts no other lanes, which keeps the index in bounds.
            for (int lane : lanes) doc.ground[static_cast<size_t>(lane + 1)][static_cast<size_t>(beat)] = lay;
        }
    }

    // The key=value words after the template (a bare key means yes), checked
    // against what the template takes; a mirrored placement flips directions.
    std::map<std::string, std::string> ParseParams(int line, const std::vector<std::string>& t, const TemplateInfo& info,
                                                   bool mirror) {
        std::map<std::string, std::string> params;
        // The first four words are the command, the beats, the lanes and the template name, so
        // parameters begin at index 4.
        for (size_t i = 4; i < t.size(); ++i) {
            std::string key = t[i], value = "yes";
            size_t eq = key.find('=');
            if (eq != std::string::npos) {
                value = key.substr(eq + 1);
                key = key.substr(0, eq);
            }
            const ParamInfo* p = info.FindParam(key);
            // 'delay' is accepted on templates that do not list it, except decorations and
            // checkpoints. p may then be null, which is why the kind and the choices below are
            // picked with a test.
            bool generic = key == "delay" && info.piece != Piece::decor && info.piece != Piece::checkpoint;
            if (!p && !generic) {
                std::string known = info.piece == Piece::decor || info.piece == Piece::checkpoint ? "" : "delay";
                for (const ParamInfo& candidate : info.params) known += (known.empty() ? "" : ", ") + std::string(candidate.key);
                Error(line, "unknown parameter '" + key + "' for " + info.name +
                                (known.empty() ? " (it takes none)" : " (known: " + known + ")"));
                continue;
            }
            if (params.count(key)) {
                Error(line, "parameter '" + key + "' is given twice");
                continue;
            }
            ParamKind kind2 = generic ? ParamKind::beats : p->kind;
            // A bad value is reported and left out of the map, but the remaining words are still
            // checked. Place goes on with the parameters that passed.
            if (!CheckValue(line, key, value, kind2, p ? p->choices : std::vector<std::string>{})) continue;
            // The flip comes after the check, so errors quote the value as written and the map
            // holds the direction as it will be in the mirrored level.
            if (mirror && key == "dir") value = value == "left" ? "right" : "left";
            if (mirror && key == "type") {
                if (value == "leftToRight") value = "rightToLeft";
                else if (value == "rightToLeft") value = "leftToRight";
            }
            params[key] = value;
        }
        return params;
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
        // The two commands share this code but not their templates: 'decor' takes only decorations
        // and 'at' takes everything else, including checkpoint templates.
        if (decor != (info->piece == Piece::decor)) {
            Error(line, decor ? "'" + t[3] + "' is not a decoration; place it with 'at'"
                              : "'" + t[3] + "' is a decoration; place it with 'decor'");
            return;
        }
        const std::map<std::string, std::string> params = ParseParams(line, t, *info, mirror);
        if (info->fullWidth && !decor && lanes.size() > 1) {
            Error(line, std::string(info->name) + " spans the whole track; give it one lane (C)");
            return;
        }
        for (float beat : beats) {
            if (!InLevel(line, beat, info->name)) return;
            for (int lane : lanes) {
                LevelPiece piece;
                // A checkpoint template placed with 'at' is stored with the checkpoint kind, as
                // the 'checkpoint' command does.
                piece.kind = info->piece == Piece::checkpoint ? LevelPiece::Kind::checkpoint : kind;
                piece.templateName = info->name;
                piece.beat = beat;
                // A full-width object is stored in the centre lane whichever single lane was
                // written. Placing one at beat 32 in L and the same one at beat 32 in C therefore
                // counts as a duplicate.
                piece.lane = info->fullWidth && !decor ? 0 : lane;
                piece.params = params;
                piece.line = line;
                doc.pieces.push_back(std::move(piece));
            }
        }
    }

    // Only decides whether the text is acceptable; the map keeps the original string, and the
    // parsed number or colour is discarded. A bare key arrives here as 'yes', so it passes for a
    // flag but fails for a number.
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
        // A fifth word is allowed only if it is 'countdown', so the word count alone can set
        // countDown further down.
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
        // Only left and right trade places under a mirror; none, up and down stay as they are. The
        // else matters, since a second plain if would turn the value straight back.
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
        // Stops a pattern that uses itself, directly or through others, from recursing without
        // end. A use at top level has depth 0, so eight nested uses run and the ninth is refused.
        if (depth >= kMaxUseDepth) {
            Error(line, "patterns are used more than " + std::to_string(kMaxUseDepth) + " deep; does '" + t[1] +
                            "' use itself?");
            return;
        }
        std::vector<float> beats;
        if (!ParseBeats(line, t[2], offset, &beats, false)) return;
        // The two flips combine as an exclusive or: a mirrored use inside a mirrored pattern comes
        // out the right way round again.
        bool m = mirror != (t.size() == 4);
        // ParseBeats has already added the outer offset, so each beat is absolute and is passed on
        // as it is. If 'use A 16' runs a line 'use B 4' and B places something at beat 2, it lands
        // at 16 + 4 + 2 = 22.
        for (float beat : beats)
            for (auto& [innerLine, tokens] : it->second.lines) Command(innerLine, tokens, beat, m, depth + 1);
    }

    // Works on the finished list, so it also finds clashes between a pattern and a top-level line,
    // or between two overlapping uses of one pattern; in that last case both line numbers are the
    // same.
    void CheckPieces() {
        // Two of the same piece on one spot is a slip of the pen.
        std::map<std::tuple<std::string, float, int, int>, int> seen;
        int portals = 0;
        for (const LevelPiece& p : doc.pieces) {
            if (p.templateName == "EndPortal") ++portals;
            if (p.kind == LevelPiece::Kind::sign) continue;
            // Beats are compared as exact floats. Different templates may share a spot, and so may
            // the same template in different lanes; signs are skipped above.
            auto key = std::make_tuple(p.templateName, p.beat, p.lane, static_cast<int>(p.kind));
            auto [it, fresh] = seen.emplace(key, p.line);
            if (!fresh)
                Error(p.line, p.templateName + " at beat " + FormatBeat(p.beat) + " lane " + LaneName(p.lane) +
                                  " is placed twice (also on line " + std::to_string(it->second) + ")");
        }
        // An intro may have any number of end portals, including none; a normal level needs
        // exactly one.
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

} // namespace

// Returns true when this text added no errors. The document is reset first and holds whatever
// could be read even on failure, so callers should go by the result and not by the document's
// contents.
bool ParseLevelFile(const std::string& text, const std::string& fileName, LevelDocument* out,
                    std::vector<LevelFileError>* errors) {
    // Comparing counts, not testing for an empty list, lets a caller gather the errors of several
    // files in one vector.
    size_t before = errors->size();
    *out = LevelDocument{};
    Parser parser(fileName, out, errors);
    parser.Run(text);
    return errors->size() == before;
}

} // namespace kvx
