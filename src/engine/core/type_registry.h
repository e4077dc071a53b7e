// The type registry: designer fields and bindable methods of every component
// type, and of the plain records and enums they hold.
//
// A component type registers once, in its library's registration function:
//
//   void LogicSystem::RegisterType(TypeBuilder<LogicSystem>& t) {
//       t.Field("managerOrder", &LogicSystem::managerOrder);
//       t.Method("ToggleHUD", &DebugManager::ToggleHUD);
//   }
//   registry.Register<LogicSystem>("LogicSystem");
//
// Scene files and templates set fields by name; buttons and animation events
// call methods by name; cloning copies fields through the same codecs.
// Field types: bool, int, float, double, std::string, registered enums,
// glm::vec2/3/4, glm::quat, Color, AnimationCurve, std::vector of any of
// these, registered records, Ref<SceneObject> and Ref<T> of components.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/object.h"

namespace kvx {

using Json = nlohmann::json;
class SceneObject;
class Transform;

// FieldKindName uses these numbers as indexes into its table, so the order must change in both
// places together.
enum class FieldKind { Bool, Int, Float, Double, String, Enum, Vec2, Vec3, Vec4, Quat, Color, Curve, List, Record, ObjectRef, ComponentRef };
const char* FieldKindName(FieldKind kind);

// While reading data: where we are (for messages) and the references that
// wait until every object of the file exists.
class ReadContext {
public:
    using RefResolver = std::function<SceneObject*(const Json& ref, std::string* error)>;
    // The resolver turns the JSON form of a reference into an object, or returns null and may
    // explain why in error. A context made without one can read plain values, but its deferred
    // references will fail.
    explicit ReadContext(RefResolver resolver = {}) : resolve(std::move(resolver)) {}

    std::string where;                       // "file: object 'A/B', component 'X', field 'y'"
    std::vector<std::string> errors;         // every problem found, with its place
    // Only records the message with its place; the caller still has to return false.
    void Error(const std::string& message);

