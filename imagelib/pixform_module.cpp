// libPixform's exported entry points: each checks the handle and hands its
// arguments to the image object.
#include <new>

#include "Pixform.h"
#include "imagelib/orv_image.h"

namespace {

CORVImage::ConvertArgs Args(int32_t format, int32_t demosaic, int32_t bayer, int32_t binning, int32_t outputBits,
                            int32_t gainMode, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t outWidth,
                            int32_t outHeight, const void* source, void* destination, int32_t bits) {
    return {format, demosaic, bayer,    binning,   outputBits, gainMode,    width, height,
            x0,     y0,       outWidth, outHeight, source,     destination, bits};
}

}  // namespace

QV_EXTERN_C QV_EXPORT int32_t ImgLoadDriver(void) { return 1; }

QV_EXTERN_C QV_EXPORT void ImgUnloadDriver(void) {}

QV_EXTERN_C QV_EXPORT void ImgSelectRender(int32_t mode) { CORVImage::m_nRenderMode = mode; }

QV_EXTERN_C QV_EXPORT int32_t ImgOpen(HIMG* handle) {
    if (!handle) return 0;
    *handle = new (std::nothrow) CORVImage();
    return *handle ? 1 : 0;
}

QV_EXTERN_C QV_EXPORT int32_t ImgClose(HIMG handle) {
    if (!handle) return 0;
    delete handle;
    return 1;
}

QV_EXTERN_C QV_EXPORT int32_t ImgLoadLookupTable(HIMG handle, const uint16_t* table, int32_t count) {
    if (!handle) return 0;
    handle->LoadLookupTable(table, count);
    return 1;
}

QV_EXTERN_C QV_EXPORT int32_t ImgConvert8(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer, int32_t binning,
                                          int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t outWidth,
                                          int32_t outHeight, const uint8_t* source, uint8_t* destination, int32_t bits,
                                          int32_t sourceIsColour) {
    if (!handle) return 0;
    return handle->ImageConvert(Args(format, demosaic, bayer, binning, 24, IMG_GAIN_1, width, height, x0, y0, outWidth,
                                     outHeight, source, destination, bits),
                                false, sourceIsColour != 0);
}

QV_EXTERN_C QV_EXPORT int32_t ImgConvert16(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer,
                                           int32_t binning, int32_t outputBits, int32_t gainMode, int32_t width,
                                           int32_t height, int32_t x0, int32_t y0, int32_t outWidth, int32_t outHeight,
                                           const uint16_t* source, void* destination, int32_t bits,
                                           int32_t sourceIsColour) {
    if (!handle) return 0;
    return handle->ImageConvert(Args(format, demosaic, bayer, binning, outputBits, gainMode, width, height, x0, y0,
                                     outWidth, outHeight, source, destination, bits),
                                true, sourceIsColour != 0);
}

QV_EXTERN_C QV_EXPORT int32_t ImgBinning(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                                         void* destination, int32_t binning) {
    if (!handle) return 0;
    handle->ImageBinning(width, height, bpp, source, destination, binning);
    return 1;
}
