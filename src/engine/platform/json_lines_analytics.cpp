#include "engine/platform/json_lines_analytics.h"

#include "engine/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

namespace kvx {

namespace {

// Sessions must differ between runs, which the engine's seeded generator is
// made not to do; so the id comes from the operating system's entropy.
std::string NewSessionId() {
    std::random_device rd;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
        id += part;
    }
    return id;
}

// "2026-12-23T11:51:09.123Z"
std::string IsoUtc(int64_t unixMs) {
    int64_t seconds = unixMs / 1000, ms = unixMs % 1000;
    if (ms < 0) ms += 1000, seconds -= 1;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

nlohmann::ordered_json ToJson(const AnalyticsValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? nlohmann::ordered_json(*d) : nlohmann::ordered_json(nullptr);
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    return std::get<std::string>(v);
}

} // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string filePath, JsonLinesAnalyticsOptions opts)
    : path(std::move(filePath)), options(std::move(opts)) {
    session = options.sessionId.empty() ? NewSessionId() : options.sessionId;
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    if (fd >= 0) ::close(fd);
}

int64_t JsonLinesAnalytics::Now() const {
    if (options.clockMs) return options.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool JsonLinesAnalytics::EnsureOpen() {
    if (fd >= 0) return true;
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        failureLogged = false;
        return true;
    }
    if (!failureLogged) Log::Error(Str(path, ": cannot open the analytics file: ", std::strerror(errno), "; events are dropped"));
    failureLogged = true;
    return false;
}

void JsonLinesAnalytics::SendEvent(std::string_view name, const AnalyticsParameters& parameters) {
    if (name.empty()) {
        Log::Warning("analytics: an event without a name is dropped");
        ++dropped;
        return;
    }
    // ordered_json keeps time, session, seq, event, params in that order.
    nlohmann::ordered_json line;
    line["time"] = IsoUtc(Now());
    line["session"] = session;
    line["seq"] = seq + 1;
    line["event"] = std::string(name);
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const AnalyticsParameter& p : parameters) params[p.name] = ToJson(p.value);
    line["params"] = std::move(params);
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';

    if (!EnsureOpen()) {
        ++dropped;
        return;
    }
    // One write of the whole line; a short write (a full disk) leaves a
    // partial line, which is closed with a newline so the next event starts
    // on a line of its own.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size())) {
        const int err = n < 0 ? errno : ENOSPC;
        if (n > 0) (void)!::write(fd, "\n", 1);
        if (!failureLogged) Log::Error(Str(path, ": cannot write the analytics file: ", std::strerror(err), "; events are dropped"));
        failureLogged = true;
        ::close(fd);
        fd = -1;
        ++dropped;
        return;
    }
    ++seq;
}

} // namespace kvx
