// View 0 passed through, scaled to the frame.
#include "Vyrascope/frame.glsl"
uniform sampler2D _texture_0;

void main() {
    ivec2 size = FrameSize();
    o_Color = texelFetch(_texture_0, FramePixel(size) * textureSize(_texture_0, 0) / size, 0);
}
