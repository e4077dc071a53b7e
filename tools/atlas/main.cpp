// kvx_atlas: draws every sprite of the game from shapes into one sheet.
//
//   kvx_atlas --out <generated content dir> [--cell 128] [--preview file.png]
//
// Writes <out>/Sprites/Atlas.png (RGBA, straight alpha) and Atlas.json:
//   {"texture": "Sprites/Atlas",
//    "sprites": {"diamond": [x, y, w, h], ...},      pixels from the top-left
//    "pivots":  {"diamond": [0.5, 0.135], ...}}      fractions from the bottom-left
// Aliases share their sprite's rect. --preview also writes the sheet over a
// dark background, the way the game shows it, to look at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "shapes.h"

namespace {

constexpr int kPad = 4;          // transparent pixels between cells: bilinear sampling never bleeds
constexpr int kColumns = 8;
// The middle of an inline sprite's cell sits at the middle of a capital letter:
// DejaVu's caps are 0.73 em tall and labels draw inline sprites 1.15 em high,
// so (0.575 - 0.365) / 1.15 of the cell hangs below the baseline.
constexpr float kInlinePivotY = 0.183f;

int Usage() {
    std::fprintf(stderr, "usage: kvx_atlas --out DIR [--cell PIXELS] [--preview FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kvx::atlas;
    std::string out, preview;
    int cell = 128;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--preview" && i + 1 < argc) preview = argv[++i];
        else if (a == "--cell" && i + 1 < argc) cell = std::atoi(argv[++i]);
        else return Usage();
    }
    if (out.empty() || cell < 16 || cell > 1024) return Usage();

    const std::vector<SpriteDef> sprites = AllSprites();
    const int rows = int((sprites.size() + kColumns - 1) / kColumns);
    const int stride = cell + kPad;
    const int width = kColumns * stride + kPad, height = rows * stride + kPad;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    nlohmann::json rects = nlohmann::json::object(), pivots = nlohmann::json::object();

    for (size_t i = 0; i < sprites.size(); ++i) {
        Painter painter(cell);
        sprites[i].draw(painter);
        const int ox = kPad + int(i % kColumns) * stride, oy = kPad + int(i / kColumns) * stride;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const vec4 c = painter.Pixels()[size_t(y) * size_t(cell) + size_t(x)];
                const float a = glm::clamp(c.a, 0.0f, 1.0f);
                // Premultiplied to straight alpha, as PNG stores it.
                const glm::vec3 rgb = a > 0 ? glm::clamp(glm::vec3(c) / a, 0.0f, 1.0f) : glm::vec3(0);
                uint8_t* p = &rgba[(size_t(oy + y) * size_t(width) + size_t(ox + x)) * 4];
                p[0] = uint8_t(std::lround(rgb.r * 255));
                p[1] = uint8_t(std::lround(rgb.g * 255));
                p[2] = uint8_t(std::lround(rgb.b * 255));
                p[3] = uint8_t(std::lround(a * 255));
            }
        rects[sprites[i].name] = {ox, oy, cell, cell};
        pivots[sprites[i].name] = {0.5f, sprites[i].inlineSprite ? kInlinePivotY : 0.5f};
    }
    for (const auto& [alias, name] : SpriteAliases()) {
        if (!rects.contains(name)) {
            std::fprintf(stderr, "kvx_atlas: alias %s names no sprite %s\n", alias, name);
            return 1;
        }
        rects[alias] = rects[name];
        pivots[alias] = pivots[name];
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path(out) / "Sprites";
    fs::create_directories(dir, ec);
    const std::string png = (dir / "Atlas.png").string();
    if (!stbi_write_png(png.c_str(), width, height, 4, rgba.data(), width * 4)) {
        std::fprintf(stderr, "kvx_atlas: cannot write %s\n", png.c_str());
        return 1;
    }
    const nlohmann::json sheet = {{"texture", "Sprites/Atlas"}, {"sprites", rects}, {"pivots", pivots}};
    std::ofstream json(dir / "Atlas.json");
    json << sheet.dump(1) << "\n";
    if (!json) {
        std::fprintf(stderr, "kvx_atlas: cannot write %s\n", (dir / "Atlas.json").string().c_str());
        return 1;
    }

    if (!preview.empty()) {
        std::vector<uint8_t> shown(rgba.size());
        const glm::vec3 bg{0.06f, 0.05f, 0.12f};
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const float a = float(rgba[i + 3]) / 255.0f;
            for (int k = 0; k < 3; ++k)
                shown[i + size_t(k)] = uint8_t(std::lround((float(rgba[i + size_t(k)]) / 255.0f * a + bg[k] * (1 - a)) * 255));
            shown[i + 3] = 255;
        }
        stbi_write_png(preview.c_str(), width, height, 4, shown.data(), width * 4);
    }
    return 0;
}
