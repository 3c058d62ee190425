// Legend: r the rotation index, f the flip bits (bit 0 mirror, bit 1 flip),
// w x h the output image, p its bytes per pixel, d its bits per pixel.
#include "imaging/readout/j_orientation.h"

#include <cstring>
#include <iterator>

#include "QvDriver.h"

const int32_t g_anRotDeg[5] = {0, 90, 180, 270, 360};

namespace {

constexpr uint32_t kHalfTurn = 2;
constexpr uint32_t kQuarterTurns = 3;  // the indices of one turn, as a mask
constexpr uint32_t kMirrorBit = 1, kFlipBit = 2;

}  // namespace

uint32_t JRotationIndex(const _CAMERA_SETTINGS& frame, bool unturnedSensor) {
    uint32_t r = frame.nRotAngle;
    if (r >= std::size(g_anRotDeg)) r = 0;
    if (unturnedSensor) r = (r + kHalfTurn) & kQuarterTurns;
    return r;
}

void JOrient(HIMG image, const _CAMERA_SETTINGS& frame, bool unturnedSensor, uint8_t* out, uint8_t* scratch,
             const JOutput& o) {
    const uint32_t r = JRotationIndex(frame, unturnedSensor);
    const auto w = static_cast<int32_t>(o.w), h = static_cast<int32_t>(o.h), d = static_cast<int32_t>(o.d);
    if (r != 0) {
        std::memcpy(scratch, out, uint64_t{o.w} * o.h * o.p);
        ImgRotate(image, w, h, d, scratch, out, g_anRotDeg[r]);
    }
    const uint32_t f = frame.nFlip;
    if (f == 0) return;
    const bool sideways = (r & 1) != 0;
    ImgFlip(image, sideways ? h : w, sideways ? w : h, d, out, (f & kMirrorBit) != 0 ? 1 : 0,
            (f & kFlipBit) != 0 ? 1 : 0);
}
