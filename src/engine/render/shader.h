// Shader: a GLSL program found by name ("Kovalux/World"), with its fixed
// render state (blending, depth, culling) and default render queue.
//
// Where shaders come from (all under the content roots):
//   shaders/shaders.json   the name table: { "Kovalux/World": { "vertex": "world.vert",
//                          "fragment": "world.frag", "defines": ["RIM"], "queue": 2000,
//                          "blend": "off"|"alpha"|"additive", "zwrite": true,
//                          "ztest": "lequal"|"always", "cull": "back"|"front"|"off" } }
//   by convention          a name not in the table, "A/B", is looked for as
//                          shaders/A/B.vert + shaders/A/B.frag (and an optional
//                          shaders/A/B.json with the keys above), so a module can
//                          ship shaders without editing the table.
// Shader files hold GLSL 3.30 without a #version line; the loader prepends it
// and the defines, expands `#include "file"` (relative to shaders/, one level),
// and maps compiler messages back to the file and line they came from.
// Uniform initialisers in the source ("uniform vec4 _Color = vec4(1.0);") are
// the defaults materials read back.
//
// Failure: Find never returns null. A name that exists nowhere gives one
// warning naming it (once per name) and a shader that draws solid magenta; a
// file that does not compile gives one error "shaders/x.frag:12: ..." with the
// file and line, and the same magenta. IsSupported() tells them apart.
// Without a render context (a run with no rendering) Find gives a quiet
// placeholder that draws nothing; materials holding it look the shader up
// again once a context exists.
//
// Property ids: PropertyToId("_Color") gives a small int, the same for the
// whole run, so materials and shaders store ints, not strings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace kvx {

enum class BlendMode { Off = 0, Alpha = 1, Additive = 2, Premultiplied = 3 };
enum class CullMode { Back = 0, Front = 1, Off = 2 };
enum class DepthTest { LessEqual = 0, Always = 1 };

namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;   // this and above: sorted back to front, no depth writes by default
constexpr int Overlay = 4000;
constexpr int TransparentThreshold = 2500;   // queues above this are drawn as transparent
} // namespace RenderQueue

struct ShaderState {
    BlendMode blend = BlendMode::Off;
    bool zwrite = true;
    DepthTest ztest = DepthTest::LessEqual;
    CullMode cull = CullMode::Back;
    int queue = RenderQueue::Geometry;
};

class Shader {
public:
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The shader of that name, compiled once and kept for the context's life.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Compiles a shader from source strings under a name (replacing an earlier one
    // of that name for later Finds). `file` names the source in error messages.
    static std::shared_ptr<Shader> FromSource(std::string_view name, std::string_view vertexSource,
                                              std::string_view fragmentSource, const ShaderState& state = {},
                                              std::string_view file = "<source>");
    // Forgets every cached shader (the context does this when it goes away).
    static void ClearCache();

    const std::string& Name() const { return name; }
    bool IsSupported() const { return supported; }     // false: drawing magenta instead
    const ShaderState& State() const { return state; }
    int RenderQueue() const { return state.queue; }

    static int PropertyToId(std::string_view propertyName);   // allocates only for a name never seen
    static const std::string& IdToProperty(int id);

    // One uniform the program reads, found when it links, with the default
    // written in the source (or zero; samplers get a texture unit instead).
    enum class UniformType { Float, Vec2, Vec3, Vec4, Mat4, Sampler, Int, Other };
    struct Uniform {
        int propertyId = -1;
        int location = -1;
        UniformType type = UniformType::Other;
        int textureUnit = -1;
        glm::vec4 defaultValue{0.0f};
        glm::mat4 defaultMatrix{1.0f};
    };
    const std::vector<Uniform>& Uniforms() const { return uniforms; }
    const Uniform* FindUniform(int propertyId) const;   // null when the program does not read it

    // Backend use: the GL program; engine matrices ("kvx_ObjectToWorld", ...) by fixed slot.
    uint32_t NativeProgram() const { return program; }
    enum BuiltinSlot {
        kObjectToWorld, kMatrixVP, kMatrixV, kMatrixP, kCameraPos,
        kInvViewProj, kViewLayers, kViewBase,   // group variants only: per-view arrays, the first view
        kBuiltinCount
    };
    int BuiltinLocation(BuiltinSlot slot) const { return builtins[slot]; }

    // View groups (renderer.h): the same shader drawing one instance per view of a group, each
    // into its own layer of a texture array. The variant reads kvx_MatrixVP, kvx_MatrixV,
    // kvx_MatrixP, kvx_CameraPos and _InvViewProj per view and is otherwise this shader, with
    // KVX_VIEW_GROUP defined. `route` 0: gl_Layer from the vertex shader (an extension),
    // 1: from a pass-through geometry shader. Compiled on first use and kept; null when it
    // cannot be built here (one warning). Group variants have no variants.
    const Shader* ViewGroupVariant(int route) const;
    bool IsViewGroupVariant() const { return viewGroupVariant; }

private:
    Shader() = default;
    friend struct ShaderLoader;
    struct Sources;                      // what the program was built from, for its variants
    std::string name;
    ShaderState state;
    uint32_t program = 0;
    bool supported = false;
    bool ownsProgram = false;            // the magenta program is shared by every fallback
    bool viewGroupVariant = false;
    std::vector<Uniform> uniforms;       // material-settable uniforms, samplers included
    int builtins[kBuiltinCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::shared_ptr<const Sources> sources;
    mutable std::shared_ptr<Shader> variants[2];
    mutable bool variantTried[2] = {false, false};
};

} // namespace kvx
