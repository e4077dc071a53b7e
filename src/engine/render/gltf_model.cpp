/*
 * Turns glTF 2.x files, text or binary, into engine meshes, materials, textures and a node tree,
 * and builds scene objects from them. Load and LoadFile read the bytes and pass them to
 * FromMemory, which parses them with tinygltf behind file callbacks tied to the model's folder and
 * then runs Builder over the result. Builder converts materials, meshes and nodes in that order,
 * because each step refers by index to what the one before produced. Instantiate walks the
 * finished nodes from the roots and hands the model's own meshes and materials to the renderers.
 * ModelInstance does the load and the build when it wakes.
 */
#include "engine/render/gltf_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

// tinygltf's images are decoded by the engine's image codec; tinygltf's own
// stb includes and its image writer are off.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif
#include <tiny_gltf.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/core/image_codec.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_context.h"

namespace kvx {

namespace {

// Files a model may read besides itself: inside its own folder only.
struct FsGuard {
    std::string baseDir;   // empty: nothing outside the file
};

// Decides by the text of the path alone. With baseDir "models/ship", "models/ship/tex/a.png"
// passes, while "models/shipyard/a.png" fails because the prefix includes the slash.
bool Inside(const std::string& path, const FsGuard& g) {
    if (g.baseDir.empty()) return false;
    const std::string prefix = g.baseDir + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = path.substr(prefix.size());
    if (rest.empty() || rest[0] == '/' || rest.find('\\') != std::string::npos) return false;
    // Compares whole path components, so "tex/../../a.png" is refused but a file named "a..b.png"
    // is allowed.
    for (const auto& part : std::filesystem::path(rest))
        if (part == "..") return false;
    return true;
}

// The path is tested before the disk is touched, so a refused path looks like a missing file to
// the loader.
bool GuardedExists(const std::string& path, void* user) {
    return Inside(path, *static_cast<FsGuard*>(user)) && std::filesystem::is_regular_file(path);
}

std::string GuardedExpand(const std::string& path, void*) { return path; }   // no ~ or $VAR expansion

bool GuardedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!Inside(path, *static_cast<FsGuard*>(user))) {
        if (err) *err += "refusing to read " + path + " (outside the model's folder)\n";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (err) *err += "cannot open " + path + "\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool GuardedWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "models are read only\n";
    return false;
}

// Takes the place of tinygltf's own decoder. The fields set at the end describe four 8-bit
// channels per pixel, which is the layout TextureFor insists on before it makes a texture.
bool DecodeGltfImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    int w = 0, h = 0;
    std::string why;
    if (size < 0 || !DecodeImage(bytes, size_t(size), &w, &h, &image->image, &why)) {
        if (err) *err += "image " + std::to_string(index) + " is not a PNG or JPEG: " + why + "\n";
        return false;
    }
    image->width = w;
    image->height = h;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    return true;
}

// The weak pointer lets a model die with its last user. The context is kept for comparison because
// a model's GL objects belong to the context they were made in.
struct CacheEntry {
    std::weak_ptr<GltfModel> model;
    const RenderContext* context = nullptr;
};
std::unordered_map<std::string, CacheEntry>& ModelCache() {
    static std::unordered_map<std::string, CacheEntry> c;
    return c;
}

// A binary glTF starts with these four bytes; anything else is parsed as JSON text. The size test
// comes first so that a shorter file is not read past its end.
bool IsGlb(const std::vector<unsigned char>& b) { return b.size() >= 4 && std::memcmp(b.data(), "glTF", 4) == 0; }

} // namespace

// Reads one parsed tinygltf model into engine meshes and materials, checking
// every index and byte range before it is used.
struct GltfModel::Builder {
    // Both are references: the parsed model must outlive the builder, and out is filled step by
    // step, so after a failure it holds a partial model that the caller has to drop.
    const tinygltf::Model& src;
    GltfModel& out;
    std::string error;

