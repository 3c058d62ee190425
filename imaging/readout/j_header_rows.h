// The rows of a camera-processed J frame that carried the camera's 128-byte
// header. Some cameras write the header over the first pixels of the first
// rows: those pixels move down from the row below, row by row (the cascade).
// The others repair whole pairs of rows: the first two from the next two when
// the header was sent, the last two (which the camera leaves unreliable) from
// the two before; in plus mode the image without its first two rows is
// stretched back over the whole height instead.
//
// Legend: w x h the image, p bytes per pixel as the image format stores it,
// d bits per pixel; e extra pixels of row 0 repaired under noise reduction.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "camera/camera_file.h"
#include "camera/models/j_processed_rules.h"

enum class JHeaderRepairForm : uint8_t { None, Cascade, Pairs };

struct JHeaderRepair {
    JHeaderRepairForm form = JHeaderRepairForm::None;
    uint32_t w = 0, h = 0;
    uint64_t imageBytes = 0;  // bytes of the image: no repair reaches past them
    uint64_t rowBytes = 0;    // bytes of one row of the image
    // The cascade.
    uint32_t headerBytes = 0;  // bytes of each row's start that move down
    uint64_t extraBytes = 0;   // e p more bytes of row 0 that move down
    uint32_t firstRow = 0;     // the row the cascade starts from (2, or 4 in plus mode)
    // The pairs.
    bool firstPair = false;  // rows 0 and 1 from rows 2 and 3
    bool stretch = false;    // plus mode: rows 2 on stretched over the whole image
    uint32_t keptRows = 0;   // rows of the stretch's source
    uint32_t d = 8;
};

// What the repair of a w x h image of `imageBytes` bytes does for a model's
// rules, the frame's settings fs and the camera's current ones cur. Pure.
JHeaderRepair PlanJHeaderRepair(const JHeaderRules& rules, const _CAMERA_SETTINGS& fs, const _CAMERA_SETTINGS& cur,
                                uint32_t w, uint32_t h, uint64_t imageBytes);

// The cascade or the pairs, in place. A repair that would reach past the
// image does nothing.
void RepairJHeaderRows(uint8_t* image, const JHeaderRepair& r);

// The plus-mode stretch, through scratch (which holds the image less its
// first two rows).
void StretchOverJHeaderRows(HIMG handle, uint8_t* image, uint8_t* scratch, const JHeaderRepair& r);
// Bytes the stretch needs in scratch (0 when there is none).
uint64_t JHeaderStretchScratchBytes(const JHeaderRepair& r);
