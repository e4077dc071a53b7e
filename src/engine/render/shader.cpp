/*
 * Finds, builds and caches GLSL programs by name. Shader::Find answers from a per-context cache or
 * goes to ShaderLoader::Load, which picks the source files and render state, has Assemble join
 * them into one text with a line map, and passes that to Build to compile, link and read back the
 * uniforms. A failure on that path ends in Fallback, a Shader that borrows one shared magenta
 * program. ViewGroupVariant rewrites the sources kept by Build and sends them through Build again.
 * GL programs are deleted only while a context exists, so ClearCache has to run before the context
 * is gone.
 */
#include "engine/render/shader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/gl_internal.h"

namespace kvx {

namespace {

// Lets the maps below be searched with a string_view without building a std::string first. Both
// is_transparent here and std::equal_to<> in the map type are needed for that. The standard gives
// a string and a string_view of the same text the same hash.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Two-way table: names[id] is the text and ids[text] is the id, so the two must grow together.
// Nothing is ever removed, which is what keeps an id valid for the whole run.
struct PropertyTable {
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> ids;
    std::vector<std::string> names;
};
// Process-lifetime tables (never destroyed, so a context torn down at exit still finds them).
PropertyTable& Properties() {
    static auto* t = new PropertyTable();
    return *t;
}

// Everything here belongs to one GL context and is emptied by ClearCache. byName also holds
// fallback shaders, so a name that failed once is not tried or logged again by Find.
struct ShaderCache {
    std::unordered_map<std::string, std::shared_ptr<Shader>, StringHash, std::equal_to<>> byName;
    std::optional<nlohmann::json> table;   // shaders/shaders.json, read once per context
    // Zero until MagentaProgram builds it. The cache owns this program, not the Shader objects
    // that draw with it.
    uint32_t magentaProgram = 0;
};
ShaderCache& Cache() {
    static auto* c = new ShaderCache();
    return *c;
}

// Holds no #version line, because MagentaProgram puts one in front. The uniforms carry the engine
// names that Introspect looks for, so a fallback object still lands in its proper place on screen.
constexpr const char* kMagentaVertex = R"(
layout(location = 0) in vec3 a_Position;
uniform mat4 kvx_ObjectToWorld;
uniform mat4 kvx_MatrixVP;
void main() { gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0)); }
)";
constexpr const char* kMagentaFragment = R"(
out vec4 o_Color;
void main() { o_Color = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// One source after includes: the text GL gets, and for each of its lines the
// file and line it came from, so compiler messages can name them. (Drivers do
// not agree on source-string numbers in #line, so the map is kept here.)
struct Assembled {
    // Add ends each entry with one newline, so line N of text, counted from 1 as compilers do, is
    // described by lines[N - 1]. Text written without Add has no entries in the map.
    std::string text;
    std::vector<std::string> files;
    std::vector<std::pair<int, int>> lines;   // per line of text: index into files (-1: written by the loader), line
    void Add(std::string_view line, int file, int number) {
        text.append(line);
        text += '\n';
        lines.emplace_back(file, number);
    }
};

bool ReadShaderFile(const std::string& path, std::string* out) {
    return Resources::LoadText(path, out, nullptr, {""});
}

// Calls f(line, number) with numbers from 1 and without the newline. A final newline gives no
// extra empty line, but empty lines inside count: "a\n\nb" gives a as 1, an empty line as 2 and b
// as 3. The views point into text, so f must copy what it wants to keep. The walk cannot be
// stopped early.
template <typename F>
void ForEachLine(const std::string& text, F f) {
    size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        f(std::string_view(text.data() + pos, end - pos), line);
        pos = end + 1;
        ++line;
    }
}

// Must run before any source line is added, since GLSL wants #version ahead of everything but
// comments and white space. Index -1 marks these lines as belonging to no file. Each define gets
// the value 1, so it works with #if as well as #ifdef.
void Prelude(Assembled* out, const std::vector<std::string>& defines) {
    out->Add("#version 330 core", -1, 0);
    for (const auto& d : defines) out->Add("#define " + d + " 1", -1, 0);
}

