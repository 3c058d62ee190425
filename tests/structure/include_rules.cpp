/*
 * Turns the README's folder table into a map of rows and checks sources against it.
 * ParseIncludeTable comes first and reports faults of the table itself; FindCycle and ScanIncludes
 * then work on the rows it returns. FolderOf links paths to rows, for the including file as well
 * as for the file it includes. The scanning is textual, by line and by character, with no markdown
 * parser or preprocessor behind it.
 */
#include "tests/structure/include_rules.h"

#include <algorithm>
#include <functional>

namespace structure {

namespace {

constexpr std::string_view kReadme = "README.md";

std::string_view Trim(std::string_view s) {
    // The '\r' lets lines that end in CRLF compare equal to plain text.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The cells of a markdown table line: "| a | b |" -> a, b.
std::vector<std::string_view> Cells(std::string_view line) {
    std::vector<std::string_view> cells;
    line = Trim(line);
    // No cells at all means "not a table line", which ParseIncludeTable takes as the end of the
    // table.
    if (!line.starts_with('|')) return cells;
    line.remove_prefix(1);
    // Without this the closing bar would add an empty last cell. An empty cell in the middle still
    // counts: "| `include/` | |" gives two cells, the second one empty.
    if (line.ends_with('|')) line.remove_suffix(1);
    size_t from = 0;
    while (true) {
        const size_t bar = line.find('|', from);
        cells.push_back(Trim(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from)));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    return cells;
}

// The backquoted words of a cell, each without a trailing '/'.
std::vector<std::string> Quoted(std::string_view cell) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = cell.find('`', at)) != std::string_view::npos) {
        const size_t end = cell.find('`', at + 1);
        // A backquote without a partner ends the search, and the text after it is ignored.
        if (end == std::string_view::npos) break;
        std::string name(cell.substr(at + 1, end - at - 1));
        while (name.ends_with('/')) name.pop_back();
        names.push_back(name);
        at = end + 1;
    }
    return names;
}

// a/b/../c -> a/c; ./ dropped.
std::string Normalised(std::string_view path) {
    std::vector<std::string> parts;
    size_t from = 0;
    // The bound includes path.size() because a path ending in '/' leaves one last empty part,
    // which is dropped like any other.
    while (from <= path.size()) {
        const size_t slash = path.find('/', from);
        const std::string part(
            path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (part == "..") {
            // A ".." with nothing left to remove is dropped, so the result never climbs above the
            // root: "../a" gives "a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// The name of a quoted include on this line (#include "name"), or empty.
std::string_view QuotedInclude(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('#')) return {};
    // Trimmed again after the '#', so "#  include" is recognised too.
    line = Trim(line.substr(1));
    if (!line.starts_with("include")) return {};
    line = Trim(line.substr(7));
    if (!line.starts_with('"')) return {};
    const size_t end = line.find('"', 1);
    return end == std::string_view::npos ? std::string_view{} : line.substr(1, end - 1);
}

}  // namespace

std::string IncludeRules::FolderOf(std::string_view path) const {
    std::string best;
    for (const auto& [folder, row] : rows) {
        // The '/' must follow the folder name directly, so "cameras/x.h" is not in "camera". The
        // length test comes first and keeps that index inside the path.
        if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/' &&
            folder.size() > best.size())
            best = folder;
    }
    return best;
}

IncludeRules ParseIncludeTable(std::string_view readme, std::vector<Finding>& problems) {
    IncludeRules rules;
    const std::vector<std::string_view> lines = Lines(readme);
    // Stays at lines.size() when no header is found.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> cells = Cells(lines[i]);
        if (cells.size() == 2 && cells[0] == "folder" && cells[1] == "may include") {
            header = i;
            break;
        }
    }
    if (header == lines.size()) {
        problems.push_back({std::string(kReadme), 0, "no table with the header | folder | may include |"});
        return rules;
    }
    // The rows follow the separator line, up to the first line that is not a row.
    for (size_t i = header + 2; i < lines.size(); ++i) {
        const std::vector<std::string_view> cells = Cells(lines[i]);
        if (cells.empty()) break;
        const int line = static_cast<int>(i) + 1;
        // A row with the wrong number of cells is treated as naming no folder, so both mistakes
        // give the same problem.
        const std::vector<std::string> folder = cells.size() == 2 ? Quoted(cells[0]) : std::vector<std::string>{};
        if (folder.size() != 1) {
            problems.push_back(
                {std::string(kReadme), line, "an include-table row names one folder, then what it may include"});
            continue;
        }
        // Tested before rows[...] below creates the entry; the first row of a folder stands and
        // the repeat is not merged into it.
        if (rules.rows.contains(folder[0])) {
            problems.push_back({std::string(kReadme), line, "folder " + folder[0] + " has two rows"});
            continue;
        }
        IncludeRules::Row& row = rules.rows[folder[0]];
        row.line = line;
        for (const std::string& name : Quoted(cells[1])) row.mayInclude.insert(name);
    }
    // A second pass, because a row may name a folder whose own row comes further down.
    for (const auto& [folder, row] : rules.rows) {
        for (const std::string& name : row.mayInclude) {
            if (!rules.rows.contains(name))
                problems.push_back(
                    {std::string(kReadme), row.line, folder + " may include " + name + ", which has no row"});
        }
    }
    return rules;
}

