// Particles, added to what is behind: see particle.vert.
#include "particle.vert"
