// The screen disparity of every pixel of view 0, in pixels between
// neighbouring views: _unitsToPixels * (1 - f / z) for a point at eye
// distance z (0 on the focal plane, negative in front of it), clamped at
// +-_cutoffDisparityValueAtPx. Warm colours lie behind the screen, cool ones
// in front, grey on it; _smoothStep 0 steps the ramp at whole pixels. The
// scene's own brightness shows through a little, so shapes stay readable.
#include "Vyrascope/frame.glsl"
uniform sampler2D _texture_0;
uniform sampler2D _CameraDepthTexture;
uniform vec4 _CameraDepthParams = vec4(0.3, 1000.0, 0.0, 0.0);
uniform float _cutoffDisparityValueAtPx = 6.0;
uniform float _focalDistance = 10.0;
uniform float _unitsToPixels = 1.0;
uniform float _smoothStep = 1.0;

void main() {
    ivec2 size = FrameSize();
    ivec2 p = FramePixel(size);
    vec3 colour = texelFetch(_texture_0, p * textureSize(_texture_0, 0) / size, 0).rgb;
    float d = texelFetch(_CameraDepthTexture, p * textureSize(_CameraDepthTexture, 0) / size, 0).r;
    float n = _CameraDepthParams.x, f = _CameraDepthParams.y;
    float z = 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));
    float disparity = _unitsToPixels * (1.0 - _focalDistance / max(z, 1e-5));
    float cutoff = max(_cutoffDisparityValueAtPx, 1.0);
    float px = clamp(disparity, -cutoff, cutoff);
    if (_smoothStep < 0.5) px = clamp(floor(px + 0.5), -cutoff, cutoff);
    float t = px / cutoff;
    vec3 behind = vec3(1.0, 0.45, 0.1), front = vec3(0.1, 0.6, 1.0), on = vec3(0.5);
    vec3 ramp = t >= 0.0 ? mix(on, behind, t) : mix(on, front, -t);
    float luma = dot(colour, vec3(0.299, 0.587, 0.114));
    o_Color = vec4(ramp * (0.75 + 0.25 * luma), 1.0);
}
