// The check that folders depend one way. README.md holds the one list: a
// table with a row per folder and the folders it may include. The check reads
// that table, refuses one whose folders include each other round a cycle, and
// holds every source's quoted includes to it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/structure/source_text.h"

namespace structure {

// The table: each folder ("camera", "camera/models"; no trailing '/') with
// the folders it may include and the README line of its row. A file belongs
// to the row of the longest folder that holds it; a folder may always include
// its own files.
struct IncludeRules {
    struct Row {
        std::set<std::string> mayInclude;
        int line = 0;
    };
    std::map<std::string, Row> rows;

    // The row folder that holds a path, or "" when no row does.
    std::string FolderOf(std::string_view path) const;
};

// Reads the markdown table whose header cells are "folder" and "may
// include": each row names one folder in backquotes in its first cell and the
// folders it may include, each in backquotes, in the second; words outside
// backquotes ("the standard library") are for the reader. Problems with the
// table itself (none found, a folder twice, an included folder without a row
// of its own) go to `problems`, naming README.md and the line.
IncludeRules ParseIncludeTable(std::string_view readme, std::vector<Finding>& problems);

// One cycle of the table's graph (folder, what it may include, ..., the first
// folder again), or empty when there is none.
std::vector<std::string> FindCycle(const IncludeRules& rules);

// Every quoted include of one source that the table does not allow. A quoted
// name is found beside the including file when it is there (existsInTree
// tells), else from the source root; a name without a folder is a public
// header of include/.
std::vector<Finding> ScanIncludes(std::string_view file, std::string_view source, const IncludeRules& rules,
                                  const std::function<bool(const std::string&)>& existsInTree);

}  // namespace structure
