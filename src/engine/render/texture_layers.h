// Private to the render module's .cpp files: the texture arrays a view group
// draws into. Each member camera's render texture is attached to one layer
// (its colour and depth become views of that layer), so drawing every layer
// in one pass leaves each camera's own texture holding its view, with no copy.
#pragma once

#include <cstdint>
#include <memory>

namespace kvx {

class TextureLayers {
public:
    // width x height x layers of RGBA8 colour and 24-bit depth, immutable storage; null on failure.
    static std::shared_ptr<TextureLayers> Make(int width, int height, int layers);
    ~TextureLayers();
    TextureLayers(const TextureLayers&) = delete;
    TextureLayers& operator=(const TextureLayers&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    int Layers() const { return layers; }
    uint32_t Framebuffer() const { return framebuffer; }   // every layer attached: gl_Layer picks one
    uint32_t ColorArray() const { return colorArray; }
    uint32_t DepthArray() const { return depthArray; }

private:
    TextureLayers() = default;
    int width = 0, height = 0, layers = 0;
    uint32_t framebuffer = 0, colorArray = 0, depthArray = 0;
};

} // namespace kvx
