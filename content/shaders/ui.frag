in vec2 v_UV;
in vec4 v_Color;

uniform sampler2D _MainTex;
uniform vec4 _Color = vec4(1.0);

out vec4 o_Color;

void main() { o_Color = texture(_MainTex, v_UV) * v_Color * _Color; }
