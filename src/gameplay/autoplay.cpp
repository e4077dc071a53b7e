#include "gameplay/autoplay.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/track_grid.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "ui/popup.h"
#include "ui/ui_manager.h"

namespace kvx {

// LevelRoute --------------------------------------------------------------------

void LevelRoute::Box::RegisterFields(FieldBuilder<Box>& f) {
    f.Field("kind", &Box::kind).Field("min", &Box::min).Field("max", &Box::max).Field("line", &Box::line);
    f.Field("what", &Box::what);
}

void LevelRoute::RegisterType(TypeBuilder<LevelRoute>& t) {
    t.Field("background", &LevelRoute::background).Field("boxes", &LevelRoute::boxes);
}

// The runner --------------------------------------------------------------------

RunnerModel RunnerModel::ForTempo(float bpm, float jumpDuration, float slideDuration, float laneSwitchDuration,
                                  float radius, float height, float centerY) {
    RunnerModel m;
    m.speed = track::RunSpeed(bpm);
    const float multiplier = Player::TempoMultiplier(bpm);
    m.jumpTime = jumpDuration * multiplier;
    m.glideTime = slideDuration * multiplier;
    m.laneTime = laneSwitchDuration;
    m.radius = radius;
    // A capsule is never shorter than its two caps.
    auto span = [radius](float h, float c, float* bottom, float* top) {
        const float half = std::max(h, 2.0f * radius) * 0.5f;
        *bottom = c - half;
        *top = c + half;
    };
    span(height, centerY, &m.standBottom, &m.standTop);
    span(0.8f, 1.8f, &m.jumpBottom, &m.jumpTop);
    span(1.0f, 0.6f, &m.glideBottom, &m.glideTop);
    return m;
}

// The planner -------------------------------------------------------------------
//
// Time runs in steps of 1/30 s (two frames) from the start. A state is a lane part (in a
// lane, or changing from one lane to the next with the steps since the
// swipe) and a vertical part (standing, or jumping or gliding with the steps
// since the swipe). A state is safe in a step when no capsule the runner may
// have in that step's window touches a kill box, every gap below it is
// crossed in a jump that still holds the runner up, and a collectable in
// the window is surely touched. The search runs backwards and marks the
// states from which the end can be reached; the plan then walks forwards,
// moving only when standing still would lead nowhere.

namespace {

constexpr float kStep = 1.0f / 30.0f;
constexpr uint8_t kStand = 1, kJump = 2, kGlide = 4;
// Changes between lanes, as (from, to).
constexpr int kChanges[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
// Probes find the ground this far behind and ahead of the body.
constexpr float kProbeBack = 0.41f, kProbeFront = 0.74f;
constexpr float kGapMargin = 0.3f;   // the hold over a gap lasts this far past it

struct Layout {
    int laneSteps = 0, jumpSteps = 0, glideSteps = 0;
    std::vector<float> laneLo, laneHi;   // per age of a lane change: the least and most of the way done
    int laneParts = 0, vertParts = 0, states = 0;
    int rejumpAge = 0, reglideAge = 0;
    int words = 0;   // 64-bit words per step
};

struct VertInfo {
    uint8_t possible = kStand;
    bool hover = false;
};

VertInfo Vertical(const Layout& l, const RunnerModel& m, int v) {
    VertInfo info;
    if (v == 0) return info;
    const bool jump = v <= l.jumpSteps;
    const int age = jump ? v - 1 : v - 1 - l.jumpSteps;
    const float lo = static_cast<float>(age) * kStep - m.late;
    const float hi = static_cast<float>(age + 1) * kStep + m.early;
    info.possible = 0;
    if (lo < 0.0f) info.possible |= kStand | kJump | kGlide;   // the move may not have begun: any
    if (jump) {
        const float up = m.jumpTime - 0.05f;
        if (hi > 0.0f && lo < up) info.possible |= kJump;
        if (hi > up) info.possible |= kStand;
        info.hover = lo >= 0.0f && hi <= m.jumpTime - 0.2f;
    } else {
        const float down = 0.8f * m.glideTime;
        if (hi > 0.0f && lo < down) info.possible |= kGlide;
        if (hi > down) info.possible |= kStand;
    }
    return info;
}

// The x range of the body (not the capsule) for a lane part.
void LaneSpan(const Layout& l, int lp, float* x0, float* x1, bool* settled, int* lane) {
    if (lp < 3) {
        *x0 = *x1 = track::LaneX(lp - 1);
        *settled = true;
        *lane = lp - 1;
        return;
    }
    const int change = (lp - 3) / l.laneSteps, age = (lp - 3) % l.laneSteps;
    const float a = track::LaneX(kChanges[change][0]), b = track::LaneX(kChanges[change][1]);
    const float p0 = a + (b - a) * l.laneLo[static_cast<size_t>(age)], p1 = a + (b - a) * l.laneHi[static_cast<size_t>(age)];
    *x0 = std::min(p0, p1);
    *x1 = std::max(p0, p1);
    *settled = false;
    *lane = kChanges[change][1];
}

bool Overlap(float a0, float a1, float b0, float b1) { return a0 < b1 && b0 < a1; }

// The state after one step with no swipe.
int Advance(const Layout& l, int state) {
    int lp = state / l.vertParts, v = state % l.vertParts;
    if (lp >= 3) {
        const int change = (lp - 3) / l.laneSteps, age = (lp - 3) % l.laneSteps;
        lp = age + 1 >= l.laneSteps ? kChanges[change][1] + 1 : lp + 1;
    }
    if (v >= 1 && v <= l.jumpSteps) v = v + 1 > l.jumpSteps ? 0 : v + 1;
    else if (v > l.jumpSteps) v = v - l.jumpSteps + 1 > l.glideSteps ? 0 : v + 1;
    return lp * l.vertParts + v;
}

// The state after a swipe at the start of a step (applied to the advanced state), or -1.
int Swipe(const Layout& l, int advanced, RouteMove::Kind kind) {
    const int lp = advanced / l.vertParts, v = advanced % l.vertParts;
    switch (kind) {
        case RouteMove::Kind::left:
        case RouteMove::Kind::right: {
            if (lp >= 3) return -1;
            const int from = lp - 1, to = from + (kind == RouteMove::Kind::left ? -1 : 1);
            if (to < -1 || to > 1) return -1;
            for (int c = 0; c < 4; ++c)
                if (kChanges[c][0] == from && kChanges[c][1] == to) return (3 + c * l.laneSteps) * l.vertParts + v;
            return -1;
        }
        case RouteMove::Kind::jump: {
            const bool jumping = v >= 1 && v <= l.jumpSteps;
            if (jumping && v - 1 < l.rejumpAge) return -1;
            return lp * l.vertParts + 1;
        }
        case RouteMove::Kind::glide: {
            const bool gliding = v > l.jumpSteps;
            if (gliding && v - 1 - l.jumpSteps < l.reglideAge) return -1;
            return lp * l.vertParts + 1 + l.jumpSteps;
        }
    }
    return -1;
}

// How far a lane change has got after t seconds, frame by frame at 60 frames a second
// as Player blends it: x moves w(timer / laneTime) of the way left each frame.
float LaneDone(const RunnerModel& m, float t) {
    if (t <= 0.0f) return 0.0f;
    constexpr float frame = 1.0f / 60.0f;
    float left = 1.0f, timer = 0.0f;
    for (float elapsed = 0.0f; elapsed + 1e-6f < t; elapsed += frame) {
        const float u = std::min(1.0f, timer / std::max(m.laneTime, 1e-3f));
        float w = m.laneCurve ? m.laneCurve->Evaluate(u) : 2.0f * u - u * u;
        left *= 1.0f - std::clamp(w, 0.0f, 1.0f);
        timer += frame;
    }
    return 1.0f - left;
}

// The runner's states for a model: lane parts by the progress of a lane change, vertical parts by the
// steps since a jump or a glide began.
Layout MakeLayout(const RunnerModel& m) {
    Layout l;
    const int laneLimit = static_cast<int>(std::ceil((m.laneTime + m.late) / kStep));
    for (int age = 0; age < laneLimit; ++age) {
        const float lo = LaneDone(m, static_cast<float>(age) * kStep - m.late);
        const float hi = std::min(1.0f, LaneDone(m, static_cast<float>(age + 1) * kStep + m.early));
        l.laneLo.push_back(lo);
        l.laneHi.push_back(hi);
        // Within 2 cm of the lane it counts as there.
        if (lo >= 0.985f) break;
    }
    l.laneSteps = static_cast<int>(l.laneLo.size());
    l.jumpSteps = static_cast<int>(std::ceil(m.jumpTime / kStep));
    l.glideSteps = static_cast<int>(std::ceil(0.8f * m.glideTime / kStep));
    l.laneParts = 3 + 4 * l.laneSteps;
    l.vertParts = 1 + l.jumpSteps + l.glideSteps;
    l.states = l.laneParts * l.vertParts;
    l.rejumpAge = static_cast<int>(std::ceil((m.jumpTime - 0.1f + m.late) / kStep));
    l.reglideAge = static_cast<int>(std::ceil((0.3f * m.glideTime + m.late) / kStep));
    l.words = (l.states + 63) / 64;
    return l;
}

// The gap boxes, with gaps next to each other in one lane joined into one long gap.
void MergeGaps(const std::vector<LevelRoute::Box>& boxes, std::vector<LevelRoute::Box>* merged) {
    merged->clear();
    for (const LevelRoute::Box& b : boxes)
        if (b.kind == LevelRoute::Kind::gap) merged->push_back(b);
    std::sort(merged->begin(), merged->end(), [](const LevelRoute::Box& a, const LevelRoute::Box& b) {
        return a.min.x != b.min.x ? a.min.x < b.min.x : a.min.z < b.min.z;
    });
    std::vector<LevelRoute::Box>& m = *merged;
    size_t kept = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        if (kept > 0 && m[kept - 1].min.x == m[i].min.x && m[kept - 1].max.x == m[i].max.x &&
            m[i].min.z <= m[kept - 1].max.z + 1e-3f) {
            m[kept - 1].max.z = std::max(m[kept - 1].max.z, m[i].max.z);
        } else {
            m[kept++] = m[i];
        }
    }
    m.resize(kept);
}

bool HasBit(const uint64_t* bits, int s) { return (bits[s / 64] >> (s % 64)) & 1u; }
void SetBit(uint64_t* bits, int s) { bits[s / 64] |= uint64_t{1} << (s % 64); }

constexpr RouteMove::Kind kKinds[4] = {RouteMove::Kind::left, RouteMove::Kind::right, RouteMove::Kind::jump,
                                       RouteMove::Kind::glide};

// One planning over the steps from startZ: which states are safe in a step,
// the backward search that marks the states from which the end can be
// reached, the forward walk that turns them into moves, and, when there is
// no way through, how far a safe run gets. The working memory is the planner's.
class RouteSearch {
public:
    struct Memory {
        std::vector<uint64_t>& good;
        std::vector<uint8_t>& killMask;
        std::vector<uint8_t>& gapLanes;
        std::vector<uint8_t>& collectAllow;
        const std::vector<LevelRoute::Box>& merged;
    };

