// AnimationClip: curves bound to properties of objects below an animator,
// and events that call methods by name at given times.
//
// Clips are immutable once read and shared between the controllers that use
// them. The file format is described in docs/animation.md.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/type_registry.h"

namespace kvx {

// What one curve drives, parsed from its property text.
struct AnimatedProperty {
    enum class Kind {
        LocalPosition,      // "localPosition.x|y|z"
        LocalEuler,         // "localEulerAngles.x|y|z" (degrees)
        LocalScale,         // "localScale.x|y|z"
        Active,             // "active": the object's own active flag
        Field,              // "TypeName.field" or "TypeName.field.channel"
    };
    Kind kind = Kind::Active;
    int channel = -1;                   // x/r = 0 ... w/a = 3; -1 for scalar values
    const TypeInfo* type = nullptr;     // Field: the component type
    const FieldInfo* field = nullptr;   // Field: the registered field (bool, int, float, double, vector or colour)

    // Parses the text; on failure returns false with the reason.
    static bool Parse(std::string_view text, AnimatedProperty* out, std::string* why);
};

struct ClipCurve {
    std::string path;                   // relative to the animator's object; "" = the object itself
    std::string property;               // as written in the file
    AnimatedProperty target;
    AnimationCurve curve;
};

struct AnimationEvent {
    float time = 0.0f;                  // seconds into the clip
    std::string function;               // method name, called through the type registry
    MethodArg arg;                      // none, int, float, bool or string
};

struct AnimationClip {
    std::string name;
    std::string source;                 // the resource it was read from, for messages
    float length = 1.0f;                // seconds, > 0
    bool loop = false;                  // the default for states that do not say
    std::vector<ClipCurve> curves;
    std::vector<AnimationEvent> events; // sorted by time

    // Reads a clip from its JSON object. Bad curves and events are warned
    // about (naming the clip and source) and skipped; the rest is kept.
    static std::shared_ptr<AnimationClip> Read(const Json& j, const std::string& name, const std::string& source);
};

} // namespace kvx
