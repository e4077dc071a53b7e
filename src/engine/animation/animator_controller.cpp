/*
 * Turns the JSON text of an animator controller into a controller object in which states,
 * parameters and bindings refer to each other by index, and caches controllers and clip files by
 * name. Parameters are read before layers, because states and conditions look parameters up while
 * they are being read. The reader appends straight to the controller under construction, so an
 * index stays valid only as long as nothing is reordered or erased. A bad entry is reported and
 * skipped while the rest still loads.
 */
#include "engine/animation/animator_controller.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"

namespace kvx {

// Gives the type in the spelling the JSON uses, for warnings.
const char* AnimatorParameterTypeName(AnimatorParameterType type) {
    switch (type) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

// Exact, case-sensitive search; -1 means not found. Transitions and the default state store this
// index.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

// Counts a clip's events once even if several states play it, because the clip list holds one
// entry per clip name.
int AnimatorController::TotalEvents() const {
    int n = 0;
    for (const auto& c : clips) n += static_cast<int>(c->events.size());
    return n;
}

namespace {

// Holds references only, so the controller, the library and the JSON root must outlive it; Parse
// keeps all three alive for the whole read.
class Reader {
public:
    Reader(AnimatorController& c, AnimationLibrary& l, const Json& r) : ctl(c), library(l), root(r) {}

    // Needs the controller's source to be set before reading starts, as each message begins with
    // it.
    void Warn(const std::string& what) { Log::Warning(Str(ctl.source, ": ", what)); }

    // A missing list is no error and gives a controller without parameters. An entry is stored
    // only after all its checks, so a skipped one takes up no index.
    void Parameters() {
        auto it = root.find("parameters");
        if (it == root.end()) return;
        if (!it->is_array()) return Warn("\"parameters\" must be a list");
        for (const Json& p : *it) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
                Warn(Str("a parameter needs a \"name\": ", p.dump()));
                continue;
            }
            AnimatorParameter param;
            param.name = p["name"].get<std::string>();
            // Without a "type" the parameter is a bool.
            std::string type = p.value("type", std::string("bool"));
            if (type == "float") param.type = AnimatorParameterType::Float;
            else if (type == "int") param.type = AnimatorParameterType::Int;
            else if (type == "bool") param.type = AnimatorParameterType::Bool;
            else if (type == "trigger") param.type = AnimatorParameterType::Trigger;
            else {
                Warn(Str("parameter '", param.name, "' has unknown type '", type, "' (float, int, bool or trigger)"));
                continue;
            }
            // Lookups by name return the first match, so a second entry with this name could never
            // be reached.
            if (ctl.FindParameter(param.name) >= 0) {
                Warn(Str("parameter '", param.name, "' is declared twice; the first one counts"));
                continue;
            }
            if (auto d = p.find("default"); d != p.end()) {
                if (d->is_boolean()) param.defaultBool = d->get<bool>();
                else if (d->is_number()) {
                    // A number fills all three defaults whatever the declared type: 2.5 gives
                    // float 2.5, int 2 (cut, not rounded) and bool true. A true/false default sets
                    // only the bool.
                    param.defaultFloat = d->get<float>();
                    param.defaultInt = d->is_number_integer() ? d->get<int>() : static_cast<int>(d->get<float>());
                    param.defaultBool = param.defaultFloat != 0.0f;
                } else
                    Warn(Str("parameter '", param.name, "': \"default\" must be a number or true/false"));
            }
            ctl.parameters.push_back(std::move(param));
        }
    }

    // Looks among the clips this controller already uses, then in its own "clips" object, then in
    // the library, so an inline clip wins over a file of the same name. States naming the same
    // clip share one object. Returns null on failure, and the state is then kept without a clip.
    std::shared_ptr<const AnimationClip> Clip(const std::string& clipName, const std::string& stateName) {
        for (const auto& c : ctl.clips)
            if (c->name == clipName) return c;
        std::shared_ptr<const AnimationClip> clip;
        if (auto inl = root.find("clips"); inl != root.end() && inl->is_object() && inl->contains(clipName))
            clip = AnimationClip::Read((*inl)[clipName], clipName, ctl.source);
        else
            clip = library.ClipFile(clipName);
        if (!clip) {
            // A clip file that exists but does not read has been reported by the library.
            if (!Resources::Resolve("Animators/Clips/" + clipName, {".json"}))
                Warn(Str("state '", stateName, "' uses unknown clip '", clipName, "' (not in \"clips\" and no Animators/Clips/",
                         clipName, ")"));
            return nullptr;
        }
        ctl.clips.push_back(clip);
        return clip;
    }

    // Returns the index of the binding for this path and property, adding it on first use. Curves
    // of different clips that drive the same property therefore share one slot. The target and
    // clip name stored with it come from the first curve that asked.
    int Slot(const ClipCurve& c, const AnimationClip& clip) {
        for (size_t i = 0; i < ctl.bindings.size(); ++i)
            if (ctl.bindings[i].path == c.path && ctl.bindings[i].property == c.property) return static_cast<int>(i);
        ctl.bindings.push_back({c.path, c.property, c.target, clip.name});
        return static_cast<int>(ctl.bindings.size() - 1);
    }

    // Returns false after a warning, and then *out may be half filled, so the caller must discard
    // it.
    bool Condition(const Json& j, const std::string& label, AnimatorCondition* out) {
        if (!j.is_object() || !j.contains("parameter") || !j["parameter"].is_string()) {
            Warn(Str("transition ", label, ": a condition needs a \"parameter\": ", j.dump()));
            return false;
        }
        std::string pname = j["parameter"].get<std::string>();
        out->parameter = ctl.FindParameter(pname);
        if (out->parameter < 0) {
            Warn(Str("transition ", label, " uses unknown parameter '", pname, "'"));
            return false;
        }
        AnimatorParameterType type = ctl.parameters[out->parameter].type;
        bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        // A bool or trigger may leave the mode out and is tested for true. For a number the
        // fallback is an empty string, which matches no mode, so a float or int must name one.
        std::string mode = j.value("mode", std::string(flag ? "true" : ""));
        if (mode == "true") out->mode = ConditionMode::True;
        else if (mode == "false") out->mode = ConditionMode::False;
        else if (mode == "greater") out->mode = ConditionMode::Greater;
        else if (mode == "less") out->mode = ConditionMode::Less;
        else if (mode == "equals") out->mode = ConditionMode::Equals;
        else if (mode == "notEqual") out->mode = ConditionMode::NotEqual;
        else {
            Warn(Str("transition ", label, ": unknown condition mode '", mode, "' for parameter '", pname,
                     "' (true, false, greater, less, equals, notEqual)"));
            return false;
        }
        // Flag modes go with bools and triggers, comparisons with floats and ints. "greater" on a
        // bool fails the first test; "false" on a trigger passes it and is refused by the second.
        bool modeIsFlag = out->mode == ConditionMode::True || out->mode == ConditionMode::False;
        if (modeIsFlag != flag || (type == AnimatorParameterType::Trigger && out->mode == ConditionMode::False)) {
            Warn(Str("transition ", label, ": mode '", mode, "' does not fit the ", AnimatorParameterTypeName(type),
                     " parameter '", pname, "'"));
            return false;
        }
        // The threshold is kept as a float for int parameters too.
        if (!modeIsFlag) {
            auto t = j.find("threshold");
            if (t == j.end() || !t->is_number()) {
                Warn(Str("transition ", label, ": condition on '", pname, "' needs a number \"threshold\""));
                return false;
            }
            out->threshold = t->get<float>();
        }
        return true;
    }

    // Builds the layer in a local and appends it at the end, so a layer without states never
    // reaches the controller. Parse relies on this when it takes an empty layer list to mean that
    // nothing is usable.
    void Layer(const Json& lj, size_t index) {
        AnimatorLayer layer;
        layer.name = lj.value("name", index == 0 ? std::string("Base") : Str("Layer ", index));
        if (auto w = lj.find("weight"); w != lj.end() && w->is_number()) layer.weight = w->get<float>();
        // The first layer has full weight whatever its "weight" says.
        if (index == 0) layer.weight = 1.0f;

        if (auto st = lj.find("states"); st != lj.end() && st->is_array())
            for (const Json& s : *st) State(s, layer);
        if (layer.states.empty()) {
            Warn(Str("layer '", layer.name, "' has no states and is left out"));
            return;
        }

        // A default that is not a string is looked up by its JSON text, so 3 finds a state named
        // "3".
        if (auto d = lj.find("default"); d != lj.end()) {
            std::string dname = d->is_string() ? d->get<std::string>() : d->dump();
            int s = layer.FindState(dname);
            if (s < 0)
                Warn(Str("layer '", layer.name, "': unknown default state '", dname, "'; using '", layer.states[0].name, "'"));
            else
                layer.defaultState = s;
        }

        // Runs after all states are in, so a transition may name a state that comes later in the
        // list.
        if (auto tr = lj.find("transitions"); tr != lj.end() && tr->is_array())
            for (const Json& t : *tr) Transition(t, layer);
        ctl.layers.push_back(std::move(layer));
    }

    // One state of a layer; a bad or repeated one is warned about and left out.
    void State(const Json& s, AnimatorLayer& layer) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
            Warn(Str("layer '", layer.name, "': a state needs a \"name\": ", s.dump()));
            return;
        }
        AnimatorState state;
        state.name = s["name"].get<std::string>();
        // Checked before the clip is loaded, so a repeated state adds no clips or bindings.
        if (layer.FindState(state.name) >= 0) {
            Warn(Str("layer '", layer.name, "': state '", state.name, "' is declared twice; the first one counts"));
            return;
        }
        if (auto c = s.find("clip"); c != s.end() && c->is_string()) state.clip = Clip(c->get<std::string>(), state.name);
        // The clip's loop flag is the fallback; a "loop" on the state, read next, overrides it.
        if (state.clip) state.loop = state.clip->loop;
        if (auto l = s.find("loop"); l != s.end() && l->is_boolean()) state.loop = l->get<bool>();
        if (auto sp = s.find("speed"); sp != s.end() && sp->is_number()) state.speed = sp->get<float>();
        if (auto sp = s.find("speedParameter"); sp != s.end() && sp->is_string()) {
            std::string pname = sp->get<std::string>();
            int p = ctl.FindParameter(pname);
            if (p < 0 || ctl.parameters[p].type != AnimatorParameterType::Float)
                Warn(Str("state '", state.name, "' uses unknown parameter '", pname, "' as its speed (needs a float)"));
            else
                state.speedParameter = p;
        }
        // curveSlots runs parallel to the clip's curves: entry i is the slot of curve i.
        // layer.slots is the union over the layer's states without repeats. If one clip uses slots
        // 0 and 1 and another 1 and 2, the layer lists 0, 1, 2 and the second state keeps 1, 2.
        if (state.clip)
            for (const ClipCurve& c : state.clip->curves) {
                int slot = Slot(c, *state.clip);
                state.curveSlots.push_back(slot);
                bool seen = false;
                for (int x : layer.slots) seen |= x == slot;
                if (!seen) layer.slots.push_back(slot);
            }
        layer.states.push_back(std::move(state));
    }

    // One transition between states of the layer (from "*": any state); a bad one is warned about and left out.
    void Transition(const Json& t, AnimatorLayer& layer) {
        // An entry that is not an object gives two empty names. It is dropped by the state lookups
        // or, having neither conditions nor an exit time, further down.
        std::string from = t.is_object() ? t.value("from", std::string()) : std::string();
        std::string to = t.is_object() ? t.value("to", std::string()) : std::string();
        std::string label = Str("'", from, "' -> '", to, "'");
        AnimatorTransition tx;
        // Tested before the lookup, so "*" means any state even if a state has that name.
        if (from == "*") {
            tx.from = AnimatorTransition::kAnyState;
        } else {
            tx.from = layer.FindState(from);
            if (tx.from < 0) {
                Warn(Str("transition ", label, " starts from unknown state '", from, "'"));
                return;
            }
        }
        tx.to = layer.FindState(to);
        if (tx.to < 0) {
            Warn(Str("transition ", label, " goes to unknown state '", to, "'"));
            return;
        }
        if (auto cs = t.find("conditions"); cs != t.end() && cs->is_array())
            for (const Json& c : *cs) {
                AnimatorCondition cond;
                // One bad condition drops the whole transition; kept without it, the transition
                // could start when the data says it must not.
                if (!Condition(c, label, &cond)) return;
                tx.conditions.push_back(cond);
            }
        // The flag is separate from the value, so an exit time of 0 still counts as given.
        if (auto e = t.find("exitTime"); e != t.end() && e->is_number()) {
            tx.hasExitTime = true;
            tx.exitTime = e->get<float>();
        }
        if (!tx.hasExitTime && tx.conditions.empty()) {
            Warn(Str("transition ", label, " has neither conditions nor an exit time and is left out"));
            return;
        }
        // A negative duration becomes 0.
        if (auto v = t.find("duration"); v != t.end() && v->is_number()) tx.duration = std::max(0.0f, v->get<float>());
        if (auto v = t.find("fixedDuration"); v != t.end() && v->is_boolean()) tx.fixedDuration = v->get<bool>();
        if (auto v = t.find("offset"); v != t.end() && v->is_number()) tx.offset = v->get<float>();
        if (auto v = t.find("canTransitionToSelf"); v != t.end() && v->is_boolean())
            tx.canTransitionToSelf = v->get<bool>();
        // Taken before the push below, so it is the position the transition will get: with two
        // stored, the new one is 2. No return follows, so an index is never recorded without its
        // transition. The per-state and any-state lists keep the order of the file.
        int txIndex = static_cast<int>(layer.transitions.size());
        if (tx.from == AnimatorTransition::kAnyState)
            layer.anyTransitions.push_back(txIndex);
        else
            layer.states[tx.from].transitions.push_back(txIndex);
        layer.transitions.push_back(std::move(tx));
    }

    // Without a "layers" key the root object itself is read as the single layer, so "states" and
    // "transitions" may stand at the top level, and the root's "name" becomes the layer's name.
    void Layers() {
        auto it = root.find("layers");
        if (it == root.end()) {
            Layer(root, 0);
            return;
        }
        if (!it->is_array()) return Warn("\"layers\" must be a list");
        for (const Json& l : *it) {
            if (!l.is_object()) {
                Warn("a layer must be an object");
                continue;
            }
            // The index counts the layers kept so far, not the position in the list. If the first
            // entry is left out, the next one gets index 0 and with it the full weight and the
            // fallback name "Base".
            Layer(l, ctl.layers.size());
        }
    }

