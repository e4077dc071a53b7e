#include "core/level_file.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/glm.hpp>

#include "core/level_templates.h"
#include "core/track_grid.h"

namespace kvx {

namespace {

using namespace level_format;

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

// Where a piece stands and how it is turned, before its template is built there.
struct Pose {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotationY = 0.0f;
    bool flip = false;   // mirrored in x (a Mover sliding left)
};

// One level's expansion, step by step: the track's tiles and gaps, every
// piece in the World, the flown-in lists, the tutorial's signs, then the
// level root around them.
class Expander {
public:
    Expander(const LevelDocument& doc, std::vector<LevelFileError>* errors)
        : doc(doc), errors(*errors), root(doc.name), world(doc.name + "/World"), intro(doc.kind == "intro") {}

    Json Scene() {
        PlaceTrack();
        for (const LevelPiece& p : doc.pieces)
            if (p.kind != LevelPiece::Kind::sign) PlacePiece(p);
        // levelObjects must be in ascending z; equal z keeps the order written.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.z < b.z; });
        Json worldChildren = ListPlaced();
        PlaceSigns(&worldChildren);
        Json rootObject = {{"name", root},
                           {"comment", "expanded from " + doc.file + "; edit the level file, not this"},
                           {"components", RootComponents()},
                           {"children", RootChildren(worldChildren)}};
        return {{"name", root}, {"objects", Json::array({rootObject})}};
    }

private:
    struct Placed {
        float z;
        int order;
        Json object;
        std::string path;
        LevelPiece::Kind kind;
        bool listed;   // goes into levelObjects
    };

    void Error(const LevelPiece& p, const std::string& reason) { errors.push_back({doc.file, p.line, reason}); }

    void AddRouteBox(const char* kind, glm::vec3 min, glm::vec3 max, int line, const char* what) {
        routeBoxes.push_back({{"kind", kind},
                              {"min", Vec(min.x, min.y, min.z)},
                              {"max", Vec(max.x, max.y, max.z)},
                              {"line", line},
                              {"what", what}});
    }

    // The boxes a piece demands of the runner, moved to where it stands.
    void AddRoute(const TemplateInfo& info, const LevelPiece& p, const Pose& pose) {
        const glm::vec3 origin(pose.x, pose.y, pose.z);
        for (const RouteBoxInfo& r : info.route) {
            glm::vec3 a = r.min, b = r.max;
            if (pose.flip) {
                float x0 = -b.x, x1 = -a.x;
                a.x = x0;
                b.x = x1;
            }
            AddRouteBox(r.kind, origin + a, origin + b, p.line, info.name);
        }
    }

    // Track tiles: the plain ones from the ground grid, unless a track piece
    // (a disappearing tile) takes the slot; a slot without a tile is a gap.
    void PlaceTrack() {
        std::set<std::pair<int, int>> takenSlots;
        for (const LevelPiece& p : doc.pieces) {
            const TemplateInfo* info = FindTemplate(p.templateName);
            if (info && info->piece == Piece::tile) takenSlots.insert({static_cast<int>(std::lround(p.beat)), p.lane});
        }
        for (int lane = -1; lane <= 1 && !doc.ground.empty(); ++lane) {
            const auto& row = doc.ground[static_cast<size_t>(lane + 1)];
            for (int beat = 0; beat < static_cast<int>(row.size()); ++beat) {
                if (takenSlots.count({beat, lane})) continue;   // a track piece of its own lies there
                const glm::vec3 at(track::LaneX(lane), 0.0f, track::ZOfBeat(static_cast<float>(beat)));
                if (!row[static_cast<size_t>(beat)]) {
                    const glm::vec3 half(track::kLaneWidth / 2, 0.0f, track::kBeatLength / 2);
                    AddRouteBox("gap", at - half - glm::vec3(0.0f, 1.0f, 0.0f), at + half, 0, "gap");
                    continue;
                }
                PlaceTile(lane, beat, at);
            }
        }
    }

    void PlaceTile(int lane, int beat, glm::vec3 at) {
        LevelPiece tile;
        tile.templateName = "Tile";
        tile.beat = static_cast<float>(beat);
        tile.lane = lane;
        std::string name = PieceName(tile, &names);
        Json tileObject = {{"template", "Level/Tile"}, {"name", name}, {"position", Vec(at.x, at.y, at.z)}};
        if (intro) tileObject["fields"] = {{"LevelObject", {{"objectParent", world}}}};
        placed.push_back({at.z, order++, tileObject, world + "/" + name, LevelPiece::Kind::object, true});
    }

