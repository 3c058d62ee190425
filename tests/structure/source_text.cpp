/*
 * Turns source text into tokens in two passes, meant to run in this order: StripComments blanks
 * comments and empties or keeps literals, then Tokenize cuts the result and numbers lines from 1.
 * Both share NumberEnd and QuotedEnd, so they agree on where a number or quoted literal stops.
 * IsIntegerLiteral and IdentifierWords look inside a single token. Nothing is remembered between
 * calls.
 */
#include "tests/structure/source_text.h"

#include <array>
#include <cctype>

namespace structure {

namespace {

// The casts are needed because the <cctype> functions are undefined for negative values, which
// bytes of UTF-8 text have where char is signed.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

// The end of the pp-number starting at `at`: digits, letters, '_', '.', digit
// separators between digits, and a sign after an exponent letter.
size_t NumberEnd(std::string_view s, size_t at) {
    size_t i = at + 1;
    while (i < s.size()) {
        const char c = s[i];
        if (IsIdentifierChar(c) || c == '.') {
            ++i;
        } else if (c == '\'' && i + 1 < s.size() && IsIdentifierChar(s[i + 1])) {
            // The separator is taken with the character after it, so 1'000 stays one number and
            // its quote never opens a character literal.
            i += 2;
        } else if ((c == '+' || c == '-') &&
                   (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P')) {
            // As for the preprocessor, a sign after an exponent letter belongs to the number: 1e+5
            // is one token, and so is 0xE+1.
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// The end of the quoted literal whose opening quote is at `at`, past its
// closing quote (or at the end of the line for one left open).
size_t QuotedEnd(std::string_view s, size_t at) {
    const char quote = s[at];
    // A backslash takes the next character with it, so in '\'' the middle quote does not close the
    // literal and the last one does.
    size_t i = at + 1;
    while (i < s.size() && s[i] != quote && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
    return i < s.size() && s[i] == quote ? i + 1 : i;
}

// The end of the raw string whose 'R' prefix ends just before the quote at `at`.
size_t RawStringEnd(std::string_view s, size_t at) {
    const size_t open = s.find('(', at);
    if (open == std::string_view::npos) return s.size();
    // The delimiter is part of the closing mark: in R"x(a)"b)x" the search is for )x" and passes
    // over the )" after a. A raw string left open runs to the end of the text.
    const std::string close = ")" + std::string(s.substr(at + 1, open - at - 1)) + "\"";
    const size_t end = s.find(close, open);
    return end == std::string_view::npos ? s.size() : end + close.size();
}

}  // namespace

std::string ToString(const Finding& finding) {
    return finding.file + ":" + std::to_string(finding.line) + ": " + finding.what;
}

std::string Report(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) text += ToString(f) + "\n";
    return text;
}

// Each round of the loop consumes one whole unit: a comment, literal, number, identifier or single
// character. That is why a comment mark inside a string, or a quote inside a comment, is never
// seen as a start of its own.
std::string StripComments(std::string_view source, bool keepStrings) {
    std::string out;
    out.reserve(source.size());
    size_t i = 0;
    // A literal's contents, emptied or kept; its line breaks are always kept.
    auto literal = [&](size_t from, size_t to, size_t quoteBytes) {
        // The span must hold both quotes, or the length computed below wraps round; the caller
        // therefore tests for at least 2, which a lone quote at a line's end fails.
        out.append(source.substr(from, quoteBytes));
        const std::string_view inside = source.substr(from + quoteBytes, to - from - 2 * quoteBytes);
        if (keepStrings) {
            out.append(inside);
        } else {
            for (char c : inside)
                if (c == '\n') out += '\n';
        }
        out += source[to - 1];
    };
    while (i < source.size()) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '/' && next == '/') {
            while (i < source.size() && source[i] != '\n') {
                out += ' ';
                ++i;
            }
        } else if (c == '/' && next == '*') {
            // The search starts behind the opening mark, so its star cannot serve as the closing
            // one too. A comment left open blanks the rest of the source.
            const size_t end = source.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? source.size() : end + 2;
            for (; i < stop; ++i) out += source[i] == '\n' ? '\n' : ' ';
        } else if (c == '"' || c == '\'') {
            const size_t end = QuotedEnd(source, i);
            if (end - i >= 2 && source[end - 1] == c) {
                literal(i, end, 1);
            } else {
                out.append(source.substr(i, end - i));
            }
            i = end;
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            const size_t end = NumberEnd(source, i);
            out.append(source.substr(i, end - i));
            i = end;
        } else if (IsIdentifierChar(c)) {
            size_t end = i;
            while (end < source.size() && IsIdentifierChar(source[end])) ++end;
            out.append(source.substr(i, end - i));
            // R"delim( ... )delim", also behind an encoding prefix (u8R, LR).
            if (end < source.size() && source[end] == '"' && source[end - 1] == 'R') {
                const size_t stop = RawStringEnd(source, end);
                out += '"';
                // This span still holds the delimiter, the parentheses and the closing quote.
                // Kept, it needs nothing added; emptied, it must get the quote back, so R"(a)"
                // becomes R"".
                const std::string_view inside = source.substr(end + 1, stop - end - 1);
                if (keepStrings) {
                    out.append(inside);
                } else {
                    for (char ch : inside)
                        if (ch == '\n') out += '\n';
                    out += '"';
                }
                end = stop;
            }
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The first character picks the kind. Numbers are tested before identifiers because
// IsIdentifierChar accepts digits too.
std::vector<Token> Tokenize(std::string_view s) {
    // Longest first, so that "<<=" is not read as "<<" and "=".
    static constexpr std::array<std::string_view, 24> kOperators = {
        "<<=", ">>=", "...", "->*", "<=>", "==", "!=", "<=", ">=", "<<", ">>", "->",
        "::",  "&&",  "||",  "++",  "--",  "+=", "-=", "*=", "/=", "%=", "&=", "|="};
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            const size_t end = NumberEnd(s, i);
            tokens.push_back({TokenKind::Number, std::string(s.substr(i, end - i)), line});
            i = end;
        } else if (IsIdentifierChar(c)) {
            size_t end = i;
            while (end < s.size() && IsIdentifierChar(s[end])) ++end;
            if (end < s.size() && (s[end] == '"' || s[end] == '\'')) {
                // An encoding prefix belongs to its literal.
                const size_t stop = QuotedEnd(s, end);
                tokens.push_back({TokenKind::Literal, std::string(s.substr(i, stop - i)), line});
                i = stop;
            } else {
                tokens.push_back({TokenKind::Identifier, std::string(s.substr(i, end - i)), line});
                i = end;
            }
        } else if (c == '"' || c == '\'') {
            const size_t end = QuotedEnd(s, i);
            tokens.push_back({TokenKind::Literal, std::string(s.substr(i, end - i)), line});
            for (size_t k = i; k < end; ++k) line += s[k] == '\n' ? 1 : 0;
            i = end;
        } else {
            size_t length = 1;
            for (std::string_view op : kOperators) {
                // substr() stops at the end of the text, so an operator cut off there simply fails
                // to match. A character that begins no listed operator stays a token of length 1.
                if (s.substr(i, op.size()) == op) {
                    length = op.size();
                    break;
                }
            }
            tokens.push_back({TokenKind::Punctuator, std::string(s.substr(i, length)), line});
            i += length;
        }
    }
    return tokens;
}

bool IsIntegerLiteral(const Token& token) {
    if (token.kind != TokenKind::Number) return false;
    const std::string& t = token.text;
    size_t i = 0;
    auto digits = [&](auto isDigit) {
        // A separator counts only after a digit, and an empty run fails, so 0xu is no integer.
        const size_t from = i;
        while (i < t.size() && (isDigit(t[i]) || (t[i] == '\'' && i > from))) ++i;
        return i > from;
    };
    bool any = false;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        i = 2;
        any = digits([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) {
        i = 2;
        any = digits([](char c) { return c == '0' || c == '1'; });
    } else {
        // Octal numbers pass here as well, their digits being decimal ones. In 1e5 or 2.5 the run
        // stops after the first digit, and the suffix check below rejects the e or the dot.
        any = digits(IsDigit);
    }
    if (!any) return false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c != 'u' && c != 'U' && c != 'l' && c != 'L' && c != 'z' && c != 'Z') return false;
    }
    return true;
}

std::vector<std::string> IdentifierWords(std::string_view identifier) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < identifier.size(); ++i) {
        const char c = identifier[i];
        if (c == '_') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            continue;
        }
        if (!word.empty() && IsUpper(c)) {
            // A non-empty word means i is at least 1. kJ6Model is cut before J, after the
            // lower-case k, and before M, after the digit, giving k, J6, Model; MODEL_CODE is cut
            // at its underscore only.
            const char before = identifier[i - 1];
            const bool afterLower = IsLower(before) || IsDigit(before);
            // The last capital of a run that goes on in lower case starts a word: XMLFile -> XML, File.
            const bool endsRun = IsUpper(before) && i + 1 < identifier.size() && IsLower(identifier[i + 1]);
            if (afterLower || endsRun) {
                words.push_back(word);
                word.clear();
            }
        }
        word += c;
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    // from can equal text.size(), where substr() still yields an empty view: an empty text
    // therefore has one line, not none. The views point into text and must not outlive it.
    while (from <= text.size()) {
        const size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

}  // namespace structure
