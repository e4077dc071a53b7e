// The autoplay bot and the route it follows.
//
// LevelRoute sits on the root of every level scene expanded from a level
// file: the boxes each piece demands of the runner, in the level's own
// space (x across the track, y up from the track's top, z along it):
//   kill     the runner's capsule must never touch it
//   collect  the runner must surely touch it (diamonds and crowns)
//   gap      no ground: the runner must be held up by a jump above it
//
// PlanRoute finds a run through those boxes for a runner model: when to
// change lanes, jump and glide. It is a search over time steps of 1/30 s
// in which every move may start up to a couple of frames early or late, so
// a plan it finds survives the frame-by-frame timing of a real run. The
// level checker (kvx_levels check) runs the same search to prove a level
// fair before anyone plays it.
//
// Autoplay plays like a person: it raises SwipeManager's flicks at the
// planned places, judged from the runner's follow-root z every frame, and
// the start flick up while the run waits. It plans again when a run
// restarts, continues from a checkpoint, or a new level loaded (blitz).
// `Autoplay::Enable(world)` adds it to a world, in the scene that survives
// scene loads; per-frame work allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Level;
class World;

class LevelRoute : public Component {
public:
    enum class Kind : int32_t { kill = 0, collect = 1, gap = 2 };
    struct Box {
        Kind kind = Kind::kill;
        glm::vec3 min{0.0f}, max{0.0f};   // level space
        int line = 0;                      // the level file's line that placed it; 0: the track's own gaps
        std::string what;                  // the template, or "gap"
        static void RegisterFields(FieldBuilder<Box>& f);
    };

    std::string background;                // the level's background scene, as its file names it
    std::vector<Box> boxes;

    static void RegisterType(TypeBuilder<LevelRoute>& t);
};

// What the planner knows of the runner (Player's rules and sizes).
struct RunnerModel {
    float speed = 4.0f;          // units per second: track::RunSpeed(bpm)
    float radius = 0.4f;         // the capsule's
    float jumpTime = 0.6f;       // a jump's length with the tempo's multiplier
    float glideTime = 0.6f;      // D: the glide's full length; a glide lasts 0.8 D
    float laneTime = 0.5f;       // the lane timer's length (laneSwitchDuration)
    // The lane blend weight over the lane timer 0..1 (Player.switchLaneCurve); null: the
    // default 2u - u^2. Each frame x moves that fraction of the way left to its lane.
    const AnimationCurve* laneCurve = nullptr;
    float standBottom = 0.0f, standTop = 1.8f;
    float jumpBottom = 1.4f, jumpTop = 2.2f;     // while more than 0.05 s of a jump remain
    float glideBottom = 0.1f, glideTop = 1.1f;
    float inputBlock = 0.2f;     // no moves this long after a run starts
    float early = 1.5f / 60.0f;  // a move may start this much before its planned time
    float late = 2.5f / 60.0f;   // or this much after it

    // The runner of Player's defaults at a tempo (jumps and glides last up to 25 % longer below 140 BPM).
    static RunnerModel ForTempo(float bpm, float jumpDuration = 0.6f, float slideDuration = 0.6f,
                                float laneSwitchDuration = 0.5f, float radius = 0.4f, float height = 1.8f,
                                float centerY = 0.9f);
};

struct RouteMove {
    enum class Kind : uint8_t { left, right, jump, glide };
    float z = 0.0f;              // where the move starts (level space)
    Kind kind = Kind::jump;
};

struct RoutePlan {
    std::vector<RouteMove> moves;
    bool complete = false;
    float reachedZ = 0.0f;       // without a complete plan: how far a safe run gets
    std::vector<const LevelRoute::Box*> blocking;   // the boxes around the place where it fails
};

// Plans a run from startZ (in lane 0, standing) to endZ. The working memory
// is kept in the planner between calls, so planning again allocates little.
class RoutePlanner {
public:
    bool Plan(const std::vector<LevelRoute::Box>& boxes, float startZ, float endZ, const RunnerModel& model,
              RoutePlan* plan);
    // Where a run through a level of lengthBeats is done: two beats past its last one, inside the end portal.
    static float EndZ(int lengthBeats);

private:
    std::vector<uint64_t> good;                 // per step, a bit per state: the end can be reached from it
    std::vector<uint8_t> killMask, gapLanes;    // per lane part, this step
    std::vector<uint8_t> collectAllow;
    std::vector<LevelRoute::Box> merged;
};

class Autoplay : public Component {
public:
    bool useCheckpoints = false;      // continue from the last checkpoint after a death: press the popup's button (without screens: after 1 s)
    float startDelay = 0.5f;          // seconds the run waits before the start flick
    float startZOffset = 0.0f;        // runner z minus level z, measured when planned

    // Run-time state.
    bool planned = false;
    bool planComplete = false;
    int nextMove = 0;
    int movesMade = 0;
    float waitTimer = 0.0f;
    float plannedFromZ = 0.0f;
    int plans = 0;                    // how many times it planned

    // Adds the bot (one object "Autoplay") to the scene that survives loads and returns it.
    static Autoplay* Enable(World& world);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    const RoutePlan& Plan() const { return plan; }

    static void RegisterType(TypeBuilder<Autoplay>& t);

private:
    bool MakePlan();
    void Flick(RouteMove::Kind kind);

    RoutePlanner planner;
    RoutePlan plan;
    Ref<Level> plannedLevel;
    EventHandle restartHandle = 0, checkpointHandle = 0;
    bool subscribed = false;
    bool replan = false;
    float diedTimer = 0.0f;
};

} // namespace kvx
