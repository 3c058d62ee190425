// Widening of a calibration frame: a frame of width x height samples placed at
// column left, row top of a larger frame whose margins hold a fill value. The
// frames measured on a ROI are stored this way in the row width of the banks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Fills the (left + width + right) x (top + height + bottom) area of dst with
// fill, then copies the height rows of width samples of src to column left,
// row top. False, with dst unchanged, when dst cannot hold that area or src
// holds fewer than width x height samples; src must not overlap dst.
template <typename T>
bool ExpandBuffer(std::span<T> dst, std::span<const T> src, uint32_t width, uint32_t height, uint32_t left,
                  uint32_t right, uint32_t top, uint32_t bottom, T fill) {
    const uint64_t rowLength = uint64_t{left} + width + right;
    const uint64_t area = rowLength * (uint64_t{top} + height + bottom);
    if (area > dst.size() || uint64_t{width} * height > src.size()) return false;
    std::fill_n(dst.begin(), static_cast<size_t>(area), fill);
    for (uint32_t row = 0; row < height; ++row) {
        const auto from = src.begin() + static_cast<ptrdiff_t>(uint64_t{row} * width);
        const auto to = dst.begin() + static_cast<ptrdiff_t>((uint64_t{top} + row) * rowLength + left);
        std::copy_n(from, width, to);
    }
    return true;
}
