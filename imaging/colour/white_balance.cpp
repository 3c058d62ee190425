#include "imaging/colour/white_balance.h"

#include <algorithm>

void MakeWhiteBalanceMatrix(const CameraView& cam, uint32_t* out) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t words[kWhiteBalanceWords] = {s.nWb11, s.nWb12, s.nWb13, s.nWb21, s.nWb22,
                                                s.nWb23, s.nWb31, s.nWb32, s.nWb33};
    std::copy(words, words + kWhiteBalanceWords, out);
    // The BN cameras' colours need their correction matrix in every frame, a
    // neutral white balance included.
    if (cam.traits.group == ModelGroup::BN) CorrectWhiteBalanceMatrix(out);
}
