// Bloom's passes over a full-screen quad (blit.vert); one define picks the pass.
// PREFILTER: the bright part of the image, at half size. DOWNSAMPLE: the next
// halving. UPSAMPLE: a smaller level spread and added (additive blending) onto
// the larger one. COMPOSITE: the image plus the glow.
in vec2 v_UV;

uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize = vec4(1.0);   // 1/width, 1/height, width, height of _MainTex

out vec4 o_Color;

// The mean of four bilinear taps at +-spread texels: 16 texels for the price of 4.
vec3 Box4(sampler2D tex, vec2 uv, vec2 texel, float spread) {
    vec4 d = texel.xyxy * vec4(-1.0, -1.0, 1.0, 1.0) * spread;
    return (texture(tex, uv + d.xy).rgb + texture(tex, uv + d.zy).rgb +
            texture(tex, uv + d.xw).rgb + texture(tex, uv + d.zw).rgb) * 0.25;
}

#ifdef PREFILTER
uniform vec4 _Threshold;   // x, y: where the ramp starts and ends (threshold -+ knee)

// Keeps the colour of what is brighter than the threshold, with a smooth ramp across the
// knee: the image is 8 bits, so white keeps nearly all of itself rather than what lies above.
vec3 Bright(vec3 c) {
    float brightness = max(c.r, max(c.g, c.b));
    float w = clamp((brightness - _Threshold.x) / max(_Threshold.y - _Threshold.x, 1e-4), 0.0, 1.0);
    return c * (w * w * (3.0 - 2.0 * w));
}

void main() { o_Color = vec4(Bright(Box4(_MainTex, v_UV, _MainTex_TexelSize.xy, 1.0)), 1.0); }
#endif

#ifdef DOWNSAMPLE
void main() { o_Color = vec4(Box4(_MainTex, v_UV, _MainTex_TexelSize.xy, 1.0), 1.0); }
#endif

#ifdef UPSAMPLE
uniform float _Radius = 1.0;   // spread in texels of the smaller level

void main() { o_Color = vec4(Box4(_MainTex, v_UV, _MainTex_TexelSize.xy, _Radius), 1.0); }
#endif

#ifdef COMPOSITE
uniform sampler2D _BloomTex;
uniform vec4 _BloomTex_TexelSize = vec4(1.0);
uniform vec4 _BloomColor = vec4(1.0);   // rgb: tint times intensity

void main() {
    vec4 c = texture(_MainTex, v_UV);
    vec3 glow = Box4(_BloomTex, v_UV, _BloomTex_TexelSize.xy, 0.5);
    o_Color = vec4(c.rgb + glow * _BloomColor.rgb, c.a);
}
#endif
