/*
 * Works out how a panel state interlaces a frame, and turns a frame plus that layout into one
 * picture per viewing direction. The layout comes either from a state built on the spot for a
 * profile or from the state a running display already holds. A fresh state is updated first,
 * because the layout is made from its last params and tile size. Layout and frame then go through
 * EmulatePanel, whose result can be written as PNG files.
 */
#include "multiview/panel_emulator.h"

#include <utility>

#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "multiview/screen_info.h"
#include "multiview/vyra_device.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_state_builders.h"
#include "multiview/vyra_state_templates.h"

namespace kvx::vyra {

namespace {

// The screen as the layout's frame while a state is built for it.
class ScreenAs {
public:
    ScreenAs(int w, int h) { ScreenInfo::OverrideSize(w, h); }
    // Setting 0 x 0 clears the override, on the early returns too, so later size queries reach the
    // renderer again.
    ~ScreenAs() { ScreenInfo::OverrideSize(0, 0); }
};

// A device that gives a fixed calibration and the profile it was made with.
class FixedDevice final : public AbstractVyraDevice {
public:
    FixedDevice(const VyraProfile& p, std::array<int, 2> c) : calibration(c) {
        _profile = p;
        _hasProfile = true;
    }
    VyraProfile GetProfile() override { return _profile; }
    void SetBacklightMode(int) override {}
    void SetBacklightMode(int, int) override {}
    std::array<int, 2> GetCalibrationOffset() override { return calibration; }
    void SetCalibrationOffset(std::array<int, 2> c) override { calibration = c; }

private:
    std::array<int, 2> calibration;
};

} // namespace

bool LayoutForProfile(const VyraProfile& profile, const std::string& stateId, const VyraStateDecorators& decorators,
                      std::array<int, 2> calibration, int frameWidth, int frameHeight, InterlaceLayout* out, std::string* error) {
    ScreenAs screen(frameWidth, frameHeight);
    VyraProfile p = profile;
    // Works on the copy, so the caller's profile stays as it was. A 2560 x 1600 profile with a
    // 1600 x 2560 frame becomes 1600 x 2560; a square frame does not swap.
    if (frameWidth < frameHeight) std::swap(p.displayResolution.x, p.displayResolution.y);
    VyraStateFactory factory;
    std::unique_ptr<IVyraState> state;
    try {
        factory.SetProfile(p);
        state = factory.GetState(stateId);
    } catch (const NotSupportedError& e) {
        *error = e.what();
        return false;
    }
    auto* square = dynamic_cast<SquareVyraStateTemplate*>(state.get());
    // An anaglyph state is refused even when the square cast accepts it.
    if (!square || dynamic_cast<AnaglyphVyraStateTemplate*>(state.get())) {
        *error = "the state \"" + stateId + "\" does not interlace views (only the square states do)";
        return false;
    }
    FixedDevice device(p, calibration);
    square->UpdateState(decorators, device);
    int tw = 0, th = 0;
    square->GetTileSize(tw, th);
    *out = InterlaceLayout::From(square->LastParams(), tw, th, frameWidth, frameHeight);
    // Released after the layout has been made from the params; the early returns above leave
    // before the state was updated.
    square->Release();
    return true;
}

bool LayoutOfDisplay(VyraDisplay& display, int frameWidth, int frameHeight, InterlaceLayout* out, std::string* error) {
    IVyraState* state = display.CurrentState();
    auto* square = dynamic_cast<SquareVyraStateTemplate*>(state);
    // A null state casts to null and lands here too; the error text tells the two cases apart.
    if (!square || dynamic_cast<AnaglyphVyraStateTemplate*>(state)) {
        *error = state ? "the display's state does not interlace views (2D, anaglyph or disparity)" : "the display has no state";
        return false;
    }
    int tw = 0, th = 0;
    square->GetTileSize(tw, th);
    *out = InterlaceLayout::From(square->LastParams(), tw, th, frameWidth, frameHeight);
    return true;
}

EmulatedPanel EmulatePanel(const InterlaceLayout& layout, const Image& frame) {
    EmulatedPanel p;
    p.layout = layout;
    p.directions = EmulateDirections(layout, frame);
    p.sheet = ContactSheet(p.directions, layout.grid);
    return p;
}

bool SaveImage(const std::string& file, const Image& image, std::string* error) {
    if (image.Empty() || !WritePng(file, image.width, image.height, image.rgba.data())) {
        *error = file + " cannot be written";
        return false;
    }
    return true;
}

bool LoadImage(const std::string& file, Image* out, std::string* error) {
    Image img;
    // Reads into a local picture, so *out keeps its old content when reading fails.
    if (!ReadPng(file, &img.width, &img.height, &img.rgba) || img.Empty()) {
        *error = file + " is not a picture that can be read";
        return false;
    }
    *out = std::move(img);
    return true;
}

bool WriteEmulatedPanel(const EmulatedPanel& panel, const std::string& stem, std::string* error) {
    // Stops at the first failure and leaves files already written in place. With stem "p" and two
    // directions the files are p_view0.png, p_view1.png and p_sheet.png.
    for (size_t k = 0; k < panel.directions.size(); ++k)
        if (!SaveImage(stem + "_view" + std::to_string(k) + ".png", panel.directions[k], error)) return false;
    return SaveImage(stem + "_sheet.png", panel.sheet, error);
}

} // namespace kvx::vyra
