// The build pipeline: the band plan, the band worker and the per-pixel stages.
//
// Names: a the build's arguments, p the band count, u the rows each band keeps,
// m and n the output and input bytes per pixel, b a band, s a sample, k a
// channel (0 B, 1 G, 2 R), M the colour matrix, max a channel's maximum.
#include "imagelib/image_build.h"

#include <cstring>
#include <new>
#include <vector>

#include "Pixform.h"
#include "imagelib/bayer.h"
#include "imagelib/bpp_layout.h"
#include "imagelib/build_bands.h"
#include "imagelib/filters.h"
#include "imagelib/orv_image.h"
#include "imagelib/xrgb_pixels.h"
#include "platform/isa_level.h"

namespace pixform {

namespace {

constexpr int kWordBytes = 2, kWideBytes = 6;
constexpr int kByteInputMaxBits = 8;
constexpr int32_t kAlgorithmMask = 0xFF;
constexpr int32_t kByteMax = 255;
// The 8-bit conversion's output: three 8-bit channels.
constexpr int32_t kConvert8OutputBits = 24;
// A sample moved up into a deeper view moves at most this far.
constexpr int kLongestViewShift = 16;

// Rows each stage reaches above and below the row it makes.
constexpr int kDenoiseMosaicReach = 2;  // same-colour neighbours two rows away
constexpr int kDenoiseGreyReach = 1;
constexpr int kBilinearReach = 2;  // smoothed greens of the rows beside
constexpr int kExReach = 3;        // gradients two rows out, around the rows beside
constexpr int kHReach = 6;         // candidates two rows out, greens and samples beyond them
constexpr int kFilterReach = 1;    // the 3 x 3 Gaussian and sharpen

int64_t ChannelMax(int bits) { return bits >= 31 ? INT32_MAX : (int64_t{1} << bits) - 1; }

int DemosaicReach(int demosaic) {
    switch (demosaic & kAlgorithmMask) {
    case DEMOSAIC_EX: return kExReach;
    case DEMOSAIC_H: return kHReach;
    default: return kBilinearReach;
    }
}

bool FiltersRun(const BuildArgs& a) { return a.colour == 0 || a.outputBpp > kGreyWordMaxBpp; }

// Pixels go through the matrix in chunks: their channels taken apart into
// doubles, each output channel computed over the whole chunk (a loop the
// compiler turns into vector code; the operations and their order are those of
// one pixel at a time, so the results are the same), then put back through
// the table.
constexpr int kMatrixChunk = 256;

template <class D>
QV_ISA_BODY inline void MatrixChunkLoops(int64_t pixels, D* data, const double* M, const uint16_t* table, int64_t max) {
    const double full = static_cast<double>(max);
    double ch[kChannels][kMatrixChunk];
    int32_t out[kChannels][kMatrixChunk];
    for (int64_t first = 0; first < pixels; first += kMatrixChunk) {
        const int n = static_cast<int>(pixels - first < kMatrixChunk ? pixels - first : kMatrixChunk);
        D* px = data + kChannels * first;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < kChannels; ++k) ch[k][i] = px[kChannels * i + k];
        for (int k = 0; k < kChannels; ++k) {
            const double mb = M[3 * k], mg = M[3 * k + 1], mr = M[3 * k + 2], offset = M[9 + k] * full;
            const double* __restrict B = ch[0];
            const double* __restrict G = ch[1];
            const double* __restrict R = ch[2];
            int32_t* __restrict o = out[k];
            for (int i = 0; i < n; ++i) {
                const double v = mb * B[i] + mg * G[i] + mr * R[i] + offset;
                // Above the maximum: the maximum; below 0: 0 (values down to -1
                // truncate to 0 already, so the lower limit only keeps the
                // conversion in range); else truncated.
                const double high = v < full ? v : full;
                o[i] = static_cast<int32_t>(high > -1.0 ? high : -1.0);
                o[i] = o[i] < 0 ? 0 : o[i];
            }
        }
        if (table) {
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < kChannels; ++k) px[kChannels * i + k] = static_cast<D>(table[out[k][i]]);
        } else {
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < kChannels; ++k) px[kChannels * i + k] = static_cast<D>(out[k][i]);
        }
    }
}

// The chunks' loops built for each instruction-set level, run at the
// process's (none enables fused multiply-add: the products and sums stay
// those of the plain build).
template <class D>
void MatrixChunks(int64_t pixels, D* data, const double* M, const uint16_t* table, int64_t max) {
    RunIsaBuild([&]() QV_ISA_BODY { MatrixChunkLoops(pixels, data, M, table, max); });
}

