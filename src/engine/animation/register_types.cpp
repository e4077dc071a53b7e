/*
 * Gives the animation enums, records and components their text names in the process-wide type
 * registry, in a single call.
 */
#include "engine/animation/register_types.h"

#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"

namespace kvx {

void RegisterAnimationTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // Enums and records first: the component fields look their codecs up.
    r.RegisterEnum<AnimatorUpdateMode>("AnimatorUpdateMode", {{"normal", 0}, {"unscaledTime", 1}});
    // The numbers repeat the enumerator values in particle_system.h, so a new shape needs its
    // entry here too.
    r.RegisterEnum<ParticleShape>("ParticleShape", {{"point", 0}, {"sphere", 1}, {"cone", 2}, {"box", 3}});
    r.RegisterEnum<ParticleSpace>("ParticleSpace", {{"local", 0}, {"world", 1}});
    r.RegisterRecord<FloatRange>("FloatRange");
    r.RegisterRecord<ParticleBurst>("ParticleBurst");
    r.Register<Animator>("Animator");
    r.Register<ParticleSystem>("ParticleSystem");
}

} // namespace kvx
