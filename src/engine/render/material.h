// Material: a shader plus the values of its properties, shared by the
// renderers that use it.
//
// Materials are shared resources (std::shared_ptr<Material>). A mesh renderer
// draws with its shared materials; MeshRenderer::GetMaterial() gives it an
// instance of its own (a Clone made on first use), so changing that one
// changes only this renderer. Changing a shared material changes every user.
//
// Properties are set by name or by id (Shader::PropertyToId) and kept by id:
// floats, colours and vectors (vec4), 4x4 matrices and textures. A property a
// material does not set takes the global value of that name (SetGlobal*), else
// the default written in the shader source (GLSL uniform initialisers), else
// zero (white for textures). Names follow the shaders: "_Color", "_Tint",
// "_Invert", "_BeatStrength", "_RimColor", "_Override", "_Offset", "_Opacity",
// "_MainTex"; see docs/rendering.md for which shader reads which.
//
// Material files (content "Materials/Kill.json"):
//   { "shader": "Kovalux/World", "queue": 2000,
//     "properties": { "_Color": [1, 0.2, 0.2, 1], "_Opacity": 1, "_MainTex": "Textures/Tile" } }
// Load() keeps one shared material per path for the context's life, so every
// scene that names the file shares it and run-time changes are seen by all.
//
// Setting a property that already exists allocates nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace kvx {

class Material {
public:
    // A new material for the shader (Shader::Find(name) for a name: magenta when missing).
    static std::shared_ptr<Material> Make(std::shared_ptr<Shader> shader);
    static std::shared_ptr<Material> Make(std::string_view shaderName);
    // The shared material of a material file; null with one error naming the file when it
    // cannot be read (a missing shader inside it gives the magenta fallback, not null).
    static std::shared_ptr<Material> Load(std::string_view resourcePath);
    static void ClearCache();                       // forgets loaded materials (context teardown)

    std::shared_ptr<Material> Clone() const;        // same shader and values, a separate object

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    const std::shared_ptr<Shader>& GetShader() const { return shader; }
    void SetShader(std::shared_ptr<Shader> value);   // keeps the values; the new shader reads what it knows

    // The render queue: the material's own when set, else the shader's.
    int RenderQueue() const { return queue >= 0 ? queue : (shader ? shader->RenderQueue() : RenderQueue::Geometry); }
    void SetRenderQueue(int value) { queue = value; }   // -1: back to the shader's

    void SetFloat(std::string_view property, float value) { SetFloat(Shader::PropertyToId(property), value); }
    void SetColor(std::string_view property, const Color& value) { SetColor(Shader::PropertyToId(property), value); }
    void SetVector(std::string_view property, const glm::vec4& value) { SetVector(Shader::PropertyToId(property), value); }
    void SetMatrix(std::string_view property, const glm::mat4& value) { SetMatrix(Shader::PropertyToId(property), value); }
    void SetTexture(std::string_view property, std::shared_ptr<Texture> value) { SetTexture(Shader::PropertyToId(property), std::move(value)); }

    // Reads give the material's value, else the shader's default, else zero / null.
    float GetFloat(std::string_view property) const { return GetFloat(Shader::PropertyToId(property)); }
    Color GetColor(std::string_view property) const { return GetColor(Shader::PropertyToId(property)); }
    glm::vec4 GetVector(std::string_view property) const { return GetVector(Shader::PropertyToId(property)); }
    glm::mat4 GetMatrix(std::string_view property) const { return GetMatrix(Shader::PropertyToId(property)); }
    std::shared_ptr<Texture> GetTexture(std::string_view property) const { return GetTexture(Shader::PropertyToId(property)); }
    bool HasProperty(std::string_view property) const { return HasProperty(Shader::PropertyToId(property)); }   // set here, or used by the shader

    void SetFloat(int id, float value);
    void SetColor(int id, const Color& value);
    void SetVector(int id, const glm::vec4& value);
    void SetMatrix(int id, const glm::mat4& value);
    void SetTexture(int id, std::shared_ptr<Texture> value);
    float GetFloat(int id) const;
    Color GetColor(int id) const;
    glm::vec4 GetVector(int id) const;
    glm::mat4 GetMatrix(int id) const;
    std::shared_ptr<Texture> GetTexture(int id) const;
    bool HasProperty(int id) const;

    // Globals: values every material sees for properties it does not set itself.
    static void SetGlobalColor(std::string_view property, const Color& value);
    static void SetGlobalVector(std::string_view property, const glm::vec4& value);
    static void SetGlobalMatrix(std::string_view property, const glm::mat4& value);
    static void SetGlobalTexture(std::string_view property, std::shared_ptr<Texture> value);
    static void SetGlobalVector(int id, const glm::vec4& value);
    static void SetGlobalMatrix(int id, const glm::mat4& value);
    static void SetGlobalTexture(int id, std::shared_ptr<Texture> value);
    static void ClearGlobals();

    // Backend use: makes the shader's program current and uploads every property
    // it reads. Returns the shader actually bound (the magenta one on failure).
    const Shader* Bind() const;
    // The same with another program of this shader (a view-group variant) and these values.
    const Shader* BindAs(const Shader* program) const;

    struct Value {      // one vector or float property (floats use x)
        int id;
        glm::vec4 v;
    };
    struct MatrixValue {
        int id;
        glm::mat4 m;
    };
    struct TextureValue {
        int id;
        std::shared_ptr<Texture> texture;
    };

private:
    Material() = default;
    std::string name;
    std::shared_ptr<Shader> shader;
    int queue = -1;
    std::vector<Value> values;
    std::vector<MatrixValue> matrices;
    std::vector<TextureValue> textures;
    uint64_t version = 0;                // changes with every write; lets Bind skip unchanged uploads
};

} // namespace kvx