    // Keeps the first message, which is nearest the cause, and returns false so that a check can
    // end with "return Fail(...)".
    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // The bytes of one element of an accessor, and its layout.
    struct View {
        // Points into src's buffer data and owns nothing, so a View is good only while the parsed
        // model lives.
        const unsigned char* base = nullptr;
        size_t stride = 0;
        size_t count = 0;
        int componentType = 0;
        int components = 0;
        bool normalized = false;
    };

    // Follows accessor, buffer view and buffer in turn, checking each index before it is used. The
    // View is written only after the last check, so on failure it keeps its earlier contents.
    bool Access(int accessorIndex, View* v, const char* what) {
        if (accessorIndex < 0 || size_t(accessorIndex) >= src.accessors.size())
            return Fail(Str(what, ": accessor ", accessorIndex, " does not exist"));
        const tinygltf::Accessor& a = src.accessors[size_t(accessorIndex)];
        if (a.sparse.isSparse) return Fail(Str(what, ": sparse accessors are not supported"));
        if (a.bufferView < 0 || size_t(a.bufferView) >= src.bufferViews.size())
            return Fail(Str(what, ": accessor ", accessorIndex, " has no buffer view"));
        const tinygltf::BufferView& bv = src.bufferViews[size_t(a.bufferView)];
        if (bv.buffer < 0 || size_t(bv.buffer) >= src.buffers.size())
            return Fail(Str(what, ": buffer view ", a.bufferView, " names no buffer"));
        const tinygltf::Buffer& buf = src.buffers[size_t(bv.buffer)];
        const int compSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        const int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        if (compSize <= 0 || comps <= 0) return Fail(Str(what, ": accessor ", accessorIndex, " has an unknown type"));
        const size_t elem = size_t(compSize) * size_t(comps);
        // A byteStride of zero means tightly packed elements, so the step is then the element
        // size: 12 bytes for three floats.
        const size_t stride = bv.byteStride ? bv.byteStride : elem;
        if (stride < elem) return Fail(Str(what, ": accessor ", accessorIndex, " has a stride smaller than its element"));
        const size_t start = bv.byteOffset + a.byteOffset;
        // The last element needs no padding after it: three 12-byte elements at stride 16 need 16
        // * 2 + 12 = 44 bytes, not 48. The test below compares the view with its buffer, then the
        // accessor with its view, since a.byteOffset counts from the view's start.
        const size_t need = a.count == 0 ? 0 : stride * (a.count - 1) + elem;
        if (bv.byteOffset + bv.byteLength > buf.data.size() || a.byteOffset + need > bv.byteLength)
            return Fail(Str(what, ": accessor ", accessorIndex, " reads past the end of its buffer"));
        v->base = buf.data.data() + start;
        v->stride = stride;
        v->count = a.count;
        v->componentType = a.componentType;
        v->components = comps;
        v->normalized = a.normalized;
        return true;
    }

