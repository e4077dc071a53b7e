// Colour grading in one full-screen pass (blit.vert): exposure, colour filter,
// contrast around mid grey, saturation against Rec. 709 luminance, vignette.
in vec2 v_UV;

uniform sampler2D _MainTex;
uniform float _Exposure = 1.0;      // a multiplier: 2 to the power of the exposure in stops
uniform vec4 _Tint = vec4(1.0);
uniform float _Contrast = 1.0;
uniform float _Saturation = 1.0;
uniform float _Vignette = 0.0;      // 0..1: how dark the corners get

out vec4 o_Color;

void main() {
    vec4 source = texture(_MainTex, v_UV);
    vec3 c = source.rgb * _Exposure * _Tint.rgb;
    c = (c - 0.5) * _Contrast + 0.5;
    float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luminance), c, _Saturation);
    vec2 fromCentre = (v_UV - 0.5) * 1.41421356;   // 1 in the corners
    c *= 1.0 - _Vignette * dot(fromCentre, fromCentre);
    o_Color = vec4(clamp(c, 0.0, 1.0), source.a);
}