    RouteSearch(const std::vector<LevelRoute::Box>& boxes, float startZ, int steps, const RunnerModel& m, const Layout& l,
                Memory memory)
        : boxes(boxes), m(m), l(l), mem(memory), startZ(startZ), stepZ(m.speed * kStep), steps(steps),
          blockSteps(static_cast<int>(std::ceil((m.inputBlock + m.late) / kStep))),
          verts(static_cast<size_t>(l.vertParts)), spans(static_cast<size_t>(l.laneParts)),
          safe(static_cast<size_t>(l.words)) {
        for (int v = 0; v < l.vertParts; ++v) verts[static_cast<size_t>(v)] = Vertical(l, m, v);
        for (int lp = 0; lp < l.laneParts; ++lp) {
            Span& s = spans[static_cast<size_t>(lp)];
            LaneSpan(l, lp, &s.x0, &s.x1, &s.settled, &s.lane);
        }
        mem.killMask.assign(static_cast<size_t>(l.laneParts), 0);
        mem.gapLanes.assign(static_cast<size_t>(l.laneParts), 0);
        mem.collectAllow.assign(static_cast<size_t>(l.laneParts), 0);
    }

    // Backwards from the end, where every state will do: a state is good in
    // a step when it is safe and standing still or one swipe leads to a good one.
    void MarkGood() {
        mem.good.assign(static_cast<size_t>(steps + 1) * static_cast<size_t>(l.words), 0);
        for (int s = 0; s < l.states; ++s) SetBit(Row(steps), s);
        for (int i = steps - 1; i >= 0; --i) {
            SafeStates(i);
            uint64_t* row = Row(i);
            for (int s = 0; s < l.states; ++s) {
                if (!HasBit(safe.data(), s)) continue;
                const int next = Advance(l, s);
                bool ok = HasBit(Row(i + 1), next);
                if (!ok && i + 1 >= blockSteps) {
                    for (RouteMove::Kind k : kKinds) {
                        const int after = Swipe(l, next, k);
                        if (after >= 0 && HasBit(Row(i + 1), after)) {
                            ok = true;
                            break;
                        }
                    }
                }
                if (ok) SetBit(row, s);
            }
        }
    }

