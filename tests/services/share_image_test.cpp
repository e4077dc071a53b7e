// The share card rendered for real, off-screen, from the shipped template,
// and handed to the desktop share sheet that writes it to a pictures folder.
#include "services/share_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/image_codec.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/platform/desktop_share_sheet.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/ui/text/label.h"
#include "services/screenshot_grab.h"
#include "services/services_test_support.h"
#include "support/shared_context.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::Mode;

// Searches `dir` recursively for an exact extension, dot included, as in ".png". A folder that
// cannot be opened gives an empty list, because the error-code constructor then yields the end
// iterator instead of throwing. The order is unspecified, so callers index the result only once
// they know it holds one file.
std::vector<fs::path> Files(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == extension) out.push_back(e.path());
    return out;
}

// Joins the services world to a real renderer: SetUp builds the managers, then the card from its
// template, and installs a desktop share sheet. The world and the temp folder come from the base
// class, so they exist before `pictures` and `sheet` and outlive them.
class ShareImageTest : public ::testing::Test, public test::ServicesTest {
protected:
    void SetUp() override {
        std::string error;
        // The context is shared by the process and takes its size from the first call, so the size
        // passed here counts only if no earlier test has asked for one.
        RenderContext* context = test::SharedOffscreenContext(ShareImage::kCardSize, ShareImage::kCardSize, &error);
        ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
        world.Module<Renderer>().SetContext(context);
        Resources::SetRoots({std::string(KVX_TEST_BIN_DIR) + "/content", KVX_TEST_CONTENT_DIR});
        LoadInlineSprites();

        ServicesRig::Options o;
        GameManager::Level neon = test::MakeLevel("LEVEL1");
        neon.backgroundId = "neon";
        neon.levelColor = Color{1.0f, 0.24f, 0.5f, 1.0f};
        o.levels = {neon};
        o.modes = {test::MakeMode(Mode::classic, "GAMEMODE_CLASSIC"), test::MakeMode(Mode::blitz, "GAMEMODE_BLITZ")};
        o.withBanner = false;
        // The rig activates its managers in its constructor, so they are up before the card is
        // instantiated; a frame then runs before the card's static instance is read.
        rig = std::make_unique<test::ServicesRig>(world, o);
        card = SceneFile::InstantiateTemplate("Services/GameServices", nullptr, world.CreateScene("Card"));
        ASSERT_NE(card, nullptr);
        Frame();
        share = ShareImage::Instance;
        ASSERT_NE(share, nullptr);
        Services().shareSheet = &sheet;
    }
    // The resource roots are process-wide and would leak into the next test. The context has a
    // static owner, so the renderer only lets go of it here, while the world is still alive.
    void TearDown() override {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        world.Module<Renderer>().SetContext(nullptr);
    }

    // Runs frames until the share sheet has nothing on its way (the picture is
    // written on a worker thread, so this also waits in real time).
    void FinishSharing(IShareSheet& s) {
        // Until that delay has passed the sheet has been handed nothing and reports ready, so
        // checking at once would end the wait before the share began.
        Frame(10);   // past the card's short delay
        // Each round sleeps 10 ms and steps one frame, so a stuck share is given up after 500
        // rounds, at least 5 seconds. The frames matter because the world polls its services in
        // them.
        for (int i = 0; i < 500 && !s.IsReady(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Frame();
        }
        // A failure here returns from this helper alone; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(s.IsReady());
    }
    GameManager::Level& Level() { return rig->game->levels[0]; }

    using ServicesRig = test::ServicesRig;
    std::unique_ptr<ServicesRig> rig;
    SceneObject* card = nullptr;
    ShareImage* share = nullptr;
    // Must stay above `sheet`, whose initialiser reads it: members are initialised in declaration
    // order.
    std::string pictures = temp.Sub("pictures");
    DesktopShareSheet sheet{{.picturesDir = pictures}};
};

TEST_F(ShareImageTest, TheLevelCardIsA700PixelSquarePictureWithItsText) {
    Level().name = "Neon Pulse";
    Level().percentageCompleted = 0.5f;
    Level().totalRetries = 4;
    EXPECT_FALSE(share->shareCanvas->Enabled());
    Log::Capture log;
    share->ShareLevelStats(Level());
    EXPECT_FALSE(share->shareCanvas->Enabled());
    EXPECT_TRUE(share->shareStatsRoot->ActiveSelf());
    EXPECT_FALSE(share->shareLevelCompleteRoot->ActiveSelf());
    EXPECT_FALSE(share->inviteRoot->ActiveSelf());
    EXPECT_FALSE(share->perfectRunAmountRoot->ActiveSelf());
    EXPECT_EQ(share->nameAndPercentageLabel->text, "<color=yellow><size=-90>Neon Pulse<color=white></size>\n50%");
    FinishSharing(sheet);
    EXPECT_EQ(log.Count("Share Failed"), 0u);

    const std::vector<fs::path> pngs = Files(pictures, ".png");
    ASSERT_EQ(pngs.size(), 1u);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(ReadImageFile(pngs[0].string(), &w, &h, &rgba, &error)) << error;
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 700);

