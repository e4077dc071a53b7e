/*
 * Works out the data, cloud and pictures folders from environment variables and the user-dirs.dirs
 * file. Each lookup falls through to the next source when one is missing or not absolute, and an
 * empty string means that no source helped. Nothing is cached or created, so each call goes by the
 * environment as it then is.
 */
#include "engine/platform/desktop_paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kvx {

namespace {

// An environment variable that holds an absolute path; relative ones are
// invalid under the XDG rules and ignored.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    // Trailing slashes go so that callers can append "/name"; the size check keeps a bare "/" from
    // becoming empty, which would read as unset.
    std::string s = v;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string StripTrailingSlashes(std::string s) {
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

std::string PicturesDirFromUserDirs(const std::string& text, const std::string& home) {
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        static const std::string kKey = "XDG_PICTURES_DIR";
        if (line.compare(i, kKey.size(), kKey) != 0) continue;
        i += kKey.size();
        // The '=' must follow at once, which also turns away longer names that merely start with
        // the key.
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        if (i >= line.size() || line[i] != '"') continue;
        ++i;
        // The file is written shell-quoted: a backslash escapes the next character.
        std::string value;
        bool closed = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        if (!closed) continue;
        // The prefix is five characters long, so with home "/home/u" the value "$HOME/Pics"
        // becomes "/home/u/Pics"; "$HOMEX" fails both tests and is then dropped as relative.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            if (home.empty() || home[0] != '/') continue;
            value = home + value.substr(5);
        }
        if (value.empty() || value[0] != '/') continue;
        // No early return: a later usable line overrides this one, while a later broken line
        // leaves it in place.
        found = StripTrailingSlashes(value);
    }
    return found;
}

std::string PicturesDir() {
    if (std::string dir = AbsoluteEnv("XDG_PICTURES_DIR"); !dir.empty()) return dir;
    const std::string home = AbsoluteEnv("HOME");
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) {
        // A file that is missing or has no usable entry is no error; control goes on to the
        // default below.
        std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (std::string dir = PicturesDirFromUserDirs(text, home); !dir.empty()) return dir;
        }
    }
    return home.empty() ? std::string() : home + "/Pictures";
}

} // namespace kvx
