#include "imagelib/kernels.h"

#include "Pixform.h"

namespace pixform {

// Chosen on every call: a cap set for a test takes effect at once.
const Kernels& ActiveKernels() {
    if (const Kernels* widest = Avx512Kernels()) return *widest;
    if (const Kernels* wide = Avx2Kernels()) return *wide;
    return BaseKernels();
}

int OutputPixelBytes(int format, bool sixteenBit) {
    switch (format) {
    case IMG_FMT_MONO8:
    case IMG_FMT_GREY8: return 1;
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return sixteenBit ? 2 : 0;
    case IMG_FMT_BGR24: return 3;
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: return 4;
    case IMG_FMT_BGR48: return sixteenBit ? 6 : 0;
    default: return 0;
    }
}

}  // namespace pixform
