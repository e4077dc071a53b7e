// Up to 16 views interlaced for a square-grid panel.
#define MAX_VIEWS 16
#include "Vyrascope/frame.glsl"
#include "Vyrascope/square.glsl"
