// The check that comments speak as the system's own developer: they say why
// the code does what it does, never which document or ticket asked for it. A
// comment that points at a numbered section of a document or at a ticket points
// at something a reader of the code does not have.
#pragma once

#include <string_view>
#include <vector>

#include "tests/structure/source_text.h"

namespace structure {

// Every comment line of one source that holds one of the words the scan
// looks for (comment_words.cpp), as whole words. A word inside backticks names
// code (a parameter of that name) and is left alone, as are string literals.
// `file` is only copied into the findings.
std::vector<Finding> ScanCommentWords(std::string_view file, std::string_view source);

// Sources where such a word means something else, with the word.
bool MayUseCommentWord(std::string_view file, std::string_view word);

}  // namespace structure
