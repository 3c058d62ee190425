// Legend: W the sensor's width, R the rows read, D the dark bytes leading each
// D5 row, c a column, v a sample, b its background sample, G its gain sample,
// K the background gain, O the dark-level offset, g the gain level.
#include "imaging/readout/d_calibration.h"

#include <algorithm>

#include "camera/dark_column_mean.h"

namespace {

constexpr uint32_t kGainShift = 10;  // gains and the background gain count in 1024ths
constexpr uint32_t kGainOne = 1u << kGainShift;
constexpr int64_t kByteMax = 255;
constexpr int64_t kByteCodes = 256;
constexpr uint64_t kPlayerAlign = 512, kPlayerAlignMemConfig = 4096;
// The D5's banks: one per gain level and pixel gain.
constexpr uint32_t kPixGainBanks = 4;
// The D3 and D: two banks per gain level (the second for exposures that run
// into the next read-out), and the second image of a pair eight banks on.
constexpr uint32_t kBanksPerGain = 2;
constexpr uint32_t kSecondImageBanks = 8;
constexpr int32_t kDemosaicDefault = 3;
constexpr uint32_t kCiModeDefault = 1;

uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

}  // namespace

DGeometry DGeometryOf(const CameraView& cam, const _CAMERA_FILE& frame) {
    const _CAMERA_SETTINGS& s = frame.Settings;
    const uint64_t plus = cam.file.Settings.bPlus != 0 ? 2 : 1;
    const uint64_t R = uint64_t{s.nRoiHeight} * (uint64_t{s.nBinning} + 1) / plus;
    if (R > UINT32_MAX) return {};
    DGeometry g;
    g.W = frame.nMaxWidth;
    g.R = static_cast<uint32_t>(R);
    g.D = DReadRulesOf(cam.traits.dRead).darkColumns ? cam.darkCols : 0;
    return g;
}

uint32_t DUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame) {
    uint64_t bytes = DGeometryOf(cam, frame).Bytes();
    if (cam.RawPlayer()) bytes = RoundUp(bytes, cam.id.memConfig != 0 ? kPlayerAlignMemConfig : kPlayerAlign);
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

DarkLevels D5RowLevels(const uint8_t* dark) {
    DarkLevels l;
    const uint8_t* d = dark;
    ComputeDarkColumnVal(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], l.firstEven,
                         l.firstOdd);
    d += kD5ReferenceBytes;
    ComputeDarkColumnVal(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], l.secondEven,
                         l.secondOdd);
    return l;
}

int32_t D5DarkLevel(const DarkLevels& levels, int64_t column, uint32_t W) {
    const bool odd = (column & 1) != 0;
    const int64_t left = odd ? levels.firstOdd : levels.firstEven;
    const int64_t right = odd ? levels.secondOdd : levels.secondEven;
    if (W <= 1) return static_cast<int32_t>(left);
    // C++ division truncates towards zero, as the level's rule does.
    return static_cast<int32_t>(left + column * (right - left) / (int64_t{W} - 1));
}

uint8_t D5LevelSample(uint8_t byte, int32_t level) {
    const int64_t s = int64_t{byte} + kD5DarkPedestal - level;
    return static_cast<uint8_t>(std::clamp<int64_t>(s, 0, kByteMax));
}

DIndices DCalibrationIndices(DIndexRule rule, uint32_t g, uint32_t pixGain, bool odd, int32_t pairIndex,
                             bool rawPlayer) {
    if (rawPlayer) return {};
    DIndices i;
    switch (rule) {
    case DIndexRule::None: break;
    case DIndexRule::GainPlusPixGain:
        i.bank = g + kPixGainBanks * pixGain;
        i.gain = g;
        break;
    case DIndexRule::OddEven:
        i.bank = kBanksPerGain * g + (odd ? 1 : 0) + (pairIndex == 1 ? kSecondImageBanks : 0);
        i.gain = kBanksPerGain * g + (odd || pairIndex == 1 ? 1 : 0);
        i.current = odd ? 1 : 0;
        break;
    }
    return i;
}

uint8_t DCalibrateSample(uint8_t v, uint32_t b, uint32_t G, int32_t dark, uint32_t O, uint32_t K, bool dkcol,
                         bool gainOn) {
    int64_t x = 0;
    if (dkcol) {
        const int64_t d = int64_t{b} + dark, s = int64_t{v} + O;
        if (d >= s) return 0;
        x = s - d;
        if (K > kGainOne) x = (x * K) >> kGainShift;
    } else {
        if (v <= b) return 0;
        if (v == kByteMax) return static_cast<uint8_t>(kByteMax);
        x = int64_t{v} - b;
        x = K > kGainOne ? (x * K) >> kGainShift : x * kByteCodes / (kByteCodes - b);
    }
    if (gainOn) x = (x * G) >> kGainShift;
    return static_cast<uint8_t>(std::min(x, kByteMax));
}

int32_t DDemosaicCode(uint32_t ciMode) {
    return ciMode == kCiModeDefault ? kDemosaicDefault : static_cast<int32_t>(ciMode);
}
