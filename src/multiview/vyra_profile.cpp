/*
 * Turns a named JSON resource into a display profile, or into an empty profile with the reason
 * logged. ReadFromFile checks the name, loads the text, parses it and then checks the values,
 * stopping at the first stage that fails. FieldReader gathers type faults while Parse goes through
 * the keys; absent keys keep the defaults of VyraProfile. Check covers what types cannot express,
 * such as ranges and the fit between views, pixels and pattern entries.
 */
#include "multiview/vyra_profile.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/resources.h"
#include "multiview/log_util.h"

namespace kvx::vyra {

namespace {

using Json = nlohmann::json;

constexpr const char* kFolder = "DisplayProfiles/";
// With both limits in place, the whole numbers Check accepts are held exactly by a float, and
// there are at most 64 * 64 = 4096 views.
constexpr int kMaxViewsPerAxis = 64;
constexpr int kMaxResolution = 16384;

// One field's reader; the first fault names the key.
class FieldReader {
public:
    // Keeps a reference, so the JSON value must outlive the reader.
    explicit FieldReader(const Json& j) : j(j) {}
    std::string error;

    const Json* Find(const char* key) {
        auto it = j.find(key);
        // An explicit null counts as an absent key, which leaves the default in place.
        return it == j.end() || it->is_null() ? nullptr : &*it;
    }
    bool Fail(const char* key, const std::string& what) {
        // Later faults are dropped, so the message names the first bad key in reading order. The
        // constant false lets callers return the result directly.
        if (error.empty()) error = std::string("\"") + key + "\" " + what;
        return false;
    }
    bool Number(const Json& v, float* out, const char* key) {
        if (!v.is_number()) return Fail(key, "must be a number");
        // Read as a double first, so that a number too large for a float, such as 1e39, is refused
        // instead of becoming infinite.
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return Fail(key, "must be a finite number");
        *out = float(d);
        return true;
    }
    bool Vec2(const Json& v, glm::vec2* out, const char* key) {
        if (!v.is_object() || !v.contains("x") || !v.contains("y")) return Fail(key, "must be an object {\"x\": number, \"y\": number}");
        // If y is bad, x has already been written; Parse discards the whole profile in that case.
        return Number(v["x"], &out->x, key) && Number(v["y"], &out->y, key);
    }
    void Text(const char* key, std::string* out) {
        if (const Json* v = Find(key)) {
            if (v->is_string()) *out = v->get<std::string>();
            else Fail(key, "must be a text");
        }
    }
    void Float(const char* key, float* out) {
        if (const Json* v = Find(key)) Number(*v, out, key);
    }
    void Bool(const char* key, bool* out) {
        if (const Json* v = Find(key)) {
            if (v->is_boolean()) *out = v->get<bool>();
            else Fail(key, "must be true or false");
        }
    }
    void Vector(const char* key, glm::vec2* out) {
        if (const Json* v = Find(key)) Vec2(*v, out, key);
    }
    void Texts(const char* key, std::vector<std::string>* out) {
        const Json* v = Find(key);
        if (!v) return;
        if (!v->is_array()) {
            Fail(key, "must be a list of texts");
            return;
        }
        for (const Json& e : *v) {
            if (!e.is_string()) {
                Fail(key, "must be a list of texts");
                return;
            }
            // Entries are appended to what the field already holds, and those before a bad entry
            // remain in it.
            out->push_back(e.get<std::string>());
        }
    }
    void Vectors(const char* key, std::vector<glm::vec2>* out) {
        const Json* v = Find(key);
        if (!v) return;
        if (!v->is_array()) {
            Fail(key, "must be a list of {\"x\", \"y\"} objects");
            return;
        }
        for (const Json& e : *v) {
            glm::vec2 p{0.0f};
            // Vec2 has already recorded the fault under the list's key.
            if (!Vec2(e, &p, key)) return;
            out->push_back(p);
        }
    }

private:
    const Json& j;
};

// True for 3.0 and false for 2.5. It is also false for NaN, so Check refuses that as well.
bool Whole(float v) { return std::floor(v) == v; }

} // namespace

VyraProfile VyraProfile::Flat(int width, int height) {
    VyraProfile p;
    p.model = "flat";
    p.version = "1";
    p.displayType = DisplayTypeConstants::Square;
    // A screen reported as 0 x 0 becomes 1 x 1, keeping at least one pixel for the single view.
    p.displayResolution = {float(std::max(1, width)), float(std::max(1, height))};
    p.numberOfViews = {1.0f, 1.0f};
    p.holoModes = {"2D"};
    p.defaultHoloMode = "2D";
    // With useDelta set, no emission pattern entries are required, so the lists can stay as they
    // are.
    p.useDelta = true;
    return p;
}

// Skips whatever precedes the first brace: "abc {}" becomes "{}". Text after the object stays and
// makes the parse fail.
std::string ProfileReader::RemoveHead(std::string_view text) {
    const size_t brace = text.find('{');
    return brace == std::string_view::npos ? std::string() : std::string(text.substr(brace));
}

// Writes to out only on success and to error only on failure, so a caller's profile is never left
// half filled.
bool ProfileReader::Parse(std::string_view text, VyraProfile* out, std::string* error) {
    const std::string body = RemoveHead(text);
    if (body.empty()) {
        *error = "no JSON object (no \"{\")";
        return false;
    }
    Json j;
    try {
        j = Json::parse(body);
    } catch (const Json::exception& e) {
        *error = std::string("not JSON: ") + e.what();
        return false;
    }
    if (!j.is_object()) {
        *error = "the profile must be a JSON object";
        return false;
    }
    VyraProfile p;
    // Reading goes on after a fault; the error is looked at once, after the last key. Keys not
    // listed here are ignored.
    FieldReader r(j);
    r.Text("model", &p.model);
    r.Text("version", &p.version);
    r.Vector("displayDimensions", &p.displayDimensions);
    r.Float("serial", &p.serial);
    r.Text("displayType", &p.displayType);
    r.Vector("displayResolution", &p.displayResolution);
    r.Vector("numberOfViews", &p.numberOfViews);
    r.Float("maxDisparity", &p.maxDisparity);
    r.Float("deltaView", &p.deltaView);
    r.Vector("canvasShift", &p.canvasShift);
    r.Texts("holoModes", &p.holoModes);
    r.Text("defaultHoloMode", &p.defaultHoloMode);
    r.Float("defaultUserScaling", &p.defaultUserScaling);
    r.Bool("useDelta", &p.useDelta);
    r.Vectors("emissionPatternR", &p.emissionPatternR);
    r.Vectors("emissionPatternG", &p.emissionPatternG);
    r.Vectors("emissionPatternB", &p.emissionPatternB);
    r.Bool("hasSerialPort", &p.hasSerialPort);
    r.Float("VRDeltaView", &p.VRDeltaView);
    r.Bool("useSigma", &p.useSigma);
    r.Vectors("sigmaR", &p.sigmaR);
    r.Vectors("sigmaG", &p.sigmaG);
    r.Vectors("sigmaB", &p.sigmaB);
    if (!r.error.empty()) {
        *error = r.error;
        return false;
    }
    *out = std::move(p);
    return true;
}

// An empty result means the profile passes. The range tests must come first, because the view
// count below converts the floats to integers.
std::string ProfileReader::Check(const VyraProfile& p) {
    const glm::vec2 n = p.numberOfViews, res = p.displayResolution;
    if (!Whole(n.x) || !Whole(n.y) || n.x < 1 || n.y < 1 || n.x > kMaxViewsPerAxis || n.y > kMaxViewsPerAxis)
        return "\"numberOfViews\" must be whole numbers from 1 to " + std::to_string(kMaxViewsPerAxis) + " on each axis, not " +
               LogArg(n);
    if (!Whole(res.x) || !Whole(res.y) || res.x < 1 || res.y < 1 || res.x > kMaxResolution || res.y > kMaxResolution)
        return "\"displayResolution\" must be whole numbers of pixels from 1 to " + std::to_string(kMaxResolution) + ", not " +
               LogArg(res);
    if (res.x < n.x || res.y < n.y) return "\"displayResolution\" " + LogArg(res) + " has less than one pixel per view";
    // For example, 8 x 5 views need 40 entries; a longer list is accepted.
    const size_t views = size_t(n.x) * size_t(n.y);
    if (!p.useDelta && p.emissionPatternR.size() < views)
        return "\"emissionPatternR\" needs one entry per view (" + std::to_string(views) + ") when \"useDelta\" is false, not " +
               std::to_string(p.emissionPatternR.size());
    return {};
}

// The name is joined to the folder to form a path, hence the ban on separators and "..", which
// also refuses a name like "a..b".
std::string ProfileReader::CheckName(std::string_view name) {
    if (name.empty()) return "a profile name must not be empty";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "a profile name is one resource name, without separators";
    if (name == "." || name == ".." || name.find("..") != std::string_view::npos) return "a profile name must not contain \"..\"";
    // The cast matters where char is signed: bytes of non-ASCII letters would be negative there
    // and be refused as control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return "a profile name must not contain control characters";
    return {};
}

std::vector<std::string> ProfileReader::AvailableNames() { return Resources::List("DisplayProfiles"); }

// Failures are logged and give an empty profile instead of an exception, so the caller has to
// judge the result.
VyraProfile ProfileReader::ReadFromFile(const std::string& name) {
    LogUtil::Debug(this, "Reading DisplayProfiles/" + name);
    if (std::string why = CheckName(name); !why.empty()) {
        LogUtil::Error(this, "Profile \"{0}\" refused: {1}", name, why);
        return {};
    }
    const std::string path = kFolder + name;
    std::string text, file;
    if (!Resources::Resolve(path, {".json", ".txt", ""}) || !Resources::LoadText(path, &text, &file)) {
        LogUtil::Fatal(this, "Missing profile: {0}", name);
        return {};
    }
    LogUtil::Debug(this, "Profile loaded successfully");
    LogUtil::Trace(this, text);
    VyraProfile profile;
    std::string error;
    // Check runs only after a successful Parse, and its answer replaces error, which is therefore
    // empty for a good profile.
    if (!Parse(text, &profile, &error) || !(error = Check(profile)).empty()) {
        LogUtil::Error(this, "Profile {0} ({1}) cannot be used: {2}", name, file, error);
        return {};
    }
    return profile;
}

} // namespace kvx::vyra
