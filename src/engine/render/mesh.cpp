/*
 * Builds the engine's procedural shapes and keeps mesh data in step with its GPU copy. Each shape
 * function fills vertex and index lists, then goes through Finish, which corrects triangle winding
 * and hands the lists to SetData. SetData and MarkChanged only touch CPU memory: they adjust the
 * sub-meshes, recompute the bounds and set the dirty flag. Bind does the GPU side, creating the
 * buffers on first use and uploading while the flag is set, so it needs a current GL context.
 * Named primitives are shared through one cache, which holds its meshes until ClearMeshCache.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/gl_internal.h"

namespace kvx {

namespace {

constexpr float kPi = 3.14159265358979f;

// The map is allocated once and never deleted, so no mesh destructor runs from it during static
// destruction. Its references end only when ClearMeshCache empties it.
std::unordered_map<std::string, std::shared_ptr<Mesh>>& PrimitiveCache() {
    static auto* cache = new std::unordered_map<std::string, std::shared_ptr<Mesh>>();   // process lifetime
    return *cache;
}

// Builders write triangles in any order; this turns every one to face the way
// its vertex normals point (counter-clockwise around the outward normal).
void FixWinding(const std::vector<Vertex>& v, std::vector<uint32_t>& idx) {
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const Vertex& a = v[idx[i]];
        const Vertex& b = v[idx[i + 1]];
        const Vertex& c = v[idx[i + 2]];
        glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        // The cross product gives the side the triangle faces, and a negative dot with the summed
        // vertex normals means it faces inwards, so two corners swap. For a Plane cell the first
        // triangle's cross product points to -Y while its normals are +Y, so it is flipped. A
        // zero-area triangle gives 0 and stays as it is. Normals must therefore be right before
        // this runs.
        if (glm::dot(n, a.normal + b.normal + c.normal) < 0.0f) std::swap(idx[i + 1], idx[i + 2]);
    }
}

std::shared_ptr<Mesh> Finish(std::vector<Vertex> v, std::vector<uint32_t> idx, const char* name) {
    // Must come before the moves below, which empty both lists.
    FixWinding(v, idx);
    auto m = Mesh::Make();
    m->SetName(name);
    m->SetData(std::move(v), std::move(idx));
    return m;
}

// The corners go round the quad's edge, and the split runs along a-c. Either direction round will
// do, because FixWinding later turns each triangle by itself.
void AddQuadIndices(std::vector<uint32_t>& idx, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    idx.insert(idx.end(), {a, b, c, a, c, d});
}

// One face of a box: a grid over the face at `positions` along each of its axes.
void AddBoxFace(std::vector<Vertex>& v, std::vector<uint32_t>& idx, const glm::vec3& n, const glm::vec3& up,
                const glm::vec3& half, const std::vector<float>& tu, const std::vector<float>& tv, float bevel) {
    // The second face axis, perpendicular to both inputs. For n = +X and up = +Y it is -Z.
    const glm::vec3 u = glm::cross(up, n);
    const uint32_t base = uint32_t(v.size());
    const glm::vec3 inner = half - glm::vec3(bevel);
    // The axes are unit vectors along x, y or z, so abs(axis) * half picks out one half size. With
    // half = (1, 2, 3) and n = +X, up = +Y: su = 3, sv = 2, sn = 1.
    const glm::vec3 hu = glm::abs(u) * half, hv = glm::abs(up) * half, hn = glm::abs(n) * half;
    const float su = glm::length(hu), sv = glm::length(hv), sn = glm::length(hn);
    for (size_t j = 0; j < tv.size(); ++j) {
        for (size_t i = 0; i < tu.size(); ++i) {
            glm::vec3 q = n * sn + u * (tu[i] * su) + up * (tv[j] * sv);
            Vertex x;
            if (bevel > 0.0f) {
                // Rounds the box by taking the nearest point of the smaller inner box and stepping
                // `bevel` out from it. With half 0.5 and bevel 0.1, the corner (0.5, 0.5, 0.5)
                // clamps to 0.4 on each axis, gets the diagonal normal and lands at about 0.458 on
                // each axis. In the flat middle the offset runs straight along n, so the point
                // stays on the face.
                glm::vec3 c = glm::clamp(q, -inner, inner);
                glm::vec3 d = q - c;
                float len = glm::length(d);
                x.normal = len > 1e-6f ? d / len : n;
                x.position = c + x.normal * bevel;
            } else {
                x.position = q;
                x.normal = n;
            }
            // Taken from the flat grid and not the rounded position, so each face covers 0..1
            // whatever the bevel.
            x.uv = {(tu[i] + 1.0f) * 0.5f, (tv[j] + 1.0f) * 0.5f};
            v.push_back(x);
        }
    }
    const uint32_t w = uint32_t(tu.size());
    for (uint32_t j = 0; j + 1 < tv.size(); ++j)
        for (uint32_t i = 0; i + 1 < w; ++i)
            AddQuadIndices(idx, base + j * w + i, base + j * w + i + 1, base + (j + 1) * w + i + 1, base + (j + 1) * w + i);
}

std::shared_ptr<Mesh> MakeBox(const glm::vec3& size, float bevel, int segments, const char* name) {
    const glm::vec3 half = size * 0.5f;
    // A bevel above the smallest half size would make the inner box negative and give glm::clamp a
    // minimum above its maximum.
    bevel = std::clamp(bevel, 0.0f, std::min({half.x, half.y, half.z}));
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    struct Face {
        glm::vec3 n, up;
    };
    const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
                           {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
    for (const Face& f : faces) {
        // Must be the same axis that AddBoxFace derives, or the grid lines would be spaced for the
        // wrong side length.
        const glm::vec3 u = glm::cross(f.up, f.n);
        // Grid lines in -1..1 along each face axis: the bevel band gets `segments` steps.
        auto lines = [&](const glm::vec3& axis) {
            float h = glm::length(glm::abs(axis) * half);
            std::vector<float> t;
            // Without a bevel two lines are enough, giving four corners per face. This also guards
            // the division below: a box with a zero side has its bevel clamped to 0 and leaves
            // here.
            if (bevel <= 0.0f || segments <= 0) return std::vector<float>{-1.0f, 1.0f};
            // e is where the flat part ends, as a fraction of the half size. With h = 0.5, bevel
            // 0.1 and 2 segments, e = 0.8 and the lines are -1, -0.9, -0.8, 0.8, 0.9, 1. The wide
            // cell from -0.8 to 0.8 is the flat middle.
            float e = (h - bevel) / h;
            for (int s = 0; s <= segments; ++s) t.push_back(-1.0f + (1.0f - e) * float(s) / float(segments));
            for (int s = 0; s <= segments; ++s) t.push_back(e + (1.0f - e) * float(s) / float(segments));
            return t;
        };
        AddBoxFace(v, idx, f.n, f.up, half, lines(u), lines(f.up), bevel);
    }
    return Finish(std::move(v), std::move(idx), name);
}

// Cylinder-like solids around +Y. smooth: one normal per column; else flat sides.
std::shared_ptr<Mesh> MakePrism(float radius, float height, int segments, bool smooth, const char* name) {
    segments = std::max(3, segments);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    const float h = height * 0.5f;
    auto ring = [&](int i) {
        float a = 2.0f * kPi * float(i) / float(segments);
        return glm::vec3(std::cos(a), 0.0f, std::sin(a));
    };
    for (int i = 0; i < segments; ++i) {
        glm::vec3 d0 = ring(i), d1 = ring(i + 1);
        // The flat normal is the direction halfway between the two edges, shared by all four
        // corners. For six sides, edges at 0 and 60 degrees give a normal at 30. At least three
        // segments keep d0 + d1 away from zero.
        glm::vec3 n0 = smooth ? d0 : glm::normalize(d0 + d1), n1 = smooth ? d1 : n0;
        // Each side has its own four vertices, even when smooth. Smooth shading comes from
        // neighbours having equal normals at their common edge, and the last side can end at u = 1
        // where the first starts at 0.
        uint32_t b = uint32_t(v.size());
        float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
        v.push_back({d0 * radius + glm::vec3(0, -h, 0), n0, {u0, 0}, glm::vec4(1)});
        v.push_back({d1 * radius + glm::vec3(0, -h, 0), n1, {u1, 0}, glm::vec4(1)});
        v.push_back({d1 * radius + glm::vec3(0, h, 0), n1, {u1, 1}, glm::vec4(1)});
        v.push_back({d0 * radius + glm::vec3(0, h, 0), n0, {u0, 1}, glm::vec4(1)});
        AddQuadIndices(idx, b, b + 1, b + 2, b + 3);
    }
    // The caps need their own rim vertices because their normals point along Y, not outwards. Both
    // list their triangles in the same order; FixWinding flips those of the top one.
    for (float side : {1.0f, -1.0f}) {
        uint32_t c = uint32_t(v.size());
        glm::vec3 n(0, side, 0);
        v.push_back({{0, side * h, 0}, n, {0.5f, 0.5f}, glm::vec4(1)});
        for (int i = 0; i <= segments; ++i) {
            glm::vec3 d = ring(i);
            v.push_back({d * radius + glm::vec3(0, side * h, 0), n, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f}, glm::vec4(1)});
        }
        for (int i = 0; i < segments; ++i) idx.insert(idx.end(), {c, c + 1 + uint32_t(i), c + 2 + uint32_t(i)});
    }
    return Finish(std::move(v), std::move(idx), name);
}

// A sphere whose upper half is raised by `stretch` and lower half lowered: a capsule when stretch > 0.
std::shared_ptr<Mesh> MakeSphere(float radius, int segments, int rings, float stretch, const char* name) {
    segments = std::max(3, segments);
    // An even count puts a row exactly on the equator, where the two halves are split: 7 becomes
    // 8.
    rings = std::max(2, rings + (rings & 1));
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    std::vector<float> rowPhi;
    std::vector<float> rowOffset;
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * float(r) / float(rings);
        rowPhi.push_back(phi);
        rowOffset.push_back(r <= rings / 2 ? stretch : -stretch);
        // The first copy belongs to the raised half and the second to the lowered one, so the band
        // between them is a straight wall. With a single row, the jump in offset would fall
        // between the equator and the next row and slant that band.
        if (stretch > 0.0f && r == rings / 2) {   // the equator twice: the cylinder between
            rowPhi.push_back(phi);
            rowOffset.push_back(-stretch);
        }
    }
    // Full height including both caps, used to make the v coordinate run evenly with height from 0
    // at the bottom to 1 at the top.
    const float total = 2.0f * (radius + stretch);
    const uint32_t cols = uint32_t(segments) + 1;
    for (size_t r = 0; r < rowPhi.size(); ++r) {
        for (uint32_t s = 0; s < cols; ++s) {
            float theta = 2.0f * kPi * float(s) / float(segments);
            glm::vec3 n(std::sin(rowPhi[r]) * std::cos(theta), std::cos(rowPhi[r]), std::sin(rowPhi[r]) * std::sin(theta));
            glm::vec3 p = n * radius + glm::vec3(0, rowOffset[r], 0);
            v.push_back({p, n, {float(s) / float(segments), (p.y + total * 0.5f) / total}, glm::vec4(1)});
        }
    }
    for (uint32_t r = 0; r + 1 < rowPhi.size(); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            uint32_t a = r * cols + s, b = a + 1, c = a + cols + 1, d = a + cols;
            // At the top pole a and b are the same point, and at the bottom pole c and d are, so
            // the triangle that would have no area is left out at each end. A sphere of 24
            // segments and 16 rings has 24 * (2 * 16 - 2) = 720 triangles.
            if (r != 0) idx.insert(idx.end(), {a, b, c});
            if (r + 2 != rowPhi.size()) idx.insert(idx.end(), {a, c, d});
        }
    return Finish(std::move(v), std::move(idx), name);
}

} // namespace

namespace gl {
// Drops only the cache's references: a mesh held elsewhere lives on, and the next Primitive call
// builds a new one. Meshes released here delete their GL objects only if a context still exists.
void ClearMeshCache() { PrimitiveCache().clear(); }
} // namespace gl

// Sums the absolute matrix terms instead of transforming eight corners; glm stores columns first,
// so m[j][i] is row i, column j. Extents (1, 1, 1) turned 45 degrees about Z become about (1.41,
// 1.41, 1). The matrix is taken as affine, as w is ignored.
Bounds Bounds::Transformed(const glm::mat4& m) const {
    glm::vec3 c = glm::vec3(m * glm::vec4(center, 1.0f));
    glm::vec3 e(0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * extents[j];
    return {c, e};
}

Mesh::~Mesh() {
    if (!gl::HasContext()) return;
    if (vao) {
        // GL unbinds a bound vertex array when it is deleted and may give its id out again, so the
        // remembered binding has to be cleared with it.
        if (gl::Cache().vao == vao) gl::Cache().vao = 0;
        glDeleteVertexArrays(1, &vao);
    }
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
}

void Mesh::SetData(std::vector<Vertex> v, std::vector<uint32_t> i, std::vector<SubMesh> s) {
    vertices = std::move(v);
    indices = std::move(i);
    subMeshes = std::move(s);
    if (subMeshes.empty()) subMeshes.push_back({0, uint32_t(indices.size())});
    MarkChanged();
}

void Mesh::MarkChanged() {
    // A single sub-mesh starting at 0 follows the index count, so callers can grow or clear the
    // indices in place. With several sub-meshes the ranges are left alone and must still fit the
    // edited indices.
    if (subMeshes.size() == 1 && subMeshes[0].indexStart == 0) subMeshes[0].indexCount = uint32_t(indices.size());
    if (subMeshes.empty()) subMeshes.push_back({0, uint32_t(indices.size())});
    ComputeBounds();
    dirty = true;
}

void Mesh::ComputeBounds() {
    // An empty mesh gets a zero-sized box at the origin. Otherwise the scan starts from the first
    // vertex, so the origin is not pulled into the box. Vertices that no index uses still count.
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    glm::vec3 mn = vertices[0].position, mx = mn;
    for (const Vertex& x : vertices) {
        mn = glm::min(mn, x.position);
        mx = glm::max(mx, x.position);
    }
    bounds = Bounds::FromMinMax(mn, mx);
}

void Mesh::Bind() {
    if (!vao) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        // The vertex array must be bound first, since it records the element buffer and attribute
        // layout set below. Each glVertexAttribPointer also captures the buffer then bound to
        // GL_ARRAY_BUFFER. Later uploads keep the same buffer ids, so this setup runs once.
        gl::BindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(gl::kAttribPosition);
        glVertexAttribPointer(gl::kAttribPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(gl::kAttribNormal);
        glVertexAttribPointer(gl::kAttribNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(gl::kAttribUv);
        glVertexAttribPointer(gl::kAttribUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glEnableVertexAttribArray(gl::kAttribColor);
        glVertexAttribPointer(gl::kAttribColor, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, color)));
    } else {
        gl::BindVertexArray(vao);
    }
    if (!dirty) return;
    dirty = false;
    const size_t vb = vertices.size() * sizeof(Vertex), ib = indices.size() * sizeof(uint32_t);
    // GL_ARRAY_BUFFER is not part of the vertex array's state, so binding the array above does not
    // select this mesh's vertices.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Storage only grows. After 160 vertices (7680 bytes), an upload of 40 overwrites the first
    // 1920 bytes and leaves the capacity as it was. An empty list uploads nothing.
    if (vb > vboCapacity) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vb), vertices.data(), GL_STATIC_DRAW);
        vboCapacity = vb;
    } else if (vb) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vb), vertices.data());
    }
    // The element buffer belongs to the vertex array, which is bound.
    if (ib > iboCapacity) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ib), indices.data(), GL_STATIC_DRAW);
        iboCapacity = ib;
    } else if (ib) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ib), indices.data());
    }
}

std::shared_ptr<Mesh> Mesh::Box(const glm::vec3& size) { return MakeBox(size, 0.0f, 0, "Box"); }

std::shared_ptr<Mesh> Mesh::BevelledBox(const glm::vec3& size, float bevel, int segments) {
    // At least one step, because with 0 MakeBox would use two grid lines and each face would be
    // only its four pulled-in corners.
    return MakeBox(size, bevel, std::max(1, segments), "BevelledBox");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    return MakePrism(radius, height, segments, true, "Cylinder");
}

// The radius reaches the corners, the first of which lies on +X. Across the flats it measures 2 *
// radius * cos(30 degrees), about 0.87 for the default 0.5.
std::shared_ptr<Mesh> Mesh::HexPrism(float radius, float height) { return MakePrism(radius, height, 6, false, "HexPrism"); }

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    return MakeSphere(radius, segments, rings, 0.0f, "Sphere");
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments) {
    // Half the length of the straight part: height 2 and radius 0.5 give 0.5, a wall 1 long. A
    // height below twice the radius gives 0, so the result is a plain sphere of that radius.
    float stretch = std::max(0.0f, height * 0.5f - radius);
    return MakeSphere(radius, segments, std::max(8, segments / 2), stretch, "Capsule");
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
    segments = std::max(3, segments);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    const float h = height * 0.5f;
    // The upward part of the side normal. The side runs inwards by radius while rising by height,
    // and (1, radius / height) is perpendicular to that. The height must not be zero.
    const float slope = radius / height;
    for (int i = 0; i < segments; ++i) {
        float a0 = 2.0f * kPi * float(i) / float(segments), a1 = 2.0f * kPi * float(i + 1) / float(segments);
        float am = (a0 + a1) * 0.5f;
        glm::vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1)), dm(std::cos(am), 0, std::sin(am));
        auto normal = [&](const glm::vec3& d) { return glm::normalize(glm::vec3(d.x, slope, d.z)); };
        uint32_t b = uint32_t(v.size());
        v.push_back({d0 * radius + glm::vec3(0, -h, 0), normal(d0), {float(i) / float(segments), 0}, glm::vec4(1)});
        v.push_back({d1 * radius + glm::vec3(0, -h, 0), normal(d1), {float(i + 1) / float(segments), 0}, glm::vec4(1)});
        // The tip is repeated for each segment with the normal of the segment's middle, as one
        // shared tip vertex could not have a normal that suits all sides.
        v.push_back({{0, h, 0}, normal(dm), {(float(i) + 0.5f) / float(segments), 1}, glm::vec4(1)});
        idx.insert(idx.end(), {b, b + 1, b + 2});
    }
    uint32_t c = uint32_t(v.size());
    v.push_back({{0, -h, 0}, {0, -1, 0}, {0.5f, 0.5f}, glm::vec4(1)});
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * kPi * float(i) / float(segments);
        glm::vec3 d(std::cos(a), 0, std::sin(a));
        v.push_back({d * radius + glm::vec3(0, -h, 0), {0, -1, 0}, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f}, glm::vec4(1)});
    }
    for (int i = 0; i < segments; ++i) idx.insert(idx.end(), {c, c + 1 + uint32_t(i), c + 2 + uint32_t(i)});
    return Finish(std::move(v), std::move(idx), "Cone");
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    const float w = width * 0.5f, h = height * 0.5f;
    // The indices below run counter-clockwise around +Z, so with this normal FixWinding reverses
    // both triangles.
    const glm::vec3 n(0, 0, -1);
    std::vector<Vertex> v = {{{-w, -h, 0}, n, {0, 0}, glm::vec4(1)},
                             {{w, -h, 0}, n, {1, 0}, glm::vec4(1)},
                             {{w, h, 0}, n, {1, 1}, glm::vec4(1)},
                             {{-w, h, 0}, n, {0, 1}, glm::vec4(1)}};
    return Finish(std::move(v), {0, 1, 2, 0, 2, 3}, "Quad");
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(1, subdivisions);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    // One more vertex than cells per side; neighbouring cells share them.
    const uint32_t n = uint32_t(subdivisions) + 1;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            float u = float(i) / float(subdivisions), t = float(j) / float(subdivisions);
            v.push_back({{(u - 0.5f) * width, 0, (t - 0.5f) * depth}, {0, 1, 0}, {u, t}, glm::vec4(1)});
        }
    for (uint32_t j = 0; j < uint32_t(subdivisions); ++j)
        for (uint32_t i = 0; i < uint32_t(subdivisions); ++i)
            AddQuadIndices(idx, j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i);
    return Finish(std::move(v), std::move(idx), "Plane");
}

std::shared_ptr<Mesh> Mesh::Torus(float radius, float tube, int segments, int sides) {
    segments = std::max(3, segments);
    sides = std::max(3, sides);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    // The first ring and the first column are repeated at the end, so the texture coordinates
    // reach 1 at the seam instead of running back to 0. The defaults give 33 * 13 = 429 vertices.
    const uint32_t cols = uint32_t(sides) + 1;
    for (int i = 0; i <= segments; ++i) {
        float u = 2.0f * kPi * float(i) / float(segments);
        glm::vec3 dir(std::cos(u), 0, std::sin(u));
        for (int j = 0; j <= sides; ++j) {
            float a = 2.0f * kPi * float(j) / float(sides);
            // Points from the centre of the tube to its surface. It has unit length because dir is
            // a horizontal unit vector, so it serves as both normal and offset.
            glm::vec3 n = dir * std::cos(a) + glm::vec3(0, std::sin(a), 0);
            v.push_back({dir * radius + n * tube, n, {float(i) / float(segments), float(j) / float(sides)}, glm::vec4(1)});
        }
    }
    for (uint32_t i = 0; i < uint32_t(segments); ++i)
        for (uint32_t j = 0; j < uint32_t(sides); ++j)
            AddQuadIndices(idx, i * cols + j, (i + 1) * cols + j, (i + 1) * cols + j + 1, i * cols + j + 1);
    return Finish(std::move(v), std::move(idx), "Torus");
}

// Every caller of a name gets the same mesh, so editing it changes all its users; build one with
// Box() and the like for a private copy.
std::shared_ptr<Mesh> Mesh::Primitive(std::string_view name) {
    auto& cache = PrimitiveCache();
    std::string key(name);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::shared_ptr<Mesh> m;
    if (name == "box") m = Box();
    else if (name == "bevelledbox") m = BevelledBox();
    else if (name == "cylinder") m = Cylinder();
    else if (name == "hexprism") m = HexPrism();
    else if (name == "sphere") m = Sphere();
    else if (name == "capsule") m = Capsule();
    else if (name == "cone") m = Cone();
    else if (name == "quad") m = Quad();
    else if (name == "plane") m = Plane();
    else if (name == "torus") m = Torus();
    else {
        Log::Warning(Str("render: no primitive mesh '", name, "'"));
        // Nothing is cached for an unknown name, so asking again warns again.
        return nullptr;
    }
    cache.emplace(key, m);
    return m;
}

} // namespace kvx