    // Forwards from standing in the centre lane, moving only when standing
    // still would lead nowhere. False when the start is not good.
    bool Walk(RoutePlan* out) {
        int state = 1 * l.vertParts;
        if (!HasBit(Row(0), state)) {
            out->blocking.clear();
            return false;
        }
        int i = 0;
        for (; i < steps; ++i) {
            const int next = Advance(l, state);
            if (HasBit(Row(i + 1), next)) {
                state = next;
                continue;
            }
            bool moved = false;
            for (RouteMove::Kind k : kKinds) {
                const int after = Swipe(l, next, k);
                if (after >= 0 && i + 1 >= blockSteps && HasBit(Row(i + 1), after)) {
                    out->moves.push_back({startZ + static_cast<float>(i + 1) * stepZ, k});
                    state = after;
                    moved = true;
                    break;
                }
            }
            if (!moved) break;   // cannot happen: the state was marked good
        }
        return i == steps;
    }

    // The last step a safe run reaches from the start, whatever it takes.
    int FarthestStep() {
        std::vector<uint64_t> reach(static_cast<size_t>(l.words)), nextReach(static_cast<size_t>(l.words));
        SafeStates(0);
        const int start = 1 * l.vertParts;
        if (HasBit(safe.data(), start)) SetBit(reach.data(), start);
        int last = 0;
        for (int i = 0; i < steps; ++i) {
            bool any = false;
            std::fill(nextReach.begin(), nextReach.end(), 0);
            SafeStates(i + 1 < steps ? i + 1 : i);
            auto mark = [&](int t) {
                if (HasBit(safe.data(), t)) {
                    SetBit(nextReach.data(), t);
                    any = true;
                }
            };
            for (int s = 0; s < l.states; ++s) {
                if (!HasBit(reach.data(), s)) continue;
                const int next = Advance(l, s);
                mark(next);
                if (i + 1 >= blockSteps)
                    for (RouteMove::Kind k : kKinds) {
                        const int after = Swipe(l, next, k);
                        if (after >= 0) mark(after);
                    }
            }
            if (!any) break;
            reach.swap(nextReach);
            last = i + 1;
        }
        return last;
    }

private:
    struct Span {
        float x0, x1;
        bool settled;
        int lane;
    };

