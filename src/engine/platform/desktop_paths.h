// Folders of the desktop session that the platform services write to, after
// the XDG user-dirs rules. Nothing here runs a program or a shell.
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

// The user's pictures folder: $XDG_PICTURES_DIR when it is an absolute path;
// else the XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), "$HOME/..." or an absolute path in quotes; else
// $HOME/Pictures. Empty when none of these gives an absolute path.
std::string PicturesDir();

// Reads the XDG_PICTURES_DIR entry of a user-dirs.dirs text, with home for
// "$HOME"; empty when the text has no usable entry. The last entry wins.
std::string PicturesDirFromUserDirs(const std::string& userDirsText, const std::string& home);

} // namespace kvx
