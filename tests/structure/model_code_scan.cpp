#include "tests/structure/model_code_scan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace structure {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsModelIdentifier(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    const std::vector<std::string> words = IdentifierWords(t.text);
    if (words.empty()) return false;
    const std::string last = Lower(words.back());
    if (last == "model") return true;
    return last == "code" && words.size() >= 2 && Lower(words[words.size() - 2]) == "model";
}

bool Is(const std::vector<Token>& t, size_t i, std::string_view text) { return i < t.size() && t[i].text == text; }
bool IsInteger(const std::vector<Token>& t, size_t i) { return i < t.size() && IsIntegerLiteral(t[i]); }

bool IsComparison(const Token& t) {
    static const std::set<std::string, std::less<>> kComparisons = {"==", "!=", "<", "<=", ">", ">="};
    return t.kind == TokenKind::Punctuator && kComparisons.contains(t.text);
}

// The operand ending just before token `end` is a model identifier or a call
// of one with no arguments.
bool ModelOperandEndsAt(const std::vector<Token>& t, size_t end) {
    if (end == 0) return false;
    if (IsModelIdentifier(t[end - 1])) return true;
    return end >= 3 && Is(t, end - 1, ")") && Is(t, end - 2, "(") && IsModelIdentifier(t[end - 3]);
}

// The operand starting at token `from` is a member chain (a.b->c::d) whose
// last name is a model identifier, perhaps called with no arguments.
bool ModelOperandStartsAt(const std::vector<Token>& t, size_t from) {
    size_t i = from;
    if (i >= t.size() || t[i].kind != TokenKind::Identifier) return false;
    while (Is(t, i + 1, ".") || Is(t, i + 1, "->") || Is(t, i + 1, "::")) {
        if (i + 2 >= t.size() || t[i + 2].kind != TokenKind::Identifier) return false;
        i += 2;
    }
    return IsModelIdentifier(t[i]);
}

// The index of the token closing the bracket opened at `open`, or t.size().
size_t Closing(const std::vector<Token>& t, size_t open) {
    const std::string& o = t[open].text;
    const std::string c = o == "(" ? ")" : o == "[" ? "]" : "}";
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].text == o) ++depth;
        if (t[i].text == c && --depth == 0) return i;
    }
    return t.size();
}

