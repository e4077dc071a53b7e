// Particles, blended over what is behind: see particle.vert.
#include "particle.vert"
