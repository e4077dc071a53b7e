/*
 * Plays a controller's state machines on an object and writes the blended result into the scene.
 * EnsureController loads the named controller, ResetToDefaults sets up parameters and layers, and
 * Bind resolves the controller's bindings to transforms, objects and component fields. Evaluate
 * then advances the layers, writes one pose and fires the events collected on the way, in that
 * order. The parallel arrays carry the data: slots and values follow ctl->bindings, params follows
 * ctl->parameters and runs follows ctl->layers. Replacing ctl therefore calls for a reset and a
 * new Bind before the next pose.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace kvx {

namespace {

// fmod keeps the sign of t, so time running backwards needs the shift: -0.25 in a clip of length 1
// becomes 0.75.
float Wrap(float t, float length) {
    float w = std::fmod(t, length);
    return w < 0.0f ? w + length : w;
}

// Has the normalised time passed the exit point during this step?
bool ExitReached(float exitTime, float prevN, float curN, bool loop) {
    // Without looping, or with an exit time of 1 or more, this is a plain threshold that stays
    // true once passed. For a loop, 2.5 then means halfway through the third pass.
    if (!loop || exitTime >= 1.0f) return curN >= exitTime;
    // An exit time below 1 in a loop counts once per pass, at the moment it is crossed. With exit
    // 0.75, a step from 1.7 to 1.8 gives floor(1.05) > floor(0.95) and fires; the step from 1.8 to
    // 1.9 gives 1 and 1 and does not.
    return curN > prevN && std::floor(curN - exitTime) > std::floor(prevN - exitTime);
}

// Where the exit point was passed, as normalised time.
float ExitPoint(float exitTime, float curN, bool loop) {
    if (!loop || exitTime >= 1.0f) return exitTime;
    // The latest crossing at or before curN: exit 0.75 at curN 1.8 gives 1 + 0.75 = 1.75.
    return std::floor(curN - exitTime) + exitTime;
}

// A component that carries no type of its own is looked up by its dynamic C++ type; the result can
// still be null.
const TypeInfo* TypeOf(Component* c) {
    const TypeInfo* t = c->Type();
    return t ? t : TypeRegistry::Get().Find(std::type_index(typeid(*c)));
}

} // namespace

void Animator::RegisterType(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller);
    t.Field("speed", &Animator::speed);
    t.Field("updateMode", &Animator::updateMode);
    t.Field("keepStateOnDisable", &Animator::keepStateOnDisable);
}

// Controller -------------------------------------------------------------------

bool Animator::EnsureController() {
    // The outcome is remembered by name, failure included: a controller that could not be loaded
    // is not asked for again until the name changes.
    if (loadedName == controller) return ctl != nullptr;
    ctl.reset();
    // The slots were made from the old controller's bindings, so they must not be used with the
    // new one.
    bound = false;
    loadedName = controller;
    if (controller.empty()) return false;
    ctl = AnimationLibrary::Get().Controller(controller);
    if (ctl) ResetToDefaults();
    return ctl != nullptr;
}

void Animator::SetController(const std::string& name) {
    controller = name;
    loadedName = "\x01";   // never a controller name: forces a fresh load
    // While inactive, binding is left to OnEnable or Update.
    if (EnsureController() && IsActiveAndEnabled()) Bind();
}

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
    ctl = std::move(c);
    bound = false;
    controller = ctl ? ctl->name : std::string();
    // Marks the name as already loaded. Otherwise the next EnsureController would fetch a
    // controller by that name from the library and replace the one handed in here. With null both
    // names are empty, and EnsureController reports that there is no controller.
    loadedName = controller;
    if (!ctl) return;
    ResetToDefaults();
    if (IsActiveAndEnabled()) Bind();
}

const std::vector<std::shared_ptr<const AnimationClip>>& Animator::Clips() const {
    // A lasting empty list, so that a reference can be returned when there is no controller.
    static const std::vector<std::shared_ptr<const AnimationClip>> kNone;
    return ctl ? ctl->clips : kNone;
}

// Needs ctl to be set. Besides the parameters it puts every layer back to its default state with
// no cross-fade, but it leaves the bindings alone.
void Animator::ResetToDefaults() {
    params.assign(ctl->parameters.size(), {});
    for (size_t i = 0; i < params.size(); ++i) {
        const AnimatorParameter& p = ctl->parameters[i];
        params[i].f = p.defaultFloat;
        params[i].i = p.defaultInt;
        // A trigger starts lowered whatever default the controller gives, as a raised one could
        // start a transition on the first step.
        params[i].b = p.type == AnimatorParameterType::Trigger ? false : p.defaultBool;
    }
    runs.assign(ctl->layers.size(), {});
    for (size_t i = 0; i < runs.size(); ++i) runs[i].current.state = ctl->layers[i].defaultState;
}

// Long on purpose: one binding after another, each resolved to its object and
// property with the warning for what cannot be bound beside it.
void Animator::Bind() {
    // Needs ctl to be set. The values found in the scene now become the defaults that layers fall
    // back on, so binding in the middle of an animation would record the animated pose as the
    // default.
    AnimationLibrary& lib = AnimationLibrary::Get();
    SceneObject* self = Owner();
    // One slot per binding, also for those that fail to resolve, so that the slot indices held by
    // layers and states stay right.
    slots.assign(ctl->bindings.size(), {});
    groups.clear();
    for (size_t i = 0; i < ctl->bindings.size(); ++i) {
        const AnimatorBinding& b = ctl->bindings[i];
        Slot& slot = slots[i];
        SceneObject* o = b.path.empty() ? self : self->FindChild(b.path);
        if (!o) {
            lib.WarnOnce(Str(ctl->source, "|path|", b.path),
                         Str(ctl->source, ": clip '", b.clip, "' animates unknown path '", b.path, "' (nothing below '",
                             self->Name(), "' has that path)"));
            continue;
        }
        const AnimatedProperty& p = b.target;
        switch (p.kind) {
        case AnimatedProperty::Kind::LocalPosition:
        case AnimatedProperty::Kind::LocalEuler:
        case AnimatedProperty::Kind::LocalScale: {
            Transform* t = o->GetTransform();
            int what = p.kind == AnimatedProperty::Kind::LocalPosition ? 0 : p.kind == AnimatedProperty::Kind::LocalEuler ? 1 : 2;
            glm::vec3 now = what == 0 ? t->LocalPosition() : what == 1 ? t->LocalEulerAngles() : t->LocalScale();
            // Channels of the same transform value share a group, so that it is set once per pose.
            // If bindings 4 and 6 drive x and z of one position, the group's slots are {4, -1, 6}.
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const TransformGroup& x) { return x.transform == t->Id() && x.what == what; });
            if (g == groups.end()) {
                groups.push_back({t->Id(), what, {-1, -1, -1}, now});
                g = groups.end() - 1;
            }
            g->slot[p.channel] = static_cast<int>(i);
            slot.kind = SlotKind::Transform;
            slot.target = t->Id();
            slot.defaultValue = now[p.channel];
            break;
        }
        case AnimatedProperty::Kind::Active:
            slot.kind = SlotKind::Active;
            slot.target = o->Id();
            slot.defaultValue = o->ActiveSelf() ? 1.0f : 0.0f;
            break;
        case AnimatedProperty::Kind::Field: {
            Component* c = nullptr;
            // The first matching component wins; a second one of the same type on the object is
            // not animated.
            for (const auto& comp : o->Components())
                if (p.type->IsInstance(comp.get())) {
                    c = comp.get();
                    break;
                }
            if (!c) {
                lib.WarnOnce(Str(ctl->source, "|component|", b.path, "|", p.type->Name()),
                             Str(ctl->source, ": clip '", b.clip, "' animates unknown property '", b.property, "' on path '",
                                 b.path, "' (object '", o->Name(), "' has no ", p.type->Name(), ")"));
                continue;
            }
            // The field's address is kept to avoid a lookup per frame. It is valid for as long as
            // the component lives, which is why the component's id is stored beside it and looked
            // up before each write.
            char* base = static_cast<char*>(p.field->address(p.type->Self(c)));
            slot.target = c->Id();
            switch (p.field->codec.kind) {
            case FieldKind::Bool:
                slot.kind = SlotKind::Bool;
                slot.address = base;
                slot.defaultValue = *reinterpret_cast<bool*>(base) ? 1.0f : 0.0f;
                break;
            case FieldKind::Int:
                slot.kind = SlotKind::Int;
                slot.address = base;
                slot.defaultValue = static_cast<float>(*reinterpret_cast<int*>(base));
                break;
            case FieldKind::Double:
                slot.kind = SlotKind::Double;
                slot.address = base;
                slot.defaultValue = static_cast<float>(*reinterpret_cast<double*>(base));
                break;
            default:   // float, or one float channel of a vector or colour
                slot.kind = SlotKind::Float;
                // A plain float has channel -1, which max turns into offset 0. For a colour's "b"
                // the channel is 2, the third float.
                slot.address = reinterpret_cast<float*>(base) + std::max(0, p.channel);
                slot.defaultValue = *static_cast<float*>(slot.address);
                break;
            }
            break;
        }
        }
    }
    values.assign(slots.size(), 0.0f);
    scratchA.assign(slots.size(), 0.0f);
    scratchB.assign(slots.size(), 0.0f);
    pending.clear();
    // Room for two firings of every event plus a few spare, so that ordinary steps do not
    // allocate. Longer steps may still grow the list.
    pending.reserve(static_cast<size_t>(ctl->TotalEvents()) * 2 + 4);
    bound = true;
}

// Lifecycle ------------------------------------------------------------------------

void Animator::Awake() {
    // Bound at once, so that a first enable later (an object shown piece by piece) allocates nothing.
    if (EnsureController() && !bound) Bind();
}

void Animator::OnEnable() {
    // Restarts the states and parameters after a disable but keeps the bindings, and with them the
    // defaults recorded when they were made.
    if (bound && disabledSinceBind && !keepStateOnDisable) ResetToDefaults();
    disabledSinceBind = false;
    if (!bound && EnsureController()) Bind();
}

// A disable before the first binding does not count: nothing has played yet, so there is nothing
// to reset.
void Animator::OnDisable() { disabledSinceBind = bound; }

void Animator::Update() {
    // Covers a controller that was named or replaced after the object was enabled. A new name in
    // the field is noticed by the next EnsureController call, which clears bound and so leads back
    // here.
    if (!bound) {
        if (!EnsureController()) return;
        Bind();
    }
    const Time& t = World::Get().time;
    Evaluate(updateMode == AnimatorUpdateMode::UnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

// Parameters -------------------------------------------------------------------------

int Animator::Param(std::string_view name, AnimatorParameterType type, bool forWrite) const {
    // Returns the parameter's index, or -1 for no controller, an unknown name or the wrong type.
    // The type must match because each kind of value sits in its own member of ParamValue. The
    // warnings are keyed by source and name, so a call made every frame does not flood the log.
    if (!ctl) return -1;
    int p = ctl->FindParameter(name);
    if (p < 0) {
        AnimationLibrary::Get().WarnOnce(Str(ctl->source, "|param|", name),
                                         Str(ctl->source, ": unknown parameter '", name, "' (", forWrite ? "set" : "read",
                                             " on '", Owner() ? Owner()->Name() : std::string("?"), "')"));
        return -1;
    }
    if (ctl->parameters[p].type != type) {
        AnimationLibrary::Get().WarnOnce(
            Str(ctl->source, "|paramtype|", name, "|", static_cast<int>(type)),
            Str(ctl->source, ": parameter '", name, "' is a ", AnimatorParameterTypeName(ctl->parameters[p].type), ", not a ",
                AnimatorParameterTypeName(type)));
        return -1;
    }
    return p;
}

void Animator::SetBool(std::string_view name, bool value) {
    // Setters load the controller if needed, so a value can be set before Awake has run; params
    // has its size once EnsureController succeeds.
    if (!EnsureController()) return;
    if (int p = Param(name, AnimatorParameterType::Bool, true); p >= 0) params[p].b = value;
}
bool Animator::GetBool(std::string_view name) const {
    // Getters are const and do not load anything: before the controller is there, they return
    // false or 0 without a warning.
    int p = Param(name, AnimatorParameterType::Bool, false);
    return p >= 0 && params[p].b;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (!EnsureController()) return;
    if (int p = Param(name, AnimatorParameterType::Float, true); p >= 0) params[p].f = value;
}
float Animator::GetFloat(std::string_view name) const {
    int p = Param(name, AnimatorParameterType::Float, false);
    return p >= 0 ? params[p].f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (!EnsureController()) return;
    if (int p = Param(name, AnimatorParameterType::Int, true); p >= 0) params[p].i = value;
}
int Animator::GetInteger(std::string_view name) const {
    int p = Param(name, AnimatorParameterType::Int, false);
    return p >= 0 ? params[p].i : 0;
}
void Animator::SetTrigger(std::string_view name) {
    if (!EnsureController()) return;
    // A trigger stays raised until a transition with a condition on it starts, or until
    // ResetTrigger is called.
    if (int p = Param(name, AnimatorParameterType::Trigger, true); p >= 0) params[p].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (!EnsureController()) return;
    if (int p = Param(name, AnimatorParameterType::Trigger, true); p >= 0) params[p].b = false;
}
// Asks by name alone, whatever the type, and does not warn, so it suits optional parameters.
bool Animator::HasParameter(std::string_view name) const { return ctl && ctl->FindParameter(name) >= 0; }

// States ---------------------------------------------------------------------------

int Animator::LayerCount() const { return ctl ? static_cast<int>(ctl->layers.size()) : 0; }

// Cuts straight to a state, dropping any cross-fade in progress. An unknown layer or state is
// warned about once and leaves the layer as it was.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (!EnsureController()) return;
    if (layer < 0 || layer >= LayerCount()) {
        AnimationLibrary::Get().WarnOnce(Str(ctl->source, "|layer|", layer),
                                         Str(ctl->source, ": no layer ", layer, " (playing '", stateName, "')"));
        return;
    }
    const AnimatorLayer& l = ctl->layers[layer];
    int s = l.FindState(stateName);
    if (s < 0) {
        AnimationLibrary::Get().WarnOnce(Str(ctl->source, "|state|", layer, "|", stateName),
                                         Str(ctl->source, ": unknown state '", stateName, "' in layer '", l.name, "'"));
        return;
    }
    LayerRun& run = runs[layer];
    // Normalised time becomes clip seconds: 0.5 in a 2 second state starts at 1 s. The same value
    // goes into the event cursor, so events before the starting point do not fire.
    float t = normalizedTime * l.states[s].Length();
    run.current = {s, t, t};
    run.next = {};
    run.fading = false;
    // Shows the new state at once instead of leaving the old pose up until the next step.
    if (IsReady()) WritePose();
}

float Animator::StateSpeed(const AnimatorState& s) const {
    // The parameter scales the state's own speed: 2 with a parameter of 0.5 gives 1. A negative
    // product plays backwards.
    return s.speed * (s.speedParameter >= 0 ? params[s.speedParameter].f : 1.0f);
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
    if (!ctl || layer < 0 || layer >= LayerCount() || runs.empty()) return {};
    const AnimatorState& s = ctl->layers[layer].states[runs[layer].current.state];
    // The normalised time is not wrapped: a loop of 2 s that has run for 5 s reports 2.5, the
    // whole part being the finished passes.
    return {s.name, runs[layer].current.time / s.Length(), s.Length(), StateSpeed(s), s.loop};
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) const {
    // Outside a cross-fade there is no next state, and a default info is returned.
    if (!ctl || layer < 0 || layer >= LayerCount() || runs.empty() || !runs[layer].fading) return {};
    const AnimatorState& s = ctl->layers[layer].states[runs[layer].next.state];
    return {s.name, runs[layer].next.time / s.Length(), s.Length(), StateSpeed(s), s.loop};
}

bool Animator::IsInTransition(int layer) const {
    return ctl && layer >= 0 && layer < LayerCount() && !runs.empty() && runs[layer].fading;
}

// Stepping ---------------------------------------------------------------------------

void Animator::Evaluate(float deltaSeconds) {
    if (!bound) return;
    std::shared_ptr<const AnimatorController> hold = ctl;   // events may swap the controller
    float dt = deltaSeconds * speed;
    // All layers move before the pose is written, and events come last, so their handlers see this
    // step's pose and may change states or the controller without disturbing a layer that is still
    // advancing.
    for (size_t i = 0; i < runs.size(); ++i) Advance(runs[i], ctl->layers[i], dt);
    WritePose();
    FireEvents();
}

// Moves one layer by dt and starts at most one transition. The normalised times before and after
// the move are both needed, since an exit point counts when the step passes it.
void Animator::Advance(LayerRun& run, const AnimatorLayer& layer, float dt) {
    const AnimatorState& cs = layer.states[run.current.state];
    float len = cs.Length();
    float prevN = run.current.time / len;
    run.current.time += dt * StateSpeed(cs);
    float curN = run.current.time / len;
    // Collected before transitions are looked at, so the last stretch of a state still fires its
    // events when the state is left in this step.
    CollectEvents(run.current, layer);

    if (run.fading) {
        const AnimatorState& ns = layer.states[run.next.state];
        run.next.time += dt * StateSpeed(ns);
        CollectEvents(run.next, layer);
        // The size of dt counts, so a cross-fade also completes when the animator runs backwards.
        run.fadeElapsed += std::fabs(dt);
        if (run.fadeElapsed >= run.fadeDuration) {
            // The event cursor moves over with the state, so events already collected during the
            // fade are not collected again.
            run.current = run.next;
            run.next = {};
            run.fading = false;
        }
        return;   // a cross-fade runs to its end before the next transition
    }

    auto tryOne = [&](const AnimatorTransition& t) {
        if (t.hasExitTime && !ExitReached(t.exitTime, prevN, curN, cs.loop)) return false;
        if (!ConditionsHold(t)) return false;
        float carry = 0.0f;
        if (t.hasExitTime) {
            // Clip seconds past the exit point, back in animator seconds; never more than this step.
            float sp = std::fabs(StateSpeed(cs));
            // With a 2 s state, exit 0.75 and curN 0.8, time is 0.1 clip seconds past the exit. At
            // state speed 2 that is 0.05 s for the new state to catch up, so the switch does not
            // depend on the frame rate.
            float over = (curN - ExitPoint(t.exitTime, curN, cs.loop)) * len;
            carry = sp > 0.0f ? std::clamp(over / sp, 0.0f, std::fabs(dt)) : 0.0f;
        }
        StartTransition(run, layer, t, carry);
        return true;
    };
    // Transitions from any state go before the state's own, and within a list the first that
    // qualifies wins, so list order is priority.
    for (int i : layer.anyTransitions) {
        const AnimatorTransition& t = layer.transitions[i];
        // Without this, a condition that stays true would restart the current state on every step.
        if (t.to == run.current.state && !t.canTransitionToSelf) continue;
        if (tryOne(t)) return;
    }
    for (int i : cs.transitions)
        if (tryOne(layer.transitions[i])) return;
}

// All conditions must hold, so a transition without any is free to go once its exit time allows.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const ParamValue& v = params[c.parameter];
        // x matters to the numeric modes alone; True and False read the flag, which triggers share
        // with bools.
        float x = ctl->parameters[c.parameter].type == AnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
        case ConditionMode::True: ok = v.b; break;
        case ConditionMode::False: ok = !v.b; break;
        case ConditionMode::Greater: ok = x > c.threshold; break;
        case ConditionMode::Less: ok = x < c.threshold; break;
        case ConditionMode::Equals: ok = x == c.threshold; break;
        case ConditionMode::NotEqual: ok = x != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::StartTransition(LayerRun& run, const AnimatorLayer& layer, const AnimatorTransition& t, float carry) {
    // Lowers just the triggers this transition tested. Parameters are shared between layers, and
    // layers advance in order, so a trigger used by an earlier layer is already down when a later
    // one looks.
    for (const AnimatorCondition& c : t.conditions)
        if (ctl->parameters[c.parameter].type == AnimatorParameterType::Trigger) params[c.parameter].b = false;
    const AnimatorState& src = layer.states[run.current.state];
    const AnimatorState& dst = layer.states[t.to];
    float start = t.offset * dst.Length();
    // The cursor begins at the start point, not at the carried time, so events passed during the
    // carry are picked up by the CollectEvents call below.
    Playing p{t.to, start + carry * StateSpeed(dst), start};
    // A duration that is not fixed is a fraction of the state being left: 0.25 of a 2 s state is
    // 0.5 s.
    float duration = t.fixedDuration ? t.duration : t.duration * src.Length();
    // Covers a duration of 0 as well as a fade shorter than the carried time: the new state takes
    // over with no blending.
    if (duration <= carry) {
        run.current = p;
        run.next = {};
        run.fading = false;
        CollectEvents(run.current, layer);
        return;
    }
    run.next = p;
    run.fading = true;
    // The carried time counts towards the fade: a 0.2 s fade with a carry of 0.05 s begins a
    // quarter blended.
    run.fadeElapsed = carry;
    run.fadeDuration = duration;
    CollectEvents(run.next, layer);
}

void Animator::CollectEvents(Playing& p, const AnimatorLayer& layer) {
    const AnimatorState& s = layer.states[p.state];
    // The interval takes in its start but not its end. As each step begins where the last one
    // ended, an event exactly on the border fires once.
    float from = p.eventCursor, to = p.time;
    // Moved even when nothing fires, so after running backwards the events ahead are due again.
    p.eventCursor = to;
    if (!s.clip || s.clip->events.empty() || to <= from) return;   // events fire while time runs forward
    const AnimationClip& clip = *s.clip;
    float len = clip.length;
    for (const AnimationEvent& e : clip.events) {
        if (!s.loop) {
            // The state's time is not held at the clip's length, so an event on the very last key
            // still fires once time runs past it.
            if (e.time >= from && e.time < to) pending.push_back({&e, &clip});
            continue;
        }
        // Every pass m with from <= m * len + e.time < to; a long step fires a few passes at most.
        float m = std::ceil((from - e.time) / len);
        for (int n = 0; n < 8; ++n, m += 1.0f) {
            float at = m * len + e.time;
            // Rounding in the division can land a hair before from, where the previous step has
            // already dealt with the event.
            if (at < from) continue;
            if (at >= to) break;
            pending.push_back({&e, &clip});
        }
    }
}

// Writes just the slots this state's clip drives. The caller fills the others with defaults first,
// or values from an earlier sample would show through.
void Animator::Sample(const AnimatorState& s, float time, std::vector<float>& out) const {
    if (!s.clip) return;
    float len = s.clip->length;
    float t = s.loop ? Wrap(time, len) : std::clamp(time, 0.0f, len);
    const auto& curves = s.clip->curves;
    for (size_t i = 0; i < curves.size(); ++i) out[s.curveSlots[i]] = curves[i].curve.Evaluate(t);
}

// Blends the two states of a cross-fade in scratchB, so out must be another buffer; WritePose
// passes scratchA.
void Animator::SampleLayer(const LayerRun& run, const AnimatorLayer& layer, std::vector<float>& out) {
    for (int s : layer.slots) out[s] = slots[s].defaultValue;
    Sample(layer.states[run.current.state], run.current.time, out);
    if (!run.fading) return;
    for (int s : layer.slots) scratchB[s] = slots[s].defaultValue;
    Sample(layer.states[run.next.state], run.next.time, scratchB);
    float f = run.fadeDuration > 0.0f ? std::clamp(run.fadeElapsed / run.fadeDuration, 0.0f, 1.0f) : 1.0f;
    // A straight blend: 2 in the old state and 6 in the new one give 3 at f = 0.25. A slot that
    // one of the states does not animate fades to or from its default.
    for (int s : layer.slots) out[s] += (scratchB[s] - out[s]) * f;
}

// Builds the full set of values first and touches the scene afterwards: transforms, then fields,
// then active flags.
void Animator::WritePose() {
    for (size_t i = 0; i < slots.size(); ++i) values[i] = slots[i].defaultValue;
    for (size_t li = 0; li < runs.size(); ++li) {
        const AnimatorLayer& layer = ctl->layers[li];
        SampleLayer(runs[li], layer, scratchA);
        // The first layer counts in full whatever its weight says, as there is nothing below it
        // but the defaults.
        float w = li == 0 ? 1.0f : std::clamp(layer.weight, 0.0f, 1.0f);
        // Later layers pull the result towards their own value: 4 below and 10 here at weight 0.5
        // give 7. Slots the layer owns but its playing clip does not drive are pulled towards the
        // default.
        for (int s : layer.slots) values[s] += (scratchA[s] - values[s]) * w;
    }

    for (const TransformGroup& g : groups) {
        // Looked up by id every time, because the transform may have been destroyed since Bind;
        // its group is then skipped.
        auto* t = static_cast<Transform*>(Object::Find(g.transform));
        if (!t) continue;
        // Position and scale channels no clip animates keep their present value;
        // Euler channels keep the angle they had when bound (angles read back
        // from a rotation are not unique).
        glm::vec3 v = g.what == 0 ? t->LocalPosition() : g.what == 2 ? t->LocalScale() : g.bindValue;
        for (int c = 0; c < 3; ++c)
            if (g.slot[c] >= 0) v[c] = values[g.slot[c]];
        if (g.what == 0) t->SetLocalPosition(v);
        else if (g.what == 1) t->SetLocalEulerAngles(v);
        else t->SetLocalScale(v);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        if (s.kind == SlotKind::None || s.kind == SlotKind::Transform || s.kind == SlotKind::Active) continue;
        // The stored address points into the component, so it must not be written once the
        // component is gone.
        if (!Object::Find(s.target)) continue;
        switch (s.kind) {
        case SlotKind::Float: *static_cast<float*>(s.address) = values[i]; break;
        case SlotKind::Double: *static_cast<double*>(s.address) = values[i]; break;
        // Blended flags switch at the halfway point: 0.5 and above is true.
        case SlotKind::Bool: *static_cast<bool*>(s.address) = values[i] >= 0.5f; break;
        // Rounds to the nearest whole number, halves away from zero, so 2.5 becomes 3.
        case SlotKind::Int: *static_cast<int*>(s.address) = static_cast<int>(std::lround(values[i])); break;
        default: break;
        }
    }
    // Active flags last: switching objects runs their lifecycle calls.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != SlotKind::Active) continue;
        // Found afresh for each slot, since switching an earlier object may have run code that
        // destroyed this one.
        auto* o = static_cast<SceneObject*>(Object::Find(slots[i].target));
        bool on = values[i] >= 0.5f;
        // Set on a real change, so an unchanged flag does not cause a SetActive call on every
        // frame.
        if (o && o->ActiveSelf() != on) o->SetActive(on);
    }
}

void Animator::FireEvents() {
    if (pending.empty()) return;
    // The pose just written may have switched this object off; its events are then dropped, not
    // saved for the next enable.
    if (!IsActiveAndEnabled()) {
        pending.clear();
        return;
    }
    // Handlers may destroy the animator or swap its controller. The Ref tells whether this object
    // still exists, and the held pointer keeps the clips alive that the pending entries point
    // into.
    Ref<Animator> self(this);
    std::shared_ptr<const AnimatorController> hold = ctl;
    const TypeRegistry& registry = TypeRegistry::Get();
    for (size_t i = 0; i < pending.size(); ++i) {
        // A copy, because a handler that calls SetController can lead to Bind, which clears the
        // list. The size is read anew on each pass, so the loop then ends by itself.
        PendingEvent pe = pending[i];
        SceneObject* o = Owner();
        bool handled = false;
        // Goes by index with a fresh size, as a handler may add or remove components. Every
        // component that has the method is called, not just the first.
        for (size_t c = 0; c < o->Components().size(); ++c) {
            Component* comp = o->Components()[c].get();
            const TypeInfo* t = TypeOf(comp);
            if (!t || !t->FindMethod(pe.event->function)) continue;
            handled = true;
            registry.InvokeMethod(comp, pe.event->function, pe.event->arg);
            // Members, pending included, must not be touched from here on.
            if (!self) return;   // the handler destroyed this animator
        }
        if (!handled)
            AnimationLibrary::Get().WarnOnce(
                Str(hold->source, "|event|", pe.clip->name, "|", pe.event->function),
                Str(hold->source, ": clip '", pe.clip->name, "' has an event '", pe.event->function, "' but no component on '",
                    o->Name(), "' has that method"));
    }
    // Keeps the capacity reserved in Bind for the next step.
    pending.clear();
}

} // namespace kvx