std::vector<std::string> FindCycle(const IncludeRules& rules) {
    // New has to stay first: marks[...] creates a missing entry with the value zero, which must
    // mean not yet visited.
    enum class Mark { New, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    // Depth-first search. path holds the folders from the start to the current one, and reaching
    // one of them again closes a cycle. A std::function, so that the lambda can call itself by
    // name.
    std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
        marks[folder] = Mark::OnPath;
        path.push_back(folder);
        const auto row = rules.rows.find(folder);
        if (row != rules.rows.end()) {
            for (const std::string& next : row->second.mayInclude) {
                // A folder may include its own files, so naming itself is no cycle.
                if (next == folder) continue;
                if (marks[next] == Mark::OnPath) {
                    auto from = std::find(path.begin(), path.end(), next);
                    // The cycle starts where next stands on the path, leaving out the folders that
                    // only led to it. With path a, b, c and next b, the result is b, c, b.
                    cycle.assign(from, path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (marks[next] == Mark::New && visit(next)) return true;
            }
        }
        path.pop_back();
        // Done folders lead to no cycle and are not entered again, even when several rows include
        // them.
        marks[folder] = Mark::Done;
        return false;
    };
    // Started from every row not yet reached, since one start need not lead to all the others.
    for (const auto& [folder, row] : rules.rows)
        if (marks[folder] == Mark::New && visit(folder)) return cycle;
    return {};
}

std::vector<Finding> ScanIncludes(std::string_view file, std::string_view source, const IncludeRules& rules,
                                  const std::function<bool(const std::string&)>& existsInTree) {
    std::vector<Finding> findings;
    const std::string from = rules.FolderOf(file);
    const size_t slash = file.rfind('/');
    const std::string directory(slash == std::string_view::npos ? std::string_view{} : file.substr(0, slash));
    // A commented-out include must not count. The findings' line numbers rely on the line breaks
    // staying in place.
    const std::string stripped = StripComments(source, true);
    const std::vector<std::string_view> lines = Lines(stripped);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view name = QuotedInclude(lines[i]);
        if (name.empty()) continue;
        const int line = static_cast<int>(i) + 1;
        const std::string include = "#include \"" + std::string(name) + "\"";
        // Without a row there is nothing to check against, so each quoted include of such a file
        // is reported.
        if (from.empty()) {
            findings.push_back({std::string(file), line, "no row of the include table holds this file: " + include});
            continue;
        }
        // For a file at the root the directory is empty and the joined path starts with '/', which
        // Normalised drops.
        const std::string beside = Normalised(directory + "/" + std::string(name));
        std::string resolved;
        if (existsInTree(beside)) {
            resolved = beside;
        } else if (name.find('/') == std::string_view::npos) {
            resolved = "include/" + std::string(name);
        } else {
            resolved = Normalised(name);
        }
        // The including file's folder is known to have a row here, so the at() below cannot throw.
        const std::string to = rules.FolderOf(resolved);
        if (to.empty()) {
            findings.push_back({std::string(file), line, include + " is in a folder the include table does not list"});
        } else if (to != from && !rules.rows.at(from).mayInclude.contains(to)) {
            findings.push_back({std::string(file), line, from + "/ may not include " + to + "/: " + include});
        }
    }
    return findings;
}

}  // namespace structure
