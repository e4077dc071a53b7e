/*
 * Checks level documents against their songs and composes new ones. Planning expands a document
 * into a scene, turns the scene's boxes into planner input and asks for a route; the moves of that
 * route are the basis for the figures, and the figures feed the list of broken rules. Composing
 * lays obstacles on a beat grid drawn from the song's sections, writes them out as level text,
 * then sends that text through the same parser and route planning, dropping one event at a time
 * until a route is found. Problems are appended to vectors the caller owns.
 */
#include "level_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "Rng.h"
#include "core/track_grid.h"

namespace kvx::levels {

namespace {

// The buffer holds 511 characters and the terminator; snprintf cuts a longer result short. The
// arguments go through C varargs, so a std::string must be passed as c_str(). PlanLevel joins its
// list of blocking boxes with + outside this call, so a long list is not cut.
template <class... Args>
std::string Format(const char* fmt, Args... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Finds the boxes by position, in the second component of the scene's first object, so this
// depends on the order in which ExpandLevel writes them. A kind other than "kill" or "collect" is
// read as a gap.
std::vector<LevelRoute::Box> RouteBoxes(const Json& scene) {
    std::vector<LevelRoute::Box> boxes;
    for (const Json& b : scene["objects"][0]["components"][1]["boxes"]) {
        LevelRoute::Box box;
        const std::string kind = b["kind"];
        box.kind = kind == "kill" ? LevelRoute::Kind::kill : kind == "collect" ? LevelRoute::Kind::collect : LevelRoute::Kind::gap;
        box.min = {b["min"][0], b["min"][1], b["min"][2]};
        box.max = {b["max"][0], b["max"][1], b["max"][2]};
        box.line = b["line"];
        box.what = b["what"];
        boxes.push_back(box);
    }
    return boxes;
}

// Matches whole template names. Gaps are not listed because they live in the document's ground,
// not among its pieces; FiguresOf and ShippedRules look for them separately.
bool Kills(const std::string& t) {
    static const std::set<std::string> k = {"KillBlock", "KillLow", "KillHigh", "Mover", "Breakable", "Hammer",
                                            "Pendulum",  "Cannon",  "Tile_Disappearing"};
    return k.count(t) > 0;
}

} // namespace

// Sections are half open: one starting at beat 32 with 32 beats holds 63.9 but not 64, which
// belongs to the next. A beat outside all of them gets the last section, even if it lies before
// the first. The pointer leads into this object's own vector, so it is valid only while that
// vector is unchanged.
const SongSection* SongInfo::SectionAt(float beat) const {
    for (const SongSection& s : sections)
        if (beat >= static_cast<float>(s.startBeat) && beat < static_cast<float>(s.startBeat + s.beats)) return &s;
    return sections.empty() ? nullptr : &sections.back();
}

// Songs count in bars and levels in beats, at four to a bar: a section from bar 8 lasting 4 bars
// becomes start 32, length 16. The map is keyed by name, so a later song with the same name
// replaces an earlier one.
std::map<std::string, SongInfo> LoadSongInfos(const std::string& contentRoot) {
    std::map<std::string, SongInfo> out;
    for (const synth::SongDesc& d : synth::LoadSongs(contentRoot + "/audio/songs.json")) {
        SongInfo s;
        s.name = d.name;
        s.bpm = d.bpm;
        s.beats = d.bars * 4;
        s.seconds = d.Seconds();
        s.genre = d.style.genre;
        for (const synth::Section& sec : d.form)
            s.sections.push_back({synth::SectionName(sec.kind), sec.startBar * 4, sec.bars * 4, sec.energy, sec.energyEnd,
                                  sec.drums});
        out[s.name] = s;
    }
    return out;
}

// On success the route is in plan. If expansion fails, plan is left as it came in and the planner
// is not run. If no route is found, one error is added and plan->reachedZ stays set, which Compose
// uses to choose the event to remove.
bool PlanLevel(const LevelDocument& doc, RoutePlan* plan, std::vector<LevelFileError>* errors) {
    Json scene;
    if (!ExpandLevel(doc, &scene, errors)) return false;
    const std::vector<LevelRoute::Box> boxes = RouteBoxes(scene);
    RoutePlanner planner;
    const RunnerModel model = RunnerModel::ForTempo(doc.bpm);
    if (planner.Plan(boxes, 0.0f, RoutePlanner::EndZ(doc.length), model, plan)) return true;
    // The error points at the first blocking box that has a positive source line; 0 means none had
    // one. Every blocking box is still named in the message, at the beat of its middle along z.
    int line = 0;
    std::string around;
    for (const LevelRoute::Box* b : plan->blocking) {
        if (b->line > 0 && line == 0) line = b->line;
        around += Format("%s%s at beat %.4g", around.empty() ? "" : ", ", b->what.c_str(), track::BeatOf((b->min.z + b->max.z) * 0.5f));
    }
    errors->push_back({doc.file, line,
                       Format("no fair way past beat %.4g that takes every collectable", track::BeatOf(plan->reachedZ)) +
                           (around.empty() ? "" : " (there: " + around + ")")});
    // The planner's boxes die with this call; what blocked is told in the message.
    plan->blocking.clear();
    return false;
}

// Song may be null; the section figures then stay empty and the rest is still filled in. Seconds
// come from the document's own tempo and length: 64 beats at 120 BPM are 32 s.
LevelFigures FiguresOf(const LevelDocument& doc, const RoutePlan& plan, const SongInfo* song) {
    LevelFigures f;
    f.beats = doc.length;
    f.bpm = doc.bpm;
    f.seconds = doc.length * 60.0 / doc.bpm;
    f.moves = static_cast<int>(plan.moves.size());
    f.movesPerBar = doc.length > 0 ? f.moves / (doc.length / 4.0) : 0.0;
    // Moves within 0.1 s of each other are one action (a lane change with a
    // jump); the shortest gap is the one between two actions.
    const double secondsPerUnit = 60.0 / doc.bpm / track::kBeatLength;
    // Zero stands for "no gap yet", so a route with fewer than two actions keeps 0. Each move is
    // compared with the move just before it, and an action is timed at its first move: moves at
    // 1.00, 1.05 and 1.50 s give two actions and a gap of 0.50. This counts on the moves being in
    // order along z.
    f.shortestGapSeconds = 0.0;
    double lastAction = -1.0;
    for (size_t i = 0; i < plan.moves.size(); ++i) {
        const double t = plan.moves[i].z * secondsPerUnit;
        if (i > 0 && t - plan.moves[i - 1].z * secondsPerUnit < 0.1) continue;
        if (lastAction >= 0.0 && (f.shortestGapSeconds == 0.0 || t - lastAction < f.shortestGapSeconds))
            f.shortestGapSeconds = t - lastAction;
        lastAction = t;
    }
    for (const LevelPiece& p : doc.pieces) {
        // Decor and signs are left out of every count, and plain tiles just below. Collectables do
        // count as pieces and kinds, but not as obstacles, since Kills does not list them.
        if (p.kind == LevelPiece::Kind::decor || p.kind == LevelPiece::Kind::sign) continue;
        const std::string name = p.kind == LevelPiece::Kind::checkpoint ? "Checkpoint" : p.templateName;
        if (name == "Tile") continue;
        ++f.kinds[name];
        ++f.pieces;
        if (Kills(name)) ++f.obstacles;
    }
    // A gap line spans the lanes it names; count each missing beat of track once.
    int gaps = 0;
    // A beat counts once however many lanes are missing: a gap across all three lanes over two
    // beats adds 2, not 6. Beats past the end of a lane's data are not taken as missing.
    for (int beat = 0; beat < doc.length; ++beat) {
        bool any = false;
        for (const auto& lane : doc.ground)
            if (beat < static_cast<int>(lane.size()) && !lane[static_cast<size_t>(beat)]) any = true;
        gaps += any ? 1 : 0;
    }
    // Indexing the map creates the entry, so the test keeps a "gap" kind with count zero out of
    // the figures.
    if (gaps > 0) f.kinds["gap"] = gaps, f.obstacles += gaps, f.pieces += gaps;
    if (song)
        for (const SongSection& s : song->sections) {
            LevelFigures::Section x;
            x.kind = s.kind;
            x.startBeat = s.startBeat;
            x.beats = s.beats;
            x.drums = s.drums;
            for (const RouteMove& m : plan.moves) {
                const float beat = track::BeatOf(m.z);
                x.moves += beat >= s.startBeat && beat < s.startBeat + s.beats ? 1 : 0;
            }
            x.movesPerBar = x.moves / (s.beats / 4.0);
            f.sections.push_back(x);
        }
    return f;
}

// Each entry is a phrase that continues a sentence about the level, one per broken rule; an empty
// result means all the rules here hold. An unknown song ends the check at once, because the later
// rules read its tempo, length and duration. The figures are used only for the rule on breaks.
std::vector<std::string> ShippedRules(const LevelDocument& doc, const LevelFigures& f, const SongInfo* song,
                                      int diamonds, int crowns) {
    std::vector<std::string> broken;
    if (!song) {
        broken.push_back("its song '" + doc.song + "' is not in audio/songs.json");
        return broken;
    }
    if (std::abs(doc.bpm - song->bpm) > 1e-3)
        broken.push_back(Format("runs at %g BPM, its song at %g", doc.bpm, song->bpm));
    if (doc.length != song->beats) broken.push_back(Format("is %d beats long, its song %d", doc.length, song->beats));
    // A portal of -1 means none was seen, and the portal rule is then skipped. In a level of 128
    // beats, a portal at beat 120 passes and one at 119 is reported.
    int d = 0, c = 0, portal = -1;
    std::vector<float> checkpoints;
    for (const LevelPiece& p : doc.pieces) {
        d += p.templateName == "Diamond";
        c += p.templateName == "Crown";
        if (p.templateName == "EndPortal") portal = static_cast<int>(p.beat);
        if (p.kind == LevelPiece::Kind::checkpoint) checkpoints.push_back(p.beat);
    }
    if (d != diamonds) broken.push_back(Format("holds %d diamonds, not %d", d, diamonds));
    if (c != crowns) broken.push_back(Format("holds %d crowns, not %d", c, crowns));
    // Exactly 120 s still needs only one checkpoint. Compose uses the same limit for the
    // checkpoints it places, so the two must change together.
    const size_t needed = song->seconds > 120.0 ? 2 : 1;
    if (checkpoints.size() < needed)
        broken.push_back(Format("has %zu checkpoints; a level of %.0f s needs %zu", checkpoints.size(), song->seconds, needed));
    for (float cp : checkpoints)
        if (std::fmod(cp, 4.0f) != 0.0f) broken.push_back(Format("has a checkpoint at beat %g, off the bar line", cp));
    if (portal >= 0 && portal < doc.length - 8) broken.push_back(Format("has its portal at beat %d, before the last eight", portal));
    // The runner stands in the centre lane: something there must stop it early.
    bool early = false;
    // Pieces number the lanes -1 to 1 with the centre at 0, while the ground is indexed from 0
    // with the centre at 1. A pendulum or a cannon counts here whatever its lane.
    for (const LevelPiece& p : doc.pieces)
        if (Kills(p.templateName) && p.beat < 64 && (p.lane == 0 || p.templateName == "Pendulum" || p.templateName == "Cannon"))
            early = true;
    for (int beat = 0; beat < std::min(64, doc.length) && !early; ++beat)
        if (doc.ground.size() == 3 && !doc.ground[1][static_cast<size_t>(beat)]) early = true;
    if (!early) broken.push_back("has nothing in the centre lane in its first sixteen bars: an idle run would not die early");
    // Breaks breathe: fewer moves a bar than the busiest main.
    double busiestMain = 0.0;
    for (const auto& s : f.sections)
        if (s.kind == "main") busiestMain = std::max(busiestMain, s.movesPerBar);
    // With a busiest main of 2.0 moves a bar, a section without drums may ask for up to 1.2; the
    // tiny addition absorbs rounding at the limit. Without a main section the limit is zero, so
    // any move in such a section is reported.
    for (const auto& s : f.sections)
        if (!s.drums && s.movesPerBar > 0.6 * busiestMain + 1e-9)
            broken.push_back(Format("asks %.2f moves a bar in the break at beat %d, more than six tenths of its busiest main's %.2f",
                                    s.movesPerBar, s.startBeat, busiestMain));
    return broken;
}

// The composer ------------------------------------------------------------------

namespace {

// How close the events come, in beats, by difficulty (0 to 8), as a repeating
// pattern. Two beats is as close as two lane changes can come at these
// tempos (the runner must clear one wall and settle before the next), so
// the hardest levels add moves another way: a jump or a glide inside the
// free lane at the same beat (a double), or a beat later (a follow-up).
const std::vector<std::vector<int>>& Spacing() {
    // The index is a section's level, not the level's difficulty as such, so entry 0 is reached
    // only by sections made easier than the rest. The pattern {4, 4, 2} from beat 0 gives slots at
    // 0, 4, 8, 10, 14, 18 and 20.
    static const std::vector<std::vector<int>> s = {
        {4}, {4}, {4, 4, 2}, {4, 2}, {2, 2, 4}, {2}, {2}, {2}, {2}};
    return s;
}
// Chances for each lane event, indexed by the clamped difficulty. A follow-up is drawn only when
// no double was made, so at difficulty 8, where both are possible, it comes in 0.4 of the
// remaining 0.35, or 14 in 100.
constexpr double kDouble[9] = {0, 0, 0, 0, 0.1, 0.2, 0.35, 0.5, 0.65};
constexpr double kFollowUp[9] = {0, 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4};

enum class Move { lane, jump, glide };

// One planned obstacle, held apart from its text so that Compose can remove it or give it a
// diamond between attempts. The kind links the palette to EventLines: a new name in the palette
// needs a branch there, or the event writes no obstacle.
struct Event {
    int beat = 0;
    Move move = Move::lane;
    std::string kind;       // walls, wall, hammers, mover, crates, vanish, low, high, gap, cannon, pendulum, cratesAll
    int freeLane = 0;       // lane events: where the runner must be
    int pathLane = 0;       // the runner's lane through it
    bool diamond = false;   // a diamond on the way through
    std::string extra;      // a lane event's jump ("low") or glide ("high") in the free lane
    int extraBeat = 0;      // at its beat (a double) or the next (a follow-up)
};

const char* LaneName(int lane) { return lane < 0 ? "L" : lane > 0 ? "R" : "C"; }

std::string OtherLanes(int free) {
    std::string s;
    for (int l = -1; l <= 1; ++l)
        if (l != free) s += LaneName(l);
    return s;
}

// Kinds with relative weights, which need not add up to 100. At difficulty 1 the lane weights
// total 59, so "walls" comes up 30 times in 59; from difficulty 2 hammers raise the total to 67.
struct Palette {
    std::vector<std::pair<std::string, double>> lane, vertical;
};

Palette PaletteFor(int difficulty) {
    Palette p;
    p.lane = {{"walls", 30}, {"wall", 8}, {"mover", 8}, {"crates", 7}, {"vanish", 6}};
    p.vertical = {{"low", 24}, {"high", 20}, {"cannon", 8}, {"pendulum", 8}};
    if (difficulty >= 2) p.lane.push_back({"hammers", 8}), p.vertical.push_back({"gap", 8});
    if (difficulty >= 4) p.vertical.push_back({"cratesAll", 4});
    return p;
}

// Walks down the weights until the draw is used up. With the lane weights of difficulty 1, a draw
// of 0.6 gives 35.4; taking off 30 for "walls" leaves 5.4, and taking off 8 for "wall" goes below
// zero, so "wall" is chosen. The last entry catches a remainder left by rounding; the list must
// not be empty.
std::string Pick(const std::vector<std::pair<std::string, double>>& w, synth::Rng& rng) {
    double total = 0.0;
    for (const auto& [k, v] : w) total += v;
    double r = rng.Uniform() * total;
    for (const auto& [k, v] : w)
        if ((r -= v) < 0.0) return k;
    return w.back().first;
}

// Beats an event keeps its lanes closed after its own beat.
int Hold(const std::string& kind) { return kind == "hammers" ? 3 : 0; }

std::string EventLines(const Event& e) {
    std::ostringstream o;
    const int b = e.beat;
    const std::string blocked = OtherLanes(e.freeLane);
    if (e.kind == "walls") o << "at " << b << " " << blocked << " KillBlock\n";
    else if (e.kind == "wall") o << "at " << b << " " << LaneName(e.pathLane == e.freeLane ? -e.freeLane : e.pathLane) << " KillBlock\n";
    else if (e.kind == "hammers") o << "at " << b << " " << blocked << " Hammer every=2\n";
    else if (e.kind == "crates") o << "at " << b << " " << blocked << " Breakable\n";
    else if (e.kind == "vanish") o << "at " << b << " " << blocked << " Tile_Disappearing visible=0.5 invisible=0.5 toggles=0\n";
    else if (e.kind == "mover") {
        // A mover slides from its lane into the next: it closes those two.
        if (e.freeLane == 1) o << "at " << b << " L Mover dir=right\n";
        else if (e.freeLane == -1) o << "at " << b << " R Mover dir=left\n";
        else o << "at " << b << " " << blocked << " KillBlock\n";
    } else if (e.kind == "low") o << "at " << b << " LCR KillLow\n";
    else if (e.kind == "high") o << "at " << b << " LCR KillHigh\n";
    else if (e.kind == "gap") o << "gap " << b << " LCR\n";
    else if (e.kind == "cannon") o << "at " << b << " C Cannon\n";
    else if (e.kind == "pendulum") o << "at " << b << " C Pendulum\n";
    else if (e.kind == "cratesAll") o << "at " << b << " LCR Breakable\n";
    // The extra stands only in the free lane, as the others are closed by the event itself.
    if (!e.extra.empty())
        o << "at " << e.extraBeat << " " << LaneName(e.freeLane) << (e.extra == "low" ? " KillLow" : " KillHigh") << "\n";
    if (e.diamond) {
        // A follow-up jump comes a beat after the diamond, so only a jump at the event's own beat
        // lifts the diamond into the air.
        const bool air = e.move == Move::jump || (e.extra == "low" && e.extraBeat == b);
        o << "at " << b << " " << LaneName(e.pathLane) << " Diamond" << (air ? " air" : "") << "\n";
    }
    return o.str();
}

} // namespace

// Returns the level text. Text may come back together with errors, so callers must look at errors
// and not only for an empty result. The random numbers are seeded from the level name and seed
// alone and drawn in a fixed order, so adding or moving a draw changes everything composed after
// it.
std::string Compose(const ComposeSpec& spec, const SongInfo& song, std::vector<std::string>* errors) {
    synth::Rng rng(synth::HashName(spec.level, spec.seed));
    // The clamp keeps every index into the nine-entry tables in range.
    const int d = std::clamp(spec.difficulty, 1, 8);
    const Palette palette = PaletteFor(d);
    // The jump time is in seconds and the gap below in beats: 0.5 s at 120 BPM is one beat, and
    // with the 0.3 added it rounds up to two.
    const RunnerModel model = RunnerModel::ForTempo(static_cast<float>(song.bpm));
    // A jump or glide must be over before the next one: in beats, rounded up.
    const int verticalGap = static_cast<int>(std::ceil(model.jumpTime * song.bpm / 60.0 + 0.3));
    const int end = song.beats;
    const int portal = end - 4;

    // Where things other than obstacles stand: checkpoints, switches, turns.
    std::vector<std::pair<int, std::string>> fixtures;
    std::set<int> reserved;   // beats kept free of events (a fixture, and a beat either side)
    // Events, follow-ups and calm beats all consult the reserved set, so every fixture has to be
    // placed before the event grid is laid.
    auto reserve = [&](int beat, const std::string& line) {
        fixtures.push_back({beat, line});
        for (int b = beat - 1; b <= beat + 1; ++b) reserved.insert(b);
    };
    int mains = 0, checkpoints = 0;
    const size_t checkpointsWanted = song.seconds > 120.0 ? 2 : 1;
    for (const SongSection& s : song.sections) {
        if (s.kind == "main") {
            if (static_cast<size_t>(checkpoints) < checkpointsWanted && s.startBeat > 0) {
                reserve(s.startBeat, "checkpoint " + std::to_string(s.startBeat));
                ++checkpoints;
            }
            // The first main turns the world to the level's colour for eight bars.
            if (mains == 0) {
                reserve(s.startBeat + 2, "at " + std::to_string(s.startBeat + 2) + " C ColorSwitcher color=" + spec.color);
                // In a main of 64 beats the colour goes back at beat 34, 32 beats after the switch
                // at beat 2. A main of 32 beats takes the other limit and goes back at 26, still
                // inside the section.
                const int back = s.startBeat + std::min(34, s.beats - 6);
                reserve(back, "at " + std::to_string(back) + " C ColorSwitcher back");
            }
            if (d >= 2 && s.beats >= 32)
                reserve(s.startBeat + s.beats / 2, "at " + std::to_string(s.startBeat + s.beats / 2) + " C Rotator dir=" +
                                                       (mains % 2 == 0 ? "left" : "right"));
            ++mains;
        }
    }
    // A second checkpoint in a long song without a second main: the second half's first section.
    for (const SongSection& s : song.sections)
        if (static_cast<size_t>(checkpoints) < checkpointsWanted && s.startBeat >= end / 2 && s.kind != "outro") {
            reserve(s.startBeat, "checkpoint " + std::to_string(s.startBeat));
            ++checkpoints;
        }
    // Events are also kept from here by their own test on the beat, but a follow-up lands one beat
    // later and is stopped only by this reservation.
    for (int b = portal - 4; b <= end; ++b) reserved.insert(b);

    // The events: a grid per section, its step from the difficulty and the energy.
    std::vector<Event> events;
    int path = 0;
    // Values far before beat 0 let the first event pass every spacing test. These and the runner's
    // lane carry over from one section to the next.
    int lastVertical = -100, lastEvent = -100, holdUntil = -100;
    const auto& spacingTable = Spacing();
    for (const SongSection& s : song.sections) {
        // An intro, build or outro is eased by its kind whether or not it has drums. Any other
        // section without drums gets level 1 from difficulty 7, level 0 from 4, and below that no
        // events, which helps to meet the limit ShippedRules puts on breaks.
        int level = d;
        if (s.kind == "intro") level = std::max(0, d - 3);
        else if (s.kind == "build") level = std::max(0, d - 1);
        else if (s.kind == "outro") level = std::max(0, d - 2);
        else if (!s.drums) level = d >= 7 ? 1 : d >= 4 ? 0 : -1;
        if (level < 0) continue;
        const std::vector<int>& steps = spacingTable[static_cast<size_t>(level)];
        // The quietest sections (the intro, a break) space their events twice as far.
        const int stretch = s.kind == "intro" || !s.drums ? 2 : 1;
        int beat = s.startBeat + (s.kind == "intro" ? 8 : 0);
        // The beat moves on even when a slot is refused, so events stay on the section's grid and
        // are not shifted to the next open beat.
        for (size_t k = 0; beat < s.startBeat + s.beats; ++k) {
            const int step = steps[k % steps.size()] * stretch;
            if (beat >= 4 && !reserved.count(beat) && beat > holdUntil && beat < portal - 4) {
                Event e;
                e.beat = beat;
                const bool verticalOk = beat - lastVertical >= verticalGap && beat - lastEvent >= 2;
                bool vertical = verticalOk && rng.Chance(0.45);
                if (events.empty()) vertical = rng.Chance(0.5);   // the first event stops a runner in the centre either way
                if (vertical) {
                    e.kind = Pick(palette.vertical, rng);
                    e.move = (e.kind == "high" || e.kind == "pendulum") ? Move::glide : Move::jump;
                    e.pathLane = path;
                    lastVertical = beat;
                } else {
                    e.move = Move::lane;
                    e.kind = Pick(palette.lane, rng);
                    // Close events leave a free lane next to the runner's; the first one never the centre.
                    int free = path;
                    // A free lane equal to the runner's means staying put. From a side lane the
                    // way leads to the centre, or sometimes straight across, but not across when
                    // the last event was a beat ago.
                    if (events.empty() || rng.Chance(0.8)) {
                        if (path == 0) free = rng.Chance(0.5) ? -1 : 1;
                        else free = beat - lastEvent <= 1 || rng.Chance(0.6) ? 0 : -path;
                    }
                    if (e.kind == "wall" && free == path) e.kind = "walls";
                    if (d >= 6 && free == path) free = path == 0 ? (rng.Chance(0.5) ? -1 : 1) : 0;
                    // A mover closes the centre from either side, so it cannot leave the centre
                    // free. This has to follow the line above, which may just have moved the free
                    // lane there.
                    if (e.kind == "mover" && free == 0) e.kind = "walls";
                    e.freeLane = free;
                    e.pathLane = free;
                    path = free;
                    // Hammers at beat 20 hold to 23, so the next event can stand at 24 at the
                    // earliest.
                    holdUntil = beat + Hold(e.kind);
                    // The hardest levels ask for a jump or a glide in the free lane too.
                    const bool crates = e.kind == "crates" || e.kind == "vanish";
                    if (!crates && beat - lastVertical >= verticalGap && rng.Chance(kDouble[d])) {
                        e.extra = rng.Chance(0.5) ? "low" : "high";
                        e.extraBeat = beat;
                        lastVertical = beat;
                    } else if (beat + 1 - lastVertical >= verticalGap && !reserved.count(beat + 1) && rng.Chance(kFollowUp[d])) {
                        e.extra = rng.Chance(0.5) ? "low" : "high";
                        e.extraBeat = beat + 1;
                        lastVertical = beat + 1;
                        holdUntil = std::max(holdUntil, beat + 1);
                    }
                }
                lastEvent = beat;
                events.push_back(e);
            }
            beat += step;
        }
    }

    // The route is planned; whatever it cannot get through goes, a piece at a time.
    auto text = [&](const std::vector<Event>& evs, const std::vector<std::pair<int, int>>& calm,
                    const std::vector<std::pair<int, int>>& crowns) {
        std::ostringstream o;
        o << "# " << spec.title << "\n";
        o << "# " << song.name << " (" << song.genre << ") at " << song.bpm << " BPM, " << end / 4 << " bars of 4 beats.\n";
        o << "# Sections:";
        for (const SongSection& s : song.sections)
            o << " " << s.kind << " " << s.startBeat << "-" << s.startBeat + s.beats << (s.drums ? "" : " (no drums)") << " |";
        // Steps back over the last "|", which the line break written next then replaces.
        o.seekp(-1, std::ios_base::end);
        o << "\n# Composed by kvx_levels compose at difficulty " << d << " (seed " << spec.seed
          << "); edit it by hand or compose it again.\n";
        o << "level " << spec.level << "\nbpm " << song.bpm << "\nlength " << end << "\nfov " << spec.fov << "\nsong "
          << song.name << "\nbackground " << spec.background << "\ntweenInBeat 8\nbeatOffset 0\n\ntrack 0.." << end << "\n";
        size_t next = 0;
        std::vector<std::pair<int, std::string>> lines;
        for (const auto& f : fixtures) lines.push_back({f.first, f.second + "\n"});
        for (const Event& e : evs) lines.push_back({e.beat, EventLines(e)});
        for (const auto& [b, lane] : calm) lines.push_back({b, "at " + std::to_string(b) + " " + LaneName(lane) + " Diamond\n"});
        for (const auto& [b, lane] : crowns) lines.push_back({b, "at " + std::to_string(b) + " " + LaneName(lane) + " Crown\n"});
        lines.push_back({portal, "at " + std::to_string(portal) + " C EndPortal\n"});
        // The stable sort keeps the order of insertion within a beat: fixtures, events, diamonds,
        // crowns, then the portal.
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const SongSection& s : song.sections) {
            o << "\n# ---- " << s.kind << " (beats " << s.startBeat << " to " << s.startBeat + s.beats << ")\n";
            for (; next < lines.size() && lines[next].first < s.startBeat + s.beats; ++next) o << lines[next].second;
            const bool busy = s.kind == "main" || s.kind == "intro" || s.kind == "outro";
            if (busy)
                o << "decor " << s.startBeat << ".." << s.startBeat + s.beats << "/8 LR Decor_Pillar\n";
            else
                o << "decor " << s.startBeat << ".." << s.startBeat + s.beats << "/8 C Decor_LaserArch type="
                  << (s.drums ? "leftToRight" : "middleOut") << "\n";
        }
        for (; next < lines.size(); ++next) o << lines[next].second;
        return o.str();
    };

