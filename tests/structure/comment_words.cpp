#include "tests/structure/comment_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace structure {

namespace {

// Words that point away from the code: as they stand (capitalised, a section
// of a document), and in any case (the document itself, a ticket).
constexpr std::array<std::string_view, 2> kExactWords = {"Part", "Parts"};
constexpr std::array<std::string_view, 5> kAnyCaseWords = {"spec", "specs", "specification", "issue", "issues"};

// (file, word) pairs where the word is no pointer to a document; none yet.
struct Allowed {
    std::string_view file, word;
};
constexpr std::array<Allowed, 0> kAllowed = {};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string LowerCase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool Forbidden(std::string_view word) {
    if (std::find(kExactWords.begin(), kExactWords.end(), word) != kExactWords.end()) return true;
    const std::string lower = LowerCase(word);
    return std::find(kAnyCaseWords.begin(), kAnyCaseWords.end(), lower) != kAnyCaseWords.end();
}

// The comments of a source alone: every character outside a comment becomes a
// blank, line breaks stay, and spans in backticks inside a comment go too.
std::string CommentsOnly(std::string_view source) {
    const std::string stripped = StripComments(source, true);
    std::string comments(source.size(), ' ');
    bool code = false;  // inside a backtick span of a comment
    for (size_t i = 0; i < source.size() && i < stripped.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            comments[i] = '\n';
            code = false;
            continue;
        }
        if (stripped[i] == c) continue;  // not a comment
        if (c == '`') {
            code = !code;
            continue;
        }
        if (!code) comments[i] = c;
    }
    return comments;
}

}  // namespace

std::vector<Finding> ScanCommentWords(std::string_view file, std::string_view source) {
    std::vector<Finding> found;
    const std::string comments = CommentsOnly(source);
    int line = 1;
    for (size_t i = 0; i < comments.size();) {
        if (comments[i] == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (!IsWordChar(comments[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < comments.size() && IsWordChar(comments[end])) ++end;
        const std::string_view word(&comments[i], end - i);
        if (Forbidden(word) && !MayUseCommentWord(file, word))
            found.push_back({std::string(file), line, "comment names \"" + std::string(word) + "\""});
        i = end;
    }
    return found;
}

bool MayUseCommentWord(std::string_view file, std::string_view word) {
    return std::any_of(kAllowed.begin(), kAllowed.end(),
                       [&](const Allowed& a) { return a.file == file && a.word == word; });
}

}  // namespace structure
