// kvx_access: what the game shows, for players who see it differently.
//
//   kvx_access palettes [--out DIR] [--size WxH]
//       For every background and colour palette, draws a hazard, a diamond, a
//       crown and the track, simulates protanopia, deuteranopia and
//       tritanopia on the screenshot, and prints the smallest CIEDE2000
//       difference between hazard, collectables and floor, and the luminance
//       contrast of hazard and collectables against the floor. With --out the
//       screenshots (and their simulations) are written as PNGs.
//   kvx_access flashes [--level ID] [--seconds S] [--size WxH]
//       Plays the level with the bot (a white flash, a broken shield and a
//       death's flashes on the way), with and without reduced flashing, and
//       prints the most flashes in any second, the largest change of a screen
//       region's luminance within a third of a second, and the largest light
//       the effects add (the same run recorded again without them).
//
// Exit codes: 0 done; 1 the game could not be drawn; 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "access_check.h"
#include "engine/core/image_codec.h"
#include "engine/core/log.h"
#include "game_checks.h"

using namespace kvx;
using namespace kvx::access;

namespace {

const char* kPaletteNames[] = {"standard", "protanopia", "deuteranopia", "tritanopia", "highContrast"};

int Usage() {
    std::fprintf(stderr, "usage: kvx_access palettes [--out DIR] [--size WxH]\n"
                         "       kvx_access flashes [--level ID] [--seconds S] [--size WxH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    std::string out, level = "LEVEL1";
    int width = 1280, height = 720;
    double seconds = 6.0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--out" && more) out = argv[++i];
        else if (a == "--level" && more) level = argv[++i];
        else if (a == "--seconds" && more) seconds = std::atof(argv[++i]);
        else if (a == "--size" && more && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {}
        else return Usage();
    }
    if (mode != "palettes" && mode != "flashes") return Usage();
    Log::SetLevel(LogLevel::Error);
    CheckGame game(KVX_ACCESS_CONTENT_DIR, KVX_ACCESS_GENERATED_DIR, width, height);
    if (!game.Ok()) {
        std::fprintf(stderr, "kvx_access: %s\n", game.Error().c_str());
        return 1;
    }

    if (mode == "flashes") {
        for (bool reduced : {false, true}) {
            FlashMeter meter(60.0);
            std::vector<RegionLuminance> with, without;
            if (!game.RecordRun(level, reduced, seconds, true, &meter, &with) ||
                !game.RecordRun(level, reduced, seconds, false, nullptr, &without)) {
                std::fprintf(stderr, "kvx_access: %s did not play\n", level.c_str());
                return 1;
            }
            std::printf("%s reduced flashing %-3s: %d flashes in the worst second, largest luminance change within 1/3 s %.3f, "
                        "largest the effects add %.3f (%d frames)\n",
                        level.c_str(), reduced ? "on" : "off", meter.MaxFlashesPerSecond(), meter.LargestQuickChange(),
                        LargestDifference(with, without), meter.Frames());
        }
        return 0;
    }

    if (!out.empty()) std::filesystem::create_directories(out);
    std::printf("%-22s %-13s %-13s %8s %8s %8s %7s %7s\n", "background", "palette", "seen as", "dE h-c", "dE h-f", "dE c-f",
                "CR h:f", "CR c:f");
    for (const std::string& bg : game.Backgrounds()) {
        for (int p = 0; p < 5; ++p) {
            Lineup lineup;
            if (!game.ShootLineup(bg, p, &lineup)) {
                std::fprintf(stderr, "kvx_access: %s could not be shown\n", bg.c_str());
                return 1;
            }
            if (!out.empty()) {
                // Where the colours were taken, outlined.
                std::vector<uint8_t> marked = lineup.rgba;
                for (const Lineup::Box& b : {lineup.hazard, lineup.collectable, lineup.crown, lineup.floor})
                    for (int y = b.y0 - 1; y <= b.y1; ++y)
                        for (int x = b.x0 - 1; x <= b.x1; ++x) {
                            if (x < 0 || y < 0 || x >= lineup.width || y >= lineup.height) continue;
                            if (x != b.x0 - 1 && x != b.x1 && y != b.y0 - 1 && y != b.y1) continue;
                            const size_t i = (static_cast<size_t>(y) * lineup.width + x) * 4;
                            marked[i] = marked[i + 1] = marked[i + 2] = 255;
                        }
                WritePngFile(out + "/" + bg + "_" + kPaletteNames[p] + "_boxes.png", lineup.width, lineup.height, marked.data());
            }
            for (Vision v : {Vision::normal, Vision::protanopia, Vision::deuteranopia, Vision::tritanopia}) {
                const Separation s = Measure(lineup, v);
                std::printf("%-22s %-13s %-13s %8.1f %8.1f %8.1f %7.2f %7.2f\n", bg.c_str(), kPaletteNames[p], VisionName(v),
                            s.hazardCollectable, s.hazardFloor, s.collectableFloor, s.hazardFloorContrast,
                            s.collectableFloorContrast);
                if (!out.empty()) {
                    std::vector<uint8_t> seen = lineup.rgba;
                    Simulate(seen, v);
                    const std::string file = out + "/" + bg + "_" + kPaletteNames[p] + "_" + VisionName(v) + ".png";
                    WritePngFile(file, lineup.width, lineup.height, seen.data());
                }
            }
        }
    }
    return 0;
}
