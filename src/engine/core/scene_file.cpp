/*
 * Builds scene objects from JSON and writes them back to it. Scene files, templates and clones all
 * pass through BuildObject, which makes the object, its components and then its children, while a
 * Build carries the error place and the roots for reference lookup. References are resolved only
 * once the tree stands, and the result is handed to a scene or parent last, so activation sees
 * finished objects. Bad values are collected as errors and skipped, so one mistake doesn't lose
 * the rest of the file. Clone is a round trip: Serialize, then BuildObject.
 */
#include "engine/core/scene_file.h"

#include <nlohmann/json.hpp>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace kvx {

namespace {

// State of one file, template or clone being built. The resolver in `ctx` refers back to this
// Build, so it must stay in place until the deferred references are resolved.
struct Build {
    std::string fileName;
    ReadContext ctx;
    std::vector<SceneObject*> roots;           // the file's own roots, for path lookup
    const SceneObject* cloneRoot = nullptr;    // clone: "$clone" index paths start here
    int templateDepth = 0;                     // templates placed inside templates, to stop a loop

    // The file's own roots come first, so "Door/Handle" means the Door being built even if the
    // world already has another. The world is asked only when none of them holds the path.
    SceneObject* ResolvePath(const std::string& path) const {
        size_t slash = path.find('/');
        std::string rootName = path.substr(0, slash);
        for (SceneObject* r : roots) {
            if (r->Name() != rootName) continue;
            if (slash == std::string::npos) return r;
            if (SceneObject* f = r->FindChild(path.substr(slash + 1))) return f;
        }
        if (World* w = World::TryGet()) return w->Find(path);
        return nullptr;
    }
};

// Keys outside this list are reported as unknown, so a new key must be added here as well as read
// below. "comment" is accepted and never read.
const char* kObjectKeys[] = {"name", "active", "tag", "layer", "position", "rotation", "scale",
                             "components", "children", "template", "fields", "comment"};

bool KnownObjectKey(const std::string& k) {
    for (const char* n : kObjectKeys)
        if (k == n) return true;
    return false;
}

// A template instance overrides flags, the transform and fields; its
// components and children come from the template.
bool KnownInstanceKey(const std::string& k) { return KnownObjectKey(k) && k != "components" && k != "children"; }

// Touches only what the description names. That lets it fill a new object and also lay an
// instance's overrides over a finished template: a missing key leaves the template's value alone.
void ApplyObjectKeys(SceneObject* o, const Json& d, Build& b) {
    ReadContext& ctx = b.ctx;
    if (d.contains("name")) {
        std::string n;
        if (ReadString(n, d["name"], ctx)) o->SetName(n);
    }
    if (d.contains("active")) {
        bool a = true;
        if (ReadBool(a, d["active"], ctx)) o->SetActive(a);
    }
    if (d.contains("tag")) {
        std::string t;
        if (ReadString(t, d["tag"], ctx)) o->SetTag(t);
    }
    if (d.contains("layer")) {
        const Json& l = d["layer"];
        // A layer is a number from 0 to kCount - 1 or a known layer name. Serialize writes the
        // number, so clones take the first branch. Anything else is an error and the layer stays
        // as it was.
        if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < Layers::kCount) {
            o->SetLayer(l.get<int>());
        } else if (l.is_string() && Layers::NameToLayer(l.get<std::string>()) >= 0) {
            o->SetLayer(Layers::NameToLayer(l.get<std::string>()));
        } else {
            ctx.Error("unknown layer " + l.dump());
        }
    }
    Transform* t = o->GetTransform();
    if (d.contains("position")) {
        glm::vec3 p;
        if (ReadVec(&p[0], 3, d["position"], ctx)) t->SetLocalPosition(p);
    }
    if (d.contains("rotation")) {
        glm::quat q;
        if (ReadQuat(q, d["rotation"], ctx)) t->SetLocalRotation(q);
    }
    if (d.contains("scale")) {
        glm::vec3 s;
        if (ReadVec(&s[0], 3, d["scale"], ctx)) t->SetLocalScale(s);
    }
}

