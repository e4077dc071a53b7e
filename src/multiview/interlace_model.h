// The interlacing model of the square-grid panel: which view, and which texel
// of it, each output pixel of the combined frame shows. This is the CPU
// reference of the "Vyrascope/Vyrascope_Square" shaders (they compute the
// same thing in content/shaders/Vyrascope/square.glsl); tests check the GPU
// against it pixel by pixel, and the panel emulator inverts it.
//
// Pixels are counted from the frame's bottom-left, as GL counts them. For a
// frame of W x H pixels, view textures of w x h texels and the state's grid
// of gx views across and gy down (the shader's _viewsX and _viewsY, given
// back in screen order: a landscape state hands a grid with both counts above
// one over exchanged, and the model exchanges them again):
//
//   interlaced (_enableHoloRendering = 1): the panel's optics send pixel (x, y)
//     out in direction (cx, cy) = ((x - ox) mod gx, (y - oy) mod gy), with
//     (ox, oy) = the rounded _offsetX, _offsetY (canvas shift + calibration);
//     it shows view cx + cy * gx at texel (x * w / W, y * h / H) (whole-number
//     division): every view covers the whole frame, and each direction sees
//     one pixel of every gx x gy cell.
//   tiles (_enableHoloRendering = 0: ShowTiles, or a single view): the frame is
//     split into gx x gy tiles, row 0 at the bottom; tile (c, r) shows view
//     c + r * gx scaled to the tile.
//   calibration squares (_showCalibrationSquares = 1): inside five squares (the
//     centre and the four quarter points, half-side max(2, min(W, H) / 16))
//     a pixel is white when it goes out in direction (0, 0) and black otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "multiview/vyra_state.h"

namespace kvx::vyra {

// An RGBA8 picture, rows from the top (as PNG files and ReadPixels have them).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int x, int yTop) { return &rgba[(size_t(yTop) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int yTop) const { return &rgba[(size_t(yTop) * size_t(width) + size_t(x)) * 4]; }
    bool Empty() const { return width <= 0 || height <= 0; }
};

struct InterlaceLayout {
    int frameWidth = 0, frameHeight = 0;   // output pixels
    int tileWidth = 0, tileHeight = 0;     // texels of every view texture
    glm::ivec2 grid{1, 1};                 // views across and down, screen order
    glm::ivec2 offset{0, 0};               // pixels, from _offsetX, _offsetY
    bool interlaced = true;
    bool calibration = false;

    static InterlaceLayout From(const ShaderFloatParams& p, int tileWidth, int tileHeight, int frameWidth, int frameHeight);
    int ViewCount() const { return grid.x * grid.y; }
    // The direction pixel (x, y) (from the bottom-left) goes out in, as a view index.
    int DirectionOf(int x, int y) const;
};

// What one output pixel shows.
struct PixelSource {
    enum Kind { View, White, Black } kind = View;
    int view = 0;
    int texelX = 0, texelY = 0;   // from the view texture's bottom-left
};

PixelSource SourceOf(const InterlaceLayout& layout, int x, int y);

// The combined frame the shader draws, made on the CPU from the view pictures
// (one per view, each tileWidth x tileHeight; a missing one reads as white).
Image InterlaceOnCpu(const InterlaceLayout& layout, const std::vector<Image>& views);

// What the panel sends out in each direction: for every view index k, the
// pixels of the frame that go out in direction k, as a picture of their own
// (about W / gx x H / gy). A frame of exactly (w * gx) x (h * gy) pixels gives
// back each view's picture texel for texel.
std::vector<Image> EmulateDirections(const InterlaceLayout& layout, const Image& frame);

// The pictures side by side in a grid of gx columns and gy rows (row 0 at the
// bottom, as the views are numbered), with a gap of `gap` pixels of dark grey.
Image ContactSheet(const std::vector<Image>& pictures, glm::ivec2 grid, int gap = 4);

// The view textures laid out as the tiles (ShowTiles) would show them, at their own size.
Image TileMontage(const std::vector<Image>& tiles, glm::ivec2 grid);

} // namespace kvx::vyra
