// AudioStream: one playback of a streamed clip, decoded ahead into a ring.
//
// The streaming side (the streamer's thread, or the null device's render
// call) fills the ring; the mixer drains it on the audio thread. The ring is
// single-producer single-consumer and lock-free; the mixer never waits: when
// the ring runs dry before the end, the voice stands still (an underrun) and
// goes on when frames arrive. Seeking makes a new stream at the new place.
//
// AudioStreamer: the set of live streams and the thread that keeps them full.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvx {

class AudioStream {
public:
    static constexpr int64_t kRingFrames = 48000;     // 1 s ahead of the voice
    static constexpr int64_t kChunkFrames = 4096;     // decoded per read
    static constexpr int64_t kPrefillFrames = 8192;   // decoded at open, before the voice starts

    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Opens file for a playback from startFrame (file frames). channels is the clip's (1 or 2); loop wraps
    // to the start at the end. Decodes kPrefillFrames at once. Null with *error when the file cannot open.
    static std::unique_ptr<AudioStream> Open(const std::string& file, int channels, int64_t startFrame, bool loop,
                                             std::string* error);

    int Channels() const { return channels; }

    // Producer side. Decodes into the free part of the ring; returns frames written.
    int64_t Fill();
    bool Failed() const { return failed.load(std::memory_order_acquire); }   // a read failed before the end

    // Consumer side (the mixer). Between BeginRead and EndRead, PopFrame hands out frames in play order.
    enum class Pop { Frame, Empty, End };
    void BeginRead();
    Pop PopFrame(float* frame);     // frame: Channels() floats
    void EndRead();

    int64_t Buffered() const;       // frames decoded and not yet played

private:
    AudioStream() = default;
    struct Decoder;

    std::unique_ptr<Decoder> decoder;
    int channels = 1;
    bool loop = false;
    std::vector<float> ring;         // kRingFrames * channels
    std::vector<float> scratch;      // producer's decode buffer
    std::atomic<bool> failed{false};
    alignas(64) std::atomic<uint64_t> writePos{0};
    alignas(64) std::atomic<uint64_t> readPos{0};
    alignas(64) std::atomic<bool> ended{false};   // every frame of a non-looping stream is in the ring
    uint64_t readCursor = 0, readLimit = 0;       // consumer's view during a read
    bool readEnded = false;
};

class AudioStreamer {
public:
    AudioStreamer() = default;
    ~AudioStreamer();
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    void Add(std::shared_ptr<AudioStream> stream);    // main thread
    void Remove(const AudioStream* stream);           // main thread; the stream lives on while it is being filled
    size_t Count() const;

    void Pump();                 // fills every stream now, on the calling thread
    void StartThread();          // pumps every kPeriodMs on a thread of its own
    void StopThread();           // joins it
    bool Threaded() const { return worker.joinable(); }

    static constexpr int kPeriodMs = 5;

private:
    mutable std::mutex mutex;    // guards streams; never taken on the audio thread
    std::mutex pumpMutex;        // one Pump at a time (the thread, or a caller while none runs)
    std::condition_variable wake;
    std::vector<std::shared_ptr<AudioStream>> streams;
    std::vector<std::shared_ptr<AudioStream>> pumping;   // copy filled outside the lock
    std::thread worker;
    bool stop = false;
};

} // namespace kvx
