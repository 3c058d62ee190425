/*
 * Keeps one camera reply as text cut to a fixed capacity and reads hex codes, fields and quoted
 * text from it. The readers go by the length Assign stored, so a short reply gives -1 or false.
 */
#include "ports/kf/kf_reply.h"

#include <algorithm>
#include <cstring>

#include "ports/common/text_codec.h"

void KFReply::Clear() {
    memset(text, 0, sizeof text);
    length = 0;
}

void KFReply::Assign(const char* bytes, size_t count) {
    Clear();
    length = std::min(count, kCapacity);
    memcpy(text, bytes, length);
}

int KFReply::Status() const { return Has(kStatusAt, kCodeDigits) ? hex2c(text + kStatusAt) : -1; }

bool KFReply::StatusCharsAre(const char* two) const {
    return Has(kStatusAt, kCodeDigits) && memcmp(text + kStatusAt, two, kCodeDigits) == 0;
}

bool KFReply::Echoes(uint8_t code) const {
    return Has(kEchoAt, kCodeDigits) && hex2c(text + kEchoAt) == code;
}

// The echoed code is checked first, so an answer to another query is not taken for this field;
// value is untouched on false.
bool KFReply::Read(const KFField& field, uint32_t& value) const {
    if (!Echoes(field.code) || !Has(field.at, field.digits)) return false;
    const char* digits = text + field.at;
    switch (field.digits) {
    case 2: value = static_cast<uint32_t>(hex2c(digits)); break;
    case 4: value = hex2s(digits); break;
    default: value = hex2i(digits); break;
    }
    return true;
}

// Takes what lies between the last two quotes: "a" "b" gives b. With fewer than two quotes, out
// stays as it was; longer text is cut to size - 1.
bool KFReply::QuotedText(char* out, size_t size) const {
    if (out == nullptr || size == 0) return false;
    const char* last = nullptr;
    const char* before = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '"') continue;
        before = last;
        last = text + i;
    }
    if (before == nullptr) return false;
    const size_t inside = std::min(static_cast<size_t>(last - before - 1), size - 1);
    memcpy(out, before + 1, inside);
    out[inside] = '\0';
    return true;
}
