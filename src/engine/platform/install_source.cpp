/*
 * Answers with the override while one is set, else with the choice KVX_RELEASE_PACKAGE fixed at
 * build time.
 */
#include "engine/platform/install_source.h"

namespace kvx {

namespace {
std::optional<InstallSource> gOverride;
}

InstallSource GetInstallSource() {
    if (gOverride) return *gOverride;
#ifdef KVX_RELEASE_PACKAGE
    return InstallSource::Store;
#else
    return InstallSource::Development;
#endif
}

bool IsStoreInstall() { return GetInstallSource() == InstallSource::Store; }

// An empty optional brings the build's own answer back.
void SetInstallSourceOverride(std::optional<InstallSource> source) { gOverride = source; }

} // namespace kvx
