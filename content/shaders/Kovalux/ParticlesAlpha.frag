#include "common.glsl"
#include "particle.frag"