// A brace list at `open` whose elements are all integer literals (a trailing
// comma allowed); its element count, or 0 when it is not such a list.
size_t IntegerListLength(const std::vector<Token>& t, size_t open) {
    if (!Is(t, open, "{")) return 0;
    size_t count = 0;
    size_t i = open + 1;
    while (i < t.size()) {
        if (Is(t, i, "}")) return count;
        if (!IsInteger(t, i)) return 0;
        ++count;
        ++i;
        if (Is(t, i, ",")) {
            ++i;
        } else if (!Is(t, i, "}")) {
            return 0;
        }
    }
    return 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A k-name (k and an upper-case letter) named after a model.
bool IsModelConstantName(const Token& t) {
    if (t.kind != TokenKind::Identifier) return false;
    const std::string& n = t.text;
    if (n.size() < 2 || n[0] != 'k' || std::isupper(static_cast<unsigned char>(n[1])) == 0) return false;
    if (EndsWith(n, "Model") || EndsWith(n, "Models") || EndsWith(n, "ModelCode")) return true;
    // A model number by another name: kLastPlainModelNumber = 14.
    if (n.find("ModelNumber") != std::string::npos) return true;
    return n.size() > 6 && n.starts_with("kModel") && std::isupper(static_cast<unsigned char>(n[6])) != 0 &&
           n != "kModelCount";
}

// The name is given a number: = N, {N}, (N), [..] = {N}, or #define name N.
bool GivenANumber(const std::vector<Token>& t, size_t name) {
    size_t i = name + 1;
    if (Is(t, i, "[")) i = Closing(t, i) + 1;
    if (Is(t, i, "=")) ++i;
    if (Is(t, i, "{") || Is(t, i, "(")) ++i;
    if (IsInteger(t, i) && i > name + 1) return true;
    return name > 0 && Is(t, name - 1, "define") && IsInteger(t, name + 1) && t[name + 1].line == t[name].line;
}

bool ContainsModel(const Token& t) {
    return t.kind == TokenKind::Identifier && Lower(t.text).find("model") != std::string::npos;
}

// A brace list of integers given to a name that contains Model: name = {..},
// name[..] = {..}, name[] {..}, or name{a, b} with more than one element (one
// alone initialises a single value).
bool IsModelSetInitialiser(const std::vector<Token>& t, size_t name) {
    if (!ContainsModel(t[name])) return false;
    size_t i = name + 1;
    bool array = false;
    if (Is(t, i, "[")) {
        i = Closing(t, i) + 1;
        array = true;
    }
    bool assigned = false;
    if (Is(t, i, "=")) {
        ++i;
        assigned = true;
    }
    const size_t length = IntegerListLength(t, i);
    return length > 0 && (assigned || array || length > 1);
}

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

bool MayNameModelCodes(std::string_view file) {
    return file.starts_with("camera/models/") || file.starts_with("tests/");
}

std::vector<Finding> ScanModelCodes(std::string_view file, std::string_view source) {
    const std::vector<Token> t = Tokenize(StripComments(source, false));
    std::map<int, std::set<std::string>> kinds;  // by line

    // Open braces, innermost last: whether each opens the body of a switch on a model.
    struct Brace {
        bool switchBody;
        bool onModel;
    };
    std::vector<Brace> braces;
    bool pendingSwitch = false;  // a switch's parenthesis closed; its body's brace comes next
    bool pendingOnModel = false;

    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (IsComparison(tok)) {
            if ((ModelOperandEndsAt(t, i) && IsInteger(t, i + 1)) ||
                (i > 0 && IsIntegerLiteral(t[i - 1]) && ModelOperandStartsAt(t, i + 1)))
                kinds[tok.line].insert("compare");
        }
        if (tok.text == "switch" && Is(t, i + 1, "(")) {
            const size_t close = Closing(t, i + 1);
            pendingOnModel = false;
            for (size_t k = i + 2; k < close; ++k)
                if (IsModelIdentifier(t[k])) pendingOnModel = true;
            pendingSwitch = true;
            i = std::min(close, t.size() - 1);
            continue;
        }
        if (tok.text == "{") {
            braces.push_back({pendingSwitch, pendingSwitch && pendingOnModel});
            pendingSwitch = false;
        } else if (tok.text == "}") {
            if (!braces.empty()) braces.pop_back();
        }
        if (tok.text == "case" && IsInteger(t, i + 1) && Is(t, i + 2, ":")) {
            const auto body = std::find_if(braces.rbegin(), braces.rend(), [](const Brace& b) { return b.switchBody; });
            if (body != braces.rend() && body->onModel) kinds[tok.line].insert("case");
        }
        if (tok.kind == TokenKind::Identifier) {
            const std::vector<std::string> words = IdentifierWords(tok.text);
            if (!words.empty() && Lower(words.back()) == "models" && Is(t, i + 1, "(") && Is(t, i + 2, "{"))
                kinds[tok.line].insert("set");
            else if (IsModelSetInitialiser(t, i))
                kinds[tok.line].insert("set");
            if (i > 0 && Is(t, i - 1, ".") && IsModelIdentifier(tok) && Is(t, i + 1, "=") && IsInteger(t, i + 2))
                kinds[tok.line].insert("row");
            if (IsModelConstantName(tok) && GivenANumber(t, i)) kinds[tok.line].insert("constant");
        }
    }

    const std::vector<std::string_view> lines = Lines(source);
    std::vector<Finding> findings;
    for (const auto& [line, found] : kinds) {
        std::string what = "model code (";
        for (const std::string& k : found) what += (what.back() == '(' ? "" : ", ") + k;
        what += ")";
        if (line >= 1 && static_cast<size_t>(line) <= lines.size())
            what += ": " + std::string(Trimmed(lines[static_cast<size_t>(line) - 1]));
        findings.push_back({std::string(file), line, what});
    }
    return findings;
}

}  // namespace structure