// In an instance's "fields" the component is named by the key, so there a
// "type" is the component's own field of that name when it has one.
void ReadComponentFields(Component* c, const TypeInfo& type, const Json& d, Build& b, bool skipMeta,
                         bool typeIsField = false) {
    // `where` is the place named in error messages. It is extended for each field from the saved
    // text, not from itself, or the field names would pile up; the caller's place is put back at
    // the end.
    std::string outer = b.ctx.where;
    for (auto it = d.begin(); it != d.end(); ++it) {
        const bool typeField = typeIsField && it.key() == "type" && type.FindField("type");
        // "type", "enabled" and "comment" describe the component and are handled by the caller.
        // The exception is "type" in an override such as {"Door": {"type": 2}}: the key already
        // names the component, so it reaches a field called "type" if Door has one.
        if (skipMeta && !typeField && (it.key() == "type" || it.key() == "enabled" || it.key() == "comment")) continue;
        b.ctx.where = outer + ", field '" + it.key() + "'";
        const FieldInfo* f = type.FindField(it.key());
        if (!f) {
            b.ctx.Error("unknown field of " + type.Name());
            continue;
        }
        type.ReadField(c, *f, it.value(), b.ctx);
    }
    b.ctx.where = outer;
}

// Declared ahead because the two builders call each other: an object may be a template instance,
// and a template's content is again an object.
std::unique_ptr<SceneObject> BuildObject(const Json& d, Build& b, const std::string& parentPath);
ReadContext::RefResolver MakeResolver(Build& b);

// Loads the template's file, builds it as a separate Build and then applies the instance's own
// keys and "fields" on top. Returns null, with an error recorded in `b`, when the template cannot
// be named, found, read or parsed, or when its object cannot be built.
std::unique_ptr<SceneObject> BuildFromTemplate(const Json& d, Build& b) {
    std::string name;
    if (!ReadString(name, d["template"], b.ctx)) return nullptr;
    if (name.empty()) {
        b.ctx.Error("a template instance needs the template's name");
        return nullptr;
    }
    constexpr int kMaxTemplateDepth = 16;
    // A scene file builds at depth 0 and each template one deeper, so 16 nested templates are
    // built and the 17th is refused. Without the limit a template that places itself would recurse
    // until the stack ran out.
    if (b.templateDepth >= kMaxTemplateDepth) {
        b.ctx.Error(Str("template '", name, "' is nested more than ", kMaxTemplateDepth,
                        " templates deep; does a template place itself?"));
        return nullptr;
    }
    std::string text, path;
    // "Door" and "Templates/Door" name the same resource; the folder is added only when the name
    // doesn't start with it.
    std::string resource = name.rfind("Templates/", 0) == 0 ? name : "Templates/" + name;
    // One error line for a missing template: look before loading, which would log its own.
    std::string refused = Resources::CheckPath(resource);
    if (!refused.empty() || !Resources::Resolve(resource, {".json"})) {
        b.ctx.Error("template '" + name + "' " + (refused.empty() ? "not found" : "refused: " + refused));
        return nullptr;
    }
    if (!Resources::LoadText(resource, &text, &path, {".json"})) {
        b.ctx.Error("template '" + name + "' could not be read");
        return nullptr;
    }
    Json doc;
    std::string error;
    if (!SceneFile::ParseJson(text, doc, &error)) {
        b.ctx.Error(path + ": " + error);
        return nullptr;
    }
    // A template is a file of its own: its references are paths from its
    // root, resolved within this instance before the overrides are read.
    Build t;
    t.fileName = path;
    t.templateDepth = b.templateDepth + 1;
    t.ctx = ReadContext(MakeResolver(t));
    // The object may stand under an "object" key or be the whole document.
    const Json& root = doc.contains("object") ? doc["object"] : doc;
    std::unique_ptr<SceneObject> o = BuildObject(root, t, "");
    if (o) {
        // The root is known only after the build, so paths inside the template can't be resolved
        // earlier. They can't wait longer either, as `t` ends with this function.
        t.roots.push_back(o.get());
        t.ctx.ResolveDeferred();
    }
    // Passing the errors up level by level leaves the logging to the outermost build, so each is
    // logged once.
    for (const std::string& e : t.ctx.errors) b.ctx.Error(e);   // under the instance's place
    if (!o) return nullptr;
    // The instance's own keys override the template's.
    ApplyObjectKeys(o.get(), d, b);
    if (d.contains("fields")) {
        const Json& f = d["fields"];
        if (!f.is_object()) {
            b.ctx.Error("\"fields\" must map component types to field values");
        } else {
            for (auto it = f.begin(); it != f.end(); ++it) {
                const TypeInfo* type = TypeRegistry::Get().Find(it.key());
                // The search doesn't stop at a match: with several components of the type, the
                // last one gets the overrides.
                Component* target = nullptr;
                if (type)
                    for (const auto& c : o->Components())
                        if (type->IsInstance(c.get())) target = c.get();
                if (!target) {
                    b.ctx.Error("the template has no component '" + it.key() + "' to override");
                    continue;
                }
                if (!it.value().is_object()) {
                    b.ctx.Error("the fields of " + it.key() + " must be an object of field values");
                    continue;
                }
                // Read here because ReadComponentFields skips "enabled" when skipMeta is set.
                if (it.value().contains("enabled")) {
                    bool e = true;
                    if (ReadBool(e, it.value()["enabled"], b.ctx)) target->SetEnabled(e);
                }
                ReadComponentFields(target, *type, it.value(), b, true, true);
            }
        }
    }
    return o;
}

