in vec3 v_WorldPos;
in vec3 v_Local;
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
uniform float _Emission = 0.0;           // 0: lit, 1: the base colour shines unlit (neon)
uniform vec4 _EdgeColor = vec4(0.0);     // glow along the edges of a unit box, alpha as strength
uniform float _EdgeWidth = 0.05;         // in object units, inwards from the edge
#ifndef CHEAP
uniform float _BeatStrength = 0.0;       // 0..2: brightens on the beat
uniform vec4 _RimColor = vec4(0.0);      // rim light added at grazing angles, alpha as strength
#endif
#ifdef GRID
uniform vec4 _GridColor = vec4(0.3, 0.9, 1.0, 1.0);   // the glowing lines
uniform float _GridSize = 4.0;                        // world units between lines, along x and z
#endif
#ifdef STRIPES
uniform vec4 _StripeColor = vec4(1.0);   // the second colour of the warning stripes
uniform float _StripeScale = 2.0;        // stripes per world unit, diagonally across x + y
uniform float _Offset = 0.0;             // moves the stripes along (the death display animates it)
#endif

#include "common.glsl"

out vec4 o_Color;

void main() {
    vec4 base = texture(_MainTex, v_UV) * _Color * v_Color;
#ifdef STRIPES
    // Diagonal bands that travel with _Offset; fwidth keeps their edges soft at any distance.
    float band = fract((v_WorldPos.x + v_WorldPos.y + v_WorldPos.z * 0.35) * _StripeScale * 0.5 + _Offset);
    float soft = fwidth(band) + 0.02;
    float stripe = smoothstep(0.5 - soft, 0.5 + soft, band) * (1.0 - smoothstep(1.0 - soft, 1.0, band));
    base.rgb = mix(base.rgb, _StripeColor.rgb, stripe);
#endif
    base.rgb *= _Tint.rgb;
    base.rgb = mix(base.rgb, vec3(1.0) - base.rgb, clamp(_Invert, 0.0, 1.0));
#ifdef CHEAP
    vec3 lit = base.rgb * v_Light;
#else
    vec3 n = normalize(v_Normal);
    vec3 lit = base.rgb * mix(Lambert(n), vec3(1.0), clamp(_Emission, 0.0, 1.0));
    lit += base.rgb * (_BeatStrength * 0.5);
    vec3 toEye = normalize(kvx_CameraPos - v_WorldPos);
    float rim = pow(1.0 - clamp(dot(n, toEye), 0.0, 1.0), 3.0);
    lit += _RimColor.rgb * (_RimColor.a * rim);
#endif
    // A point near an edge of the box has its second-largest coordinate near 0.5.
    vec3 a = abs(v_Local);
    float second = a.x + a.y + a.z - max(a.x, max(a.y, a.z)) - min(a.x, min(a.y, a.z));
    float edge = smoothstep(0.5 - _EdgeWidth, 0.5, second) * _EdgeColor.a;
#ifdef CHEAP
    lit += _EdgeColor.rgb * _Tint.rgb * edge;
#else
    lit += _EdgeColor.rgb * _Tint.rgb * (edge * (1.0 + _BeatStrength * 0.5));
#endif
#ifdef GRID
    // Lines fixed in the world, so a floor that travels with the runner still streams past.
    vec2 cell = v_WorldPos.xz / _GridSize;
    vec2 dist = abs(fract(cell - 0.5) - 0.5) / max(fwidth(cell), vec2(1e-4));
    float line = 1.0 - clamp(min(dist.x, dist.y) * 0.7, 0.0, 1.0);
#ifdef CHEAP
    lit = mix(lit, _GridColor.rgb, line * _GridColor.a);
#else
    lit = mix(lit, _GridColor.rgb * (1.0 + _BeatStrength * 0.5), line * _GridColor.a);
#endif
#endif
    float fog = FogFactor(v_FogDistance) * clamp(_Override, 0.0, 1.0);
    lit = mix(_FogColor.rgb, lit, fog);
    float alpha = base.a * _Opacity;
#ifdef TRANSPARENT
    o_Color = vec4(lit, alpha * clamp(_Override, 0.0, 1.0));
#else
    o_Color = vec4(lit, 1.0);
#endif
}
