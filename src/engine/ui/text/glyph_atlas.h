// GlyphAtlas: rasterised glyphs packed into 8-bit coverage pages.
//
// Each page is a square Alpha8 image (1024 px by default) packed in shelves:
// a glyph goes into the first shelf that is tall enough and not much taller,
// else a new shelf opens below the last one, else a new page opens. Pages
// are never repacked, so a glyph keeps its place for the life of the atlas.
// A glyph is found by (face, glyph index, pixel size); every size a label
// needs is rasterised once. Each glyph has a one-pixel empty border so that
// bilinear sampling never bleeds a neighbour in.
//
// The pages live in memory first; Texture(page) makes or refreshes the GPU
// texture of a page (needs a current RenderContext) by uploading only the
// rows that changed since the last call. Layout and tests need no GPU.
//
//   Find(key)             cached glyph or null                    no allocation
//   Add(key, w, h, ...)   packs a coverage bitmap                  allocates when a page opens
//   Texture(page)         GPU texture of a page, up to date        uploads dirty rows
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace kvx {

class Texture;

struct AtlasGlyph {
    int page = 0;
    int x = 0, y = 0, width = 0, height = 0;   // pixels in the page, from its top-left
    int bearingX = 0, bearingY = 0;           // bitmap's left and top from the pen on the baseline (y up)
    glm::vec2 uvMin{0}, uvMax{0};             // texture coordinates of the bitmap's top-left and bottom-right
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(int pageSize = 1024);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Keys: face id (16 bits), pixel size (16 bits), glyph index (32 bits).
    static uint64_t Key(int faceId, uint32_t glyph, int pixelSize) {
        return (uint64_t(uint16_t(faceId)) << 48) | (uint64_t(uint16_t(pixelSize)) << 32) | glyph;
    }

    const AtlasGlyph* Find(uint64_t key) const;
    // Packs a width x height coverage bitmap (rows of pitch bytes, top first).
    // An empty bitmap (a space) is stored with no pixels. Null only when the
    // bitmap is larger than a page.
    const AtlasGlyph* Add(uint64_t key, int width, int height, int pitch, const uint8_t* coverage, int bearingX,
                          int bearingY);

    int PageSize() const { return pageSize; }
    int PageCount() const { return int(pages.size()); }
    size_t GlyphCount() const { return glyphs.size(); }
    const std::vector<uint8_t>& PagePixels(int page) const { return pages[size_t(page)].pixels; }
    // The page's texture, made on first call and updated with the rows added
    // since; null with no current render context.
    std::shared_ptr<kvx::Texture> Texture(int page);

private:
    struct Shelf {
        int y, height, x;
    };
    struct Page {
        std::vector<uint8_t> pixels;
        std::vector<Shelf> shelves;
        int nextY = 0;
        int dirtyMin = 0, dirtyMax = 0;      // rows [min, max) not yet uploaded
        std::shared_ptr<kvx::Texture> texture;
        const void* context = nullptr;        // the RenderContext the texture lives in
    };
    bool Place(Page& page, int w, int h, int* x, int* y);
    int pageSize;
    std::vector<Page> pages;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs;
    std::vector<std::shared_ptr<kvx::Texture>> retired;   // pages of earlier contexts
};

} // namespace kvx
