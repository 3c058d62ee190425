/*
 * Turns values read back from a camera into the form a settings record keeps, and joins or splits
 * its paired gamma halves. The functions share no state and do not call each other; the ones given
 * a writable record edit it in place.
 */
#include "camera/settings_read_rules.h"

#include "camera/models/model_table.h"

namespace {

constexpr uint32_t kFramesDefault = 100;
constexpr uint32_t kJpegQualityDefault = 90;
constexpr uint32_t kJpegQualityLargest = 100;

}  // namespace

uint32_t FramesRead(uint32_t frames) { return frames == 0 || frames == 0xFFFFFFFFu ? kFramesDefault : frames; }

uint32_t JpegQualityRead(uint32_t quality) {
    return quality < 1 || quality > kJpegQualityLargest ? kJpegQualityDefault : quality;
}

// Apply once per record read, since a second call would halve the counts again.
void HalvePairRecording(_CAMERA_SETTINGS& record) {
    record.nFrames /= 2;
    record.nPreTrig /= 2;
    record.nBrocLen /= 2;
    record.nBrocTotLen /= 2;
    // An odd index rounds up: 5 gives 2 + 1 = 3, while 4 gives 2.
    record.nFirstFrameIdx = record.nFirstFrameIdx / 2 + (record.nFirstFrameIdx & 1);
}

bool DarkColumnFromPipeline(const CameraView& cam) {
    // The P4 line's cameras without the HD resizer.
    const bool p4 = cam.traits.line == SensorLine::P4 && !cam.traits.hdResizer;
    return p4 && cam.id.newGen != 0 && (cam.id.capabilities & kCapsPipelineInCamera) == 0;
}

void ApplyCiThreshold(_CAMERA_SETTINGS& record) {
    if (record.nCiThr == kCiThrOff) {
        record.nCiMode = 0;
        record.nPipeFlags |= kPipeCiBits;
    } else {
        record.nCiMode = 1;
        record.nPipeFlags &= ~kPipeCiBits;
    }
}

uint32_t GammaWordOf(const _CAMERA_SETTINGS& record) { return uint32_t{record.wGamma1} << 16 | record.wGamma; }

uint32_t GammaLevelWordOf(const _CAMERA_SETTINGS& record) {
    return uint32_t{record.wGammaLevel1} << 16 | record.wGammaLevel;
}

// Inverse of the two functions above: the casts keep the low half, so 0x000A0016 stores 0x16 in
// wGamma and 0x0A in wGamma1.
void PutGammaWords(_CAMERA_SETTINGS& record, uint32_t gammaWord, uint32_t levelWord) {
    record.wGamma = static_cast<uint16_t>(gammaWord);
    record.wGamma1 = static_cast<uint16_t>(gammaWord >> 16);
    record.wGammaLevel = static_cast<uint16_t>(levelWord);
    record.wGammaLevel1 = static_cast<uint16_t>(levelWord >> 16);
}
