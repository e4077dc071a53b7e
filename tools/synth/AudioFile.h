// Reading and writing sound files through libsndfile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mix.h"

namespace kvx::synth {

// Mono 16-bit PCM WAV at 48 kHz. Samples are rounded (no dither, so a
// silent input stays silent) and clamped to the 16-bit range.
void WriteWav16(const std::filesystem::path& path, const std::vector<float>& mono);

// Stereo Ogg Vorbis at 48 kHz, quality 0 to 1. libsndfile gives each Ogg
// stream a serial number from the clock, so the file is rewritten with
// `serial` and fresh page checksums: the same input gives the same bytes.
void WriteOggVorbis(const std::filesystem::path& path, const StereoBuffer& audio, double quality, uint32_t serial,
                    const std::string& title);

// Sets the serial number of every page of an Ogg file and recomputes each
// page's checksum. Throws on a file that is not a well-formed Ogg stream.
void RewriteOggSerial(const std::filesystem::path& path, uint32_t serial);

struct AudioData {
  int sampleRate = 0;
  int channels = 0;
  StereoBuffer audio;  // mono files fill both channels
};
AudioData ReadAudio(const std::filesystem::path& path);

}  // namespace kvx::synth
