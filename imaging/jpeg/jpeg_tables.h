// The standard tables of baseline JPEG that the cameras' encoders use: the
// luminance and chrominance quantisation tables, the order in which a DQT
// segment lists an 8 x 8 block's coefficients, and the four Huffman tables (DC
// and AC, luminance and chrominance). A camera sends only the entropy-coded
// data, so the header we put in front must name exactly these tables.
#pragma once

#include <array>
#include <cstdint>

constexpr int DCT_SIZE2 = 64;  // coefficients of an 8 x 8 block

// Quantisation tables, natural (row-major) order.
extern const std::array<uint8_t, DCT_SIZE2> defLumQuant;
extern const std::array<uint8_t, DCT_SIZE2> defChromaQuant;

// zzIndex[k]: the natural index of the k-th coefficient in zigzag order.
extern const std::array<int32_t, DCT_SIZE2> zzIndex;

// A Huffman table as a DHT segment carries it: the number of codes of each
// length 1 to 16, then the symbols in code order.
constexpr int kHuffmanCodeLengths = 16;
constexpr int kDcSymbols = 12;
constexpr int kAcSymbols = 162;

extern const std::array<uint8_t, kHuffmanCodeLengths> h_dc0_sym_len;  // luminance DC
extern const std::array<uint8_t, kDcSymbols> h_dc0_sym_val;
extern const std::array<uint8_t, kHuffmanCodeLengths> h_ac0_sym_len;  // luminance AC
extern const std::array<uint8_t, kAcSymbols> h_ac0_sym_val;
extern const std::array<uint8_t, kHuffmanCodeLengths> h_dc1_sym_len;  // chrominance DC
extern const std::array<uint8_t, kDcSymbols> h_dc1_sym_val;
extern const std::array<uint8_t, kHuffmanCodeLengths> h_ac1_sym_len;  // chrominance AC
extern const std::array<uint8_t, kAcSymbols> h_ac1_sym_val;
