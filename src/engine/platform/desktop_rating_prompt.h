// DesktopRatingPrompt: the rating prompt's rules over the device's Settings.
//
// It may ask (ShouldShow(false)) when all of these hold:
//   - the player has not chosen "rate" or "never" for this version;
//   - at least rules.minSessions sessions of this version have started;
//   - at least rules.minDays days have passed since the first of them;
//   - at least rules.laterDays days have passed since the last "later".
// A new version starts its count again (sessions, first start and "later"),
// and a "rate" or "never" of an older version no longer holds.
// "Rate" opens rateUrl through the URL opener when both are set.
//
// Stored keys (Settings, this device only):
//   ratingPrompt_version     text  the version the counts below belong to
//   ratingPrompt_sessions    int   sessions of that version started so far
//   ratingPrompt_firstStart  text  unix seconds of its first session
//   ratingPrompt_laterTime   text  unix seconds of the last "later"; absent when none
//   ratingPrompt_doneVersion text  the version for which "rate" or "never" was chosen
//   ratingPrompt_doneChoice  text  "rate" or "never"
#pragma once

#include "engine/platform/rating_prompt.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kvx {

class Settings;
class IUrlOpener;

struct RatingRules {
    int minSessions = 5;
    double minDays = 3;
    double laterDays = 2;
};

struct DesktopRatingPromptOptions {
    std::string appVersion;                  // the running version, e.g. "0.1.0"
    RatingRules rules;
    std::string rateUrl;                     // the store page "rate" opens; empty: none
    IUrlOpener* urlOpener = nullptr;
    std::function<int64_t()> clockSeconds;   // unix seconds; empty: the system clock
};

class DesktopRatingPrompt final : public IRatingPrompt {
public:
    static constexpr const char* kVersionKey = "ratingPrompt_version";
    static constexpr const char* kSessionsKey = "ratingPrompt_sessions";
    static constexpr const char* kFirstStartKey = "ratingPrompt_firstStart";
    static constexpr const char* kLaterTimeKey = "ratingPrompt_laterTime";
    static constexpr const char* kDoneVersionKey = "ratingPrompt_doneVersion";
    static constexpr const char* kDoneChoiceKey = "ratingPrompt_doneChoice";

    DesktopRatingPrompt(Settings& settings, DesktopRatingPromptOptions options);

    // Counts one session of this version; the app calls it once per run.
    void StartSession();
    int Sessions() const;

    void SetTexts(const RatingPromptTexts& t) override { texts = t; }
    const RatingPromptTexts& Texts() const override { return texts; }
    bool ShouldShow(bool force) const override;
    bool RequestShow(bool force) override;
    void Answer(RatingChoice choice) override;
    bool IsShowing() const override { return showing; }
    bool HasRatedVersion() const override;

private:
    int64_t Now() const;
    int64_t ReadSeconds(const char* key) const;   // -1 when absent or not a number
    void StartVersionIfNew();

    Settings& settings;
    DesktopRatingPromptOptions options;
    RatingPromptTexts texts;
    bool showing = false;
};

} // namespace kvx
