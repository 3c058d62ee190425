// The checks on the repository's own sources: no model code named outside
// camera/models/ and tests/, no include between folders that README.md's
// table does not allow, with a table that has no cycle and a row for every
// folder, and no comment that points at a document or ticket. A failure lists
// file:line of each offence.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/structure/comment_words.h"
#include "tests/structure/include_rules.h"
#include "tests/structure/model_code_scan.h"
#include "tests/structure/source_tree.h"

namespace {

namespace fs = std::filesystem;
using structure::Finding;

const fs::path kRoot = QV_SOURCE_ROOT;

class SourceTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = structure::SourceFiles(kRoot);
        std::vector<Finding> problems;
        rules_ = structure::ParseIncludeTable(structure::ReadFile(kRoot / "README.md"), problems);
        tableProblems_ = problems;
    }

    static std::string Read(const std::string& file) { return structure::ReadFile(kRoot / file); }

    static inline std::vector<std::string> files_;
    static inline structure::IncludeRules rules_;
    static inline std::vector<Finding> tableProblems_;
};

TEST_F(SourceTree, IsFound) {
    // The walk reaches the sources: a missing root would pass every check.
    const std::set<std::string> files(files_.begin(), files_.end());
    EXPECT_TRUE(files.contains("camera/models/model_table.h"));
    EXPECT_TRUE(files.contains("driver/qv_functions.def"));
    EXPECT_TRUE(files.contains("tests/structure/source_tree_test.cpp"));
}

TEST_F(SourceTree, NamesModelCodesOnlyInTheModelTable) {
    std::vector<Finding> found;
    std::set<std::string> inFiles;
    for (const std::string& file : files_) {
        if (structure::MayNameModelCodes(file)) continue;
        for (Finding& f : structure::ScanModelCodes(file, Read(file))) {
            inFiles.insert(f.file);
            found.push_back(std::move(f));
        }
    }
    EXPECT_TRUE(found.empty()) << found.size() << " lines in " << inFiles.size()
                               << " files name model codes outside camera/models/; read the model table's "
                                  "traits instead:\n"
                               << structure::Report(found);
}

TEST_F(SourceTree, CommentsNameNoDocumentOrTicket) {
    std::vector<Finding> found;
    for (const std::string& file : files_)
        for (Finding& f : structure::ScanCommentWords(file, Read(file))) found.push_back(std::move(f));
    EXPECT_TRUE(found.empty()) << found.size()
                               << " comments point at a document or a ticket; say why the code does what it "
                                  "does instead:\n"
                               << structure::Report(found);
}

TEST_F(SourceTree, ReadmeIncludeTableCoversEveryFolderWithoutACycle) {
    EXPECT_TRUE(tableProblems_.empty()) << structure::Report(tableProblems_);
    const std::vector<std::string> cycle = structure::FindCycle(rules_);
    std::string path;
    for (const std::string& folder : cycle) path += (path.empty() ? "" : " -> ") + folder;
    EXPECT_TRUE(cycle.empty()) << "README.md's include table has a cycle: " << path;

    std::set<std::string> uncovered;
    for (const std::string& file : files_)
        if (rules_.FolderOf(file).empty()) uncovered.insert(file.substr(0, file.find('/')));
    for (const std::string& folder : uncovered)
        ADD_FAILURE() << "README.md's include table has no row for " << folder << "/";

    // The model table sits below all the rest of camera control.
    ASSERT_TRUE(rules_.rows.contains("camera/models")) << "README.md's include table has no row for camera/models/";
    EXPECT_EQ(rules_.rows.at("camera/models").mayInclude, std::set<std::string>{"include"});
}

TEST_F(SourceTree, IncludesOnlyWhatTheReadmeAllows) {
    const auto exists = [](const std::string& path) { return fs::is_regular_file(kRoot / path); };
    std::vector<Finding> found;
    for (const std::string& file : files_) {
        for (Finding& f : structure::ScanIncludes(file, Read(file), rules_, exists)) found.push_back(std::move(f));
    }
    EXPECT_TRUE(found.empty()) << found.size() << " includes that README.md's include table does not allow:\n"
                               << structure::Report(found);
}

}  // namespace
