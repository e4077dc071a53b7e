// AnimatorController: the parameters, layers, states and transitions an
// Animator runs, read from "Animators/<name>" (format in docs/animation.md).
//
// Controllers and clip files are read once per world by AnimationLibrary and
// shared by every animator that uses them. Problems in a file are warned
// about once, naming the item and the file; the broken item is dropped and
// the rest of the controller works.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/core/world.h"

namespace kvx {

enum class AnimatorParameterType { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
const char* AnimatorParameterTypeName(AnimatorParameterType type);

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class ConditionMode { True, False, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;
    ConditionMode mode = ConditionMode::True;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;              // state index, or kAnyState
    int to = 0;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;             // normalised time of the source state
    float duration = 0.0f;             // cross-fade: seconds, or a fraction of the source length
    bool fixedDuration = true;         // true: duration in seconds
    float offset = 0.0f;               // normalised start time in the destination
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;   // null: an empty state one second long
    std::vector<int> curveSlots;       // per clip curve: its binding slot in the controller
    float speed = 1.0f;
    int speedParameter = -1;           // float parameter multiplying speed, or -1
    bool loop = false;
    std::vector<int> transitions;      // indices into the layer's transitions, in file order

    float Length() const { return clip ? clip->length : 1.0f; }
};

struct AnimatorLayer {
    std::string name;
    float weight = 1.0f;               // layers above 0 override the ones below by this weight
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::vector<int> anyTransitions;   // indices of transitions from any state
    std::vector<int> slots;            // binding slots any state of this layer animates

    int FindState(std::string_view stateName) const;
};

// One animated (path, property) pair; animators resolve each to a target once.
struct AnimatorBinding {
    std::string path;
    std::string property;
    AnimatedProperty target;
    std::string clip;                  // first clip that animates it, for messages
};

class AnimatorController {
public:
    std::string name;                  // "Hammer"
    std::string source;                // "Animators/Hammer"
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
    std::vector<std::shared_ptr<const AnimationClip>> clips;   // every clip its states use, once each
    std::vector<AnimatorBinding> bindings;

    int FindParameter(std::string_view parameterName) const;
    int TotalEvents() const;

    // Reads a controller from JSON text. Clips not defined inline are taken
    // from "Animators/Clips/<name>" through the library. Null only when the
    // text is not a JSON object with at least one usable state.
    static std::shared_ptr<AnimatorController> Parse(const std::string& text, const std::string& name,
                                                     const std::string& source, class AnimationLibrary& library);
};

// Per-world cache of controllers and clip files, and the set of warnings
// already given (so each problem is reported once).
class AnimationLibrary : public WorldModule {
public:
    static AnimationLibrary& Get() { return World::Get().Module<AnimationLibrary>(); }

    // "Hammer" reads "Animators/Hammer"; null (with one warning) when it cannot.
    std::shared_ptr<const AnimatorController> Controller(const std::string& name);
    // "Swing" reads "Animators/Clips/Swing"; null when there is no such file.
    std::shared_ptr<const AnimationClip> ClipFile(const std::string& name);

    // Logs the message unless a warning with the same key was given before.
    void WarnOnce(const std::string& key, const std::string& message);

private:
    std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> controllers;
    std::unordered_map<std::string, std::shared_ptr<const AnimationClip>> clipFiles;
    std::unordered_set<std::string> warned;
};

} // namespace kvx
