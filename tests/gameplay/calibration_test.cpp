// Taps along with a beat turned into an offset: the nearest beat, the
// count-in, outliers and the spread.
#include "gameplay/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvx {
namespace {

TEST(Calibration, a_player_forty_ms_late_with_fifteen_ms_spread_is_found_within_the_sampling_error) {
    std::mt19937 rng(14);
    std::normal_distribution<double> late(40.0, 15.0);
    CalibrationMeasure m;
    int beat = 0;
    for (; beat < 40 && !m.Compute().ready; ++beat) m.AddTap(beat * 0.6 + late(rng) / 1000.0);
    const CalibrationMeasure::Result r = m.Compute();
    EXPECT_TRUE(r.ready);
    EXPECT_EQ(r.taps, beat - 4);   // the count-in's four are not counted
    EXPECT_LE(r.taps, 18);         // a tap beyond three deviations is rare
    EXPECT_NEAR(r.meanMs, 40.0, 3.0 * 15.0 / std::sqrt(16.0));
    EXPECT_NEAR(r.spreadMs, 15.0, 7.0);
}

TEST(Calibration, missed_and_doubled_beats_are_rejected_and_not_counted_towards_the_sixteen) {
    CalibrationMeasure m;
    for (int beat = 4; beat < 20; ++beat) m.AddTap(beat * 0.6 + 0.02 + (beat % 3) * 0.004);
    m.AddTap(21 * 0.6 + 0.2);    // a late stab, nearly half a beat
    m.AddTap(22 * 0.6 - 0.15);   // an early one
    const CalibrationMeasure::Result r = m.Compute();
    EXPECT_EQ(r.taps, 18);
    EXPECT_EQ(r.kept, 16);
    EXPECT_NEAR(r.meanMs, 24.0, 1.0);
    EXPECT_LT(r.spreadMs, 4.0);
}

TEST(Calibration, an_offset_is_taken_against_the_nearest_beat_either_way) {
    struct Case {
        double tap;       // seconds
        double offsetMs;
    };
    const Case cases[] = {{6.0 * 0.6 + 0.25, 250.0}, {7.0 * 0.6 - 0.25, -250.0}, {8.0 * 0.6, 0.0}, {9.0 * 0.6 + 0.001, 1.0}};
    for (const Case& c : cases) {
        CalibrationMeasure m;
        ASSERT_TRUE(m.AddTap(c.tap));
        EXPECT_NEAR(m.Offsets().back(), c.offsetMs, 1e-6) << c.tap;
    }
    CalibrationMeasure m;
    EXPECT_FALSE(m.AddTap(3.0 * 0.6 + 0.01));   // the count-in
    EXPECT_FALSE(m.Compute().ready);
}

TEST(Calibration, fewer_than_sixteen_kept_taps_propose_nothing) {
    CalibrationMeasure m;
    for (int beat = 4; beat < 4 + CalibrationMeasure::kTapsNeeded - 1; ++beat) m.AddTap(beat * 0.6 + 0.03);
    EXPECT_FALSE(m.Compute().ready);
    m.AddTap(30 * 0.6 + 0.03);
    EXPECT_TRUE(m.Compute().ready);
}

} // namespace
} // namespace kvx
