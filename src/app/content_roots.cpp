/*
 * Picks the content roots by comparing the running executable's folder with the build's app
 * folder: a match gives the source and generated dirs, anything else the install layout.
 */
#include "app/content_roots.h"

#include <filesystem>
#include <system_error>

#if !defined(KVX_SOURCE_CONTENT_DIR) || !defined(KVX_GENERATED_CONTENT_DIR) || !defined(KVX_BUILD_APP_DIR) || \
    !defined(KVX_INSTALL_DATA_FROM_BIN) || !defined(KVX_INSTALL_DATA_DIR)
#error "the content dirs of the build and of the install layout must be defined (src/app/CMakeLists.txt)"
#endif

namespace kvx {

namespace fs = std::filesystem;

namespace {

// Normalising folds "bin/.." away as text, without touching the disk.
ContentRoots InstalledRoots(const fs::path& dataDir) {
    return {(dataDir / "content").lexically_normal().string(), (dataDir / "generated").lexically_normal().string()};
}

} // namespace

ContentRoots FindContentRoots() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return InstalledRoots(KVX_INSTALL_DATA_DIR);
    const fs::path binDir = exe.parent_path();
    // equivalent compares what the paths lead to, so a symlinked build folder still matches. An
    // error counts as no match.
    if (fs::equivalent(binDir, KVX_BUILD_APP_DIR, ec) && !ec) return {KVX_SOURCE_CONTENT_DIR, KVX_GENERATED_CONTENT_DIR};
    return InstalledRoots(binDir / KVX_INSTALL_DATA_FROM_BIN);
}

} // namespace kvx
