#include "app/paths.h"

#include <cstdlib>

namespace kvx {

namespace {

// An environment variable that holds an absolute path; the XDG rules say a
// relative one is invalid and must be ignored.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    std::string s = v;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

} // namespace

std::string DefaultDataDir() {
    if (std::string xdg = AbsoluteEnv("XDG_DATA_HOME"); !xdg.empty()) return xdg + "/kovalux";
    if (std::string home = AbsoluteEnv("HOME"); !home.empty()) return home + "/.local/share/kovalux";
    return {};
}

std::string DefaultCloudDir() {
    std::string data = DefaultDataDir();
    return data.empty() ? std::string() : data + "/cloud";
}

} // namespace kvx
