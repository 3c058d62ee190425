// The pixel kernels are compiled once per instruction set (kernels_base.cpp,
// kernels_avx2.cpp) into namespaces of their own, so that the two builds of the
// same template never merge at link time. Kernel headers open PIXFORM_ISA.
#pragma once

#ifndef PIXFORM_ISA
#error "kernel headers are included by kernels_<isa>.cpp only"
#endif

#if defined(__GNUC__)
#define PIXFORM_INLINE inline __attribute__((always_inline))
// The rows a kernel reads and writes never overlap: no run-time alias checks.
#define PIXFORM_IVDEP _Pragma("GCC ivdep")
#else
#define PIXFORM_INLINE inline
#define PIXFORM_IVDEP
#endif

#include <cstdint>

namespace pixform::PIXFORM_ISA {

// The slot of row q in a ring of `rows` row buffers (a power of two), for the
// rows from -rows on.
PIXFORM_INLINE int64_t RingSlot(int64_t q, int rows) { return (q + rows) & (rows - 1); }

// a when cond holds, else b, without a branch: keeps pixel loops that choose
// per pixel vectorisable.
PIXFORM_INLINE int32_t Pick(bool cond, int32_t a, int32_t b) {
    const int32_t m = -static_cast<int32_t>(cond);
    return (a & m) | (b & ~m);
}

}  // namespace pixform::PIXFORM_ISA
