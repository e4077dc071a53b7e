/*
 * Turns JSON values into typed fields and back, and looks up the types, records, enums and methods
 * that registration has collected. A field's codec calls one of the Read functions, which checks
 * the JSON shape, stores the value, or adds an error to the context and returns false. References
 * cannot be settled while objects are still being created, so they are queued in the ReadContext
 * and need a ResolveDeferred call once the objects exist. Writing takes the opposite path and
 * produces forms that the readers accept. Types are found by name or by C++ type in the one shared
 * registry.
 */
#include "engine/core/type_registry.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace kvx {

const char* FieldKindName(FieldKind kind) {
    // Indexed by the enum's number, so the names must stay in the order of FieldKind; a new kind
    // needs its name at the same position.
    static const char* kNames[] = {"bool",  "int",   "float", "double", "string", "enum",   "vec2",   "vec3",
                                   "vec4",  "quat",  "color", "curve",  "list",   "record", "object", "component"};
    return kNames[static_cast<int>(kind)];
}

// Contexts -------------------------------------------------------------------

void ReadContext::Error(const std::string& message) { errors.push_back(where.empty() ? message : where + ": " + message); }

// Keeps the pointer, not a copy of the JSON, so the document must stay alive and in place until
// ResolveDeferred. The current place is saved so that a late error can still say where the
// reference stood.
void ReadContext::Defer(const Json* ref, std::function<bool(SceneObject*)> apply) {
    pending.push_back({ref, std::move(apply), where});
}

bool ReadContext::ResolveDeferred() {
    bool ok = true;
    // The queue is taken out first, so an apply that defers something new cannot disturb this
    // loop; the new entry waits for the next call.
    std::vector<Pending> list = std::move(pending);
    pending.clear();
    for (Pending& p : list) {
        where = p.where;
        std::string error;
        // Without a resolver, each queued reference is reported as not found.
        SceneObject* target = resolve ? resolve(*p.ref, &error) : nullptr;
        if (!target) {
            Error(Str("reference ", p.ref->dump(), " not found", error.empty() ? "" : ": ", error));
            ok = false;
            // The field's callback runs for a missing target too, so it can settle on an empty
            // reference.
            p.apply(nullptr);
            continue;
        }
        // Uses &= rather than stopping at the first failure, so one pass reports the problems of
        // the whole list.
        ok &= p.apply(target);
    }
    where.clear();
    return ok;
}

void WriteContext::WriteRef(const SceneObject* target, Json& out) const {
    // JSON null is the empty reference, which the reference codecs read back as such.
    if (!target || !write)
        out = nullptr;
    else
        write(target, out);
}

// A component stands for the object that owns it. Null comes back for a null target and for an
// object that is neither a scene object nor a component.
SceneObject* RefTargetObject(const Object* target) {
    if (!target) return nullptr;
    if (auto* o = dynamic_cast<const SceneObject*>(target)) return const_cast<SceneObject*>(o);
    if (auto* c = dynamic_cast<const Component*>(target)) return c->Owner();
    return nullptr;
}

// Component order decides between several matches. The object must not be null.
Component* FindComponentOn(SceneObject* o, const std::function<bool(const Component*)>& match) {
    for (const auto& c : o->Components())
        if (match(c.get())) return c.get();
    return nullptr;
}

