// Where this copy of the game came from. A release package counts as a store
// install (debug tools are forced off); a development build does not.
#pragma once

#include <optional>

namespace kvx {

enum class InstallSource { Development = 0, Store = 1 };

InstallSource GetInstallSource();
bool IsStoreInstall();
void SetInstallSourceOverride(std::optional<InstallSource> source);   // tests and tools

} // namespace kvx
