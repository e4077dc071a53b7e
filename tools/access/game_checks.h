// The game, headless and drawn off-screen, set up to be looked at by the
// access checks: the palette lineup (a hazard, a diamond, a crown and the
// track in front of the run's camera, in each background) and a recorded
// stretch of a run for the flash meter. Shared by kvx_access and its tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access_check.h"

namespace kvx::access {

// What one palette looks like in one background: the mean colours of the
// three things that must stay apart, in the screenshot as drawn.
struct Lineup {
    std::string background;     // the background scene
    int palette = 0;            // GameManager::ColorPalette
    std::vector<uint8_t> rgba;  // the screenshot, rows from the top
    int width = 0, height = 0;
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // pixels, from the top left
    } hazard, collectable, crown, floor;
};

struct Separation {
    double hazardCollectable = 0.0, hazardFloor = 0.0, collectableFloor = 0.0;   // CIEDE2000
    double hazardFloorContrast = 1.0, collectableFloorContrast = 1.0;            // WCAG ratio
    double Smallest() const;
};
// The lineup's three colours under a vision, simulated on the whole screenshot.
Separation Measure(const Lineup& lineup, Vision vision);

class CheckGame {
public:
    // The game in a temp data dir, drawing at width x height; content from the repository and the
    // build's generated content. Fails (Ok() false, Error() why) without an off-screen context.
    CheckGame(const std::string& contentDir, const std::string& generatedDir, int width, int height);
    ~CheckGame();
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    std::vector<std::string> Backgrounds() const;   // every background scene a level or the map shows

    // The lineup in a background with a palette (0..4).
    bool ShootLineup(const std::string& background, int palette, Lineup* out);
    // Plays `levelId` with the bot for `seconds` from the same seed every time and feeds every frame
    // to the meter and to `frames` (either may be null). With `effects`, a white flash (a colour
    // switch's) comes at 0.5 s, a shield is broken at 1.25 s, a red flash (a death's) comes at
    // 1.5 s and the death's flash and ring at 2 s; without, the same run shows none of them, so the two
    // recordings differ by what the effects add (LargestDifference).
    bool RecordRun(const std::string& levelId, bool reducedFlashing, double seconds, bool effects, FlashMeter* meter,
                   std::vector<RegionLuminance>* frames = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::string error;
};

} // namespace kvx::access