private:
    AnimatorController& ctl;
    AnimationLibrary& library;
    const Json& root;
};

} // namespace

// Returns null, after a warning, if the text is not a JSON object or no layer has a state. Skipped
// entries alone do not make it fail: of two layers, one without states, the other is still
// returned.
std::shared_ptr<AnimatorController> AnimatorController::Parse(const std::string& text, const std::string& name,
                                                             const std::string& source, AnimationLibrary& library) {
    Json root;
    std::string error;
    if (!SceneFile::ParseJson(text, root, &error)) {
        Log::Warning(Str(source, ": not valid JSON: ", error));
        return nullptr;
    }
    if (!root.is_object()) {
        Log::Warning(Str(source, ": an animator controller is a JSON object"));
        return nullptr;
    }
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = name;
    ctl->source = source;
    Reader r(*ctl, library, root);
    r.Parameters();
    r.Layers();
    if (ctl->layers.empty()) {
        Log::Warning(Str(source, ": the controller has no usable state"));
        return nullptr;
    }
    return ctl;
}

// The first request for a name decides the result for as long as its entry stays in the map; later
// calls return the same shared object, or the same null, without touching the file.
std::shared_ptr<const AnimatorController> AnimationLibrary::Controller(const std::string& name) {
    if (auto it = controllers.find(name); it != controllers.end()) return it->second;
    std::string path = "Animators/" + name;
    std::shared_ptr<const AnimatorController> ctl;
    std::string text;
    // CheckPath returns a non-empty text for a path it refuses, and such a path is not resolved at
    // all.
    if (!Resources::CheckPath(path).empty() || !Resources::Resolve(path, {".json"})) {
        Log::Warning(Str("no animator controller '", path, "'"));
    } else if (Resources::LoadText(path, &text, nullptr, {".json"})) {
        // Passing this library on lets controllers that name the same clip file share one clip.
        ctl = AnimatorController::Parse(text, name, path, *this);
    }
    controllers[name] = ctl;   // a failure is remembered too: one warning per file
    return ctl;
}

// Says nothing about a missing file, unlike Controller; the reader reports that with the name of
// the state that wanted the clip. Invalid JSON is reported here.
std::shared_ptr<const AnimationClip> AnimationLibrary::ClipFile(const std::string& name) {
    if (auto it = clipFiles.find(name); it != clipFiles.end()) return it->second;
    std::string path = "Animators/Clips/" + name;
    std::shared_ptr<const AnimationClip> clip;
    std::string text;
    if (Resources::CheckPath(path).empty() && Resources::Resolve(path, {".json"}) &&
        Resources::LoadText(path, &text, nullptr, {".json"})) {
        Json j;
        std::string error;
        if (!SceneFile::ParseJson(text, j, &error))
            Log::Warning(Str(path, ": not valid JSON: ", error));
        else
            clip = AnimationClip::Read(j, name, path);
    }
    // Null is stored as well, so a broken clip file used by several states or controllers is read
    // and reported once.
    clipFiles[name] = clip;
    return clip;
}

// insert reports true only for a new key, so the key alone decides: a different message under a
// key already used is dropped.
void AnimationLibrary::WarnOnce(const std::string& key, const std::string& message) {
    if (warned.insert(key).second) Log::Warning(message);
}

} // namespace kvx
