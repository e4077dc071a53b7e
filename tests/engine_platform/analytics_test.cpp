/*
 * Runs the JSON-lines analytics writer against a temporary folder and judges it by the file it
 * leaves. At() supplies a fixed clock and, where given, a session id, so time and session texts
 * can be compared exactly. Events() parses the file line by line, which also proves that each line
 * is valid JSON; Lines() gives the raw text where the count or the order of keys matters. The
 * tests cover the standard events, appending across runs, odd parameter values and a path that
 * cannot be opened.
 */
#include "support/temp_dir.h"
#include "engine/core/log.h"
#include "engine/platform/json_lines_analytics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvx {
namespace {

using nlohmann::json;
using test::ReadFile;
using test::TempDir;

constexpr int64_t kNow = 1'790'000'000'123;   // 2026-09-21T14:13:20.123Z

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    // getline yields no extra empty line after the final newline, so the size of the result is the
    // number of events.
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<json> Events(const std::string& path) {
    std::vector<json> out;
    for (const std::string& line : Lines(path)) out.push_back(json::parse(line));   // throws on a bad line
    return out;
}

JsonLinesAnalyticsOptions At(int64_t ms, const std::string& session = {}) {
    JsonLinesAnalyticsOptions o;
    o.clockMs = [ms] { return ms; };
    // Left empty, the id is made up by the writer; the first test expects 32 hex digits then.
    o.sessionId = session;
    return o;
}

TEST(AnalyticsTest, the_standard_events_are_one_json_object_per_line_with_their_names_and_parameters) {
    TempDir dir("kvx-analytics");
    const std::string path = dir.File("analytics.jsonl");
    JsonLinesAnalytics analytics(path, At(kNow));
    analytics.SendLevelStart(3, "LEVEL3");
    analytics.SendLevelFail(3, "LEVEL3", {{"percentage", 0.25f}});
    analytics.SendLevelComplete(3, "LEVEL3", {{"shieldsSpent", 2}, {"usedCheckpoint", true}});
    analytics.SendAchievementUnlocked("ACHIEVEMENT_PERFECTRUN1");
    analytics.SendShare("image", "Pictures");

    const std::vector<json> events = Events(path);
    ASSERT_EQ(events.size(), 5u);
    const json expected[] = {
        {{"event", "level_start"}, {"params", {{"level_index", 3}, {"level_name", "LEVEL3"}}}},
        {{"event", "level_fail"}, {"params", {{"level_index", 3}, {"level_name", "LEVEL3"}, {"percentage", 0.25}}}},
        {{"event", "level_complete"},
         {"params", {{"level_index", 3}, {"level_name", "LEVEL3"}, {"shieldsSpent", 2}, {"usedCheckpoint", true}}}},
        {{"event", "achievement_unlocked"}, {"params", {{"achievement_id", "ACHIEVEMENT_PERFECTRUN1"}}}},
        {{"event", "social_share"}, {"params", {{"share_type", "image"}, {"social_network", "Pictures"}}}},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], expected[i]["event"]);
        // Compared as parsed values, so the order of keys does not matter here. 0.25f is exact in
        // binary and equals the double 0.25 after widening.
        EXPECT_EQ(events[i]["params"], expected[i]["params"]) << events[i].dump();
        EXPECT_EQ(events[i]["time"], "2026-09-21T14:13:20.123Z");
        EXPECT_EQ(events[i]["session"], analytics.SessionId());
        EXPECT_EQ(events[i]["seq"], i + 1);
    }
    EXPECT_TRUE(std::regex_match(analytics.SessionId(), std::regex("[0-9a-f]{32}"))) << analytics.SessionId();
    // Checked on the raw text, since a parsed json object sorts its keys and would hide the order
    // in which they were written.
    EXPECT_EQ(Lines(path)[0].rfind(R"({"time":)", 0), 0u) << "time, session, seq, event, params in that order";
    EXPECT_EQ(analytics.DroppedEvents(), 0u);
}

