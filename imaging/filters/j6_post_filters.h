// Two filters for 12-bit frames of the J6 cameras, offered to applications
// (the read-outs do not call them): a smoothing of same-colour neighbours, and
// the removal of the read-out tail that follows bright edges along a row. Both
// work in place on width x height 16-bit samples, with a scratch buffer of the
// same size for the unfiltered copy, and keep no state.
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

// horizontal non-zero: each pixel from x = 2 to width - 3 becomes (left two +
// 4 x itself + right two) / 6 of the same colour along the row; 0: each inner
// pixel becomes (its four diagonal neighbours + 2 x itself) / 6. Results are
// limited to 4096. Rows or columns the kernel does not fit keep their values.
QV_EXPORT void J6PostFiltering(uint8_t* image, uint8_t* scratch, uint32_t width, uint32_t height, int32_t horizontal);

// Pushes each pixel of a row away from the pixel four columns nearer that
// half's edge, by gains in 1/1024 (one when the edge pixel is darker, one when
// it is brighter; chosen by the frame's half, the pass, row and column parity)
// from coefficients: entries 0-7, 10-17, 20-27 and 30-37 are read. The outer
// four columns on each side keep their values. Fewer than 38 coefficients, or coefficients that
// sum to 0, leave the image and the scratch buffer untouched. The fifth
// argument is not read.
QV_EXPORT void RemoveTailEffect(uint8_t* image, uint8_t* scratch, uint32_t width, uint32_t height, int32_t reserved,
                                const uint32_t* coefficients, int32_t count);

QV_END_C