// A reference that is not a JSON object, or whose "component" is missing or not a text, counts as
// naming no type.
std::string ComponentTypeNamedInRef(const Json& ref) {
    if (!ref.is_object()) return {};
    auto it = ref.find("component");
    return it != ref.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Component* FindComponentOn(SceneObject* o, const std::string& typeName, const std::function<bool(const Component*)>& match,
                           ReadContext& ctx) {
    if (typeName.empty()) {
        Component* found = FindComponentOn(o, match);
        if (!found) ctx.Error("the object has no component of the field's type");
        return found;
    }
    const TypeInfo* type = TypeRegistry::Get().Find(typeName);
    if (!type) {
        ctx.Error(Str("unknown component type '", typeName, "'"));
        return nullptr;
    }
    // Both tests must pass: the named type alone might be one the field cannot hold. IsInstance
    // accepts derived types too.
    Component* found = FindComponentOn(o, [&](const Component* c) { return type->IsInstance(c) && match(c); });
    if (!found) ctx.Error(Str("the object has no component '", typeName, "' of the field's type"));
    return found;
}

void NameComponentInRef(const Component* target, const std::function<bool(const Component*)>& match, Json& ref) {
    if (!target || !target->Owner() || !target->Type() || ref.is_null()) return;
    // A plain reference reads back as the first match, so the type name is added only where that
    // would pick another component.
    if (FindComponentOn(target->Owner(), match) == target) return;
    // A text has no room for a second entry, so "A/B" first becomes {"path": "A/B"} and then
    // receives "component".
    if (ref.is_string()) ref = Json{{"path", ref.get<std::string>()}};
    if (ref.is_object()) ref["component"] = target->Type()->Name();
}

namespace json_detail {
bool IsArray(const Json& j) { return j.is_array(); }
bool IsNull(const Json& j) { return j.is_null(); }
size_t Size(const Json& j) { return j.size(); }
const Json& At(const Json& j, size_t i) { return j[i]; }
void MakeArray(Json& j) { j = Json::array(); }
Json& Append(Json& array) {
    // Adds a null placeholder for the caller to fill. The reference holds only until the next
    // append, which may move the elements.
    array.push_back(nullptr);
    return array.back();
}
} // namespace json_detail

// Value codecs -----------------------------------------------------------------

namespace {
std::string Describe(const Json& j) {
    std::string s = j.dump();
    // Keeps messages short: 37 characters plus three dots make 40.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}
} // namespace

bool ReadBool(bool& v, const Json& j, ReadContext& ctx) {
    if (j.is_boolean()) {
        v = j.get<bool>();
        return true;
    }
    // Whole numbers count as truth values, so 0 is false and 1 is true, while 1.0 is refused.
    if (j.is_number_integer()) {
        v = j.get<int64_t>() != 0;
        return true;
    }
    ctx.Error("expected true or false, found " + Describe(j));
    return false;
}

namespace {
// A whole number that fits an int; one outside the range is refused, not wrapped.
bool WholeInt(const Json& j, int* out) {
    // Must come before the signed test, which is also true for unsigned numbers; a value above the
    // int64 range would turn negative there and could pass the range check.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
        *out = static_cast<int>(u);
        return true;
    }
    if (j.is_number_integer()) {
        int64_t i = j.get<int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
        *out = static_cast<int>(i);
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // Accepts 3.0 but not 3.5. NaN is refused as well, because it differs from its own floor.
        if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
        *out = static_cast<int>(d);
        return true;
    }
    return false;
}
} // namespace

bool ReadInt(int& v, const Json& j, ReadContext& ctx) {
    if (WholeInt(j, &v)) return true;
    ctx.Error("expected a whole number, found " + Describe(j));
    return false;
}

bool ReadFloat(float& v, const Json& j, ReadContext& ctx) {
    if (j.is_number()) {
        v = j.get<float>();
        return true;
    }
    ctx.Error("expected a number, found " + Describe(j));
    return false;
}

bool ReadDouble(double& v, const Json& j, ReadContext& ctx) {
    if (j.is_number()) {
        v = j.get<double>();
        return true;
    }
    ctx.Error("expected a number, found " + Describe(j));
    return false;
}

bool ReadString(std::string& v, const Json& j, ReadContext& ctx) {
    if (j.is_string()) {
        v = j.get<std::string>();
        return true;
    }
    // Null is read as an empty text rather than as an error.
    if (j.is_null()) {
        v.clear();
        return true;
    }
    ctx.Error("expected a text, found " + Describe(j));
    return false;
}

// Needs room for n floats at v. Numbers are stored as they are checked, so a caller that must keep
// its old value on failure reads into a local array first, as ReadQuat does.
bool ReadVec(float* v, int n, const Json& j, ReadContext& ctx) {
    if (!j.is_array() || j.size() != static_cast<size_t>(n)) {
        ctx.Error(Str("expected a list of ", n, " numbers, found ", Describe(j)));
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            ctx.Error(Str("expected a list of ", n, " numbers, found ", Describe(j)));
            return false;
        }
        v[i] = j[i].get<float>();
    }
    return true;
}

bool ReadQuat(glm::quat& v, const Json& j, ReadContext& ctx) {
    if (j.is_object() && j.contains("quat")) {
        float q[4];
        if (!ReadVec(q, 4, j["quat"], ctx)) return false;
        // The JSON order is x, y, z, w, while the glm constructor takes w first.
        v = glm::normalize(glm::quat(q[3], q[0], q[1], q[2]));
        return true;
    }
    float e[3];
    if (!ReadVec(e, 3, j, ctx)) return false;
    v = Transform::EulerToQuat({e[0], e[1], e[2]});
    return true;
}

