// Where the game keeps its files on a desktop, after the XDG base directory rules.
#pragma once

#include <string>

namespace kvx {

// $XDG_DATA_HOME/kovalux when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/kovalux; empty when neither variable helps.
std::string DefaultDataDir();

// <DefaultDataDir()>/cloud: the cloud store every device process of this
// user shares unless told otherwise (so a --data-dir of its own makes a
// second device of the same player). Empty when DefaultDataDir() is.
std::string DefaultCloudDir();

} // namespace kvx
