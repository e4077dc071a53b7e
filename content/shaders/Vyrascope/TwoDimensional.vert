#include "Vyrascope/quad.glsl"
