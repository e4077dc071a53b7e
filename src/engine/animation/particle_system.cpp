/*
 * Simulates particles in a pool of fixed capacity whose first count entries are the live ones.
 * Update hands the frame time to Step, which ages and moves the live particles and then advances
 * the emission cycle; EmitFromCycle turns a slice of that cycle into calls to EmitOne, which fills
 * the next free slot. Play starts the cycle, while Stop ends emission and leaves live particles in
 * place unless told to clear them. The generator must be seeded before anything is emitted, so
 * Play and Emit call Awake if it has not run.
 */
#include "engine/animation/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace kvx {

namespace {
constexpr glm::vec3 kGravity{0.0f, -9.81f, 0.0f};
constexpr float kMaxSubStep = 1.0f / 30.0f;
constexpr float kPi = 3.14159265358979f;
} // namespace

void FloatRange::RegisterFields(FieldBuilder<FloatRange>& f) {
    f.Field("min", &FloatRange::min);
    f.Field("max", &FloatRange::max);
}

void ParticleBurst::RegisterFields(FieldBuilder<ParticleBurst>& f) {
    f.Field("time", &ParticleBurst::time);
    f.Field("count", &ParticleBurst::count);
}

void ParticleSystem::RegisterType(TypeBuilder<ParticleSystem>& t) {
    t.Field("duration", &ParticleSystem::duration);
    t.Field("looping", &ParticleSystem::looping);
    t.Field("prewarm", &ParticleSystem::prewarm);
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    t.Field("maxParticles", &ParticleSystem::maxParticles);
    t.Field("startLifetime", &ParticleSystem::startLifetime);
    t.Field("startSpeed", &ParticleSystem::startSpeed);
    t.Field("startSize", &ParticleSystem::startSize);
    t.Field("startColor", &ParticleSystem::startColor);
    t.Field("startColor2", &ParticleSystem::startColor2);
    t.Field("randomStartColor", &ParticleSystem::randomStartColor);
    t.Field("gravityModifier", &ParticleSystem::gravityModifier);
    t.Field("simulationSpace", &ParticleSystem::simulationSpace);
    t.Field("emissionEnabled", &ParticleSystem::emissionEnabled);
    t.Field("rateOverTime", &ParticleSystem::rateOverTime);
    t.Field("bursts", &ParticleSystem::bursts);
    t.Field("shape", &ParticleSystem::shape);
    t.Field("shapeRadius", &ParticleSystem::shapeRadius);
    t.Field("shapeAngle", &ParticleSystem::shapeAngle);
    t.Field("shapeBoxSize", &ParticleSystem::shapeBoxSize);
    t.Method("Play", &ParticleSystem::Play);
    t.Method("Stop", &ParticleSystem::Stop);     // bool argument: clear
    t.Method("Clear", &ParticleSystem::Clear);
    t.Method("Emit", &ParticleSystem::Emit);     // int argument: count
}

// Lifecycle ------------------------------------------------------------------------

void ParticleSystem::Awake() {
    // The particle store is made when the system wakes, so its first play allocates nothing.
    if (pool.empty()) pool.resize(static_cast<size_t>(std::max(0, maxParticles)));
    if (seeded) return;
    Random& world = World::Get().random;
    uint64_t hi = world.Next();
    // The first draw fills the upper 32 bits. Drawing it in its own statement fixes the order,
    // since the operands of | have no set order of evaluation.
    rng.Seed((hi << 32) | world.Next());
    seeded = true;
}

