// Animator: runs an AnimatorController on its scene object. Every frame it
// advances each layer's state machine (transitions, cross-fades), samples the
// clips and writes the animated properties of the objects below it, and calls
// the clips' animation events on the components of its own object.
//
// Bindings from (path, property) to the animated values resolve once, when
// the animator first becomes active with its controller. Properties that the
// playing states do not animate go back to the value they had at that moment.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

#include <glm/glm.hpp>

namespace kvx {

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 1 };

// What a layer is playing now.
struct AnimatorStateInfo {
    std::string_view name;          // empty when the animator is not initialised
    float normalizedTime = 0.0f;    // 0 at the start; counts loops (1.5 = half-way through the second pass)
    float length = 0.0f;            // seconds of one pass of the state's clip
    float speed = 0.0f;             // the state's own speed times its speed parameter
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public Component {
public:
    // Designer data.
    std::string controller;                            // "Hammer" = resource "Animators/Hammer"
    float speed = 1.0f;                                // multiplies every state's speed; 0 freezes
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;   // scaled or unscaled frame time
    bool keepStateOnDisable = false;                   // false: re-enabling starts again from the defaults

    // Controller -------------------------------------------------------------
    void SetController(const std::string& name);       // loads "Animators/<name>" and binds
    void SetController(std::shared_ptr<const AnimatorController> ctl);
    const AnimatorController* Controller() const { return ctl.get(); }
    // Loaded, bound, and active and enabled: the state machine runs.
    bool IsReady() const { return bound && IsActiveAndEnabled(); }
    // The clips of the controller (names and lengths); empty without one.
    const std::vector<std::shared_ptr<const AnimationClip>>& Clips() const;

    // Parameters. An unknown name or a parameter of another type warns once.
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);            // stays set until a transition uses it
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // States. Play cuts to the state at once (cancelling a cross-fade) and
    // writes its pose; an unknown state warns once and changes nothing.
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
    AnimatorStateInfo GetCurrentStateInfo(int layer = 0) const;
    AnimatorStateInfo GetNextStateInfo(int layer = 0) const;   // the cross-fade target, if any
    std::string_view CurrentStateName(int layer = 0) const { return GetCurrentStateInfo(layer).name; }
    float NormalizedTime(int layer = 0) const { return GetCurrentStateInfo(layer).normalizedTime; }
    float CurrentStateLength(int layer = 0) const { return GetCurrentStateInfo(layer).length; }
    bool IsInTransition(int layer = 0) const;
    int LayerCount() const;

    // Advances by deltaSeconds of the chosen clock (before `speed`), fires
    // events and writes the pose. The frame update calls it; tests may too.
    void Evaluate(float deltaSeconds);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    static void RegisterType(TypeBuilder<Animator>& t);

private:
    struct ParamValue {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct Playing {
        int state = -1;
        float time = 0.0f;          // seconds, unwrapped (grows across loops)
        float eventCursor = 0.0f;   // events before this time have fired
    };
    struct LayerRun {
        Playing current, next;
        bool fading = false;
        float fadeElapsed = 0.0f, fadeDuration = 0.0f;
    };
    enum class SlotKind : uint8_t { None, Transform, Active, Float, Double, Bool, Int };
    struct Slot {
        SlotKind kind = SlotKind::None;
        ObjectId target;            // the object or component written to
        void* address = nullptr;    // Float/Double/Bool/Int: the field (channel) itself
        float defaultValue = 0.0f;
    };
    struct TransformGroup {        // localPosition, localEulerAngles or localScale of one transform
        ObjectId transform;
        int what = 0;               // 0 position, 1 Euler angles, 2 scale
        int slot[3] = {-1, -1, -1};
        glm::vec3 bindValue{0.0f};  // the value when bound; unanimated Euler channels keep it
    };
    struct PendingEvent {
        const AnimationEvent* event;
        const AnimationClip* clip;
    };

    bool EnsureController();
    void Bind();
    void ResetToDefaults();
    int Param(std::string_view name, AnimatorParameterType type, bool forWrite) const;
    float StateSpeed(const AnimatorState& s) const;
    void Advance(LayerRun& run, const AnimatorLayer& layer, float dt);
    void StartTransition(LayerRun& run, const AnimatorLayer& layer, const AnimatorTransition& t, float carry);
    bool ConditionsHold(const AnimatorTransition& t) const;
    void CollectEvents(Playing& p, const AnimatorLayer& layer);
    void SampleLayer(const LayerRun& run, const AnimatorLayer& layer, std::vector<float>& out);
    void Sample(const AnimatorState& s, float time, std::vector<float>& out) const;
    void WritePose();
    void FireEvents();

    std::shared_ptr<const AnimatorController> ctl;
    std::vector<ParamValue> params;
    std::vector<LayerRun> runs;
    std::vector<Slot> slots;
    std::vector<TransformGroup> groups;
    std::vector<float> values, scratchA, scratchB;
    std::vector<PendingEvent> pending;
    std::string loadedName;         // the controller name `ctl` was loaded for
    bool bound = false;
    bool disabledSinceBind = false;
};

} // namespace kvx
