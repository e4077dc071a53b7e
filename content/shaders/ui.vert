// Screen-space 2D (Draw2D): pixels through the renderer's orthographic matrix.
in vec3 a_Position;
in vec2 a_UV;
in vec4 a_Color;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;

out vec2 v_UV;
out vec4 v_Color;

void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position.xy, 0.0, 1.0));
}
