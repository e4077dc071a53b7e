// The generated sprite sheet (kvx_atlas): every sprite the markup and the
// screens name is there, drawn, unclipped, and icons are white for tinting.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/render/texture.h"
#include "engine/ui/text/inline_sprites.h"

namespace kvx {
namespace {

// Sprites used inside text. They sit on the baseline, and unlike the icons they aren't required to
// be white.
const char* const kInline[] = {"diamond", "crown", "unlimited", "gpgs", "left", "right", "up", "down"};
const char* const kIcons[] = {"play",        "pause",        "home",       "restart",     "next",
                              "settings",    "options",      "sound_on",   "sound_off",   "music_on",
                              "music_off",   "share",        "leaderboard", "achievements", "close",
                              "arrow_left",  "arrow_right",  "lock",       "checkpoint",  "shield",
                              "star",        "perfect_run",  "trophy"};

// Loads the sheet's JSON and pixels afresh for each test. A fatal failure in SetUp keeps the test
// body from running, so the bodies can rely on parsed JSON and a decoded image.
class SpriteSheet : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = std::string(KVX_TEST_BIN_DIR) + "/content/Sprites/";
        std::ifstream in(dir + "Atlas.json");
        ASSERT_TRUE(in) << "build the kvx_generated_sprites target first";
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        // The last argument turns exceptions off: malformed JSON comes back as a discarded value,
        // which the next line catches.
        sheet = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(sheet.is_discarded());
        ASSERT_TRUE(ReadPng(dir + "Atlas.png", &width, &height, &rgba));
    }
    // Alpha at (x, y) of the sheet.
    int Alpha(int x, int y) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }

    // The raw text is kept beside the parsed form because ReadInlineSpritePivots takes text.
    std::string text;
    nlohmann::json sheet;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

TEST_F(SpriteSheet, NamesTheTextureAndEverySpriteTheGameUses) {
    EXPECT_EQ(sheet["texture"], "Sprites/Atlas");
    // Asks with contains because operator[] on a non-const JSON object would insert a null entry
    // for a missing name.
    for (const char* n : kInline) EXPECT_TRUE(sheet["sprites"].contains(n)) << n;
    for (const char* n : kIcons) EXPECT_TRUE(sheet["sprites"].contains(n)) << n;
    for (const char* n : {"swipe_up", "swipe_down", "swipe_left", "swipe_right"}) {
        ASSERT_TRUE(sheet["sprites"].contains(n)) << n;
        // substr(6) cuts off "swipe_", so "swipe_up" is compared with "up". Equal rectangles mean
        // both names show the same pixels.
        EXPECT_EQ(sheet["sprites"][n], sheet["sprites"][std::string(n).substr(6)]) << "an alias of the same picture";
    }
}

TEST_F(SpriteSheet, EverySpriteIsDrawnInsideItsCellWithAClearBorder) {
    for (const auto& [name, r] : sheet["sprites"].items()) {
        SCOPED_TRACE(name);
        // A rectangle is stored as x, y, width, height in sheet pixels.
        const int x = r[0], y = r[1], w = r[2], h = r[3];
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        // The rectangle has to lie within the sheet before the loops run, since Alpha indexes the
        // pixels directly.
        ASSERT_LE(x + w, width);
        ASSERT_LE(y + h, height);
        int inked = 0, border = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int a = Alpha(x + i, y + j);
                if (a > 128) ++inked;
                // Keeps the strongest alpha found on the cell's outermost ring of pixels; one
                // opaque pixel there is enough to fail the sprite.
                if ((i == 0 || j == 0 || i == w - 1 || j == h - 1)) border = std::max(border, a);
            }
        // The share is a twelfth of the cell in whole numbers: a 48 by 48 cell needs more than
        // 2304 / 12 = 192 pixels that are over half opaque.
        EXPECT_GT(inked, w * h / 12) << "something is drawn";
        EXPECT_LT(border, 40) << "nothing, not even the halo, is cut at the cell's edge";
    }
}

TEST_F(SpriteSheet, IconsAreWhiteSoButtonsCanTintThem) {
    for (const char* n : kIcons) {
        SCOPED_TRACE(n);
        const auto& r = sheet["sprites"][n];
        const int x = r[0], y = r[1], w = r[2], h = r[3];
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint8_t* p = &rgba[(size_t(y + j) * size_t(width) + size_t(x + i)) * 4];
                // Only pixels over half opaque are judged, so the colour of faint edge pixels
                // doesn't matter. White matters because multiplying it by a tint gives exactly
                // that tint.
                if (p[3] > 128) {
                    ASSERT_TRUE(p[0] > 240 && p[1] > 240 && p[2] > 240) << i << "," << j;
                }
            }
    }
}

TEST_F(SpriteSheet, InlineSpritesHangBelowTheBaselineAndIconsAreCentred) {
    // Has to run before InlineSpritePivot, which is given just a name and looks it up among the
    // pivots read here.
    ASSERT_TRUE(ReadInlineSpritePivots(text));
    for (const char* n : kInline) {
        // A pivot is a fraction of the sprite's size, so 0.183 leaves about 18 percent of the
        // height below the baseline. The icons' 0.5 is the middle.
        EXPECT_NEAR(InlineSpritePivot(n), 0.183f, 0.01f) << n;
        EXPECT_EQ(sheet["pivots"][n][0], 0.5f);
    }
    for (const char* n : kIcons) EXPECT_EQ(sheet["pivots"][n][1], 0.5f) << n;
    // The coloured inline sprites keep their colours: the diamond is cyan.
    const auto& r = sheet["sprites"]["diamond"];
    // Samples the middle column, six tenths of the way down. The multiplication comes first
    // because 6 / 10 in integers is 0; a height of 40 gives row 24.
    const int cx = int(r[0]) + int(r[2]) / 2, cy = int(r[1]) + int(r[3]) * 6 / 10;
    const uint8_t* p = &rgba[(size_t(cy) * size_t(width) + size_t(cx)) * 4];
    EXPECT_GT(p[2], 180);
    EXPECT_LT(p[0], 140);
}

} // namespace
} // namespace kvx
