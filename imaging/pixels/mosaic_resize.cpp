/*
 * Resizes raw samples through the image library: a grey image in one call, a mosaic in three
 * passes that use src and dst in turn as work space.
 */
#include "imaging/pixels/mosaic_resize.h"

#include "imagelib/bayer_mosaic.h"

void ResizeMosaic(HIMG image, int32_t colour, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                  int32_t bits, int32_t bayer, uint8_t* src, uint8_t* dst) {
    if (colour == 0) {
        ImgResize(image, 0, src, srcWidth, srcHeight, dst, dstWidth, dstHeight, bits);
        return;
    }
    constexpr int32_t kChannels = 3, kByteSamples = 8;
    const int32_t colourBits = kChannels * bits;
    if (bits <= kByteSamples)
        ImgConvert8(image, IMG_FMT_BGR24, DEMOSAIC_BILINEAR, bayer, 0, srcWidth, srcHeight, 0, 0, srcWidth, srcHeight,
                    src, dst, bits, 0);
    else
        ImgConvert16(image, IMG_FMT_BGR48, DEMOSAIC_BILINEAR, bayer, 0, colourBits, 0, srcWidth, srcHeight, 0, 0,
                     srcWidth, srcHeight, reinterpret_cast<const uint16_t*>(src), dst, bits, 0);
    // The buffers change roles here: the source-size colour image in dst is resized into src,
    // which leaves dst free for the final mosaic.
    ImgResize(image, 0, dst, srcWidth, srcHeight, src, dstWidth, dstHeight, colourBits);
    RGBToBayer(dstWidth, dstHeight, colourBits, bayer, src, dst);
}
