// The build pipeline's plan and its per-pixel stages that need no image
// object: the bands a frame is cut into, the mosaic views and the colour
// matrix and lookup table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace pixform {

// ImgBuild's arguments after the handle, as the caller gave them.
struct BuildArgs {
    int32_t mode = 0;  // 0 denoise and convert, 1 grey mosaic view, 3 copy, other coloured mosaic view
    int32_t width = 0, height = 0;
    int32_t inputBits = 8;  // 8 and below one byte per sample, above 16-bit samples
    const void* input = nullptr;
    void* work = nullptr;  // the caller's scratch, used when the frame is one band
    void* output = nullptr;
    int32_t colour = 0;  // a colour sensor: same-colour denoise, no filters for grey output
    int32_t bayer = 0;
    int32_t demosaic = 0;
    int32_t gainMode = 0;
    int32_t outputBpp = 8;
    int32_t dnrSigma = 0, gaussian = 0, sharpen = 0, sharpenThreshold = 0;
    const uint16_t* table = nullptr;  // 2^(channel bits) entries for the output's depth
    const double* matrix = nullptr;   // 3 x 3 by rows in B, G, R order, then three offsets
};

// Output bytes per pixel (m) and format of an output bpp.
int BuildPixelBytes(int outputBpp);
int BuildFormat(int outputBpp);
// Input bytes per sample (n).
int BuildInputBytes(const BuildArgs& a);

// Frames of at least this many rows are cut into bands.
constexpr int kBandedMinHeight = 128;
constexpr int kMaxBands = 128;
// Bands overlap by at least this many rows above and below what they keep.
constexpr int kMinBandOverlap = 4;

// Rows above or below a kept row that its value depends on through the
// build's stages (denoise, demosaic, Gaussian, sharpen).
int BuildReach(const BuildArgs& a);
// The overlap of the bands: the reach, raised to an even count (bands start on
// even rows, keeping the Bayer phase) and to at least kMinBandOverlap.
int BandOverlap(const BuildArgs& a);

// One band: input rows first .. first + rows - 1 are built; rows keepFrom ..
// keepFrom + keepRows - 1 of the band go to the output.
struct Band {
    int first = 0, rows = 0, keepFrom = 0, keepRows = 0;
};

// Bands a banded build cuts a frame into for `threads` threads: several per
// thread, so that a thread the machine holds back leaves its later bands to
// the others and the threads finish at about the same time; but none keeping
// fewer than kLeastBandRows rows where the frame allows (the rows a band makes
// beyond those it keeps cost the more, the fewer it keeps), and never fewer
// bands than threads. 1 for one thread.
constexpr int kBandsPerThread = 4;
constexpr int kLeastBandRows = 32;
int BandCount(int height, int threads);

// Cuts height rows among up to `cores` bands (a count below 1 counts as 1, at
// most kMaxBands): one band below kBandedMinHeight rows, else bands of u =
// (height / p + 1) & ~1 rows (the last keeps the rest), each widened by the
// overlap above and below within the frame. Fewer bands when the last would
// keep no rows. Returns the band count.
int PlanBands(int height, int cores, int overlap, Band* bands);

// Modes 1 and 2: every pixel's three channels from its mosaic sample, all three
// (mode 1) or the channel of its Bayer colour with 0 in the other two. Output
// bpp above 16 only (24 bytes, deeper 16-bit words); others write nothing. A
// build of 32-bit pixels comes here as the 24-bit build it is made of.
void MosaicView(int mode, int width, int rows, int inputBits, const void* input, void* output, int bayer,
                int outputBpp);

// Colour matrix and lookup table in place over `pixels` pixels of the output
// depth (never 32: that build is made as the 24-bit one). Samples beyond the
// depth's maximum look up the table's last entry.
void ImageTables(int64_t pixels, int outputBpp, void* data, const double* matrix, const uint16_t* table);

// A byte buffer that keeps its memory between frames and grows when a frame
// needs more.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { delete[] data_; }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // At least n bytes; null when they cannot be had.
    uint8_t* Reserve(size_t n) {
        if (n <= size_ && data_) return data_;
        delete[] data_;
        data_ = new (std::nothrow) uint8_t[n ? n : 1];
        size_ = data_ ? n : 0;
        return data_;
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

enum class BandResult { Done, Refused, NoMemory };

}  // namespace pixform