    // One object, decoration or checkpoint of the file. A piece the expander
    // cannot place is reported and left out.
    void PlacePiece(const LevelPiece& p) {
        const TemplateInfo* info = FindTemplate(p.templateName);
        if (!info) return;   // refused by the parser
        const bool decor = p.kind == LevelPiece::Kind::decor;
        Pose pose;
        pose.z = track::ZOfBeat(p.beat);
        if (decor) pose.x = info->fullWidth ? 0.0f : static_cast<float>(p.lane) * kDecorSide;
        else if (!info->fullWidth) pose.x = track::LaneX(p.lane);
        if (decor && !info->fullWidth && p.lane == 0) {
            Error(p, std::string(info->name) + " stands beside the track; give it the side L or R");
            return;
        }
        if (decor && !info->fullWidth && p.lane > 0) pose.rotationY = 180.0f;
        Json fields = ParamFields(*info, p, &pose);
        if (!MoverStaysOnTrack(*info, p, pose)) return;
        AddPieceFields(*info, p, &fields);

        std::string name = PieceName(p, &names);
        Json object = {{"template", std::string("Level/") + info->name}, {"name", name},
                       {"position", Vec(pose.x, pose.y, pose.z)}};
        if (pose.rotationY != 0.0f) object["rotation"] = Vec(0.0f, pose.rotationY, 0.0f);
        if (!fields.empty()) {
            // Fields named for the base type go to the root's own component.
            if (fields.contains("LevelObject") && std::string(info->component) != "LevelObject") {
                for (auto& [k, v] : fields["LevelObject"].items()) fields[info->component][k] = v;
                fields.erase("LevelObject");
            }
            object["fields"] = fields;
        }
        AddRoute(*info, p, pose);
        placed.push_back({pose.z, order++, object, world + "/" + name, p.kind,
                          info->piece == Piece::tile || info->piece == Piece::object});
    }

    // The fields the piece's parameters set; "air" lifts it and a Mover's "dir" turns it.
    Json ParamFields(const TemplateInfo& info, const LevelPiece& p, Pose* pose) const {
        Json fields = Json::object();
        for (const auto& [key, value] : p.params) {
            if (key == "delay") {
                fields["LevelObject"]["tweenInBeatDelay"] = std::stof(value);
                continue;
            }
            const ParamInfo* param = info.FindParam(key);
            if (!param) continue;
            if (key == "air") {
                if (value == "yes") pose->y = kAirHeight;
            } else if (std::string(info.name) == "Mover" && key == "dir") {
                pose->flip = value == "left";
                pose->rotationY = pose->flip ? 180.0f : 0.0f;
            } else {
                fields[param->component][param->field] = ValueFor(*param, value, doc.bpm);
            }
        }
        return fields;
    }

    bool MoverStaysOnTrack(const TemplateInfo& info, const LevelPiece& p, const Pose& pose) {
        if (std::string(info.name) != "Mover") return true;
        const int to = p.lane + (pose.flip ? -1 : 1);
        if (to >= -1 && to <= 1) return true;
        Error(p, std::string("a Mover in lane ") + LaneName(p.lane) + " cannot slide " + (pose.flip ? "left" : "right") +
                     " off the track; give it dir=" + (pose.flip ? "right" : "left"));
        return false;
    }

    // What the expander itself fills in: the tempo's source, the checkpoint's
    // number, a crown's type, the intro's moving parent.
    void AddPieceFields(const TemplateInfo& info, const LevelPiece& p, Json* fields) {
        const std::string name = info.name;
        if (name == "Hammer" || name == "Cannon") (*fields)[info.component]["level"] = root;
        if (name == "Pendulum") (*fields)[info.component]["level_"] = root;
        if (p.kind == LevelPiece::Kind::checkpoint) (*fields)["Checkpoint"]["checkpointIndex"] = ++checkpointIndex;
        if (name == "Crown") (*fields)[info.component]["type"] = "crown";
        // In the intro the World slides past a camera that stands still: the fly-in counts from where it is now.
        if (intro && p.kind == LevelPiece::Kind::object) (*fields)["LevelObject"]["objectParent"] = world;
    }

