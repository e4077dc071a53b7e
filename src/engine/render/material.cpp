/*
 * Keeps material properties as short lists keyed by property id and uploads them to the shader's
 * GL program. Each setter stores its value and stamps the material with a fresh version number;
 * the global tables carry a version of the same kind. BindAs compares those versions and the
 * camera stamp with the last upload, and sends uniforms only when something differs. For each
 * uniform it takes the material's value, then the global one, then the shader's default. Load
 * builds materials from JSON files through the same setters and caches them by path.
 */
#include "engine/render/material.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/type_registry.h"
#include "engine/render/gl_internal.h"

namespace kvx {

namespace {

// The same three lists a material has, shared by all materials, with one version covering the
// three.
struct Globals {
    std::vector<Material::Value> values;
    std::vector<Material::MatrixValue> matrices;
    std::vector<Material::TextureValue> textures;
    uint64_t version = 1;
};
// Process-lifetime tables (never destroyed, so a context torn down at exit still finds them).
Globals& G() {
    static auto* g = new Globals();
    return *g;
}

// Holds strong references, so a loaded material lives until ClearCache even when nobody else uses
// it.
std::unordered_map<std::string, std::shared_ptr<Material>>& LoadCache() {
    static auto* cache = new std::unordered_map<std::string, std::shared_ptr<Material>>();
    return *cache;
}

// One counter serves all materials and the globals, so a number is never handed out twice. BindAs
// relies on this: a new material placed at a destroyed one's address has another version and
// cannot pass for the one last uploaded.
uint64_t NextVersion() {
    static uint64_t v = 0;
    return ++v;
}

// A linear search that returns a pointer into the list, or null. The pointer is valid only until
// the list next grows, so callers use it at once.
template <typename V>
auto* FindById(V& list, int id) {
    for (auto& e : list)
        if (e.id == id) return &e;
    return static_cast<decltype(&list[0])>(nullptr);
}

// Overwrites the entry when the id is present, so a list holds at most one entry per id. Floats,
// colours and vectors share this list: setting a float and then a vector under one id leaves just
// the vector.
void SetValue(std::vector<Material::Value>& list, int id, const glm::vec4& v) {
    if (auto* e = FindById(list, id)) e->v = v;
    else list.push_back({id, v});
}

} // namespace

std::shared_ptr<Material> Material::Make(std::shared_ptr<Shader> s) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<Material> m(new Material());
    m->shader = std::move(s);
    if (m->shader) m->name = m->shader->Name();
    m->version = NextVersion();
    return m;
}

std::shared_ptr<Material> Material::Make(std::string_view shaderName) { return Make(Shader::Find(shaderName)); }

// The value lists are copied, but shader and textures are shared pointers, so the clone refers to
// the same GPU objects. Later writes to either material do not reach the other.
std::shared_ptr<Material> Material::Clone() const {
    std::shared_ptr<Material> m(new Material());
    m->name = name + " (Instance)";
    m->shader = shader;
    m->queue = queue;
    m->values = values;
    m->matrices = matrices;
    m->textures = textures;
    m->version = NextVersion();
    return m;
}

void Material::SetShader(std::shared_ptr<Shader> value) {
    shader = std::move(value);
    // The stored values have not changed, but the new version makes the next bind upload them to
    // the new program.
    version = NextVersion();
}

void Material::SetFloat(int id, float value) {
    // The float goes in x and the rest is cleared, so GetVector on a property set to 0.5 returns
    // (0.5, 0, 0, 0).
    SetValue(values, id, {value, 0, 0, 0});
    version = NextVersion();
}
void Material::SetColor(int id, const Color& value) {
    SetValue(values, id, value.ToVec4());
    version = NextVersion();
}
void Material::SetVector(int id, const glm::vec4& value) {
    SetValue(values, id, value);
    version = NextVersion();
}
void Material::SetMatrix(int id, const glm::mat4& value) {
    if (auto* e = FindById(matrices, id)) e->m = value;
    else matrices.push_back({id, value});
    version = NextVersion();
}
// A null texture keeps its entry: HasProperty still answers true, while BindAs treats the property
// as unset and goes on to the global texture, then white.
void Material::SetTexture(int id, std::shared_ptr<Texture> value) {
    if (auto* e = FindById(textures, id)) e->texture = std::move(value);
    else textures.push_back({id, std::move(value)});
    version = NextVersion();
}

