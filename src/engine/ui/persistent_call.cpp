/*
 * Runs handlers that scene data names by strings. Invoke resolves the target object, then a
 * component on it, then picks the argument and hands all three to the type registry, so nothing
 * here binds to a concrete component class. Each lookup that fails logs with the caller's name and
 * returns false, and InvokeAll turns those results into a count while carrying on with the next
 * call.
 */
#include "engine/ui/persistent_call.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace kvx {

PersistentCall PersistentCall::WithInt(SceneObject* target, std::string component, std::string method, int argument) {
    PersistentCall call;
    call.target = Ref<SceneObject>(target);
    call.component = std::move(component);
    call.method = std::move(method);
    call.argument = CallArgument::Int;
    // The float, bool and string arguments keep their defaults; Invoke reads only the field that
    // the argument kind selects.
    call.intArgument = argument;
    return call;
}

void PersistentCall::RegisterFields(FieldBuilder<PersistentCall>& f) {
    f.Field("target", &PersistentCall::target);
    f.Field("component", &PersistentCall::component);
    f.Field("method", &PersistentCall::method);
    f.Field("argument", &PersistentCall::argument);
    f.Field("intArgument", &PersistentCall::intArgument);
    f.Field("floatArgument", &PersistentCall::floatArgument);
    f.Field("boolArgument", &PersistentCall::boolArgument);
    f.Field("stringArgument", &PersistentCall::stringArgument);
}

bool PersistentCall::Invoke(const MethodArg& dynamic, std::string_view caller) const {
    // Resolved on every call rather than kept, so a target that has gone since the last call is
    // noticed here.
    SceneObject* o = target.Get();
    if (!o) {
        Log::Warning(Str(caller, ": the target of handler '", method, "' is missing"));
        return false;
    }
    const TypeRegistry& registry = TypeRegistry::Get();
    Component* found = nullptr;
    if (!component.empty()) {
        const TypeInfo* type = registry.Find(component);
        if (!type) {
            Log::Warning(Str(caller, ": handler '", method, "': no component type '", component, "'"));
            return false;
        }
        // The first match in component order wins. Whether its type has the method is not checked
        // in this branch; that is left to InvokeMethod.
        for (const auto& c : o->Components())
            if (type->IsInstance(c.get())) {
                found = c.get();
                break;
            }
        if (!found) {
            Log::Warning(Str(caller, ": handler '", method, "': '", o->Path(), "' has no ", component));
            return false;
        }
    } else {
        // With no component name, the method decides: components without type info are passed
        // over, and the first whose type knows the method is used.
        for (const auto& c : o->Components())
            if (c->Type() && c->Type()->FindMethod(method)) {
                found = c.get();
                break;
            }
        if (!found) {
            Log::Warning(Str(caller, ": no component of '", o->Path(), "' has a method '", method, "'"));
            return false;
        }
    }
    // For None, arg goes to the registry default-constructed.
    MethodArg arg;
    switch (argument) {
        case CallArgument::None: break;
        case CallArgument::Int: arg = intArgument; break;
        case CallArgument::Float: arg = floatArgument; break;
        case CallArgument::Bool: arg = boolArgument; break;
        case CallArgument::String: arg = stringArgument; break;
        case CallArgument::Dynamic: arg = dynamic; break;
    }
    return registry.InvokeMethod(found, method, arg);
}

int InvokeAll(const std::vector<PersistentCall>& calls, const MethodArg& dynamic, std::string_view caller) {
    // Counts the calls that returned true: of three calls where the second has lost its target,
    // the result is 2.
    int ran = 0;
    // By index: a handler may change the list it was called from (rare, but not a crash).
    for (size_t i = 0; i < calls.size(); ++i) ran += calls[i].Invoke(dynamic, caller) ? 1 : 0;
    return ran;
}

} // namespace kvx
