// DesktopShareSheet: shares by saving. The picture goes to
// <pictures>/Kovalux/kovalux-share-<YYYYMMDD-HHMMSS>.png (local time; "-2",
// "-3", ... added when the name is taken) and the text, as UTF-8, to the
// .txt file of the same name beside it. The pictures folder is the XDG one
// (PicturesDir) unless the options name another.
//
// The PNG is encoded and written on a worker thread (about 20 ms for a
// 700 x 700 card), so the frame that shares does not wait for it; Poll
// delivers the result on the main thread once it is written. A name is
// claimed with O_EXCL, so two processes never write one file; a failed
// write removes what it had written.
#pragma once

#include "engine/platform/share_sheet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvx {

struct DesktopShareSheetOptions {
    std::string picturesDir;              // empty: PicturesDir(), looked up at each share
    std::function<int64_t()> clockMs;     // unix milliseconds for the file names; empty: the system clock
};

class DesktopShareSheet final : public IShareSheet {
public:
    static constexpr int kMaxSide = 8192;   // larger pictures are refused

    explicit DesktopShareSheet(DesktopShareSheetOptions options = {});
    ~DesktopShareSheet() override;   // waits for a picture being written; its completion is dropped
    DesktopShareSheet(const DesktopShareSheet&) = delete;
    DesktopShareSheet& operator=(const DesktopShareSheet&) = delete;

    bool IsReady() const override { return !busy; }
    void Share(ShareRequest request, Completion done) override;
    void Poll() override;

    std::string ShareDir() const;    // <pictures>/Kovalux; empty when there is no pictures folder
    void WaitForWrite();             // blocks until the share in progress is written (Poll still delivers it)

private:
    int64_t Now() const;

    DesktopShareSheetOptions options;
    bool busy = false;               // a share is on its way (main thread)
    std::thread worker;
    std::atomic<bool> written{false};
    ShareResult result;              // written by the worker before `written` is set
    Completion pending;              // the completion of the share in progress
    std::vector<std::pair<Completion, ShareResult>> refused;   // delivered by the next Poll
};

} // namespace kvx
