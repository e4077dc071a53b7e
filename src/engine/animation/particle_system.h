// ParticleSystem: CPU simulation of one emitter. It owns a fixed pool of
// maxParticles particles, sized at Play, so simulating allocates nothing.
//
// Simulation only: the renderer draws Particles() later. Time is the scaled
// frame time, so a paused game (time scale 0) freezes the particles.
// Randomness comes from a generator seeded from the world's one generator
// when the system wakes, so a seeded world replays the same particles.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/type_registry.h"

namespace kvx {

enum class ParticleShape { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticleSpace { Local = 0, World = 1 };

// A value picked uniformly between min and max for each new particle.
struct FloatRange {
    float min = 0.0f, max = 0.0f;
    FloatRange() = default;
    FloatRange(float constant) : min(constant), max(constant) {}   // implicit, so `startSize = 1.0f` reads naturally
    FloatRange(float lo, float hi) : min(lo), max(hi) {}
    static void RegisterFields(FieldBuilder<FloatRange>& f);
};

// `count` particles at once when the cycle's time passes `time`.
struct ParticleBurst {
    float time = 0.0f;
    int count = 0;
    static void RegisterFields(FieldBuilder<ParticleBurst>& f);
};

struct Particle {
    glm::vec3 position{0.0f};        // in the system's space (local or world)
    glm::vec3 velocity{0.0f};        // units per second, same space
    Color startColor;                // the colour it was born with; an alpha override edits it
    float startSize = 1.0f;
    float startLifetime = 1.0f;      // seconds
    float remainingLifetime = 1.0f;  // seconds; the particle dies at 0
    uint32_t randomSeed = 0;         // per-particle random value for the renderer
};

class ParticleSystem : public Component {
public:
    // Designer data ---------------------------------------------------------
    float duration = 5.0f;                 // seconds of one emission cycle
    bool looping = true;
    bool prewarm = false;                  // a looping system starts as if it had run one cycle
    bool playOnAwake = true;               // plays each time it becomes active
    int maxParticles = 1000;

    FloatRange startLifetime{5.0f};
    FloatRange startSpeed{5.0f};
    FloatRange startSize{1.0f};
    Color startColor = Color::White();
    Color startColor2 = Color::White();
    bool randomStartColor = false;         // true: a random blend between the two colours
    float gravityModifier = 0.0f;          // times the world gravity (0, -9.81, 0)
    ParticleSpace simulationSpace = ParticleSpace::Local;

    bool emissionEnabled = true;
    float rateOverTime = 10.0f;            // particles per second
    std::vector<ParticleBurst> bursts;

    ParticleShape shape = ParticleShape::Cone;
    float shapeRadius = 1.0f;              // sphere and cone base radius
    float shapeAngle = 25.0f;              // cone half-angle, degrees, around local +Z
    glm::vec3 shapeBoxSize{1.0f};          // box edge lengths; particles leave along +Z

    // Control ----------------------------------------------------------------
    void Play();                           // starts a cycle unless already playing
    void Stop(bool clear = false);         // stops emitting; clear also removes the live particles
    void Clear();                          // removes the live particles, keeps playing
    void Emit(int count);                  // emits now, whether playing or not
    bool IsPlaying() const { return playing; }   // emitting, or a finished cycle still has particles
    bool IsEmitting() const { return playing && !cycleDone; }
    bool IsAlive() const { return playing || count > 0; }
    size_t ParticleCount() const { return count; }
    float Time() const { return cycleTime; }     // seconds into the current cycle

    // Advances by seconds in steps of at most 1/30 s (used by prewarm; the
    // frame update calls Step with the scaled frame time).
    void Simulate(float seconds);
    void Step(float dt);

    // Live particles: edit in place, or copy out and back.
    std::span<Particle> Particles() { return {pool.data(), count}; }
    std::span<const Particle> Particles() const { return {pool.data(), count}; }
    size_t GetParticles(std::span<Particle> out) const;   // copies up to out.size(); returns how many
    void SetParticles(std::span<const Particle> in);       // replaces the live set (up to the pool size)

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    static void RegisterType(TypeBuilder<ParticleSystem>& t);

private:
    void EmitOne();
    void EmitFromCycle(float from, float to);

    std::vector<Particle> pool;   // size = capacity; the first `count` are alive
    size_t count = 0;
    Random rng;
    bool seeded = false;
    bool playing = false;
    bool cycleDone = false;       // a non-looping cycle has ended
    float cycleTime = 0.0f;
    double emitDebt = 0.0;        // fractional particles owed by the rate
};

} // namespace kvx
