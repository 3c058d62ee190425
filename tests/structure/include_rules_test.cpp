// The include check on planted tables and sources: the README's table is
// read, a table whose folders include each other round a cycle is refused, and
// an include the table does not allow is reported on its line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/structure/include_rules.h"

namespace {

using structure::Finding;
using structure::IncludeRules;

constexpr const char* kReadme =
    "# A project\n"
    "\n"
    "| folder | may include |\n"
    "|---|---|\n"
    "| `include/` | the standard library only |\n"
    "| `platform/` | `include/` |\n"
    "| `camera/models/` | `include/` |\n"
    "| `camera/` | `include/`, `platform/`, `camera/models/` |\n"
    "| `driver/` | `include/`, `platform/`, `camera/models/`, `camera/` |\n"
    "\n"
    "| another | table |\n";

// For tables meant to be sound. A problem fails the test but does not stop it, and the rules are
// returned all the same.
IncludeRules Parse(const char* readme) {
    std::vector<Finding> problems;
    IncludeRules rules = structure::ParseIncludeTable(readme, problems);
    EXPECT_TRUE(problems.empty()) << structure::Report(problems);
    return rules;
}

TEST(IncludeTable, ReadsOneRowPerFolderWithWhatItMayInclude) {
    const IncludeRules rules = Parse(kReadme);
    // Five rows, so neither the separator nor the second table was taken for one.
    ASSERT_EQ(rules.rows.size(), 5u);
    // "the standard library only" has no backquotes and so adds no folder.
    EXPECT_TRUE(rules.rows.at("include").mayInclude.empty());
    EXPECT_EQ(rules.rows.at("camera").mayInclude, (std::set<std::string>{"include", "platform", "camera/models"}));
    EXPECT_EQ(rules.rows.at("camera/models").line, 7);
    // A file belongs to the row of the deepest folder that holds it.
    EXPECT_EQ(rules.FolderOf("camera/models/model_table.h"), "camera/models");
    // "camera/recording" has no row of its own, so the file falls to the folder above it.
    EXPECT_EQ(rules.FolderOf("camera/recording/raw_file_header.h"), "camera");
    // Sharing the first letters with "camera" is not enough.
    EXPECT_EQ(rules.FolderOf("cameras/x.h"), "");
    EXPECT_TRUE(structure::FindCycle(rules).empty());
}

// camera includes driver, driver includes imaging and imaging includes camera. Only include/ lies
// outside the ring.
TEST(IncludeTable, ATableWhoseFoldersIncludeEachOtherIsACycle) {
    const IncludeRules rules = Parse(
        "| folder | may include |\n|---|---|\n"
        "| `include/` | |\n"
        "| `camera/` | `include/`, `driver/` |\n"
        "| `imaging/` | `camera/` |\n"
        "| `driver/` | `imaging/` |\n");
    const std::vector<std::string> cycle = structure::FindCycle(rules);
    // Three folders and the first one again. Which folder comes first is left open; the checks
    // below only need the two ends to match.
    ASSERT_EQ(cycle.size(), 4u);
    EXPECT_EQ(cycle.front(), cycle.back());
    // Comparing whole sets also shows that include/, which camera may include, is not reported as
    // part of the cycle.
    EXPECT_EQ(std::set<std::string>(cycle.begin(), cycle.end()),
              (std::set<std::string>{"camera", "imaging", "driver"}));
}

TEST(IncludeTable, AMissingTableARepeatedRowOrAnUnknownFolderIsAProblem) {
    struct Case {
        const char* readme;
        int line;
    };
    constexpr Case kCases[] = {
        {"# no table\n", 0},
        {"| folder | may include |\n|---|---|\n| `camera/` | |\n| `camera/` | |\n", 4},
        {"| folder | may include |\n|---|---|\n| `camera/` | `gizmo/` |\n", 3},
        {"| folder | may include |\n|---|---|\n| camera | |\n", 3},
    };
    for (const Case& c : kCases) {
        std::vector<Finding> problems;
        structure::ParseIncludeTable(c.readme, problems);
        // Exactly one, so a single mistake does not set off further problems. It must also stop
        // the test, because problems[0] is read next.
        ASSERT_EQ(problems.size(), 1u) << c.readme;
        EXPECT_EQ(problems[0].file, "README.md");
        EXPECT_EQ(problems[0].line, c.line) << c.readme;
    }
}

struct PlantedInclude {
    const char* file;
    const char* source;
    int line;  // 0: allowed
    const char* what;
};

constexpr PlantedInclude kIncludes[] = {
    // Up the order, or sideways into a folder not listed.
    {"camera/frame_size.cpp", "#include \"camera/frame_size.h\"\n#include \"driver/xport.h\"\n", 2,
     "camera/ may not include driver/: #include \"driver/xport.h\""},
    {"camera/models/model_table.h", "#include <array>\n#include \"camera/camera_view.h\"\n", 2,
     "camera/models/ may not include camera/: #include \"camera/camera_view.h\""},
    {"include/QvTypes.h", "#  include \"platform/os_types.h\"\n", 1,
     "include/ may not include platform/: #include \"platform/os_types.h\""},
    {"camera/x.cpp", "#include \"gizmo/x.h\"\n", 1,
     "#include \"gizmo/x.h\" is in a folder the include table does not list"},
    {"scripts/x.cpp", "#include \"QvTypes.h\"\n", 1,
     "no row of the include table holds this file: #include \"QvTypes.h\""},
    // Down the order, into its own folder, a public header, a file beside it,
    // or only in a comment: allowed.
    {"driver/camera_object/orv_camera.h",
     "#include \"camera/models/model_traits.h\"\n#include \"camera/zoom.h\"\n#include \"driver/xport.h\"\n", 0, ""},
    {"camera/recording/raw_file_header.cpp", "#include \"QvTypes.h\"\n#include \"platform/byte_order.h\"\n", 0, ""},
    {"camera/models/model_table.h", "#include \"Pixform.h\"\n#include \"sensor_types.h\"\n", 0, ""},
    {"platform/trace.cpp", "// #include \"driver/xport.h\"\n/*\n#include \"camera/zoom.h\"\n*/\n", 0, ""},
};

TEST(IncludeScan, ReportsEachIncludeTheTableDoesNotAllowOnItsLine) {
    const IncludeRules rules = Parse(kReadme);
    // Files that exist beside their includer in this planted tree.
    const auto exists = [](const std::string& path) { return path == "camera/models/sensor_types.h"; };
    // With a single file said to exist, other names resolve from the root, or to include/ when
    // they have no folder: "Pixform.h" becomes "include/Pixform.h", while "sensor_types.h" is
    // found beside model_table.h.
    for (const PlantedInclude& p : kIncludes) {
        const std::vector<Finding> found = structure::ScanIncludes(p.file, p.source, rules, exists);
        if (p.line == 0) {
            // The report is printed on failure, to show which include was refused.
            EXPECT_TRUE(found.empty()) << p.file << "\n" << structure::Report(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << p.file << "\n" << structure::Report(found);
        EXPECT_EQ(found[0].file, p.file);
        EXPECT_EQ(found[0].line, p.line) << p.file;
        // The whole message is compared, so a change of wording in ScanIncludes has to be made in
        // the table above too.
        EXPECT_EQ(found[0].what, p.what);
    }
}

}  // namespace
