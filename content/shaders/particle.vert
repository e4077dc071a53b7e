// Particle quads: unlit, bent by the curved-world controller like the world
// they fly in, with the distance the fragment shader fogs by.
in vec3 a_Position;
in vec2 a_UV;
in vec4 a_Color;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
uniform vec3 kvx_CameraPos;
uniform vec4 _CurvePivot;    // xyz: the pivot the world bends around
uniform vec4 _CurveAmount;   // x: sideways, y: down, per unit squared ahead of the pivot

out vec2 v_UV;
out vec4 v_Color;
out float v_FogDistance;

void main() {
    vec4 world = kvx_ObjectToWorld * vec4(a_Position, 1.0);
    v_FogDistance = length(world.xyz - kvx_CameraPos);
    float d = max(0.0, world.z - _CurvePivot.z);
    world.x += _CurveAmount.x * d * d;
    world.y -= _CurveAmount.y * d * d;
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = kvx_MatrixVP * world;
}