bool ReadColor(Color& v, const Json& j, ReadContext& ctx) {
    if (j.is_string()) {
        if (ParseColor(j.get<std::string>().c_str(), &v)) return true;
        ctx.Error("unknown colour " + Describe(j));
        return false;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha starts at 1, so [1, 0, 0] is opaque red.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                ctx.Error("expected a colour, found " + Describe(j));
                return false;
            }
            c[i] = j[i].get<float>();
        }
        v = Color(c[0], c[1], c[2], c[3]);
        return true;
    }
    ctx.Error("expected a colour ([r,g,b,a], \"#RRGGBB\" or a name), found " + Describe(j));
    return false;
}

namespace {
bool ReadWrap(CurveWrap& w, const Json& j, ReadContext& ctx) {
    if (!j.is_string()) {
        ctx.Error("expected clamp, loop or pingpong");
        return false;
    }
    std::string s = j.get<std::string>();
    if (s == "clamp") w = CurveWrap::Clamp;
    else if (s == "loop") w = CurveWrap::Loop;
    else if (s == "pingpong") w = CurveWrap::PingPong;
    else {
        ctx.Error("expected clamp, loop or pingpong, found " + s);
        return false;
    }
    return true;
}
const char* WrapName(CurveWrap w) { return w == CurveWrap::Loop ? "loop" : w == CurveWrap::PingPong ? "pingpong" : "clamp"; }
} // namespace

bool ReadCurve(AnimationCurve& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object() || !j.contains("keys") || !j["keys"].is_array()) {
        ctx.Error("expected a curve {\"keys\": [[t, v, in, out], ...]}");
        return false;
    }
    // Built in a local curve and moved out at the end, so a bad key or wrap mode leaves the
    // caller's curve as it was.
    AnimationCurve c;
    for (const Json& k : j["keys"]) {
        if (!k.is_array() || (k.size() != 2 && k.size() != 4)) {
            ctx.Error("a curve key is [time, value] or [time, value, inTangent, outTangent]");
            return false;
        }
        Keyframe f;
        // A key of two numbers keeps tangents of 0 and is therefore flat at that key.
        float vals[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < k.size(); ++i) {
            if (!k[i].is_number()) {
                ctx.Error("a curve key holds numbers only");
                return false;
            }
            vals[i] = k[i].get<float>();
        }
        f.time = vals[0];
        f.value = vals[1];
        f.inTangent = vals[2];
        f.outTangent = vals[3];
        c.keys.push_back(f);
    }
    if (j.contains("pre") && !ReadWrap(c.preWrap, j["pre"], ctx)) return false;
    if (j.contains("post") && !ReadWrap(c.postWrap, j["post"], ctx)) return false;
    // The file may list its keys in any order.
    c.SortKeys();
    v = std::move(c);
    return true;
}

bool ReadEnum(int& v, const Json& j, const std::string& enumName, ReadContext& ctx) {
    const auto* values = TypeRegistry::Get().FindEnum(enumName);
    // A whole number is taken without checking it against the named values. WriteEnum depends on
    // this for values that have no name.
    if (j.is_number_integer() && WholeInt(j, &v)) return true;
    if (j.is_string() && values) {
        std::string s = j.get<std::string>();
        for (const auto& [name, value] : *values)
            if (name == s) {
                v = value;
                return true;
            }
    }
    std::string names;
    if (values)
        for (const auto& [name, value] : *values) names += (names.empty() ? "" : ", ") + name;
    ctx.Error(Str("expected one of ", enumName, " (", names, "), found ", Describe(j)));
    return false;
}

void WriteBool(bool v, Json& j) { j = v; }
void WriteInt(int v, Json& j) { j = v; }
void WriteFloat(float v, Json& j) { j = v; }
void WriteDouble(double v, Json& j) { j = v; }
void WriteString(const std::string& v, Json& j) { j = v; }
void WriteVec(const float* v, int n, Json& j) {
    j = Json::array();
    for (int i = 0; i < n; ++i) j.push_back(v[i]);
}
// The "quat" object lets ReadQuat tell this from three Euler angles, and spares the value a trip
// through degrees.
void WriteQuat(const glm::quat& v, Json& j) { j = Json{{"quat", {v.x, v.y, v.z, v.w}}}; }
void WriteColor(const Color& v, Json& j) { j = Json::array({v.r, v.g, v.b, v.a}); }
void WriteCurve(const AnimationCurve& v, Json& j) {
    Json keys = Json::array();
    for (const Keyframe& k : v.keys) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
    j = Json{{"keys", keys}, {"pre", WrapName(v.preWrap)}, {"post", WrapName(v.postWrap)}};
}
void WriteEnum(int v, const std::string& enumName, Json& j) {
    // The first name with this value wins. A value without a name, or an enum that is not
    // registered, is written as its number.
    if (const auto* values = TypeRegistry::Get().FindEnum(enumName))
        for (const auto& [name, value] : *values)
            if (value == v) {
                j = name;
                return;
            }
    j = v;
}

