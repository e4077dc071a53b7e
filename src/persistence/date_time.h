// DateTime: a UTC instant as 100-nanosecond ticks since 0001-01-01 00:00.
//
// This is the form the store keeps dates in (a long tick count, 0 = absent),
// so it must cover the whole calendar 0001..9999, which the system clock
// (nanoseconds in 64 bits: about 1677..2262) cannot. Conversions to the
// system clock saturate at its range.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

struct DateTime {
    int64_t ticks = 0;   // 100 ns units since 0001-01-01T00:00:00Z

    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;   // 1970-01-01T00:00:00Z
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;        // 9999-12-31T23:59:59.9999999Z

    static DateTime Now();                                                  // the system clock, UTC
    static DateTime FromTimePoint(std::chrono::system_clock::time_point t); // rounded down to a tick
    std::chrono::system_clock::time_point ToTimePoint() const;             // saturates outside the clock's range

    // Calendar parts, UTC; false when out of range (year 1..9999, real dates, hour < 24 ...).
    static bool FromParts(int year, int month, int day, int hour, int minute, int second, DateTime* out);

    // "2026-12-23T10:48:26Z"; a fraction of a second is written only when there is one
    // (".1234567", trailing zeros dropped), so that every tick count reads back the same.
    std::string ToIso() const;
    // Reads "YYYY-MM-DD", optionally "THH:MM[:SS[.fffffff]]" and "Z" or "+HH:MM"/"-HH:MM"
    // (no zone means UTC). Nothing else may follow. Empty when the text is not such a date.
    static std::optional<DateTime> FromIso(std::string_view text);
    // ISO text as above, or a plain tick count from 0 to kMaxTicks ("639000000000000000").
    static std::optional<DateTime> Parse(std::string_view text);

    auto operator<=>(const DateTime&) const = default;
};

} // namespace kvx
