#include "imaging/colour/white_balance.h"

#include <algorithm>

#include "QvImageFilters.h"

namespace {

constexpr uint32_t kFixedOne = 0x10000;
constexpr uint32_t kFixedIdentity[kWhiteBalanceWords] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

}  // namespace

void MakeWhiteBalanceMatrix(const CameraView& cam, uint32_t* out) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t words[kWhiteBalanceWords] = {s.nWb11, s.nWb12, s.nWb13, s.nWb21, s.nWb22,
                                                s.nWb23, s.nWb31, s.nWb32, s.nWb33};
    std::copy(words, words + kWhiteBalanceWords, out);
    // The BN cameras' colours need their correction matrix in every frame, a
    // neutral white balance included.
    if (cam.traits.group == ModelGroup::BN) CorrectWhiteBalanceMatrix(out);
}

bool WhiteBalanceNeutral(const uint32_t* matrix) {
    const bool identity = std::equal(matrix, matrix + kWhiteBalanceWords, kFixedIdentity);
    const bool zero = std::all_of(matrix, matrix + kWhiteBalanceWords, [](uint32_t w) { return w == 0; });
    return identity || zero;
}