    // Not blank: much of it differs from the camera's clear colour, in many colours,
    // and the logo (bright, at the top centre) and the labels (white text) are there.
    std::set<uint32_t> colours;
    size_t drawn = 0, brightTop = 0, whiteMiddle = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel, row after row: x = 2 in row 1 of a 700 wide picture starts at
            // (700 + 2) * 4 = 2808.
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            // Sums the distance over the three channels: (30, 20, 40) is 16 + 10 + 10 = 36 away
            // and counts as drawn, (20, 15, 35) is only 16 away and does not.
            if (std::abs(p[0] - 0x0E) + std::abs(p[1] - 0x0A) + std::abs(p[2] - 0x1E) > 30) ++drawn;
            if (y < 130 && x > 130 && x < 570 && p[0] + p[1] + p[2] > 600) ++brightTop;
            if (y > 200 && y < 600 && p[0] > 230 && p[1] > 230 && p[2] > 230) ++whiteMiddle;
        }
    EXPECT_GT(drawn, size_t(w) * h / 3);
    EXPECT_GT(colours.size(), 100u);
    EXPECT_GT(brightTop, 2000u);
    EXPECT_GT(whiteMiddle, 500u);

    const std::vector<fs::path> texts = Files(pictures, ".txt");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(test::ReadFile(texts[0].string()), "Look at my Kovalux stats!");
    EXPECT_NE(AnalyticsLog().find(R"("event":"social_share","params":{"share_type":"image","social_network":"Pictures"})"),
              std::string::npos)
        << AnalyticsLog();

    // The artwork goes with the share.
    for (const Ref<Image>& logo : share->logoImages) EXPECT_EQ(logo->GetSprite(), nullptr);
}

// Runs four shares in a row on the same card, so a group left on by the previous share would show
// up. The combined card turns the perfect run amount on, and the mode card after it must turn it
// off again.
TEST_F(ShareImageTest, EachCardShowsItsOwnGroupAndText) {
    const struct {
        const char* name;
        std::function<void(ShareImage&)> run;
        bool stats, levelComplete, invite, perfectRunAmount;
        std::string text;
    } cards[] = {
        {"combined", [](ShareImage& s) { s.ShareCombinedStats(); }, true, false, false, true,
         "Look at my Kovalux stats! #kovalux"},
        {"mode", [&](ShareImage& s) { s.ShareGameModeStats(*rig->game->GetGameModeStats(Mode::blitz)); }, true, false,
         false, false, "Look at my Kovalux stats!"},
        {"complete", [&](ShareImage& s) { s.ShareLevelComplete(Level()); }, false, true, false, false,
         "I just beat Neon Pulse #kovalux"},
        {"invite", [](ShareImage& s) { s.InviteFriend(); }, false, false, true, false,
         "Run to the beat with me in Kovalux! Download it now #kovalux"},
    };
    Level().name = "Neon Pulse";
    Log::Capture log;
    for (const auto& c : cards) {
        SCOPED_TRACE(c.name);
        c.run(*share);
        EXPECT_EQ(share->shareStatsRoot->ActiveSelf(), c.stats);
        EXPECT_EQ(share->shareLevelCompleteRoot->ActiveSelf(), c.levelComplete);
        EXPECT_EQ(share->inviteRoot->ActiveSelf(), c.invite);
        if (c.stats) {
            EXPECT_EQ(share->perfectRunAmountRoot->ActiveSelf(), c.perfectRunAmount);
        }
        // The next share must find the sheet free, or it would leave no picture.
        FinishSharing(sheet);
    }
    EXPECT_EQ(log.Count("Share Failed"), 0u);
    // Compared as sets because the files come in no fixed order. A set would hide a duplicate, so
    // the number of pictures is checked as well.
    std::set<std::string> got;
    for (const fs::path& t : Files(pictures, ".txt")) got.insert(test::ReadFile(t.string()));
    std::set<std::string> expected;
    for (const auto& c : cards) expected.insert(c.text);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Files(pictures, ".png").size(), 4u);
}