// Builds one object with its whole subtree, not yet in any scene. Null means the description is no
// JSON object or its template failed; other mistakes are recorded in `b.ctx` and the building goes
// on.
std::unique_ptr<SceneObject> BuildObject(const Json& d, Build& b, const std::string& parentPath) {
    if (!d.is_object()) {
        b.ctx.Error("an object must be a JSON object, found " + d.dump().substr(0, 40));
        return nullptr;
    }
    // The name is read ahead of ApplyObjectKeys because the error place needs it: a child "Door"
    // of "Room" reports as 'Room/Door'. A missing or non-text name counts as "Object".
    std::string name = d.contains("name") && d["name"].is_string() ? d["name"].get<std::string>() : "Object";
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    std::string outer = b.ctx.where;
    b.ctx.where = b.fileName + ": object '" + path + "'";

    if (d.contains("template")) {
        for (auto it = d.begin(); it != d.end(); ++it)
            if (!KnownInstanceKey(it.key())) b.ctx.Error("unknown key '" + it.key() + "' for a template instance");
        auto o = BuildFromTemplate(d, b);
        b.ctx.where = outer;
        return o;
    }
    for (auto it = d.begin(); it != d.end(); ++it)
        if (!KnownObjectKey(it.key())) b.ctx.Error("unknown key '" + it.key() + "'");

    auto o = std::make_unique<SceneObject>(name);
    ApplyObjectKeys(o.get(), d, b);

    if (d.contains("components")) {
        const Json& list = d["components"];
        if (!list.is_array()) b.ctx.Error("\"components\" must be a list");
        // The is_array test in the condition keeps a value of the wrong kind from being walked
        // after its error; the object itself is still built. The children loop does the same.
        for (size_t i = 0; list.is_array() && i < list.size(); ++i) {
            const Json& cd = list[i];
            // Until the type is known, the component's index is the only way to name it in an
            // error.
            std::string where = b.fileName + ": object '" + path + "', component " + std::to_string(i);
            b.ctx.where = where;
            if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) {
                b.ctx.Error("a component needs a \"type\"");
                continue;
            }
            std::string typeName = cd["type"].get<std::string>();
            b.ctx.where = b.fileName + ": object '" + path + "', component '" + typeName + "'";
            if (typeName == "Transform") {
                b.ctx.Error("the transform is set with position, rotation and scale, not as a component");
                continue;
            }
            const TypeInfo* type = TypeRegistry::Get().Find(typeName);
            if (!type) {
                b.ctx.Error("unknown component type");
                continue;
            }
            std::unique_ptr<Component> c = type->Create();
            if (!c) {
                b.ctx.Error("this component type cannot be created from data");
                continue;
            }
            if (cd.contains("enabled")) {
                bool e = true;
                if (ReadBool(e, cd["enabled"], b.ctx)) c->SetEnabled(e);   // not live yet: no callbacks
            }
            // The object takes ownership first; the fields are then read into the component in
            // place through `raw`.
            Component* raw = o->AddComponent(std::move(c), type->Callbacks());
            ReadComponentFields(raw, *type, cd, b, true);
        }
    }
    if (d.contains("children")) {
        const Json& list = d["children"];
        b.ctx.where = b.fileName + ": object '" + path + "'";
        if (!list.is_array()) b.ctx.Error("\"children\" must be a list");
        for (size_t i = 0; list.is_array() && i < list.size(); ++i) {
            // A child that fails to build is left out and its siblings are still built.
            auto child = BuildObject(list[i], b, path);
            if (child) o->AdoptChild(std::move(child));
        }
    }
    b.ctx.where = outer;
    return o;
}

void ReportErrors(const Build& b) {
    for (const std::string& e : b.ctx.errors) Log::Error(e);
}

