// The harness's view of the multi-view display (the game run with --display
// multiview): the `display` step and query, and the screenshot step's
// `tiles` and `views` options. Kept apart from harness.cpp, which knows only
// the engine and the stores.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kvx::harness {

// Checks a display step's members ("profile", "state", "decorators",
// "calibration"); false with error naming the fault.
bool CheckDisplayStep(const nlohmann::ordered_json& step, std::string* error);
// Sets them on the display controller as its properties would be set.
bool RunDisplayStep(const nlohmann::ordered_json& step, std::string* error);
// {"profile", "state", "views": [across, down], "tile": [w, h], "frameBuffer": [w, h], "backlight", ...}.
nlohmann::ordered_json DisplayValue(std::string* error);

// The view textures as the tiles show them, at their own size, to a PNG.
bool WriteViewTiles(const std::string& file, std::string* error);
// The frame in `file` seen from every viewing direction: <stem>_view<k>.png and <stem>_sheet.png.
bool WriteEmulatedViews(const std::string& file, std::string* error);

} // namespace kvx::harness
