// kvx_levels: the level designer's checker.
//
//   kvx_levels check FILE...     every problem as FILE:LINE: reason; exit 1 on any
//   kvx_levels expand FILE       the scene JSON the game builds from the file
//   kvx_levels route FILE        the moves of a fair run, one a line: beat and move
//   kvx_levels stats FILE...     each level's difficulty figures, section by section
//   kvx_levels compose LEVEL SONG BACKGROUND DIFFICULTY SEED COLOR "TITLE"
//                                a level laid over the song, printed
//
// Options: --content DIR names the content root that holds the templates and
// audio/songs.json (default: the folder above the file's Levels folder);
// --shipped adds the rules of a shipped level to check (its song's tempo and
// length, 20 diamonds and 3 crowns, checkpoints, an early obstacle, calm breaks).
//
// A level is fair when the route planner gets a runner of the level's tempo
// through it taking every collectable, with every move allowed to start up to
// 1.5 frames (25 ms) early or 2.5 frames (42 ms) late at 60 frames a second.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>

#include "core/level_file.h"
#include "core/track_grid.h"
#include "level_tools.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "gameplay/autoplay.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

template <class... Args>
std::string Format(const char* fmt, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kvx_levels check [--content DIR] FILE...\n"
                 "       kvx_levels expand [--content DIR] FILE\n"
                 "       kvx_levels route [--content DIR] FILE\n"
                 "       kvx_levels stats [--content DIR] FILE...\n"
                 "       kvx_levels compose [--content DIR] LEVEL SONG BACKGROUND DIFFICULTY SEED COLOR TITLE\n");
    return 2;
}

// Binary mode hands the parser the bytes as they are on disk, without newline translation. When
// the file can't be opened, *out keeps its old value.
bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Making the path absolute first gives even a bare file name a parent folder. For example,
// /game/Data/Levels/a.txt yields /game/Data, while /tmp/a.txt yields /tmp, because its folder
// isn't called Levels.
std::string ContentRootFor(const std::string& file) {
    fs::path p = fs::absolute(file).parent_path();
    if (p.filename() == "Levels") return p.parent_path().string();
    return p.string();
}

// Parses and expands one file; errors go to the list. False on any error.
bool Load(const std::string& file, LevelDocument* doc, Json* scene, std::vector<LevelFileError>* errors) {
    std::string text;
    if (!ReadFile(file, &text)) {
        errors->push_back({file, 0, "cannot be read"});
        return false;
    }
    if (!ParseLevelFile(text, file, doc, errors)) return false;
    const std::string stem = fs::path(file).stem().string();
    // A wrong name doesn't stop the load, so errors from the expansion show up in the same run.
    // The errors->empty() test below still turns it into a failure, which means callers must pass
    // in an empty list.
    if (doc->name != stem) errors->push_back({file, 0, "the file names its level '" + doc->name + "'; it must be '" + stem + "' like the file"});
    return ExpandLevel(*doc, scene, errors) && errors->empty();
}