template <class D>
void TablesOf(int64_t pixels, int outputBpp, D* data, const double* matrix, const uint16_t* table) {
    const int bits = outputBpp <= kGreyWordMaxBpp ? (outputBpp == kGreyByteBpp ? 8 : outputBpp)
                                                  : (outputBpp == kBgrBytesBpp ? 8 : outputBpp / kChannels);
    const int64_t max = ChannelMax(bits);
    if (matrix && outputBpp > kGreyWordMaxBpp) {
        MatrixChunks(pixels, data, matrix, table, max);
        return;
    }
    if (!table) return;
    const int64_t samples = outputBpp > kGreyWordMaxBpp ? kChannels * pixels : pixels;
    for (int64_t i = 0; i < samples; ++i) {
        const int64_t s = data[i] > max ? max : data[i];  // the table holds max + 1 entries
        data[i] = static_cast<D>(table[s]);
    }
}

template <class S, class D>
void ViewOf(int mode, int width, int rows, const S* in, D* out, int bayer, int shift) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) {
            uint32_t s = in[static_cast<ptrdiff_t>(r) * width + c];
            s = shift >= 0 ? s >> shift : s << (-shift > kLongestViewShift ? kLongestViewShift : -shift);
            D* px = out + kChannels * (static_cast<ptrdiff_t>(r) * width + c);
            if (mode == 1) {
                px[0] = px[1] = px[2] = static_cast<D>(s);
                continue;
            }
            const int k = IsGreen(bayer, r, c) ? 1 : (IsBlueRow(bayer, r) ? 0 : 2);
            px[0] = px[1] = px[2] = 0;
            px[k] = static_cast<D>(s);
        }
}

}  // namespace

int BuildPixelBytes(int outputBpp) {
    if (outputBpp == kGreyByteBpp) return 1;
    if (outputBpp == kBgrBytesBpp) return kChannels;
    if (outputBpp == kXrgbBpp) return static_cast<int>(kXrgbPixelBytes);
    if (outputBpp > kGreyWordMaxBpp) return kWideBytes;
    return kWordBytes;
}

int BuildFormat(int outputBpp) {
    if (outputBpp == kGreyByteBpp) return IMG_FMT_MONO8;
    if (outputBpp == kBgrBytesBpp) return IMG_FMT_BGR24;
    if (outputBpp == kXrgbBpp) return IMG_FMT_XRGB32;
    if (outputBpp > kGreyWordMaxBpp) return IMG_FMT_BGR48;
    return IMG_FMT_MONO16;
}

int BuildInputBytes(const BuildArgs& a) {
    if (a.mode == 3) return BuildPixelBytes(a.outputBpp);
    return a.inputBits <= kByteInputMaxBits ? 1 : kWordBytes;
}

int BuildReach(const BuildArgs& a) {
    int reach = 0;
    if (a.mode == 0) {
        if (a.dnrSigma > 0) reach += a.colour ? kDenoiseMosaicReach : kDenoiseGreyReach;
        const int format = BuildFormat(a.outputBpp);
        if (format == IMG_FMT_BGR24 || format == IMG_FMT_XRGB32 || format == IMG_FMT_BGR48)
            reach += DemosaicReach(a.demosaic);
    }
    if (FiltersRun(a)) {
        if (a.gaussian > 0) reach += kFilterReach;
        if (a.sharpen > 0) reach += kFilterReach;
    }
    return reach;
}

int BandOverlap(const BuildArgs& a) {
    const int reach = (BuildReach(a) + 1) & ~1;
    return reach > kMinBandOverlap ? reach : kMinBandOverlap;
}

int PlanBands(int height, int cores, int overlap, Band* bands) {
    int p = cores < 1 ? 1 : (cores > kMaxBands ? kMaxBands : cores);
    if (height < kBandedMinHeight) p = 1;
    int u = (height / p + 1) & ~1;
    while (p > 1 && static_cast<int64_t>(p - 1) * u >= height) {
        --p;
        u = (height / p + 1) & ~1;
    }
    if (p == 1) {
        bands[0] = {0, height, 0, height};
        return 1;
    }
    for (int b = 0; b < p; ++b) {
        const int keepStart = b * u;
        const int keepEnd = b == p - 1 ? height : keepStart + u;
        const int first = keepStart - overlap < 0 ? 0 : keepStart - overlap;
        const int last = keepEnd + overlap > height ? height : keepEnd + overlap;
        bands[b] = {first, last - first, keepStart - first, keepEnd - keepStart};
    }
    return p;
}

