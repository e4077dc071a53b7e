// Calibration: the player's taps along with a beat, turned into an offset.
//
// Each tap is given as a time on the clock the beats are on (the metronome's
// audio clock for the sound test, the flash's for the picture test). Its
// offset is the tap less the nearest beat, so within half a beat either way
// (300 ms at the metronome's 100 BPM: the offsets' whole range). The first
// countInBeats beats only let the player find the beat; taps in them do not
// count. Outliers are rejected by the median and the median absolute
// deviation: a tap further from the median than max(3 x 1.4826 x MAD,
// minRejectMs) is a missed or doubled beat, not the player's timing. The
// result is the mean and the standard deviation ("spread") of the rest,
// proposed once at least kTapsNeeded taps are kept.
#pragma once

#include <vector>

namespace kvx {

class CalibrationMeasure {
public:
    static constexpr int kTapsNeeded = 16;
    double beatSeconds = 0.6;       // 100 BPM
    int countInBeats = 4;
    double minRejectMs = 30.0;

    void Reset() { offsetsMs.clear(); }
    // A tap at `seconds` on the beats' clock (beat n at n x beatSeconds). False when it fell in the count-in.
    bool AddTap(double seconds);

    struct Result {
        int taps = 0;            // counted (after the count-in)
        int kept = 0;            // not rejected
        double meanMs = 0.0;     // of the kept ones: the offset to propose
        double spreadMs = 0.0;   // their standard deviation
        bool ready = false;      // kept >= kTapsNeeded
    };
    Result Compute() const;
    const std::vector<double>& Offsets() const { return offsetsMs; }

private:
    std::vector<double> offsetsMs;
};

} // namespace kvx
