// Mesh: vertex and index data, uploaded to the GPU when first drawn after a change.
//
// Vertices carry position, normal, texture coordinate and colour. Indices are
// 32-bit triangles, split into sub-meshes (one per material of a renderer).
// Meshes are shared resources (std::shared_ptr<Mesh>); changing the data marks
// it for upload at the next draw and recomputes the bounds.
//
// Front faces wind counter-clockwise around their outward normal (right-hand
// rule in world coordinates); back faces are culled unless a shader says not.
//
// Procedural primitives (all centred on the origin, +Y up, outward normals,
// UVs in 0..1; each call builds a new mesh, so keep and share it):
//   Box(size)                       Quad(w,h): XY plane facing -Z (towards a default camera)
//   BevelledBox(size, bevel, segs)  Plane(w,d,subdiv): XZ plane facing +Y
//   Cylinder(r, h, segs)            HexPrism(r, h): flat top and bottom, 6 sides
//   Sphere(r, segs, rings)          Capsule(r, h, segs): h is the total height
//   Cone(r, h, segs)                Torus(R, r, segs, sides)
// Primitive(name) gives a shared cached primitive by name ("box", "sphere", ...),
// for scene files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace kvx {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
};   // 48 bytes

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};     // half size
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    // The axis-aligned box around this box transformed by m.
    Bounds Transformed(const glm::mat4& m) const;
    static Bounds FromMinMax(const glm::vec3& mn, const glm::vec3& mx) { return {(mn + mx) * 0.5f, (mx - mn) * 0.5f}; }
};

struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    static std::shared_ptr<Mesh> Make() { return std::make_shared<Mesh>(); }

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    // Replaces the data. Without sub-meshes, one covers all indices.
    void SetData(std::vector<Vertex> vertices, std::vector<uint32_t> indices, std::vector<SubMesh> subMeshes = {});
    // Edit in place, then MarkChanged() to upload and recompute bounds.
    std::vector<Vertex>& EditVertices() { return vertices; }
    std::vector<uint32_t>& EditIndices() { return indices; }
    void MarkChanged();

    const std::vector<Vertex>& Vertices() const { return vertices; }
    const std::vector<uint32_t>& Indices() const { return indices; }
    const std::vector<SubMesh>& SubMeshes() const { return subMeshes; }
    size_t TriangleCount() const { return indices.size() / 3; }
    const Bounds& LocalBounds() const { return bounds; }

    // Backend use: uploads when needed and binds the vertex array.
    void Bind();

    static std::shared_ptr<Mesh> Box(const glm::vec3& size = glm::vec3(1.0f));
    static std::shared_ptr<Mesh> BevelledBox(const glm::vec3& size = glm::vec3(1.0f), float bevel = 0.1f, int segments = 2);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
    static std::shared_ptr<Mesh> HexPrism(float radius = 0.5f, float height = 1.0f);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24);
    static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
    static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
    static std::shared_ptr<Mesh> Torus(float radius = 0.5f, float tube = 0.15f, int segments = 32, int sides = 12);
    // "box", "bevelledbox", "cylinder", "hexprism", "sphere", "capsule", "cone", "quad",
    // "plane", "torus" with default sizes; null (and one warning) for another name.
    static std::shared_ptr<Mesh> Primitive(std::string_view name);

private:
    void ComputeBounds();
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes;
    Bounds bounds;
    bool dirty = true;
    uint32_t vao = 0, vbo = 0, ibo = 0;
    size_t vboCapacity = 0, iboCapacity = 0;   // bytes
};

} // namespace kvx
