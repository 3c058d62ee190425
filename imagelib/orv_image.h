// The image object behind an image handle: the demosaic work buffer and the
// handle's lookup table, kept between calls. One thread at a time per object.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "imagelib/work_buffer.h"

struct CORVImage {
public:
    static constexpr int kLutEntries = 4096;

    // Arguments of the two conversions, as the caller gave them.
    struct ConvertArgs {
        int32_t format, demosaic, bayer, binning, outputBits, gainMode;
        int32_t width, height, x0, y0, outWidth, outHeight;
        const void* source;
        void* destination;
        int32_t bits;
    };

    // 1, or 0 for an unsupported format or demosaic code or a region outside
    // the frame. sixteenBit selects 16-bit samples.
    int32_t ImageConvert(const ConvertArgs& a, bool sixteenBit, bool sourceIsColour);

    // Whole-image binning; writes nothing for a binning code outside 0 to 3.
    void ImageBinning(int32_t width, int32_t height, int32_t bpp, const void* source, void* destination,
                      int32_t binning);

    // Copies count entries (at most the table's size) from its start.
    void LoadLookupTable(const uint16_t* table, int32_t count);

    const uint16_t* Lut() const { return m_anLut; }
    const pixform::WorkBuffer& Work() const { return m_Work; }

    static int32_t m_nRenderMode;

private:
    pixform::WorkBuffer m_Work;          // demosaic work buffer, allocated when first needed
    uint16_t m_anLut[kLutEntries] = {};  // IMG_GAIN_USER_LUT table, all zero at first
};
