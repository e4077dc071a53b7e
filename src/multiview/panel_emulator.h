// The panel emulator: from an interlaced frame and its profile (and the state
// the frame was drawn in), what each viewing direction of the panel shows,
// one picture per direction and a contact sheet of them. kvx_panel, the
// harness's screenshot step and the window's preview all use this one copy.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "multiview/interlace_model.h"
#include "multiview/vyra_profile.h"
#include "multiview/vyra_state.h"

namespace kvx::vyra {

class VyraDisplay;

// The layout a state of the profile interlaces a frame of this size with, built
// by the kit's own state code as the display would build it (the screen taken to
// be the frame: a portrait frame swaps the profile's resolution, and the parallax
// orientation follows the decorators). False with *error for a profile or state
// the factory refuses.
bool LayoutForProfile(const VyraProfile& profile, const std::string& stateId, const VyraStateDecorators& decorators,
                      std::array<int, 2> calibration, int frameWidth, int frameHeight, InterlaceLayout* out, std::string* error);

// The layout of the display's current state for a frame of this size. False when it
// has no state yet, or its state is not of the square family (2D, disparity, anaglyph).
bool LayoutOfDisplay(VyraDisplay& display, int frameWidth, int frameHeight, InterlaceLayout* out, std::string* error);

struct EmulatedPanel {
    InterlaceLayout layout;
    std::vector<Image> directions;   // index = column + row x views across
    Image sheet;
};
EmulatedPanel EmulatePanel(const InterlaceLayout& layout, const Image& frame);

// Writes <stem>_view<k>.png for every direction and <stem>_sheet.png; false with *error.
bool WriteEmulatedPanel(const EmulatedPanel& panel, const std::string& stem, std::string* error);

// Reads and writes PNG pictures.
bool LoadImage(const std::string& file, Image* out, std::string* error);
bool SaveImage(const std::string& file, const Image& image, std::string* error);

} // namespace kvx::vyra
