/*
 * Turns the JSON form of a clip into curves and events that are ready to play. AnimationClip::Read
 * walks the two lists and hands each curve's property text to AnimatedProperty::Parse, which
 * resolves it against the type registry. Component types must therefore be registered before a
 * clip that names them is read. A bad entry costs a warning and is left out, and the reader still
 * returns a clip. The latest key or event time seen along the way becomes the clip's length unless
 * the file gives one.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace kvx {

namespace {

// Position and colour letters share indices, so "g" is also accepted where "y" is meant. An empty
// or longer text gives -1, which Parse relies on to catch a missing channel.
int ChannelIndex(std::string_view c) {
    if (c == "x" || c == "r") return 0;
    if (c == "y" || c == "g") return 1;
    if (c == "z" || c == "b") return 2;
    if (c == "w" || c == "a") return 3;
    return -1;
}

// 0 covers both plain scalars and kinds that cannot be animated; Parse tells those two apart
// afterwards.
int ChannelCount(FieldKind kind) {
    switch (kind) {
    case FieldKind::Vec2: return 2;
    case FieldKind::Vec3: return 3;
    case FieldKind::Vec4:
    case FieldKind::Color: return 4;
    default: return 0;
    }
}

} // namespace

// Writes *out on success and *why on failure, leaving the other one alone, so a caller's target is
// not left half filled.
bool AnimatedProperty::Parse(std::string_view text, AnimatedProperty* out, std::string* why) {
    AnimatedProperty p;
    if (text == "active") {
        p.kind = Kind::Active;
        *out = p;
        return true;
    }
    // The first dot ends the head and a second one, if present, starts the channel: "Foo.tint.r"
    // becomes "Foo", "tint" and "r".
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        *why = "expected 'active', a transform channel or 'TypeName.field'";
        return false;
    }
    std::string_view head = text.substr(0, dot);
    std::string_view rest = text.substr(dot + 1);
    if (head == "localPosition" || head == "localEulerAngles" || head == "localScale") {
        p.kind = head == "localPosition" ? Kind::LocalPosition : head == "localScale" ? Kind::LocalScale : Kind::LocalEuler;
        p.channel = ChannelIndex(rest);
        // ChannelIndex also knows w and a as 3, which a three-part transform value does not have.
        if (p.channel < 0 || p.channel > 2) {
            *why = "a transform channel is .x, .y or .z";
            return false;
        }
        *out = p;
        return true;
    }
    p.kind = Kind::Field;
    p.type = TypeRegistry::Get().Find(head);
    if (!p.type) {
        *why = Str("no component type '", head, "'");
        return false;
    }
    std::string_view fieldName = rest;
    std::string_view channel;
    if (size_t d = rest.find('.'); d != std::string_view::npos) {
        fieldName = rest.substr(0, d);
        channel = rest.substr(d + 1);
    }
    p.field = p.type->FindField(fieldName);
    if (!p.field) {
        *why = Str("type '", head, "' has no field '", fieldName, "'");
        return false;
    }
    FieldKind k = p.field->codec.kind;
    int channels = ChannelCount(k);
    if (channels > 0) {
        p.channel = ChannelIndex(channel);
        // The bound depends on the field: "z" is index 2, fine for a Vec3 but refused for a Vec2.
        // A field named without a channel arrives here as -1 and is refused too.
        if (p.channel < 0 || p.channel >= channels) {
            *why = Str("field '", fieldName, "' is a ", FieldKindName(k), " and needs a channel (",
                       k == FieldKind::Color ? ".r .g .b .a" : ".x .y .z .w", ")");
            return false;
        }
    } else if (k == FieldKind::Bool || k == FieldKind::Int || k == FieldKind::Float || k == FieldKind::Double) {
        if (!channel.empty()) {
            *why = Str("field '", fieldName, "' is a ", FieldKindName(k), " and has no channels");
            return false;
        }
    } else {
        *why = Str("field '", fieldName, "' is a ", FieldKindName(k), ", which cannot be animated");
        return false;
    }
    *out = p;
    return true;
}

// Long on purpose: the clip's members in the order of the format, each with
// the warning for a bad value beside it.
std::shared_ptr<AnimationClip> AnimationClip::Read(const Json& j, const std::string& name, const std::string& source) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->source = source;
    auto warn = [&](const std::string& what) { Log::Warning(Str(source, ": clip '", name, "': ", what)); };
    if (!j.is_object()) {
        warn("expected an object with \"curves\" and \"events\"");
        // The result is an empty clip, not null, and it keeps the default length of 1 second
        // because the length code below is not reached.
        return clip;
    }

    // Latest time seen among the accepted curves and events; skipped entries do not stretch the
    // clip.
    float lastKey = 0.0f;
    if (auto it = j.find("curves"); it != j.end()) {
        if (!it->is_array()) {
            warn("\"curves\" must be a list");
        } else {
            for (const Json& c : *it) {
                if (!c.is_object() || !c.contains("property") || !c["property"].is_string()) {
                    warn("a curve needs a \"property\" text");
                    continue;
                }
                ClipCurve cc;
                cc.property = c["property"].get<std::string>();
                if (auto p = c.find("path"); p != c.end()) {
                    if (!p->is_string()) {
                        warn(Str("property '", cc.property, "': \"path\" must be a text"));
                        continue;
                    }
                    cc.path = p->get<std::string>();
                }
                std::string why;
                if (!AnimatedProperty::Parse(cc.property, &cc.target, &why)) {
                    warn(Str("unknown property '", cc.property, "' on path '", cc.path, "': ", why));
                    continue;
                }
                ReadContext ctx;
                auto cj = c.find("curve");
                // The test for no keys must come before back() is used below. It also explains the
                // message: a curve that read without errors can still fail here for being empty.
                if (cj == c.end() || !ReadCurve(cc.curve, *cj, ctx) || cc.curve.keys.empty()) {
                    warn(Str("property '", cc.property, "' on path '", cc.path, "': bad curve",
                             ctx.errors.empty() ? std::string(" (no keys)") : ": " + ctx.errors.front()));
                    continue;
                }
                // Takes the last key as the latest one, so it depends on the curve's keys being in
                // time order.
                lastKey = std::max(lastKey, cc.curve.keys.back().time);
                clip->curves.push_back(std::move(cc));
            }
        }
    }

    if (auto it = j.find("events"); it != j.end()) {
        if (!it->is_array()) {
            warn("\"events\" must be a list");
        } else {
            for (const Json& e : *it) {
                if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("function") ||
                    !e["function"].is_string()) {
                    warn(Str("an event needs a number \"time\" and a text \"function\": ", e.dump()));
                    continue;
                }
                AnimationEvent ev;
                ev.time = e["time"].get<float>();
                ev.function = e["function"].get<std::string>();
                // The first key with a value of the right type wins, in the order int, float,
                // bool, string. A whole number under "float" is accepted, but 2.5 under "int" is
                // passed over and the next keys are tried. If none fits, the argument stays at its
                // default and the event is kept.
                if (auto a = e.find("int"); a != e.end() && a->is_number_integer()) ev.arg = a->get<int>();
                else if (auto f = e.find("float"); f != e.end() && f->is_number()) ev.arg = f->get<float>();
                else if (auto b = e.find("bool"); b != e.end() && b->is_boolean()) ev.arg = b->get<bool>();
                else if (auto s = e.find("string"); s != e.end() && s->is_string()) ev.arg = s->get<std::string>();
                lastKey = std::max(lastKey, ev.time);
                clip->events.push_back(std::move(ev));
            }
            // Stable, so events with equal times keep their order in the file and fire in that
            // order.
            std::stable_sort(clip->events.begin(), clip->events.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        }
    }

    // With the last key at 0.8 s and an event at 1.2 s the length is 1.2 s. A valid "length"
    // replaces that, even with a shorter value; 0 or a negative one is warned about and the
    // derived length stays.
    clip->length = lastKey;
    if (auto it = j.find("length"); it != j.end()) {
        if (it->is_number() && it->get<float>() > 0.0f)
            clip->length = it->get<float>();
        else
            warn("\"length\" must be a number above 0");
    }
    // A clip of a single pose still lasts one frame, so normalised time means something.
    clip->length = std::max(clip->length, 1.0f / 60.0f);
    // A "loop" that is not a boolean is ignored without a warning.
    if (auto it = j.find("loop"); it != j.end() && it->is_boolean()) clip->loop = it->get<bool>();
    return clip;
}

} // namespace kvx