    uint64_t* Row(int step) { return &mem.good[static_cast<size_t>(step) * static_cast<size_t>(l.words)]; }

    uint8_t YBits(float y0, float y1, float margin) const {
        uint8_t bits = 0;
        if (Overlap(m.standBottom + margin, m.standTop - margin, y0, y1)) bits |= kStand;
        if (Overlap(m.jumpBottom + margin, m.jumpTop - margin, y0, y1)) bits |= kJump;
        if (Overlap(m.glideBottom + margin, m.glideTop - margin, y0, y1)) bits |= kGlide;
        return bits;
    }

    // Per lane part, what the boxes of step i forbid (kills), demand (collectables) and leave without ground (gaps).
    void MarkBoxes(int i) {
        // Both ends by the same formula, so that the windows tile the track without a seam.
        const float z0 = startZ + static_cast<float>(i) * stepZ, z1 = startZ + static_cast<float>(i + 1) * stepZ;
        std::fill(mem.killMask.begin(), mem.killMask.end(), 0);
        std::fill(mem.gapLanes.begin(), mem.gapLanes.end(), 0);
        std::fill(mem.collectAllow.begin(), mem.collectAllow.end(), 0xff);
        for (const LevelRoute::Box& b : boxes) {
            if (b.kind == LevelRoute::Kind::kill) {
                if (!Overlap(z0 - m.radius, z1 + m.radius, b.min.z, b.max.z)) continue;
                const uint8_t bits = YBits(b.min.y, b.max.y, 0.0f);
                for (int lp = 0; lp < l.laneParts; ++lp) {
                    const Span& s = spans[static_cast<size_t>(lp)];
                    if (Overlap(s.x0 - m.radius, s.x1 + m.radius, b.min.x, b.max.x)) mem.killMask[static_cast<size_t>(lp)] |= bits;
                }
            } else if (b.kind == LevelRoute::Kind::collect) {
                const float zc = (b.min.z + b.max.z) * 0.5f;
                if (zc < z0 || zc >= z1) continue;
                const float xc = (b.min.x + b.max.x) * 0.5f;
                const uint8_t bits = YBits(b.min.y, b.max.y, 0.15f);
                for (int lp = 0; lp < l.laneParts; ++lp) {
                    const Span& s = spans[static_cast<size_t>(lp)];
                    const bool inLane = s.settled && std::fabs(track::LaneX(s.lane) - xc) < 0.3f;
                    mem.collectAllow[static_cast<size_t>(lp)] &= inLane ? bits : 0;
                }
            }
        }
        for (const LevelRoute::Box& b : mem.merged) {
            if (!Overlap(z0, z1, b.min.z + kProbeBack, b.max.z - kProbeFront + kGapMargin)) continue;
            for (int lp = 0; lp < l.laneParts; ++lp) {
                const Span& s = spans[static_cast<size_t>(lp)];
                if (s.x0 <= b.max.x && b.min.x <= s.x1) mem.gapLanes[static_cast<size_t>(lp)] = 1;
            }
        }
    }

