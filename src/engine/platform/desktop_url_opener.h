// DesktopUrlOpener: hands a checked URL to the desktop's opener, xdg-open
// found on PATH, as its one argument. The program is started with
// posix_spawnp and an argument vector, never through a shell, in a session
// of its own (so a Ctrl-C of the game does not reach the browser), with the
// game's environment and an unblocked signal mask. Finished children are
// reaped at every OpenUrl and at destruction; one still running then is left
// to the system.
#pragma once

#include "engine/platform/url_opener.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvx {

class DesktopUrlOpener final : public IUrlOpener {
public:
    // program: the opener to start, looked up on PATH unless it holds a "/".
    explicit DesktopUrlOpener(std::string program = "xdg-open");
    ~DesktopUrlOpener() override;
    DesktopUrlOpener(const DesktopUrlOpener&) = delete;
    DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

    bool OpenUrl(std::string_view url) override;

    size_t RunningChildren();   // reaps the finished ones first
    bool WaitForChildren(double timeoutSeconds);   // true when every child has exited (tests, quitting)

private:
    void Reap();

    std::string program;
    std::vector<pid_t> children;
};

} // namespace kvx
