// The CRCs the camera's loader checks frame by frame when it loads packed
// calibration from flash into its DDR memory. The camera holds a frame as a
// run of wide words, each filled from bit 0 upwards with a fixed number of
// pixel slots; the CRC runs over each full word as it is stored, and a word
// left partly filled by the last pixels is not covered.
#pragma once

#include <cstdint>
#include <vector>

#include "calibration/cal_file_replace.h"
#include "calibration/frame_packing.h"

// The camera's word layouts.
enum _DDR_CAL_FMT : uint32_t {
    DDR_CAL_FMT_84 = 0,       // background 12, references 12 + 12, parameters 3 x 16; 3 slots a 256-bit word
    DDR_CAL_FMT_80 = 1,       // background 12, references 10 + 10, parameters 3 x 16; 2 slots a 160-bit word
    DDR_CAL_FMT_84_POLY = 2,  // background 16, parameters 4 x 16, 4 zero bits; 3 slots a 256-bit word
    DDR_CAL_FMT_64 = 3,       // parameters 4 x 16; 4 slots a 256-bit word
};
constexpr uint32_t kDdrCalFormats = 4;

// Every frame's chain starts here. The loader's own start value is not known
// to us; this is the usual start of a CRC-32 without reflection or final XOR,
// and it is kept in this one place until the loader's value is known.
constexpr uint32_t kDdrCalCrcStart = 0xFFFFFFFF;

// What the camera takes for a component a frame does not carry: no
// background, a full-scale 10-bit reference, a parameter (gain) of 1.0.
constexpr uint32_t kNeutralBackground = 0;
constexpr uint32_t kNeutralReference = 1023;
constexpr uint32_t kNeutralParameter = 1024;

// The CRC of a frame of pixels pixels in the given layout. Each present
// component's value of pixel i is the field of its source width at bit
// (source width x i) of its buffer; with stream widths given it is cut to the
// low bits the packed stream carries, so the CRC can be recomputed from the
// packed section alone. Absent components take their neutral values. The
// value goes into its layout field, which keeps its low bits. 0 pixels, or an
// unknown layout, give the start value.
uint32_t CalcDdrCalFrameCrc(_DDR_CAL_FMT format, const CAL_FRM_PTRS* components, uint32_t pixels,
                            const CAL_BIT_WIDTH* sourceWidths, const CAL_BIT_WIDTH* streamWidths = nullptr);

// The CRCs of one packed section's frames, in frame order.
struct CAL_SECT_CRC {
    uint32_t nId = 0;  // the packed section id
    std::vector<uint32_t> adwCrc;
};

// Writes the CRC section: {21, 4 x n, n, 4, 0, 0, 0, 0} with n the CRCs of all
// records given (null ones are left out), then their CRCs in record order.
// 1, or 0 when a write fails.
int CreateCrcSection(CalFileOut& out, const CAL_SECT_CRC* const* records, uint32_t count);
