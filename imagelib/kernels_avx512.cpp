// The pixel kernels for processors with AVX-512 BW, VL and VBMI (this file is
// built with those): the AVX2 kernels, their 8-bit demosaic rows made 64
// columns at a time.
#define PIXFORM_ISA avx512
#include "imagelib/convert_impl.h"
#include "platform/isa_level.h"

namespace pixform {
const Kernels* Avx512Kernels() { return IsaUsable(IsaFeature::Avx512Vbmi) ? &avx512::Table() : nullptr; }
}  // namespace pixform
