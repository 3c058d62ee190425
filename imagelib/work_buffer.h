// The image object's work buffer: sized for a frame, kept between calls and
// reused while the size it needs stays the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixform {

class WorkBuffer {
public:
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer() { Release(); }

    // Room for a width x height frame with a 6-pixel margin at 6 bytes per pixel,
    // (height + 12) x (width x 6 + 72) bytes, or atLeast when that is more. A
    // different size releases the buffer and allocates a new one; the same size
    // keeps it. The contents are never kept or cleared. Null when the memory
    // cannot be had.
    uint8_t* Prepare(int64_t width, int64_t height, size_t atLeast);

    void Release();

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    static size_t FrameBytes(int64_t width, int64_t height);

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace pixform