    // The World's children in z order, and the level's lists of them. The
    // flown-in objects start inactive: they wake when they fly in, and a long
    // level does not put all of them into the physics world at load only to
    // take them out again.
    Json ListPlaced() {
        Json worldChildren = Json::array();
        for (Placed& p : placed) {
            if (p.listed) p.object["active"] = false;
            worldChildren.push_back(p.object);
            if (p.kind == LevelPiece::Kind::decor) levelDecore.push_back(p.path);
            else if (p.kind == LevelPiece::Kind::checkpoint) checkpoints.push_back(p.path);
            else if (p.listed) levelObjects.push_back(p.path);
        }
        return worldChildren;
    }

    // Tutorial signs: a marker on the track for each, and its text on the tutorial canvas.
    void PlaceSigns(Json* worldChildren) {
        Json markers = Json::array();
        int signIndex = 0;
        for (const LevelPiece& p : doc.pieces) {
            if (p.kind != LevelPiece::Kind::sign) continue;
            std::string name = "Sign_" + std::to_string(++signIndex);
            markers.push_back({{"name", name}, {"position", Vec(0.0f, 2.5f, track::ZOfBeat(p.beat))}});
            signCanvasChildren.push_back(
                {{"name", name},
                 {"scale", Vec(0.0f, 0.0f, 1.0f)},
                 {"components",
                  {{{"type", "RectTransform"}, {"anchorMin", {0.5f, 0.62f}}, {"anchorMax", {0.5f, 0.62f}},
                    {"sizeDelta", {900.0f, 260.0f}}},
                   {{"type", "Label"}, {"text", p.term}, {"fontSize", 64.0f}, {"alignment", "middleCenter"},
                    {"richText", true}},
                   {{"type", "Animator"}, {"controller", "Level/TutorialSign"}}}}});
            signTexts.push_back({{"label", root + "/Tutorial/Canvas/" + name},
                                 {"tutorialAnimator", root + "/Tutorial/Canvas/" + name},
                                 {"textTransform", world + "/Signs/" + name},
                                 {"direction", p.direction},
                                 {"countDown", p.countDown},
                                 {"id", p.term}});
        }
        if (!markers.empty()) worldChildren->push_back({{"name", "Signs"}, {"children", markers}});
    }

    Json RootComponents() const {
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
        Json components = Json::array({levelComponent, routeComponent});
        if (intro) {
            components.push_back({{"type", "Animator"}, {"controller", "Level/IntroFlythrough"}});
            components.push_back({{"type", "IntroEvents"}});
        }
        return components;
    }

    // World, Music and, with signs, the tutorial's camera and canvas.
    Json RootChildren(const Json& worldChildren) const {
        Json children = Json::array();
        children.push_back({{"name", "World"}, {"children", worldChildren}});
        children.push_back({{"name", "Music"},
                            {"components",
                             {{{"type", "AudioSource"}, {"clip", doc.song.empty() ? "" : "Sound/Music/" + doc.song},
                               {"playOnAwake", false}}}}});
        if (!signTexts.empty()) children.push_back(TutorialObject());
        return children;
    }

    Json TutorialObject() const {
        return {{"name", "Tutorial"},
                {"components",
                 {{{"type", "TutorialHandler"},
                   {"tutorialCanvas", root + "/Tutorial/Canvas"},
                   {"tutorialCamera", root + "/Tutorial/Camera"},
                   {"texts", signTexts}}}},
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
                   {"children", signCanvasChildren}}}}};
    }

    const LevelDocument& doc;
    std::vector<LevelFileError>& errors;
    const std::string root, world;
    const bool intro;

    std::vector<Placed> placed;
    std::map<std::string, int> names;   // piece names given so far, to make each unique
    int order = 0;
    int checkpointIndex = 0;
    Json routeBoxes = Json::array();
    Json levelObjects = Json::array(), levelDecore = Json::array(), checkpoints = Json::array();
    Json signCanvasChildren = Json::array(), signTexts = Json::array();
};

} // namespace

bool ExpandLevel(const LevelDocument& doc, Json* scene, std::vector<LevelFileError>* errors) {
    const size_t before = errors->size();
    *scene = Expander(doc, errors).Scene();
    return errors->size() == before;
}

} // namespace kvx
