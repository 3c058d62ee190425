// The repository's own sources, as the structure checks read them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace structure {

// The C and C++ sources under root (.h, .hpp, .c, .cpp, .def, .inc), as
// '/'-separated paths relative to it, sorted. Hidden folders and build trees
// (a folder holding a CMakeCache.txt, and build/ at the top) are no sources.
std::vector<std::string> SourceFiles(const std::filesystem::path& root);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace structure