    // Fills safe with the states of step i that touch no kill, surely touch
    // every collectable and are held up over every gap.
    void SafeStates(int i) {
        MarkBoxes(i);
        std::fill(safe.begin(), safe.end(), 0);
        for (int lp = 0; lp < l.laneParts; ++lp) {
            const uint8_t kill = mem.killMask[static_cast<size_t>(lp)], allow = mem.collectAllow[static_cast<size_t>(lp)];
            const bool gap = mem.gapLanes[static_cast<size_t>(lp)] != 0;
            for (int v = 0; v < l.vertParts; ++v) {
                const VertInfo& vi = verts[static_cast<size_t>(v)];
                if (vi.possible & kill) continue;
                if ((vi.possible & allow) != vi.possible) continue;
                if (gap && !vi.hover) continue;
                SetBit(safe.data(), lp * l.vertParts + v);
            }
        }
    }

    const std::vector<LevelRoute::Box>& boxes;
    const RunnerModel& m;
    const Layout& l;
    Memory mem;
    const float startZ, stepZ;
    const int steps, blockSteps;
    std::vector<VertInfo> verts;
    std::vector<Span> spans;
    std::vector<uint64_t> safe;   // the safe states of the step last asked for
};

} // namespace

float RoutePlanner::EndZ(int lengthBeats) {
    return track::ZOfBeat(static_cast<float>(lengthBeats)) + 2.0f * track::kBeatLength;
}

bool RoutePlanner::Plan(const std::vector<LevelRoute::Box>& boxes, float startZ, float endZ, const RunnerModel& m,
                        RoutePlan* out) {
    out->moves.clear();
    out->blocking.clear();
    out->complete = false;
    out->reachedZ = startZ;

    const Layout l = MakeLayout(m);
    const float stepZ = m.speed * kStep;
    if (stepZ <= 0.0f || endZ <= startZ) return false;
    const int steps = static_cast<int>(std::ceil((endZ - startZ) / stepZ));
    MergeGaps(boxes, &merged);

    RouteSearch search(boxes, startZ, steps, m, l, {good, killMask, gapLanes, collectAllow, merged});
    search.MarkGood();
    if (search.Walk(out)) {
        out->complete = true;
        out->reachedZ = endZ;
        return true;
    }

    // No way through: find how far a safe run gets, and the boxes there.
    out->reachedZ = startZ + static_cast<float>(search.FarthestStep()) * stepZ;
    const float failZ = out->reachedZ + stepZ;
    for (const LevelRoute::Box& b : boxes)
        if (b.max.z >= failZ - 2.0f * track::kBeatLength && b.min.z <= failZ + track::kBeatLength)
            out->blocking.push_back(&b);   // two beats behind the failure to one ahead
    return false;
}

// Autoplay ----------------------------------------------------------------------

void Autoplay::RegisterType(TypeBuilder<Autoplay>& t) {
    t.Field("useCheckpoints", &Autoplay::useCheckpoints).Field("startDelay", &Autoplay::startDelay);
    t.Field("planned", &Autoplay::planned).Field("planComplete", &Autoplay::planComplete);
    t.Field("nextMove", &Autoplay::nextMove).Field("movesMade", &Autoplay::movesMade);
    t.Field("waitTimer", &Autoplay::waitTimer).Field("plannedFromZ", &Autoplay::plannedFromZ);
    t.Field("plans", &Autoplay::plans).Field("startZOffset", &Autoplay::startZOffset);
}

Autoplay* Autoplay::Enable(World& world) {
    // In the scene that survives loads: backgrounds and levels come and go under it.
    SceneObject* o = world.DontDestroyScene()->CreateObject("Autoplay");
    return o->AddComponent<Autoplay>();
}

void Autoplay::Start() {
    if (GameplayManager::Instance && !subscribed) {
        restartHandle = GameplayManager::Instance->RestartLevel.Add([this] { replan = true; });
        checkpointHandle = GameplayManager::Instance->MoveToCheckpoint.Add([this] { replan = true; });
        subscribed = true;
    }
}

void Autoplay::OnDestroy() {
    if (subscribed && GameplayManager::Instance) {
        GameplayManager::Instance->RestartLevel.Remove(restartHandle);
        GameplayManager::Instance->MoveToCheckpoint.Remove(checkpointHandle);
    }
    subscribed = false;
}

void Autoplay::Flick(RouteMove::Kind kind) {
    SwipeManager* swipes = SwipeManager::Instance;
    if (!swipes) return;
    switch (kind) {
        case RouteMove::Kind::left: swipes->FlickLeft.Raise(); break;
        case RouteMove::Kind::right: swipes->FlickRight.Raise(); break;
        case RouteMove::Kind::jump: swipes->FlickUp.Raise(); break;
        case RouteMove::Kind::glide: swipes->FlickDown.Raise(); break;
    }
    ++movesMade;
}

bool Autoplay::MakePlan() {
    LevelManager* lm = LevelManager::Instance;
    Level* level = lm ? lm->GetLoadedLevel() : nullptr;
    Player* player = lm ? lm->player.Get() : nullptr;
    if (!level || !player || !player->followRoot) return false;
    LevelRoute* route = level->GetComponent<LevelRoute>();
    plannedLevel = Ref<Level>(level);
    planned = true;
    planComplete = false;
    nextMove = 0;
    plan.moves.clear();
    if (!route) {
        Log::Warning(Str("Autoplay: the level '", level->Owner()->Name(), "' has no route; the bot only starts runs"));
        return true;
    }
    float radius = 0.4f, height = player->defaultHeight, centerY = player->defaultCenter.y;
    if (CapsuleCollider* capsule = player->playerCollider.Get()) radius = capsule->radius;
    RunnerModel model = RunnerModel::ForTempo(level->levelBPM, player->jumpDuration, player->slideDuration,
                                              player->laneSwitchDuration, radius, height, centerY);
    // The route is in the level's space; the runner is measured in the world's.
    startZOffset = level->GetTransform()->Position().z;
    const float runnerZ = player->followRoot->Position().z - startZOffset;
    plannedFromZ = runnerZ;
    const float endZ = RoutePlanner::EndZ(level->length);
    ++plans;
    planComplete = planner.Plan(route->boxes, runnerZ, endZ, model, &plan);
    if (!planComplete)
        Log::Warning(Str("Autoplay: no safe way through '", level->Owner()->Name(), "' past z ", plan.reachedZ,
                         "; it plays as far as it can"));
    return true;
}

void Autoplay::Update() {
    GameplayManager* gm = GameplayManager::Instance;
    LevelManager* lm = LevelManager::Instance;
    if (!gm || !lm) return;
    if (!subscribed) Start();
    Level* level = lm->GetLoadedLevel();
    const auto state = gm->GetGameplayState();
    if (!level) {
        planned = false;
        return;
    }
    if (plannedLevel.Get() != level) replan = true;

    if (state == GameplayManager::GameplayState::waiting) {
        // A level that is still loading (the next of a blitz chain) is waited for.
        if (GameManager* game = GameManager::Instance) {
            const GameManager::Level* selected = game->GetSelectedLevel();
            const Scene* scene = level->Owner()->GetScene();
            if (selected && scene && selected->levelScene != scene->Name()) return;
        }
        // The run waits at its start or at a checkpoint: plan from there, then flick up.
        if (replan || !planned) {
            replan = false;
            if (!MakePlan()) return;
            waitTimer = 0.0f;
        }
        waitTimer += World::Get().time.unscaledDeltaTime;
        if (waitTimer >= startDelay) {
            waitTimer = 0.0f;
            if (SwipeManager::Instance) SwipeManager::Instance->FlickUp.Raise();
        }
        return;
    }
    if (state == GameplayManager::GameplayState::died) {
        diedTimer += World::Get().time.unscaledDeltaTime;
        if (!useCheckpoints || gm->checkpointReached <= 0) return;
        if (UIManager* ui = UIManager::Instance) {
            // With the screens there, the death animation opens the checkpoint popup: press its
            // button by its bound name, as the button would.
            const UIManager::popupObject& shown = ui->GetActivePopup();
            if (Popup* popup = shown.popup.Get(); popup && shown.popupID == "POPUP_CHECKPOINT") {
                diedTimer = 0.0f;
                TypeRegistry::Get().InvokeMethod(popup, "OnClickUseCheckpoint");
            }
        } else if (diedTimer > 1.0f) {
            diedTimer = 0.0f;
            gm->SetState(GameplayManager::GameplayState::useCheckpoint);
        }
        return;
    }
    diedTimer = 0.0f;
    if (state != GameplayManager::GameplayState::playing || !planned) return;
    Player* player = lm->player.Get();
    if (!player || !player->followRoot) return;
    // A move is made as soon as the runner is within half a frame of its place.
    const float z = player->followRoot->Position().z - startZOffset;
    const float lead = player->runSpeed * World::Get().time.deltaTime * 0.5f;
    const int count = static_cast<int>(plan.moves.size());
    if (nextMove < count && z + lead >= plan.moves[static_cast<size_t>(nextMove)].z) {
        Flick(plan.moves[static_cast<size_t>(nextMove)].kind);
        ++nextMove;
        // Moves that are already overdue (a long frame) wait for the next frame, one per frame.
    }
}

} // namespace kvx
