// One reply of a KF camera: "#", the camera's bus address (characters 1-2), the
// status (3-4), the echoed command code (5-6), then the data from character 7,
// every number written as hexadecimal digits at a fixed position.
//
// The reply is kept terminated, and a field is read only when all its digits
// arrived: a short or cut datagram fails the read instead of reading what lay in
// the buffer before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/kf/kf_commands.h"

struct KFReply {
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
    // The value of a field of this command's reply: false when the reply is not
    // the field's command's, or its digits are not all there. Bad digits give the
    // codec's own value.
    bool Read(const KFField& field, uint32_t& value) const;
    // The text between the last two '"' characters, cut to `size` - 1 characters
    // and terminated; false (and `out` unchanged) when there are not two.
    bool QuotedText(char* out, size_t size) const;
};
