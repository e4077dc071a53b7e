in vec2 v_UV;
in vec4 v_Color;

uniform sampler2D _MainTex;
uniform vec4 _Color = vec4(1.0);
uniform float _Opacity = 1.0;
uniform float _BeatStrength = 0.0;   // 0..2: brightens by half of it on the beat

out vec4 o_Color;

void main() {
    vec4 c = texture(_MainTex, v_UV) * _Color * v_Color;
    c.a *= _Opacity;
    c.rgb *= 1.0 + _BeatStrength * 0.5;
#ifdef ADDITIVE
    o_Color = vec4(c.rgb * c.a, c.a);
#else
    o_Color = c;
#endif
}
