/*
 * Checks when DesktopRatingPrompt asks for a rating, how it raises its dialog and what it stores,
 * using real Settings in a temporary folder. Device holds the settings, the prompt, a clock moved
 * by hand and an opener that records addresses where a browser would be launched. Short scripts
 * play sessions, waits, answers, version changes and reopened settings; the tests then compare the
 * decision, the event or the stored keys. A restart builds a new prompt over the same settings, so
 * whatever it still knows must have come from them.
 */
#include "support/temp_dir.h"
#include "engine/core/settings.h"
#include "engine/platform/desktop_rating_prompt.h"
#include "engine/platform/url_opener.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvx {
namespace {

using test::TempDir;

constexpr int64_t kStart = 1'790'000'000;   // unix seconds
// In seconds, the unit of kStart and of the prompt's clock.
constexpr int64_t kDay = 86400;

class RecordingOpener : public IUrlOpener {
public:
    bool OpenUrl(std::string_view url) override {
        // Copies the text, because a string_view does not keep its characters alive after the
        // call.
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// One device: its settings and the prompt of the running version.
struct Device {
    explicit Device(const std::string& dataDir) : dataDir(dataDir) {
        // The member initialisers have already made the Settings object. It must be open before
        // Restart builds a prompt on it.
        settings->Open(dataDir);
        Restart("1.0");
    }
    // Builds a new prompt, as a new run of the program would. Handlers and texts given to the old
    // prompt go with it; the settings and the clock stay.
    void Restart(const std::string& version) {
        DesktopRatingPromptOptions o;
        o.appVersion = version;
        o.rules = RatingRules{3, 2, 1};   // 3 sessions, 2 days, 1 day after "later"
        // Captures this, so a Device must stay where it was created; the same holds for the
        // opener's address below.
        o.clockSeconds = [this] { return now; };
        o.rateUrl = "https://store.example/kovalux";
        o.urlOpener = &opener;
        prompt = std::make_unique<DesktopRatingPrompt>(*settings, o);
        // The parameter hides the member. ReopenSettings passes in the member itself, which makes
        // this a self-assignment; std::string allows that.
        this->version = version;
    }
    void ReopenSettings() {
        settings->Close();
        // The prompt was built on the old Settings object, so Restart has to follow to put one on
        // the new object.
        settings = std::make_unique<Settings>();
        settings->Open(dataDir);
        Restart(version);
    }

    // A small script: S session, D<days> wait, L later, N never, R rate,
    // V<version> restart as that version, X close and reopen the settings.
    void Run(const std::string& script) {
        // Steps are separated by whitespace, and an empty script does nothing.
        std::istringstream in(script);
        for (std::string step; in >> step;) {
            switch (step[0]) {
            case 'S': prompt->StartSession(); break;
            // Takes fractions: D1.9 is about 164160 seconds, just short of the two days the rules
            // ask for. Only the clock moves; the prompt is not called.
            case 'D': now += static_cast<int64_t>(std::stod(step.substr(1)) * kDay); break;
            case 'L': prompt->Answer(RatingChoice::Later); break;
            case 'N': prompt->Answer(RatingChoice::Never); break;
            case 'R': prompt->Answer(RatingChoice::Rate); break;
            case 'V': Restart(step.substr(1)); break;
            case 'X': ReopenSettings(); break;
            // Marks the test as failed but carries on with the rest of the script.
            default: ADD_FAILURE() << "bad step " << step;
            }
        }
    }

    std::string dataDir;
    // Declared before prompt, so it is destroyed after the prompt that was built on it.
    std::unique_ptr<Settings> settings = std::make_unique<Settings>();
    std::unique_ptr<DesktopRatingPrompt> prompt;
    RecordingOpener opener;
    std::string version;
    int64_t now = kStart;
};

TEST(RatingPromptTest, the_prompt_asks_only_when_sessions_days_later_and_the_version_allow_it) {
    struct Case {
        const char* script;
        bool shows;
        bool ratedVersion;
    };
    // With the rules 3, 2, 1 the prompt needs three sessions, two days since the first session and
    // one day since a "later". In "S D2 S S" the third session comes when two days have already
    // passed, so it shows at once. A version change starts the counts again, but the declined
    // version is remembered apart from them, which is why going back from 2.0 to 1.0 still finds
    // the refusal.
    const Case cases[] = {
        {"", false, false},
        {"S", false, false},
        {"S S S", false, false},                       // enough sessions, not enough days
        {"S S D5", false, false},                      // enough days, not enough sessions
        {"S S S D1.9", false, false},
        {"S S S D2", true, false},
        {"S D2 S S", true, false},                     // days count from the first session
        {"S S X S D2", true, false},                   // the counts are stored
        {"S S S D2 L", false, false},                  // "later" waits a day
        {"S S S D2 L D0.9", false, false},
        {"S S S D2 L D1", true, false},
        {"S S S D2 L X D1", true, false},
        {"S S S D2 N", false, true},
        {"S S S D2 N D100 S S X", false, true},       // "never" holds for this version
        {"S S S D2 R D100", false, true},             // so does "rate"
        {"S S S D2 V2.0 S", false, false},             // a new version counts again
        {"S S S D2 N V2.0 S S S D2", true, false},     // and asks again after "never" of the old one
        {"S S S D2 R V2.0 S S S D2", true, false},
        {"S S S D2 L V2.0 S S S D2", true, false},     // an old "later" no longer holds
        {"S S S D2 N V2.0 S V1.0", false, true},       // back on the declined version: still declined
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no counts are carried over from the script before.
        TempDir dir("kvx-rating");
        Device device(dir.path);
        device.Run(c.script);
        EXPECT_EQ(device.prompt->ShouldShow(false), c.shows) << "\"" << c.script << "\"";
        // True after "never" as well as after "rate": it tells that this version has been settled,
        // not that the page was opened.
        EXPECT_EQ(device.prompt->HasRatedVersion(), c.ratedVersion) << "\"" << c.script << "\"";
        EXPECT_TRUE(device.prompt->ShouldShow(true)) << "force shows whatever the rules say: \"" << c.script << "\"";
    }
}

TEST(RatingPromptTest, a_request_raises_the_dialog_with_the_games_texts_once_until_it_is_answered) {
    TempDir dir("kvx-rating");
    Device device(dir.path);
    device.prompt->SetTexts({"Enjoying Kovalux?", "Rate it!", "Rate", "No thanks", "Later"});
    std::vector<RatingPromptTexts> shown;
    device.prompt->ShowRequested.Add([&](const RatingPromptTexts& t) { shown.push_back(t); });

    device.Run("S");
    // One session of the three needed, and no days passed.
    EXPECT_FALSE(device.prompt->RequestShow(false)) << "the rules do not allow it yet";
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(device.prompt->RequestShow(true));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Enjoying Kovalux?");
    EXPECT_EQ(shown[0].message, "Rate it!");
    EXPECT_EQ(shown[0].rate, "Rate");
    EXPECT_EQ(shown[0].never, "No thanks");
    EXPECT_EQ(shown[0].later, "Later");
    EXPECT_TRUE(device.prompt->IsShowing());
    // Force overrides the rules but not a dialog that is already open; only an answer frees the
    // prompt for the next request.
    EXPECT_FALSE(device.prompt->RequestShow(true)) << "one dialog at a time";
    device.prompt->Answer(RatingChoice::Later);
    EXPECT_FALSE(device.prompt->IsShowing());
    EXPECT_TRUE(device.prompt->RequestShow(true));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(device.opener.opened.empty());
}

TEST(RatingPromptTest, rate_opens_the_rating_page_and_the_answers_are_kept_under_the_documented_keys) {
    TempDir dir("kvx-rating");
    Device device(dir.path);
    device.Run("S S S D2 L");
    // The answer came after the wait, so its time is kStart + 172800. Times are kept as decimal
    // text, the session count as an integer.
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kLaterTimeKey), std::to_string(kStart + 2 * kDay));
    EXPECT_EQ(device.settings->GetInt(DesktopRatingPrompt::kSessionsKey), 3);
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kFirstStartKey), std::to_string(kStart));
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kVersionKey), "1.0");
    // No dialog is open here: Answer records a choice without a request before it. The "rate"
    // further down replaces this "never".
    device.Run("N");
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kDoneVersionKey), "1.0");
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kDoneChoiceKey), "never");
    EXPECT_TRUE(device.opener.opened.empty()) << "only rate opens the page";
    device.Run("R");
    EXPECT_EQ(device.settings->GetString(DesktopRatingPrompt::kDoneChoiceKey), "rate");
    EXPECT_EQ(device.opener.opened, (std::vector<std::string>{"https://store.example/kovalux"}));
}

TEST(RatingPromptTest, a_damaged_stored_time_counts_as_none) {
    TempDir dir("kvx-rating");
    Device device(dir.path);
    device.Run("S S S D2 L");
    // The "later" was given just now and would block for a day. Once its time is unreadable only
    // the sessions and days count, and both are met.
    device.settings->SetString(DesktopRatingPrompt::kLaterTimeKey, "soon");
    EXPECT_TRUE(device.prompt->ShouldShow(false)) << "an unreadable \"later\" does not block forever";
    // Starts with digits on purpose. Read as 12 it would be a time long past and the prompt would
    // show; the whole text has to be a number.
    device.settings->SetString(DesktopRatingPrompt::kFirstStartKey, "12abc");
    EXPECT_FALSE(device.prompt->ShouldShow(false));
    // Stores the present time as the new first start. The sessions counted so far suffice, so only
    // the two days have to pass again.
    device.Run("S");
    EXPECT_FALSE(device.prompt->ShouldShow(false)) << "the next session restarts the first-start clock";
    device.Run("D2");
    EXPECT_TRUE(device.prompt->ShouldShow(false));
}

} // namespace
} // namespace kvx