int Check(const std::vector<std::string>& files, const std::string& content, bool printMoves, bool shipped, bool stats) {
    int bad = 0;
    std::map<std::string, std::map<std::string, levels::SongInfo>> songsByRoot;
    for (const std::string& file : files) {
        const std::string root = content.empty() ? ContentRootFor(file) : content;
        Resources::SetRoots({root});
        const auto t0 = std::chrono::steady_clock::now();
        LevelDocument doc;
        Json scene;
        std::vector<LevelFileError> errors;
        bool ok = Load(file, &doc, &scene, &errors);
        // Every template the file places must exist.
        std::set<std::string> used;
        for (const LevelPiece& p : doc.pieces)
            if (!p.templateName.empty() && used.insert(p.templateName).second &&
                !Resources::Resolve("Templates/Level/" + p.templateName, {".json"})) {
                errors.push_back({file, p.line, "the template Templates/Level/" + p.templateName + ".json does not exist"});
                ok = false;
            }
        int diamonds = 0, crowns = 0, checkpoints = 0;
        for (const LevelPiece& p : doc.pieces) {
            diamonds += p.templateName == "Diamond";
            crowns += p.templateName == "Crown";
            checkpoints += p.kind == LevelPiece::Kind::checkpoint;
        }
        RoutePlan plan;
        if (ok && doc.kind == "level") {
            // The route: the bot must get through, taking every collectable.
            ok = levels::PlanLevel(doc, &plan, &errors);
            if (printMoves)
                for (const RouteMove& m : plan.moves) {
                    static const char* names[] = {"left", "right", "jump", "glide"};
                    std::printf("%7.2f %s\n", track::BeatOf(m.z), names[static_cast<int>(m.kind)]);
                }
        }
        const levels::SongInfo* song = nullptr;
        if ((shipped || stats) && ok && doc.kind == "level") {
            if (!songsByRoot.count(root)) {
                try {
                    songsByRoot[root] = levels::LoadSongInfos(root);
                } catch (const std::exception& e) {
                    errors.push_back({file, 0, e.what()});
                    ok = false;
                }
            }
            auto it = songsByRoot[root].find(doc.song);
            if (it != songsByRoot[root].end()) song = &it->second;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        levels::LevelFigures figures;
        if (ok && doc.kind == "level") figures = levels::FiguresOf(doc, plan, song);
        if (shipped && ok && doc.kind == "level")
            for (const std::string& rule : levels::ShippedRules(doc, figures, song, 20, 3)) {
                errors.push_back({file, 0, doc.name + " " + rule});
                ok = false;
            }
        for (const LevelFileError& e : errors) std::printf("%s\n", e.Text().c_str());
        if (!ok) {
            ++bad;
            continue;
        }
        if (stats && doc.kind == "level") {
            std::printf("%s: %d beats at %g BPM (%.1f s), %d moves, %.2f a bar, shortest %.0f ms between two actions, %d obstacles\n",
                        doc.name.c_str(), doc.length, doc.bpm, figures.seconds, figures.moves, figures.movesPerBar,
                        figures.shortestGapSeconds * 1000.0, figures.obstacles);
            std::string kinds;
            for (const auto& [k, n] : figures.kinds)
                if (k != "Tile")
                    kinds += Format("%s%s %d (%.0f %%)", kinds.empty() ? "" : ", ", k.c_str(), n,
                                    100.0 * n / std::max(1, figures.pieces));
            std::printf("  pieces: %s\n", kinds.c_str());
            for (const auto& sec : figures.sections)
                std::printf("  %-5s beats %3d-%3d%s: %2d moves, %.2f a bar\n", sec.kind.c_str(), sec.startBeat,
                            sec.startBeat + sec.beats, sec.drums ? "" : " (no drums)", sec.moves, sec.movesPerBar);
        } else {
            std::printf("%s: ok (%d beats at %g BPM, %d diamonds, %d crowns, %d checkpoints, %zu moves; checked in %.2f s)\n",
                        file.c_str(), doc.length, doc.bpm, diamonds, crowns, checkpoints, plan.moves.size(), seconds);
        }
    }
    return bad ? 1 : 0;
}

int Compose(const std::vector<std::string>& args, const std::string& content) {
    if (args.size() != 7) return Usage();
    const std::string root = content.empty() ? "content" : content;
    Resources::SetRoots({root});
    levels::ComposeSpec spec;
    spec.level = args[0];
    spec.background = args[2];
    spec.difficulty = std::atoi(args[3].c_str());
    spec.seed = std::strtoull(args[4].c_str(), nullptr, 10);
    spec.color = args[5];
    spec.title = args[6];
    spec.fov = 90.0f + 3.0f * static_cast<float>(spec.difficulty);
    const auto songs = levels::LoadSongInfos(root);
    auto it = songs.find(args[1]);
    if (it == songs.end()) {
        std::fprintf(stderr, "kvx_levels: no song %s in %s/audio/songs.json\n", args[1].c_str(), root.c_str());
        return 1;
    }
    std::vector<std::string> errors;
    const std::string text = levels::Compose(spec, it->second, &errors);
    for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!errors.empty()) return 1;
    std::printf("%s", text.c_str());
    return 0;
}

// Errors go to stderr, leaving stdout with nothing but the JSON for piping. Unlike Check, this
// neither looks for the templates nor plans a route, so a file that expands may still fail the
// check.
int Expand(const std::string& file, const std::string& content) {
    Resources::SetRoots({content.empty() ? ContentRootFor(file) : content});
    LevelDocument doc;
    Json scene;
    std::vector<LevelFileError> errors;
    if (!Load(file, &doc, &scene, &errors)) {
        for (const LevelFileError& e : errors) std::fprintf(stderr, "%s\n", e.Text().c_str());
        return 1;
    }
    std::printf("%s\n", scene.dump(2).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    std::string content;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--content" && i + 1 < argc) content = argv[++i];
        else files.push_back(a);
    }
    if (files.empty()) return Usage();
    kvx::Log::SetLevel(kvx::LogLevel::Error);
    bool shipped = false;
    std::erase_if(files, [&](const std::string& f) { return f == "--shipped" ? (shipped = true) : false; });
    if (command == "check") return Check(files, content, false, shipped, false);
    if (command == "stats") return Check(files, content, false, false, true);
    if (command == "compose") return Compose(files, content);
    if (command == "route" && files.size() == 1) return Check(files, content, true, false, false);
    if (command == "expand" && files.size() == 1) return Expand(files[0], content);
    return Usage();
}
