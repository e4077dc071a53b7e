// Unlit geometry: texture times colour; ADDITIVE adds it to what is behind.
in vec3 a_Position;
in vec2 a_UV;
in vec4 a_Color;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
uniform float _Offset = 0.0;

out vec2 v_UV;
out vec4 v_Color;

void main() {
    v_UV = a_UV + vec2(0.0, _Offset);
    v_Color = a_Color;
    gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0));
}