    // Collectables are placed anew on each attempt, because removing an event opens calm beats and
    // can change the runner's lane. An attempt that does not return removes exactly one event.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Collectables: diamonds on events through the level, the rest (and the
        // crowns) in calm beats on the runner's lane.
        for (Event& e : events) e.diamond = false;
        // The lane at a beat is that of the last event at or before it: events at 8 in lane 1 and
        // at 12 in lane 0 give lane 1 for beats 8 to 11. This relies on the events being in beat
        // order.
        std::vector<int> laneAt(static_cast<size_t>(end + 1), 0);
        {
            int lane = 0;
            size_t i = 0;
            for (int b = 0; b <= end; ++b) {
                while (i < events.size() && events[i].beat <= b) lane = events[i++].pathLane;
                laneAt[static_cast<size_t>(b)] = lane;
            }
        }
        // Walls at beat 20 occupy 19 to 21, and hammers 19 to 24. The beat after also covers a
        // follow-up.
        std::set<int> busy;
        for (const Event& e : events)
            for (int b = e.beat - 1; b <= e.beat + 1 + Hold(e.kind); ++b) busy.insert(b);
        std::vector<int> calmBeats;
        for (int b = 6; b < portal - 6; b += 2)
            if (!busy.count(b) && !reserved.count(b)) calmBeats.push_back(b);
        std::vector<std::pair<int, int>> crowns, calm;
        // Crowns: a third, two thirds and near the end of the level, on a calm beat.
        for (int c = 0; c < spec.crowns && !calmBeats.empty(); ++c) {
            // Targets divide the level evenly: three crowns in 128 beats aim at 32, 64 and 96. A
            // tie goes to the earlier beat, and the beat is then erased so that no diamond lands
            // on it.
            const int target = end * (c + 1) / (spec.crowns + 1);
            auto best = std::min_element(calmBeats.begin(), calmBeats.end(),
                                         [&](int a, int b) { return std::abs(a - target) < std::abs(b - target); });
            crowns.push_back({*best, laneAt[static_cast<size_t>(*best)]});
            calmBeats.erase(best);
        }
        // Diamonds: spread over the events, a share of them in the calm.
        const int onEvents = std::min<int>(static_cast<int>(events.size()), spec.diamonds * 2 / 3);
        // There are at most as many diamonds as events, so the indices are distinct: 4 diamonds
        // over 10 events fall on 0, 2, 5 and 7.
        for (int i = 0; i < onEvents; ++i) events[static_cast<size_t>((i * events.size()) / std::max(1, onEvents))].diamond = true;
        int placed = 0;
        for (const Event& e : events) placed += e.diamond;
        const int rest = spec.diamonds - placed;
        for (int i = 0; i < rest && !calmBeats.empty(); ++i) {
            const size_t at = (static_cast<size_t>(i) * calmBeats.size()) / static_cast<size_t>(std::max(1, rest));
            const int b = calmBeats[std::min(at, calmBeats.size() - 1)];
            calm.push_back({b, laneAt[static_cast<size_t>(b)]});
        }
        const std::string out = text(events, calm, crowns);
        LevelDocument doc;
        std::vector<LevelFileError> errs;
        // The composed text is read back like any level file, so the route is judged on the text
        // that is returned. Removing events is not tried for a parse error.
        if (!ParseLevelFile(out, spec.level + ".level", &doc, &errs)) {
            for (const auto& e : errs) errors->push_back(e.Text());
            return out;
        }
        RoutePlan plan;
        // Errors of a failed plan stay in this attempt's own list and reach the caller only if no
        // event is left to remove.
        if (PlanLevel(doc, &plan, &errs)) return out;
        // Take out the event nearest before the place where the route stops.
        const float stuck = track::BeatOf(plan.reachedZ);
        int worst = -1;
        // The last match wins, so the latest event up to 2.5 beats beyond the stop is taken. With
        // the route stuck at beat 40.2, an event at 42 can go but one at 43 cannot.
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].beat <= stuck + 2.5f) worst = static_cast<int>(i);
        if (worst < 0) {
            for (const auto& e : errs) errors->push_back(e.Text());
            return out;
        }
        events.erase(events.begin() + worst);
    }
    errors->push_back(spec.level + ": no fair level after 200 attempts");
    return {};
}

} // namespace kvx::levels
