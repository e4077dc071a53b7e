// Scene inputs every lit shader shares; the renderer sets them each frame.
uniform vec4 _LightDir = vec4(0.0, -1.0, 0.0, 0.0);   // xyz: the way the light travels
uniform vec4 _LightColor = vec4(1.0);
uniform vec4 _AmbientColor = vec4(0.3, 0.3, 0.3, 1.0);
uniform vec4 _FogColor = vec4(0.5, 0.5, 0.5, 1.0);
uniform vec4 _FogParams = vec4(0.0);                   // density, start, end, mode (0 off, 1 linear, 2 exp2)

vec3 Lambert(vec3 normal) {
    float ndl = max(dot(normalize(normal), -normalize(_LightDir.xyz)), 0.0);
    return _AmbientColor.rgb + _LightColor.rgb * ndl;
}

// 1: no fog, 0: all fog, at this distance from the camera.
float FogFactor(float dist) {
    if (_FogParams.w > 1.5) {
        float d = _FogParams.x * dist;
        return clamp(exp(-d * d), 0.0, 1.0);
    }
    if (_FogParams.w > 0.5) return clamp((_FogParams.z - dist) / max(_FogParams.z - _FogParams.y, 1e-4), 0.0, 1.0);
    return 1.0;
}
