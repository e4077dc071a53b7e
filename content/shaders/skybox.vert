// The sky: a full-screen quad behind everything, a vertical gradient by view direction.
in vec3 a_Position;

uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
uniform mat4 _InvViewProj;   // the camera's, set by the renderer before the sky is drawn

out vec3 v_Direction;

void main() {
    vec4 quad = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0));
    vec2 ndc = quad.xy / quad.w;
    vec4 nearPoint = _InvViewProj * vec4(ndc, -1.0, 1.0);
    vec4 farPoint = _InvViewProj * vec4(ndc, 1.0, 1.0);
    v_Direction = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
    gl_Position = vec4(ndc, 1.0, 1.0);
}
