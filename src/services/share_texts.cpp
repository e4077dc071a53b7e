/*
 * Turns level and mode records into the finished strings of the share cards. The Build functions
 * format numbers with the small helpers, look terms up through Term and return a plain struct for
 * the caller to put into labels; the combined card first reduces its levels with SumLevels.
 * Nothing is cached here, so each call looks its terms up again. The rich-text tags are spread
 * over several helpers, and a tag opened in one piece may be closed in another.
 */
#include "services/share_texts.h"

#include <cmath>
#include <string_view>

#include "core/game_manager.h"
#include "engine/core/localization.h"

namespace kvx::share {

namespace {

// The leading space is needed because the tag is appended directly to a term. The combined,
// level-complete and invitation texts carry it; the level and mode statistics texts do not.
constexpr const char* kHashtag = " #kovalux";

std::string Term(std::string_view key) { return Localization::Get().GetText(key); }

// Every occurrence of `what` in `text` replaced by `with`.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    // An empty search string matches at every position, so the loop below would never end.
    if (what.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder, such as a level named "<NAME>", is not expanded again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Only the unit is set smaller, not the number. The separator comes after the closing tag: a space
// behind hours and minutes, nothing behind seconds.
std::string Unit(int value, const char* term, const char* after) {
    return std::to_string(value) + "<size=-20>" + Term(term) + "</size>" + after;
}

} // namespace

std::string TimeText(int seconds) {
    // Negative times count as 0. For example 3725 gives h = 1, m = 125 / 60 = 2 and s = 5. Hours
    // are not wrapped into days, so 90000 shows 25 hours, and zero parts are still written.
    if (seconds < 0) seconds = 0;
    const int h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    return Unit(h, "TIME_HOURS", " ") + Unit(m, "TIME_MINUTES", " ") + Unit(s, "TIME_SECONDS", "");
}

std::string StatLine(const std::string& term, const std::string& value) {
    // The closing colour tag travels with the value, so a term must contain "<AMOUNT>": without it
    // neither the value nor the closing tag appears. "Retries: <AMOUNT>" with 4 becomes
    // "<color=yellow>Retries: </color>4" and a line break.
    return "<color=yellow>" + ReplaceAll(Term(term), "<AMOUNT>", "</color>" + value) + "\n";
}

int Percentage(float fraction) {
    // In float, as the record stores it: 0.29f x 100 is 29, where a double product would floor to 28.
    return static_cast<int>(std::floor(fraction * 100.0f));
}

std::string CollectablesText(int diamonds, int diamondsTotal, int crowns, int crownsTotal) {
    return "<sprite name=diamond> " + std::to_string(diamonds) + " / " + std::to_string(diamondsTotal) +
           "     <sprite name=crown> " + std::to_string(crowns) + " /" + std::to_string(crownsTotal);
}

std::string NameHeading(const std::string& name, const std::string& tail) {
    return "<color=yellow><size=-90>" + name + "<color=white></size>\n" + tail;
}

std::string LevelStatsText(int timeSpentInSeconds, int totalRetries, int checkpointsUsed, int shieldsUsed) {
    return StatLine("POPUP_LEVELSTATS_TIME", TimeText(timeSpentInSeconds)) +
           StatLine("POPUP_LEVELSTATS_RETRIES", std::to_string(totalRetries)) +
           StatLine("POPUP_LEVELSTATS_CHECKPOINTS", std::to_string(checkpointsUsed)) +
           StatLine("POPUP_LEVELSTATS_SHIELDS", std::to_string(shieldsUsed));
}

std::string ModeStatsText(int timeSpentInSeconds, int totalRetries) {
    return StatLine("POPUP_LEVELSTATS_TIME", TimeText(timeSpentInSeconds)) +
           StatLine("POPUP_LEVELSTATS_RETRIES", std::to_string(totalRetries));
}

// The level count is taken after the skip, so it is the divisor for the average and the factor for
// the collectable totals, not the size of the vector.
CombinedStats SumLevels(const std::vector<GameManager::Level>& levels) {
    CombinedStats s;
    for (const GameManager::Level& l : levels) {
        if (l.notYetAvailable) continue;
        ++s.levels;
        s.totalRetries += l.totalRetries;
        s.shieldsUsed += l.shieldsUsed;
        s.checkpointsUsed += l.checkpointsUsed;
        s.diamondsCollected += l.diamondsCollected;
        s.crownsCollected += l.crownsCollected;
        s.timeSpentInSeconds += l.timeSpentInSeconds;
        s.percentageSum += l.percentageCompleted;
        if (l.perfectRunCompleted) ++s.perfectRuns;
    }
    return s;
}

int CombinedPercentage(const CombinedStats& stats) {
    // A mode whose levels are all still to come has no average; it shows 0.
    if (stats.levels <= 0) return 0;
    // The average is taken before flooring, so fractions are lost only once: completions of 1, 0.5
    // and 0.25 sum to 1.75, and 1.75 / 3 = 0.583 shows as 58.
    return Percentage(stats.percentageSum / static_cast<float>(stats.levels));
}

LevelStatsCard BuildLevelStats(const GameManager::Level& level, int diamondsPerLevel, int crownsPerLevel) {
    LevelStatsCard c;
    c.nameAndPercentage = NameHeading(level.name, std::to_string(Percentage(level.percentageCompleted)) + "%");
    c.collectables = CollectablesText(level.diamondsCollected, diamondsPerLevel, level.crownsCollected, crownsPerLevel);
    c.stats = LevelStatsText(level.timeSpentInSeconds, level.totalRetries, level.checkpointsUsed, level.shieldsUsed);
    c.shareText = Term("SHARE_STATS");
    return c;
}

CombinedStatsCard BuildCombinedStats(const std::vector<GameManager::Level>& levels, int diamondsPerLevel,
                                     int crownsPerLevel) {
    const CombinedStats s = SumLevels(levels);
    CombinedStatsCard c;
    c.nameAndPercentage =
        "<color=black><size=-90>Kovalux<color=white></size>\n" + std::to_string(CombinedPercentage(s)) + " %";
    // The totals grow with the available levels: 10 diamonds per level over 12 such levels gives
    // "/ 120". A mode with none shows 0 everywhere.
    c.collectables = CollectablesText(s.diamondsCollected, diamondsPerLevel * s.levels, s.crownsCollected,
                                      crownsPerLevel * s.levels);
    c.perfectRuns = std::to_string(s.perfectRuns) + " / " + std::to_string(s.levels);
    c.stats = LevelStatsText(s.timeSpentInSeconds, s.totalRetries, s.checkpointsUsed, s.shieldsUsed);
    c.shareText = Term("SHARE_STATS") + kHashtag;
    return c;
}

ModeStatsCard BuildModeStats(const GameManager::GameModeStats& mode, int diamondsPerLevel, int crownsPerLevel) {
    ModeStatsCard c;
    using Mode = GameManager::GameModeType;
    // Other modes leave hasHeading false and both heading strings empty, which tells the caller
    // not to write those labels. Here the heading's second line is the high score with a "p", not
    // a percentage.
    if (mode.type == Mode::blitz || mode.type == Mode::blitzPlus) {
        c.hasHeading = true;
        c.nameAndPercentage = NameHeading(mode.name, std::to_string(mode.highscore) + "p");
        c.collectables = CollectablesText(mode.diamondsCollected, diamondsPerLevel * mode.levels, mode.crownsCollected,
                                          crownsPerLevel * mode.levels);
    }
    c.stats = ModeStatsText(mode.timeSpentInSeconds, mode.totalRetries);
    c.shareText = Term("SHARE_STATS");
    return c;
}

LevelCompleteCard BuildLevelComplete(const GameManager::Level& level, int diamondsPerLevel, int crownsPerLevel) {
    LevelCompleteCard c;
    // One term serves twice: the label gets the name with a colour tag in front, while the text
    // sent beside the picture gets the bare name and the hashtag.
    const std::string win = Term("SHARE_WIN");
    c.bragName = ReplaceAll(win, "<NAME>", "<color=yellow>" + level.name);
    c.percentage = std::to_string(Percentage(level.percentageCompleted)) + "%";
    c.diamonds = "<sprite name=diamond> " + std::to_string(level.diamondsCollected) + " / " + std::to_string(diamondsPerLevel);
    c.crowns = "<sprite name=crown> " + std::to_string(level.crownsCollected) + " / " + std::to_string(crownsPerLevel);
    c.stats = LevelStatsText(level.timeSpentInSeconds, level.totalRetries, level.checkpointsUsed, level.shieldsUsed);
    c.shareText = ReplaceAll(win, "<NAME>", level.name) + kHashtag;
    return c;
}

std::string InviteText() { return Term("SHARE_DOWNLOAD") + kHashtag; }

} // namespace kvx::share
