// The text of a C or C++ source as the structure checks read it: comments
// gone, literals emptied, and what is left cut into tokens that know their
// line. Both checks read sources through this, so that a model code or an
// include named in a comment or a message is never taken for code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace structure {

// A file, its line and what is wrong there: one line of a check's report.
struct Finding {
    std::string file;  // relative to the source root, '/'-separated
    int line = 0;
    std::string what;
};

// "file:line: what", the form an editor jumps to.
std::string ToString(const Finding& finding);
// Every finding on its own line.
std::string Report(const std::vector<Finding>& findings);

// The lines of a text, without their line breaks; a text ending in a line
// break has an empty last line.
std::vector<std::string_view> Lines(std::string_view text);

// The source with every comment replaced by spaces (line breaks kept, so line
// numbers stay) and, unless keepStrings, the contents of string and character
// literals removed (the quotes stay). Digit separators (1'000) are part of
// their number, not character literals; raw strings are literals too.
std::string StripComments(std::string_view source, bool keepStrings);

enum class TokenKind { Identifier, Number, Literal, Punctuator };

struct Token {
    TokenKind kind;
    std::string text;
    int line;
};

// The tokens of a stripped source (StripComments with keepStrings false).
// Multi-character operators (==, <=, ->, ::, >>, ...) are one token.
std::vector<Token> Tokenize(std::string_view stripped);

// An integer literal: decimal, hexadecimal, octal or binary, with digit
// separators and any integer suffix; no floating-point number.
bool IsIntegerLiteral(const Token& token);

// The words of an identifier, split at underscores and where a lower-case
// letter or digit meets an upper-case one: m_nModelCode -> m, n, Model, Code.
std::vector<std::string> IdentifierWords(std::string_view identifier);

}  // namespace structure
