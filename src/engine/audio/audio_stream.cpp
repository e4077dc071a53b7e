// Streaming playback through libsndfile.
#include "engine/audio/audio_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>

namespace kvx {

// Owns the libsndfile handle, so the early returns in Open close the file with no step of their
// own.
struct AudioStream::Decoder {
    SNDFILE* file = nullptr;
    int fileChannels = 1;
    int64_t fileFrames = 0;
    ~Decoder() {
        if (file) sf_close(file);
    }
};

AudioStream::~AudioStream() = default;

std::unique_ptr<AudioStream> AudioStream::Open(const std::string& file, int channels, int64_t startFrame, bool loop,
                                               std::string* error) {
    auto d = std::make_unique<Decoder>();
    SF_INFO info{};
    d->file = sf_open(file.c_str(), SFM_READ, &info);
    if (!d->file) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    d->fileChannels = info.channels;
    d->fileFrames = info.frames;
    std::unique_ptr<AudioStream> s(new AudioStream());
    s->channels = std::clamp(channels, 1, 2);
    s->loop = loop;
    s->ring.assign(static_cast<size_t>(kRingFrames * s->channels), 0.0f);
    // Sized by the file's channel count, not the clip's, because sf_readf_float writes every
    // channel of each frame it reads.
    s->scratch.assign(static_cast<size_t>(kChunkFrames * info.channels), 0.0f);
    // A start past the end wraps when looping: frame 50000 of a 48000-frame file starts at 2000.
    // Otherwise the stream is marked ended at once, and the first PopFrame gives End.
    if (startFrame >= info.frames) {
        if (!loop) s->ended.store(true, std::memory_order_release);
        startFrame = loop && info.frames > 0 ? startFrame % info.frames : info.frames;
    }
    if (startFrame > 0 && sf_seek(d->file, startFrame, SEEK_SET) < 0) {
        *error = "it cannot seek";
        return nullptr;
    }
    s->decoder = std::move(d);
    // A Fill that returns 0 ends the loop for short files: with 1000 frames the first call writes
    // them and sets ended, the second returns 0, though fewer than kPrefillFrames are buffered.
    while (s->Buffered() < kPrefillFrames && s->Fill() > 0) {
    }
    return s;
}

// Both positions count frames since the open and are not wrapped; only ring slots are. With 50000
// written and 49000 read, 1000 are buffered and the next read is slot 1000.
int64_t AudioStream::Buffered() const {
    return static_cast<int64_t>(writePos.load(std::memory_order_acquire) - readPos.load(std::memory_order_acquire));
}

int64_t AudioStream::Fill() {
    if (ended.load(std::memory_order_relaxed)) return 0;
    const uint64_t w = writePos.load(std::memory_order_relaxed);
    // The acquire pairs with the release in EndRead: a slot is counted as free only after the
    // mixer has copied it out.
    const int64_t space = kRingFrames - static_cast<int64_t>(w - readPos.load(std::memory_order_acquire));
    int64_t written = 0;
    bool wrapped = false;   // a loop that reads nothing after a wrap is a file with no frames
    while (written < space) {
        const int64_t want = std::min<int64_t>(kChunkFrames, space - written);
        const sf_count_t got = sf_readf_float(decoder->file, scratch.data(), want);
        if (got <= 0) {
            // A read that yields nothing before the file's frame count is a decoding failure, and
            // it ends the stream even when it loops.
            const bool atEnd = sf_seek(decoder->file, 0, SEEK_CUR) >= decoder->fileFrames;
            if (!atEnd) failed.store(true, std::memory_order_release);
            if (loop && atEnd && !wrapped && sf_seek(decoder->file, 0, SEEK_SET) == 0) {
                wrapped = true;
                continue;
            }
            // The last frames are published before ended, which is the order BeginRead relies on.
            writePos.store(w + static_cast<uint64_t>(written), std::memory_order_release);
            ended.store(true, std::memory_order_release);
            return written;
        }
        wrapped = false;
        const int fc = decoder->fileChannels;
        for (sf_count_t f = 0; f < got; ++f) {
            const size_t slot = static_cast<size_t>((w + static_cast<uint64_t>(written + f)) % kRingFrames) * channels;
            // Channels the file lacks repeat its last one, so a mono file fills both sides of a
            // stereo clip; channels beyond the clip's are dropped.
            for (int c = 0; c < channels; ++c) ring[slot + c] = scratch[static_cast<size_t>(f * fc + std::min(c, fc - 1))];
        }
        written += got;
    }
    writePos.store(w + static_cast<uint64_t>(written), std::memory_order_release);
    return written;
}

void AudioStream::BeginRead() {
    readEnded = ended.load(std::memory_order_acquire);   // before writePos: an ended stream's frames are all visible
    readLimit = writePos.load(std::memory_order_acquire);
    readCursor = readPos.load(std::memory_order_relaxed);
}

AudioStream::Pop AudioStream::PopFrame(float* frame) {
    if (readCursor == readLimit) return readEnded ? Pop::End : Pop::Empty;
    const size_t slot = static_cast<size_t>(readCursor % kRingFrames) * channels;
    for (int c = 0; c < channels; ++c) frame[c] = ring[slot + c];
    ++readCursor;
    return Pop::Frame;
}

// PopFrame moves only readCursor; this gives all the slots read back to Fill in one store.
void AudioStream::EndRead() { readPos.store(readCursor, std::memory_order_release); }

// Streamer ------------------------------------------------------------------

AudioStreamer::~AudioStreamer() { StopThread(); }

void AudioStreamer::Add(std::shared_ptr<AudioStream> stream) {
    {
        std::lock_guard lock(mutex);
        streams.push_back(std::move(stream));
    }
    wake.notify_one();
}

void AudioStreamer::Remove(const AudioStream* stream) {
    std::lock_guard lock(mutex);
    std::erase_if(streams, [stream](const std::shared_ptr<AudioStream>& s) { return s.get() == stream; });
}

size_t AudioStreamer::Count() const {
    std::lock_guard lock(mutex);
    return streams.size();
}

void AudioStreamer::Pump() {
    std::lock_guard pumpLock(pumpMutex);
    {
        std::lock_guard lock(mutex);
        // Working on a copy keeps mutex free during the slow decoding, so Add and Remove do not
        // wait for it.
        pumping.assign(streams.begin(), streams.end());
    }
    for (const auto& s : pumping) s->Fill();
    pumping.clear();   // keeps its capacity; a removed stream dies here or with its last owner
}

void AudioStreamer::StartThread() {
    if (worker.joinable()) return;
    {
        std::lock_guard lock(mutex);
        // An earlier StopThread left this true, and a new thread would leave its loop at once.
        stop = false;
    }
    worker = std::thread([this] {
        std::unique_lock lock(mutex);
        while (!stop) {
            lock.unlock();
            Pump();
            lock.lock();
            wake.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return stop; });
        }
    });
}

void AudioStreamer::StopThread() {
    if (!worker.joinable()) return;
    {
        // Set under the mutex so that the worker cannot miss it between testing stop and going to
        // sleep. The lock is released before join, because the worker needs it to finish.
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}

} // namespace kvx
