// kvx_levels: the level designer's checker.
//
//   kvx_levels check FILE...     every problem as FILE:LINE: reason; exit 1 on any
//   kvx_levels expand FILE       the scene JSON the game builds from the file
//   kvx_levels route FILE        the moves of a fair run, one a line: beat and move
//
// Options: --content DIR names the content root that holds the templates
// (default: the folder above the file's Levels folder).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/level_file.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "gameplay/autoplay.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

// Exit code 2 marks a wrong command line, so a script can tell it from 1, which means a level file
// failed.
int Usage() {
    std::fprintf(stderr,
                 "usage: kvx_levels check [--content DIR] FILE...\n"
                 "       kvx_levels expand [--content DIR] FILE\n"
                 "       kvx_levels route [--content DIR] FILE\n");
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

// Depends on the layout of the expanded scene: the boxes sit in the second component of the first
// object. Call it only after Load has succeeded. A kind other than "kill" or "collect" is taken as
// a gap.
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

int Check(const std::vector<std::string>& files, const std::string& content, bool printMoves) {
    int bad = 0;
    for (const std::string& file : files) {
        // Set anew for each file, since files on one command line may lie under different content
        // roots and Resolve below depends on it.
        Resources::SetRoots({content.empty() ? ContentRootFor(file) : content});
        LevelDocument doc;
        Json scene;
        std::vector<LevelFileError> errors;
        bool ok = Load(file, &doc, &scene, &errors);
        // Every template the file places must exist.
        std::set<std::string> used;
        // Runs even after a failed Load, over whatever pieces the document holds, so one run
        // reports more problems. The set limits the report to the first piece that uses a missing
        // template.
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
        size_t moves = 0;
        // Planning needs a valid scene, hence the test of ok. Documents of another kind skip it
        // and report 0 moves.
        if (ok && doc.kind == "level") {
            // The route: the bot must get through, taking every collectable.
            const std::vector<LevelRoute::Box> boxes = RouteBoxes(scene);
            RoutePlanner planner;
            RoutePlan plan;
            const RunnerModel model = RunnerModel::ForTempo(doc.bpm);
            // One beat is 1.5 units of z, so 100 beats give an end at z = 153, two beats past the
            // level's length. Dividing z by 1.5 turns it back into beats in the messages below.
            if (!planner.Plan(boxes, 0.0f, static_cast<float>(doc.length) * 1.5f + 3.0f, model, &plan)) {
                int line = 0;
                std::string around;
                for (const LevelRoute::Box* b : plan.blocking) {
                    if (b->line > 0 && line == 0) line = b->line;
                    char buf[96];
                    // The beat given is the box's middle: z from 29 to 31 reads as beat 20.
                    std::snprintf(buf, sizeof buf, "%s%s at beat %.4g", around.empty() ? "" : ", ", b->what.c_str(),
                                  (b->min.z + b->max.z) * 0.5f / 1.5f);
                    around += buf;
                }
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.4g", plan.reachedZ / 1.5f);
                errors.push_back({file, line,
                                  std::string("no fair way past beat ") + buf + " that takes every collectable" +
                                      (around.empty() ? "" : " (there: " + around + ")")});
                ok = false;
            }
            moves = plan.moves.size();
            if (printMoves)
                for (const RouteMove& m : plan.moves) {
                    // Indexed by the move's kind, so the order here must match that enum.
                    static const char* names[] = {"left", "right", "jump", "glide"};
                    std::printf("%7.2f %s\n", m.z / 1.5f, names[static_cast<int>(m.kind)]);
                }
        }
        for (const LevelFileError& e : errors) std::printf("%s\n", e.Text().c_str());
        if (ok)
            std::printf("%s: ok (%d beats at %g BPM, %d diamonds, %d crowns, %d checkpoints, %zu moves)\n", file.c_str(),
                        doc.length, doc.bpm, diamonds, crowns, checkpoints, moves);
        else
            ++bad;
    }
    return bad ? 1 : 0;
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
        // The option may stand anywhere after the command and applies to all files; if repeated,
        // the last one wins.
        if (a == "--content" && i + 1 < argc) content = argv[++i];
        else files.push_back(a);
    }
    if (files.empty()) return Usage();
    kvx::Log::SetLevel(kvx::LogLevel::Error);
    if (command == "check") return Check(files, content, false);
    // With more than one file, route and expand fall through to the usage text.
    if (command == "route" && files.size() == 1) return Check(files, content, true);
    if (command == "expand" && files.size() == 1) return Expand(files[0], content);
    return Usage();
}
