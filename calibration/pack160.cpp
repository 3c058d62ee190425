// Legend as in pack160.h; w a word of the pack.
#include "calibration/pack160.h"

#include "calibration/bit_fields.h"
#include "platform/byte_order.h"

namespace {

// Where each field lies in the 160 bits.
struct Field {
    uint32_t bit;
    uint32_t width;
};
constexpr Field kValueA = {0, 12};
constexpr Field kValueB = {12, 16};
constexpr Field kValueC = {28, 16};
constexpr Field kValueD = {44, 12};
constexpr Field kValueE = {56, 16};
constexpr Field kValueF = {72, 16};
constexpr Field kKnot1 = {88, 12};
constexpr Field kKnot2 = {100, 12};
constexpr Field kSlope0 = {112, 16};
constexpr Field kSlope1 = {128, 16};
constexpr Field kSlope2 = {144, 16};

constexpr uint32_t kPackBytes = kPack160Words * 4;
// Slopes are level steps x 1024 per knot step.
constexpr int32_t kSlopeScale = 1024;
constexpr uint16_t kSignBit = 0x8000;
constexpr uint16_t kMagnitude = 0x7FFF;

// Sign-and-magnitude to two's complement and back: the same mapping both ways
// (keep the magnitude and negate, modulo 2^16) for words with the sign bit set.
uint16_t FlipSignForm(uint16_t word) {
    if ((word & kSignBit) == 0) return word;
    return static_cast<uint16_t>(0x10000 - (word & kMagnitude));
}

// The curve code rounds its quotients by adding one half in double precision
// and truncating toward zero, which moves a negative value one step up.
int32_t AddHalfTruncated(int32_t value) { return static_cast<int32_t>(static_cast<double>(value) + 0.5); }

// (rise x 1024) / run in signed 32-bit arithmetic, rounded as above; 0 for a run of 0.
int32_t Slope(int32_t rise, int32_t run) { return run == 0 ? 0 : AddHalfTruncated(rise * kSlopeScale / run); }

void Put(uint8_t* bytes, Field field, uint32_t value) { SetBits(bytes, field.bit, value, field.width); }
uint16_t Take(const uint8_t* bytes, Field field) {
    return static_cast<uint16_t>(GetBits(bytes, field.bit, field.width));
}

}  // namespace

void build_160bit_pack(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f, uint16_t knot1,
                       uint16_t knot2, uint16_t knot3, uint16_t level1, uint16_t level2, uint16_t level3,
                       uint32_t pack[kPack160Words]) {
    const int32_t slope0 = Slope(level1, knot1);
    const int32_t slope1 = Slope(int32_t{level2} - level1, int32_t{knot2} - knot1);
    const int32_t slope2 = Slope(int32_t{level3} - level2, int32_t{knot3} - knot2);

    uint8_t bytes[kPackBytes] = {};
    Put(bytes, kValueA, a);
    Put(bytes, kValueB, FlipSignForm(b));
    Put(bytes, kValueC, FlipSignForm(c));
    Put(bytes, kValueD, d);
    Put(bytes, kValueE, FlipSignForm(e));
    Put(bytes, kValueF, FlipSignForm(f));
    Put(bytes, kKnot1, knot1);
    Put(bytes, kKnot2, knot2);
    Put(bytes, kSlope0, static_cast<uint32_t>(slope0));
    Put(bytes, kSlope1, static_cast<uint32_t>(slope1));
    Put(bytes, kSlope2, static_cast<uint32_t>(slope2));
    for (uint32_t w = 0; w < kPack160Words; ++w) pack[w] = LoadLE32(bytes + 4 * w);
}

void extract_160bit_pack(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e, uint16_t* f,
                         uint16_t* position1, uint16_t* position2, uint16_t* position3, uint16_t level1,
                         uint16_t level2, uint16_t level3, const uint32_t pack[kPack160Words]) {
    uint8_t bytes[kPackBytes];
    for (uint32_t w = 0; w < kPack160Words; ++w) StoreLE32(bytes + 4 * w, pack[w]);

    *a = Take(bytes, kValueA);
    *b = FlipSignForm(Take(bytes, kValueB));
    *c = FlipSignForm(Take(bytes, kValueC));
    *d = Take(bytes, kValueD);
    *e = FlipSignForm(Take(bytes, kValueE));
    *f = FlipSignForm(Take(bytes, kValueF));

    // The slopes are stored in two's complement (a falling curve has negative
    // ones), so they are read back signed.
    const int32_t slope0 = static_cast<int16_t>(Take(bytes, kSlope0));
    const int32_t slope1 = static_cast<int16_t>(Take(bytes, kSlope1));
    const int32_t slope2 = static_cast<int16_t>(Take(bytes, kSlope2));

    // Each position is the one before it plus the run to the next level.
    *position1 = static_cast<uint16_t>(slope0 == 0 ? 0 : AddHalfTruncated(int32_t{level1} * kSlopeScale / slope0));
    *position2 = static_cast<uint16_t>(
        slope1 == 0 ? *position1 : AddHalfTruncated(*position1 + (int32_t{level2} - level1) * kSlopeScale / slope1));
    *position3 = static_cast<uint16_t>(
        slope2 == 0 ? *position2 : AddHalfTruncated(*position2 + (int32_t{level3} - level2) * kSlopeScale / slope2));
}
