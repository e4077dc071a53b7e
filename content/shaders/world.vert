// The world's geometry: lit, fogged, bent by the curved-world controller.
// CHEAP: lighting (emission included) per vertex, no rim, beat pulse or bend;
// TRANSPARENT: the see-through variant; STRIPES: warning stripes; GRID: floor lines.
// Every variant can light the edges of a unit box (the primitives' size) with _EdgeColor.
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_UV;
in vec4 a_Color;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
uniform vec3 kvx_CameraPos;
uniform vec4 _CurvePivot;    // xyz: the pivot the world bends around
uniform vec4 _CurveAmount;   // x: sideways, y: down, per unit squared ahead of the pivot
uniform float _Offset = 0.0; // scrolls the texture along v
uniform float _Bend = 1.0;   // how much of the curved-world bend applies: 0 for far scenery that stays put
#ifdef CHEAP
uniform float _Emission = 0.0;
#endif

#include "common.glsl"

out vec3 v_WorldPos;
out vec3 v_Local;            // the unbent object-space position (edge glow)
out vec3 v_Normal;
out vec2 v_UV;
out vec4 v_Color;
out float v_FogDistance;
#ifdef CHEAP
out vec3 v_Light;
#endif

void main() {
    vec4 world = kvx_ObjectToWorld * vec4(a_Position, 1.0);
    v_Local = a_Position;
    v_FogDistance = length(world.xyz - kvx_CameraPos);
    v_Normal = normalize(mat3(kvx_ObjectToWorld) * a_Normal);
#ifndef CHEAP
    float d = max(0.0, world.z - _CurvePivot.z);
    world.x += _CurveAmount.x * d * d * _Bend;
    world.y -= _CurveAmount.y * d * d * _Bend;
#else
    v_Light = mix(Lambert(v_Normal), vec3(1.0), clamp(_Emission, 0.0, 1.0));
#endif
    v_WorldPos = world.xyz;
    v_UV = a_UV + vec2(0.0, _Offset);
    v_Color = a_Color;
    gl_Position = kvx_MatrixVP * world;
}
