// The kit's logger and the display profiles: their reader, the shipped ones, and bad files.
#include <regex>

#include "multiview/multiview_test_support.h"
#include "multiview/vyra_profile.h"

namespace kvx::test {
namespace {

using vyra::LogUtil;
using vyra::ProfileReader;
using vyra::VyraProfile;

struct Speaker {
    virtual ~Speaker() = default;
};
struct LoudSpeaker final : Speaker {};

TEST(KitLogger, BelowTheThresholdNothingIsWrittenAndAWarningFromAnObjectIsOneStampedLine) {
    Log::Capture capture;
    LogUtil::_level = vyra::LogLevel::Warning;
    LogUtil::Debug("hidden {0}", 1);
    EXPECT_EQ(capture.Lines().size(), 0u);
    LoudSpeaker speaker;
    const Speaker* asBase = &speaker;
    LogUtil::Warning(asBase, "x");
    ASSERT_EQ(capture.Count(LogLevel::Warning), 1u);
    const std::string line = capture.Lines().back();
    // The object's own type, not the pointer's; the millisecond has no leading zeros.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(WARNING> \[\d\d/\d\d/\d{4}, \d\d:\d\d:\d\d\.(0|[1-9]\d{0,2})\] LoudSpeaker: x$)")))
        << line;
}

TEST(KitLogger, PlaceholdersAreReplacedOnlyWhenArgumentsCome) {
    EXPECT_EQ(LogUtil::Format("Set FocalDistance: {0}", {"2.5"}), "Set FocalDistance: 2.5");
    EXPECT_EQ(LogUtil::Format("{1} and {0}, {2} stays", {"a", "b"}), "b and a, {2} stays");
    Log::Capture capture;
    LogUtil::Error("braces {0} {1} kept");
    ASSERT_EQ(capture.Count(LogLevel::Error), 1u);
    EXPECT_NE(capture.Lines().back().find("] braces {0} {1} kept"), std::string::npos);
    LogUtil::Fatal("fatal goes to the error log");
    EXPECT_EQ(capture.Count(LogLevel::Error, "FATAL> ["), 1u);
    EXPECT_EQ(vyra::LogArg(true), "True");
    EXPECT_EQ(vyra::LogArg(0.1f), "0.1");
}

class Profiles : public KitTest {};

TEST_F(Profiles, EveryShippedProfileHasEveryFieldAndPassesTheChecks) {
    const std::vector<std::string> names = ProfileReader::AvailableNames();
    ASSERT_GE(names.size(), 3u);
    bool square = false, horizontal8 = false, twoView = false;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Log::Capture capture;
        const VyraProfile p = ProfileReader().ReadFromFile(name);
        EXPECT_EQ(capture.Count(LogLevel::Error), 0u);
        EXPECT_EQ(ProfileReader::Check(p), "");
        EXPECT_EQ(p.displayType, "square");
        EXPECT_FALSE(p.holoModes.empty());
        EXPECT_NE(std::find(p.holoModes.begin(), p.holoModes.end(), p.defaultHoloMode), p.holoModes.end());
        std::string text;
        ASSERT_TRUE(Resources::LoadText("DisplayProfiles/" + name, &text));
        for (const char* key : {"model", "version", "displayDimensions", "serial", "displayType", "displayResolution",
                                "numberOfViews", "maxDisparity", "deltaView", "canvasShift", "holoModes", "defaultHoloMode",
                                "defaultUserScaling", "useDelta", "emissionPatternR", "emissionPatternG", "emissionPatternB",
                                "hasSerialPort", "VRDeltaView", "useSigma", "sigmaR", "sigmaG", "sigmaB"})
            EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
        square |= name == "GRATING_4X4" && p.numberOfViews == glm::vec2(4, 4);
        horizontal8 |= p.numberOfViews.y == 1 && p.numberOfViews.x >= 8;
        twoView |= p.numberOfViews == glm::vec2(2, 1);
    }
    EXPECT_TRUE(square && horizontal8 && twoView);
    const VyraProfile grating = ProfileReader().ReadFromFile("GRATING_4X4");
    for (const char* mode : {"HPO", "Basic", "TVO", "2D"})
        EXPECT_NE(std::find(grating.holoModes.begin(), grating.holoModes.end(), mode), grating.holoModes.end()) << mode;
}

TEST_F(Profiles, AHeaderBeforeTheFirstBraceIsSkipped) {
    const std::string body = R"({"model": "M", "displayType": "square", "displayResolution": {"x": 64, "y": 32},
                                "numberOfViews": {"x": 4, "y": 2}, "holoModes": ["HPO"], "useDelta": true, "unknown": 3})";
    VyraProfile plain, headed;
    std::string error;
    ASSERT_TRUE(ProfileReader::Parse(body, &plain, &error)) << error;
    ASSERT_TRUE(ProfileReader::Parse("Panel profile v2, do not edit\r\n" + body, &headed, &error)) << error;
    EXPECT_EQ(plain, headed);
    EXPECT_EQ(headed.model, "M");
    EXPECT_EQ(headed.numberOfViews, glm::vec2(4, 2));
    EXPECT_EQ(headed.defaultUserScaling, 0.0f);   // missing keys stay empty
    EXPECT_EQ(ProfileReader::RemoveHead("abc {x} {y}"), "{x} {y}");
}

