// AudioClip: a sound to play, decoded into memory or streamed from its file.
//
// Files are read with libsndfile (WAV, FLAC, Ogg Vorbis). Clips in memory
// are converted at load to 48 kHz (linear interpolation) and to mono or
// stereo (the first two channels of wider files). Streamed clips keep their
// file; each playback decodes it ahead on the streaming thread, and a file
// at another rate is resampled by the voice as it plays.
//
// A clip is immutable once made and shared (std::shared_ptr): the voices
// playing it keep it alive, so releasing a clip while it plays is safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kvx {

enum class ClipLoadMode {
    Auto,      // stream files longer than kAutoStreamSeconds, decode the rest
    Decode,    // whole file into memory at load
    Stream,    // decoded while playing
};

class AudioClip {
public:
    static constexpr double kAutoStreamSeconds = 10.0;

    // A clip from interleaved samples at sampleRate; channels 1 or 2 (more are cut to the first two).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, std::vector<float> interleaved,
                                                  int sampleRate = 48000);

    // Opens an audio file; null with *error set when it does not decode. Decode reads it whole (costly: the
    // whole file); Stream reads only the header. name is what Path() reports (the resource path).
    static std::shared_ptr<AudioClip> LoadFile(const std::string& file, std::string path, ClipLoadMode mode,
                                               std::string* error);

    const std::string& Name() const { return name; }   // last path part without extension: "Song_120"
    const std::string& Path() const { return path; }   // resource path or file it was made from
    int Channels() const { return channels; }          // 1 or 2
    int64_t Frames() const { return frames; }          // length in 48 kHz frames
    double Length() const { return static_cast<double>(frames) / 48000.0;}   // seconds
    bool IsStreamed() const { return streamed; }

    std::span<const float> Samples() const { return samples; }   // interleaved 48 kHz; empty when streamed

    // Streamed clips: the file and its own rate and length.
    const std::string& File() const { return file; }
    int FileSampleRate() const { return fileRate; }
    int64_t FileFrames() const { return fileFrames; }

private:
    std::string name, path, file;
    int channels = 1;
    int64_t frames = 0;
    bool streamed = false;
    int fileRate = 48000;
    int64_t fileFrames = 0;
    std::vector<float> samples;
};

// Linear-interpolation resampling of interleaved frames (also used by the tests' references).
std::vector<float> ResampleLinear(std::span<const float> interleaved, int channels, int fromRate, int toRate);

// The clip name of a path: "Sound/Music/Song_120.ogg" -> "Song_120".
std::string ClipNameOf(std::string_view path);

} // namespace kvx
