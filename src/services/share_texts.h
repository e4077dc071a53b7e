// The texts of the share card, built from the player's records in the
// current language. They are rich text: the size, colour and sprite tags are
// part of the strings (docs/text.md).
//
// Kept apart from ShareImage so that the wording can be checked without
// drawing anything.
#pragma once

#include <string>
#include <vector>

#include "core/game_types.h"

namespace kvx::share {

// h, m and s of `seconds`, each followed by its size-tagged unit term
// ("TIME_HOURS", "TIME_MINUTES", "TIME_SECONDS"); no leading zeros.
std::string TimeText(int seconds);
// "<color=yellow>" + the term with "<AMOUNT>" as "</color>" + value, then "\n".
std::string StatLine(const std::string& term, const std::string& value);
// floor(fraction x 100) as a whole number (0.999 -> 99, 1 -> 100).
int Percentage(float fraction);

// "<sprite name=diamond> d / dTotal     <sprite name=crown> c /cTotal"
std::string CollectablesText(int diamonds, int diamondsTotal, int crowns, int crownsTotal);
// "<color=yellow><size=-90>" + name + "<color=white></size>\n" + tail
std::string NameHeading(const std::string& name, const std::string& tail);

// The four statistics lines of a level: time, retries, checkpoints, shields.
std::string LevelStatsText(int timeSpentInSeconds, int totalRetries, int checkpointsUsed, int shieldsUsed);
// The two statistics lines of a mode: time and retries.
std::string ModeStatsText(int timeSpentInSeconds, int totalRetries);

// The sums over the available levels of one mode (levels marked
// notYetAvailable are left out).
struct CombinedStats {
    int levels = 0;               // n
    int totalRetries = 0;
    int shieldsUsed = 0;
    int checkpointsUsed = 0;
    int diamondsCollected = 0;
    int crownsCollected = 0;
    int timeSpentInSeconds = 0;
    float percentageSum = 0.0f;
    int perfectRuns = 0;
};
CombinedStats SumLevels(const std::vector<LevelRecord>& levels);
// floor(average completion x 100); 0 for a mode without an available level.
int CombinedPercentage(const CombinedStats& stats);

// The texts of each card: the labels it sets and the text that goes with the picture.
struct LevelStatsCard {
    std::string nameAndPercentage, collectables, stats, shareText;
};
struct CombinedStatsCard {
    std::string nameAndPercentage, collectables, perfectRuns, stats, shareText;
};
struct ModeStatsCard {
    bool hasHeading = false;      // blitz modes only; other modes leave the two labels as they are
    std::string nameAndPercentage, collectables, stats, shareText;
};
struct LevelCompleteCard {
    std::string bragName, percentage, diamonds, crowns, stats, shareText;
};

LevelStatsCard BuildLevelStats(const LevelRecord& level, int diamondsPerLevel, int crownsPerLevel);
CombinedStatsCard BuildCombinedStats(const std::vector<LevelRecord>& levels, int diamondsPerLevel,
                                     int crownsPerLevel);
ModeStatsCard BuildModeStats(const GameModeStats& mode, int diamondsPerLevel, int crownsPerLevel);
LevelCompleteCard BuildLevelComplete(const LevelRecord& level, int diamondsPerLevel, int crownsPerLevel);
std::string InviteText();        // "SHARE_DOWNLOAD" + " #kovalux"

} // namespace kvx::share
