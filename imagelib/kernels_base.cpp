// The pixel kernels for any x86-64 processor (SSE2).
#define PIXFORM_ISA base
#include "imagelib/convert_impl.h"

namespace pixform {
const Kernels& BaseKernels() { return base::Table(); }
}  // namespace pixform
