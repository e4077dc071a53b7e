/*
 * Computes on the CPU which view and texel each output pixel shows, and performs the reverse split
 * of a frame into directions. From turns shader parameters into a layout, SourceOf answers for one
 * pixel using DirectionOf, and InterlaceOnCpu applies that to a whole frame. EmulateDirections
 * undoes the interlacing with the same modular arithmetic. Pixel coordinates count from the bottom
 * while image rows are stored from the top, so rows are flipped at each image access in these two.
 */
#include "multiview/interlace_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvx::vyra {

namespace {

// The % operator keeps the sign of a: -1 % 4 is -1, but a cell index must be 3. b must be
// positive.
int FloorMod(int a, int b) {
    const int m = a % b;
    return m < 0 ? m + b : m;
}

} // namespace

InterlaceLayout InterlaceLayout::From(const ShaderFloatParams& p, int tileWidth, int tileHeight, int frameWidth, int frameHeight) {
    InterlaceLayout l;
    // Sizes and grid counts are kept at one or more because they are used as divisors later.
    l.frameWidth = std::max(1, frameWidth);
    l.frameHeight = std::max(1, frameHeight);
    l.tileWidth = std::max(1, tileWidth);
    l.tileHeight = std::max(1, tileHeight);
    l.grid = {std::max(1, int(std::lround(p._viewsX))), std::max(1, int(std::lround(p._viewsY)))};
    // Views of 4 by 2 become a 2 by 4 grid; a single row or column, such as 4 by 1, is not
    // exchanged.
    if (p._orientation > 0.5f && l.grid.x > 1 && l.grid.y > 1) std::swap(l.grid.x, l.grid.y);
    l.offset = {int(std::lround(p._offsetX)), int(std::lround(p._offsetY))};
    l.interlaced = p._enableHoloRendering > 0.5f;
    l.calibration = p._showCalibrationSquares > 0.5f;
    return l;
}

int InterlaceLayout::DirectionOf(int x, int y) const {
    // With a 4 by 2 grid and offset (1, 0), pixel (0, 3) has cx = 3 and cy = 1, so its direction
    // is 3 + 1 * 4 = 7.
    const int cx = FloorMod(x - offset.x, grid.x), cy = FloorMod(y - offset.y, grid.y);
    return cx + cy * grid.x;
}

PixelSource SourceOf(const InterlaceLayout& l, int x, int y) {
    PixelSource s;
    const int W = l.frameWidth, H = l.frameHeight;
    // Tested first, so the squares cover both interlaced and tiled frames.
    if (l.calibration) {
        // For 1920 x 1080 this is 1080 / 16 = 67; the strict comparison below makes each square
        // 133 pixels wide.
        const int hs = std::max(2, std::min(W, H) / 16);
        const int cxs[5] = {W / 2, W / 4, 3 * W / 4, W / 4, 3 * W / 4};
        const int cys[5] = {H / 2, H / 4, H / 4, 3 * H / 4, 3 * H / 4};
        for (int i = 0; i < 5; ++i)
            if (std::abs(x - cxs[i]) < hs && std::abs(y - cys[i]) < hs) {
                s.kind = l.DirectionOf(x, y) == 0 ? PixelSource::White : PixelSource::Black;
                return s;
            }
    }
    if (l.interlaced) {
        s.view = l.DirectionOf(x, y);
        // The product is taken in 64 bits to avoid overflow, and x < W keeps the result below
        // tileWidth.
        s.texelX = int(int64_t(x) * l.tileWidth / W);
        s.texelY = int(int64_t(y) * l.tileHeight / H);
        return s;
    }
    // Maps the pixel into the full montage, then splits off the tile. With W = 960, four tiles
    // across and tileWidth 480, x = 500 gives tx = 1000: column 2, texel 40.
    const int64_t tx = int64_t(x) * l.grid.x * l.tileWidth / W;
    const int64_t ty = int64_t(y) * l.grid.y * l.tileHeight / H;
    const int c = int(tx / l.tileWidth), r = int(ty / l.tileHeight);
    s.view = c + r * l.grid.x;
    s.texelX = int(tx - int64_t(c) * l.tileWidth);
    s.texelY = int(ty - int64_t(r) * l.tileHeight);
    return s;
}

