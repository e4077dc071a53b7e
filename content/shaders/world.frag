in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec4 v_Color;
in float v_FogDistance;
#ifdef CHEAP
in vec3 v_Light;
#endif

uniform vec3 kvx_CameraPos;
uniform sampler2D _MainTex;
uniform vec4 _Color = vec4(1.0);
uniform vec4 _Tint = vec4(1.0);          // the colour switchers' tint
uniform float _Invert = 0.0;             // 0: as is, 1: colours inverted
uniform float _Opacity = 1.0;            // multiplies alpha (see-through fade)
uniform float _Override = 1.0;           // 1: shown, 0: faded into the fog colour
#ifndef CHEAP
uniform float _BeatStrength = 0.0;       // 0..2: brightens on the beat
uniform vec4 _RimColor = vec4(0.0);      // rim light added at grazing angles, alpha as strength
#endif

#include "common.glsl"

out vec4 o_Color;

void main() {
    vec4 base = texture(_MainTex, v_UV) * _Color * v_Color;
    base.rgb *= _Tint.rgb;
    base.rgb = mix(base.rgb, vec3(1.0) - base.rgb, clamp(_Invert, 0.0, 1.0));
#ifdef CHEAP
    vec3 lit = base.rgb * v_Light;
#else
    vec3 n = normalize(v_Normal);
    vec3 lit = base.rgb * Lambert(n);
    lit += base.rgb * (_BeatStrength * 0.5);
    vec3 toEye = normalize(kvx_CameraPos - v_WorldPos);
    float rim = pow(1.0 - clamp(dot(n, toEye), 0.0, 1.0), 3.0);
    lit += _RimColor.rgb * (_RimColor.a * rim);
#endif
    float fog = FogFactor(v_FogDistance) * clamp(_Override, 0.0, 1.0);
    lit = mix(_FogColor.rgb, lit, fog);
    float alpha = base.a * _Opacity;
#ifdef TRANSPARENT
    o_Color = vec4(lit, alpha);
#else
    o_Color = vec4(lit, 1.0);
#endif
}
