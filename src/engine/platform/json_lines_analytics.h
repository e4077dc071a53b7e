// JsonLinesAnalytics: the desktop's analytics, one JSON object per line
// appended to a file (<dataDir>/analytics.jsonl by the app's wiring):
//
//   {"time":"2026-12-23T11:51:09.123Z","session":"3f...","seq":1,"event":"level_start",
//    "params":{"level_index":1,"level_name":"LEVEL1"}}
//
// time: UTC with milliseconds; session: 32 hex digits, new for every object
// (one run of the game); seq: 1, 2, ... within the session; params: numbers,
// true/false, texts (bytes that are not UTF-8 become U+FFFD), null for a
// number that is not finite. Keys are written in this order.
//
// Each event is one write(2) to a file opened with O_APPEND, so it is in the
// file (the OS's cache) when SendEvent returns, whole lines never interleave
// with another process's, and a crash loses at most the event being written.
// No fsync. About 10 us per event; it allocates, so not for per-frame use.
// A file that cannot be opened or written is logged once and its events are
// dropped (counted in DroppedEvents); the next event tries to open it again.
#pragma once

#include "engine/platform/analytics.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kvx {

struct JsonLinesAnalyticsOptions {
    std::string sessionId;                // empty: a new random one
    std::function<int64_t()> clockMs;     // unix milliseconds; empty: the system clock
};

class JsonLinesAnalytics final : public IAnalytics {
public:
    explicit JsonLinesAnalytics(std::string path, JsonLinesAnalyticsOptions options = {});
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    void SendEvent(std::string_view name, const AnalyticsParameters& parameters) override;

    const std::string& Path() const { return path; }
    const std::string& SessionId() const { return session; }
    uint64_t DroppedEvents() const { return dropped; }

private:
    bool EnsureOpen();
    int64_t Now() const;

    std::string path;
    JsonLinesAnalyticsOptions options;
    std::string session;
    int fd = -1;
    uint64_t seq = 0;
    uint64_t dropped = 0;
    bool failureLogged = false;
};

} // namespace kvx
