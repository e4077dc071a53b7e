// Texture: a 2D image on the GPU, shared by whoever draws with it.
//
// Textures are shared resources held as std::shared_ptr<Texture>; the GL
// object goes when the last holder lets go. Creating one needs a current
// RenderContext; without one (a run with no rendering) they give null quietly.
//
// Pixel rows are given and returned in image order (row 0 is the top), as in
// a PNG. Texture coordinates follow GL: (0,0) is the bottom-left corner,
// (1,1) the top-right; PixelToUv converts. Render textures (render_texture.h)
// are textures too and use the same conventions.
//
//   Load(path)            PNG from the content roots, cached by path while held    decodes once
//   FromFile(file)        PNG from any file (tools and tests)
//   FromPixels(w,h,data)  RGBA8 or Alpha8 pixels from memory
//   Create(w,h,format)    uninitialised; fill with Update
//   Update(x,y,w,h,data)  replaces a sub-rectangle; no allocation after the first call
//   ReadPixels(out)       the whole image back as RGBA8                             GPU sync, allocates out
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace kvx {

enum class TextureFormat {
    RGBA8,      // 4 bytes per pixel
    Alpha8,     // 1 byte per pixel; samples as (1, 1, 1, a): glyph and mask atlases
    Depth,      // depth values; made by render textures only
};

enum class FilterMode { Point = 0, Bilinear = 1 };
enum class WrapMode { Clamp = 0, Repeat = 1 };

class Texture {
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Null (and one error naming the path) when the file is missing or not an image.
    static std::shared_ptr<Texture> Load(std::string_view resourcePath);   // "Textures/Glare", no extension
    static std::shared_ptr<Texture> FromFile(const std::string& file);
    static std::shared_ptr<Texture> FromPixels(int width, int height, const uint8_t* pixels,
                                               TextureFormat format = TextureFormat::RGBA8);
    static std::shared_ptr<Texture> Create(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    // A 1 x 1 texture of one colour, made once per context: "white", "black", "grey", "normal".
    static std::shared_ptr<Texture> Builtin(std::string_view name);

    int Width() const { return width; }
    int Height() const { return height; }
    TextureFormat Format() const { return format; }
    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    FilterMode Filter() const { return filter; }
    WrapMode Wrap() const { return wrap; }
    void SetFilter(FilterMode mode);
    void SetWrap(WrapMode mode);

    // Replaces the rectangle (x, y from the top-left, w x h) with tightly packed
    // rows of the texture's format. False when the rectangle leaves the texture.
    bool Update(int x, int y, int w, int h, const uint8_t* pixels);
    // The image as RGBA8, rows from the top. Alpha8 reads back as (255,255,255,a).
    bool ReadPixels(std::vector<uint8_t>* rgba) const;

    // Texture coordinate of a pixel position measured from the top-left corner.
    glm::vec2 PixelToUv(float x, float y) const { return {x / float(width), 1.0f - y / float(height)}; }

    // Bytes of GPU storage (level 0) held by every texture alive now, and by
    // this one. Screens measure with it that pictures they load are let go.
    static size_t LiveStorageBytes();
    size_t StorageBytes() const { return storageBytes; }

    uint32_t NativeHandle() const { return handle; }   // the GL texture name; backend use only
    virtual void PrepareForSampling() {}                // render textures resolve here; backend use only

protected:
    Texture() = default;
    void Allocate(int w, int h, TextureFormat f, const uint8_t* pixelsTopFirst);   // (re)creates the storage
    void ApplySampler();
    uint32_t handle = 0;
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Clamp;
    std::string name;
    size_t storageBytes = 0;
};

// Writes RGBA8 pixels (rows from the top) to a PNG file. False on failure.
bool WritePng(const std::string& file, int width, int height, const uint8_t* rgba);
// Reads a PNG (or any stb_image format) as RGBA8, rows from the top.
bool ReadPng(const std::string& file, int* width, int* height, std::vector<uint8_t>* rgba);

} // namespace kvx
