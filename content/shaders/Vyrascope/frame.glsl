// What every full-screen pass of the kit reads and writes, and the pixel of
// the frame being drawn, counted from the bottom-left of the
// target (the quad covers the whole viewport), and the frame's size: one over
// the step of the texture coordinate from one pixel to the next.
in vec2 v_UV;
out vec4 o_Color;

ivec2 FrameSize() {
    return ivec2(floor(1.0 / abs(vec2(dFdx(v_UV.x), dFdy(v_UV.y))) + 0.5));
}

ivec2 FramePixel(ivec2 size) {
    return clamp(ivec2(floor(v_UV * vec2(size))), ivec2(0), size - 1);
}
