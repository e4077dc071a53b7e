/*
 * Turns log calls into stamped text lines and passes them to the engine's log. The header's
 * templates check the threshold, convert arguments with LogArg and call Format; Write then adds
 * the level and time through Line and picks the engine channel. The threshold is shared by the
 * whole process.
 */
#include "multiview/log_util.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>

#include "engine/core/log.h"

namespace kvx::vyra {

// Raising this to Disable silences every level, because IsEnabled also requires a level below
// Disable.
LogLevel LogUtil::_level = LogLevel::Warning;

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Fatal: return "FATAL";
    case LogLevel::Disable: return "DISABLE";
    }
    return "?";
}

std::string LogArg(std::string_view v) { return std::string(v); }
std::string LogArg(const std::string& v) { return v; }
// Without this overload a C string would convert to bool and print "True". Null gives empty text.
std::string LogArg(const char* v) { return v ? std::string(v) : std::string(); }
std::string LogArg(bool v) { return v ? "True" : "False"; }
std::string LogArg(int v) { return std::to_string(v); }
std::string LogArg(long v) { return std::to_string(v); }
std::string LogArg(long long v) { return std::to_string(v); }
std::string LogArg(unsigned v) { return std::to_string(v); }
std::string LogArg(unsigned long v) { return std::to_string(v); }

std::string LogArg(float v) {
    char buf[32];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string LogArg(double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string LogArg(const glm::vec2& v) { return "(" + LogArg(v.x) + ", " + LogArg(v.y) + ")"; }
std::string LogArg(const glm::vec3& v) { return "(" + LogArg(v.x) + ", " + LogArg(v.y) + ", " + LogArg(v.z) + ")"; }

std::string TypeNameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc memory, hence std::free as the deleter. On failure the raw
    // type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    // Template arguments are cut first, so a "::" inside them is not taken for the namespace:
    // a::B<c::D> becomes a::B, then B.
    if (size_t lt = name.find('<'); lt != std::string::npos) name.resize(lt);
    if (size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

std::string LogUtil::Format(std::string_view msg, const std::vector<std::string>& args) {
    if (args.empty()) return std::string(msg);
    std::string out;
    out.reserve(msg.size() + 16);
    for (size_t i = 0; i < msg.size(); ++i) {
        if (msg[i] == '{') {
            size_t close = msg.find('}', i + 1);
            if (close != std::string_view::npos && close > i + 1) {
                size_t index = 0;
                auto r = std::from_chars(msg.data() + i + 1, msg.data() + close, index);
                // The braces must hold just a valid index. With one argument, "{0}" is replaced,
                // while "{1}", "{}" and "{0:x}" stay as written. Inserted text goes straight to
                // out, so braces inside an argument are not expanded.
                if (r.ec == std::errc() && r.ptr == msg.data() + close && index < args.size()) {
                    out += args[index];
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(msg[i]);
    }
    return out;
}

std::string LogUtil::Line(LogLevel level, std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    // gmtime_r fills the local struct, so threads logging at once do not share gmtime's static
    // buffer.
    gmtime_r(&seconds, &utc);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d, %02d:%02d:%02d.%ld", utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    std::string line = LogLevelName(level);
    line += "> [";
    line += stamp;
    line += "] ";
    line.append(message);
    return line;
}

// Does not test the threshold itself: a direct call writes whatever the level.
void LogUtil::Write(LogLevel level, std::string_view message) {
    const std::string line = Line(level, message);
    if (level >= LogLevel::Error) kvx::Log::Error(line);
    else if (level == LogLevel::Warning) kvx::Log::Warning(line);
    else kvx::Log::Info(line);
}

} // namespace kvx::vyra
