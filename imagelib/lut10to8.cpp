// The 10-to-8-bit table of the table modes, built for each conversion.
//
// Names: t the 16-bit table, i its entry, at the entry of the handle's table.
#include "imagelib/lut10to8.h"

#include "Pixform.h"
#include "imagelib/tone_curve.h"

namespace pixform {

namespace {
// Shifts of a handle-table index: beyond these every index is past the table's
// end (4096 entries) or 0.
constexpr int kLongestIndexShiftUp = 20;
constexpr int kLongestIndexShiftDown = kLutInputBits;
constexpr uint16_t kLowByte = 0xFF;
}  // namespace

void Create10To8BitLUT(uint8_t* dst, int mode, const uint16_t* handleLut, int shift) {
    uint16_t t[kLut10Entries];
    if (mode == IMG_GAIN_USER_LUT) {
        for (int i = 0; i < kLut10Entries; ++i) {
            int64_t at = shift >= 0 ? (int64_t{i} << (shift > kLongestIndexShiftUp ? kLongestIndexShiftUp : shift))
                                    : (i >> (-shift > kLongestIndexShiftDown ? kLongestIndexShiftDown : -shift));
            if (at > kHandleLutEntries - 1) at = kHandleLutEntries - 1;
            t[i] = handleLut[at];
        }
    } else {
        GeneratePredefinedLut(mode > 0 ? mode - 1 : 0, kLutInputBits, kLutOutputBits, t);
    }
    for (int i = 0; i < kLut10Entries; ++i) dst[i] = static_cast<uint8_t>(t[i] & kLowByte);
}

}  // namespace pixform
