// The comment-word scanner on planted sources: the words are found in line and
// block comments on their lines, and left alone in code, in string literals,
// inside backticks and as parts of longer words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/structure/comment_words.h"

namespace {

using structure::Finding;
using structure::ScanCommentWords;

struct PlantedComment {
    const char* source;
    std::vector<int> lines;  // the lines reported, in order
};

const PlantedComment kPlantedComments[] = {
    {"// As Part 2 says.\nint a;", {1}},
    {"int a;\n/* the rows,\n   per the spec */", {3}},
    {"int b;  // see issue 12", {1}},
    {"// The Specs' order; Issues and ISSUE too.", {1, 1, 1}},
    {"/* Parts of the table */ int c;", {1}},
    // Not in a comment, inside backticks, lower-case part, or part of a word.
    {"int Part = 0; const char* s = \"spec issue\";", {}},
    {"// The frame as `spec` describes it.", {}},
    {"// A part of the row; a special case; reissued; specs_ok", {}},
};

TEST(CommentWords, FoundOnTheirLinesOnlyInProse) {
    for (const PlantedComment& p : kPlantedComments) {
        std::vector<int> lines;
        for (const Finding& f : ScanCommentWords("planted.cpp", p.source)) lines.push_back(f.line);
        EXPECT_EQ(lines, p.lines) << p.source;
    }
}

}  // namespace
