// The multi-view kit's full-screen passes: the quad (0,0)-(1,1) under the
// renderer's orthographic matrix, its texture coordinates passed on.
in vec3 a_Position;
in vec2 a_UV;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;

out vec2 v_UV;

void main() {
    v_UV = a_UV;
    gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0));
}
