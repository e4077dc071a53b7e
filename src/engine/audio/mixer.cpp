/*
 * Mixes the voice pool into interleaved stereo and reports each voice back to the main thread.
 * Render first drains the command ring through Apply, which starts, changes or stops voices, then
 * MixVoice adds each active, unpaused voice to a scratch block that gets the master volume and the
 * limiter. FetchNext feeds MixVoice one source frame at a time from memory or a stream. Publish
 * runs last, so once a voice reads as finished the mixer has already dropped its sample and stream
 * pointers, which is what allows the sender to release them.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/audio/audio_stream.h"

namespace kvx {

namespace {

// The endIndex of a looping voice: no index reaches it, so the end tests need no separate loop
// case.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// The tanh term starts at the knee with slope 1, so the curve has no corner there. With the knee
// at 0.9, an input of 1.0 gives 0.9 + 0.1 * tanh(1), about 0.976.
inline float Limit(float x) {
    const float m = std::fabs(x);
    if (m <= Mixer::kLimiterKnee) return x;
    constexpr float range = 1.0f - Mixer::kLimiterKnee;
    const float y = Mixer::kLimiterKnee + range * std::tanh((m - Mixer::kLimiterKnee) / range);
    return x < 0.0f ? -y : y;
}

} // namespace

// Both distances are forced into order first, so the divisor is never zero. With min 1 and max 50,
// a distance of 25.5 gives 0.5 when linear, and a distance of 100 gives 1/50 = 0.02 when
// logarithmic.
float RolloffGain(AudioRolloff rolloff, float distance, float minDistance, float maxDistance) {
    minDistance = std::max(minDistance, 1e-4f);
    maxDistance = std::max(maxDistance, minDistance);
    if (!(distance > minDistance)) return 1.0f;   // NaN counts as near
    if (rolloff == AudioRolloff::Linear) {
        if (distance >= maxDistance || maxDistance <= minDistance) return 0.0f;
        return 1.0f - (distance - minDistance) / (maxDistance - minDistance);
    }
    return minDistance / std::min(distance, maxDistance);
}

Mixer::Mixer() = default;

bool Mixer::Send(const MixerCommand& command) { return commands.Push(command); }

// A copy counts only if the sequence was even before the field loads and unchanged after them;
// otherwise fields of two publishes could be mixed. The acquire fence keeps the relaxed loads
// ahead of the second sequence check.
VoiceReadback Mixer::ReadVoice(int slot) const {
    const Published& p = published[slot];
    VoiceReadback r;
    for (;;) {
        const uint32_t s1 = p.sequence.load(std::memory_order_acquire);
        if (s1 & 1u) continue;   // a publish is being written: a few stores, over at once
        r.generation = p.generation.load(std::memory_order_relaxed);
        r.appliedSeq = p.appliedSeq.load(std::memory_order_relaxed);
        r.finished = p.finished.load(std::memory_order_relaxed);
        r.position = p.position.load(std::memory_order_relaxed);
        r.played = p.played.load(std::memory_order_relaxed);
        r.underruns = p.underruns.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.sequence.load(std::memory_order_relaxed) == s1) return r;
    }
}

// Writer half of the sequence lock. Only the rendering thread writes, so a plain load and store
// will do for the counter. The release fence keeps the field stores behind the odd value, and the
// final release store makes them visible with the even one.
void Mixer::Publish(int slot, const Voice& v) {
    Published& p = published[slot];
    const uint32_t s = p.sequence.load(std::memory_order_relaxed);
    p.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    p.generation.store(v.generation, std::memory_order_relaxed);
    p.appliedSeq.store(v.appliedSeq, std::memory_order_relaxed);
    p.finished.store(!v.active, std::memory_order_relaxed);
    // A looping clip of 1000 frames at index 999 with frac 1.5 sums to 1000.5 and is reported as
    // 0.5.
    double position = static_cast<double>(v.index) + v.frac;   // frac may have reached the next frame
    if (v.loop && v.source.frames > 0)
        while (position >= static_cast<double>(v.source.frames)) position -= static_cast<double>(v.source.frames);
    p.position.store(position, std::memory_order_relaxed);
    p.played.store(v.played, std::memory_order_relaxed);
    p.underruns.store(v.underruns, std::memory_order_relaxed);
    p.sequence.store(s + 2, std::memory_order_release);
}

// The dirty flag gets the finished state published although the voice is no longer active. The
// frame count stays, since Publish still wraps a looping position with it.
void Mixer::Finish(Voice& v) {
    v.active = false;
    v.source.stream = nullptr;
    v.source.samples = nullptr;
    v.dirty = true;
}

// Shared by Play and Seek. Gains, ramp and played count are left alone, so a seek keeps the
// current level and goes on counting.
void Mixer::Start(Voice& v, int64_t frame) {
    const MixerSource& s = v.source;
    v.frac = 0.0;
    v.prime = 2;
    v.a[0] = v.a[1] = v.b[0] = v.b[1] = 0.0f;
    v.dirty = true;
    // Must come before the modulo below, which would divide by zero on an empty clip.
    if (s.frames <= 0 || (!s.stream && !s.samples)) {
        Finish(v);
        return;
    }
    if (frame < 0) frame = 0;
    // Frame 2500 of a looping 1000-frame clip starts at 500.
    if (v.loop) frame %= s.frames;
    if (frame >= s.frames) {
        // Leaves the published position at the clip's end, not at the frame asked for.
        v.index = s.frames;
        Finish(v);
        return;
    }
    v.index = frame;
    v.endIndex = v.loop ? kNoEnd : s.frames;
}

// On Stall nothing in the voice has changed, so the same fetch can be repeated in a later render.
Mixer::Next Mixer::FetchNext(Voice& v, float* frame) {
    const MixerSource& s = v.source;
    if (s.stream) {
        switch (s.stream->PopFrame(frame)) {
        case AudioStream::Pop::Frame:
            if (s.channels == 1) frame[1] = frame[0];
            return Next::Frame;
        case AudioStream::Pop::Empty: return Next::Stall;
        case AudioStream::Pop::End:
            frame[0] = frame[1] = 0.0f;
            // The frame missing is the one after b (or a while priming): the voice ends there.
            v.endIndex = std::min(v.endIndex, v.index + 2 - v.prime);
            return Next::Frame;
        }
    }
    // With index 10, the two priming fetches read frames 10 and 11 for a and b; after that prime
    // is 0 and the next fetch reads 12.
    int64_t j = v.index + 2 - v.prime;
    if (j >= s.frames) {
        if (!v.loop) {
            // The last real frame interpolates towards silence; endIndex, not this fetch, ends the
            // voice.
            frame[0] = frame[1] = 0.0f;
            return Next::Frame;
        }
        // Past the last frame comes frame 0, so interpolation runs across the loop seam.
        j %= s.frames;
    }
    const float* p = s.samples + j * s.channels;
    frame[0] = p[0];
    frame[1] = s.channels > 1 ? p[1] : p[0];
    return Next::Frame;
}

void Mixer::MixVoice(Voice& v, float* out, int frames) {
    // Gains for this render: jump on a fresh voice, else ramp to the new target.
    const float bus = busVolume[static_cast<int>(v.bus)];
    const float tl = v.volume * bus * std::min(1.0f, 1.0f - v.pan);
    const float tr = v.volume * bus * std::min(1.0f, 1.0f + v.pan);
    // Without this branch the fade's zero targets would differ from tl and tr, and the voice would
    // ramp back up.
    if (v.stopping) {
        // the fade-out set up by Stop runs on
    } else if (v.fresh) {
        v.gainL = v.targetL = tl;
        v.gainR = v.targetR = tr;
        v.rampLeft = 0;
        v.fresh = false;
    } else if (tl != v.targetL || tr != v.targetR) {
        v.targetL = tl;
        v.targetR = tr;
        v.rampLeft = kRampFrames;
        v.stepL = (tl - v.gainL) / kRampFrames;
        v.stepR = (tr - v.gainR) / kRampFrames;
    }

    // Kept in a local because Finish clears the voice's pointer, while EndRead must still pair
    // with BeginRead.
    AudioStream* stream = v.source.stream;
    if (stream) stream->BeginRead();
    // A 44.1 kHz clip has rate 0.91875; at pitch 2 the step is 1.8375, so some output frames fetch
    // two source frames.
    const double step = static_cast<double>(v.pitch) * v.source.rate;
    const bool looping = v.loop;
    const int64_t length = v.source.frames;
    float next[2];
    for (int i = 0; i < frames; ++i) {
        while (v.prime > 0) {
            if (FetchNext(v, next) == Next::Stall) goto starved;
            v.a[0] = v.b[0], v.a[1] = v.b[1];
            v.b[0] = next[0], v.b[1] = next[1];
            --v.prime;
        }
        while (v.frac >= 1.0) {
            if (FetchNext(v, next) == Next::Stall) goto starved;
            v.a[0] = v.b[0], v.a[1] = v.b[1];
            v.b[0] = next[0], v.b[1] = next[1];
            v.frac -= 1.0;
            if (++v.index >= length && looping) v.index -= length;
        }
        // Tested after the fetches, because a stream that ends during them lowers endIndex.
        if (v.index >= v.endIndex) {
            Finish(v);
            break;
        }
        {
            const float t = static_cast<float>(v.frac);
            const float l = v.a[0] + (v.b[0] - v.a[0]) * t;
            const float r = v.a[1] + (v.b[1] - v.a[1]) * t;
            if (v.rampLeft > 0) {
                v.gainL += v.stepL;
                v.gainR += v.stepR;
                // Landing on the exact target removes the rounding left by 64 additions.
                if (--v.rampLeft == 0) v.gainL = v.targetL, v.gainR = v.targetR;
            }
            out[2 * i] += l * v.gainL;
            out[2 * i + 1] += r * v.gainR;
            if (v.stopping && v.rampLeft == 0) {
                Finish(v);
                break;
            }
            ++v.played;
            v.frac += step;
            // Ends the voice in this render, not the next, so its end is published one render
            // sooner. In a 1000-frame clip at index 999, a frac of 1.0 reaches 1000.
            if (v.index + static_cast<int64_t>(v.frac) >= v.endIndex) {   // the next frame is past the end
                Finish(v);
                break;
            }
        }
    }
    if (stream) stream->EndRead();
    return;
starved:
    // The rest of the block stays silent for this voice. Index, frac and prime keep their values,
    // so playback resumes at the same place when frames arrive.
    ++v.underruns;
    if (v.stopping) Finish(v);   // nothing left to fade
    if (stream) stream->EndRead();
}

void Mixer::Apply(const MixerCommand& c) {
    if (c.op == MixerOp::SetBusVolume) {
        busVolume[static_cast<int>(c.bus)] = c.volume;
        return;
    }
    if (c.op == MixerOp::SetMasterVolume) {
        masterVolume = c.volume;
        return;
    }
    if (c.slot >= kAudioVoices) return;
    Voice& v = voices[c.slot];
    if (c.op == MixerOp::Play) {
        // Resets the slot without a fade; the new generation makes later commands for the old
        // voice fall through.
        v = Voice{};
        v.generation = c.generation;
        v.appliedSeq = c.seq;
        v.active = true;
        v.fresh = true;
        v.paused = c.paused;
        v.loop = c.loop;
        v.bus = c.bus;
        v.source = c.source;
        v.volume = c.volume;
        v.pan = c.pan;
        v.pitch = c.pitch;
        Start(v, c.frame);
        return;
    }
    if (v.generation != c.generation) return;   // an older use of the slot
    // Recorded even for an ended voice, so a sender waiting for this number still sees it.
    v.appliedSeq = c.seq;
    v.dirty = true;
    if (!v.active) return;
    switch (c.op) {
    case MixerOp::Stop:
        // A paused voice is not mixed, so a fade on it would never finish. A second Stop leaves
        // the running fade as it is.
        if (v.fresh || v.paused || v.stopping) {   // nothing sounding to fade
            if (!v.stopping) Finish(v);
            break;
        }
        v.stopping = true;
        v.targetL = v.targetR = 0.0f;
        v.rampLeft = kRampFrames;
        v.stepL = -v.gainL / kRampFrames;
        v.stepR = -v.gainR / kRampFrames;
        break;
    case MixerOp::SetParams:
        if (v.stopping) break;
        v.volume = c.volume;
        v.pan = c.pan;
        v.pitch = c.pitch;
        v.loop = c.loop;
        // Moves the end only between the clip length and no end. An end that the stream set below
        // the clip length matches neither and stays.
        if (!v.loop && v.endIndex == kNoEnd) v.endIndex = v.source.frames;
        if (v.loop && v.endIndex == v.source.frames) v.endIndex = kNoEnd;
        break;
    case MixerOp::SetPaused: v.paused = c.paused; break;
    case MixerOp::Seek:
        if (v.stopping) {   // the sender retires the old stream once this is applied: let go of it now
            Finish(v);
            break;
        }
        // A seek without a stream keeps the present source, as a clip in memory needs only a new
        // index.
        if (c.source.stream) v.source = c.source;
        Start(v, c.frame);
        break;
    default: break;
    }
}

void Mixer::Render(float* out, int frames) {
    // The ring is drained once, so commands take effect at the start of the buffer, however many
    // blocks follow.
    MixerCommand c;
    while (commands.Pop(c)) Apply(c);

    int done = 0;
    while (done < frames) {
        // The scratch buffer holds 512 frames: a request for 1200 is mixed as 512, 512 and 176.
        const int n = std::min(frames - done, kAudioMaxCallbackFrames);
        std::memset(mix, 0, sizeof(float) * static_cast<size_t>(n) * kAudioChannels);
        for (Voice& v : voices)
            if (v.active && !v.paused) MixVoice(v, mix, n);
        float* dst = out + static_cast<size_t>(done) * kAudioChannels;
        const float master = masterVolume;
        for (int i = 0; i < n * kAudioChannels; ++i) dst[i] = Limit(mix[i] * master);
        done += n;
    }
    for (int i = 0; i < kAudioVoices; ++i) {
        Voice& v = voices[i];
        // Paused voices are active and are published too; dirty catches those that ended in this
        // render.
        if (v.active || v.dirty) {
            Publish(i, v);
            v.dirty = false;
        }
    }
    framesRendered.fetch_add(frames, std::memory_order_acq_rel);
    renderStamp.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count(),
                      std::memory_order_release);
}

} // namespace kvx
