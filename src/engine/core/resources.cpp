/*
 * Turns an extensionless resource path into a file under one of the content roots and reads it
 * whole. CheckPath guards each way in: Resolve, LoadBytes and List call it before they touch the
 * disk, and LoadText goes through LoadBytes. The root list is shared and starts empty, so nothing
 * is found until SetRoots has been called.
 */
#include "engine/core/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace kvx::Resources {

namespace {
std::vector<std::string>& RootList() {
    static std::vector<std::string> roots;
    return roots;
}
} // namespace

void SetRoots(std::vector<std::string> roots) { RootList() = std::move(roots); }
const std::vector<std::string>& Roots() { return RootList(); }

// Works on the text alone and returns the reason for a refusal. Absolute paths must go because
// joining one to a root with fs::path's `/` would drop the root.
std::string CheckPath(std::string_view path) {
    if (path.empty()) return "the path is empty";
    if (path.front() == '/' || path.find(':') != std::string_view::npos) return "absolute paths are not allowed";
    if (path.find('\\') != std::string_view::npos) return "backslashes are not allowed";
    if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character";
    size_t start = 0;
    // `<=` lets the loop see the empty part after a trailing slash: for "a/", start becomes 2,
    // equal to the size, and the path is refused.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") return "'..' is not allowed";
        if (part == "." || part.empty()) return "empty or '.' path parts are not allowed";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

std::optional<std::string> Resolve(std::string_view path, std::initializer_list<const char*> extensions) {
    if (!CheckPath(path).empty()) return std::nullopt;
    // Root order outranks extension order: a .txt in the first root wins over a .json in the
    // second.
    for (const std::string& root : RootList()) {
        for (const char* ext : extensions) {
            fs::path p = fs::path(root) / (std::string(path) + ext);
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) return p.string();
        }
    }
    return std::nullopt;
}

bool LoadBytes(std::string_view path, std::vector<unsigned char>* out, std::initializer_list<const char*> extensions,
               std::string* filePath) {
    // Checked here as well as in Resolve, so that the log can tell a refused path from a missing
    // file. `*out` is untouched on each failure.
    std::string why = CheckPath(path);
    if (!why.empty()) {
        Log::Error(Str("resource '", path, "' refused: ", why));
        return false;
    }
    auto file = Resolve(path, extensions);
    if (!file) {
        Log::Error(Str("resource '", path, "' not found"));
        return false;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        Log::Error(Str("resource '", path, "' could not be read: ", *file));
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (filePath) *filePath = *file;
    return true;
}

bool LoadText(std::string_view path, std::string* out, std::string* filePath,
              std::initializer_list<const char*> extensions) {
    std::vector<unsigned char> bytes;
    if (!LoadBytes(path, &bytes, extensions, filePath)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

std::vector<std::string> List(std::string_view folder) {
    // The set sorts the names and merges duplicates: "a.json" in one root and "a.txt" in another
    // give one "a". Subfolders are not entered.
    std::set<std::string> names;
    if (!CheckPath(folder).empty()) return {};
    for (const std::string& root : RootList()) {
        std::error_code ec;
        fs::path dir = fs::path(root) / std::string(folder);
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file()) names.insert(e.path().stem().string());
    }
    return {names.begin(), names.end()};
}

} // namespace kvx::Resources
