/*
 * Converts between 100 ns tick counts, the system clock, calendar parts and ISO text. Calendar
 * work goes through a day number counted from 1970, which is shifted by a constant to count from
 * 0001, while the time of day is plain division and remainder. FromIso walks the text with one
 * position that the small readers advance, then lets FromParts check the date before it adds the
 * fraction and zone. Parse tries a bare tick count first and leaves other text to FromIso. Failed
 * reads give an empty result, whereas out-of-range ticks are clamped on output.
 */
#include "persistence/date_time.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace kvx {

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
// Times kTicksPerDay this gives exactly kUnixEpochTicks, so the day-based and clock-based
// conversions agree.
constexpr int64_t kDaysFrom0001To1970 = 719'162;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts the leap day at its end: 2024-02-29 belongs to
    // year 2023 here.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146'097 + doe - 719'468;
}

constexpr void CivilFromDays(int64_t z, int* year, int* month, int* day) {
    z += 719'468;
    // Division truncates toward zero, so negative day numbers are shifted first to get the floor.
    const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const int64_t doe = z - era * 146'097;
    // The terms take out the leap days before dividing by 365. The last one matters on the era's
    // final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int DaysInMonth(int y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table unchecked.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads exactly n digits at pos; false when any is missing.
bool Digits(std::string_view s, size_t& pos, size_t n, int* out) {
    // On failure neither pos nor *out changes.
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += n;
    *out = v;
    return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

} // namespace

DateTime DateTime::Now() { return FromTimePoint(std::chrono::system_clock::now()); }

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point t) {
    // Floor rather than truncation keeps times before 1970 rounding down: 150 ns before the epoch
    // becomes -2 ticks, not -1.
    return DateTime{std::chrono::floor<Ticks>(t.time_since_epoch()).count() + kUnixEpochTicks};
}

std::chrono::system_clock::time_point DateTime::ToTimePoint() const {
    using Clock = std::chrono::system_clock;
    // The floor of the clock's minimum can lie just before that minimum, so one tick is added to
    // keep the cast back from overflowing.
    constexpr auto lo = std::chrono::floor<Ticks>(Clock::duration::min()).count() + 1;
    constexpr auto hi = std::chrono::floor<Ticks>(Clock::duration::max()).count();
    // ticks - epoch cannot overflow: ticks of real dates are far from the int64 limits,
    // and other values are clamped first.
    const int64_t clamped = std::clamp<int64_t>(ticks, 0, kMaxTicks) - kUnixEpochTicks;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Ticks(std::clamp<int64_t>(clamped, lo, hi))));
}

bool DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, DateTime* out) {
    // The day test comes last because DaysInMonth needs a month already known to be valid. A
    // rejected date leaves *out untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    const int64_t days = DaysFromCivil(year, month, day) + kDaysFrom0001To1970;
    out->ticks = days * kTicksPerDay + (int64_t{hour} * 3600 + minute * 60 + second) * kTicksPerSecond;
    return true;
}

std::string DateTime::ToIso() const {
    // Ticks outside the calendar print as its first or last instant.
    const int64_t t = std::clamp<int64_t>(ticks, 0, kMaxTicks);
    const int64_t days = t / kTicksPerDay;
    const int64_t inDay = t % kTicksPerDay;
    int y = 0, mo = 0, d = 0;
    CivilFromDays(days - kDaysFrom0001To1970, &y, &mo, &d);
    const int64_t secs = inDay / kTicksPerSecond;
    int64_t frac = inDay % kTicksPerSecond;
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, static_cast<int>(secs / 3600),
                          static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    std::string s(buf, static_cast<size_t>(n));
    if (frac != 0) {
        // The seven digits keep leading zeros, so 1 tick is ".0000001" and 5,000,000 ticks shorten
        // to ".5". Since frac is not zero, the trimming stops at a digit before it reaches the
        // point.
        std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(frac));
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    s += 'Z';
    return s;
}

std::optional<DateTime> DateTime::FromIso(std::string_view s) {
    size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!Digits(s, pos, 4, &y) || !Expect(s, pos, '-') || !Digits(s, pos, 2, &mo) || !Expect(s, pos, '-') ||
        !Digits(s, pos, 2, &d))
        return std::nullopt;
    int64_t frac = 0;
    int64_t offsetSeconds = 0;
    // A date alone means midnight UTC. A zone is read only after a time, so "2026-12-23Z" fails at
    // the end-of-text check.
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
        ++pos;
        if (!Digits(s, pos, 2, &h) || !Expect(s, pos, ':') || !Digits(s, pos, 2, &mi)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!Digits(s, pos, 2, &sec)) return std::nullopt;
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                ++pos;
                size_t digits = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // Digits past the tick (100 ns) are dropped, not rounded: a
                    // time never moves into the next second by reading it.
                    if (digits < 7) frac = frac * 10 + (s[pos] - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                // Scales a short fraction up to ticks: ".5" reads as 5 and becomes 5,000,000.
                for (size_t i = digits; i < 7; ++i) frac *= 10;
            }
        }
        if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
            ++pos;
        } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            const int sign = s[pos] == '-' ? -1 : 1;
            ++pos;
            int oh = 0, om = 0;
            if (!Digits(s, pos, 2, &oh) || !Expect(s, pos, ':') || !Digits(s, pos, 2, &om) || oh > 23 || om > 59)
                return std::nullopt;
            offsetSeconds = sign * (int64_t{oh} * 3600 + om * 60);
        }
    }
    if (pos != s.size()) return std::nullopt;
    DateTime out;
    if (!FromParts(y, mo, d, h, mi, sec, &out)) return std::nullopt;
    // Local time minus its offset is UTC: 2026-01-01T01:30+02:00 becomes 2025-12-31T23:30Z. The
    // range is checked again afterwards because the offset can push a valid date past either end
    // of the calendar.
    out.ticks += frac - offsetSeconds * kTicksPerSecond;
    if (out.ticks < 0 || out.ticks > kMaxTicks) return std::nullopt;
    return out;
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
    // Digits alone are always ticks, so "2026" is 2026 ticks and not a year. Empty text falls
    // through to FromIso, which rejects it.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t v = 0;
        for (char c : text) {
            // Tests before multiplying, since a signed overflow would be undefined; too long a
            // number gives an empty result.
            if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v > kMaxTicks) return std::nullopt;
        return DateTime{v};
    }
    return FromIso(text);
}

} // namespace kvx
