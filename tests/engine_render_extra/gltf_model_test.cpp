// glTF 2.0 models: meshes, node transforms and materials read from files
// written by the test itself, the scene objects built from them, and one
// clear warning for every kind of broken file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/render/gltf_model.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "extra_test_support.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a small gem model in memory, writes it to a temporary folder as text or binary glTF,
// loads it back and compares the result with the data it was made from. A GemFile carries the JSON
// document and the raw buffer together; a test edits either before writing, so offsets and lengths
// in the document must keep matching the buffer. The fixture points the resource roots at the
// temporary folder and restores them afterwards. Damaged variants of the gem run through one
// parameterised test, which expects a null model and a single warning.
std::string Base64(const std::vector<unsigned char>& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make 24 bits and give four characters, highest six bits first. The bound is i +
    // 2 < size rather than i < size - 2, because size is unsigned and would wrap round for an
    // empty or one-byte input.
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
    }
    // One byte left over gives two characters and two pad signs, two bytes give three characters
    // and one, so the text length stays a multiple of four.
    if (i + 1 == in.size()) {
        uint32_t v = uint32_t(in[i]) << 16;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Appends n values as raw bytes, then zeros up to a multiple of four, so the next block starts
// aligned. A block's offset is the buffer size before its Append, and its byteLength must be
// counted from the values, since the size afterwards may include padding.
template <typename T>
void Append(std::vector<unsigned char>& buf, const T* data, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    buf.insert(buf.end(), p, p + n * sizeof(T));
    while (buf.size() % 4) buf.push_back(0);
}

// A gem: an octagonal girdle with a flat table on top and a point below, 8
// table + 8 girdle + 1 culet vertices, flat-shaded (no normals in the file,
// so the loader makes them), 16 crown-and-table triangles... written as glTF.
struct GemFile {
    // Offsets and counts inside the JSON describe bin, and nothing updates them when bin changes.
    json doc;
    std::vector<unsigned char> bin;
    size_t vertexCount = 0;
    size_t triangleCount = 0;
};

// The index formulas rely on the vertex order: 0 to 7 table, 8 to 15 girdle, 16 culet. That is 51
// floats or 204 bytes, then 6 + 8 * 3 = 30 triangles, 90 indices or 180 bytes, 384 bytes in all.
GemFile MakeGem() {
    std::vector<float> pos;
    const float kPi = 3.14159265f;
    for (int i = 0; i < 8; ++i) {   // table ring, y = 0.35
        float a = 2 * kPi * float(i) / 8;
        pos.insert(pos.end(), {0.3f * std::cos(a), 0.35f, 0.3f * std::sin(a)});
    }
    for (int i = 0; i < 8; ++i) {   // girdle, y = 0.1
        // Half a step, 22.5 degrees, puts girdle vertex i between table vertices i and i + 1; the
        // crown triangles are built on that.
        float a = 2 * kPi * (float(i) + 0.5f) / 8;
        pos.insert(pos.end(), {0.5f * std::cos(a), 0.1f, 0.5f * std::sin(a)});
    }
    pos.insert(pos.end(), {0.0f, -0.6f, 0.0f});   // culet
    std::vector<uint16_t> idx;
    // A fan around vertex 0. The ring runs from +x towards +z, clockwise seen from above, so i + 1
    // comes before i: the first triangle is 0, 2, 1 and its normal points up.
    for (uint16_t i = 1; i + 1 < 8; ++i) idx.insert(idx.end(), {0, uint16_t(i + 1), i});   // table, facing +y
    for (uint16_t i = 0; i < 8; ++i) {
        // gp is the girdle vertex before g0, found with + 7 because - 1 would give a negative
        // remainder: i = 0 gives g0 = 8 and gp = 15.
        uint16_t t0 = i, t1 = uint16_t((i + 1) % 8), g0 = uint16_t(8 + i), gp = uint16_t(8 + (i + 7) % 8);
        idx.insert(idx.end(), {t0, t1, g0});   // crown
        idx.insert(idx.end(), {t0, g0, gp});
        idx.insert(idx.end(), {g0, uint16_t(8 + (i + 1) % 8), 16});   // pavilion
    }
    GemFile g;
    g.vertexCount = pos.size() / 3;
    g.triangleCount = idx.size() / 3;
    Append(g.bin, pos.data(), pos.size());
    const size_t idxOffset = g.bin.size();
    Append(g.bin, idx.data(), idx.size());
    // A braced list of pairs that start with a string becomes a JSON object, other lists become
    // arrays, so an array holding one object needs an extra pair of braces. The buffer gets no uri
    // here: WriteGltf adds one, while a .glb carries the bytes in its BIN chunk.
    g.doc = {
        {"asset", {{"version", "2.0"}, {"generator", "kovalux tests"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes",
         {{{"name", "Holder"}, {"translation", {1.0, 2.0, 3.0}}, {"children", {1}}},
          {{"name", "Gem"}, {"mesh", 0}, {"rotation", {0.0, 0.7071068, 0.0, 0.7071068}}, {"scale", {2.0, 2.0, 2.0}}}}},
        {"meshes", {{{"name", "GemMesh"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"material", 0}}}}}}},
        {"materials",
         {{{"name", "Ice"},
           {"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.8, 1.0, 1.0}}}},
           {"extras", {{"_RimColor", {1.0, 0.5, 0.9, 0.7}}, {"_BeatStrength", 0.25}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", g.vertexCount}, {"type", "VEC3"},
           {"min", {-0.5, -0.6, -0.5}}, {"max", {0.5, 0.35, 0.5}}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", idx.size()}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", pos.size() * 4}},
          {{"buffer", 0}, {"byteOffset", idxOffset}, {"byteLength", idx.size() * 2}}}},
        {"buffers", {{{"byteLength", g.bin.size()}}}}};
    return g;
}

class GltfTest : public ExtraRenderTest {
protected:
    void SetUp() override {
        ExtraRenderTest::SetUp();
        // Process id and test name keep the folders of parallel runs apart. A parameterised test
        // has a slash in its name, so its folder lies one level deeper and create_directories
        // makes the levels between.
        dir = fs::temp_directory_path() / ("kvx_gltf_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "Models");
        Resources::SetRoots({dir.string(), KVX_TEST_CONTENT_DIR});
    }
    // Two tests load Models/Gem from different folders, so the cache is cleared along with the
    // roots and a model from one cannot answer for the other. The error_code overload keeps a
    // failed delete from throwing; the base class goes last because it was set up first.
    void TearDown() override {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        GltfModel::ClearCache();
        std::error_code ec;
        fs::remove_all(dir, ec);
        ExtraRenderTest::TearDown();
    }
    // Writes the gem as text glTF with its buffer embedded as base64.
    std::string WriteGltf(const std::string& name, GemFile g) {
        // g is a copy, so the caller's document stays without a uri. byteLength is not touched: a
        // test that lengthens bin has to update it before calling.
        g.doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + Base64(g.bin);
        return WriteText(name + ".gltf", g.doc.dump(2));
    }
    std::string WriteText(const std::string& file, const std::string& text) {
        const fs::path p = dir / "Models" / file;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a test loads it.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The same as a binary .glb: header, JSON chunk, BIN chunk.
    std::string WriteGlb(const std::string& name, const GemFile& g) {
        // Both chunks are padded to a multiple of four, the JSON with spaces because a parser
        // skips them.
        std::string js = g.doc.dump();
        while (js.size() % 4) js += ' ';
        std::vector<unsigned char> bin = g.bin;
        while (bin.size() % 4) bin.push_back(0);
        std::vector<unsigned char> out;
        // Append pads after writing, so the fields stay contiguous only while out is already a
        // multiple of four long, which the padded chunks ensure. Bytes go out in the machine's own
        // order, and the format wants little-endian.
        auto u32 = [&](uint32_t v) { Append(out, &v, 1); };
        u32(0x46546C67);   // "glTF"
        u32(2);
        // The total counts the whole file: 12 bytes of header, then for both chunks 8 bytes of
        // length and type plus the padded data.
        u32(uint32_t(12 + 8 + js.size() + 8 + bin.size()));
        u32(uint32_t(js.size()));
        u32(0x4E4F534A);   // JSON
        out.insert(out.end(), js.begin(), js.end());
        u32(uint32_t(bin.size()));
        u32(0x004E4942);   // BIN
        out.insert(out.end(), bin.begin(), bin.end());
        const fs::path p = dir / "Models" / (name + ".glb");
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        return p.string();
    }
    fs::path dir;
};

// Holds what text and binary files must have in common. A failed ASSERT in here returns from this
// helper alone, and the calling test goes on.
void ExpectGem(const GltfModel& m, const GemFile& g) {
    ASSERT_EQ(m.Meshes().size(), 1u);
    const Mesh& mesh = *m.Meshes()[0];
    // Flat shading: every triangle has corners of its own.
    EXPECT_EQ(mesh.TriangleCount(), g.triangleCount);
    // 90 vertices where the file has 17, because a shared vertex could hold only one normal.
    EXPECT_EQ(mesh.Vertices().size(), g.triangleCount * 3);
    EXPECT_EQ(m.VertexCount(), g.triangleCount * 3);
    // The bounds are in mesh space, so the node's scale of 2 does not show in them.
    EXPECT_NEAR(mesh.LocalBounds().Max().y, 0.35f, 1e-5f);
    EXPECT_NEAR(mesh.LocalBounds().Min().y, -0.6f, 1e-5f);
    ASSERT_EQ(m.Nodes().size(), 2u);
    EXPECT_EQ(m.RootNodes(), std::vector<int>{0});
    EXPECT_EQ(m.Nodes()[0].name, "Holder");
    EXPECT_EQ(m.Nodes()[0].children, std::vector<int>{1});
    EXPECT_EQ(m.Nodes()[1].mesh, 0);
    ASSERT_EQ(m.Materials().size(), 1u);
    const Material& mat = *m.Materials()[0];
    EXPECT_EQ(mat.GetShader()->Name(), "Kovalux/World");
    EXPECT_EQ(mat.GetColor("_Color"), Color(0.2f, 0.8f, 1.0f, 1.0f));
    // Keys under extras arrive as material properties: four numbers as a colour, a single number
    // as a float.
    EXPECT_EQ(mat.GetColor("_RimColor"), Color(1.0f, 0.5f, 0.9f, 0.7f));
    EXPECT_FLOAT_EQ(mat.GetFloat("_BeatStrength"), 0.25f);
}

TEST_F(GltfTest, a_text_model_gives_its_meshes_nodes_and_base_colour) {
    const GemFile g = MakeGem();
    WriteGltf("Gem", g);
    Log::Capture log;
    auto m = GltfModel::Load("Models/Gem");
    ASSERT_NE(m, nullptr);
    ExpectGem(*m, g);
    // Flat normals point out of their faces: the table's up, the culet's faces down and out.
    const auto& v = m->Meshes()[0]->Vertices();
    // Vertex 0 belongs to a table triangle, since the table's indices were written first.
    EXPECT_NEAR(v[0].normal.y, 1.0f, 1e-5f);
    for (const Vertex& x : v) {
        // The reference point lies inside the gem, so the vector from it to a corner has a
        // positive part along an outward normal. A triangle wound the wrong way would give a
        // negative one.
        const glm::vec3 outward = x.position - glm::vec3(0, -0.1f, 0);
        EXPECT_GT(glm::dot(x.normal, outward), 0.0f);
        EXPECT_NEAR(glm::length(x.normal), 1.0f, 1e-4f);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(GltfModel::Load("Models/Gem"), m) << "one shared model per path while held";
}

TEST_F(GltfTest, a_binary_model_reads_the_same_as_the_text_one) {
    const GemFile g = MakeGem();
    // The document has no uri here, so the vertices have to come from the BIN chunk.
    WriteGlb("GemBinary", g);
    auto m = GltfModel::Load("Models/GemBinary");
    ASSERT_NE(m, nullptr);
    ExpectGem(*m, g);
}

TEST_F(GltfTest, instantiating_builds_the_node_tree_with_its_transforms) {
    WriteGltf("Gem", MakeGem());
    auto m = GltfModel::Load("Models/Gem");
    ASSERT_NE(m, nullptr);
    SceneObject* parent = Object("Shelf", {10, 0, 0});
    SceneObject* root = m->Instantiate(parent->GetTransform());
    ASSERT_NE(root, nullptr);
    // The root is an extra object named after the file; the file's own top node, Holder, sits
    // below it.
    EXPECT_EQ(root->Name(), "Gem");
    EXPECT_EQ(root->Parent(), parent);
    SceneObject* holder = root->FindChild("Holder");
    SceneObject* gem = root->FindChild("Holder/Gem");
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(gem, nullptr);
    EXPECT_EQ(holder->GetTransform()->LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(gem->GetTransform()->LocalScale().x, 2.0f, 1e-6f);
    EXPECT_NEAR(gem->GetTransform()->LocalEulerAngles().y, 90.0f, 1e-3f);
    const glm::vec3 p = gem->GetTransform()->Position();
    EXPECT_NEAR(glm::distance(p, glm::vec3(11, 2, 3)), 0.0f, 1e-5f);
    // A point of the mesh at local +x ends up turned a quarter about y and doubled.
    const glm::vec3 w = gem->GetTransform()->TransformPoint({0.5f, 0, 0});
    EXPECT_NEAR(glm::distance(w, glm::vec3(11, 2, 2)), 0.0f, 1e-4f);
    auto* r = gem->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    // Pointers are compared: the object uses the model's own mesh and material, not copies.
    EXPECT_EQ(r->GetMesh(), m->Meshes()[0]);
    EXPECT_EQ(r->SharedMaterial(), m->Materials()[0]);
    EXPECT_EQ(holder->GetComponent<MeshRenderer>(), nullptr) << "a node without a mesh draws nothing";
}

TEST_F(GltfTest, a_node_matrix_is_split_into_position_rotation_and_scale) {
    GemFile g = MakeGem();
    // glTF allows a node either a matrix or separate translation, rotation and scale, so the old
    // entry has to go.
    g.doc["nodes"][0].erase("translation");
    // Column-major: scale 3 on every axis, then moved to (4, 5, 6).
    g.doc["nodes"][0]["matrix"] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
    WriteGltf("Matrix", g);
    auto m = GltfModel::Load("Models/Matrix");
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(glm::distance(m->Nodes()[0].translation, glm::vec3(4, 5, 6)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(m->Nodes()[0].scale, glm::vec3(3)), 0.0f, 1e-5f);
}

TEST_F(GltfTest, a_base_colour_texture_beside_the_file_becomes_the_main_texture) {
    GemFile g = MakeGem();
    // A 2 x 2 image: red, green on top; blue, white below.
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(WritePng((dir / "Models" / "gem_albedo.png").string(), 2, 2, px));
    std::vector<float> uv;
    for (size_t i = 0; i < g.vertexCount; ++i) uv.insert(uv.end(), {0.25f, 0.25f});   // glTF: near the top-left
    // The coordinates go behind the indices, at 384, and take 17 * 2 * 4 = 136 bytes, so
    // byteLength must grow to 520. The new view and accessor are both number 2, as two of each
    // exist already.
    const size_t off = g.bin.size();
    Append(g.bin, uv.data(), uv.size());
    g.doc["buffers"][0]["byteLength"] = g.bin.size();
    g.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", uv.size() * 4}});
    g.doc["accessors"].push_back({{"bufferView", 2}, {"componentType", 5126}, {"count", g.vertexCount}, {"type", "VEC2"}});
    g.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = 2;
    g.doc["images"] = {{{"uri", "gem_albedo.png"}}};
    g.doc["samplers"] = {{{"magFilter", 9728}, {"wrapS", 33071}, {"wrapT", 33071}}};
    g.doc["textures"] = {{{"source", 0}, {"sampler", 0}}};
    g.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
    WriteGltf("Textured", g);
    Log::Capture log;
    auto m = GltfModel::Load("Models/Textured");
    ASSERT_NE(m, nullptr);
    auto tex = m->Materials()[0]->GetTexture("_MainTex");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->Width(), 2);
    EXPECT_EQ(tex->Filter(), FilterMode::Point);
    EXPECT_EQ(tex->Wrap(), WrapMode::Clamp);
    std::vector<uint8_t> back;
    ASSERT_TRUE(tex->ReadPixels(&back));
    EXPECT_EQ(back[0], 255);   // the top-left pixel is red
    EXPECT_EQ(back[1], 0);
    // v is flipped: glTF's 0.25 from the top is GL's 0.75 from the bottom, the same texel.
    EXPECT_NEAR(m->Meshes()[0]->Vertices()[0].uv.y, 0.75f, 1e-6f);
    // The centre of the top-left pixel is 0.5 / 2 = 0.25 from the left and from the top, so
    // PixelToUv must agree with the flipped vertex coordinate.
    EXPECT_EQ(tex->PixelToUv(0.5f, 0.5f), glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST_F(GltfTest, a_gem_in_a_scene_file_is_built_and_drawn_in_its_colour) {
    GemFile g = MakeGem();
    g.doc["nodes"][0]["translation"] = {0.0, 0.0, 4.0};
    // Without the file's rim colour, and with white ambient and black light below, the pixel
    // should show the base colour itself.
    g.doc["materials"][0].erase("extras");
    WriteGltf("SceneGem", g);
    Camera* cam = MakeCamera({0, 0, 0});
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    std::string error;
    Log::Capture log;
    ASSERT_TRUE(SceneFile::LoadInto(*scene, R"({"name": "S", "objects": [
        {"name": "Display", "components": [{"type": "ModelInstance", "model": "Models/SceneGem"}]}]})",
                                    "S.json", &error))
        << error;
    auto* inst = world.FindObjectOfType<ModelInstance>();
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(inst->Instance(), nullptr);
    EXPECT_NE(inst->Instance()->FindChild("Holder/Gem"), nullptr);
    Frame();
    const glm::ivec2 c = PixelOf(*cam, {0, 0, 4});
    const Rgb at = Pixel(Screen(), c.x, c.y);
    // 0.2, 0.8 and 1.0 times 255 are 51, 204 and 255.
    EXPECT_NEAR(at.r, 51, 6);
    EXPECT_NEAR(at.g, 204, 6);
    EXPECT_NEAR(at.b, 255, 6);
    EXPECT_LE(Pixel(Screen(), 3, 3).Sum(), 3);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// One way to break the gem. The label becomes part of the file name and the test name, so it must
// keep to letters, digits and underscores.
struct BadCase {
    const char* label;
    std::function<void(GemFile&)> damage;   // null: the file is not JSON at all
    const char* reason;                      // a word the warning must hold
};

class BadModelTest : public GltfTest, public ::testing::WithParamInterface<int> {};

// The static is built at the first call, so the list is also ready when the test names are
// generated from it.
const std::vector<BadCase>& BadCases() {
    // Byte 17 * 3 * 4 = 204 is the low byte of the first index, which turns from 0 to 200 with 17
    // vertices present. A count of 5000 positions would need 60000 bytes of a 384-byte buffer. In
    // the cycle, Gem gets Holder as a child while Holder already has Gem.
    static const std::vector<BadCase> cases = {
        {"not_json", nullptr, "glTF"},
        {"index_past_vertices", [](GemFile& g) { g.bin[17 * 3 * 4] = 200; }, "index 200"},   // the first index
        {"accessor_past_buffer", [](GemFile& g) { g.doc["accessors"][0]["count"] = 5000; }, "past the end"},
        {"missing_accessor", [](GemFile& g) { g.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9; }, "accessor 9"},
        {"no_position", [](GemFile& g) { g.doc["meshes"][0]["primitives"][0]["attributes"] = json::object({{"NORMAL", 0}}); }, "POSITION"},
        {"child_cycle", [](GemFile& g) { g.doc["nodes"][1]["children"] = {0}; }, "node"},
        {"buffer_outside_folder", [](GemFile& g) { g.doc["buffers"][0]["uri"] = "../secret.bin"; }, "secret.bin"},
        {"wrong_version", [](GemFile& g) { g.doc["asset"]["version"] = "1.0"; }, "version 1.0"},
    };
    return cases;
}

TEST_P(BadModelTest, a_broken_file_gives_one_warning_naming_it_and_no_model) {
    const BadCase& c = BadCases()[size_t(GetParam())];
    const std::string name = std::string("Bad_") + c.label;
    if (!c.damage) {
        WriteText(name + ".gltf", "{ \"asset\": {\"version\": \"2.0\"}, \"nodes\": [ {,, ]");
    } else {
        GemFile g = MakeGem();
        g.doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + Base64(g.bin);
        c.damage(g);
        // Encodes again because a case may have changed bin, and the changed index would otherwise
        // not reach the file. A uri that no longer starts with data: was put there by the case and
        // is kept.
        if (!g.doc["buffers"][0].contains("uri") || g.doc["buffers"][0]["uri"].get<std::string>().rfind("data:", 0) == 0)
            g.doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + Base64(g.bin);
        WriteText(name + ".gltf", g.doc.dump());
    }
    // The file really exists one level above Models, so the refusal must come from where it lies
    // and not from its absence.
    std::ofstream(dir / "secret.bin") << "not for models";
    Log::Capture log;
    auto m = GltfModel::Load("Models/" + name);
    EXPECT_EQ(m, nullptr) << c.label;
    // With one warning in total and one match for both texts below, the same line must name the
    // model and the reason.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << c.label;
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << c.label;
    EXPECT_EQ(log.Count(LogLevel::Warning, "Models/" + name), 1u) << c.label;
    EXPECT_EQ(log.Count(LogLevel::Warning, c.reason), 1u) << c.label << ": " << (log.Lines().empty() ? "" : log.Lines()[0]);
}

// The range must match the length of the list: a new case does not run until the bound is raised,
// and a larger bound would index past the end.
INSTANTIATE_TEST_SUITE_P(Files, BadModelTest, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(BadCases()[size_t(i.param)].label); });

TEST_F(GltfTest, a_missing_model_warns_once_and_its_scene_object_stays_empty) {
    Log::Capture log;
    EXPECT_EQ(GltfModel::Load("Models/NoSuchGem"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Models/NoSuchGem"), 1u);
    // The next load of the same path is expected to warn again, so the count starts anew.
    log.Clear();
    SceneObject* o = Object("Empty");
    auto* inst = o->AddComponent<ModelInstance>();
    inst->model = "Models/NoSuchGem";
    // The path is set after AddComponent, so Awake is called by hand to load it.
    inst->Awake();
    EXPECT_EQ(inst->Instance(), nullptr);
    EXPECT_TRUE(o->Children().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning, "Models/NoSuchGem"), 1u);
    EXPECT_EQ(GltfModel::Load("../outside"), nullptr);
}

} // namespace
} // namespace kvx::test