// Globals are not consulted here, so the result can differ from what BindAs uploads for a property
// that only a global sets.
glm::vec4 Material::GetVector(int id) const {
    for (const auto& e : values)
        if (e.id == id) return e.v;
    if (shader)
        if (const auto* u = shader->FindUniform(id)) return u->defaultValue;
    return glm::vec4(0.0f);
}
float Material::GetFloat(int id) const { return GetVector(id).x; }
Color Material::GetColor(int id) const {
    glm::vec4 v = GetVector(id);
    return {v.x, v.y, v.z, v.w};
}
glm::mat4 Material::GetMatrix(int id) const {
    for (const auto& e : matrices)
        if (e.id == id) return e.m;
    if (shader)
        if (const auto* u = shader->FindUniform(id)) return u->defaultMatrix;
    // Unlike vectors, an unknown matrix reads as identity rather than zero.
    return glm::mat4(1.0f);
}
std::shared_ptr<Texture> Material::GetTexture(int id) const {
    for (const auto& e : textures)
        if (e.id == id) return e.texture;
    return nullptr;
}
bool Material::HasProperty(int id) const {
    for (const auto& e : values)
        if (e.id == id) return true;
    for (const auto& e : matrices)
        if (e.id == id) return true;
    for (const auto& e : textures)
        if (e.id == id) return true;
    return shader && shader->FindUniform(id) != nullptr;
}

void Material::SetGlobalColor(std::string_view p, const Color& v) { SetGlobalVector(Shader::PropertyToId(p), v.ToVec4()); }
void Material::SetGlobalVector(std::string_view p, const glm::vec4& v) { SetGlobalVector(Shader::PropertyToId(p), v); }
void Material::SetGlobalMatrix(std::string_view p, const glm::mat4& v) { SetGlobalMatrix(Shader::PropertyToId(p), v); }
void Material::SetGlobalTexture(std::string_view p, std::shared_ptr<Texture> v) {
    SetGlobalTexture(Shader::PropertyToId(p), std::move(v));
}
void Material::SetGlobalVector(int id, const glm::vec4& v) {
    Globals& g = G();
    if (auto* e = FindById(g.values, id)) {
        // An unchanged value leaves the version alone, so setting the same global every frame does
        // not force materials to upload again.
        if (e->v == v) return;
        e->v = v;
    } else {
        g.values.push_back({id, v});
    }
    g.version = NextVersion();
}
void Material::SetGlobalMatrix(int id, const glm::mat4& v) {
    Globals& g = G();
    if (auto* e = FindById(g.matrices, id)) {
        if (e->m == v) return;
        e->m = v;
    } else {
        g.matrices.push_back({id, v});
    }
    g.version = NextVersion();
}
void Material::SetGlobalTexture(int id, std::shared_ptr<Texture> v) {
    Globals& g = G();
    if (auto* e = FindById(g.textures, id)) {
        // Compares pointers, not pixels: new content in the same texture object does not change
        // the version.
        if (e->texture == v) return;
        e->texture = std::move(v);
    } else {
        g.textures.push_back({id, std::move(v)});
    }
    g.version = NextVersion();
}
// Also drops the references to global textures. The new version makes the next bind of any
// material fall back to shader defaults where it had used a global.
void Material::ClearGlobals() {
    Globals& g = G();
    g.values.clear();
    g.matrices.clear();
    g.textures.clear();
    g.version = NextVersion();
}

const Shader* Material::Bind() const {
    // Made before any context existed: look the shader up again now that one does.
    if (shader && !shader->NativeProgram() && gl::HasContext()) const_cast<Material*>(this)->shader = Shader::Find(shader->Name());
    return BindAs(shader.get());
}

