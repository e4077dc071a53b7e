// What this build of the game is. The version is set once, in the top
// CMakeLists.txt; the commit is read from git when the game is built
// (cmake/build_info.cmake makes the definitions).
#pragma once

namespace kvx {

const char* BuildVersion();       // "0.1.0"
const char* BuildCommit();        // "1a2b3c4d5e6f"; "...-dirty" with uncommitted changes; "unknown" outside git
const char* BuildDescription();   // "kovalux 0.1.0 (commit 1a2b3c4d5e6f)": --version and the log's first line

} // namespace kvx
