// IAnalytics: the platform's analytics service. Custom events with typed
// parameters, and the standard events the game sends, which are custom
// events with fixed names and parameter names:
//
//   level_start           level_index, level_name
//   level_fail            level_index, level_name, and the game's own (percentage)
//   level_complete        level_index, level_name, and the game's own (shieldsSpent, usedCheckpoint)
//   achievement_unlocked  achievement_id
//   social_share          share_type, social_network
//
// Sending never fails the caller: a service that cannot record logs why and
// drops the event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kvx {

using AnalyticsValue = std::variant<int64_t, double, bool, std::string>;

struct AnalyticsParameter {
    std::string name;
    AnalyticsValue value;

    AnalyticsParameter(std::string n, int v) : name(std::move(n)), value(int64_t{v}) {}
    AnalyticsParameter(std::string n, int64_t v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, double v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, float v) : name(std::move(n)), value(double{v}) {}
    AnalyticsParameter(std::string n, bool v) : name(std::move(n)), value(v) {}
    AnalyticsParameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
};

using AnalyticsParameters = std::vector<AnalyticsParameter>;

namespace AnalyticsEvent {
inline constexpr const char* kLevelStart = "level_start";
inline constexpr const char* kLevelFail = "level_fail";
inline constexpr const char* kLevelComplete = "level_complete";
inline constexpr const char* kAchievementUnlocked = "achievement_unlocked";
inline constexpr const char* kSocialShare = "social_share";
} // namespace AnalyticsEvent

class IAnalytics {
public:
    virtual ~IAnalytics() = default;

    // Records one event; a later parameter of the same name replaces an earlier one.
    virtual void SendEvent(std::string_view name, const AnalyticsParameters& parameters) = 0;

    // The standard events. levelIndex is the level's 1-based position.
    void SendLevelStart(int levelIndex, std::string_view levelName) {
        SendEvent(AnalyticsEvent::kLevelStart, WithLevel(levelIndex, levelName, {}));
    }
    void SendLevelFail(int levelIndex, std::string_view levelName, const AnalyticsParameters& extra = {}) {
        SendEvent(AnalyticsEvent::kLevelFail, WithLevel(levelIndex, levelName, extra));
    }
    void SendLevelComplete(int levelIndex, std::string_view levelName, const AnalyticsParameters& extra = {}) {
        SendEvent(AnalyticsEvent::kLevelComplete, WithLevel(levelIndex, levelName, extra));
    }
    void SendAchievementUnlocked(std::string_view achievementId) {
        SendEvent(AnalyticsEvent::kAchievementUnlocked, {{"achievement_id", std::string(achievementId)}});
    }
    void SendShare(std::string_view shareType, std::string_view network) {
        SendEvent(AnalyticsEvent::kSocialShare, {{"share_type", std::string(shareType)}, {"social_network", std::string(network)}});
    }

private:
    static AnalyticsParameters WithLevel(int index, std::string_view name, const AnalyticsParameters& extra) {
        AnalyticsParameters p{{"level_index", index}, {"level_name", std::string(name)}};
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    }
};

} // namespace kvx
