// Red/cyan anaglyph: red from view 0 (the left eye's), green and blue from view 1.
#include "Vyrascope/frame.glsl"
uniform sampler2D _texture_0;
uniform sampler2D _texture_1;

void main() {
    ivec2 size = FrameSize();
    ivec2 p = FramePixel(size);
    vec4 left = texelFetch(_texture_0, p * textureSize(_texture_0, 0) / size, 0);
    vec4 right = texelFetch(_texture_1, p * textureSize(_texture_1, 0) / size, 0);
    o_Color = vec4(left.r, right.g, right.b, 1.0);
}