    // A reference to fix up once all objects exist; apply gets the target or null.
    void Defer(const Json* ref, std::function<bool(SceneObject*)> apply);
    // Resolves every deferred reference; false if any failed (errors say which).
    bool ResolveDeferred();

private:
    // One queued reference: the JSON it came from, what to do with the target, and the place to
    // name in an error. Neither the JSON nor the field behind apply is owned here.
    struct Pending {
        const Json* ref;
        std::function<bool(SceneObject*)> apply;
        std::string where;
    };
    RefResolver resolve;
    std::vector<Pending> pending;
};

// Carries the one decision that codecs leave open when writing: how a reference to an object is
// expressed in JSON. The callback supplied by the caller makes it.
class WriteContext {
public:
    using RefWriter = std::function<void(const SceneObject* target, Json& out)>;
    explicit WriteContext(RefWriter writer) : write(std::move(writer)) {}
    void WriteRef(const SceneObject* target, Json& out) const;
private:
    RefWriter write;
};

// The JSON plumbing the templates below need, kept out of this header.
namespace json_detail {
bool IsArray(const Json& j);
bool IsNull(const Json& j);
size_t Size(const Json& j);
// The index is not checked; callers stay below Size.
const Json& At(const Json& j, size_t i);
void MakeArray(Json& j);
Json& Append(Json& array);
} // namespace json_detail

// Codecs: how one C++ value type reads from and writes to JSON.
struct Codec {
    // Tells which of CodecFor's branches made this codec.
    FieldKind kind;
    std::string typeName;   // enum, record or component type name; element type for lists
    // The pointer is untyped, so it must point to a value of exactly the type the codec was made
    // for. False means an error was added to ctx; for a reference, true says only that it is empty
    // or queued.
    std::function<bool(void* value, const Json& j, ReadContext& ctx)> read;
    std::function<void(const void* value, Json& j, const WriteContext& ctx)> write;
};

// The readers share one contract: true when the value was stored, false after adding an error to
// ctx. They take the JSON as it is and do not throw for a wrong kind of value.
bool ReadBool(bool& v, const Json& j, ReadContext& ctx);
bool ReadInt(int& v, const Json& j, ReadContext& ctx);
bool ReadFloat(float& v, const Json& j, ReadContext& ctx);
bool ReadDouble(double& v, const Json& j, ReadContext& ctx);
bool ReadString(std::string& v, const Json& j, ReadContext& ctx);
bool ReadVec(float* v, int n, const Json& j, ReadContext& ctx);
bool ReadQuat(glm::quat& v, const Json& j, ReadContext& ctx);   // [x,y,z] Euler degrees or {"quat":[x,y,z,w]}
bool ReadColor(Color& v, const Json& j, ReadContext& ctx);       // [r,g,b(,a)] or "#RRGGBB(AA)" or a name
bool ReadCurve(AnimationCurve& v, const Json& j, ReadContext& ctx);
bool ReadEnum(int& v, const Json& j, const std::string& enumName, ReadContext& ctx);
void WriteBool(bool v, Json& j);
void WriteInt(int v, Json& j);
void WriteFloat(float v, Json& j);
void WriteDouble(double v, Json& j);
void WriteString(const std::string& v, Json& j);
void WriteVec(const float* v, int n, Json& j);
void WriteQuat(const glm::quat& v, Json& j);
void WriteColor(const Color& v, Json& j);
void WriteCurve(const AnimationCurve& v, Json& j);
void WriteEnum(int v, const std::string& enumName, Json& j);

// Compile-time tests that let CodecFor recognise Ref<T> and std::vector<T> and get at the type
// inside: for std::vector<int>, Element is int.
template <typename T> struct IsRef : std::false_type {};
template <typename T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type { using Element = T; };

class TypeInfo;
class RecordInfo;
using MethodArg = std::variant<std::monostate, int, float, bool, std::string>;

// Joins a name to a codec and to the way to reach the value, so code that knows only the name can
// read or write the member.
struct FieldInfo {
    std::string name;
    Codec codec;
    std::function<void*(void* self)> address;   // self: the owning record, or the component as given by TypeInfo::Self
};

// A bound method's argument as the method takes it: numbers and truth values
// convert between each other (an int given to a float method is that number);
// a text only reaches a text parameter; anything else is the type's zero.
template <typename Arg>
Arg ConvertMethodArg(const MethodArg& a) {
    // A number given to a text parameter is not formatted: int 5 arrives as an empty text.
    if constexpr (std::is_same_v<Arg, std::string>) {
        if (auto* s = std::get_if<std::string>(&a)) return *s;
        return {};
    } else if constexpr (std::is_arithmetic_v<Arg>) {
        // The usual C++ conversions apply: float 2.7 reaches an int parameter as 2, and true
        // reaches a float as 1. A text or a missing argument becomes 0 or false.
        if (auto* i = std::get_if<int>(&a)) return static_cast<Arg>(*i);
        if (auto* f = std::get_if<float>(&a)) return static_cast<Arg>(*f);
        if (auto* b = std::get_if<bool>(&a)) return static_cast<Arg>(*b);
        return Arg{};
    } else {
        // std::get_if compiles only for a type the variant lists, so a method with, say, an enum
        // parameter cannot be bound.
        if (auto* p = std::get_if<Arg>(&a)) return *p;
        return Arg{};
    }
}

struct MethodInfo {
    std::string name;
    // Casts the component without checking it, so it must be an instance of the type this method
    // was registered for.
    std::function<void(Component*, const MethodArg&)> invoke;
};

// Fields of a record or component type.
class FieldSet {
public:
    const std::vector<FieldInfo>& Fields() const { return fields; }
    // Null when there is no such field. The result points into the fields vector, so it holds only
    // as long as no field is added.
    const FieldInfo* FindField(std::string_view name) const;
protected:
    friend class TypeRegistry;
    // Fields are added through FieldBuilder; other code sees them read-only.
    template <typename T> friend class FieldBuilder;
    std::vector<FieldInfo> fields;
};

// Describes a plain struct held inside a field. It has no factory: the containing component,
// record or list provides the storage, and Read and Write work on it in place.
class RecordInfo : public FieldSet {
public:
    const std::string& Name() const { return name; }
    // Reads a JSON object into the record's fields; unknown keys are errors.
    bool Read(void* record, const Json& j, ReadContext& ctx) const;
    void Write(const void* record, Json& j, const WriteContext& ctx) const;
private:
    friend class TypeRegistry;
    std::string name;
};

// Describes one component class: how to create it, recognise it, reach its fields and call its
// methods. Register fills in the function objects, so code holding a TypeInfo needs no knowledge
// of the C++ class.
class TypeInfo : public FieldSet {
public:
    const std::string& Name() const { return name; }
    std::unique_ptr<Component> Create() const;
    uint32_t Callbacks() const { return callbacks; }
    // True for classes derived from the registered one as well.
    bool IsInstance(const Component* c) const { return isInstance(c); }
    const MethodInfo* FindMethod(std::string_view name) const;
    const std::vector<MethodInfo>& Methods() const { return methods; }