Image InterlaceOnCpu(const InterlaceLayout& l, const std::vector<Image>& views) {
    Image out(l.frameWidth, l.frameHeight);
    for (int y = 0; y < l.frameHeight; ++y)
        for (int x = 0; x < l.frameWidth; ++x) {
            uint8_t* o = out.At(x, l.frameHeight - 1 - y);
            const PixelSource s = SourceOf(l, x, y);
            if (s.kind != PixelSource::View) {
                const uint8_t v = s.kind == PixelSource::White ? 255 : 0;
                o[0] = o[1] = o[2] = v;
                o[3] = 255;
                continue;
            }
            const Image* img = size_t(s.view) < views.size() ? &views[size_t(s.view)] : nullptr;
            if (!img || img->Empty() || s.texelX >= img->width || s.texelY >= img->height) {
                std::memset(o, 255, 4);
                continue;
            }
            std::memcpy(o, img->At(s.texelX, img->height - 1 - s.texelY), 4);
        }
    return out;
}

std::vector<Image> EmulateDirections(const InterlaceLayout& l, const Image& frame) {
    std::vector<Image> views;
    const int gx = l.grid.x, gy = l.grid.y;
    views.reserve(size_t(gx * gy));
    for (int cy = 0; cy < gy; ++cy)
        for (int cx = 0; cx < gx; ++cx) {
            // First frame pixel that goes out in this direction. With gx = 4, offset 2 and cx = 3,
            // x0 is 1, and (1 - 2) mod 4 is 3 again.
            const int x0 = FloorMod(cx + l.offset.x, gx), y0 = FloorMod(cy + l.offset.y, gy);
            // Rounds up to count a partial last cell: width 10, x0 = 1 and gx = 4 give 3 pixels,
            // at 1, 5 and 9.
            const int w = frame.width > x0 ? (frame.width - x0 + gx - 1) / gx : 0;
            const int h = frame.height > y0 ? (frame.height - y0 + gy - 1) / gy : 0;
            Image v(w, h);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const int x = x0 + i * gx, y = y0 + j * gy;
                    std::memcpy(v.At(i, h - 1 - j), frame.At(x, frame.height - 1 - y), 4);
                }
            views.push_back(std::move(v));
        }
    return views;
}

Image ContactSheet(const std::vector<Image>& pictures, glm::ivec2 grid, int gap) {
    grid = glm::max(grid, glm::ivec2(1));
    int cw = 1, ch = 1;
    for (const Image& p : pictures) {
        cw = std::max(cw, p.width);
        ch = std::max(ch, p.height);
    }
    // Cells take the largest picture's size, and gaps also run around the edge: three 100-pixel
    // columns with gap 4 make 316.
    Image sheet(grid.x * cw + (grid.x + 1) * gap, grid.y * ch + (grid.y + 1) * gap);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 40;
        sheet.rgba[i + 3] = 255;
    }
    // Pictures beyond the grid's capacity are left out; unfilled cells stay grey.
    for (size_t k = 0; k < pictures.size() && k < size_t(grid.x * grid.y); ++k) {
        const Image& p = pictures[k];
        const int c = int(k) % grid.x, r = int(k) / grid.x;
        const int left = gap + c * (cw + gap);
        const int top = sheet.height - (gap + r * (ch + gap)) - p.height;   // row 0 at the bottom
        for (int y = 0; y < p.height; ++y) std::memcpy(sheet.At(left, top + y), p.At(0, y), size_t(p.width) * 4);
    }
    return sheet;
}

Image TileMontage(const std::vector<Image>& tiles, glm::ivec2 grid) { return ContactSheet(tiles, grid, 0); }

} // namespace kvx::vyra