    // Component c of element i as a float (normalised integers scaled to 0..1 or -1..1).
    static float Read(const View& v, size_t i, int c) {
        const unsigned char* p = v.base + v.stride * i;
        switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            // Copied with memcpy because the bytes in a buffer need not be aligned for a float,
            // and a pointer cast would be undefined behaviour.
            std::memcpy(&f, p + 4 * c, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return v.normalized ? float(p[c]) / 255.0f : float(p[c]);
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            float f = float(int8_t(p[c]));
            // Signed bytes reach one step further below zero than above: -128 / 127 is about
            // -1.008, so it is clamped to -1. The 16-bit case below does the same with 32767.
            return v.normalized ? std::max(f / 127.0f, -1.0f) : f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, p + 2 * c, 2);
            return v.normalized ? float(s) / 65535.0f : float(s);
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t s;
            std::memcpy(&s, p + 2 * c, 2);
            return v.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t u;
            std::memcpy(&u, p + 4 * c, 4);
            return float(u);
        }
        default: return 0.0f;
        }
    }

    // Indices are read as integers and not through Read, since a float holds whole numbers exactly
    // only up to 16777216.
    static uint32_t ReadIndex(const View& v, size_t i) {
        const unsigned char* p = v.base + v.stride * i;
        switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, p, 2);
            return s;
        }
        // Taken as 32-bit unsigned; AddPrimitive lets no type but the three unsigned ones get this
        // far.
        default: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        }
    }

    // Null means that the material goes without a texture; it does not fail the model. Only an
    // image that cannot be used is logged, as a material without a texture arrives here with an
    // index of -1.
    std::shared_ptr<Texture> TextureFor(int textureIndex) {
        if (textureIndex < 0 || size_t(textureIndex) >= src.textures.size()) return nullptr;
        const tinygltf::Texture& t = src.textures[size_t(textureIndex)];
        if (t.source < 0 || size_t(t.source) >= src.images.size()) return nullptr;
        const tinygltf::Image& img = src.images[size_t(t.source)];
        // The pixel data must match the stated size exactly, because FromPixels gets only a
        // pointer and the dimensions: a 2 x 2 image must hold 2 * 2 * 4 = 16 bytes.
        if (img.width <= 0 || img.height <= 0 || img.component != 4 || img.bits != 8 ||
            img.image.size() != size_t(img.width) * size_t(img.height) * 4) {
            Log::Warning(Str("render: ", out.name, ": image ", t.source, " could not be read; the material draws untextured"));
            return nullptr;
        }
        auto tex = Texture::FromPixels(img.width, img.height, img.image.data(), TextureFormat::RGBA8);
        if (!tex) return nullptr;
        tex->SetName(Str(out.name, "/", img.name.empty() ? Str("image", t.source) : img.name));
        if (t.sampler >= 0 && size_t(t.sampler) < src.samplers.size()) {
            const tinygltf::Sampler& s = src.samplers[size_t(t.sampler)];
            // Other magnification filters leave the texture's filter as it was created.
            if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) tex->SetFilter(FilterMode::Point);
            // The horizontal mode sets the wrap for the whole texture, and any mode but clamp,
            // mirrored repeat included, becomes Repeat.
            tex->SetWrap(s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE ? WrapMode::Clamp : WrapMode::Repeat);
        } else {
            tex->SetWrap(WrapMode::Repeat);   // glTF's default sampler repeats
        }
        out.textures.push_back(tex);
        return tex;
    }

    std::shared_ptr<Material> MaterialFor(const tinygltf::Material& m) {
        // Only "BLEND" selects the transparent shader; other alpha modes, "MASK" among them, use
        // the opaque one.
        const bool blend = m.alphaMode == "BLEND";
        auto mat = Material::Make(blend ? "Kovalux/Transparent" : "Kovalux/World");
        mat->SetName(Str(out.name, "/", m.name.empty() ? std::string("material") : m.name));
        const auto& f = m.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4) mat->SetColor("_Color", Color(float(f[0]), float(f[1]), float(f[2]), float(f[3])));
        if (auto tex = TextureFor(m.pbrMetallicRoughness.baseColorTexture.index)) mat->SetTexture("_MainTex", tex);
        if (m.extras.IsObject()) {
            // Extras whose names start with an underscore become shader properties: "_Glow": 2 is
            // set as a float, and "_Tint": [1, 0.5, 0] as the colour (1, 0.5, 0, 1). They are
            // applied last, so an extra named "_Color" comes after the base colour factor.
            for (const std::string& key : m.extras.Keys()) {
                if (key.empty() || key[0] != '_') continue;
                const tinygltf::Value& v = m.extras.Get(key);
                if (v.IsNumber()) {
                    mat->SetFloat(key, float(v.GetNumberAsDouble()));
                } else if (v.IsArray() && (v.ArrayLen() == 3 || v.ArrayLen() == 4)) {
                    // Alpha starts at 1 for three-element arrays. An element that is not a number
                    // counts as 0.
                    float c[4] = {0, 0, 0, 1};
                    for (int i = 0; i < int(v.ArrayLen()); ++i)
                        c[i] = v.Get(i).IsNumber() ? float(v.Get(i).GetNumberAsDouble()) : 0.0f;
                    mat->SetColor(key, Color(c[0], c[1], c[2], c[3]));
                } else {
                    Log::Warning(Str("render: ", out.name, ": material '", m.name, "' extra ", key,
                                     " is neither a number nor a colour; skipped"));
                }
            }
        }
        return mat;
    }

    // One primitive appended to the mesh data; false on a broken primitive.
    // Long on purpose: each attribute checked and copied where it is read, so
    // that every broken-primitive message sits beside its check.
    bool AddPrimitive(const tinygltf::Primitive& p, size_t meshIndex, std::vector<Vertex>& verts, std::vector<uint32_t>& idx) {
        const std::string what = Str("mesh ", meshIndex);
        auto pos = p.attributes.find("POSITION");
        if (pos == p.attributes.end()) return Fail(what + ": a primitive has no POSITION");
        View vp;
        if (!Access(pos->second, &vp, what.c_str())) return false;
        if (vp.components != 3) return Fail(what + ": POSITION is not a 3-vector");
        View vn, vt, vc;
        bool hasNormal = false, hasUv = false, hasColor = false;
        if (auto it = p.attributes.find("NORMAL"); it != p.attributes.end()) {
            if (!Access(it->second, &vn, what.c_str())) return false;
            // An accessor that cannot be read fails the model, but a readable one with the wrong
            // shape or count is treated as absent. The same goes for the texture coordinates and
            // colours below.
            hasNormal = vn.components == 3 && vn.count == vp.count;
        }
        if (auto it = p.attributes.find("TEXCOORD_0"); it != p.attributes.end()) {
            if (!Access(it->second, &vt, what.c_str())) return false;
            hasUv = vt.components == 2 && vt.count == vp.count;
        }
        if (auto it = p.attributes.find("COLOR_0"); it != p.attributes.end()) {
            if (!Access(it->second, &vc, what.c_str())) return false;
            hasColor = (vc.components == 3 || vc.components == 4) && vc.count == vp.count;
        }
        std::vector<uint32_t> local;
        if (p.indices >= 0) {
            View vi;
            if (!Access(p.indices, &vi, what.c_str())) return false;
            if (vi.components != 1 || (vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                       vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                       vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                return Fail(what + ": indices are not unsigned integers");
            local.resize(vi.count);
            for (size_t i = 0; i < vi.count; ++i) {
                local[i] = ReadIndex(vi, i);
                // Checked once here, so the triangle code below can hand these values to vertexAt
                // without testing them again.
                if (local[i] >= vp.count) return Fail(Str(what, ": index ", local[i], " past its ", vp.count, " vertices"));
            }
        } else {
            // Without an index accessor the vertices are used in order, 0 to count - 1, so that
            // both cases share the code below.
            local.resize(vp.count);
            for (size_t i = 0; i < vp.count; ++i) local[i] = uint32_t(i);
        }
        // Triangles from the primitive's mode.
        std::vector<uint32_t> tris;
        const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            tris = std::move(local);
            // Drops one or two left-over indices that make no full triangle: 8 become 6.
            tris.resize(tris.size() - tris.size() % 3);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            // Every second triangle has its first two corners swapped, or its winding would face
            // the other way: 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3). Fewer than three indices
            // give no triangle.
            for (size_t i = 2; i < local.size(); ++i) {
                if (i % 2 == 0) tris.insert(tris.end(), {local[i - 2], local[i - 1], local[i]});
                else tris.insert(tris.end(), {local[i - 1], local[i - 2], local[i]});
            }
        } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
            // All triangles share the first corner: 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
            for (size_t i = 2; i < local.size(); ++i) tris.insert(tris.end(), {local[0], local[i - 1], local[i]});
        } else {
            Log::Warning(Str("render: ", out.name, ": ", what, " has points or lines; they are not drawn"));
            // Still a success: nothing was appended, and Build leaves out a primitive that added
            // no indices.
            return true;
        }

        // Builds one engine vertex from the separate attribute streams. Attributes the primitive
        // lacks keep the defaults of Vertex.
        auto vertexAt = [&](uint32_t i) {
            Vertex x;
            x.position = {Read(vp, i, 0), Read(vp, i, 1), Read(vp, i, 2)};
            if (hasNormal) x.normal = {Read(vn, i, 0), Read(vn, i, 1), Read(vn, i, 2)};
            // glTF puts v = 0 at the top of the image, so v is flipped: 0.25 becomes 0.75.
            if (hasUv) x.uv = {Read(vt, i, 0), 1.0f - Read(vt, i, 1)};
            if (hasColor) x.color = {Read(vc, i, 0), Read(vc, i, 1), Read(vc, i, 2), vc.components == 4 ? Read(vc, i, 3) : 1.0f};
            return x;
        };
        // All primitives of a mesh share one vertex array, so their indices are shifted by what is
        // already there: after 24 earlier vertices, index 0 becomes 24.
        const uint32_t base = uint32_t(verts.size());
        if (hasNormal) {
            for (size_t i = 0; i < vp.count; ++i) verts.push_back(vertexAt(uint32_t(i)));
            for (uint32_t t : tris) idx.push_back(base + t);
        } else {
            // glTF asks for flat shading without normals: one vertex per corner.
            for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                // Corners cannot be shared here, as each triangle needs its own normal: a quad of
                // 4 vertices and 2 triangles becomes 6 vertices.
                Vertex a = vertexAt(tris[t]), b = vertexAt(tris[t + 1]), c = vertexAt(tris[t + 2]);
                glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
                const float len = glm::length(n);
                // A triangle with almost no area has no usable direction; dividing by its length
                // could give NaN, so it gets an upward normal.
                n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
                a.normal = b.normal = c.normal = n;
                const uint32_t k = uint32_t(verts.size());
                verts.insert(verts.end(), {a, b, c});
                idx.insert(idx.end(), {k, k + 1, k + 2});
            }
        }
        return true;
    }

    // Fills out from src and stops at the first error. The positions in out.materials, out.meshes
    // and out.nodes match those in the file, which is what lets glTF indices be used on them
    // directly.
    bool Build() {
        for (const tinygltf::Material& m : src.materials) out.materials.push_back(MaterialFor(m));
        // One default material for the whole model, made when the first primitive without a valid
        // material turns up.
        std::shared_ptr<Material> plain;
        for (size_t mi = 0; mi < src.meshes.size(); ++mi) {
            const tinygltf::Mesh& m = src.meshes[mi];
            std::vector<Vertex> verts;
            std::vector<uint32_t> idx;
            std::vector<SubMesh> subs;
            std::vector<std::shared_ptr<Material>> mats;
            for (const tinygltf::Primitive& p : m.primitives) {
                // The index count before and after AddPrimitive marks the primitive's range: going
                // from 36 to 42 gives a submesh that starts at 36 with 6 indices.
                const uint32_t start = uint32_t(idx.size());
                if (!AddPrimitive(p, mi, verts, idx)) return false;
                // Skipped before either list grows, so that subs and mats stay in step: entry i of
                // one belongs to entry i of the other.
                if (idx.size() == start) continue;
                subs.push_back({start, uint32_t(idx.size()) - start});
                if (p.material >= 0 && size_t(p.material) < out.materials.size()) {
                    mats.push_back(out.materials[size_t(p.material)]);
                } else {
                    if (!plain) {
                        plain = Material::Make("Kovalux/World");
                        plain->SetName(out.name + "/default");
                    }
                    mats.push_back(plain);
                }
            }
            auto mesh = Mesh::Make();
            mesh->SetName(Str(out.name, "/", m.name.empty() ? Str("mesh", mi) : m.name));
            // A mesh with nothing to draw is still added, with one empty submesh. Leaving it out
            // would shift every later mesh index that nodes refer to.
            if (subs.empty()) mesh->SetData({}, {}, {SubMesh{}});
            else mesh->SetData(std::move(verts), std::move(idx), std::move(subs));
            out.meshes.push_back(mesh);
            out.meshMaterials.push_back(std::move(mats));
        }
        for (size_t ni = 0; ni < src.nodes.size(); ++ni) {
            const tinygltf::Node& n = src.nodes[ni];
            GltfNode g;
            g.name = n.name.empty() ? Str("node", ni) : n.name;
            if (n.mesh >= 0) {
                if (size_t(n.mesh) >= out.meshes.size()) return Fail(Str("node ", ni, ": mesh ", n.mesh, " does not exist"));
                g.mesh = n.mesh;
            }
            // A node carries either a full matrix or separate parts. The matrix is split into
            // scale, rotation and translation, and any skew or perspective found is dropped,
            // because GltfNode is filled with those three alone.
            if (n.matrix.size() == 16) {
                glm::mat4 m;
                for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = float(n.matrix[size_t(i)]);   // column-major, like glm
                glm::vec3 skew;
                glm::vec4 persp;
                if (!glm::decompose(m, g.scale, g.rotation, g.translation, skew, persp))
                    return Fail(Str("node ", ni, ": its matrix is not a transform"));
            } else {
                if (n.translation.size() == 3) g.translation = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
                // glTF stores a quaternion as x, y, z, w, while glm's constructor takes w first,
                // hence the order 3, 0, 1, 2.
                if (n.rotation.size() == 4)
                    g.rotation = glm::normalize(glm::quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2])));
                if (n.scale.size() == 3) g.scale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
            }
            for (int c : n.children) {
                // A child may come later in the file than its parent, so it is tested against
                // src.nodes; out.nodes is still growing.
                if (c < 0 || size_t(c) >= src.nodes.size() || size_t(c) == ni)
                    return Fail(Str("node ", ni, ": child ", c, " does not exist"));
                g.children.push_back(c);
            }
            out.nodes.push_back(std::move(g));
        }
        // A node may have one parent only; more (or a cycle) would build forever.
        std::vector<int> parents(out.nodes.size(), 0);
        for (const GltfNode& g : out.nodes)
            for (int c : g.children)
                if (++parents[size_t(c)] > 1) return Fail(Str("node ", c, " has more than one parent"));
        // A file that names no default scene uses its first one.
        int sceneIndex = src.defaultScene >= 0 ? src.defaultScene : 0;
        if (!src.scenes.empty() && size_t(sceneIndex) < src.scenes.size()) {
            for (int r : src.scenes[size_t(sceneIndex)].nodes) {
                // A listed root must have no parent. As no node has more than one, a walk down
                // from such roots cannot enter a cycle, whose nodes all have their parent inside
                // it.
                if (r < 0 || size_t(r) >= out.nodes.size() || parents[size_t(r)] != 0)
                    return Fail(Str("scene ", sceneIndex, ": root ", r, " is not a root node"));
                out.roots.push_back(r);
            }
        } else {
            // Without a usable scene, every node that has no parent becomes a root.
            for (size_t i = 0; i < out.nodes.size(); ++i)
                if (parents[i] == 0) out.roots.push_back(int(i));
        }
        // Two nodes that name each other as child, in a file without scenes, end up here: both
        // have a parent, so no root was found.
        if (out.roots.empty() && !out.nodes.empty()) return Fail("every node has a parent (a cycle)");
        return true;
    }
};

