/*
 * Finds the code in an outgoing command text and takes replies apart by character position. Reads
 * check through Has that the digits arrived, and Read also requires the matching echo before it
 * passes the position on to ReadAt.
 */
#include "ports/common/text_reply.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ports/common/text_codec.h"

namespace {

// "#", two address digits, then the code.
constexpr size_t kAddressedCodeAt = 3;

}  // namespace

const char* TextCommandCode(const char* command) {
    if (command == nullptr) return nullptr;
    const size_t at = command[0] == '#' ? kAddressedCodeAt : 0;
    // The address counts towards the length: a text starting with "#" needs at least 5 characters,
    // a bare one 2.
    if (strnlen(command, at + TextReply::kCodeDigits) < at + TextReply::kCodeDigits) return nullptr;
    return command + at;
}

void TextReply::Clear() {
    memset(text, 0, sizeof text);
    length = 0;
}

void TextReply::Assign(const char* bytes, size_t count) {
    // Zeroing the whole buffer first supplies the terminator: 600 bytes are cut to 512, and
    // text[512] stays 0.
    Clear();
    length = std::min(count, kCapacity);
    memcpy(text, bytes, length);
}

int TextReply::Status() const { return Has(kStatusAt, kCodeDigits) ? hex2c(text + kStatusAt) : -1; }

bool TextReply::StatusCharsAre(const char* two) const {
    return Has(kStatusAt, kCodeDigits) && memcmp(text + kStatusAt, two, kCodeDigits) == 0;
}

bool TextReply::Echoes(uint8_t code) const { return Has(kEchoAt, kCodeDigits) && hex2c(text + kEchoAt) == code; }

bool TextReply::EchoesCommand(const char* command) const {
    const char* code = TextCommandCode(command);
    if (code == nullptr || !Has(kEchoAt, kCodeDigits)) return false;
    for (size_t i = 0; i < kCodeDigits; ++i) {
        // toupper is undefined for negative values, which a plain char from the network could
        // hold.
        const auto sent = static_cast<unsigned char>(code[i]);
        const auto echoed = static_cast<unsigned char>(text[kEchoAt + i]);
        if (std::toupper(sent) != std::toupper(echoed)) return false;
    }
    return true;
}

bool TextReply::Read(const TextField& field, uint32_t& value) const {
    return Echoes(field.code) && ReadAt(field.at, field.digits, value);
}

bool TextReply::ReadAt(size_t at, size_t digits, uint32_t& value) const {
    if (!Has(at, digits)) return false;
    const char* first = text + at;
    switch (digits) {
    case 2: value = static_cast<uint32_t>(hex2c(first)); break;
    case 4: value = hex2s(first); break;
    case 8: value = hex2i(first); break;
    // Any other width fails and leaves value untouched.
    default: return false;
    }
    return true;
}

bool TextReply::QuotedText(char* out, size_t size) const {
    if (out == nullptr || size == 0) return false;
    const char* last = nullptr;
    const char* before = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '"') continue;
        // Remembers the last two quotes seen: with quotes at 7, 12 and 20, the text is the 7
        // characters from 13 to 19.
        before = last;
        last = text + i;
    }
    if (before == nullptr) return false;
    // Adjacent quotes give length 0, which yields an empty text and still true.
    const size_t inside = std::min(static_cast<size_t>(last - before - 1), size - 1);
    memcpy(out, before + 1, inside);
    out[inside] = '\0';
    return true;
}