TEST(AnalyticsTest, each_event_is_in_the_file_when_sent_and_later_runs_append_with_their_own_session) {
    TempDir dir("kvx-analytics");
    const std::string path = dir.File("analytics.jsonl");
    std::string firstRun;
    {
        JsonLinesAnalytics analytics(path, At(kNow, "aaaa"));
        analytics.SendLevelStart(1, "LEVEL1");
        EXPECT_EQ(Lines(path).size(), 1u) << "written through, not held until close";
        analytics.SendLevelFail(1, "LEVEL1", {{"percentage", 0.5}});
        // Read before the writer is destroyed, so the later comparison also shows that closing the
        // file changes nothing.
        firstRun = ReadFile(path);
    }
    {
        // 60,000 ms later, which moves the expected time from 14:13:20 to 14:14:20.
        JsonLinesAnalytics analytics(path, At(kNow + 60'000, "bbbb"));
        analytics.SendLevelStart(2, "LEVEL2");
    }
    const std::string all = ReadFile(path);
    EXPECT_EQ(all.substr(0, firstRun.size()), firstRun) << "earlier lines are left as they were";
    const std::vector<json> events = Events(path);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["session"], "aaaa");
    EXPECT_EQ(events[1]["session"], "aaaa");
    EXPECT_EQ(events[2]["session"], "bbbb");
    EXPECT_EQ(events[2]["seq"], 1) << "numbering starts again with each session";
    EXPECT_EQ(events[2]["time"], "2026-09-21T14:14:20.123Z");
    // The closing newline is what lets a later run append without joining its first event to this
    // line.
    EXPECT_EQ(all.back(), '\n');
}

TEST(AnalyticsTest, parameter_values_keep_their_types_and_odd_texts_stay_on_one_valid_line) {
    TempDir dir("kvx-analytics");
    const std::string path = dir.File("analytics.jsonl");
    JsonLinesAnalytics analytics(path, At(kNow));
    // The integer does not fit in 32 bits, so it shows that the full 64 are kept.
    analytics.SendEvent("custom", {{"int", int64_t{-9'000'000'000}},
                                   {"double", 2.5},
                                   {"flag", false},
                                   {"text", "line one\nline \"two\"\t\\"},
                                   {"notUtf8", std::string("a\xff\xfe" "b")},
                                   {"nan", std::numeric_limits<double>::quiet_NaN()},
                                   {"inf", std::numeric_limits<double>::infinity()},
                                   {"twice", 1},
                                   {"twice", 2}});
    analytics.SendEvent("no_params", {});
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u) << "a newline inside a text is escaped";
    const json p = json::parse(lines[0])["params"];
    EXPECT_EQ(p["int"], -9'000'000'000);
    EXPECT_EQ(p["double"], 2.5);
    EXPECT_EQ(p["flag"], false);
    EXPECT_EQ(p["text"], "line one\nline \"two\"\t\\");
    // Each of the two bad bytes becomes its own U+FFFD, three bytes long in UTF-8. The literals
    // are split before b because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(p["notUtf8"], "a\xEF\xBF\xBD\xEF\xBF\xBD" "b") << "bytes that are not UTF-8 read as U+FFFD";
    // JSON has no way to write NaN or infinity, so null takes their place and the line stays
    // valid.
    EXPECT_TRUE(p["nan"].is_null());
    EXPECT_TRUE(p["inf"].is_null());
    EXPECT_EQ(p["twice"], 2) << "the later parameter of a name wins";
    EXPECT_EQ(json::parse(lines[1])["params"], json::object());
}

TEST(AnalyticsTest, a_file_that_cannot_be_opened_is_logged_once_and_its_events_are_dropped) {
    TempDir dir("kvx-analytics");
    // A plain file stands where the path needs a folder, so opening fails whatever rights the test
    // runs with.
    dir.Write("blocker", "a file, not a folder");
    Log::Capture log;
    JsonLinesAnalytics analytics(dir.File("blocker") + "/analytics.jsonl", At(kNow));
    analytics.SendLevelStart(1, "LEVEL1");
    analytics.SendLevelStart(2, "LEVEL2");
    analytics.SendEvent("", {});
    // Two events lost to the unopened file plus the nameless one make three.
    EXPECT_EQ(analytics.DroppedEvents(), 3u);
    EXPECT_EQ(log.Count(LogLevel::Error, "cannot open the analytics file"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "without a name"), 1u);
}

} // namespace
} // namespace kvx
