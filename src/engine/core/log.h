// Log: the engine's leveled log.
//
// Lines go to standard error, optionally to a file, and to every active
// capture (tests and the automation harness count lines through one).
// Writing a line formats and allocates; the log is not for per-frame use.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

enum class LogLevel { Trace = 0, Debug, Info, Warning, Error, Off };

// Parses "trace", "debug", "info", "warning", "error" or "off"; false on an unknown name.
bool ParseLogLevel(std::string_view name, LogLevel* out);
const char* LogLevelName(LogLevel level);

namespace Log {

void Write(LogLevel level, std::string_view message);   // the one entry point
inline void Trace(std::string_view m) { Write(LogLevel::Trace, m); }
inline void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
inline void Info(std::string_view m) { Write(LogLevel::Info, m); }
inline void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
inline void Error(std::string_view m) { Write(LogLevel::Error, m); }

void SetLevel(LogLevel level);       // lines below this level are dropped (default Info)
LogLevel GetLevel();
bool OpenFile(const std::string& path);   // appends; false when it cannot be opened
void CloseFile();

// Collects every line written while it lives, whatever the level threshold
// for standard error. Captures nest; each sees all lines.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    size_t Count(std::string_view contains) const;             // lines containing the text
    size_t Count(LogLevel level, std::string_view contains = {}) const;
    const std::vector<std::string>& Lines() const { return lines; }
    void Clear();

private:
    friend void Write(LogLevel, std::string_view);
    std::vector<std::string> lines;    // "level: message"
    std::vector<LogLevel> levels;
};

} // namespace Log

// Str("a", 1, 'b') -> "a1b": concatenation through a stream, for log messages.
template <typename... Args>
std::string Str(const Args&... args) {
    std::ostringstream s;
    (s << ... << args);
    return s.str();
}

} // namespace kvx
