/*
 * Sizes a block for a frame plus margin and hands out the same block while the needed byte count
 * is unchanged; any other count frees it first, so pointers from earlier calls die.
 */
#include "imagelib/work_buffer.h"

#include <cstdlib>
#include <limits>

#include "platform/wide_int.h"

namespace pixform {

namespace {
constexpr size_t kAlignment = 64;
// Room for the frame with a margin of 6 pixels on each side, at 6 bytes per
// pixel (three 16-bit samples).
constexpr int64_t kMarginPixels = 6;
constexpr int64_t kPixelBytes = 6;
}  // namespace

size_t WorkBuffer::FrameBytes(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return 0;
    const uint128_t bytes = static_cast<uint128_t>(height + 2 * kMarginPixels) *
                            static_cast<uint128_t>((width + 2 * kMarginPixels) * kPixelBytes);
    // Half the range leaves Prepare room to add 63 to this value without wrapping.
    if (bytes > std::numeric_limits<size_t>::max() / 2) return std::numeric_limits<size_t>::max() / 2;
    return static_cast<size_t>(bytes);
}

uint8_t* WorkBuffer::Prepare(int64_t width, int64_t height, size_t atLeast) {
    size_t need = FrameBytes(width, height);
    if (atLeast > need) need = atLeast;
    if (need == size_ && data_) return data_;
    Release();
    // aligned_alloc wants a multiple of the alignment: 0 x 0 needs 12 x 72 = 864 bytes, rounded to
    // 896.
    const size_t rounded = (need + kAlignment - 1) / kAlignment * kAlignment;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded));
    size_ = data_ ? need : 0;
    return data_;
}

void WorkBuffer::Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace pixform
