#include "gameplay/music_lock.h"

#include <algorithm>
#include <cmath>

namespace kvx {

float MusicLock::Step(float frameDelta, double runSeconds, double targetSeconds) {
    const double dt = std::max(0.0, static_cast<double>(frameDelta));
    const double error = targetSeconds - (runSeconds + dt * rate);
    const double ahead = targetSeconds - runSeconds;   // how far the music is in front of the run now
    double step;
    if (error > snapSeconds) {
        step = ahead;
        ++jumps;
    } else if (ahead <= 0.0) {
        step = 0.0;   // the music has not reached the run yet: moving on would only widen the gap
    } else {
        step = std::clamp(dt * rate + error * std::min(1.0, followRate * dt), 0.0, std::min(2.0 * dt, ahead));
        // Learns the device's rate from ordinary frames only: a hitch's catch-up is not a rate.
        if (dt <= kRateFrameLimit && std::fabs(error) < kRateErrorLimit)
            rate = std::clamp(rate + rateGain * error * dt, kMinRate, kMaxRate);
    }
    lastError = targetSeconds - (runSeconds + step);
    return static_cast<float>(step);
}

void MusicLock::Reset() {
    lastError = 0.0;
    jumps = 0;
    rate = 1.0;
}

} // namespace kvx