void MosaicView(int mode, int width, int rows, int inputBits, const void* input, void* output, int bayer,
                int outputBpp) {
    if (outputBpp <= kGreyWordMaxBpp || width <= 0 || rows <= 0) return;
    const int channelBits = outputBpp / kChannels;
    const bool byteOut = outputBpp == kBgrBytesBpp;
    if (inputBits <= kByteInputMaxBits) {
        const auto* in = static_cast<const uint8_t*>(input);
        if (byteOut)
            ViewOf(mode, width, rows, in, static_cast<uint8_t*>(output), bayer, 0);
        else
            ViewOf(mode, width, rows, in, static_cast<uint16_t*>(output), bayer, 0);
        return;
    }
    const auto* in = static_cast<const uint16_t*>(input);
    const int shift = inputBits - channelBits;
    if (byteOut)
        ViewOf(mode, width, rows, in, static_cast<uint8_t*>(output), bayer, shift);
    else
        ViewOf(mode, width, rows, in, static_cast<uint16_t*>(output), bayer, shift);
}

void ImageTables(int64_t pixels, int outputBpp, void* data, const double* matrix, const uint16_t* table) {
    if (pixels <= 0) return;
    if (outputBpp == kGreyByteBpp || outputBpp == kBgrBytesBpp)
        TablesOf(pixels, outputBpp, static_cast<uint8_t*>(data), matrix, table);
    else
        TablesOf(pixels, outputBpp, static_cast<uint16_t*>(data), matrix, table);
}

int BandCount(int height, int threads) {
    if (threads <= 1) return 1;
    const int64_t most = height / kLeastBandRows;
    const int64_t wanted = int64_t{threads} * kBandsPerThread;
    const int64_t count = wanted < most ? wanted : most;
    if (count < threads) return threads;  // as many as there are threads, PlanBands trims them
    return static_cast<int>(count < kMaxBands ? count : kMaxBands);
}

}  // namespace pixform

using pixform::BandResult;
using pixform::BuildArgs;

namespace {

// What the band threads of one banded build share; read-only while they run.
struct BandedBuild {
    CORVImage* owner;
    const BuildArgs* args;
    const pixform::Band* bands;
    pixform::BuildBands* kept;
};

}  // namespace

BandResult CORVImage::BuildBand(const BuildArgs& a, int first, int rows, uint8_t* work, uint8_t* out,
                                const uint16_t* lut) {
    const size_t m = static_cast<size_t>(pixform::BuildPixelBytes(a.outputBpp));
    const size_t n = static_cast<size_t>(pixform::BuildInputBytes(a));
    const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(rows);
    const auto* input = static_cast<const uint8_t*>(a.input) + static_cast<size_t>(first) * a.width * n;
    if (a.mode == 0) {
        const void* source = input;
        if (a.dnrSigma > 0) {
            pixform::DenoiseSpatial(a.width, rows, a.inputBits, input, work, a.colour != 0, a.dnrSigma);
            source = work;
        }
        const bool sixteenBit = a.inputBits > pixform::kByteInputMaxBits;
        ConvertArgs c{pixform::BuildFormat(a.outputBpp),
                      a.demosaic,
                      a.bayer,
                      BINNING_1x1,
                      sixteenBit ? a.outputBpp : pixform::kConvert8OutputBits,
                      sixteenBit ? a.gainMode : IMG_GAIN_1,
                      a.width,
                      rows,
                      0,
                      0,
                      a.width,
                      rows,
                      source,
                      out,
                      sixteenBit ? a.inputBits : pixform::kByteInputMaxBits};
        switch (Convert(c, sixteenBit, false, lut)) {
        case ConvertResult::Done: break;
        case ConvertResult::Refused: return BandResult::Refused;
        case ConvertResult::NoMemory: return BandResult::NoMemory;
        }
    } else if (a.mode == 3) {
        std::memcpy(out, input, pixels * m);
    } else {
        pixform::MosaicView(a.mode, a.width, rows, a.inputBits, input, out, a.bayer, a.outputBpp);
    }
    if (a.colour == 0 || a.outputBpp > pixform::kGreyWordMaxBpp) {
        if (a.gaussian > 0) {
            std::memcpy(work, out, pixels * m);
            pixform::Gaussian(work, out, a.width, rows, a.outputBpp, a.gaussian);
        }
        if (a.sharpen > 0) {
            std::memcpy(work, out, pixels * m);
            pixform::Sharpen(a.width, rows, a.outputBpp, work, out, a.sharpen, a.sharpenThreshold);
        }
    }
    return BandResult::Done;
}

