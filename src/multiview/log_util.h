// LogUtil: the multi-view kit's logger. Every kit class writes through it.
//
// A line is "LEVEL> [MM/dd/yyyy, HH:mm:ss.m] message": the level in upper
// case, the current UTC date and time in the invariant forms, and the
// millisecond (0-999, no leading zeros). The message is `msg` with {0},
// {1}, ... replaced by the arguments when there are any, and unchanged (braces
// included) when there are none. ObjLog prefixes the object's type name and
// ": ". Trace, Debug and Info go to the engine's ordinary log (Log::Info),
// Warning to its warning log, Error and Fatal to its error log; nothing goes
// to the screen.
//
// Cost: below the threshold (Warning at start) a call formats nothing and
// allocates nothing, so per-frame Debug lines are free in a normal run.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace kvx::vyra {

enum class LogLevel { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5, Disable = 6 };

const char* LogLevelName(LogLevel level);   // "TRACE" ... "FATAL"

// The text forms of format arguments.
std::string LogArg(std::string_view v);
std::string LogArg(const std::string& v);
std::string LogArg(const char* v);
std::string LogArg(bool v);             // "True" / "False"
std::string LogArg(int v);
std::string LogArg(long v);
std::string LogArg(long long v);
std::string LogArg(unsigned v);
std::string LogArg(unsigned long v);
std::string LogArg(float v);            // shortest text that reads back the same
std::string LogArg(double v);
std::string LogArg(const glm::vec2& v); // "(x, y)"
std::string LogArg(const glm::vec3& v);

// The type name of an object without its namespace ("VyraCamera").
std::string TypeNameOf(const std::type_info& type);

class LogUtil {
public:
    static LogLevel _level;   // the process-wide threshold

    static bool IsEnabled(LogLevel level) { return level >= _level && level < LogLevel::Disable; }

    // {0}, {1}, ... in msg become the arguments; with no arguments msg is kept as it is.
    static std::string Format(std::string_view msg, const std::vector<std::string>& args);
    // The line as it is written, with the UTC time now.
    static std::string Line(LogLevel level, std::string_view message);
    static void Write(LogLevel level, std::string_view message);   // the engine's log, by level

    template <typename... A>
    static void Log(LogLevel level, std::string_view msg, const A&... objects) {
        if (!IsEnabled(level)) return;
        if constexpr (sizeof...(A) == 0) Write(level, msg);
        else Write(level, Format(msg, {LogArg(objects)...}));
    }

    template <typename T, typename... A>
    static void ObjLog(const T* obj, LogLevel level, std::string_view msg, const A&... objects) {
        if (!IsEnabled(level)) return;
        std::string prefixed = (obj ? TypeNameOf(typeid(*obj)) : std::string("null")) + ": ";
        prefixed.append(msg);
        Log(level, prefixed, objects...);
    }

#define KVX_VYRA_LOG_LEVEL(Name)                                                                    \
    template <typename... A>                                                                        \
    static void Name(std::string_view msg, const A&... objects) {                                   \
        Log(LogLevel::Name, msg, objects...);                                                       \
    }                                                                                               \
    template <typename T, typename... A, typename = std::enable_if_t<std::is_class_v<T>>>           \
    static void Name(const T* obj, std::string_view msg, const A&... objects) {                     \
        ObjLog(obj, LogLevel::Name, msg, objects...);                                               \
    }
    KVX_VYRA_LOG_LEVEL(Trace)
    KVX_VYRA_LOG_LEVEL(Debug)
    KVX_VYRA_LOG_LEVEL(Info)
    KVX_VYRA_LOG_LEVEL(Warning)
    KVX_VYRA_LOG_LEVEL(Error)
    KVX_VYRA_LOG_LEVEL(Fatal)
#undef KVX_VYRA_LOG_LEVEL
};

} // namespace kvx::vyra
