// libPixform's exported entry points: each checks the handle and hands its
// arguments to the image object.
//
// A handle is checked against the images that are open, so a closed or unknown
// one answers 0 without being read, and a call holds its image so that a close
// from another thread waits for it. No exception crosses the C interface: one
// that escapes an image operation answers 0, the failure result of every
// handle function.
#include <memory>
#include <new>

#include "Pixform.h"
#include "imagelib/orv_image.h"
#include "platform/handle_registry.h"

namespace {

HandleRegistry<CORVImage> g_Images;

// The 8-bit conversion's output: three 8-bit channels.
constexpr int32_t kOutputBits8 = 24;

// Runs body(image) on the open image behind the handle: its result, or 0 for a
// handle that names no open image or when the body throws.
template <class Body>
int32_t WithImage(HIMG handle, Body body) noexcept {
    try {
        const auto hold = g_Images.Acquire(handle);
        if (!hold) return 0;
        return body(*hold.get());
    } catch (...) {
        return 0;
    }
}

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
    *handle = nullptr;
    try {
        std::unique_ptr<CORVImage> image(new (std::nothrow) CORVImage());
        if (!image || !g_Images.Add(image.get())) return 0;
        *handle = image.release();
        return 1;
    } catch (...) {
        return 0;
    }
}

QV_EXTERN_C QV_EXPORT int32_t ImgClose(HIMG handle) {
    try {
        CORVImage* image = nullptr;
        if (g_Images.Withdraw(handle, image) != HandleRegistry<CORVImage>::Withdrawal::Done) return 0;
        delete image;
        return 1;
    } catch (...) {
        return 0;
    }
}

QV_EXTERN_C QV_EXPORT int32_t ImgLoadLookupTable(HIMG handle, const uint16_t* table, int32_t count) {
    return WithImage(handle, [&](CORVImage& image) {
        image.LoadLookupTable(table, count);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgConvert8(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer, int32_t binning,
                                          int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t outWidth,
                                          int32_t outHeight, const uint8_t* source, uint8_t* destination, int32_t bits,
                                          int32_t sourceIsColour) {
    return WithImage(handle, [&](CORVImage& image) {
        return image.ImageConvert(Args(format, demosaic, bayer, binning, kOutputBits8, IMG_GAIN_1, width, height, x0,
                                       y0, outWidth, outHeight, source, destination, bits),
                                  false, sourceIsColour != 0);
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgConvert16(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer,
                                           int32_t binning, int32_t outputBits, int32_t gainMode, int32_t width,
                                           int32_t height, int32_t x0, int32_t y0, int32_t outWidth, int32_t outHeight,
                                           const uint16_t* source, void* destination, int32_t bits,
                                           int32_t sourceIsColour) {
    return WithImage(handle, [&](CORVImage& image) {
        return image.ImageConvert(Args(format, demosaic, bayer, binning, outputBits, gainMode, width, height, x0, y0,
                                       outWidth, outHeight, source, destination, bits),
                                  true, sourceIsColour != 0);
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgBinning(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                                         void* destination, int32_t binning) {
    return WithImage(handle, [&](CORVImage& image) {
        image.ImageBinning(width, height, bpp, source, destination, binning);
        return 1;
    });
}
