#include "engine/ui/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

#include "engine/render/render_context.h"
#include "engine/render/texture.h"

namespace kvx {

namespace {
constexpr int kBorder = 1;   // empty pixels around each glyph
}

GlyphAtlas::GlyphAtlas(int size) : pageSize(std::max(16, size)) {}
GlyphAtlas::~GlyphAtlas() = default;

const AtlasGlyph* GlyphAtlas::Find(uint64_t key) const {
    auto it = glyphs.find(key);
    return it == glyphs.end() ? nullptr : &it->second;
}

bool GlyphAtlas::Place(Page& page, int w, int h, int* x, int* y) {
    // A shelf up to a third taller than the glyph takes it; more wastes the page.
    Shelf* best = nullptr;
    for (Shelf& s : page.shelves) {
        if (s.height < h || s.height > h + h / 3 + 2 || s.x + w > pageSize) continue;
        if (!best || s.height < best->height) best = &s;
    }
    if (!best) {
        if (page.nextY + h > pageSize) return false;
        page.shelves.push_back({page.nextY, h, 0});
        page.nextY += h;
        best = &page.shelves.back();
    }
    *x = best->x;
    *y = best->y;
    best->x += w;
    return true;
}

const AtlasGlyph* GlyphAtlas::Add(uint64_t key, int width, int height, int pitch, const uint8_t* coverage,
                                  int bearingX, int bearingY) {
    auto existing = glyphs.find(key);
    if (existing != glyphs.end()) return &existing->second;
    AtlasGlyph g;
    g.bearingX = bearingX;
    g.bearingY = bearingY;
    if (width > 0 && height > 0) {
        const int w = width + 2 * kBorder, h = height + 2 * kBorder;
        if (w > pageSize || h > pageSize) return nullptr;
        int x = 0, y = 0;
        int pageIndex = -1;
        for (size_t i = 0; i < pages.size(); ++i) {
            if (Place(pages[i], w, h, &x, &y)) {
                pageIndex = int(i);
                break;
            }
        }
        if (pageIndex < 0) {
            pages.emplace_back();
            pages.back().pixels.assign(size_t(pageSize) * size_t(pageSize), 0);
            pageIndex = int(pages.size()) - 1;
            Place(pages.back(), w, h, &x, &y);
        }
        Page& page = pages[size_t(pageIndex)];
        for (int row = 0; row < height; ++row)
            std::memcpy(&page.pixels[size_t(y + kBorder + row) * size_t(pageSize) + size_t(x + kBorder)],
                        coverage + size_t(row) * size_t(pitch), size_t(width));
        if (page.dirtyMin == page.dirtyMax) {
            page.dirtyMin = y;
            page.dirtyMax = y + h;
        } else {
            page.dirtyMin = std::min(page.dirtyMin, y);
            page.dirtyMax = std::max(page.dirtyMax, y + h);
        }
        g.page = pageIndex;
        g.x = x + kBorder;
        g.y = y + kBorder;
        g.width = width;
        g.height = height;
        const float inv = 1.0f / float(pageSize);
        // GL texture space: v = 1 at the top row.
        g.uvMin = {float(g.x) * inv, 1.0f - float(g.y) * inv};
        g.uvMax = {float(g.x + width) * inv, 1.0f - float(g.y + height) * inv};
    }
    return &glyphs.emplace(key, g).first->second;
}

std::shared_ptr<Texture> GlyphAtlas::Texture(int pageIndex) {
    if (pageIndex < 0 || size_t(pageIndex) >= pages.size()) return nullptr;
    Page& page = pages[size_t(pageIndex)];
    // Textures belong to the context they were made in; a new context gets new
    // ones. The old one is kept, not deleted: deleting it now would free its GL
    // name in the new context, where that name may be someone else's texture.
    RenderContext* context = RenderContext::Current();
    if (!context) return nullptr;
    if (page.texture && page.context != context) retired.push_back(std::move(page.texture));
    if (!page.texture) {
        page.texture = kvx::Texture::FromPixels(pageSize, pageSize, page.pixels.data(), TextureFormat::Alpha8);
        if (!page.texture) return nullptr;
        page.texture->SetName("GlyphAtlas");
        page.context = context;
        page.dirtyMin = page.dirtyMax = 0;
    } else if (page.dirtyMax > page.dirtyMin) {
        // Whole rows are contiguous in memory, so the band uploads with no copy.
        page.texture->Update(0, page.dirtyMin, pageSize, page.dirtyMax - page.dirtyMin,
                             &page.pixels[size_t(page.dirtyMin) * size_t(pageSize)]);
        page.dirtyMin = page.dirtyMax = 0;
    }
    return page.texture;
}

} // namespace kvx
