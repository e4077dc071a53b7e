/*
 * Moves float samples between memory and sound files through libsndfile, 4096 frames at a time,
 * and edits finished Ogg files byte by byte. An Ogg write has two stages: the encoder must be
 * closed first, then the file is read back whole, its pages are given the wanted serial number and
 * new checksums, and it is written over itself. Failed opens, short writes and malformed pages end
 * in a runtime_error that starts with the path.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Dsp.h"

namespace kvx::synth {

namespace {

// libsndfile's Vorbis writer fails on very large single writes; 4096-frame
// blocks are what its own tools use.
constexpr size_t kBlockFrames = 4096;

// Closes the handle on scope exit, also when Fail throws halfway through a write. A failed open
// leaves it null and nothing is closed. Do not copy it: both copies would close the same handle.
struct SndFile {
  SNDFILE* handle = nullptr;
  ~SndFile() {
    if (handle) sf_close(handle);
  }
};

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what);
}

// CRC-32 of Ogg pages: polynomial 0x04c11db7, not reflected, initial 0.
const std::array<uint32_t, 256>& OggCrcTable() {
  // Entry i is the checksum register after byte i has passed through eight shifts. For i = 1,
  // seven shifts bring the bit to the top and the eighth replaces it with 0x04c11db7.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : (r << 1);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

}  // namespace

void WriteWav16(const std::filesystem::path& path, const std::vector<float>& mono) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndFile f;
  f.handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f.handle) Fail(path, sf_strerror(nullptr));
  std::vector<short> pcm(mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    // Full scale maps to 32767, so 0.5 becomes 16383.5 and rounds to 16384. The clamp comes before
    // the cast because converting a double outside the range of short is undefined.
    double v = std::round(static_cast<double>(mono[i]) * 32767.0);
    pcm[i] = static_cast<short>(std::clamp(v, -32768.0, 32767.0));
  }
  for (size_t at = 0; at < pcm.size(); at += kBlockFrames) {
    auto count = static_cast<sf_count_t>(std::min(kBlockFrames, pcm.size() - at));
    if (sf_writef_short(f.handle, pcm.data() + at, count) != count) Fail(path, sf_strerror(f.handle));
  }
}

void WriteOggVorbis(const std::filesystem::path& path, const StereoBuffer& audio, double quality, uint32_t serial,
                    const std::string& title) {
  {
    // The inner scope makes f close before RewriteOggSerial opens the path; until then the encoder
    // may still hold the last pages.
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SndFile f;
    f.handle = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f.handle) Fail(path, sf_strerror(nullptr));
    // Quality and title must be set before the first audio write, since the Vorbis headers go out
    // ahead of the sound.
    sf_command(f.handle, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    sf_set_string(f.handle, SF_STR_TITLE, title.c_str());
    std::vector<float> block(kBlockFrames * 2);
    const size_t n = audio.Frames();
    for (size_t at = 0; at < n; at += kBlockFrames) {
      size_t count = std::min(kBlockFrames, n - at);
      for (size_t i = 0; i < count; ++i) {
        block[2 * i] = audio.left[at + i];
        block[2 * i + 1] = audio.right[at + i];
      }
      auto c = static_cast<sf_count_t>(count);
      if (sf_writef_float(f.handle, block.data(), c) != c) Fail(path, sf_strerror(f.handle));
    }
  }
  RewriteOggSerial(path, serial);
}

void RewriteOggSerial(const std::filesystem::path& path, uint32_t serial) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot read");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto& crcTable = OggCrcTable();
  size_t at = 0;
  while (at < bytes.size()) {
    // Page header: "OggS", version, flags, granule (8), serial (4),
    // sequence (4), checksum (4), segment count, segment table.
    if (bytes.size() - at < 27 || bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' ||
        bytes[at + 3] != 'S')
      Fail(path, "not an Ogg page at byte " + std::to_string(at));
    size_t segments = bytes[at + 26];
    size_t headerSize = 27 + segments;
    if (bytes.size() - at < headerSize) Fail(path, "truncated Ogg page header");
    // The body length is the sum of the segment table: two segments of 255 and 10 give a 29-byte
    // header, a 265-byte body and a 294-byte page.
    size_t bodySize = 0;
    for (size_t i = 0; i < segments; ++i) bodySize += bytes[at + 27 + i];
    size_t pageSize = headerSize + bodySize;
    if (bytes.size() - at < pageSize) Fail(path, "truncated Ogg page");
    // Both fields are little-endian. The checksum covers the whole page with its own field at
    // zero, so that field is cleared before the sum and filled in after it.
    for (int i = 0; i < 4; ++i) {
      bytes[at + 14 + i] = static_cast<uint8_t>(serial >> (8 * i));
      bytes[at + 22 + i] = 0;
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < pageSize; ++i) crc = (crc << 8) ^ crcTable[((crc >> 24) & 0xffu) ^ bytes[at + i]];
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += pageSize;
  }
  // Reached only once every page has parsed, so a malformed file throws before it is truncated.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(path, "cannot write");
}

AudioData ReadAudio(const std::filesystem::path& path) {
  SF_INFO info{};
  SndFile f;
  f.handle = sf_open(path.c_str(), SFM_READ, &info);
  if (!f.handle) Fail(path, sf_strerror(nullptr));
  AudioData data;
  data.sampleRate = info.samplerate;
  data.channels = info.channels;
  std::vector<float> block(kBlockFrames * static_cast<size_t>(info.channels));
  // The frame count only sizes the reservation; the loop below reads until libsndfile returns no
  // more frames. Channels past the second are dropped.
  if (info.frames > 0) {
    data.audio.left.reserve(static_cast<size_t>(info.frames));
    data.audio.right.reserve(static_cast<size_t>(info.frames));
  }
  for (;;) {
    sf_count_t got = sf_readf_float(f.handle, block.data(), static_cast<sf_count_t>(kBlockFrames));
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      float l = block[static_cast<size_t>(i * info.channels)];
      float r = info.channels > 1 ? block[static_cast<size_t>(i * info.channels + 1)] : l;
      data.audio.left.push_back(l);
      data.audio.right.push_back(r);
    }
  }
  return data;
}

}  // namespace kvx::synth