std::shared_ptr<GltfModel> GltfModel::FromMemory(const std::vector<unsigned char>& bytes, const std::string& name,
                                                 const std::string& baseDir) {
    // Building creates textures, meshes and materials, so a context must be current before any
    // work is done.
    if (!RenderContext::Current()) {
        Log::Warning(Str("render: model ", name, " needs a render context"));
        return nullptr;
    }
    tinygltf::TinyGLTF loader;
    // The callbacks get the address of this local, which works because all parsing ends before the
    // function returns. An empty baseDir makes Inside refuse every external file.
    FsGuard guard{baseDir};
    tinygltf::FsCallbacks fs{};
    fs.FileExists = &GuardedExists;
    fs.ExpandFilePath = &GuardedExpand;
    fs.ReadWholeFile = &GuardedRead;
    fs.WriteWholeFile = &GuardedWrite;
    fs.user_data = &guard;
    loader.SetFsCallbacks(fs);
    loader.SetImageLoader(&DecodeGltfImage, nullptr);
    tinygltf::Model parsed;
    std::string err, warn;
    bool ok = false;
    // Exceptions from the parser or its callbacks become an ordinary failed load, so callers only
    // have to test for null.
    try {
        if (bytes.empty()) err = "the file is empty";
        else if (IsGlb(bytes))
            ok = loader.LoadBinaryFromMemory(&parsed, &err, &warn, bytes.data(), unsigned(bytes.size()), baseDir);
        else
            ok = loader.LoadASCIIFromString(&parsed, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                            unsigned(bytes.size()), baseDir);
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    // Shortens the parser's error text to one log line: "a\nb\n" becomes "a (and more)".
    auto firstLine = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        const size_t nl = s.find('\n');
        return nl == std::string::npos ? s : s.substr(0, nl) + " (and more)";
    };
    if (!ok) {
        Log::Warning(Str("render: model ", name, " is not a readable glTF 2.0 file: ",
                         err.empty() ? std::string("no reason given") : firstLine(err)));
        return nullptr;
    }
    // rfind at position 0 tests the start only: "2.0" and "2.1" pass, "1.0" and an empty version
    // do not.
    if (parsed.asset.version.rfind("2.", 0) != 0) {
        Log::Warning(Str("render: model ", name, ": asset version ", parsed.asset.version, " is not glTF 2.x"));
        return nullptr;
    }
    std::shared_ptr<GltfModel> model(new GltfModel());
    model->name = name;
    Builder b{parsed, *model, {}};
    if (!b.Build()) {
        Log::Warning(Str("render: model ", name, ": ", b.error));
        // The half-filled model is released here, so a caller gets a complete model or null.
        return nullptr;
    }
    return model;
}

