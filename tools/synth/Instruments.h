// Drum one-shots and synth voices. Voices render one note at a time
// straight into a bus; drum hits are made once and mixed in where they fall.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Mix.h"
#include "Rng.h"
#include "Song.h"

namespace kvx::synth {

// Where a song's instruments play into: the dry mix, the two effect sends
// and the side-chain curve of the kick (1 = untouched, 0 = fully ducked).
struct Bus {
  StereoBuffer dry;
  std::vector<float> reverbSend;
  StereoBuffer delaySend;
  std::vector<float> duck;

  explicit Bus(size_t frames) : dry(frames), reverbSend(frames, 0.0f), delaySend(frames), duck(frames, 1.0f) {}
  size_t Frames() const { return dry.Frames(); }
};

// Level, position and sends of one instrument. `duck` is how deeply the kick
// side-chain pushes it down (0 to 1).
struct Channel {
  double gain = 1.0;
  double pan = 0.0;
  double reverb = 0.0;
  double delay = 0.0;
  double duck = 0.0;
};

// Adds one instrument's samples to a bus through its channel.
class ChannelWriter {
 public:
  ChannelWriter(Bus& bus, const Channel& ch, double gainScale = 1.0);
  void Mono(int64_t s, double v) { Stereo(s, v * panL_, v * panR_); }
  void Stereo(int64_t s, double l, double r) {
    if (s < 0 || s >= frames_) return;
    auto i = static_cast<size_t>(s);
    double g = gain_;
    if (ch_.duck > 0.0) g *= 1.0 - ch_.duck * (1.0 - bus_.duck[i]);
    l *= g;
    r *= g;
    bus_.dry.left[i] += static_cast<float>(l);
    bus_.dry.right[i] += static_cast<float>(r);
    if (ch_.reverb > 0.0) bus_.reverbSend[i] += static_cast<float>((l + r) * 0.5 * ch_.reverb);
    if (ch_.delay > 0.0) {
      bus_.delaySend.left[i] += static_cast<float>(l * ch_.delay);
      bus_.delaySend.right[i] += static_cast<float>(r * ch_.delay);
    }
  }
  int64_t Frames() const { return frames_; }

 private:
  Bus& bus_;
  Channel ch_;
  double gain_, panL_, panR_;
  int64_t frames_;
};

// Mixes a one-shot in at sample `at`, scaled by `gain`; clipped at the end.
void AddOneShot(ChannelWriter& out, const std::vector<float>& hit, int64_t at, double gain);
void AddOneShot(ChannelWriter& out, const StereoBuffer& hit, int64_t at, double gain);
// The same, cut to at most `maxFrames` with a 5 ms fade at the cut.
void AddOneShot(ChannelWriter& out, const std::vector<float>& hit, int64_t at, double gain, int64_t maxFrames);

// Drum hits, peak about 1. The kick is cut to at most `maxFrames`, so a kick
// never runs into the next beat.
std::vector<float> MakeKick(const KickStyle& style, double accent, size_t maxFrames, Rng& rng);
std::vector<float> MakeClap(Rng& rng);
std::vector<float> MakeSnare(Rng& rng);
std::vector<float> MakeHat(double decaySeconds, Rng& rng);
StereoBuffer MakeCrash(Rng& rng);
std::vector<float> MakeBoom(double hz, double seconds);

// More drums. A tom: a sine body falling a fifth, with a touch of noise.
std::vector<float> MakeTom(double hz, Rng& rng);
// A shaker: 35 ms of high band noise with a soft attack.
std::vector<float> MakeShaker(Rng& rng);
// A ride: inharmonic metal partials over a long noise wash.
std::vector<float> MakeRide(Rng& rng);
// A tight snare for fast breaks: higher body, brighter and shorter noise.
std::vector<float> MakeTightSnare(double bodyHz, double decay, Rng& rng);
// Sound-chip drums: a square whose pitch drops fast, and noise from a
// 15-bit shift register (`metallic`: its short, tonal mode) held for
// `period` samples a step, so it is as coarse as the chip's.
std::vector<float> MakeChipKick(double hz);
std::vector<float> MakeChipNoise(double seconds, bool metallic, int period, Rng& rng);

// A noise sweep rising from 300 Hz to 8 kHz over `length` samples.
void RenderRiser(ChannelWriter& out, int64_t start, int64_t length, Rng& rng);

// kPulse is a quarter-duty pulse; kChipTriangle a triangle stepped in 16
// levels, as the sound chips of old consoles play it.
enum class Wave { kSaw, kSquare, kTriangle, kSine, kPulse, kChipTriangle };
Wave WaveOf(const std::string& name);

struct SynthNote {
  int64_t start = 0;  // sample
  int64_t gate = 0;   // samples held
  double midi = 60.0;
  double velocity = 1.0;
};

// Saw and sine through a low-pass with a short filter envelope.
void RenderBass(ChannelWriter& out, const SynthNote& note, double cutoffHz, double envHz);
// A chord: two oscillators per note, detuned 7 cents either way and spread
// left and right, all through one stereo low-pass whose cutoff follows
// `cutoffAt(sample)` and whose level glides after `levelAt(sample)`.
// `chord` gives start, gate and velocity; its midi is unused. Stabs are short.
void RenderPad(ChannelWriter& out, const SynthNote& chord, const std::vector<int>& notes, Wave wave, bool stab,
               const std::function<double(int64_t)>& cutoffAt, const std::function<double(int64_t)>& levelAt,
               Rng& rng);
// A plucked arp note: bright attack, fast filter and amplitude decay.
void RenderPluck(ChannelWriter& out, const SynthNote& note, Wave wave, double cutoffHz, double envHz);
// A lead note with two detuned oscillators and delayed vibrato.
void RenderLead(ChannelWriter& out, const SynthNote& note, Wave wave, double cutoffHz, Rng& rng);
// Drum and bass's "reese": three detuned saws through a low-pass that a
// slow wobble moves, over a sine an octave down.
void RenderReese(ChannelWriter& out, const SynthNote& note, double cutoffHz, double wobbleHz);
// An acid line note: a saw through a resonant low-pass with a snappy filter
// envelope; `accent` opens it further, `slideFrom` (a MIDI note, or 0) glides
// into the pitch over 60 ms.
void RenderAcid(ChannelWriter& out, const SynthNote& note, double cutoffHz, double accent, double slideFrom);
// A chord on an electric piano (two-operator FM, a bright strike that
// mellows) or an organ (three drawbar sines with a chorus wobble).
void RenderKeys(ChannelWriter& out, const SynthNote& chord, const std::vector<int>& notes, bool organ, Rng& rng);
// A bell or mallet note: FM with the modulator at `ratio` times the pitch
// and an index that dies away with the note.
void RenderBell(ChannelWriter& out, const SynthNote& note, double ratio, double index, double decay);

}  // namespace kvx::synth
