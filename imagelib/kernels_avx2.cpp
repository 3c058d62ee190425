// The pixel kernels for processors with AVX2 (this file is built with -mavx2).
#define PIXFORM_ISA avx2
#include "imagelib/convert_impl.h"

namespace pixform {
const Kernels* Avx2Kernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2::Table() : nullptr;
}
}  // namespace pixform
