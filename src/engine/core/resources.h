// Resources: files of the game's content, found by a path without an
// extension, relative to the content roots ("Sound/Music/Song_120").
//
// There are two roots: the content folder of the repository and the build's
// generated content (made by the project's tools). A path can never leave
// them: absolute paths, "..", "." and backslashes are refused with an error.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::Resources {

void SetRoots(std::vector<std::string> roots);       // searched in order
const std::vector<std::string>& Roots();

// Why a resource path is not allowed, or empty when it is fine.
std::string CheckPath(std::string_view path);

// The file for the path with the first extension that exists, in the first root that has it.
std::optional<std::string> Resolve(std::string_view path, std::initializer_list<const char*> extensions);

// Reads a text resource. On failure logs one error naming the path and returns false.
bool LoadText(std::string_view path, std::string* out, std::string* filePath = nullptr,
              std::initializer_list<const char*> extensions = {".json", ".txt", ""});
bool LoadBytes(std::string_view path, std::vector<unsigned char>* out,
               std::initializer_list<const char*> extensions, std::string* filePath = nullptr);

// Names of the resources in a folder, without extensions, sorted, from all roots.
std::vector<std::string> List(std::string_view folder);

} // namespace kvx::Resources