// Returns null when there is no usable program, and nothing has been bound in that case. Program
// and render state are applied before the comparison below, so a match skips only the uploads,
// never the switch of program.
const Shader* Material::BindAs(const Shader* s) const {
    if (!s || !s->NativeProgram()) return nullptr;
    gl::StateCache& c = gl::Cache();
    gl::UseProgram(s->NativeProgram());
    gl::ApplyState(s->State());
    const Globals& g = G();
    const gl::FrameMatrices& fm = gl::Matrices();
    // Same material, same values, same globals and camera as the last upload: nothing to send.
    if (c.material == this && c.materialVersion == version && c.globalsVersion == g.version &&
        c.cameraStamp == fm.stamp)
        return s;
    if (s->IsViewGroupVariant()) {
        // The same names, one value per view of the group being drawn.
        const gl::ViewMatrices& vm = gl::Views();
        // At least one view is sent even if the group reports none. Each call below passes the
        // first element of an array and uploads n consecutive entries; a built-in with a negative
        // location is skipped.
        const GLsizei n = std::max(1, vm.count);
        if (int l = s->BuiltinLocation(Shader::kMatrixVP); l >= 0) glUniformMatrix4fv(l, n, GL_FALSE, vm.viewProj[0]);
        if (int l = s->BuiltinLocation(Shader::kMatrixV); l >= 0) glUniformMatrix4fv(l, n, GL_FALSE, vm.view[0]);
        if (int l = s->BuiltinLocation(Shader::kMatrixP); l >= 0) glUniformMatrix4fv(l, n, GL_FALSE, vm.proj[0]);
        if (int l = s->BuiltinLocation(Shader::kInvViewProj); l >= 0) glUniformMatrix4fv(l, n, GL_FALSE, vm.invViewProj[0]);
        if (int l = s->BuiltinLocation(Shader::kCameraPos); l >= 0) glUniform3fv(l, n, vm.cameraPos[0]);
        if (int l = s->BuiltinLocation(Shader::kViewLayers); l >= 0) glUniform1iv(l, n, vm.layer);
    } else {
        if (int l = s->BuiltinLocation(Shader::kMatrixVP); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, fm.viewProj);
        if (int l = s->BuiltinLocation(Shader::kMatrixV); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, fm.view);
        if (int l = s->BuiltinLocation(Shader::kMatrixP); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, fm.proj);
        if (int l = s->BuiltinLocation(Shader::kCameraPos); l >= 0) glUniform3fv(l, 1, fm.cameraPos);
    }
    // Made here, before any unit is bound: making the white texture binds it, and inside the
    // loop that would take the unit just bound from the sampler before it.
    const Texture* white = gl::WhiteTexture();
    // Example of the lookup order: with "_Color" red in the material and blue as a global, red is
    // uploaded; without the material's entry, blue; without both, the default from the shader.
    for (const Shader::Uniform& u : s->Uniforms()) {
        if (u.type == Shader::UniformType::Sampler) {
            const Texture* t = nullptr;
            for (const auto& e : textures)
                if (e.id == u.propertyId) t = e.texture.get();
            // Tests the pointer rather than whether an entry exists, so a material entry holding
            // null still lets the global texture through.
            if (!t)
                for (const auto& e : g.textures)
                    if (e.id == u.propertyId) t = e.texture.get();
            if (!t) t = white;
            else const_cast<Texture*>(t)->PrepareForSampling();
            // The unit comes from the shader's uniform record; only the texture binding changes
            // here, the sampler uniform itself is not written.
            glActiveTexture(GLenum(GL_TEXTURE0 + u.textureUnit));
            glBindTexture(GL_TEXTURE_2D, t ? t->NativeHandle() : 0);
            continue;
        }
        if (u.type == Shader::UniformType::Mat4) {
            const glm::mat4* m = &u.defaultMatrix;
            // The pointer starts at the default and is never null, so a separate flag has to tell
            // whether the material supplied a value and the globals must be ignored.
            bool found = false;
            for (const auto& e : matrices)
                if (e.id == u.propertyId) m = &e.m, found = true;
            if (!found)
                for (const auto& e : g.matrices)
                    if (e.id == u.propertyId) m = &e.m;
            glUniformMatrix4fv(u.location, 1, GL_FALSE, &(*m)[0][0]);
            continue;
        }
        const glm::vec4* v = &u.defaultValue;
        bool found = false;
        for (const auto& e : values)
            if (e.id == u.propertyId) v = &e.v, found = true;
        if (!found)
            for (const auto& e : g.values)
                if (e.id == u.propertyId) v = &e.v;
        // Values are stored as vec4 whatever their type, so narrower uniforms take the leading
        // components. Int truncates: 2.7 is sent as 2.
        switch (u.type) {
        case Shader::UniformType::Float: glUniform1f(u.location, v->x); break;
        case Shader::UniformType::Vec2: glUniform2f(u.location, v->x, v->y); break;
        case Shader::UniformType::Vec3: glUniform3f(u.location, v->x, v->y, v->z); break;
        case Shader::UniformType::Vec4: glUniform4f(u.location, v->x, v->y, v->z, v->w); break;
        case Shader::UniformType::Int: glUniform1i(u.location, int(v->x)); break;
        default: break;
        }
    }
    // Recorded only once the uploads are done, so the next call with the same material, versions
    // and camera can return early.
    c.material = this;
    c.materialVersion = version;
    c.globalsVersion = g.version;
    c.cameraStamp = fm.stamp;
    return s;
}