TEST_F(Profiles, ABadFileGivesOneErrorAndTheEmptyProfile) {
    const std::string good = R"("displayType": "square", "numberOfViews": {"x": 4, "y": 1}, "useDelta": true)";
    const struct Case {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"truncated", R"({"displayType": "square", "numberOfViews": {"x": 4)", "not JSON"},
        {"array", R"([1, 2, 3])", "no JSON object"},
        {"list_of_objects", R"([{"displayType": "square"}])", "not JSON"},
        {"no_object", "just words", "no JSON object"},
        {"wrong_type", R"({"displayType": 7, "displayResolution": {"x": 64, "y": 64}, "numberOfViews": {"x": 4, "y": 1}})", "\"displayType\" must be a text"},
        {"vector_as_list", "{" + good + R"(, "displayResolution": [64, 64]})", "\"displayResolution\" must be an object"},
        {"nan", "{" + good + R"(, "displayResolution": {"x": NaN, "y": 64}})", "not JSON"},
        {"infinite", "{" + good + R"(, "displayResolution": {"x": 1e999, "y": 64}})", ""},
        {"zero_views", R"({"displayType": "square", "displayResolution": {"x": 64, "y": 64}, "numberOfViews": {"x": 0, "y": 1}})", "\"numberOfViews\""},
        {"ten_thousand_views", R"({"displayType": "square", "displayResolution": {"x": 64, "y": 64}, "numberOfViews": {"x": 10000, "y": 1}})", "\"numberOfViews\""},
        {"fraction_views", R"({"displayType": "square", "displayResolution": {"x": 64, "y": 64}, "numberOfViews": {"x": 2.5, "y": 1}})", "\"numberOfViews\""},
        {"negative_resolution", "{" + good + R"(, "displayResolution": {"x": -640, "y": 360}})", "\"displayResolution\""},
        {"pattern_too_short", R"({"displayType": "square", "displayResolution": {"x": 64, "y": 64}, "numberOfViews": {"x": 4, "y": 1},
                                  "useDelta": false, "emissionPatternR": [{"x": 0, "y": 0}]})", "\"emissionPatternR\""},
    };
    TempDir dir("kvx-profiles");
    std::filesystem::create_directories(std::filesystem::path(dir.path) / "DisplayProfiles");
    Resources::SetRoots({dir.path, KVX_TEST_CONTENT_DIR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(std::filesystem::path(dir.path) / "DisplayProfiles" / (std::string(c.name) + ".json")) << c.text;
        Log::Capture capture;
        const VyraProfile p = ProfileReader().ReadFromFile(c.name);
        EXPECT_EQ(p, VyraProfile{});
        ASSERT_EQ(capture.Count(LogLevel::Error), 1u);
        EXPECT_NE(capture.Lines().back().find(c.name), std::string::npos) << capture.Lines().back();
        EXPECT_NE(capture.Lines().back().find(c.says), std::string::npos) << capture.Lines().back();
    }
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
}

TEST_F(Profiles, AMissingProfileIsFatalAndNamesThatAreNotResourceNamesAreRefused) {
    {
        Log::Capture capture;
        EXPECT_EQ(ProfileReader().ReadFromFile("NO_SUCH_PANEL"), VyraProfile{});
        EXPECT_EQ(capture.Count("FATAL> ["), 1u);
        EXPECT_EQ(capture.Count("Missing profile: NO_SUCH_PANEL"), 1u);
    }
    for (const char* name : {"..", "../GRATING_4X4", "/etc/passwd", "sub/GRATING_4X4", "a\\b", ""}) {
        SCOPED_TRACE(name);
        Log::Capture capture;
        EXPECT_EQ(ProfileReader().ReadFromFile(name), VyraProfile{});
        EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
        EXPECT_EQ(capture.Count("Missing profile"), 0u);
    }
}

} // namespace
} // namespace kvx::test
