in vec3 v_Direction;

uniform vec4 _SkyColor = vec4(0.16, 0.10, 0.36, 1.0);      // straight up
uniform vec4 _HorizonColor = vec4(0.85, 0.45, 0.60, 1.0);
uniform vec4 _GroundColor = vec4(0.08, 0.05, 0.14, 1.0);   // straight down
uniform float _Exponent = 0.6;                            // lower: wider horizon band

out vec4 o_Color;

void main() {
    float y = normalize(v_Direction).y;
    vec3 c = y >= 0.0 ? mix(_HorizonColor.rgb, _SkyColor.rgb, pow(y, _Exponent))
                      : mix(_HorizonColor.rgb, _GroundColor.rgb, pow(-y, _Exponent));
    o_Color = vec4(c, 1.0);
}
