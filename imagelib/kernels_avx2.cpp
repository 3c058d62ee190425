// The pixel kernels for processors with AVX2 (this file is built with -mavx2).
#define PIXFORM_ISA avx2
#include "imagelib/convert_impl.h"
#include "platform/isa_level.h"

namespace pixform {
const Kernels* Avx2Kernels() { return IsaUsable(IsaFeature::Avx2) ? &avx2::Table() : nullptr; }
}  // namespace pixform
