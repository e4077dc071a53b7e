// Level files: the designers' form of a level, written on the beat grid.
//
// A level file "Levels/<name>.level" is a line-oriented text (docs/levels.md
// has the whole form). A header names the scene, its tempo, length, field of
// view, song and background; then lines lay the track tiles and gaps by beat
// and lane, and place objects by template, beat, lane and parameters:
//
//     level Level_1
//     bpm 120
//     length 192
//     song Song_120
//     track 0..192            # tiles on every lane, beats 0 to 191
//     gap 40 C                # no tile at beat 40 in the centre lane
//     at 12 C KillLow         # a low barrier: jump over it
//     at 16..48/8 L Diamond   # a diamond every 8 beats
//     checkpoint 96
//
// ExpandLevel turns the parsed form into the scene JSON that LevelManager
// loads: a root named like the level carrying `Level` (or `LevelIntro`) and
// `LevelRoute`, the music source, and every piece as a template instance
// from "Templates/Level/" under the rotating root "World".
//
// RegisterLevelFiles() adds the scene source that expands a level file when
// the world loads a scene of that name and no scene file has it. A bad file
// is refused with one error "Levels/X.level:LINE: reason" and loads nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx {

using Json = nlohmann::json;

// One problem of a level file, at a line (0: the file as a whole).
struct LevelFileError {
    std::string file;
    int line = 0;
    std::string reason;
    std::string Text() const;   // "file:line: reason"
};

// One placed piece after patterns and repeats are unrolled.
struct LevelPiece {
    enum class Kind { object, decor, checkpoint, sign };
    Kind kind = Kind::object;
    std::string templateName;               // "KillLow" (under Templates/Level/)
    float beat = 0.0f;
    int lane = 0;                           // -1, 0, +1; decor: the side (-1 left, +1 right, 0 over the track)
    std::map<std::string, std::string> params;
    int line = 0;                           // where it was written
    // Tutorial signs.
    std::string direction;                  // none, left, right, up, down
    std::string term;                       // term key of the sign's text
    bool countDown = false;
};

// A level file, parsed.
struct LevelDocument {
    std::string file;                       // for messages
    std::string name;                       // scene name, "Level_1"
    std::string kind = "level";             // level or intro
    float bpm = 0.0f;
    int length = 0;                         // beats
    float fov = 90.0f;
    std::string song;
    std::string background;
    int tweenInBeat = 8;
    float beatOffset = 0.0f;
    std::vector<int> headerLines;           // where the required keys were written: bpm, length, song
    // ground[lane + 1][beat]: a track tile lies there.
    std::vector<std::vector<bool>> ground;
    std::vector<LevelPiece> pieces;
};

// Parses a level file. Every problem found is appended to errors; false if there was any.
bool ParseLevelFile(const std::string& text, const std::string& fileName, LevelDocument* out,
                    std::vector<LevelFileError>* errors);

// The scene JSON of a parsed level. False (with errors) for pieces that the
// expander cannot place, such as an unknown template parameter.
bool ExpandLevel(const LevelDocument& doc, Json* scene, std::vector<LevelFileError>* errors);

// Reads "Levels/<name>" from the content roots, parses and expands it.
bool ExpandLevelResource(const std::string& name, Json* scene, std::vector<LevelFileError>* errors);

// True when the content holds the level file "Levels/<name>.level".
bool LevelFileExists(const std::string& name);

// The template names a level file may place, in the order the docs list them.
std::vector<std::string> LevelTemplateNames();

// Adds the scene source for level files; call once at start-up.
void RegisterLevelFiles();

} // namespace kvx
