// PersistentCall: a handler bound in scene data and called by name, as
// buttons, toggles, sliders and event triggers hold them.
//
//   "onClick": [{"target": "Menus/MainMenu", "component": "Menu_MainMenu", "method": "OnClickPlay"},
//               {"target": "Menus/MainMenu", "method": "OnClickLevel", "argument": "int", "intArgument": 3}]
//
// target     the scene object (a path, like every reference field; inside a
//            template it is remapped to the copy)
// component  the registered type name of the component on the target; empty: the
//            first component whose type has the method
// method     a method registered with the type registry (TypeBuilder::Method)
// argument   none, int, float, bool, string (the matching *Argument field), or
//            dynamic: the value the event carries (a toggle's isOn, a slider's value)
//
// A call whose target is gone, whose component or method is unknown logs one
// warning naming the caller and is skipped; the others still run. Calling
// allocates nothing except for string arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class SceneObject;

enum class CallArgument { None = 0, Int = 1, Float = 2, Bool = 3, String = 4, Dynamic = 5 };

struct PersistentCall {
    Ref<SceneObject> target;
    std::string component;
    std::string method;
    CallArgument argument = CallArgument::None;
    int intArgument = 0;
    float floatArgument = 0.0f;
    bool boolArgument = false;
    std::string stringArgument;

    static void RegisterFields(FieldBuilder<PersistentCall>& f);
    // A call of `component`'s `method` on `target` with a whole number: what a screen binds to the
    // copies of a button it clones, one number each, so data and the harness see them like the rest.
    static PersistentCall WithInt(SceneObject* target, std::string component, std::string method, int argument);

    // Runs the call; `dynamic` is passed for CallArgument::Dynamic. False when it could not run.
    bool Invoke(const MethodArg& dynamic, std::string_view caller) const;
};

// Runs every call in order; returns how many ran.
int InvokeAll(const std::vector<PersistentCall>& calls, const MethodArg& dynamic, std::string_view caller);

} // namespace kvx
