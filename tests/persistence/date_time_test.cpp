/*
 * Checks how DateTime converts between ISO 8601 text, system_clock time points and a 64-bit count
 * of 100 ns ticks that starts at 0001-01-01T00:00:00Z. The first tests pin known instants and send
 * random ticks to text and back. The next ones fix what FromIso accepts, cuts off and refuses. The
 * last ones cover Parse, which also takes a plain tick count, and the time point conversions,
 * including dates beyond the clock's own range.
 */
#include "persistence/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace kvx {
namespace {

TEST(DateTime, KnownInstantsHaveTheirTickCounts) {
    struct Case {
        const char* iso;
        int64_t ticks;
    };
    const Case cases[] = {
        {"0001-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00Z", DateTime::kUnixEpochTicks},
        {"2026-12-23T10:48:26Z", 639'336'197'060'000'000},
        {"9999-12-31T23:59:59.9999999Z", DateTime::kMaxTicks},
        {"2000-02-29T00:00:00Z", 630'873'792'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        auto parsed = DateTime::FromIso(c.iso);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->ticks, c.ticks);
        // The text must match exactly, so whole seconds print without a fraction and the last tick
        // prints all seven digits.
        EXPECT_EQ(DateTime{c.ticks}.ToIso(), c.iso);
    }
}

TEST(DateTime, AnyTickCountReadsBackFromItsText) {
    // The fixed seed gives the same values on every run of a build, so a failure can be repeated.
    std::mt19937_64 rng(20261223);
    std::uniform_int_distribution<int64_t> pick(0, DateTime::kMaxTicks);
    for (int i = 0; i < 2000; ++i) {
        const DateTime t{pick(rng)};
        const std::string text = t.ToIso();
        auto back = DateTime::FromIso(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(back->ticks, t.ticks) << text;
    }
}

TEST(DateTime, ZoneOffsetsAndShortFormsMeanTheSameUtcInstant) {
    const DateTime utc = *DateTime::FromIso("2026-12-23T10:48:26Z");
    // The offset is subtracted to reach UTC: 12:48:26 less 2:00 is 10:48:26, and 05:18:26 plus
    // 5:30 gives the same.
    EXPECT_EQ(DateTime::FromIso("2026-12-23T12:48:26+02:00"), utc);
    EXPECT_EQ(DateTime::FromIso("2026-12-23T05:18:26-05:30"), utc);
    EXPECT_EQ(DateTime::FromIso("2026-12-23T10:48:26"), utc);   // no zone: UTC
    // Missing seconds count as zero, so this instant lies 26 seconds before utc.
    EXPECT_EQ(DateTime::FromIso("2026-12-23T10:48Z")->ticks, utc.ticks - 26 * DateTime::kTicksPerSecond);
    EXPECT_EQ(DateTime::FromIso("2026-12-23")->ToIso(), "2026-12-23T00:00:00Z");
    // Across a day and a year boundary.
    EXPECT_EQ(DateTime::FromIso("2027-01-01T01:00:00+02:00")->ToIso(), "2026-12-31T23:00:00Z");
}

TEST(DateTime, FractionsKeepTicksAndDropWhatIsFiner) {
    EXPECT_EQ(DateTime::FromIso("2026-12-23T10:48:26.5Z")->ToIso(), "2026-12-23T10:48:26.5Z");
    // The seventh decimal is one tick; the remainder drops the whole seconds and leaves just that
    // 1.
    EXPECT_EQ(DateTime::FromIso("2026-12-23T10:48:26.0000001Z")->ticks % DateTime::kTicksPerSecond, 1);
    // Nanoseconds past the tick are cut, never rounded into the next second.
    EXPECT_EQ(DateTime::FromIso("2026-12-23T10:48:26.99999999Z")->ToIso(), "2026-12-23T10:48:26.9999999Z");
}

TEST(DateTime, TextThatIsNotADateIsRefused) {
    // Fields need their full digit count and a value in range, second 60 included. The last two
    // entries are valid dates whose offset moves the UTC instant out of the tick range.
    const char* bad[] = {
        "",
        "abc",
        "2026-1-01",
        "2026-13-01",
        "2026-00-10",
        "2026-02-29",             // not a leap year
        "1900-02-29",             // a century that is not a leap year
        "2026-04-31",
        "2026-12-23T24:00:00Z",
        "2026-12-23T10:60:00Z",
        "2026-12-23T10:48:60Z",
        "2026-12-23T10:48:26Zjunk",
        "2026-12-23T10:48:26.Z",
        "2026-12-23T10:48:26+2:00",
        "0000-12-31T00:00:00Z",
        "0001-01-01T00:00:00+00:01",   // before tick 0
        "9999-12-31T23:59:59-00:01",   // after the last tick
    };
    for (const char* text : bad) EXPECT_FALSE(DateTime::FromIso(text).has_value()) << text;
}

TEST(DateTime, ParseTakesIsoTextOrATickCount) {
    EXPECT_EQ(DateTime::Parse("639336197060000000")->ToIso(), "2026-12-23T10:48:26Z");
    EXPECT_EQ(DateTime::Parse("0")->ticks, 0);
    EXPECT_EQ(DateTime::Parse("2026-12-23T10:48:26Z")->ticks, 639'336'197'060'000'000);
    // This number still fits in int64, so it takes a check against kMaxTicks, not just an overflow
    // check, to refuse it.
    EXPECT_FALSE(DateTime::Parse("3155378976000000000").has_value());    // one past the last tick
    EXPECT_FALSE(DateTime::Parse("99999999999999999999").has_value());   // past int64
    EXPECT_FALSE(DateTime::Parse("-5").has_value());
    EXPECT_FALSE(DateTime::Parse("12 ").has_value());
}

TEST(DateTime, SystemClockConversionsAgreeWithTheCalendar) {
    using namespace std::chrono;
    const auto epoch = system_clock::time_point{};
    EXPECT_EQ(DateTime::FromTimePoint(epoch).ticks, DateTime::kUnixEpochTicks);
    // 1234 ns is 12.34 ticks; 12 are kept, so the way back yields 1200 ns.
    const auto later = epoch + seconds(1'798'022'906) + nanoseconds(1234);   // 2026-12-23T10:48:26.000001234Z
    const DateTime d = DateTime::FromTimePoint(later);
    EXPECT_EQ(d.ToIso(), "2026-12-23T10:48:26.0000012Z");
    EXPECT_EQ(d.ToTimePoint(), epoch + seconds(1'798'022'906) + nanoseconds(1200));
    // Before 1970 the tick is rounded down, not toward zero.
    EXPECT_EQ(DateTime::FromTimePoint(epoch - nanoseconds(50)).ticks, DateTime::kUnixEpochTicks - 1);

    const DateTime now = DateTime::Now();
    EXPECT_GT(now, *DateTime::FromIso("2020-01-01"));
    EXPECT_LT(now, *DateTime::FromIso("2200-01-01"));
}

TEST(DateTime, DatesOutsideTheSystemClockSaturateInsteadOfWrapping) {
    const auto first = DateTime{0}.ToTimePoint();
    const auto last = DateTime{DateTime::kMaxTicks}.ToTimePoint();
    const auto y1700 = DateTime::FromIso("1700-01-01")->ToTimePoint();
    const auto y2200 = DateTime::FromIso("2200-01-01")->ToTimePoint();
    // With a 64-bit nanosecond clock, time points span about 1677 to 2262. The years 1700 and 2200
    // fit, while years 1 and 9999 do not; a wrapped value could land between them and break this
    // order.
    EXPECT_LT(first, y1700);
    EXPECT_GT(last, y2200);
    EXPECT_LT(y1700, y2200);
}

} // namespace
} // namespace kvx
