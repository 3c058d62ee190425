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
