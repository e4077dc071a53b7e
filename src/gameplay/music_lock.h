// MusicLock: keeps the run's clock on the music's audio clock.
//
// The run moves by its own frame time (GameplayManager.gameplayDeltaTime),
// and the music plays on the audio device's clock. Left alone the two part:
// a frame step is capped (Time::maximumDeltaTime), so a stall longer than
// the cap (a window drag, a slow load) leaves the run behind the song, and
// the device's crystal and the frame clock drift apart slowly. The lock
// compares, once a frame, where the run will be after this frame's step with
// where the music says it should be (the song's position now, less the audio
// offset) and returns the step the run takes instead:
//
//   error > snapSeconds      the run is far behind (a long stall): it jumps to
//                            the music in this frame. The stall has already
//                            frozen the picture; the music is never moved.
//   music behind the run     (the music is held up: a starved stream, the
//                            run's start with a positive audio offset) the
//                            run waits: any step would widen the gap.
//   otherwise                the step is stretched or shrunk by a share of
//                            the error (followRate per second, so an error
//                            halves in about 70 ms); never below 0, never
//                            more than twice the frame step, never past the
//                            music. Small drifts and short stalls close
//                            without a visible jump.
//
// It also learns how fast the device's clock runs against the frame clock
// (rate; a sound card's crystal, or SDL's dummy driver, which mixes about 5 %
// fast), so a steady drift leaves no steady error: with the share alone an
// error of drift / followRate would stay (6 ms at 6 %). The rate is learnt
// from ordinary frames only (at most 0.1 s, error below 20 ms).
//
// The music is the master and is never seeked: nothing is heard to jump.
// Pure arithmetic; no engine state, so the arithmetic is tested on its own.
#pragma once

namespace kvx {

class MusicLock {
public:
    double snapSeconds = 0.1;    // beyond this the run jumps instead of slewing
    double followRate = 10.0;    // share of the error closed per second while slewing
    double rateGain = 25.0;      // per second squared: with followRate, critically damped

    // The run's step for this frame. runSeconds: where the run stands now, in seconds of the song;
    // targetSeconds: where it should stand at the end of this frame (the song now, less the offset);
    // frameDelta: the run's own step for this frame (scaled, capped).
    float Step(float frameDelta, double runSeconds, double targetSeconds);

    double LastError() const { return lastError; }      // target minus where the run stands after the step, seconds
    int Jumps() const { return jumps; }                 // frames in which the run jumped to the music
    double Rate() const { return rate; }                // music seconds per frame second, as learnt
    void Reset();

private:
    static constexpr double kRateFrameLimit = 0.1, kRateErrorLimit = 0.02;
    static constexpr double kMinRate = 0.8, kMaxRate = 1.25;
    double lastError = 0.0;
    int jumps = 0;
    double rate = 1.0;
};

} // namespace kvx
