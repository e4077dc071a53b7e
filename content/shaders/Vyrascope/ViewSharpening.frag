// Unsharp mask over the finished frame: each pixel minus _a times its four
// direct neighbours and _b times its four diagonal ones, with the weights
// added back to the pixel so that flat areas keep their colour.
in vec2 v_UV;
out vec4 o_Color;
uniform sampler2D _MainTex;
uniform float _a = 0.082;
uniform float _b = 0.03;

void main() {
    ivec2 size = textureSize(_MainTex, 0);
    ivec2 p = clamp(ivec2(floor(v_UV * vec2(size))), ivec2(0), size - 1);
    ivec2 hi = size - 1;
    vec4 c = texelFetch(_MainTex, p, 0);
    vec4 direct = texelFetch(_MainTex, clamp(p + ivec2(1, 0), ivec2(0), hi), 0) +
                  texelFetch(_MainTex, clamp(p + ivec2(-1, 0), ivec2(0), hi), 0) +
                  texelFetch(_MainTex, clamp(p + ivec2(0, 1), ivec2(0), hi), 0) +
                  texelFetch(_MainTex, clamp(p + ivec2(0, -1), ivec2(0), hi), 0);
    vec4 diagonal = texelFetch(_MainTex, clamp(p + ivec2(1, 1), ivec2(0), hi), 0) +
                    texelFetch(_MainTex, clamp(p + ivec2(-1, 1), ivec2(0), hi), 0) +
                    texelFetch(_MainTex, clamp(p + ivec2(1, -1), ivec2(0), hi), 0) +
                    texelFetch(_MainTex, clamp(p + ivec2(-1, -1), ivec2(0), hi), 0);
    vec3 sharp = c.rgb * (1.0 + 4.0 * _a + 4.0 * _b) - _a * direct.rgb - _b * diagonal.rgb;
    o_Color = vec4(clamp(sharp, 0.0, 1.0), 1.0);
}