    // Sets one field from JSON; errors go to ctx.
    bool ReadField(Component* c, const FieldInfo& f, const Json& j, ReadContext& ctx) const;
    void WriteField(const Component* c, const FieldInfo& f, Json& j, const WriteContext& ctx) const;
    // The address of the concrete object as void*, the form that FieldInfo::address expects. It
    // can differ from the Component address when a class has several bases.
    void* Self(Component* c) const { return self(c); }
    const void* Self(const Component* c) const { return self(const_cast<Component*>(c)); }

private:
    friend class TypeRegistry;
    template <typename T> friend class TypeBuilder;
    std::string name;
    // Register replaces this with the mask computed for the class.
    uint32_t callbacks = kCallAll;
    // Stays empty for a class that is abstract or has no default constructor; Create then returns
    // null.
    std::function<std::unique_ptr<Component>()> factory;
    std::function<bool(const Component*)> isInstance;
    std::function<void*(Component*)> self;
    std::vector<MethodInfo> methods;
};

// Order matters during registration: codecs are built when a field is added and look up enum names
// and records at that moment. Enums and records therefore have to be registered before the types
// and records that hold them.
class TypeRegistry {
public:
    static TypeRegistry& Get();

    template <typename T> TypeInfo& Register(const std::string& name);
    template <typename T> RecordInfo& RegisterRecord(const std::string& name);
    template <typename E> void RegisterEnum(const std::string& name, std::vector<std::pair<std::string, int>> values);

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    const RecordInfo* FindRecord(std::type_index type) const;
    const RecordInfo* FindRecord(std::string_view name) const;
    // The pairs are name and value, in the order they were registered; null for an unknown enum.
    const std::vector<std::pair<std::string, int>>* FindEnum(std::string_view name) const;
    std::string EnumName(std::type_index type) const;

    bool InvokeMethod(Component* c, std::string_view method, const MethodArg& arg = {}) const;   // false + warning when unknown

    template <typename T> Codec CodecFor();

private:
    // Held by pointer so that an info keeps its address when the vector grows; the maps below, the
    // components made by Create and the references returned by Register point to it.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::unordered_map<std::string, TypeInfo*> byName;
    // Stable addresses matter here too, as record codecs capture the RecordInfo pointer.
    std::vector<std::unique_ptr<RecordInfo>> records;
    std::unordered_map<std::type_index, RecordInfo*> recordsByType;
    std::unordered_map<std::string, std::vector<std::pair<std::string, int>>> enums;
    // Leads from the C++ enum to its registered name, which is the key into enums.
    std::unordered_map<std::type_index, std::string> enumNames;
};

// Builders -------------------------------------------------------------------

template <typename T>
class FieldBuilder {
public:
    explicit FieldBuilder(FieldSet& s) : set(s) {}
    // V is deduced from the member pointer and selects the codec, so a field's type is not
    // repeated at registration. The member may belong to a base class of T.
    template <typename Owner, typename V>
    FieldBuilder& Field(const std::string& name, V Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T> || std::is_same_v<Owner, T>);
        FieldInfo f;
        f.name = name;
        // Enum names and records are looked up now, not when data is read.
        f.codec = TypeRegistry::Get().CodecFor<V>();
        // The pointer must have been made from a T*, since it is cast straight back to one; the
        // conversion to a base that declares the member happens after that.
        f.address = [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); };
        set.fields.push_back(std::move(f));
        // Returns the FieldBuilder part, so a chain that has called Field cannot go on with
        // Method; start a new statement for that.
        return *this;
    }
protected:
    FieldSet& set;
};

template <typename T>
class TypeBuilder : public FieldBuilder<T> {
public:
    explicit TypeBuilder(TypeInfo& t) : FieldBuilder<T>(t), info(t) {}

