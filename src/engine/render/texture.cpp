/*
 * Creates 2D textures in GL, replaces parts of them and reads them back. The factory functions
 * meet in MakeTexture, which refuses to work without a context and calls Allocate; Allocate sets
 * the size fields, the byte count, the GL storage and the sampler state together. Callers hand
 * over and receive rows from the top while GL stores them from the bottom, so both uploads and
 * ReadPixels flip them. Uploads share one scratch buffer, and two maps remember loaded and
 * built-in textures by name.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/image_codec.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/gl_internal.h"

namespace kvx {

namespace {

// Holds weak references, so the cache never keeps a texture alive. An entry whose texture has gone
// stays in the map until Load overwrites it or the map is cleared.
std::unordered_map<std::string, std::weak_ptr<Texture>>& LoadCache() {
    static auto* cache = new std::unordered_map<std::string, std::weak_ptr<Texture>>();   // process lifetime
    return *cache;
}
// Strong references, unlike the load cache: a built-in stays alive until ClearTextureBuiltins,
// even when nobody else holds it.
std::unordered_map<std::string, std::shared_ptr<Texture>>& Builtins() {
    static auto* builtins = new std::unordered_map<std::string, std::shared_ptr<Texture>>();
    return *builtins;
}
// One buffer serves both Allocate and Update. That works because GL copies client pixels before
// the upload call returns, so nothing refers to the buffer afterwards. The contents beyond the
// current upload are leftovers from earlier ones.
std::vector<uint8_t>& Scratch() {
    static auto* scratch = new std::vector<uint8_t>();   // grows to the largest update, then stays
    return *scratch;
}

size_t& LiveBytes() {
    static size_t bytes = 0;
    return bytes;
}

// Depth counts as 4 bytes, the same as RGBA8, in the storage totals.
int BytesPerPixel(TextureFormat f) { return f == TextureFormat::RGBA8 ? 4 : f == TextureFormat::Alpha8 ? 1 : 4; }

// Makes the protected constructor and Allocate reachable, so that make_shared can build a texture
// and MakeTexture can fill it.
class PlainTexture final : public Texture {
public:
    PlainTexture() = default;
    using Texture::Allocate;
};

std::shared_ptr<Texture> MakeTexture(int w, int h, TextureFormat f, const uint8_t* pixels) {
    if (!gl::HasContext()) return nullptr;   // headless without rendering: nothing to draw with
    if (w <= 0 || h <= 0) {
        Log::Error(Str("render: texture size ", w, "x", h, " is not positive"));
        return nullptr;
    }
    auto t = std::make_shared<PlainTexture>();
    t->Allocate(w, h, f, pixels);
    return t;
}

} // namespace

namespace gl {
// The weak pointer spares a string lookup on repeated calls. Once the built-ins are cleared and
// the last holder is gone, lock fails and a new white texture is made. Without a context the
// result is null. The caller gets a borrowed pointer, not ownership.
const Texture* WhiteTexture() {
    static std::weak_ptr<Texture> cached;   // the builtins map owns it
    if (auto t = cached.lock()) return t.get();
    auto t = Texture::Builtin("white");
    cached = t;
    return t.get();
}
// Textures still held elsewhere survive this, but a later Load of the same path then decodes again
// and gives a second object.
void ClearTextureBuiltins() {
    Builtins().clear();
    LoadCache().clear();
}
} // namespace gl

// The byte count drops whether or not a context exists. The GL delete is skipped without one,
// since GL calls need a current context.
Texture::~Texture() {
    LiveBytes() -= storageBytes;
    if (handle && gl::HasContext()) glDeleteTextures(1, &handle);
}

size_t Texture::LiveStorageBytes() { return LiveBytes(); }

void Texture::Allocate(int w, int h, TextureFormat f, const uint8_t* pixelsTopFirst) {
    width = w;
    height = h;
    format = f;
    // Taking off the old size first keeps the total right when the storage is created again; on
    // the first call it is 0. A 256 x 256 RGBA8 texture adds 262144 bytes, the same texture as
    // Alpha8 65536.
    LiveBytes() -= storageBytes;
    storageBytes = size_t(w) * size_t(h) * size_t(BytesPerPixel(f));
    LiveBytes() += storageBytes;
    if (!handle) glGenTextures(1, &handle);
    glBindTexture(GL_TEXTURE_2D, handle);
    const size_t row = size_t(w) * BytesPerPixel(f);
    const uint8_t* data = nullptr;
    if (pixelsTopFirst) {
        // GL's row 0 is the bottom one.
        auto& s = Scratch();
        if (s.size() < row * h) s.resize(row * h);
        // With h = 4, image row 0 lands in buffer row 3 and image row 3 in buffer row 0.
        for (int y = 0; y < h; ++y) std::memcpy(s.data() + size_t(h - 1 - y) * row, pixelsTopFirst + size_t(y) * row, row);
        data = s.data();
    }
    switch (f) {
    case TextureFormat::RGBA8:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        break;
    case TextureFormat::Alpha8: {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, data);
        // The single stored channel is red. The swizzle makes shaders see white with that value as
        // alpha, so Alpha8 can be drawn by the same shader code as a white RGBA8 image.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        break;
    }
    case TextureFormat::Depth:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        break;
    }
    ApplySampler();
}

// Only level 0 is ever uploaded, so the minifying filter must be one without mipmaps; GL's default
// expects them and would leave the texture incomplete. Allocate ends with this call for that
// reason. Before there is a handle, the modes just wait in the fields.
void Texture::ApplySampler() {
    if (!handle) return;
    glBindTexture(GL_TEXTURE_2D, handle);
    const GLint f = filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    const GLint w = wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
}

void Texture::SetFilter(FilterMode mode) {
    if (filter == mode) return;
    filter = mode;
    ApplySampler();
}

void Texture::SetWrap(WrapMode mode) {
    if (wrap == mode) return;
    wrap = mode;
    ApplySampler();
}

std::shared_ptr<Texture> Texture::FromPixels(int w, int h, const uint8_t* pixels, TextureFormat f) {
    if (f == TextureFormat::Depth) {
        Log::Error("render: depth textures come from render textures only");
        return nullptr;
    }
    return MakeTexture(w, h, f, pixels);
}

std::shared_ptr<Texture> Texture::Create(int w, int h, TextureFormat f) {
    if (f == TextureFormat::Depth) {
        Log::Error("render: depth textures come from render textures only");
        return nullptr;
    }
    return MakeTexture(w, h, f, nullptr);
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& file) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!ReadPng(file, &w, &h, &rgba)) {
        Log::Error(Str("render: cannot read the image ", file));
        return nullptr;
    }
    auto t = MakeTexture(w, h, TextureFormat::RGBA8, rgba.data());
    if (t) t->SetName(file);
    return t;
}

// The context check comes first, so a run without rendering reads no files. Callers of one path
// share one object while it is held, so a SetFilter or SetWrap by one of them shows for all.
// Failures are not cached: the next call tries again.
std::shared_ptr<Texture> Texture::Load(std::string_view resourcePath) {
    if (!gl::HasContext()) return nullptr;
    std::string key(resourcePath);
    auto& cache = LoadCache();
    if (auto it = cache.find(key); it != cache.end())
        if (auto t = it->second.lock()) return t;
    std::vector<unsigned char> bytes;
    std::string file;
    if (!Resources::LoadBytes(resourcePath, &bytes, {".png", ".jpg"}, &file)) return nullptr;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    std::string why;
    if (!DecodeImage(bytes.data(), bytes.size(), &w, &h, &pixels, &why)) {
        Log::Error(Str("render: ", file, " is not an image: ", why));
        return nullptr;
    }
    auto t = MakeTexture(w, h, TextureFormat::RGBA8, pixels.data());
    if (!t) return nullptr;
    t->SetName(key);
    cache[key] = t;
    return t;
}

// Starts from opaque white and changes only the channels that differ: "grey" becomes (128, 128,
// 128, 255) and "normal" (128, 128, 255, 255), a vector pointing straight out along z. Unknown
// names warn on each call.
std::shared_ptr<Texture> Texture::Builtin(std::string_view name) {
    auto& b = Builtins();
    std::string key(name);
    if (auto it = b.find(key); it != b.end()) return it->second;
    uint8_t px[4] = {255, 255, 255, 255};
    if (name == "black") px[0] = px[1] = px[2] = 0;
    else if (name == "grey") px[0] = px[1] = px[2] = 128;
    else if (name == "normal") px[0] = px[1] = 128;
    else if (name != "white") {
        Log::Warning(Str("render: no built-in texture '", name, "'"));
        return nullptr;
    }
    auto t = MakeTexture(1, 1, TextureFormat::RGBA8, px);
    if (!t) return nullptr;
    t->SetName(key);
    b[key] = t;
    return t;
}

bool Texture::Update(int x, int y, int w, int h, const uint8_t* pixels) {
    if (!handle || format == TextureFormat::Depth || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width ||
        y + h > height)
        return false;
    const size_t row = size_t(w) * BytesPerPixel(format);
    auto& s = Scratch();
    if (s.size() < row * h) s.resize(row * h);
    for (int r = 0; r < h; ++r) std::memcpy(s.data() + size_t(h - 1 - r) * row, pixels + size_t(r) * row, row);
    glBindTexture(GL_TEXTURE_2D, handle);
    // GL measures the offset from the bottom. In a texture 10 high, y = 2 and h = 3 give 5, so GL
    // rows 5 to 7 are replaced, which are image rows 2 to 4.
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, height - y - h, w, h, format == TextureFormat::RGBA8 ? GL_RGBA : GL_RED,
                    GL_UNSIGNED_BYTE, s.data());
    return true;
}

// Reads into a bottom-first buffer, widens it to RGBA8 where the format differs, then flips it
// into the output. On failure the output is left as it was.
bool Texture::ReadPixels(std::vector<uint8_t>* rgba) const {
    if (!handle || !gl::HasContext()) return false;
    // Must run before the read, so that a derived texture can bring its contents up to date; the
    // cast is needed because the hook is not const.
    const_cast<Texture*>(this)->PrepareForSampling();
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> flipped(row * height);
    if (format == TextureFormat::Depth) {
        std::vector<float> d(size_t(width) * height);
        glBindTexture(GL_TEXTURE_2D, handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        for (size_t i = 0; i < d.size(); ++i) {
            // Clamps, then rounds to nearest: a depth of 0.5 gives 127.5 + 0.5, so 128.
            uint8_t v = uint8_t(std::min(1.0f, std::max(0.0f, d[i])) * 255.0f + 0.5f);
            flipped[i * 4 + 0] = flipped[i * 4 + 1] = flipped[i * 4 + 2] = v;
            flipped[i * 4 + 3] = 255;
        }
    } else if (format == TextureFormat::Alpha8) {
        std::vector<uint8_t> a(size_t(width) * height);
        glBindTexture(GL_TEXTURE_2D, handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, a.data());   // swizzles apply to sampling only
        for (size_t i = 0; i < a.size(); ++i) {
            flipped[i * 4 + 0] = flipped[i * 4 + 1] = flipped[i * 4 + 2] = 255;
            flipped[i * 4 + 3] = a[i];
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    }
    rgba->resize(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba->data() + size_t(y) * row, flipped.data() + size_t(height - 1 - y) * row, row);
    return true;
}

bool WritePng(const std::string& file, int width, int height, const uint8_t* rgba) {
    if (!WritePngFile(file, width, height, rgba)) {
        Log::Error(Str("render: cannot write ", file));
        return false;
    }
    return true;
}

// Logs nothing itself, unlike WritePng; the caller reports the failure, as FromFile does.
bool ReadPng(const std::string& file, int* width, int* height, std::vector<uint8_t>* rgba) {
    return ReadImageFile(file, width, height, rgba);
}

} // namespace kvx