// Failures return before the cache is written, so a later call for the same path reads the file
// again.
std::shared_ptr<Material> Material::Load(std::string_view resourcePath) {
    auto& cache = LoadCache();
    std::string key(resourcePath);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::string text, file;
    if (!Resources::LoadText(resourcePath, &text, &file, {".json"})) return nullptr;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        Log::Error(Str("render: ", file, ": ", e.what()));
        return nullptr;
    }
    // The object test has to come first, because the key lookups after it need a JSON object.
    if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
        Log::Error(Str("render: ", file, ": expected an object with a \"shader\" name"));
        return nullptr;
    }
    auto m = Make(j["shader"].get<std::string>());
    // Replaces the shader's name, which Make had put there, with the resource path.
    m->SetName(key);
    if (j.contains("queue") && j["queue"].is_number_integer()) m->SetRenderQueue(j["queue"].get<int>());
    if (j.contains("properties")) {
        const auto& props = j["properties"];
        // From here on, mistakes are logged but do not fail the load: a bad "properties" block or
        // a single bad entry is skipped and the rest of the material is kept.
        if (!props.is_object()) {
            Log::Error(Str("render: ", file, ": \"properties\" must be an object"));
        } else {
            for (auto it = props.begin(); it != props.end(); ++it) {
                const auto& v = it.value();
                if (v.is_number()) {
                    m->SetFloat(it.key(), v.get<float>());
                } else if (v.is_string()) {
                    const std::string s = v.get<std::string>();
                    Color c;
                    // A string that starts with '#' but does not parse as a colour is still tried
                    // as a texture path. When that fails too the property stays unset, and the
                    // error is logged only if a GL context exists.
                    if (!s.empty() && s[0] == '#' && ParseColor(s.c_str(), &c)) m->SetColor(it.key(), c);
                    else if (auto t = Texture::Load(s)) m->SetTexture(it.key(), t);
                    else if (gl::HasContext()) Log::Error(Str("render: ", file, ": property '", it.key(), "': no texture '", s, "'"));
                } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
                    // Alpha defaults to 1, so [1, 0.2, 0.2] becomes (1, 0.2, 0.2, 1). An element
                    // that is not a number becomes 0.
                    glm::vec4 x(0.0f, 0.0f, 0.0f, 1.0f);
                    for (size_t i = 0; i < v.size(); ++i) x[int(i)] = v[i].is_number() ? v[i].get<float>() : 0.0f;
                    m->SetVector(it.key(), x);
                } else {
                    Log::Error(Str("render: ", file, ": property '", it.key(),
                                   "' is a number, a colour [r,g,b(,a)] or \"#RRGGBB\", or a texture path"));
                }
            }
        }
    }
    cache.emplace(key, m);
    return m;
}

// Materials still held elsewhere stay alive, but the next Load of their path builds a separate
// object. The global values are not affected.
void Material::ClearCache() { LoadCache().clear(); }

} // namespace kvx
