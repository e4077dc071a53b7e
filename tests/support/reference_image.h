// Compares a rendered image with a reference PNG kept beside the tests, with a
// per-channel tolerance and a share of pixels allowed to differ. Run a test
// with KVX_UPDATE_REFERENCES=1 to write its reference, then look at it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_codec.h"

namespace kvx::test {

// Expects `rgba` as rows of four bytes a pixel. A pixel is bad when its largest red, green or blue
// difference exceeds the tolerance: differences of 10, 30 and 5 give 30, which is over 24. Alpha
// is ignored. The image passes while the bad pixels stay within the rounded-down share, 4900 for
// 700 x 700 at 0.01.
inline ::testing::AssertionResult MatchesReferenceImage(const std::filesystem::path& referenceDir, const std::string& name,
                                                        const std::vector<uint8_t>& rgba, int width, int height,
                                                        int channelTolerance = 24, double badFraction = 0.01) {
    const std::filesystem::path file = referenceDir / (name + ".png");
    // Unset, empty and "0" all mean compare. Any other value overwrites the reference and succeeds
    // without comparing.
    if (const char* update = std::getenv("KVX_UPDATE_REFERENCES"); update && *update && std::string(update) != "0") {
        std::filesystem::create_directories(referenceDir);
        if (!WritePngFile(file.string(), width, height, rgba.data()))
            return ::testing::AssertionFailure() << "cannot write " << file;
        return ::testing::AssertionSuccess() << "rewrote " << file;
    }
    int rw = 0, rh = 0;
    std::vector<uint8_t> ref;
    if (!ReadImageFile(file.string(), &rw, &rh, &ref))
        return ::testing::AssertionFailure() << "no reference image " << name
                                             << ".png; run once with KVX_UPDATE_REFERENCES=1 and look at it";
    // Equal byte offsets mean the same pixel only when both sizes agree, so this must come before
    // the loop.
    if (rw != width || rh != height)
        return ::testing::AssertionFailure() << name << ": size " << width << "x" << height << ", reference " << rw << "x"
                                             << rh;
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i + 3 < ref.size() && i + 3 < rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(ref[i + c]) - int(rgba[i + c])));
        worst = std::max(worst, d);
        if (d > channelTolerance) ++bad;
    }
    const size_t allowed = size_t(badFraction * double(width) * double(height));
    if (bad > allowed) {
        // Goes to the system's temp folder, so the reference stays untouched. The path depends on
        // the name alone, so a later failure overwrites it.
        const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
        WritePngFile(actual, width, height, rgba.data());
        return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << channelTolerance
                                             << " (allowed " << allowed << ", worst " << worst << "); this run is in "
                                             << actual;
    }
    return ::testing::AssertionSuccess();
}

} // namespace kvx::test
