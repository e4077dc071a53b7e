/*
 * Sets up and reports on the multi-view display through the VyraDisplay singleton, and writes its
 * views to image files. A display step is handled in two passes: CheckDisplayStep tests the JSON
 * without touching the display, then RunDisplayStep reads the same members without testing their
 * types again, so the check has to come first. DisplayValue reads the resulting settings back as
 * JSON. WriteViewTiles takes its pixels from the texture pool, while WriteEmulatedViews starts
 * from a frame already saved to disk.
 */
#include "app/harness_display.h"

#include <cmath>
#include <limits>

#include "engine/render/render_texture.h"
#include "multiview/interlace_model.h"
#include "multiview/panel_emulator.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_state_templates.h"

namespace kvx::harness {

using OJson = nlohmann::ordered_json;

namespace {

// Asks InstanceIsNull() before Instance(), so a game without this display gives null and an error
// text. The functions below that need the display go through here and give up on null.
vyra::VyraDisplay* Display(std::string* error) {
    if (vyra::VyraDisplay::InstanceIsNull()) {
        *error = "the game draws no multi-view display (run it with --display multiview)";
        return nullptr;
    }
    return vyra::VyraDisplay::Instance();
}

OJson Pair(int a, int b) { return OJson::array({a, b}); }

// is_number() has to come first, because get<double>() throws on a text or a list.
bool Number(const OJson& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// These names must match the if chain in RunDisplayStep. A name added only here would pass the
// check and then be ignored when the step runs.
constexpr const char* kDecorators[] = {"ShowTiles", "ShowCalibration", "ParallaxAutoRotation", "ShouldParallaxBePortrait", "AdaptFOV"};

} // namespace

// Stops at the first bad member. A step with nothing but "do" passes, and running it then changes
// no setting.
bool CheckDisplayStep(const OJson& j, std::string* error) {
    for (const auto& [name, value] : j.items()) {
        if (name == "do") continue;
        if (name == "profile" || name == "state") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                *error = "\"" + name + "\" must be a text that is not empty";
                return false;
            }
        } else if (name == "calibration") {
            // The size is tested before the elements, since indexing past the end of a const JSON
            // array is undefined. A value written 3.0 is refused, because the parser holds it as a
            // floating-point number.
            if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number_integer()) {
                *error = "\"calibration\" must be [x, y] in whole pixels";
                return false;
            }
        } else if (name == "decorators") {
            if (!value.is_object()) {
                *error = "\"decorators\" must be an object of ShowTiles, ShowCalibration, ParallaxAutoRotation, "
                         "ShouldParallaxBePortrait and AdaptFOV";
                return false;
            }
            for (const auto& [d, v] : value.items()) {
                bool known = false;
                for (const char* k : kDecorators) known |= d == k;
                if (!known) {
                    *error = "\"decorators\": unknown member \"" + d + "\"";
                    return false;
                }
                // && binds tighter than ?:, so the whole array test belongs to AdaptFOV, and the
                // other four names take the boolean test.
                const bool ok = d == "AdaptFOV" ? v.is_array() && v.size() == 2 && Number(v[0]) && Number(v[1]) : v.is_boolean();
                if (!ok) {
                    *error = "\"decorators\": \"" + d + (d == "AdaptFOV" ? "\" must be [x, y]" : "\" must be true or false");
                    return false;
                }
            }
        } else {
            *error = "unknown member \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// Settings are applied in the fixed order profile, state, decorators, calibration, however the
// step lists them. The get calls throw on a wrong type, so j must have passed CheckDisplayStep.
bool RunDisplayStep(const OJson& j, std::string* error) {
    vyra::VyraDisplay* d = Display(error);
    if (!d) return false;
    if (auto it = j.find("profile"); it != j.end()) d->SetProfileStubName(it->get<std::string>());
    if (auto it = j.find("state"); it != j.end()) d->SetVyraStateId(it->get<std::string>());
    if (auto it = j.find("decorators"); it != j.end()) {
        // Starts from the present decorators, so members the step leaves out keep their values:
        // {"ShowTiles": true} changes that one flag and no other.
        vyra::VyraStateDecorators dec = d->Decorators();
        for (const auto& [name, v] : it->items()) {
            if (name == "ShowTiles") dec.ShowTiles = v.get<bool>();
            else if (name == "ShowCalibration") dec.ShowCalibration = v.get<bool>();
            else if (name == "ParallaxAutoRotation") dec.ParallaxAutoRotation = v.get<bool>();
            else if (name == "ShouldParallaxBePortrait") dec.ShouldParallaxBePortrait = v.get<bool>();
            else if (name == "AdaptFOV") dec.AdaptFOV = {v[0].get<float>(), v[1].get<float>()};
        }
        d->SetDecorators(dec);
    }
    if (auto it = j.find("calibration"); it != j.end()) {
        // Reads 64 bits and limits the value to the range of int, so 3000000000 becomes 2147483647
        // instead of wrapping to a negative offset.
        auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())); };
        d->SetCalibrationOffset({clampInt((*it)[0].get<int64_t>()), clampInt((*it)[1].get<int64_t>())});
    }
    return true;
}