void ParticleSystem::OnEnable() {
    // Runs on each enable, not just the first. OnDisable clears the particles, so the system then
    // starts empty.
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { Stop(true); }

void ParticleSystem::Update() {
    if (IsAlive()) Step(World::Get().time.deltaTime);
}

// Control -----------------------------------------------------------------------------

void ParticleSystem::Play() {
    // A running cycle is not restarted. A one-shot whose cycle has ended can play again while its
    // last particles are still alive, and they are kept.
    if (playing && !cycleDone) return;
    if (!seeded) Awake();
    size_t capacity = static_cast<size_t>(std::max(0, maxParticles));
    // Picks up a changed maxParticles. Shrinking from 80 live particles to a capacity of 50 cuts
    // the last 30, and count must follow or it would point past the pool.
    if (pool.size() != capacity) {
        pool.resize(capacity);
        count = std::min(count, capacity);
    }
    playing = true;
    cycleDone = false;
    cycleTime = 0.0f;
    emitDebt = 0.0;
    // Has to follow the resets above, because Step emits only while playing is set and the cycle
    // is not done.
    if (prewarm && looping) Simulate(duration);
}

void ParticleSystem::Stop(bool clear) {
    playing = false;
    cycleDone = false;
    if (clear) count = 0;
}

void ParticleSystem::Clear() { count = 0; }

void ParticleSystem::Emit(int n) {
    if (!seeded) Awake();
    if (pool.empty()) pool.resize(static_cast<size_t>(std::max(0, maxParticles)));
    for (int i = 0; i < n; ++i) EmitOne();
}

// Live particles are packed at the front, so copying a prefix is enough. Their order can change
// between steps, so an index does not identify a particle.
size_t ParticleSystem::GetParticles(std::span<Particle> out) const {
    size_t n = std::min(out.size(), count);
    std::copy_n(pool.begin(), n, out.begin());
    return n;
}

void ParticleSystem::SetParticles(std::span<const Particle> in) {
    if (pool.empty()) pool.resize(static_cast<size_t>(std::max(0, maxParticles)));
    size_t n = std::min(in.size(), pool.size());
    std::copy_n(in.begin(), n, pool.begin());
    count = n;
}

// Simulation --------------------------------------------------------------------------

void ParticleSystem::Simulate(float seconds) {
    // Splits long spans so motion stays close to that of normal frames: 0.05 s runs as 1/30 s and
    // then about 0.0167 s.
    while (seconds > 0.0f) {
        float s = std::min(seconds, kMaxSubStep);
        Step(s);
        seconds -= s;
    }
}

void ParticleSystem::Step(float dt) {
    if (dt <= 0.0f) return;
    glm::vec3 g = kGravity * gravityModifier;
    // Local particles store velocity in the system's own axes, so world gravity is turned into
    // them. For a system rotated 180 degrees about x, it points along local +y.
    if (simulationSpace == ParticleSpace::Local && gravityModifier != 0.0f)
        g = glm::inverse(GetTransform()->Rotation()) * g;

    for (size_t i = 0; i < count;) {
        Particle& p = pool[i];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0.0f) {
            // The index stays put after a removal, because the particle moved into this slot has
            // not been aged yet.
            p = pool[--count];   // order does not matter; keeps the live ones packed
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        ++i;
    }

    if (playing && !cycleDone) {
        float from = cycleTime, to = cycleTime + dt;
        // The loop below advances by subtracting duration, so it would not end with zero. Such a
        // cycle emits nothing, and a one-shot is done at once.
        if (duration <= 0.0f) {
            cycleDone = !looping;
        } else {
            // Handles steps that cross the end of the cycle, even several times. With duration 1,
            // cycleTime 0.9 and dt 0.3, it emits for 0.9 to 1.0, then for 0 to 0.2.
            for (;;) {
                if (to < duration) {
                    EmitFromCycle(from, to);
                    cycleTime = to;
                    break;
                }
                EmitFromCycle(from, duration);
                if (!looping) {
                    cycleDone = true;
                    cycleTime = duration;
                    break;
                }
                to -= duration;
                from = 0.0f;
            }
        }
    }
    if (playing && cycleDone && count == 0) playing = false;
}

void ParticleSystem::EmitFromCycle(float from, float to) {
    if (!emissionEnabled) return;
    // The fraction left over is carried between steps: a rate of 10 at 60 steps per second adds
    // about 0.167 each time, giving one particle every sixth step. The small epsilon stops
    // rounding from delaying a particle, and the clamp below removes the slight negative it can
    // leave.
    emitDebt += static_cast<double>(rateOverTime) * (to - from);
    double whole = std::floor(emitDebt + 1e-6);
    emitDebt = std::max(0.0, emitDebt - whole);
    for (int i = 0; i < static_cast<int>(whole); ++i) EmitOne();
    // The slice includes its start but not its end, so a burst on the boundary between two steps
    // fires once.
    for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < to)
            for (int i = 0; i < b.count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    // A full pool drops the new particle; no live one is replaced.
    if (count >= pool.size()) return;
    auto pick = [this](const FloatRange& r) { return r.min == r.max ? r.min : rng.Range(r.min, r.max); };
    auto unit = [this] {
        float z = rng.Range(-1.0f, 1.0f);
        float phi = rng.Range(0.0f, 2.0f * kPi);
        float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return glm::vec3(s * std::cos(phi), s * std::sin(phi), z);
    };

    glm::vec3 pos{0.0f}, dir{0.0f, 0.0f, 1.0f};
    switch (shape) {
    case ParticleShape::Point:
        dir = unit();
        break;
    case ParticleShape::Sphere:
        dir = unit();
        // The cube root spreads points evenly through the volume: a draw of 0.125 gives half the
        // radius, within which an eighth of the volume lies.
        pos = dir * (shapeRadius * std::cbrt(rng.Value()));
        break;
    case ParticleShape::Cone: {
        // A point on the base disc; the direction leans outwards with the
        // distance from the axis, up to the cone's angle at the rim.
        float u = std::sqrt(rng.Value());
        float phi = rng.Range(0.0f, 2.0f * kPi);
        pos = glm::vec3(std::cos(phi), std::sin(phi), 0.0f) * (shapeRadius * u);
        // With no radius every particle starts at one point, so the lean gets its own draw and the
        // directions still fill the cone.
        float lean = shapeRadius > 0.0f ? u : std::sqrt(rng.Value());
        float theta = glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f)) * lean;
        dir = glm::vec3(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
        break;
    }
    case ParticleShape::Box:
        pos = glm::vec3(rng.Value() - 0.5f, rng.Value() - 0.5f, rng.Value() - 0.5f) * shapeBoxSize;
        break;
    }

    Particle& p = pool[count++];
    glm::vec3 vel = dir * pick(startSpeed);
    // Converted once at birth, so moving the transform later does not drag the particle along.
    // Velocity is rotated but not scaled, which keeps startSpeed a world speed.
    if (simulationSpace == ParticleSpace::World) {
        Transform* t = GetTransform();
        pos = t->TransformPoint(pos);
        vel = t->Rotation() * vel;
    }
    p.position = pos;
    p.velocity = vel;
    // The floor keeps the lifetime above zero, so dividing by startLifetime is always defined.
    p.startLifetime = std::max(1e-4f, pick(startLifetime));
    p.remainingLifetime = p.startLifetime;
    p.startSize = pick(startSize);
    p.startColor = randomStartColor ? Color::Lerp(startColor, startColor2, rng.Value()) : startColor;
    p.randomSeed = rng.Next();
}

} // namespace kvx
