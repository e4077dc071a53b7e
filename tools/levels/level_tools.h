// What kvx_levels knows beyond the game's parser: the song a level runs to
// (its section map, from the synthesiser's song table), a level's
// difficulty figures, the rules a shipped level keeps, and the composer
// that lays a level over a song's sections at a stated difficulty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Song.h"
#include "core/level_file.h"
#include "gameplay/autoplay.h"

namespace kvx::levels {

// One section of a song, in beats.
struct SongSection {
    std::string kind;          // intro, build, main, break, outro
    int startBeat = 0, beats = 0;
    double energy = 0.0, energyEnd = 0.0;
    bool drums = true;
};

struct SongInfo {
    std::string name;
    double bpm = 0.0;
    int beats = 0;
    double seconds = 0.0;
    std::string genre;
    std::vector<SongSection> sections;
    const SongSection* SectionAt(float beat) const;
};

// Reads every song of "<content>/audio/songs.json". Throws with the file and place on a bad table.
std::map<std::string, SongInfo> LoadSongInfos(const std::string& contentRoot);

// The difficulty figures of one level, from its pieces and the moves of the
// bot's route (it moves only when it must, so every move is a required one).
struct LevelFigures {
    int beats = 0;
    double bpm = 0.0, seconds = 0.0;
    int moves = 0;
    double movesPerBar = 0.0;
    double shortestGapSeconds = 0.0;          // between two actions of the route (moves within 0.1 s are one)
    std::map<std::string, int> kinds;         // pieces per template ("gap": beats without track), tiles and decorations left out
    int pieces = 0;                           // all of those
    int obstacles = 0;                        // those that kill or drop the runner
    struct Section {
        std::string kind;
        int startBeat = 0, beats = 0;
        int moves = 0;
        double movesPerBar = 0.0;
        bool drums = true;
    };
    std::vector<Section> sections;            // the song's, with the level's moves in each
};
LevelFigures FiguresOf(const LevelDocument& doc, const RoutePlan& plan, const SongInfo* song);

// The rules of a shipped level beyond fairness, each broken one a sentence:
// the song's tempo and length, its collectables, its checkpoints (one, two
// past two minutes, on bar lines), its portal in the last eight beats, an
// obstacle in the centre lane within the first sixteen bars (an idle run
// dies early), and breaks calmer than the mains.
std::vector<std::string> ShippedRules(const LevelDocument& doc, const LevelFigures& f, const SongInfo* song,
                                      int diamonds, int crowns);

// A level laid over a song by rule. Difficulty 1 to 8 sets how close the
// moves come in each section (scaled by its energy) and which obstacles it
// uses; the seed picks among them. The composer places 20 diamonds and 3
// crowns on the way, checkpoints at section starts, colour switches and
// turns at the mains and the portal at the end, and keeps only what the
// route planner can get through.
struct ComposeSpec {
    std::string level;           // Level_4
    std::string title;           // a comment line
    std::string background;
    std::string color = "#FFFFFF";  // the colour switch of the first main
    int difficulty = 3;
    uint64_t seed = 1;
    float fov = 95.0f;
    int diamonds = 20, crowns = 3;
};
// The level file's text; `errors` gets why it could not be made fair.
std::string Compose(const ComposeSpec& spec, const SongInfo& song, std::vector<std::string>* errors);

// Plans a parsed level with the runner of its tempo. False when it is not fair.
bool PlanLevel(const LevelDocument& doc, RoutePlan* plan, std::vector<LevelFileError>* errors);

} // namespace kvx::levels
