// Bit fields in a little-endian bit stream: bit b of the stream is bit (b mod 8)
// of byte b / 8, and a field's bit 0 lies at its position. The calibration packs
// samples, references and parameters of every pixel into such streams, millions
// of fields per frame, so a field is moved with one load of the bytes it covers
// rather than bit by bit. A field touches exactly the bytes it covers and
// changes no bit outside itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

// Widths a field may have; a wider request is taken as this width.
constexpr uint32_t kMaxFieldBits = 32;

// The low width bits (width 0 to 64).
constexpr uint64_t LowBits(uint32_t width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

namespace bit_fields_detail {

// The bytes of a field at a bit offset below 8 and of up to 32 bits: 1 to 5.
constexpr uint32_t CoveredBytes(uint32_t shift, uint32_t width) { return (shift + width + 7) / 8; }

inline uint64_t LoadCovered(const uint8_t* bytes, uint32_t count) {
    switch (count) {
    case 1: return bytes[0];
    case 2: return LoadLE16(bytes);
    case 3: return LoadLE16(bytes) | (uint64_t{bytes[2]} << 16);
    case 4: return LoadLE32(bytes);
    default: return LoadLE32(bytes) | (uint64_t{bytes[4]} << 32);
    }
}

inline void StoreCovered(uint8_t* bytes, uint32_t count, uint64_t value) {
    switch (count) {
    case 1: bytes[0] = static_cast<uint8_t>(value); break;
    case 2: StoreLE16(bytes, static_cast<uint16_t>(value)); break;
    case 3:
        StoreLE16(bytes, static_cast<uint16_t>(value));
        bytes[2] = static_cast<uint8_t>(value >> 16);
        break;
    case 4: StoreLE32(bytes, static_cast<uint32_t>(value)); break;
    default:
        StoreLE32(bytes, static_cast<uint32_t>(value));
        bytes[4] = static_cast<uint8_t>(value >> 32);
        break;
    }
}

// Eight bytes as one little-endian word: the fast window of a reader that knows
// where its buffer ends.
inline uint64_t LoadLE64(const uint8_t* bytes) {
    static_assert(std::endian::native == std::endian::little, "the calibration streams assume a little-endian host");
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace bit_fields_detail

// Writes the low width bits of value at bit position of buffer; width 0 writes
// nothing.
inline void SetBits(uint8_t* buffer, size_t position, uint32_t value, uint32_t width) {
    using namespace bit_fields_detail;
    if (width == 0) return;
    if (width > kMaxFieldBits) width = kMaxFieldBits;
    uint8_t* bytes = buffer + position / 8;
    const uint32_t shift = position % 8;
    const uint32_t count = CoveredBytes(shift, width);
    const uint64_t field = LowBits(width) << shift;
    const uint64_t window = LoadCovered(bytes, count);
    StoreCovered(bytes, count, (window & ~field) | ((uint64_t{value} << shift) & field));
}

// The value of the field of width bits at bit position of buffer; width 0 gives 0.
inline uint32_t GetBits(const uint8_t* buffer, size_t position, uint32_t width) {
    using namespace bit_fields_detail;
    if (width == 0) return 0;
    if (width > kMaxFieldBits) width = kMaxFieldBits;
    const uint32_t shift = position % 8;
    const uint64_t window = LoadCovered(buffer + position / 8, CoveredBytes(shift, width));
    return static_cast<uint32_t>((window >> shift) & LowBits(width));
}

// Reads fields one after another from a stream of a known length in bytes:
// where eight bytes remain it loads them at once, near the end only the bytes
// a field covers.
class BitStreamReader {
public:
    BitStreamReader() = default;
    BitStreamReader(const uint8_t* stream, size_t streamBytes, size_t position = 0)
        : stream_(stream), streamBytes_(streamBytes), position_(position) {}

    uint32_t Get(uint32_t width) {
        if (width == 0) return 0;
        if (width > kMaxFieldBits) width = kMaxFieldBits;
        const size_t byte = position_ / 8;
        uint32_t value;
        if (byte + sizeof(uint64_t) <= streamBytes_) {
            const uint64_t window = bit_fields_detail::LoadLE64(stream_ + byte);
            value = static_cast<uint32_t>((window >> (position_ % 8)) & LowBits(width));
        } else {
            value = GetBits(stream_, position_, width);
        }
        position_ += width;
        return value;
    }

    // Get where the caller knows that eight bytes of the stream remain from
    // the current byte on.
    uint32_t GetWithinStream(uint32_t width) {
        const uint64_t window = bit_fields_detail::LoadLE64(stream_ + position_ / 8);
        const auto value = static_cast<uint32_t>((window >> (position_ % 8)) & LowBits(width));
        position_ += width;
        return value;
    }

    size_t Position() const { return position_; }
    const uint8_t* Base() const { return stream_; }

private:
    const uint8_t* stream_ = nullptr;
    size_t streamBytes_ = 0;
    size_t position_ = 0;
};

// Writes fields one after another from bit 0 of a byte: whole words as they
// fill, and at Finish the bits of the last byte that lie past the last field
// keep their old values, exactly as fields written one by one with SetBits.
class BitStreamWriter {
public:
    BitStreamWriter() = default;
    explicit BitStreamWriter(uint8_t* stream) : next_(stream) {}

    void Put(uint32_t value, uint32_t width) {
        if (width == 0) return;
        if (width > kMaxFieldBits) width = kMaxFieldBits;
        pending_ |= (uint64_t{value} & LowBits(width)) << pendingBits_;
        pendingBits_ += width;
        written_ += width;
        if (pendingBits_ >= 32) {
            StoreLE32(next_, static_cast<uint32_t>(pending_));
            next_ += 4;
            pending_ >>= 32;
            pendingBits_ -= 32;
        }
    }

    // Flushes what is pending; the stream's length in bits.
    size_t Finish() {
        while (pendingBits_ >= 8) {
            *next_++ = static_cast<uint8_t>(pending_);
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
        if (pendingBits_ > 0) SetBits(next_, 0, static_cast<uint32_t>(pending_), pendingBits_);
        pendingBits_ = 0;
        pending_ = 0;
        return written_;
    }

private:
    uint8_t* next_ = nullptr;
    uint64_t pending_ = 0;
    uint32_t pendingBits_ = 0;
    size_t written_ = 0;
};
