// Up to 4 views interlaced for a square-grid panel (fewer samplers, less work per pixel).
#define MAX_VIEWS 4
#include "Vyrascope/frame.glsl"
#include "Vyrascope/square.glsl"
