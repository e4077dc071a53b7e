// Texture times colour times the vertex colour. ADDITIVE adds it (fog takes
// the light away with distance); otherwise it blends over what is behind,
// fading into the fog colour. Needs common.glsl's FogFactor before it.
in vec2 v_UV;
in vec4 v_Color;
in float v_FogDistance;

uniform sampler2D _MainTex;
uniform vec4 _Color = vec4(1.0);
uniform float _Opacity = 1.0;

out vec4 o_Color;

void main() {
    vec4 c = texture(_MainTex, v_UV) * _Color * v_Color;
    c.a *= _Opacity;
    float fog = FogFactor(v_FogDistance);
#ifdef ADDITIVE
    o_Color = vec4(c.rgb * fog, c.a);   // the blend multiplies by alpha once
#else
    o_Color = vec4(mix(_FogColor.rgb, c.rgb, fog), c.a);
#endif
}
