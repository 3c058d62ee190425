// The conversions' pixel work, built once per instruction set; the image
// object checks the arguments and hands the work to the table that suits the
// process's instruction-set level (identical results from every table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixform {

class WorkBuffer;

// One conversion, its arguments already checked by the image object.
struct ConvertJob {
    int format = 0;
    int algorithm = 0;             // DEMOSAIC_* (low byte of the demosaic argument)
    int threshold = 0;             // DEMOSAIC_EX threshold (second byte)
    int bayer = 0;                 // Bayer code folded with the region's origin
    int factor = 1;                // binning factor 1 to 4
    int outputBits = 8;            // 16-bit conversion: output bits
    int gainMode = 0;              // 16-bit conversion: IMG_GAIN_*
    int bits = 8;                  // 16-bit conversion: source bits
    int64_t stride = 0;            // source row length in samples (raw frames)
    int64_t frameHeight = 0;       // source rows (raw frames): sizes the work buffer
    int64_t outWidth = 0;          // output pixels per row
    int64_t outHeight = 0;         // output rows
    const void* source = nullptr;  // region's first sample (raw) or the B, G, R image
    void* destination = nullptr;
    const uint8_t* table = nullptr;  // 10-to-8-bit table of the table modes
};

// A whole image binned; at bpp 32 the source is the B, G, R bytes of the XRGB
// pixels (the image object takes them out) and the destination XRGB pixels.
struct BinJob {
    int bpp = 8;
    int factor = 1;
    int64_t width = 0, height = 0;  // source size; output is width / factor x height / factor
    const void* source = nullptr;
    void* destination = nullptr;
};

struct Kernels {
    // Raw grey samples (8- or 16-bit) to the grey formats.
    void (*grey8)(const ConvertJob&);
    void (*grey16)(const ConvertJob&);
    // B, G, R images (margin 0) to the output formats.
    void (*colour8)(const ConvertJob&);
    void (*colour16)(const ConvertJob&);
    // Bayer mosaics, demosaiced into the output formats with the work buffer.
    bool (*mosaic8)(const ConvertJob&, WorkBuffer&);
    bool (*mosaic16)(const ConvertJob&, WorkBuffer&);
    void (*binning)(const BinJob&);
};

const Kernels& BaseKernels();
// Null when the process's instruction-set level (platform/isa_level.h) does
// not allow them, as it stands at the call.
const Kernels* Avx2Kernels();
const Kernels* Avx512Kernels();
// The table of the highest level allowed at the call.
const Kernels& ActiveKernels();

// Bytes one output pixel of the format takes, 0 for the formats a conversion
// writes nothing for.
int OutputPixelBytes(int format, bool sixteenBit);

}  // namespace pixform
