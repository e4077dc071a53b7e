/*
 * Keeps the rating prompt's counts and answers in Settings and decides from them whether the
 * player may be asked. StartSession has to run before ShouldShow can count the current run, and it
 * resets the counts when the version has changed. RequestShow raises ShowRequested with the texts
 * and holds the showing flag until Answer clears it and stores the choice.
 */
#include "engine/platform/desktop_rating_prompt.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/url_opener.h"

#include <charconv>
#include <chrono>
#include <utility>

namespace kvx {

namespace {

constexpr double kSecondsPerDay = 86400.0;

} // namespace

DesktopRatingPrompt::DesktopRatingPrompt(Settings& s, DesktopRatingPromptOptions opts)
    : settings(s), options(std::move(opts)) {}

int64_t DesktopRatingPrompt::Now() const {
    if (options.clockSeconds) return options.clockSeconds();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The whole text must parse as a non-negative number: "12x", "-5" and an empty string give -1, so
// callers treat damaged values like missing ones.
int64_t DesktopRatingPrompt::ReadSeconds(const char* key) const {
    if (!settings.HasKey(key)) return -1;
    const std::string text = settings.GetString(key);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return -1;
    return v;
}

// An unchanged version leaves everything alone. Otherwise the count goes to 0 for StartSession to
// raise to 1, and the old "later" is dropped so that it cannot delay the new version.
void DesktopRatingPrompt::StartVersionIfNew() {
    if (settings.HasKey(kVersionKey) && settings.GetString(kVersionKey) == options.appVersion) return;
    settings.SetString(kVersionKey, options.appVersion);
    settings.SetInt(kSessionsKey, 0);
    settings.SetString(kFirstStartKey, std::to_string(Now()));
    settings.DeleteKey(kLaterTimeKey);
}

void DesktopRatingPrompt::StartSession() {
    StartVersionIfNew();
    // Replaces a start time that is absent or unreadable under an unchanged version; without this
    // ShouldShow would refuse unless forced.
    if (ReadSeconds(kFirstStartKey) < 0) settings.SetString(kFirstStartKey, std::to_string(Now()));
    const int sessions = settings.GetInt(kSessionsKey, 0);
    settings.SetInt(kSessionsKey, sessions < 0 ? 1 : sessions + 1);
}

int DesktopRatingPrompt::Sessions() const {
    if (!settings.HasKey(kVersionKey) || settings.GetString(kVersionKey) != options.appVersion) return 0;
    return settings.GetInt(kSessionsKey, 0);
}

bool DesktopRatingPrompt::HasRatedVersion() const {
    return settings.HasKey(kDoneVersionKey) && settings.GetString(kDoneVersionKey) == options.appVersion;
}

bool DesktopRatingPrompt::ShouldShow(bool force) const {
    if (force) return true;
    if (HasRatedVersion()) return false;
    if (Sessions() < options.rules.minSessions) return false;
    const int64_t now = Now();
    const int64_t first = ReadSeconds(kFirstStartKey);
    // With minDays 3 the wait is 259200 seconds. A clock set back to before the first start gives
    // a negative difference, which also refuses.
    if (first < 0 || static_cast<double>(now - first) < options.rules.minDays * kSecondsPerDay) return false;
    if (const int64_t later = ReadSeconds(kLaterTimeKey);
        later >= 0 && static_cast<double>(now - later) < options.rules.laterDays * kSecondsPerDay)
        return false;
    return true;
}

bool DesktopRatingPrompt::RequestShow(bool force) {
    if (showing || !ShouldShow(force)) return false;
    showing = true;
    ShowRequested.Raise(texts);
    return true;
}

void DesktopRatingPrompt::Answer(RatingChoice choice) {
    // Cleared for every choice, or RequestShow would refuse from then on, even when forced.
    showing = false;
    switch (choice) {
    case RatingChoice::Rate:
    case RatingChoice::Never:
        settings.SetString(kDoneVersionKey, options.appVersion);
        settings.SetString(kDoneChoiceKey, choice == RatingChoice::Rate ? "rate" : "never");
        break;
    case RatingChoice::Later:
        settings.SetString(kLaterTimeKey, std::to_string(Now()));
        break;
    }
    if (choice == RatingChoice::Rate && !options.rateUrl.empty()) {
        if (!options.urlOpener)
            Log::Warning("rating prompt: no URL opener to open the rating page");
        else
            options.urlOpener->OpenUrl(options.rateUrl);
    }
}

} // namespace kvx