// Expands `#include "name"` (relative to shaders/) one level deep.
bool Assemble(const std::string& file, const std::vector<std::string>& defines, Assembled* out, std::string* error) {
    std::string main;
    if (!ReadShaderFile("shaders/" + file, &main)) {
        *error = "cannot read shaders/" + file;
        return false;
    }
    // Index 0 is the main file; each include appends its own entry, so the first include is index
    // 1. The same file included twice gets two entries.
    out->files = {"shaders/" + file};
    Prelude(out, defines);
    bool ok = true;
    ForEachLine(main, [&](std::string_view l, int line) {
        // ForEachLine has no way to stop, so after a failure the remaining lines are skipped here
        // and the first error message survives.
        if (!ok) return;
        size_t k = l.find_first_not_of(" \t");
        std::string_view t = k == std::string_view::npos ? std::string_view() : l.substr(k);
        if (t.starts_with("#include")) {
            size_t q1 = l.find('"'), q2 = l.rfind('"');
            // Fails when there is no quote at all, and also when there is only one, as the first
            // and last quote are then the same position.
            if (q1 == std::string_view::npos || q2 <= q1) {
                *error = Str("shaders/", file, ":", line, ": malformed #include");
                ok = false;
                return;
            }
            std::string inc(l.substr(q1 + 1, q2 - q1 - 1));
            std::string body;
            if (!ReadShaderFile("shaders/" + inc, &body)) {
                *error = Str("shaders/", file, ":", line, ": cannot include shaders/", inc);
                ok = false;
                return;
            }
            out->files.push_back("shaders/" + inc);
            const int index = int(out->files.size()) - 1;
            ForEachLine(body, [&](std::string_view il, int iline) { out->Add(il, index, iline); });
        } else if (t.starts_with("#version")) {
            // Prelude has already written the version as the first line, and a second #version
            // lower down would not compile. The empty line takes its place.
            out->Add("", 0, line);   // the loader writes the version
        } else {
            out->Add(l, 0, line);
        }
    });
    return ok;
}

