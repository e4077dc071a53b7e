// IUrlOpener: opens a web address in the system's browser (or the app that
// claims it). Only http and https addresses are opened; see CheckUrl.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// Whether url may be opened: "http://" or "https://" (any case) and a host,
// then an optional port, path, query and fragment, in printable ASCII from
// the URL character set only (letters, digits, -._~:/?#[]@!$&'()*+,;= and
// %XX escapes). Refused: any other scheme, no host, a user name or password
// before the host (the "@" trick that hides the real host), spaces, control
// or non-ASCII characters (escape them), backslashes, a bad %-escape or port,
// and more than kMaxUrlBytes. On refusal, *reason (when given) says why.
inline constexpr size_t kMaxUrlBytes = 8192;
bool CheckUrl(std::string_view url, std::string* reason = nullptr);

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;

    // Starts opening a checked URL and returns at once; false when refused
    // (logged with the reason) or when nothing could be started.
    virtual bool OpenUrl(std::string_view url) = 0;
};

} // namespace kvx
