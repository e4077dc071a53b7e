/*
 * Vets a URL, starts the opener program with it and keeps track of the processes started. OpenUrl
 * spawns nothing unless CheckUrl passes, which scans the bytes first and then splits off the
 * scheme and the host part for closer checks. A failed check hands one short reason back up to
 * OpenUrl's log line. The pids of started processes collect in children until Reap finds them
 * finished; the public calls and the destructor run it, and it does not block on a process that is
 * still going.
 */
#include "engine/platform/desktop_url_opener.h"

#include "engine/core/log.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace kvx {

namespace {

// Returns false in every case, so a check can refuse and return in one statement. A null reason
// just drops the text.
bool Refuse(std::string* reason, std::string why) {
    if (reason) *reason = std::move(why);
    return false;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The characters a URL may hold unescaped.
bool IsUrlChar(char c) {
    if (IsAlnum(c)) return true;
    // strchr also matches the string's own closing zero, so without the second test a NUL would
    // count as allowed.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool CheckPort(std::string_view port, std::string* reason) {
    // 65535 has five digits, and the cap also keeps value far from overflowing.
    if (port.empty() || port.size() > 5) return Refuse(reason, "bad port");
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return Refuse(reason, "bad port");
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return Refuse(reason, "port out of range");
    return true;
}

bool CheckHost(std::string_view authority, std::string* reason) {
    if (authority.empty()) return Refuse(reason, "no host");
    // Text before an '@' is not the host but can look like it to a reader, so such an authority is
    // refused whole.
    if (authority.find('@') != std::string_view::npos) return Refuse(reason, "a user name or password before the host");
    std::string_view host = authority, port;
    bool hasPort = false;
    // The brackets keep an IPv6 address's own colons apart from the port's: "[::1]:8080" gives
    // host "::1" and port "8080".
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return Refuse(reason, "unclosed IPv6 address");
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return Refuse(reason, "text after the IPv6 address");
            port = after.substr(1);
            hasPort = true;
        }
        if (host.empty()) return Refuse(reason, "no host");
        for (char c : host)
            if (!IsHex(c) && c != ':' && c != '.') return Refuse(reason, "bad IPv6 address");
        // The loop alone would let "[12.34]" through; an IPv6 address has at least one colon.
        if (host.find(':') == std::string_view::npos) return Refuse(reason, "bad IPv6 address");
    } else {
        if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            hasPort = true;
        }
        if (host.empty()) return Refuse(reason, "no host");
        // '%' is not accepted here, so an escape that passed CheckUrl's scan is still refused
        // inside a host name.
        for (char c : host)
            if (!IsAlnum(c) && c != '.' && c != '-' && c != '_') return Refuse(reason, Str("character '", c, "' in the host"));
        if (host.front() == '.' || host.front() == '-' || host.find("..") != std::string_view::npos)
            return Refuse(reason, "bad host name");
    }
    // hasPort decides, not an empty port, so "host" passes while "host:" is refused as a bad port.
    return !hasPort || CheckPort(port, reason);
}

} // namespace

bool CheckUrl(std::string_view url, std::string* reason) {
    if (url.empty()) return Refuse(reason, "empty");
    if (url.size() > kMaxUrlBytes) return Refuse(reason, Str("longer than ", kMaxUrlBytes, " bytes"));
    for (size_t i = 0; i < url.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and be reported as control
        // characters.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ' ') return Refuse(reason, "contains a space");
        if (c < 0x20 || c == 0x7f) return Refuse(reason, "contains a control character");
        if (c > 0x7f) return Refuse(reason, "contains a non-ASCII byte (escape it as %XX)");
        if (!IsUrlChar(static_cast<char>(c))) return Refuse(reason, Str("character '", static_cast<char>(c), "' is not allowed"));
        // The length test comes first and keeps both look-aheads inside the URL; a trailing "%4"
        // is refused by it.
        if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2])))
            return Refuse(reason, "bad %-escape");
    }
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return Refuse(reason, "no scheme");
    // The first colon ends the scheme, so "localhost:8080" is refused for its scheme "localhost".
    // Lower lets "HTTPS" pass.
    const std::string scheme = Lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return Refuse(reason, "scheme \"" + scheme + "\" is not http or https");
    if (url.substr(colon + 1, 2) != "//") return Refuse(reason, "no host");
    const size_t hostStart = colon + 3;
    // With nothing after the host the search gives npos, the largest size_t, and min turns that
    // into the URL's length.
    const size_t hostEnd = std::min(url.size(), url.find_first_of("/?#", hostStart));
    if (!CheckHost(url.substr(hostStart, hostEnd - hostStart), reason)) return false;
    const std::string_view rest = url.substr(hostEnd);
    if (rest.find_first_of("[]") != std::string_view::npos) return Refuse(reason, "brackets outside an IPv6 host");
    if (std::count(rest.begin(), rest.end(), '#') > 1) return Refuse(reason, "more than one '#'");
    return true;
}

DesktopUrlOpener::DesktopUrlOpener(std::string prog) : program(std::move(prog)) {}

DesktopUrlOpener::~DesktopUrlOpener() { Reap(); }

void DesktopUrlOpener::Reap() {
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // 0 from waitpid means still running, so the pid stays. ECHILD means there is no such
        // child left to wait for; keeping that pid would hold the list non-empty for good.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

size_t DesktopUrlOpener::RunningChildren() {
    Reap();
    return children.size();
}

bool DesktopUrlOpener::WaitForChildren(double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        Reap();
        if (children.empty()) return true;
        // Tested after a Reap, so a timeout of 0 still makes one full check.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool DesktopUrlOpener::OpenUrl(std::string_view url) {
    Reap();
    std::string reason;
    if (!CheckUrl(url, &reason)) {
        // The address itself is not logged: it may carry a token in its query.
        Log::Warning("URL refused: " + reason);
        return false;
    }
    // A string_view need not end in a zero byte, which an argv entry must.
    const std::string arg(url);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        Log::Error("URL opener: posix_spawnattr_init failed");
        return false;
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    // Signals the game ignores would stay ignored across exec, so all are set back to default.
    // SIGKILL and SIGSTOP are left out because their action cannot be changed.
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (err != 0) {
        if (err == ENOENT)
            Log::Warning(Str("URL opener: ", program, " was not found", program.find('/') == std::string::npos ? " on PATH" : ""));
        else
            Log::Error(Str("URL opener: cannot start ", program, ": ", std::strerror(err)));
        return false;
    }
    // True means only that the process was started; its exit status is discarded later in Reap.
    children.push_back(pid);
    return true;
}

} // namespace kvx
