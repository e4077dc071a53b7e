/*
 * Decodes and encodes images through stb. Both decoders ask for four channels and hand the
 * resulting buffer to Take, which reports failure or copies and frees it; EncodePng collects its
 * output through Append. The stb functions are compiled here as static, so they stay private to
 * this file.
 */
#include "engine/core/image_codec.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>

namespace kvx {

namespace {
// Takes ownership of pixels, so callers must not use the buffer afterwards. On failure rgba keeps
// its old contents.
bool Take(stbi_uc* pixels, int w, int h, std::vector<uint8_t>* rgba, std::string* error) {
    if (!pixels) {
        if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
        return false;
    }
    // Widening before multiplying keeps the byte count from overflowing int.
    rgba->assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

// Write callback for stb; context is the png vector that EncodePng passed in.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool DecodeImage(const uint8_t* bytes, size_t size, int* width, int* height, std::vector<uint8_t>* rgba,
                 std::string* error) {
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (size > size_t(INT_MAX)) {
        if (error) *error = "the file is too large";
        return false;
    }
    int n = 0;
    // The 4 forces RGBA output; n receives the file's own channel count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), width, height, &n, 4);
    return Take(pixels, *width, *height, rgba, error);
}

bool ReadImageFile(const std::string& file, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error) {
    int n = 0;
    stbi_uc* pixels = stbi_load(file.c_str(), width, height, &n, 4);
    return Take(pixels, *width, *height, rgba, error);
}

bool EncodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>* png) {
    // The last argument is the row stride in bytes, so rows must be packed without padding.
    return stbi_write_png_to_func(Append, png, width, height, 4, rgba, width * 4) != 0;
}

bool WritePngFile(const std::string& file, int width, int height, const uint8_t* rgba) {
    return stbi_write_png(file.c_str(), width, height, 4, rgba, width * 4) != 0;
}

} // namespace kvx
