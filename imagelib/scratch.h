// Carves the row buffers of one conversion out of the image object's work
// buffer: each piece 64-byte aligned, nothing allocated per call.
//
// Names: n elements of type T, p the piece handed out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixform {

class Scratch {
public:
    Scratch(uint8_t* base, size_t bytes) : base_(base), size_(bytes) {}

    // Bytes that n elements of T take, aligned as Take aligns them.
    template <class T>
    static constexpr size_t Bytes(size_t n) {
        return (n * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    }

    // n elements of T; the caller has sized the buffer with Bytes for every piece.
    template <class T>
    T* Take(size_t n) {
        const size_t need = Bytes<T>(n);
        if (need > size_ - used_) return nullptr;
        T* p = reinterpret_cast<T*>(base_ + used_);
        used_ += need;
        return p;
    }

    static constexpr size_t kAlign = 64;

private:
    uint8_t* base_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace pixform