// Field sets -----------------------------------------------------------------

const FieldInfo* FieldSet::FindField(std::string_view name) const {
    for (const FieldInfo& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

bool RecordInfo::Read(void* record, const Json& j, ReadContext& ctx) const {
    if (!j.is_object()) {
        ctx.Error(Str("expected a ", name, " record, found ", Describe(j)));
        return false;
    }
    bool ok = true;
    std::string outer = ctx.where;
    // Walks the keys of the JSON, not the fields, so a field the data leaves out keeps its current
    // value.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = FindField(it.key());
        if (!f) {
            ctx.Error(Str("unknown field '", it.key(), "' of ", name));
            ok = false;
            continue;
        }
        // Extends the place for messages from nested values, then puts it back for the next key: a
        // field "b" inside "a" is reported as "a.b".
        ctx.where = outer + "." + it.key();
        ok &= f->codec.read(f->address(record), it.value(), ctx);
        ctx.where = outer;
    }
    return ok;
}

void RecordInfo::Write(const void* record, Json& j, const WriteContext& ctx) const {
    j = Json::object();
    // Writes each field, whatever its value. The const_cast is there because address takes a plain
    // pointer; the codec only reads through it.
    for (const FieldInfo& f : fields) f.codec.write(f.address(const_cast<void*>(record)), j[f.name], ctx);
}

// Null for a type that has no factory. The component learns its TypeInfo here, since its
// constructor has no knowledge of it.
std::unique_ptr<Component> TypeInfo::Create() const {
    if (!factory) return nullptr;
    std::unique_ptr<Component> c = factory();
    c->type = this;
    return c;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (const MethodInfo& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

bool TypeInfo::ReadField(Component* c, const FieldInfo& f, const Json& j, ReadContext& ctx) const {
    // self turns the Component pointer into one to the concrete type before it becomes void*,
    // because address casts it straight back to that type.
    return f.codec.read(f.address(self(c)), j, ctx);
}

void TypeInfo::WriteField(const Component* c, const FieldInfo& f, Json& j, const WriteContext& ctx) const {
    f.codec.write(f.address(self(const_cast<Component*>(c))), j, ctx);
}

// Registry ---------------------------------------------------------------------

TypeRegistry& TypeRegistry::Get() {
    // Built on first use, so it exists however early the first registration runs.
    static TypeRegistry r;
    return r;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName.find(std::string(name));
    return it == byName.end() ? nullptr : it->second;
}

// Matches the exact type only; a class derived from a registered one is not found.
const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType.find(type);
    return it == byType.end() ? nullptr : it->second;
}

const RecordInfo* TypeRegistry::FindRecord(std::type_index type) const {
    auto it = recordsByType.find(type);
    return it == recordsByType.end() ? nullptr : it->second;
}

const RecordInfo* TypeRegistry::FindRecord(std::string_view name) const {
    for (const auto& r : records)
        if (r->Name() == name) return r.get();
    return nullptr;
}

const std::vector<std::pair<std::string, int>>* TypeRegistry::FindEnum(std::string_view name) const {
    auto it = enums.find(std::string(name));
    return it == enums.end() ? nullptr : &it->second;
}

std::string TypeRegistry::EnumName(std::type_index type) const {
    auto it = enumNames.find(type);
    return it == enumNames.end() ? std::string() : it->second;
}

bool TypeRegistry::InvokeMethod(Component* c, std::string_view method, const MethodArg& arg) const {
    if (!c) return false;
    const TypeInfo* t = c->Type();
    // Without a type on the component, its dynamic C++ type is looked up instead.
    if (!t) t = Find(std::type_index(typeid(*c)));
    const MethodInfo* m = t ? t->FindMethod(method) : nullptr;
    if (!m) {
        Log::Warning(Str("no method '", method, "' on ", t ? t->Name() : std::string("an unregistered component"), " of '",
                         c->Name(), "'"));
        return false;
    }
    // True means the method was found and called; bound methods return nothing that could report
    // more.
    m->invoke(c, arg);
    return true;
}

} // namespace kvx
