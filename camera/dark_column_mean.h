// Trimmed means of dark-column samples: sorted, the smallest and the largest
// dropped, the rest averaged.
#pragma once

#include <cstdint>

// Mean of the middle four of six samples.
int ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5);
// Mean of the middle eight of ten samples.
int ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5, uint16_t s6,
                         uint16_t s7, uint16_t s8, uint16_t s9);
// Twelve samples of two interleaved columns: the six at even positions give
// first, the six at odd positions second.
void ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5, uint16_t s6,
                          uint16_t s7, uint16_t s8, uint16_t s9, uint16_t s10, uint16_t s11, int& first, int& second);
