#include "core/level_file.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/glm.hpp>

#include "core/level_templates.h"
#include "core/track_grid.h"

namespace kvx {

namespace {

using namespace levels;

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

} // namespace kvx
