#include "support/temp_dir.h"
#include "engine_platform/env_guard.h"
#include "engine/platform/desktop_paths.h"
#include "engine/platform/desktop_share_sheet.h"
#include "engine/platform/services.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/image_codec.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::EnvGuard;
using test::ReadFile;
using test::TempDir;

ShareRequest Card(int width = 700, int height = 700, const std::string& text = "I beat LEVEL3! #kovalux") {
    ShareRequest r;
    r.width = width;
    r.height = height;
    r.text = text;
    r.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &r.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(255 - (y & 0x7f));
        }
    return r;
}

// Shares and waits for the result, which only Poll may deliver.
ShareResult ShareAndWait(DesktopShareSheet& sheet, ShareRequest request) {
    std::optional<ShareResult> result;
    sheet.Share(std::move(request), [&](const ShareResult& r) { result = r; });
    sheet.WaitForWrite();
    EXPECT_FALSE(result.has_value()) << "results arrive from Poll only";
    sheet.Poll();
    EXPECT_TRUE(result.has_value());
    return result.value_or(ShareResult{});
}

TEST(ShareSheetTest, the_card_is_saved_as_a_700_square_png_with_its_text_beside_it_in_the_pictures_folder) {
    TempDir dir("kvx-share");
    EnvGuard pictures("XDG_PICTURES_DIR", dir.path);
    DesktopShareSheet sheet;
    EXPECT_EQ(sheet.ShareDir(), dir.path + "/Kovalux");
    EXPECT_TRUE(sheet.IsReady());

    const ShareRequest card = Card();
    const ShareResult r = ShareAndWait(sheet, card);
    ASSERT_TRUE(r.Shared()) << r.reason;
    EXPECT_EQ(r.activity, "Pictures");
    EXPECT_TRUE(sheet.IsReady());
    EXPECT_EQ(fs::path(r.imagePath).parent_path(), fs::path(dir.path) / "Kovalux");
    EXPECT_TRUE(std::regex_match(fs::path(r.imagePath).filename().string(), std::regex(R"(kovalux-share-\d{8}-\d{6}\.png)")))
        << r.imagePath;
    EXPECT_EQ(fs::path(r.textPath).replace_extension(".png"), fs::path(r.imagePath));

    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadImageFile(r.imagePath, &w, &h, &pixels));
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 700);
    EXPECT_TRUE(pixels == card.rgba) << "the pixels, top row first, as given";
    EXPECT_EQ(ReadFile(r.textPath), "I beat LEVEL3! #kovalux");
}

TEST(ShareSheetTest, the_result_arrives_from_the_worlds_pre_update_on_the_main_thread) {
    TempDir dir("kvx-share");
    DesktopShareSheetOptions o;
    o.picturesDir = dir.path;
    DesktopShareSheet sheet(o);
    World world;
    Services().shareSheet = &sheet;
    struct Detach {
        ~Detach() { Services().shareSheet = nullptr; }
    } detach;
    AttachServicesToWorld(world);
    std::optional<ShareResult> result;
    std::thread::id deliveredOn;
    sheet.Share(Card(16, 16), [&](const ShareResult& r) {
        result = r;
        deliveredOn = std::this_thread::get_id();
    });
    sheet.WaitForWrite();
    EXPECT_FALSE(result.has_value()) << "written on the worker, but not delivered from it";
    world.Step(1.0f / 60, 1.0 / 60);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->Shared()) << result->reason;
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(ShareSheetTest, two_shares_in_one_second_get_two_names) {
    TempDir dir("kvx-share");
    DesktopShareSheetOptions o;
    o.picturesDir = dir.path;
    o.clockMs = [] { return int64_t{1'790'000'000'500}; };
    DesktopShareSheet sheet(o);
    const ShareResult a = ShareAndWait(sheet, Card(8, 8, "one"));
    const ShareResult b = ShareAndWait(sheet, Card(8, 8, "two"));
    ASSERT_TRUE(a.Shared() && b.Shared());
    EXPECT_NE(a.imagePath, b.imagePath);
    EXPECT_EQ(b.imagePath, a.imagePath.substr(0, a.imagePath.size() - 4) + "-2.png");
    EXPECT_EQ(ReadFile(a.textPath), "one");
    EXPECT_EQ(ReadFile(b.textPath), "two");
}

