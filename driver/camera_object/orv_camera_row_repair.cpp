// The camera object's shutter-line and row repairs: each forwards to the free
// function over the camera's view (imaging/filters/), with the shutter row that
// settings writes keep. Counts from callers are signed: a negative one is an
// empty raster.
#include "driver/camera_object/orv_camera.h"
#include "imaging/filters/nine_bit_correction.h"
#include "imaging/filters/shutter_line_repair.h"

namespace {

// A plain cast would turn -1 into 4294967295 columns or rows, so anything at or below zero becomes
// 0 before it reaches an unsigned parameter.
uint32_t Count(int n) { return n > 0 ? static_cast<uint32_t>(n) : 0; }

}  // namespace

// The leading :: is needed here and in the other forwards: inside the class the bare name finds
// the member, which hides the free function. Row and rows stay signed and skip Count, so a
// negative value goes through as it is.
bool COrvCamera::IsInShutterLineRange(int row, int rows) const {
    return ::IsInShutterLineRange(View(), m_Control.m_nShutterRow, row, rows);
}

// No camera view goes in, unlike IsInShutterLineRange: the kept shutter row and the two arguments
// are all that is passed.
bool COrvCamera::IsInShutterLineRangeEx(int row, int rows) const {
    return ::IsInShutterLineRangeEx(m_Control.m_nShutterRow, row, rows);
}

// The int switches count as on for any non-zero value, so 2 or -1 acts like 1.
void COrvCamera::CameraRemoveW5Row(uint8_t* image, int width, int rows, int colour, int shift, int darken) const {
    ::CameraRemoveW5Row(View(), image, Count(width), Count(rows), colour != 0, shift != 0, darken != 0);
}

void COrvCamera::CameraRemoveD5Row(uint8_t* image, int width, int rows, int) const {
    ::CameraRemoveD5Row(View(), image, Count(width), Count(rows));
}

void COrvCamera::CameraRemoveD5Row2(uint8_t* image, int width, int rows, int wide) const {
    ::CameraRemoveD5Row2(View(), image, Count(width), Count(rows), wide != 0);
}

// The caller's line is overwritten on every call, whatever it held before.
void COrvCamera::ComputeP4ShutterLinePosition(uint16_t* image, int pitch, int rows, int& line) const {
    line = ::ComputeP4ShutterLinePosition(View(), image, Count(pitch), Count(rows));
}

void COrvCamera::RemoveP4ShutterLine(uint16_t* image, int width, int rows, int line) const {
    ::RemoveP4ShutterLine(View(), image, Count(width), Count(rows), line);
}

void COrvCamera::CameraRemoveJP5Row(uint16_t* image, int width, int rows, int) const {
    ::CameraRemoveJP5Row(View(), image, Count(width), Count(rows));
}

// Returns 1 with both rows stored, or 0 with lines left untouched, so the caller must check the
// result before reading them. The array needs room for two ints.
int COrvCamera::FindJ6ShutterLinePos(int width, int rows, int* lines) const {
    const std::optional<J6ShutterLines> found = ::FindJ6ShutterLinePos(View(), Count(width), Count(rows));
    if (!found) return 0;
    lines[0] = found->first;
    lines[1] = found->second;
    return 1;
}

void COrvCamera::CameraRemoveJ67Row(uint16_t* image, int width, int rows, int enable) const {
    ::CameraRemoveJ67Row(View(), image, Count(width), Count(rows), enable != 0);
}

// Unlike FindJ6ShutterLinePos, this writes line and both corrections even when nothing is found,
// then from a default J4ShutterLine. Row 0 stands for no line, so the result is 0 whenever line
// comes back as 0.
int COrvCamera::FindJ4ShutterLinePos(uint8_t* image, int pitch, int rows, int& line, int* corrections) const {
    const J4ShutterLine found =
        ::FindJ4ShutterLinePos(View(), image, Count(pitch), Count(rows)).value_or(J4ShutterLine{});
    line = found.row;
    corrections[0] = found.corrections[0];
    corrections[1] = found.corrections[1];
    return found.row != 0 ? 1 : 0;
}

// Gains may be null and then go on as an empty span. Background, and gains when given, must hold
// as many entries as NineBitBackgroundSamples derives from count and the layout, which need not
// equal count.
void COrvCamera::Correct9BitImage(uint16_t* samples, const uint16_t* background, const uint16_t* gains, uint32_t count,
                                  uint32_t rowWidth, uint32_t rowSkip, uint32_t secondPeriod, uint32_t secondSkip,
                                  int applyGain, int secondSkipOn) const {
    const NineBitLayout layout{.rowWidth = rowWidth,
                               .rowSkip = rowSkip,
                               .secondPeriod = secondPeriod,
                               .secondSkip = secondSkip,
                               .secondSkipOn = secondSkipOn != 0};
    // The caller's background and gains run beside the samples as the layout steps them.
    const size_t reach = NineBitBackgroundSamples(count, layout);
    ::Correct9BitImage({samples, count}, {background, reach},
                       gains != nullptr ? std::span<const uint16_t>(gains, reach) : std::span<const uint16_t>{}, layout,
                       applyGain != 0);
}
