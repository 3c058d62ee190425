// One reply of a text-protocol camera (KF, BN): "#", the camera's bus address
// (characters 1-2), the status (3-4), the echoed command code (5-6), then the
// data from character 7, every number written as hexadecimal digits at a fixed
// position.
//
// The reply is kept terminated, and a field is read only when all its digits
// arrived: a short or cut datagram fails the read instead of reading what lay in
// the buffer before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/common/text_rows.h"

struct TextReply {
    static constexpr size_t kCapacity = 512;  // the most a reply may carry
    static constexpr size_t kStatusAt = 3;
    static constexpr size_t kEchoAt = 5;
    static constexpr size_t kDataAt = 7;
    static constexpr size_t kCodeDigits = 2;

    char text[kCapacity + 1] = {};
    size_t length = 0;

    void Clear();
    // Takes the received bytes, cut at kCapacity, and terminates them.
    void Assign(const char* bytes, size_t count);

    // True when the reply holds `digits` characters from `at` on.
    bool Has(size_t at, size_t digits) const { return at + digits <= length; }
    // The status as a number (its two digits), or -1 when the reply is too short to carry one.
    int Status() const;
    // True when the two status characters are exactly these.
    bool StatusCharsAre(const char* two) const;
    // True when the echoed code is `code`.
    bool Echoes(uint8_t code) const;
    // True when the echoed code is the code `command` carries: its characters
    // 3-4 after "#" and the address, or the first two of a bare text; letters in
    // either case. This also holds the texts without a numeric code ("WBL"
    // is echoed "WB").
    bool EchoesCommand(const char* command) const;
    // The value of a field of this command's reply: false when the reply is not
    // the field's command's, or its digits are not all there. Bad digits give the
    // codec's own value.
    bool Read(const TextField& field, uint32_t& value) const;
    // The `digits` (2, 4 or 8) hexadecimal digits at `at`, whatever command the
    // reply echoes: false when they are not all there.
    bool ReadAt(size_t at, size_t digits, uint32_t& value) const;
    // The text between the last two '"' characters, cut to `size` - 1 characters
    // and terminated; false (and `out` unchanged) when there are not two.
    bool QuotedText(char* out, size_t size) const;
};

// Where a text command carries its code: after "#" and the address, or at the
// start of a bare text. Null when the text is too short to carry one.
const char* TextCommandCode(const char* command);
