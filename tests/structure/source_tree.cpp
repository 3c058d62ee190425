/*
 * Walks the source tree and reads its files. SourceFiles returns names relative to root, so a
 * caller must put the root back in front before passing one to ReadFile.
 */
#include "tests/structure/source_tree.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace structure {

namespace fs = std::filesystem;

std::vector<std::string> SourceFiles(const fs::path& root) {
    static const std::set<std::string, std::less<>> kExtensions = {".h", ".hpp", ".c", ".cpp", ".def", ".inc"};
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            const bool buildTree = fs::exists(path / "CMakeCache.txt") || (it.depth() == 0 && name == "build");
            // Without the disabled recursion the walk would still enter the folder; continue alone
            // only skips its own entry. Depth is 0 directly under root, so a deeper build/ is
            // pruned only if it holds a CMakeCache.txt.
            if (name.starts_with('.') || buildTree) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && kExtensions.contains(path.extension().string()))
            files.push_back(fs::relative(path, root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace structure
