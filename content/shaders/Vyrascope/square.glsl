// The square-grid interlacer; the file that includes it defines MAX_VIEWS (4
// or 16) and includes frame.glsl first. The model, and its CPU reference, is
// in src/multiview/interlace_model.h: keep the two in step.

uniform float _width = 2560.0;
uniform float _height = 1440.0;
uniform float _viewResX = 320.0;
uniform float _viewResY = 360.0;
uniform float _viewsX = 8.0;
uniform float _viewsY = 4.0;
uniform float _offsetX = 0.0;
uniform float _offsetY = 0.0;
uniform float _adaptFOVx = 0.0;
uniform float _adaptFOVy = 0.0;
uniform float _orientation = 0.0;
uniform float _showCalibrationSquares = 0.0;
uniform float _enableSwizzledRendering = 1.0;
uniform float _enableHoloRendering = 1.0;
uniform float _enableSuperSampling = 0.0;
uniform float _separateTiles = 1.0;

uniform sampler2D _texture_0;
uniform sampler2D _texture_1;
uniform sampler2D _texture_2;
uniform sampler2D _texture_3;
#if MAX_VIEWS > 4
uniform sampler2D _texture_4;
uniform sampler2D _texture_5;
uniform sampler2D _texture_6;
uniform sampler2D _texture_7;
uniform sampler2D _texture_8;
uniform sampler2D _texture_9;
uniform sampler2D _texture_10;
uniform sampler2D _texture_11;
uniform sampler2D _texture_12;
uniform sampler2D _texture_13;
uniform sampler2D _texture_14;
uniform sampler2D _texture_15;
#endif

vec4 FetchView(int view, ivec2 texel) {
    if (view == 0) return texelFetch(_texture_0, texel, 0);
    if (view == 1) return texelFetch(_texture_1, texel, 0);
    if (view == 2) return texelFetch(_texture_2, texel, 0);
    if (view == 3) return texelFetch(_texture_3, texel, 0);
#if MAX_VIEWS > 4
    if (view == 4) return texelFetch(_texture_4, texel, 0);
    if (view == 5) return texelFetch(_texture_5, texel, 0);
    if (view == 6) return texelFetch(_texture_6, texel, 0);
    if (view == 7) return texelFetch(_texture_7, texel, 0);
    if (view == 8) return texelFetch(_texture_8, texel, 0);
    if (view == 9) return texelFetch(_texture_9, texel, 0);
    if (view == 10) return texelFetch(_texture_10, texel, 0);
    if (view == 11) return texelFetch(_texture_11, texel, 0);
    if (view == 12) return texelFetch(_texture_12, texel, 0);
    if (view == 13) return texelFetch(_texture_13, texel, 0);
    if (view == 14) return texelFetch(_texture_14, texel, 0);
    if (view == 15) return texelFetch(_texture_15, texel, 0);
#endif
    return vec4(1.0);
}

void main() {
    ivec2 size = FrameSize();
    ivec2 p = FramePixel(size);
    ivec2 grid = max(ivec2(floor(vec2(_viewsX, _viewsY) + 0.5)), ivec2(1));
    // A landscape state hands a grid of more than one view both ways over exchanged.
    if (_orientation > 0.5 && grid.x > 1 && grid.y > 1) grid = grid.yx;
    ivec2 offset = ivec2(floor(vec2(_offsetX, _offsetY) + 0.5));
    ivec2 cell = (p - offset + grid * 1048576) % grid;   // kept positive: % of a negative is undefined
    int direction = cell.x + cell.y * grid.x;
    ivec2 tile = textureSize(_texture_0, 0);

    if (_showCalibrationSquares > 0.5) {
        int hs = max(2, min(size.x, size.y) / 16);
        ivec2 centres[5] = ivec2[5](size / 2, size / 4, ivec2(3 * size.x / 4, size.y / 4), ivec2(size.x / 4, 3 * size.y / 4),
                                   3 * size / 4);
        for (int i = 0; i < 5; ++i) {
            ivec2 d = abs(p - centres[i]);
            if (d.x < hs && d.y < hs) {
                o_Color = direction == 0 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
                return;
            }
        }
    }
    if (_enableHoloRendering > 0.5) {
        o_Color = FetchView(direction, p * tile / size);
        return;
    }
    // Tiles: grid.x x grid.y of them, row 0 at the bottom, each view scaled to its tile.
    ivec2 t = p * grid * tile / size;
    ivec2 cr = t / tile;
    o_Color = FetchView(cr.x + cr.y * grid.x, t - cr * tile);
}
