// The pixel kernels for processors with AVX-512 BW, VL and VBMI (this file is
// built with those): the AVX2 kernels, their 8-bit demosaic rows made 64
// columns at a time.
#define PIXFORM_ISA avx512
#include "imagelib/convert_impl.h"

namespace pixform {
const Kernels* Avx512Kernels() {
    __builtin_cpu_init();
    const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512vbmi");
    return usable ? &avx512::Table() : nullptr;
}
}  // namespace pixform