// "0:12(5): error: x" (Mesa) or "0(12) : error x" (others) -> "shaders/a.frag:12: error: x".
std::string NameLines(const std::string& log, const Assembled& src) {
    std::string out;
    ForEachLine(log, [&](std::string_view view, int) {
        std::string l(view);
        if (l.empty()) return;
        unsigned source = 0, line = 0;
        int consumed = 0;
        std::string rest = l;
        // The %n is reached only when the whole prefix matched, closing colon included, so
        // consumed stays 0 on a partial match and the next pattern gets its turn. The column is
        // read with %*u and does not count towards the 2.
        if (std::sscanf(l.c_str(), "%u:%u(%*u):%n", &source, &line, &consumed) >= 2 && consumed > 0) rest = l.substr(size_t(consumed));
        else if (std::sscanf(l.c_str(), "%u(%u) :%n", &source, &line, &consumed) >= 2 && consumed > 0) rest = l.substr(size_t(consumed));
        else if (std::sscanf(l.c_str(), "ERROR: %u:%u:%n", &source, &line, &consumed) >= 2 && consumed > 0) rest = l.substr(size_t(consumed));
        size_t k = rest.find_first_not_of(' ');
        if (k != std::string::npos) rest = rest.substr(k);
        if (line > 0 && line <= src.lines.size() && src.lines[line - 1].first >= 0) {
            const auto& [file, number] = src.lines[line - 1];
            out += Str(src.files[size_t(file)], ":", number, ": ", rest, "\n");
        } else {
            out += l + "\n";
        }
    });
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Returns 0 with *error filled in and nothing left to delete on failure; otherwise the caller owns
// the shader object until Link takes it.
GLuint Compile(GLenum type, const Assembled& src, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* text = src.text.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // A driver may report a length of 0, so at least one byte is kept and the string stays
        // terminated. The length GL gives includes the final NUL, which the resize to strlen
        // drops.
        std::string log(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        *error = NameLines(log, src);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Takes over the shader objects: they are detached and deleted here whether linking succeeds or
// not, so the caller must not use them again. Returns 0 with *error set on failure.
GLuint Link(GLuint vs, GLuint fs, std::string* error, GLuint gs = 0) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    if (gs) glAttachShader(p, gs);
    // Attribute locations bound by name take effect only at the next link, so these calls have to
    // stay ahead of glLinkProgram. They let one vertex layout serve every program linked here.
    glBindAttribLocation(p, gl::kAttribPosition, "a_Position");
    glBindAttribLocation(p, gl::kAttribNormal, "a_Normal");
    glBindAttribLocation(p, gl::kAttribUv, "a_UV");
    glBindAttribLocation(p, gl::kAttribColor, "a_Color");
    glLinkProgram(p);
    glDetachShader(p, vs);
    glDetachShader(p, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (gs) {
        glDetachShader(p, gs);
        glDeleteShader(gs);
    }
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string log(size_t(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p, len, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        *error = "link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

uint32_t MagentaProgram() {
    auto& c = Cache();
    if (c.magentaProgram) return c.magentaProgram;
    Assembled vs, fs;
    // Only text is filled, not the line map, so NameLines finds no entry for these sources and
    // leaves compiler messages as the driver wrote them.
    vs.text = std::string("#version 330 core\n") + kMagentaVertex;
    fs.text = std::string("#version 330 core\n") + kMagentaFragment;
    std::string error;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, &error);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, &error);
    if (v && f) c.magentaProgram = Link(v, f, &error);
    if (!c.magentaProgram) Log::Error("render: the fallback shader does not build: " + error);
    return c.magentaProgram;
}

// Keys that are absent leave the matching field of st alone, so st must come in holding the
// defaults. Fields are written as they are read: with queue 3000 and an unknown blend, the call
// fails but st.queue is already 3000, and Load hands that state on to Fallback.
bool ParseState(const nlohmann::json& j, ShaderState* st, std::string* error) {
    if (!j.is_object()) {
        *error = "expected an object";
        return false;
    }
    // The get calls throw when a value has the wrong JSON type, for instance text where zwrite
    // needs a boolean. The exception becomes an ordinary error message.
    try {
        if (j.contains("queue")) st->queue = j.at("queue").get<int>();
        if (j.contains("zwrite")) st->zwrite = j.at("zwrite").get<bool>();
        if (j.contains("blend")) {
            std::string b = j.at("blend").get<std::string>();
            if (b == "off") st->blend = BlendMode::Off;
            else if (b == "alpha") st->blend = BlendMode::Alpha;
            else if (b == "additive") st->blend = BlendMode::Additive;
            else if (b == "premultiplied") st->blend = BlendMode::Premultiplied;
            else {
                *error = "blend is one of off, alpha, additive, premultiplied, not " + b;
                return false;
            }
        }
        if (j.contains("ztest")) {
            std::string z = j.at("ztest").get<std::string>();
            if (z == "lequal") st->ztest = DepthTest::LessEqual;
            else if (z == "always") st->ztest = DepthTest::Always;
            else {
                *error = "ztest is lequal or always, not " + z;
                return false;
            }
        }
        if (j.contains("cull")) {
            std::string c = j.at("cull").get<std::string>();
            if (c == "back") st->cull = CullMode::Back;
            else if (c == "front") st->cull = CullMode::Front;
            else if (c == "off") st->cull = CullMode::Off;
            else {
                *error = "cull is back, front or off, not " + c;
                return false;
            }
        }
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

const nlohmann::json& Table() {
    auto& c = Cache();
    if (!c.table) {
        // Set to an empty object before reading, so a missing or broken table counts as read and
        // is not opened again until ClearCache. Names then go by file convention. The returned
        // reference is good only until ClearCache resets the table.
        c.table = nlohmann::json::object();
        std::string text, file;
        if (Resources::Resolve("shaders/shaders", {".json"}) && Resources::LoadText("shaders/shaders", &text, &file, {".json"})) {
            try {
                auto j = nlohmann::json::parse(text);
                if (j.is_object()) c.table = std::move(j);
                else Log::Error(Str(file, ": expected an object of shader names"));
            } catch (const std::exception& e) {
                Log::Error(Str(file, ": ", e.what()));
            }
        }
    }
    return *c.table;
}

// View-group variants --------------------------------------------------------------

// The engine values a group variant reads per view; their declarations leave the source.
bool DeclaresPerViewUniform(std::string_view line) {
    size_t k = line.find_first_not_of(" \t");
    if (k == std::string_view::npos || line.substr(k, 8) != "uniform ") return false;
    for (std::string_view n : {"kvx_MatrixVP", "kvx_MatrixV", "kvx_MatrixP", "kvx_CameraPos", "_InvViewProj"}) {
        size_t at = line.find(n);
        while (at != std::string_view::npos) {
            const size_t end = at + n.size();
            // Both neighbours are checked because some names begin with others: in "uniform mat4
            // kvx_MatrixVP;" the search for kvx_MatrixV also hits, but the P after it rules that
            // hit out.
            const bool startOk = at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t');
            const bool endOk = end < line.size() && (line[end] == ';' || line[end] == ' ' || line[end] == '=');
            if (startOk && endOk) return true;
            at = line.find(n, end);
        }
    }
    return false;
}

struct Varying {
    std::string qualifier, type, name;   // qualifier: "", "flat", "smooth" or "noperspective"
};

// The vertex shader's outputs as the compiler will see them: #ifdef, #ifndef, #else and #endif
// are followed with the defines the source makes (other conditionals count as true).
std::vector<Varying> VertexOutputs(const std::string& text) {
    std::vector<Varying> out;
    std::vector<std::string> defined;
    // A stack with one entry per open conditional; the bottom entry stands for the file itself and
    // is never popped. An entry is true only when all the levels around it are true too.
    std::vector<bool> active{true};
    auto isDefined = [&](const std::string& n) { return std::find(defined.begin(), defined.end(), n) != defined.end(); };
    ForEachLine(text, [&](std::string_view view, int) {
        std::istringstream in{std::string(view)};
        std::string first, second, third, fourth;
        in >> first >> second >> third >> fourth;
        if (first == "#ifdef" || first == "#ifndef") {
            active.push_back(active.back() && (isDefined(second) == (first == "#ifdef")));
        } else if (first == "#if") {
            active.push_back(active.back());
        } else if (first == "#else" && active.size() > 1) {
            // An #else turns its branch on only if the surrounding level is on. Without that
            // check, the #else of a conditional inside a skipped block would come alive.
            const bool outer = active[active.size() - 2];
            active.back() = outer && !active.back();
        } else if (first == "#endif" && active.size() > 1) {
            active.pop_back();
        } else if (!active.back()) {
            return;
        } else if (first == "#define") {
            defined.push_back(second);
        } else if (first == "out" || (second == "out" && (first == "flat" || first == "smooth" || first == "noperspective"))) {
            Varying v;
            if (first != "out") {
                v.qualifier = first;
                v.type = third;
                v.name = fourth;
            } else {
                v.type = second;
                v.name = third;
            }
            if (!v.name.empty() && v.name.back() == ';') v.name.pop_back();
            // Array outputs are left out, as ViewGroupVariant declares each output in the geometry
            // shader as a plain "in type name[]".
            if (!v.name.empty() && v.name.find('[') == std::string::npos) out.push_back(v);
        }
    });
    return out;
}

// The source with `prelude` after its #version line, per-view declarations blanked and
// `epilogue` at the end; the line map still names the original files and lines.
Assembled Rewrite(const Assembled& src, const std::vector<std::string>& prelude, const std::vector<std::string>& epilogue) {
    Assembled out;
    out.files = src.files;
    size_t i = 0;
    ForEachLine(src.text, [&](std::string_view l, int) {
        // i walks the old map in step with the text, one entry per line, so every copied line
        // keeps its original file and number even though its position in the new text has moved.
        const auto [file, number] = i < src.lines.size() ? src.lines[i] : std::pair<int, int>{-1, 0};
        if (i++ == 0) {
            out.Add(l, file, number);
            for (const std::string& p : prelude) out.Add(p, -1, 0);
            return;
        }
        out.Add(DeclaresPerViewUniform(l) ? std::string_view() : l, file, number);
    });
    for (const std::string& e : epilogue) out.Add(e, -1, 0);
    return out;
}

// Declares one array per engine value and a macro that turns the single name into an element of
// it. With viewIndex kvx_View, a shader's kvx_MatrixVP reads kvx_MatrixVPs[kvx_View]. The index
// name may be declared after these lines, since a macro is expanded where it is used.
std::vector<std::string> PerViewUniforms(const char* viewIndex) {
    const std::string n = std::to_string(gl::kMaxGroupViews);
    return {"#define KVX_VIEW_GROUP 1",
            "uniform mat4 kvx_MatrixVPs[" + n + "];",
            "uniform mat4 kvx_MatrixVs[" + n + "];",
            "uniform mat4 kvx_MatrixPs[" + n + "];",
            "uniform vec3 kvx_CameraPoss[" + n + "];",
            "uniform mat4 kvx_InvViewProjs[" + n + "];",
            Str("#define kvx_MatrixVP kvx_MatrixVPs[", viewIndex, "]"),
            Str("#define kvx_MatrixV kvx_MatrixVs[", viewIndex, "]"),
            Str("#define kvx_MatrixP kvx_MatrixPs[", viewIndex, "]"),
            Str("#define kvx_CameraPos kvx_CameraPoss[", viewIndex, "]"),
            Str("#define _InvViewProj kvx_InvViewProjs[", viewIndex, "]")};
}

} // namespace

// Defined here because the header only declares it; the shared_ptr member there can hold an
// incomplete type.
struct Shader::Sources {
    Assembled vertex, fragment;
};

// A friend of Shader, whose constructor and fields are private. Each function that returns a
// Shader gives a non-null one, falling back to magenta when a step fails.
struct ShaderLoader {
    static std::shared_ptr<Shader> Fallback(std::string_view name, const ShaderState& st) {
        // Shader's constructor is private, so std::make_shared could not call it; that is why new
        // is used here.
        std::shared_ptr<Shader> s(new Shader());
        s->name = std::string(name);
        s->state = st;
        s->supported = false;
        s->ownsProgram = false;
        s->program = MagentaProgram();
        Introspect(*s);
        return s;
    }

    // Compiles in order and stops at the first stage that fails, so error holds that stage's
    // message. Without gsrc the program has just a vertex and a fragment stage.
    static std::shared_ptr<Shader> Build(std::string_view name, const Assembled& vsrc, const Assembled& fsrc,
                                         const ShaderState& st, const Assembled* gsrc = nullptr) {
        std::string error;
        GLuint vs = Compile(GL_VERTEX_SHADER, vsrc, &error);
        GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fsrc, &error) : 0;
        GLuint gs = vs && fs && gsrc ? Compile(GL_GEOMETRY_SHADER, *gsrc, &error) : 0;
        GLuint p = 0;
        // A geometry shader of 0 is fine only when none was asked for. In the other branch Link
        // never runs, so the stages that did compile are deleted here.
        if (vs && fs && (gs || !gsrc)) {
            p = Link(vs, fs, &error, gs);
        } else {
            if (vs) glDeleteShader(vs);
            if (fs) glDeleteShader(fs);
        }
        if (!p) {
            Log::Error(Str("render: shader '", name, "' does not compile:\n", error));
            return Fallback(name, st);
        }
        std::shared_ptr<Shader> s(new Shader());
        s->name = std::string(name);
        s->state = st;
        s->program = p;
        s->supported = true;
        s->ownsProgram = true;
        // The assembled text is copied into the shader so that ViewGroupVariant can rewrite it
        // later without reading the files again. Fallback sets no sources, so it has no variants.
        s->sources = std::make_shared<const Shader::Sources>(Shader::Sources{vsrc, fsrc});
        Introspect(*s);
        return s;
    }

    // Sorts the active uniforms into fixed engine slots and material properties. Uniforms that the
    // linker dropped as unused are not reported by GL, so they appear in neither.
    static void Introspect(Shader& s) {
        if (!s.program) return;
        GLint count = 0;
        glGetProgramiv(s.program, GL_ACTIVE_UNIFORMS, &count);
        // glUniform1i below writes to the program in use, so this one has to be bound before the
        // loop.
        gl::UseProgram(s.program);
        int unit = 0;
        char buffer[256];
        for (GLint i = 0; i < count; ++i) {
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(s.program, GLuint(i), sizeof buffer, &len, &size, &type, buffer);
            std::string_view uname(buffer, size_t(len));
            // GL reports an array as "name[0]". The suffix is removed so that kvx_MatrixVPs
            // matches below and arrays get property ids under their plain names.
            if (uname.ends_with("[0]")) uname.remove_suffix(3);
            GLint loc = glGetUniformLocation(s.program, std::string(uname).c_str());
            // Members of uniform blocks and built-in gl_ uniforms are active but have no location,
            // and cannot be set one by one.
            if (loc < 0) continue;
            if (uname == "kvx_ObjectToWorld") s.builtins[Shader::kObjectToWorld] = loc;
            else if (uname == "kvx_MatrixVP") s.builtins[Shader::kMatrixVP] = loc;
            else if (uname == "kvx_MatrixV") s.builtins[Shader::kMatrixV] = loc;
            else if (uname == "kvx_MatrixP") s.builtins[Shader::kMatrixP] = loc;
            else if (uname == "kvx_CameraPos") s.builtins[Shader::kCameraPos] = loc;
            else if (uname == "kvx_MatrixVPs") s.builtins[Shader::kMatrixVP] = loc;
            else if (uname == "kvx_MatrixVs") s.builtins[Shader::kMatrixV] = loc;
            else if (uname == "kvx_MatrixPs") s.builtins[Shader::kMatrixP] = loc;
            else if (uname == "kvx_CameraPoss") s.builtins[Shader::kCameraPos] = loc;
            else if (uname == "kvx_InvViewProjs") s.builtins[Shader::kInvViewProj] = loc;
            else if (uname == "kvx_ViewLayers") s.builtins[Shader::kViewLayers] = loc;
            else if (uname == "kvx_ViewBase") s.builtins[Shader::kViewBase] = loc;
            else {
                Shader::Uniform u;
                u.propertyId = Shader::PropertyToId(uname);
                u.location = loc;
                switch (type) {
                case GL_FLOAT: u.type = Shader::UniformType::Float; break;
                case GL_FLOAT_VEC2: u.type = Shader::UniformType::Vec2; break;
                case GL_FLOAT_VEC3: u.type = Shader::UniformType::Vec3; break;
                case GL_FLOAT_VEC4: u.type = Shader::UniformType::Vec4; break;
                case GL_FLOAT_MAT4: u.type = Shader::UniformType::Mat4; break;
                case GL_INT:
                case GL_BOOL: u.type = Shader::UniformType::Int; break;
                case GL_SAMPLER_2D: u.type = Shader::UniformType::Sampler; break;
                default: u.type = Shader::UniformType::Other; break;
                }
                if (u.type == Shader::UniformType::Other) continue;
                if (u.type == Shader::UniformType::Sampler) {
                    // Each sampler gets the next texture unit in the order GL lists the uniforms,
                    // starting at 0. The unit is written into the program once, here.
                    u.textureUnit = unit++;
                    glUniform1i(loc, u.textureUnit);
                } else if (u.type == Shader::UniformType::Mat4) {
                    glGetUniformfv(s.program, loc, &u.defaultMatrix[0][0]);
                } else if (u.type == Shader::UniformType::Int) {
                    GLint v = 0;
                    glGetUniformiv(s.program, loc, &v);
                    u.defaultValue.x = float(v);
                } else {
                    // GL writes only as many floats as the uniform has, so the rest stay zero: a
                    // vec2 default of (0.5, 2) is stored as (0.5, 2, 0, 0).
                    float v[4] = {0, 0, 0, 0};
                    glGetUniformfv(s.program, loc, v);
                    u.defaultValue = {v[0], v[1], v[2], v[3]};
                }
                s.uniforms.push_back(u);
            }
        }
    }

    // The table wins over the file convention: an entry that is malformed gives a fallback, not a
    // search for files of that name. Defines come only from the table.
    static std::shared_ptr<Shader> Load(std::string_view name) {
        const auto& table = Table();
        std::string vfile, ffile;
        std::vector<std::string> defines;
        ShaderState st;
        std::string error;
        auto it = table.find(std::string(name));
        if (it != table.end()) {
            const auto& e = *it;
            if (!e.is_object() || !e.contains("vertex") || !e.contains("fragment") || !e["vertex"].is_string() ||
                !e["fragment"].is_string()) {
                Log::Error(Str("render: shaders/shaders.json: '", name, "' needs \"vertex\" and \"fragment\" file names"));
                return Fallback(name, st);
            }
            vfile = e["vertex"].get<std::string>();
            ffile = e["fragment"].get<std::string>();
            if (e.contains("defines") && e["defines"].is_array())
                for (const auto& d : e["defines"])
                    if (d.is_string()) defines.push_back(d.get<std::string>());
            if (!ParseState(e, &st, &error)) {
                Log::Error(Str("render: shaders/shaders.json: '", name, "': ", error));
                return Fallback(name, st);
            }
        } else {
            std::string base = "shaders/" + std::string(name);
            // Both stages must exist before anything is loaded; a name with only a .vert file
            // counts as not found. The path check comes first, so a name it rejects is never
            // resolved.
            if (!Resources::CheckPath(base).empty() || !Resources::Resolve(base + ".vert", {""}) ||
                !Resources::Resolve(base + ".frag", {""})) {
                Log::Warning(Str("render: shader '", name, "' not found; drawing it magenta"));
                return Fallback(name, st);
            }
            vfile = std::string(name) + ".vert";
            ffile = std::string(name) + ".frag";
            std::string text, file;
            if (Resources::Resolve(base, {".json"}) && Resources::LoadText(base, &text, &file, {".json"})) {
                try {
                    if (!ParseState(nlohmann::json::parse(text), &st, &error)) {
                        Log::Error(Str("render: ", file, ": ", error));
                        return Fallback(name, st);
                    }
                } catch (const std::exception& ex) {
                    Log::Error(Str("render: ", file, ": ", ex.what()));
                    return Fallback(name, st);
                }
            }
        }
        Assembled vsrc, fsrc;
        if (!Assemble(vfile, defines, &vsrc, &error) || !Assemble(ffile, defines, &fsrc, &error)) {
            Log::Error(Str("render: shader '", name, "': ", error));
            return Fallback(name, st);
        }
        return Build(name, vsrc, fsrc, st);
    }
};

const Shader* Shader::ViewGroupVariant(int route) const {
    // A variant gets no variants of its own, and the range check guards the two arrays indexed by
    // route.
    if (route < 0 || route >= gl::kViewRouteCount || viewGroupVariant) return nullptr;
    if (variantTried[route]) return variants[route].get();
    // Set before any work, so a route that fails is not compiled and logged again on each call;
    // later calls return the null still in variants[route].
    variantTried[route] = true;
    if (!sources || !supported || !gl::HasContext()) return nullptr;
    const bool vertexLayer = route == int(gl::ViewRoute::VertexLayer);
    if (vertexLayer && !gl::SupportsVertexLayer()) {
        Log::Warning(Str("render: shader '", name, "': no vertex-shader layer output here; its view-group variant is not built"));
        return nullptr;
    }
    const std::string n = std::to_string(gl::kMaxGroupViews);
    std::vector<std::string> vsPrelude;
    if (vertexLayer)
        vsPrelude.push_back(epoxy_has_gl_extension("GL_ARB_shader_viewport_layer_array")
                                ? "#extension GL_ARB_shader_viewport_layer_array : require"
                                : "#extension GL_AMD_vertex_shader_layer : require");
    for (std::string& l : PerViewUniforms("kvx_View")) vsPrelude.push_back(std::move(l));
    // The macro renames the shader's own main to kvx_ViewMain, so that the main written in the
    // epilogue can set up the view and then call it.
    for (const char* l : {"uniform int kvx_ViewBase;", "flat out int kvx_ViewOut;", "int kvx_View;", "#define main kvx_ViewMain"})
        vsPrelude.emplace_back(l);
    if (vertexLayer) vsPrelude.push_back("uniform int kvx_ViewLayers[" + n + "];");
    // #undef has to come first, or the new main would be renamed as well. The view is the base
    // plus the instance: with kvx_ViewBase 4, instance 2 draws view 6 into layer
    // kvx_ViewLayers[6]. kvx_View must be set before kvx_ViewMain, which reads the matrices
    // through it.
    std::vector<std::string> vsEpilogue = {"#undef main", "void main() {", "    kvx_View = kvx_ViewBase + gl_InstanceID;",
                                           "    kvx_ViewMain();", "    kvx_ViewOut = kvx_View;"};
    if (vertexLayer) vsEpilogue.emplace_back("    gl_Layer = kvx_ViewLayers[kvx_View];");
    vsEpilogue.emplace_back("}");

    // The fragment shader has to read the name that the stage before it writes: kvx_ViewOut from
    // the vertex shader, or kvx_ViewGeom when the geometry shader sits in between.
    const char* fsView = vertexLayer ? "kvx_ViewOut" : "kvx_ViewGeom";
    std::vector<std::string> fsPrelude = PerViewUniforms(fsView);
    fsPrelude.push_back(Str("flat in int ", fsView, ";"));

    Assembled gs;
    if (!vertexLayer) {
        // A pass-through geometry shader: every vertex output goes on under a new name that
        // the fragment shader reads through a define, and each triangle goes to its view's layer.
        const std::vector<Varying> outs = VertexOutputs(sources->vertex.text);
        gs.files = {"<view group geometry>"};
        Prelude(&gs, {});
        for (const char* l : {"layout(triangles) in;", "layout(triangle_strip, max_vertices = 3) out;"}) gs.Add(l, -1, 0);
        gs.Add("uniform int kvx_ViewLayers[" + n + "];", -1, 0);
        gs.Add("flat in int kvx_ViewOut[];", -1, 0);
        gs.Add("flat out int kvx_ViewGeom;", -1, 0);
        for (const Varying& v : outs) {
            gs.Add(Str("in ", v.type, " ", v.name, "[];"), -1, 0);
            gs.Add(Str(v.qualifier, v.qualifier.empty() ? "" : " ", "out ", v.type, " kvx_g_", v.name, ";"), -1, 0);
            // For an output v_UV the geometry shader reads v_UV[] and writes kvx_g_v_UV, since one
            // stage cannot use the same name for both. The define makes the fragment shader's "in
            // vec2 v_UV;" declare kvx_g_v_UV, so the two match at link time.
            fsPrelude.push_back(Str("#define ", v.name, " kvx_g_", v.name));
        }
        gs.Add("void main() {", -1, 0);
        gs.Add("    for (int i = 0; i < 3; ++i) {", -1, 0);
        gs.Add("        gl_Position = gl_in[i].gl_Position;", -1, 0);
        for (const Varying& v : outs) gs.Add(Str("        kvx_g_", v.name, " = ", v.name, "[i];"), -1, 0);
        gs.Add("        kvx_ViewGeom = kvx_ViewOut[0];", -1, 0);
        // All three corners come from one instance, so corner 0 speaks for the triangle. Outputs
        // are undefined after EmitVertex, so gl_Layer is written again for each vertex.
        gs.Add("        gl_Layer = kvx_ViewLayers[kvx_ViewOut[0]];", -1, 0);
        gs.Add("        EmitVertex();", -1, 0);
        gs.Add("    }", -1, 0);
        gs.Add("    EndPrimitive();", -1, 0);
        gs.Add("}", -1, 0);
    }
    auto variant = ShaderLoader::Build(name + " (view group)", Rewrite(sources->vertex, vsPrelude, vsEpilogue),
                                       Rewrite(sources->fragment, fsPrelude, {}), state, vertexLayer ? nullptr : &gs);
    // Build never returns null, so a failed build shows as an unsupported fallback. That is
    // dropped here, and the caller gets null instead of magenta.
    if (!variant->IsSupported()) return nullptr;
    variant->viewGroupVariant = true;
    // A variant is never rewritten itself, so its copy of the source text is released. The pointer
    // returned below is owned by this shader and lives as long as it does.
    variant->sources.reset();
    variants[route] = variant;
    return variant.get();
}

Shader::~Shader() {
    if (ownsProgram && program && gl::HasContext()) {
        // GL may give a deleted program's number to a new one. Were the old number still
        // remembered as bound, the new program would be taken for it.
        if (gl::Cache().program == program) gl::Cache().program = 0;
        glDeleteProgram(program);
    }
}

int Shader::PropertyToId(std::string_view propertyName) {
    auto& t = Properties();
    if (auto it = t.ids.find(propertyName); it != t.ids.end()) return it->second;
    // The id is the position the name is about to take in names, so ids run 0, 1, 2 in order of
    // first use. It has to be read before the name is added.
    int id = int(t.names.size());
    t.names.emplace_back(propertyName);
    t.ids.emplace(std::string(propertyName), id);
    return id;
}

// An id outside the table gives an empty string. Otherwise the reference points into names, so
// copy it if new names may be added while it is in use.
const std::string& Shader::IdToProperty(int id) {
    static const std::string empty;
    auto& t = Properties();
    return id >= 0 && size_t(id) < t.names.size() ? t.names[size_t(id)] : empty;
}

// A linear search that compares ints, not names.
const Shader::Uniform* Shader::FindUniform(int propertyId) const {
    for (const auto& u : uniforms)
        if (u.propertyId == propertyId) return &u;
    return nullptr;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& c = Cache();
    if (auto it = c.byName.find(name); it != c.byName.end()) return it->second;
    if (!gl::HasContext()) {
        // Headless without rendering: a placeholder that draws nothing. Not cached;
        // a material holding it finds the real shader once a context exists.
        std::shared_ptr<Shader> s(new Shader());
        // Program stays 0 and supported stays false.
        s->name = std::string(name);
        return s;
    }
    auto s = ShaderLoader::Load(name);
    c.byName.emplace(std::string(name), s);
    return s;
}

// Source lines go in as they are, without the #include and #version handling that Assemble does
// for files.
std::shared_ptr<Shader> Shader::FromSource(std::string_view name, std::string_view vertexSource,
                                           std::string_view fragmentSource, const ShaderState& state,
                                           std::string_view file) {
    auto prep = [&](std::string_view src) {
        Assembled a;
        a.files = {std::string(file)};
        Prelude(&a, {});
        ForEachLine(std::string(src), [&](std::string_view l, int line) { a.Add(l, 0, line); });
        return a;
    };
    auto s = ShaderLoader::Build(name, prep(vertexSource), prep(fragmentSource), state);
    // Assignment, unlike the emplace in Find, replaces an existing entry; if the build failed, the
    // entry is now the fallback. Holders of the earlier shader keep it alive through their own
    // pointers.
    Cache().byName[std::string(name)] = s;
    return s;
}

// Drops only the cache's references, so a Shader still held elsewhere lives on. The name table is
// reset too, which means shaders.json is read again at the next Load.
void Shader::ClearCache() {
    auto& c = Cache();
    c.byName.clear();
    c.table.reset();
    if (c.magentaProgram && gl::HasContext()) glDeleteProgram(c.magentaProgram);
    // Cleared even without a context, as the number means nothing in the next one; MagentaProgram
    // then builds afresh.
    c.magentaProgram = 0;
}

} // namespace kvx
