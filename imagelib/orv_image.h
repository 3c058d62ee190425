// The image object behind an image handle: the demosaic work buffer, the
// handle's lookup table, its resizer and the band threads and buffers of its
// builds, kept between calls. One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>

#include "Pixform.h"
#include "imagelib/image_build.h"
#include "imagelib/resizer.h"
#include "imagelib/work_buffer.h"

namespace pixform {
struct BuildBands;
}

struct CORVImage {
public:
    static constexpr int kLutEntries = 4096;

    CORVImage();
    ~CORVImage();
    CORVImage(const CORVImage&) = delete;
    CORVImage& operator=(const CORVImage&) = delete;

    // Arguments of the two conversions, as the caller gave them.
    struct ConvertArgs {
        int32_t format, demosaic, bayer, binning, outputBits, gainMode;
        int32_t width, height, x0, y0, outWidth, outHeight;
        const void* source;
        void* destination;
        int32_t bits;
    };

    // 1, or 0 for an unsupported format or demosaic code, a region outside the
    // frame, or want of memory. sixteenBit selects 16-bit samples.
    int32_t ImageConvert(const ConvertArgs& a, bool sixteenBit, bool sourceIsColour);

    // The same, with what went wrong, and with the table IMG_GAIN_USER_LUT reads
    // (4096 entries) given: the band objects of a build read their handle's.
    enum class ConvertResult { Done, Refused, NoMemory };
    ConvertResult Convert(const ConvertArgs& a, bool sixteenBit, bool sourceIsColour, const uint16_t* lut);

    // Whole-image binning; writes nothing for a binning code outside 0 to 3.
    void ImageBinning(int32_t width, int32_t height, int32_t bpp, const void* source, void* destination,
                      int32_t binning);

    // The whole build in bands over `cores` processors (a count below 1 counts
    // as 1): 1, or 0 when a band could not get its memory.
    int32_t ImageBuild(const pixform::BuildArgs& a, int cores);

    // Cubic B-spline resize with the handle's resizer; false when nothing was
    // written (a size or bpp outside its range, or no memory).
    bool ImageResize(const void* source, int sW, int sH, void* destination, int dW, int dH, int bpp) {
        return m_Resizer.Resize(source, sW, sH, destination, dW, dH, bpp);
    }

    // Copies count entries (at most the table's size) from its start.
    void LoadLookupTable(const uint16_t* table, int32_t count);

    const uint16_t* Lut() const { return m_anLut; }
    const pixform::WorkBuffer& Work() const { return m_Work; }
    const pixform::CResizer& Resizer() const { return m_Resizer; }
    // The band threads kept for builds; 0 before the first banded build.
    int BandThreads() const;

    static int32_t m_nRenderMode;

private:
    // One band of a build on this object: rows rows from input row `first`,
    // into work and out (band buffers, or the caller's for a single band).
    pixform::BandResult BuildBand(const pixform::BuildArgs& a, int first, int rows, uint8_t* work, uint8_t* out,
                                  const uint16_t* lut);
    static bool RunBand(void* build, int band);
    // The build of XRGB pixels (output bpp 32) through the 24-bit build.
    int32_t BuildXrgb(const pixform::BuildArgs& a, int cores);

    pixform::WorkBuffer m_Work;                     // demosaic work buffer, allocated when first needed
    uint16_t m_anLut[kLutEntries] = {};             // IMG_GAIN_USER_LUT table, all zero at first
    pixform::CResizer m_Resizer;                    // the resizer and its intermediate buffer
    std::unique_ptr<pixform::BuildBands> m_pBands;  // band threads and buffers, made by the first banded build
};