TEST_F(ShareImageTest, AFailedShareLogsShareFailedAndTheGameGoesOn) {
    // The pictures "folder" is a file: the sheet cannot write there.
    const std::string blocked = temp.File("blocked");
    test::WriteFile(blocked, "not a folder");
    DesktopShareSheet broken({.picturesDir = blocked});
    Services().shareSheet = &broken;
    Log::Capture log;
    share->InviteFriend();
    FinishSharing(broken);
    EXPECT_EQ(log.Count(LogLevel::Error, "Share Failed"), 1u);
    EXPECT_EQ(AnalyticsLog().find("social_share"), std::string::npos);
    EXPECT_FALSE(share->shareCanvas->Enabled());

    // The game runs on, and the next share works.
    Frame(30);
    // `broken` is local to this test, so the services are pointed back at the fixture's sheet
    // before it goes out of scope.
    Services().shareSheet = &sheet;
    share->ShareLevelComplete(Level());
    FinishSharing(sheet);
    EXPECT_EQ(Files(pictures, ".png").size(), 1u);
    EXPECT_EQ(log.Count("Share Failed"), 1u);
}

// With no context there is nothing to draw into, so the share fails before the sheet gets a
// picture. The sheet stays ready and there is no worker to wait for, so stepping frames is enough.
// The canvas and the background sprites must be released on this path too.
TEST_F(ShareImageTest, WithoutDrawingTheCardFailsAndCleansUp) {
    world.Module<Renderer>().SetContext(nullptr);
    Log::Capture log;
    share->ShareLevelStats(Level());
    Frame(10);
    EXPECT_EQ(log.Count(LogLevel::Error, "Share Failed"), 1u);
    EXPECT_FALSE(share->shareCanvas->Enabled());
    for (const Ref<Image>& i : share->backgroundImages) EXPECT_EQ(i->GetSprite(), nullptr);
    EXPECT_TRUE(sheet.IsReady());
    EXPECT_TRUE(Files(pictures, ".png").empty());
}

// The second call neither replaces the first, waits for it nor logs a failure: one picture and one
// analytics event are left.
TEST_F(ShareImageTest, AShareWhileAnotherIsOnItsWayShowsNothing) {
    Log::Capture log;
    share->ShareLevelStats(Level());
    share->InviteFriend();   // same frame: the sheet is busy when its turn comes
    FinishSharing(sheet);
    EXPECT_EQ(Files(pictures, ".png").size(), 1u);
    size_t events = 0;
    for (size_t at = AnalyticsLog().find("social_share"); at != std::string::npos;
         at = AnalyticsLog().find("social_share", at + 1))
        ++events;
    EXPECT_EQ(events, 1u);
    EXPECT_EQ(log.Count("Share Failed"), 0u);
}

TEST_F(ShareImageTest, TheScreenshotToolWritesNumberedFilesAtItsScale) {
    const fs::path before = fs::current_path();
    const std::string dir = temp.Sub("shots");
    // The tool writes relative to the current folder, which belongs to the whole process, so it is
    // put back before the first ASSERT that could leave the test early.
    fs::current_path(dir);
    auto* grab = card->CreateChild("Grab")->AddComponent<ScreenshotGrab>();
    EXPECT_EQ(grab->superSize, 3);
    grab->superSize = 1;
    grab->GrabScreenshot();
    grab->superSize = 2;
    grab->GrabScreenshot();
    fs::current_path(before);
    // The index starts at 0 and rises with each shot, so two shots leave it at 2. The expected
    // side is 700 times superSize, so 2 gives 1400.
    EXPECT_EQ(grab->index, 2);
    const struct {
        const char* file;
        int size;
    } shots[] = {{"Screen0.png", 700}, {"Screen1.png", 1400}};
    for (const auto& shot : shots) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        std::string error;
        ASSERT_TRUE(ReadImageFile(dir + "/" + shot.file, &w, &h, &rgba, &error)) << shot.file << ": " << error;
        EXPECT_EQ(w, shot.size);
        EXPECT_EQ(h, shot.size);
    }
}

} // namespace
} // namespace kvx