bool CORVImage::RunBand(void* build, int band) {
    const auto& b = *static_cast<BandedBuild*>(build);
    const BuildArgs& a = *b.args;
    const pixform::Band& plan = b.bands[band];
    pixform::BandSlot& slot = b.kept->slots[band];
    const size_t m = static_cast<size_t>(pixform::BuildPixelBytes(a.outputBpp));
    const size_t n = static_cast<size_t>(pixform::BuildInputBytes(a));
    const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(plan.rows);
    if (!slot.image) slot.image.reset(new (std::nothrow) CORVImage());
    uint8_t* work = slot.work.Reserve(pixels * (m > n ? m : n));
    uint8_t* out = slot.out.Reserve(pixels * m);
    if (!slot.image || !work || !out) return false;
    const BandResult r = slot.image->BuildBand(a, plan.first, plan.rows, work, out, b.owner->m_anLut);
    if (r == BandResult::NoMemory) return false;
    if (r == BandResult::Refused) return true;  // nothing written, as for one band
    // The kept rows through the matrix and table while the band's buffer is
    // still in the cache, then to the caller's output.
    const size_t rowBytes = static_cast<size_t>(a.width) * m;
    uint8_t* kept = out + static_cast<size_t>(plan.keepFrom) * rowBytes;
    if (a.matrix || a.table)
        pixform::ImageTables(int64_t{a.width} * plan.keepRows, a.outputBpp, kept, a.matrix, a.table);
    std::memcpy(static_cast<uint8_t*>(a.output) + static_cast<size_t>(plan.first + plan.keepFrom) * rowBytes, kept,
                static_cast<size_t>(plan.keepRows) * rowBytes);
    return true;
}

int32_t CORVImage::ImageBuild(const BuildArgs& a, int cores) {
    if (a.width <= 0 || a.height <= 0) return 1;
    if (a.outputBpp == pixform::kXrgbBpp) return BuildXrgb(a, cores);
    pixform::Band bands[pixform::kMaxBands];
    const int threads = cores < 1 ? 1 : cores;
    const int p = pixform::PlanBands(a.height, pixform::BandCount(a.height, threads), pixform::BandOverlap(a), bands);
    if (p == 1) {
        const BandResult r =
            BuildBand(a, 0, a.height, static_cast<uint8_t*>(a.work), static_cast<uint8_t*>(a.output), m_anLut);
        if (r == BandResult::NoMemory) return 0;
        if (r == BandResult::Done && (a.matrix || a.table))
            pixform::ImageTables(int64_t{a.width} * a.height, a.outputBpp, a.output, a.matrix, a.table);
        return 1;
    }
    if (!m_pBands) {
        m_pBands.reset(new (std::nothrow) pixform::BuildBands());
        if (!m_pBands) return 0;
    }
    BandedBuild build{this, &a, bands, m_pBands.get()};
    return m_pBands->crew.Run(p, threads, &CORVImage::RunBand, &build) ? 1 : 0;
}

// XRGB pixels: the B, G, R build of 24 bits, its bytes put into bytes 3, 2 and
// 1 of the output's pixels. It starts from the output's own R, G, B, so a
// build that writes nothing leaves the output as it was; a copy (mode 3) takes
// the R, G, B of the input's pixels.
int32_t CORVImage::BuildXrgb(const BuildArgs& a, int cores) {
    const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
    std::vector<uint8_t> bgr, input;
    try {
        bgr.resize(pixels * pixform::kChannels);
        if (a.mode == 3) input.resize(pixels * pixform::kChannels);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BuildArgs inner = a;
    inner.outputBpp = pixform::kBgrBytesBpp;
    inner.output = bgr.data();
    pixform::XrgbToBgr(static_cast<const uint8_t*>(a.output), bgr.data(), pixels);
    if (a.mode == 3) {
        pixform::XrgbToBgr(static_cast<const uint8_t*>(a.input), input.data(), pixels);
        inner.input = input.data();
    }
    const int32_t built = ImageBuild(inner, cores);
    if (built != 0) pixform::BgrToXrgb(bgr.data(), static_cast<uint8_t*>(a.output), pixels);
    return built;
}

int CORVImage::BandThreads() const { return m_pBands ? m_pBands->crew.Threads() : 0; }