    template <typename Owner>
    TypeBuilder& Method(const std::string& name, void (Owner::*fn)()) {
        // A method without parameters can still be called with an argument, which is ignored.
        info.methods.push_back({name, [fn](Component* c, const MethodArg&) { (static_cast<T*>(c)->*fn)(); }});
        return *this;
    }
    template <typename Owner, typename A>
    TypeBuilder& Method(const std::string& name, void (Owner::*fn)(A)) {
        using Arg = std::decay_t<A>;
        // Arg is the parameter type without const and reference, so a const std::string& parameter
        // receives a converted std::string that lives until the call returns.
        info.methods.push_back({name, [fn](Component* c, const MethodArg& a) {
                                    (static_cast<T*>(c)->*fn)(ConvertMethodArg<Arg>(a));
                                }});
        return *this;
    }
private:
    TypeInfo& info;
};

// Registration and codecs ------------------------------------------------------

template <typename T>
TypeInfo& TypeRegistry::Register(const std::string& name) {
    static_assert(std::is_base_of_v<Component, T>);
    auto it = byType.find(std::type_index(typeid(T)));
    // The type decides, not the name: a second call under another name returns the first info and
    // does not add the new name.
    if (it != byType.end()) return *it->second;   // registering twice is harmless
    auto info = std::make_unique<TypeInfo>();
    TypeInfo* raw = info.get();
    raw->name = name;
    raw->callbacks = CallbackMaskOf<T>();
    // The condition must be if constexpr, because new T() would not compile for an abstract class.
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        raw->factory = [] { return std::unique_ptr<Component>(new T()); };
    raw->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    // The cast to T* has to come before the one to void*, which loses the type and with it any
    // adjustment between base and derived address.
    raw->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    types.push_back(std::move(info));
    byType[std::type_index(typeid(T))] = raw;
    byName[name] = raw;
    // Runs last, when the info is already stored and can be found, and lets the class add its own
    // fields and methods.
    TypeBuilder<T> builder(*raw);
    T::RegisterType(builder);
    return *raw;
}

template <typename T>
RecordInfo& TypeRegistry::RegisterRecord(const std::string& name) {
    auto it = recordsByType.find(std::type_index(typeid(T)));
    if (it != recordsByType.end()) return *it->second;
    auto info = std::make_unique<RecordInfo>();
    RecordInfo* raw = info.get();
    raw->name = name;
    records.push_back(std::move(info));
    // Entered before the fields are registered, so a record that holds a list of its own type
    // finds itself when that field's codec is built.
    recordsByType[std::type_index(typeid(T))] = raw;
    FieldBuilder<T> builder(*raw);
    T::RegisterFields(builder);
    return *raw;
}

template <typename E>
void TypeRegistry::RegisterEnum(const std::string& name, std::vector<std::pair<std::string, int>> values) {
    // Unlike types and records, a repeated registration replaces the earlier list of values.
    enums[name] = std::move(values);
    // E serves only as the key here; the values are handled as plain ints.
    enumNames[std::type_index(typeid(E))] = name;
}

SceneObject* RefTargetObject(const Object* target);                  // the object a component or object belongs to
Component* FindComponentOn(SceneObject* o, const std::function<bool(const Component*)>& match);
// Component references: {"path": ..., "component": "Bloom"} picks the first component of that
// registered type (and of the field's type); without "component", the first of the field's type.
std::string ComponentTypeNamedInRef(const Json& ref);                 // "" when the reference names none
Component* FindComponentOn(SceneObject* o, const std::string& typeName, const std::function<bool(const Component*)>& match,
                           ReadContext& ctx);                          // null, with an error in ctx, when there is none
// After a reference to target was written: names its type when it is not the first of the field's type.
void NameComponentInRef(const Component* target, const std::function<bool(const Component*)>& match, Json& ref);