// Makes the function that turns a JSON reference into an object. It captures `b` by reference and
// reads its roots when called, so roots added after this point are seen too. Null with `*error`
// untouched means that the form was understood but led to no object; `*error` is set when the form
// itself is not accepted.
ReadContext::RefResolver MakeResolver(Build& b) {
    return [&b](const Json& ref, std::string* error) -> SceneObject* {
        if (ref.is_string()) return b.ResolvePath(ref.get<std::string>());
        if (ref.is_object() && ref.contains("path") && ref["path"].is_string())
            return b.ResolvePath(ref["path"].get<std::string>());
        // `cloneRoot` only switches this form on. The walk starts at the copy's own root, so a
        // reference within the original's subtree ends up inside the copy. {"$clone": [1, 0]} is
        // the first child of the root's second child, and an empty list is the root itself.
        if (ref.is_object() && ref.contains("$clone") && b.cloneRoot) {
            const SceneObject* cur = b.roots.empty() ? nullptr : b.roots[0];
            for (const Json& i : ref["$clone"]) {
                if (!cur || !i.is_number_unsigned() || i.get<size_t>() >= cur->Children().size()) return nullptr;
                cur = cur->Children()[i.get<size_t>()].get();
            }
            return const_cast<SceneObject*>(cur);
        }
        if (ref.is_object() && ref.contains("$id")) {
            const Json& id = ref["$id"];
            if (id.is_array() && id.size() == 2 && id[0].is_number_unsigned() && id[1].is_number_unsigned()) {
                // The generation must match too, so an id whose slot has been reused gives null,
                // not a stranger. The cast is needed because the table holds every kind of Object,
                // a Scene for one.
                ObjectId oid{id[0].get<uint32_t>(), id[1].get<uint32_t>()};
                return dynamic_cast<SceneObject*>(Object::Find(oid));
            }
        }
        *error = "a reference is a path text";
        return nullptr;
    };
}

} // namespace

bool SceneFile::ParseJson(const std::string& text, Json& out, std::string* error) {
    try {
        out = Json::parse(text);
        return true;
    } catch (const Json::parse_error& e) {
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        // Drops the library's prefix before "syntax error", which holds its exception id and its
        // own position.
        size_t cut = what.find("syntax error");
        *error = Str("line ", line, ", column ", col, ": ", cut != std::string::npos ? what.substr(cut) : what);
        return false;
    }
}

// False, with the scene unchanged, means that the text doesn't parse or has no "objects" list.
// Mistakes inside single objects are only logged, and the result is still true.
bool SceneFile::LoadInto(Scene& scene, const std::string& text, const std::string& fileName, std::string* error) {
    Json doc;
    std::string why;
    if (!ParseJson(text, doc, &why)) {
        *error = fileName + ": " + why;
        return false;
    }
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        *error = fileName + ": expected {\"objects\": [...]}";
        return false;
    }
    Build b;
    b.fileName = fileName;
    b.ctx = ReadContext(MakeResolver(b));
    std::vector<std::unique_ptr<SceneObject>> built;
    for (const Json& od : doc["objects"]) {
        auto o = BuildObject(od, b, "");
        if (!o) continue;
        b.roots.push_back(o.get());
        built.push_back(std::move(o));
    }
    // Waits until all roots are built, so an object may refer to one further down the file.
    b.ctx.ResolveDeferred();
    ReportErrors(b);
    // Comes last because AddRoot activates objects at once in a loaded scene; earlier, they would
    // run with unresolved references.
    for (auto& o : built) scene.AddRoot(std::move(o));
    return true;
}

// Builds one object and puts it under `parent`, else into `scene`, else into the active scene.
// With none of these it logs an error, the object is destroyed as `o` goes out of scope, and the
// result is null.
SceneObject* SceneFile::Instantiate(const Json& description, Transform* parent, Scene* scene, const std::string& fileName) {
    Build b;
    b.fileName = fileName;
    b.ctx = ReadContext(MakeResolver(b));
    auto o = BuildObject(description, b, "");
    if (!o) {
        ReportErrors(b);
        return nullptr;
    }
    b.roots.push_back(o.get());
    b.ctx.ResolveDeferred();
    ReportErrors(b);
    SceneObject* raw = o.get();
    if (parent)
        parent->Owner()->AdoptChild(std::move(o));
    else if (scene)
        scene->AddRoot(std::move(o));
    else if (World* w = World::TryGet(); w && w->ActiveScene())
        w->ActiveScene()->AddRoot(std::move(o));
    else {
        Log::Error(fileName + ": no scene to instantiate into");
        return nullptr;
    }
    return raw;
}

