// Image files in and out: PNG and JPEG decoded to RGBA8, RGBA8 encoded as
// PNG. Pixel rows run from the top. The one place that compiles stb_image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// Decodes a PNG or JPEG held in memory; false with error set when it is neither.
bool DecodeImage(const uint8_t* bytes, size_t size, int* width, int* height, std::vector<uint8_t>* rgba,
                 std::string* error = nullptr);
bool ReadImageFile(const std::string& file, int* width, int* height, std::vector<uint8_t>* rgba,
                   std::string* error = nullptr);

// Encodes width x height RGBA8 pixels as PNG into memory; appends to png.
bool EncodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>* png);
// Writes a PNG file; false when it cannot be written (nothing is logged).
bool WritePngFile(const std::string& file, int width, int height, const uint8_t* rgba);

} // namespace kvx