// Long on purpose: one branch per field kind, the whole closed list of what a
// field may hold, read top to bottom in one place.
template <typename T>
Codec TypeRegistry::CodecFor() {
    // The lambdas below cast the untyped pointer back to T, so each codec is tied to the type it
    // was requested for.
    Codec c;
    if constexpr (std::is_same_v<T, bool>) {
        c.kind = FieldKind::Bool;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadBool(*static_cast<bool*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteBool(*static_cast<const bool*>(v), j); };
    } else if constexpr (std::is_same_v<T, int>) {
        c.kind = FieldKind::Int;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadInt(*static_cast<int*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteInt(*static_cast<const int*>(v), j); };
    } else if constexpr (std::is_same_v<T, float>) {
        c.kind = FieldKind::Float;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadFloat(*static_cast<float*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteFloat(*static_cast<const float*>(v), j); };
    } else if constexpr (std::is_same_v<T, double>) {
        c.kind = FieldKind::Double;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadDouble(*static_cast<double*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteDouble(*static_cast<const double*>(v), j); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        c.kind = FieldKind::String;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadString(*static_cast<std::string*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteString(*static_cast<const std::string*>(v), j); };
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>) {
        constexpr int n = T::length();
        c.kind = n == 2 ? FieldKind::Vec2 : n == 3 ? FieldKind::Vec3 : FieldKind::Vec4;
        // Passes the address of the first component and relies on the glm vector keeping its
        // floats side by side.
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadVec(&(*static_cast<T*>(v))[0], n, j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteVec(&(*static_cast<const T*>(v))[0], n, j); };
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        c.kind = FieldKind::Quat;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadQuat(*static_cast<glm::quat*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteQuat(*static_cast<const glm::quat*>(v), j); };
    } else if constexpr (std::is_same_v<T, Color>) {
        c.kind = FieldKind::Color;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadColor(*static_cast<Color*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteColor(*static_cast<const Color*>(v), j); };
    } else if constexpr (std::is_same_v<T, AnimationCurve>) {
        c.kind = FieldKind::Curve;
        c.read = [](void* v, const Json& j, ReadContext& ctx) { return ReadCurve(*static_cast<AnimationCurve*>(v), j, ctx); };
        c.write = [](const void* v, Json& j, const WriteContext&) { WriteCurve(*static_cast<const AnimationCurve*>(v), j); };
    } else if constexpr (std::is_enum_v<T>) {
        c.kind = FieldKind::Enum;
        auto it = enumNames.find(std::type_index(typeid(T)));
        // An enum that is not registered by now keeps "?" in this codec even if it is registered
        // later. Its names would then be refused on reading, while whole numbers still work.
        c.typeName = it != enumNames.end() ? it->second : std::string("?");
        std::string en = c.typeName;
        c.read = [en](void* v, const Json& j, ReadContext& ctx) {
            // Goes through an int because the enum may have another underlying type; the field
            // changes only when the read succeeds.
            int i = 0;
            if (!ReadEnum(i, j, en, ctx)) return false;
            *static_cast<T*>(v) = static_cast<T>(i);
            return true;
        };
        c.write = [en](const void* v, Json& j, const WriteContext&) { WriteEnum(static_cast<int>(*static_cast<const T*>(v)), en, j); };
    } else if constexpr (IsVector<T>::value) {
        using E = typename IsVector<T>::Element;
        // Recursion handles nested lists: for std::vector<std::vector<int>> the element codec is
        // itself a list codec.
        Codec element = CodecFor<E>();
        c.kind = FieldKind::List;
        // A list of float reports "float", and a list of a registered record reports the record's
        // name.
        c.typeName = element.typeName.empty() ? FieldKindName(element.kind) : element.typeName;
        auto er = element.read;
        auto ew = element.write;
        c.read = [er](void* v, const Json& j, ReadContext& ctx) {
            if (!json_detail::IsArray(j)) {
                ctx.Error("expected a list");
                return false;
            }
            auto& vec = *static_cast<T*>(v);
            // Clearing first gives each element a fresh default value, so a record that leaves out
            // a key does not inherit it from the old list.
            vec.clear();
            // The full size is set before any element is read. Reference elements queue a pointer
            // to themselves, and growing the vector afterwards would leave those pointers
            // dangling.
            vec.resize(json_detail::Size(j));
            bool ok = true;
            for (size_t i = 0; i < vec.size(); ++i) {
                // std::vector<bool> packs its elements and has no bool to point to, so the value
                // passes through a local.
                if constexpr (std::is_same_v<E, bool>) {
                    bool b = false;
                    ok &= er(&b, json_detail::At(j, i), ctx);
                    vec[i] = b;
                } else {
                    // A bad element does not end the loop; the remaining ones are still read and
                    // their errors collected.
                    ok &= er(&vec[i], json_detail::At(j, i), ctx);
                }
            }
            return ok;
        };
        c.write = [ew](const void* v, Json& j, const WriteContext& ctx) {
            const auto& vec = *static_cast<const T*>(v);
            // Makes an empty vector come out as an empty list rather than null, which the reader
            // would refuse.
            json_detail::MakeArray(j);
            for (size_t i = 0; i < vec.size(); ++i) {
                if constexpr (std::is_same_v<E, bool>) {
                    bool b = vec[i];
                    ew(&b, json_detail::Append(j), ctx);
                } else {
                    ew(&vec[i], json_detail::Append(j), ctx);
                }
            }
        };
    } else if constexpr (IsRef<T>::value) {
        using Target = typename IsRef<T>::Target;
        if constexpr (std::is_same_v<Target, SceneObject>) {
            c.kind = FieldKind::ObjectRef;
            c.typeName = "SceneObject";
            c.read = [](void* v, const Json& j, ReadContext& ctx) {
                auto* ref = static_cast<T*>(v);
                // Emptied at once, so the old target is gone even if the new one cannot be found
                // later.
                ref->Reset();
                if (json_detail::IsNull(j)) return true;
                // Captures the address of the field itself, so its owner must stay alive and in
                // place until ResolveDeferred has run.
                ctx.Defer(&j, [ref](SceneObject* o) {
                    *ref = T(o);
                    return o != nullptr;
                });
                return true;
            };
        } else {
            static_assert(std::is_base_of_v<Component, Target>, "Ref fields hold scene objects or components");
            c.kind = FieldKind::ComponentRef;
            // This text depends on the compiler and is not the registered name, so it does not
            // suit TypeRegistry::Find.
            c.typeName = typeid(Target).name();
            c.read = [](void* v, const Json& j, ReadContext& ctx) {
                auto* ref = static_cast<T*>(v);
                ref->Reset();
                if (json_detail::IsNull(j)) return true;
                // The type name is taken out of the JSON now and kept by value. The context is
                // captured by reference, which holds because its own ResolveDeferred makes this
                // call.
                ctx.Defer(&j, [ref, &ctx, named = ComponentTypeNamedInRef(j)](SceneObject* o) {
                    if (!o) return false;
                    // The predicate limits the search to what the field can hold, which is also
                    // what makes the static_cast below correct.
                    Component* found = FindComponentOn(o, named, [](const Component* x) { return dynamic_cast<const Target*>(x) != nullptr; }, ctx);
                    if (!found) return false;
                    *ref = T(static_cast<Target*>(found));
                    return true;
                });
                return true;
            };
            c.write = [](const void* v, Json& j, const WriteContext& ctx) {
                const Component* target = static_cast<const T*>(v)->Get();
                // The owning object is written first; NameComponentInRef then extends that JSON if
                // the object alone would lead to another component. An empty reference becomes
                // null and is left so.
                ctx.WriteRef(RefTargetObject(target), j);
                NameComponentInRef(target, [](const Component* x) { return dynamic_cast<const Target*>(x) != nullptr; }, j);
            };
        }
        if constexpr (std::is_same_v<Target, SceneObject>) {
            c.write = [](const void* v, Json& j, const WriteContext& ctx) {
                const auto* ref = static_cast<const T*>(v);
                ctx.WriteRef(RefTargetObject(ref->Get()), j);
            };
        }
    } else {
        // Reached by types that matched no earlier branch. A class is treated as a record; a long
        // or a raw pointer stops the build here.
        static_assert(std::is_class_v<T>, "unsupported field type");
        c.kind = FieldKind::Record;
        auto it = recordsByType.find(std::type_index(typeid(T)));
        // The codec keeps this pointer, so a record registered only later stays unknown to it and
        // its reads report an error. Fields added to a known record later are seen, because the
        // pointer leads to the shared info.
        const RecordInfo* rec = it != recordsByType.end() ? it->second : nullptr;
        c.typeName = rec ? rec->Name() : std::string("?");
        c.read = [rec](void* v, const Json& j, ReadContext& ctx) {
            if (!rec) {
                ctx.Error("the record type is not registered");
                return false;
            }
            return rec->Read(v, j, ctx);
        };
        c.write = [rec](const void* v, Json& j, const WriteContext& ctx) {
            // For an unregistered record the JSON is left as the caller passed it.
            if (rec) rec->Write(v, j, ctx);
        };
    }
    return c;
}

} // namespace kvx
