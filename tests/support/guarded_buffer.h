// A buffer of exactly the bytes an image needs, followed by a canary: any
// write past its end shows in the canary in every build tree, and under the
// address sanitizer the canary is poisoned, so a read or write past the end is
// reported where it happens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_TEST_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QV_TEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QV_TEST_POISON(p, n) ((void)(p), (void)(n))
#define QV_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qvtest {

class GuardedBuffer {
public:
    static constexpr size_t kCanaryBytes = 64;
    static constexpr uint8_t kCanary = 0xC5;

    explicit GuardedBuffer(size_t bytes, uint8_t fill = 0) : bytes_(bytes), storage_(bytes + kCanaryBytes, kCanary) {
        std::fill_n(storage_.begin(), bytes, fill);
        QV_TEST_POISON(storage_.data() + bytes_, kCanaryBytes);
    }
    ~GuardedBuffer() { QV_TEST_UNPOISON(storage_.data() + bytes_, kCanaryBytes); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return storage_.data(); }
    const uint8_t* data() const { return storage_.data(); }
    size_t size() const { return bytes_; }
    uint8_t& operator[](size_t i) { return storage_[i]; }
    uint8_t operator[](size_t i) const { return storage_[i]; }
    // The image's bytes, without the canary.
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(storage_.begin(), storage_.begin() + static_cast<ptrdiff_t>(bytes_));
    }

    // Whether nothing was written past the end.
    bool CanaryIntact() const {
        QV_TEST_UNPOISON(storage_.data() + bytes_, kCanaryBytes);
        const bool intact = std::all_of(storage_.begin() + static_cast<ptrdiff_t>(bytes_), storage_.end(),
                                        [](uint8_t b) { return b == kCanary; });
        QV_TEST_POISON(storage_.data() + bytes_, kCanaryBytes);
        return intact;
    }

private:
    size_t bytes_;
    std::vector<uint8_t> storage_;
};

}  // namespace qvtest
