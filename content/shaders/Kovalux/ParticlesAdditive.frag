#define ADDITIVE 1
#include "common.glsl"
#include "particle.frag"
