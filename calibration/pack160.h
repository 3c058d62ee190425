// One pixel of the model-code-21 calibration in 160 bits (five little-endian
// u32, bits counted over all 160): four 12-bit values, the signed offsets and
// the three slopes of a piecewise-linear curve through two knots.
//
// Legend: a to f the pack's six value fields, known by these letters only, in
// the order they lie in the pack: a and d the unsigned 12-bit ones, b, c, e and
// f the signed 16-bit ones.
#pragma once

#include <cstdint>

// Words of one pack.
constexpr uint32_t kPack160Words = 5;

// Fills pack. b, c, e and f come in sign-and-magnitude form (bit 15 the sign)
// and are stored in two's complement; a, d and the knots must be below 4096.
// The slopes are level differences x 1024 over knot differences, 0 where two
// knots coincide.
void build_160bit_pack(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f, uint16_t knot1,
                       uint16_t knot2, uint16_t knot3, uint16_t level1, uint16_t level2, uint16_t level3,
                       uint32_t pack[kPack160Words]);

// Reads a pack back: the values (b, c, e and f in sign-and-magnitude form) and
// the x positions at which the pack's curve reaches the three levels.
void extract_160bit_pack(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d, uint16_t* e, uint16_t* f,
                         uint16_t* position1, uint16_t* position2, uint16_t* position3, uint16_t level1,
                         uint16_t level2, uint16_t level3, const uint32_t pack[kPack160Words]);
