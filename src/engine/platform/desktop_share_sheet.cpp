/*
 * Saves a shared picture and its text as a pair of files, with one worker thread at a time. Share
 * checks the request on the calling thread and hands it to WriteShare on the worker; Poll later
 * joins the thread and runs the completion. Refused requests are queued and answered by Poll too,
 * so Share itself never calls a completion. Of the object's members the worker touches only result
 * and written, and Poll reads result only after written is true.
 */
#include "engine/platform/desktop_share_sheet.h"

#include "engine/core/log.h"
#include "engine/platform/desktop_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/image_codec.h"

namespace kvx {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// write may take only part of the buffer, so the loop moves on by what was accepted and retries
// when a signal interrupts it. On false, errno still holds the cause, which WriteShare reads at
// once.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// "20261223-115109" in local time.
std::string Stamp(int64_t unixMs) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

ShareResult Failed(std::string reason) {
    ShareResult r;
    r.outcome = ShareResult::Outcome::Failed;
    r.reason = std::move(reason);
    return r;
}

// Encodes and writes the pair of files; runs on the worker thread.
ShareResult WriteShare(const std::string& dir, const std::string& stamp, const ShareRequest& request) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return Failed("cannot make the folder " + dir + ": " + (ec ? ec.message() : "not a folder"));

    std::vector<uint8_t> png;
    png.reserve(request.rgba.size() / 2);
    // Encoding comes before any file is opened, so a failure here leaves no file to remove.
    if (!EncodePng(request.width, request.height, request.rgba.data(), &png))
        return Failed("the picture could not be encoded as PNG");

    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string base = dir + "/kovalux-share-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "");
        const std::string imagePath = base + ".png", textPath = base + ".txt";
        const int image = ::open(imagePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (image < 0) {
            if (errno == EEXIST) continue;
            return Failed("cannot write " + imagePath + ": " + ErrnoText(errno));
        }
        const int text = ::open(textPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (text < 0) {
            // errno is saved first because close and unlink may overwrite it. The image name is
            // given up as well, so that both files of a pair carry the same suffix.
            const int err = errno;
            ::close(image);
            ::unlink(imagePath.c_str());
            if (err == EEXIST) continue;
            return Failed("cannot write " + textPath + ": " + ErrnoText(err));
        }
        bool ok = WriteAll(image, png.data(), png.size());
        int err = ok ? 0 : errno;
        if (ok) {
            ok = WriteAll(text, request.text.data(), request.text.size());
            if (!ok) err = errno;
        }
        // close can report a write error that came late, so success needs both closes to work; the
        // first error is the one kept.
        if (::close(image) != 0 && ok) ok = false, err = errno;
        if (::close(text) != 0 && ok) ok = false, err = errno;
        if (!ok) {
            ::unlink(imagePath.c_str());
            ::unlink(textPath.c_str());
            return Failed("cannot write " + base + ".png/.txt: " + ErrnoText(err));
        }
        ShareResult r;
        r.outcome = ShareResult::Outcome::Shared;
        r.activity = "Pictures";
        r.imagePath = imagePath;
        r.textPath = textPath;
        return r;
    }
    return Failed("every file name for " + stamp + " in " + dir + " is taken");
}

} // namespace

DesktopShareSheet::DesktopShareSheet(DesktopShareSheetOptions opts) : options(std::move(opts)) {}

DesktopShareSheet::~DesktopShareSheet() {
    // Destroying a joinable std::thread ends the program, and the worker uses this object's
    // members, so it must finish first.
    if (worker.joinable()) worker.join();
}

int64_t DesktopShareSheet::Now() const {
    if (options.clockMs) return options.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string DesktopShareSheet::ShareDir() const {
    const std::string pictures = options.picturesDir.empty() ? PicturesDir() : options.picturesDir;
    return pictures.empty() ? std::string() : pictures + "/Kovalux";
}

void DesktopShareSheet::Share(ShareRequest request, Completion done) {
    auto refuse = [&](std::string reason) {
        Log::Warning("Share refused: " + reason);
        refused.emplace_back(std::move(done), Failed(std::move(reason)));
    };
    if (busy) return refuse("a share is already in progress");
    if (request.width <= 0 || request.height <= 0 || request.width > kMaxSide || request.height > kMaxSide)
        return refuse(Str("bad picture size ", request.width, " x ", request.height));
    // Widened to size_t before multiplying; the largest picture, 8192 x 8192 x 4, takes 268435456
    // bytes.
    if (request.rgba.size() != static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4)
        return refuse(Str("the picture holds ", request.rgba.size(), " bytes, not ", request.width, " x ", request.height, " x 4"));
    const std::string dir = ShareDir();
    if (dir.empty()) return refuse("there is no pictures folder (HOME is not an absolute path)");

    // Set before the thread starts, since a fast worker could otherwise set written and have it
    // cleared again here.
    pending = std::move(done);
    written = false;
    busy = true;
    try {
        worker = std::thread([this, dir, stamp = Stamp(Now()), request = std::move(request)] {
            result = WriteShare(dir, stamp, request);
            // Set last: the atomic store makes the finished result visible to Poll once it reads
            // true.
            written = true;
        });
    } catch (const std::system_error& e) {
        busy = false;
        refuse(std::string("no thread to write the picture: ") + e.what());
        // done was already moved into pending, so refuse queued an empty completion; the real one
        // is put in its place.
        if (pending) refused.back().first = std::move(pending);
        pending = nullptr;
    }
}

void DesktopShareSheet::WaitForWrite() {
    if (worker.joinable()) worker.join();
}

void DesktopShareSheet::Poll() {
    if (!refused.empty()) {
        // The queue is emptied before the callbacks run, so a completion that calls Share can
        // queue a new refusal without disturbing this loop.
        auto batch = std::move(refused);
        refused.clear();
        for (auto& [done, r] : batch)
            if (done) done(r);
    }
    if (!busy || !written) return;
    if (worker.joinable()) worker.join();
    // State is reset and the completion moved out before done runs, so done may start another
    // share.
    busy = false;
    ShareResult r = std::move(result);
    Completion done = std::move(pending);
    pending = nullptr;
    if (r.Shared())
        Log::Info("Shared to " + r.imagePath);
    else
        Log::Warning("Share failed: " + r.reason);
    if (done) done(r);
}

} // namespace kvx