// Returns null with error set when there is no display. A display without a current state still
// gives a full object, with zeros for the sizes, grid and backlight and an empty shader name.
OJson DisplayValue(std::string* error) {
    vyra::VyraDisplay* d = Display(error);
    if (!d) return nullptr;
    OJson v;
    v["profile"] = d->ProfileStubName();
    v["state"] = d->VyraStateId();
    vyra::IVyraState* s = d->CurrentState();
    int tw = 0, th = 0, fw = 0, fh = 0;
    if (s) {
        s->GetTileSize(tw, th);
        s->GetFrameBufferSize(fw, fh);
    }
    const glm::ivec2 grid = s ? s->ViewGrid() : glm::ivec2(0);
    v["views"] = Pair(grid.x, grid.y);
    v["tile"] = Pair(tw, th);
    v["frameBuffer"] = Pair(fw, fh);
    v["backlight"] = s ? s->GetBacklightMode() : 0;
    // dynamic_cast of a null pointer gives null, so this one test covers both a missing state and
    // a state that is not built on the template class.
    const auto* t = dynamic_cast<const vyra::AbstractVyraStateTemplate*>(s);
    v["shader"] = t ? t->ShaderName() : std::string();
    const vyra::VyraStateDecorators dec = d->Decorators();
    // A braced list of name and value pairs becomes a JSON object. The inner AdaptFOV pair holds
    // two numbers, so it becomes an array.
    v["decorators"] = {{"ShowTiles", dec.ShowTiles},
                       {"ShowCalibration", dec.ShowCalibration},
                       {"ParallaxAutoRotation", dec.ParallaxAutoRotation},
                       {"ShouldParallaxBePortrait", dec.ShouldParallaxBePortrait},
                       {"AdaptFOV", {dec.AdaptFOV.x, dec.AdaptFOV.y}}};
    const std::array<int, 2> c = d->CalibrationOffset();
    v["calibration"] = Pair(c[0], c[1]);
    // The profile fallback is tested first, so it is the one reported when both apply.
    if (d->UsingFlatProfile()) v["fallback"] = "profile";        // the profile cannot be drawn: flat at the screen's size
    else if (d->DrawingFallback()) v["fallback"] = "drawing";    // the state cannot be drawn: the profile's 2D state
    else v["fallback"] = nullptr;
    return v;
}

bool WriteViewTiles(const std::string& file, std::string* error) {
    vyra::VyraDisplay* d = Display(error);
    if (!d) return false;
    vyra::IVyraState* s = d->CurrentState();
    if (!s) {
        *error = "the display has no state";
        return false;
    }
    std::vector<vyra::Image> tiles;
    for (int k = 0; k < s->GetViewsCount(); ++k) {
        auto t = d->TexturePool().GetTexture(k);
        vyra::Image img;
        if (t) {
            img.width = t->Width();
            img.height = t->Height();
            // A failed read may leave the image partly filled, so it is reset to an empty one.
            if (!t->ReadPixels(&img.rgba)) img = vyra::Image();
        }
        // Pushed even when empty, so that index k in the list stays view k and later views keep
        // their place in the grid.
        tiles.push_back(std::move(img));
    }
    return vyra::SaveImage(file, vyra::TileMontage(tiles, s->ViewGrid()), error);
}

bool WriteEmulatedViews(const std::string& file, std::string* error) {
    vyra::VyraDisplay* d = Display(error);
    if (!d) return false;
    vyra::Image frame;
    if (!vyra::LoadImage(file, &frame, error)) return false;
    vyra::InterlaceLayout layout;
    // The layout is worked out for the size of the loaded frame, which need not be the size the
    // display has now.
    if (!vyra::LayoutOfDisplay(*d, frame.width, frame.height, &layout, error)) return false;
    std::string stem = file;
    // "shot.png" becomes "shot", to which the view and sheet endings are added. The match is
    // case-sensitive, and a file named just ".png" keeps its name, as the stem would otherwise be
    // empty.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) stem.resize(stem.size() - 4);
    return vyra::WriteEmulatedPanel(vyra::EmulatePanel(layout, frame), stem, error);
}

} // namespace kvx::harness
