// Where the game's content is, found from the game's own executable.
//
// A game run from its build folder reads the repository's content/ and the
// build's generated content (build/content). Anywhere else the game counts as
// installed and reads <bin>/../share/kovalux/content and .../generated, the
// path from its executable's folder as the install laid it out, so a prefix
// moved as a whole still works. Nothing is written there. --content-dir
// replaces the first root; the generated one stays.
#pragma once

#include <string>

namespace kvx {

struct ContentRoots {
    std::string content;     // scenes, levels, templates, localisation, shaders, ...
    std::string generated;   // made by the project's tools: music, sounds, sprite sheet, card art
};

// The roots for the running executable (/proc/self/exe). When that cannot be
// read, the roots under the install prefix the game was configured with.
ContentRoots FindContentRoots();

} // namespace kvx