TEST(ShareSheetTest, a_share_while_one_is_on_its_way_fails_and_leaves_the_first_alone) {
    TempDir dir("kvx-share");
    DesktopShareSheetOptions o;
    o.picturesDir = dir.path;
    DesktopShareSheet sheet(o);
    std::vector<ShareResult> results;
    sheet.Share(Card(), [&](const ShareResult& r) { results.push_back(r); });
    EXPECT_FALSE(sheet.IsReady());
    sheet.Share(Card(4, 4), [&](const ShareResult& r) { results.push_back(r); });
    EXPECT_TRUE(results.empty());
    sheet.WaitForWrite();
    sheet.Poll();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].Shared()) << "the refusal is delivered first";
    EXPECT_EQ(results[0].reason, "a share is already in progress");
    EXPECT_TRUE(results[1].Shared()) << results[1].reason;
    EXPECT_TRUE(sheet.IsReady());
}

TEST(ShareSheetTest, a_folder_that_cannot_be_made_reports_failure_with_the_reason_and_writes_nothing) {
    TempDir dir("kvx-share");
    dir.Write("Pictures", "a file where the folder should be");
    DesktopShareSheetOptions o;
    o.picturesDir = dir.File("Pictures");
    DesktopShareSheet sheet(o);
    const ShareResult r = ShareAndWait(sheet, Card());
    EXPECT_FALSE(r.Shared());
    EXPECT_NE(r.reason.find("cannot make the folder " + dir.File("Pictures") + "/Kovalux"), std::string::npos) << r.reason;
    EXPECT_TRUE(r.imagePath.empty());
    EXPECT_TRUE(r.activity.empty());
    EXPECT_TRUE(sheet.IsReady()) << "a failed share frees the sheet";
}

TEST(ShareSheetTest, pictures_of_a_wrong_size_are_refused) {
    TempDir dir("kvx-share");
    DesktopShareSheetOptions o;
    o.picturesDir = dir.path;
    DesktopShareSheet sheet(o);
    ShareRequest shortBuffer = Card(10, 10);
    shortBuffer.rgba.resize(10 * 10 * 3);
    ShareRequest empty;
    for (ShareRequest* bad : {&shortBuffer, &empty}) {
        std::optional<ShareResult> r;
        sheet.Share(std::move(*bad), [&](const ShareResult& res) { r = res; });
        sheet.Poll();
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->Shared());
        EXPECT_FALSE(r->reason.empty());
    }
    EXPECT_FALSE(fs::exists(dir.path + "/Kovalux"));
}

// Pictures folder ---------------------------------------------------------------

TEST(DesktopPathsTest, the_pictures_entry_of_user_dirs_reads_home_relative_and_absolute_paths) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/rin/Bilder"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/media/photos/\"\n", "/media/photos"},
        {"  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", "/home/rin/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME\"", "/home/rin"},
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"", "/home/rin/B"},
        {"#XDG_PICTURES_DIR=\"$HOME/Bilder\"", ""},
        {"XDG_PICTURES_DIR=$HOME/Bilder", ""},           // not quoted
        {"XDG_PICTURES_DIR=\"Bilder\"", ""},             // relative
        {"XDG_PICTURES_DIR=\"$HOME/Bilder", ""},         // unclosed
        {"XDG_PICTURES_DIRS=\"$HOME/Bilder\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PicturesDirFromUserDirs(c.text, "/home/rin"), c.expected) << c.text;
    EXPECT_EQ(PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"", ""), "") << "no home for $HOME";
}

TEST(DesktopPathsTest, the_pictures_folder_comes_from_the_variable_then_user_dirs_then_home) {
    TempDir dir("kvx-paths");
    const std::string home = dir.Sub("home"), config = dir.Sub("config");
    EnvGuard homeVar("HOME", home);
    EnvGuard configVar("XDG_CONFIG_HOME", config);
    {
        EnvGuard pictures("XDG_PICTURES_DIR", std::nullopt);
        EXPECT_EQ(PicturesDir(), home + "/Pictures");
        dir.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
        EXPECT_EQ(PicturesDir(), home + "/Fotos");
    }
    {
        EnvGuard pictures("XDG_PICTURES_DIR", "/srv/cards/");
        EXPECT_EQ(PicturesDir(), "/srv/cards");
    }
    {
        EnvGuard pictures("XDG_PICTURES_DIR", "relative/cards");
        EXPECT_EQ(PicturesDir(), home + "/Fotos") << "a relative path in the variable is ignored";
    }
    {
        EnvGuard pictures("XDG_PICTURES_DIR", std::nullopt);
        EnvGuard noConfig("XDG_CONFIG_HOME", std::nullopt);
        dir.Write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n");
        EXPECT_EQ(PicturesDir(), home + "/Kuvat") << "~/.config without XDG_CONFIG_HOME";
        EnvGuard noHome("HOME", std::nullopt);
        EXPECT_EQ(PicturesDir(), "");
    }
}

} // namespace
} // namespace kvx