SceneObject* SceneFile::InstantiateTemplate(const std::string& name, Transform* parent, Scene* scene) {
    // A description with only a "template" key sends this through the same path as an instance
    // placed in a scene file.
    Json d = {{"template", name}};
    return Instantiate(d, parent, scene, "template '" + name + "'");
}

namespace {
// Writes `o` and its subtree with the keys that BuildObject reads. `root` stays the same through
// the recursion, as index paths start from it at any depth.
void SerializeObject(const SceneObject* o, const SceneObject* root, Json& out) {
    auto refWriter = [root](const SceneObject* target, Json& j) {
        // Inside the subtree: child indices from the root; outside: the object id.
        std::vector<size_t> path;
        const SceneObject* cur = target;
        // Climbs from the target and notes its index under each parent. The first child of the
        // root's second child yields 0, then 1, which is reversed below to [1, 0]. Reaching an
        // object without a parent before `root` means that the target lies outside the subtree.
        while (cur && cur != root) {
            const SceneObject* p = cur->Parent();
            if (!p) break;
            size_t idx = 0;
            for (size_t i = 0; i < p->Children().size(); ++i)
                if (p->Children()[i].get() == cur) idx = i;
            path.push_back(idx);
            cur = p;
        }
        if (cur == root) {
            Json a = Json::array();
            for (auto it = path.rbegin(); it != path.rend(); ++it) a.push_back(*it);
            j = Json{{"$clone", a}};
        } else {
            j = Json{{"$id", {target->Id().index, target->Id().generation}}};
        }
    };
    WriteContext wctx(refWriter);
    out = Json::object();
    out["name"] = o->Name();
    out["active"] = o->ActiveSelf();
    out["tag"] = o->Tag();
    out["layer"] = o->Layer();
    const Transform* t = o->GetTransform();
    glm::vec3 p = t->LocalPosition(), s = t->LocalScale();
    WriteVec(&p[0], 3, out["position"]);
    WriteQuat(t->LocalRotation(), out["rotation"]);
    WriteVec(&s[0], 3, out["scale"]);
    Json& comps = out["components"] = Json::array();
    for (const auto& c : o->Components()) {
        // The transform is among the components but was written above as position, rotation and
        // scale; BuildObject refuses it as a component.
        if (c.get() == t) continue;
        const TypeInfo* type = c->Type();
        if (!type) {
            Log::Warning(Str("'", o->Name(), "' has a component the registry does not know; it is not copied"));
            continue;
        }
        Json cj = Json::object();
        cj["type"] = type->Name();
        cj["enabled"] = c->Enabled();
        for (const FieldInfo& f : type->Fields()) type->WriteField(c.get(), f, cj[f.name], wctx);
        comps.push_back(std::move(cj));
    }
    Json& kids = out["children"] = Json::array();
    for (const auto& ch : o->Children()) {
        Json cj;
        SerializeObject(ch.get(), root, cj);
        kids.push_back(std::move(cj));
    }
}
} // namespace

void SceneFile::Serialize(const SceneObject* root, Json& out) { SerializeObject(root, root, out); }

// Copies through JSON, so only what SerializeObject writes is carried over. References within the
// subtree point into the copy; those to outside objects go by id and still reach the same objects.
SceneObject* SceneFile::Clone(const SceneObject* original, Transform* parent) {
    if (!original) return nullptr;
    Json d;
    Serialize(original, d);
    Build b;
    b.fileName = "clone of '" + original->Name() + "'";
    b.cloneRoot = original;
    b.ctx = ReadContext(MakeResolver(b));
    auto o = BuildObject(d, b, "");
    if (!o) return nullptr;
    b.roots.push_back(o.get());
    b.ctx.ResolveDeferred();
    ReportErrors(b);
    SceneObject* raw = o.get();
    // Without a parent the copy becomes a root of the original's scene, even when the original is
    // itself a child.
    if (parent)
        parent->Owner()->AdoptChild(std::move(o));
    else if (Scene* s = original->GetScene())
        s->AddRoot(std::move(o));
    else if (World* w = World::TryGet(); w && w->ActiveScene())
        w->ActiveScene()->AddRoot(std::move(o));   // an object kept outside scenes, like a stored template
    else {
        Log::Error(b.fileName + ": no scene to put the copy in");
        return nullptr;
    }
    return raw;
}

} // namespace kvx
