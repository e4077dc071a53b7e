/*
 * Formats each message once as "level: text" and hands it to the active captures, standard error
 * and an optional file. One process-wide state holds the threshold, the file and the capture list,
 * and its mutex is held for the whole of each write, so lines from different threads never
 * interleave. Captures enlist themselves on construction and leave on destruction. The mutex is
 * not recursive, so code holding it must not log.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace kvx {

namespace {

struct LogState {
    std::mutex mutex;      // lines may come from the audio or storage threads
    LogLevel level = LogLevel::Info;
    FILE* file = nullptr;
    std::vector<Log::Capture*> captures;
};

LogState& State() {
    static LogState s;
    return s;
}

// Indexed by LogLevel's numeric value, so the order must match the enum.
const char* kNames[] = {"trace", "debug", "info", "warning", "error", "off"};

} // namespace

bool ParseLogLevel(std::string_view name, LogLevel* out) {
    // Matching is exact and case-sensitive; on failure *out keeps its value.
    for (int i = 0; i <= static_cast<int>(LogLevel::Off); ++i) {
        if (name == kNames[i]) {
            *out = static_cast<LogLevel>(i);
            return true;
        }
    }
    if (name == "warn") {
        *out = LogLevel::Warning;
        return true;
    }
    return false;
}

const char* LogLevelName(LogLevel level) { return kNames[static_cast<int>(level)]; }

namespace Log {

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Off serves as a threshold, not a severity: a message sent with it becomes Error (4), which a
    // threshold of Off (5) still drops below.
    if (level >= LogLevel::Off) level = LogLevel::Error;
    std::string line = std::string(kNames[static_cast<int>(level)]) + ": ";
    line.append(message);
    // Captures are fed before the threshold test, so they also receive lines that are not printed.
    for (Capture* c : s.captures) {
        c->lines.push_back(line);
        c->levels.push_back(level);
    }
    if (level < s.level) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    if (s.file) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fputc('\n', s.file);
        std::fflush(s.file);
    }
}

void SetLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().level = level;
}

LogLevel GetLevel() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().level;
}

bool OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The previous file is closed first; if the new one fails to open, file output stops.
    if (State().file) std::fclose(State().file);
    State().file = std::fopen(path.c_str(), "a");
    return State().file != nullptr;
}

void CloseFile() {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().file) std::fclose(State().file);
    State().file = nullptr;
}

Capture::Capture() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().captures.push_back(this);
}

Capture::~Capture() {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto& v = State().captures;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

size_t Capture::Count(std::string_view contains) const {
    std::lock_guard<std::mutex> lock(State().mutex);
    size_t n = 0;
    for (const std::string& l : lines)
        if (l.find(contains) != std::string::npos) ++n;
    return n;
}

size_t Capture::Count(LogLevel level, std::string_view contains) const {
    std::lock_guard<std::mutex> lock(State().mutex);
    size_t n = 0;
    // Write appends to both vectors under the lock, so index i describes one line.
    for (size_t i = 0; i < lines.size(); ++i)
        if (levels[i] == level && lines[i].find(contains) != std::string::npos) ++n;
    return n;
}

void Capture::Clear() {
    std::lock_guard<std::mutex> lock(State().mutex);
    lines.clear();
    levels.clear();
}

} // namespace Log
} // namespace kvx