// Reads any file by its path and bypasses the cache, so each call gives a new model.
std::shared_ptr<GltfModel> GltfModel::LoadFile(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        Log::Warning(Str("render: model ", file, " cannot be opened"));
        return nullptr;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::filesystem::path p(file);
    std::string dir = p.parent_path().string();
    // A bare "ship.glb" has no parent path. It becomes ".", since an empty folder would make
    // Inside refuse the buffers and images beside the file.
    if (dir.empty()) dir = ".";
    return FromMemory(bytes, file, dir);
}

std::shared_ptr<GltfModel> GltfModel::Load(std::string_view resourcePath) {
    const std::string key(resourcePath);
    const RenderContext* current = RenderContext::Current();
    auto& cache = ModelCache();
    // A hit needs the same context and a model that somebody still holds; otherwise the file is
    // loaded again and the entry replaced.
    if (auto it = cache.find(key); it != cache.end() && it->second.context == current)
        if (auto m = it->second.model.lock()) return m;
    if (std::string why = Resources::CheckPath(resourcePath); !why.empty()) {
        Log::Warning(Str("render: model ", resourcePath, ": ", why));
        return nullptr;
    }
    auto file = Resources::Resolve(resourcePath, {".gltf", ".glb"});
    if (!file) {
        Log::Warning(Str("render: model ", resourcePath, " not found (.gltf or .glb under the content roots)"));
        return nullptr;
    }
    // If the file cannot be opened, bytes stays empty and FromMemory reports an empty file.
    std::ifstream f(*file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string dir = std::filesystem::path(*file).parent_path().string();
    auto model = FromMemory(bytes, key, dir);
    // Only a success is stored, so a failed load is tried again on the next call.
    if (model) cache[key] = {model, current};
    return model;
}

// Drops weak references only: models in use live on, but the next Load of the same path reads the
// file again.
void GltfModel::ClearCache() { ModelCache().clear(); }

// Counts each mesh once, however many nodes use it, and includes the corners that flat shading
// duplicated.
size_t GltfModel::VertexCount() const {
    size_t n = 0;
    for (const auto& m : meshes) n += m->Vertices().size();
    return n;
}

// Creates the object for one node, then its children beneath it, so the node's local transform can
// be set unchanged. The indices are used unchecked, relying on the tests in Builder::Build.
SceneObject* GltfModel::BuildNode(int index, SceneObject* parent, const std::shared_ptr<Material>& materialOverride,
                                  int depth) const {
    const GltfNode& n = nodes[size_t(index)];
    SceneObject* o = parent->CreateChild(n.name);
    Transform* t = o->GetTransform();
    t->SetLocalPosition(n.translation);
    t->SetLocalRotation(n.rotation);
    t->SetLocalScale(n.scale);
    if (n.mesh >= 0) {
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(meshes[size_t(n.mesh)]);
        // An override takes the place of the model's list, which holds one material per submesh in
        // submesh order.
        if (materialOverride) r->SetSharedMaterial(materialOverride);
        else r->SetSharedMaterials(meshMaterials[size_t(n.mesh)]);
    }
    // Bounds the recursion: roots are at depth 0, and a node at depth 256 is still created but its
    // children are not.
    if (depth < 256)
        for (int c : n.children) BuildNode(c, o, materialOverride, depth + 1);
    return o;
}

// Puts all of the model's root nodes under one new object and returns that, so the caller has a
// single object to move or destroy. A parent with an owner takes precedence over the scene
// argument.
SceneObject* GltfModel::Instantiate(Transform* parent, Scene* scene, const std::shared_ptr<Material>& materialOverride) const {
    SceneObject* root = nullptr;
    std::string rootName = name;
    // The object is named after the file without folder or extension: "models/ship.v2.glb" gives
    // "ship.v2". A dot in first place is kept, since cutting there would leave an empty name.
    if (auto slash = rootName.find_last_of('/'); slash != std::string::npos) rootName = rootName.substr(slash + 1);
    if (auto dot = rootName.find_last_of('.'); dot != std::string::npos && dot > 0) rootName = rootName.substr(0, dot);
    if (parent && parent->Owner()) {
        root = parent->Owner()->CreateChild(rootName);
    } else {
        // The active scene is the fallback; with no world or no active scene there is nowhere to
        // put the object.
        if (!scene)
            if (World* w = World::TryGet()) scene = w->ActiveScene();
        if (!scene) {
            Log::Warning(Str("render: model ", name, ": no scene to instantiate it in"));
            return nullptr;
        }
        root = scene->CreateObject(rootName);
    }
    for (int r : roots) BuildNode(r, root, materialOverride, 0);
    return root;
}

// ModelInstance ----------------------------------------------------------------------------

void ModelInstance::RegisterType(TypeBuilder<ModelInstance>& t) {
    t.Field("model", &ModelInstance::model);
    t.Field("material", &ModelInstance::material);
}

// Null until Awake has built the copy, and it stays null if the model could not be loaded.
SceneObject* ModelInstance::Instance() const { return instance.Get(); }

void ModelInstance::Awake() {
    // An existing instance ends the call too, so waking again does not add a second copy.
    if (model.empty() || instance.Get()) return;
    // Held in a member because the cache has only a weak reference: while this component holds the
    // model, other instances of the same path can share it.
    loaded = GltfModel::Load(model);
    if (!loaded) return;   // the loader said why
    std::shared_ptr<Material> over;
    // If this gives null, Instantiate falls back to the model's own materials.
    if (!material.empty()) over = Material::Load(material);
    // Needs no scene, as the copy becomes a child of this component's object.
    instance = loaded->Instantiate(GetTransform(), nullptr, over);
}

} // namespace kvx
