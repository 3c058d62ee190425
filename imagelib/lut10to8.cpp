#include "imagelib/lut10to8.h"

#include "Pixform.h"
#include "imagelib/tone_curve.h"

namespace pixform {

void Create10To8BitLUT(uint8_t* dst, int mode, const uint16_t* handleLut, int shift) {
    uint16_t t[kLut10Entries];
    if (mode == IMG_GAIN_USER_LUT) {
        for (int i = 0; i < kLut10Entries; ++i) {
            int64_t at = shift >= 0 ? (int64_t{i} << (shift > 20 ? 20 : shift)) : (i >> (-shift > 10 ? 10 : -shift));
            if (at > kHandleLutEntries - 1) at = kHandleLutEntries - 1;
            t[i] = handleLut[at];
        }
    } else {
        GeneratePredefinedLut(mode > 0 ? mode - 1 : 0, 10, 8, t);
    }
    for (int i = 0; i < kLut10Entries; ++i) dst[i] = static_cast<uint8_t>(t[i] & 0xFF);
}

}  // namespace pixform
