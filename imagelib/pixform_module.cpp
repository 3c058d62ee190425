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
#include "imagelib/filters.h"
#include "imagelib/geometry.h"
#include "imagelib/orv_image.h"
#include "platform/handle_registry.h"
#include "platform/os_system.h"

namespace {

// The images that are open. It is handed bare pointers: ImgOpen adds each image, and ImgClose
// takes it out and deletes it.
HandleRegistry<CORVImage> g_Images;

// The 8-bit conversion's output: three 8-bit channels.
constexpr int32_t kOutputBits8 = 24;

// Runs body(image) on the open image behind the handle: its result, or 0 for a
// handle that names no open image or when the body throws.
template <class Body>
int32_t WithImage(HIMG handle, Body body) noexcept {
    // The lookup is inside the try too, so a throw from it also becomes 0. An exception that got
    // past the catch would end the process, as the function is noexcept.
    try {
        // The hold is a local that lives until body has returned or thrown, so the image stays in
        // place for the whole operation and is let go on both ways out.
        const auto hold = g_Images.Acquire(handle);
        if (!hold) return 0;
        // The body's result is passed on unchanged. Bodies whose operation yields no result return
        // 1, which then says that the handle was open and nothing was thrown.
        return body(*hold.get());
    } catch (...) {
        return 0;
    }
}

// Bundles the arguments of both conversions. The braces fill ConvertArgs by position and most
// values are int32_t, so the compiler would accept two swapped ones: a change to the order of its
// members must be repeated here.
CORVImage::ConvertArgs Args(int32_t format, int32_t demosaic, int32_t bayer, int32_t binning, int32_t outputBits,
                            int32_t gainMode, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t outWidth,
                            int32_t outHeight, const void* source, void* destination, int32_t bits) {
    return {format, demosaic, bayer,    binning,   outputBits, gainMode,    width, height,
            x0,     y0,       outWidth, outHeight, source,     destination, bits};
}

}  // namespace

// Does no work and reports success; ImgOpen does not depend on it having been called.
QV_EXTERN_C QV_EXPORT int32_t ImgLoadDriver(void) { return 1; }

QV_EXTERN_C QV_EXPORT void ImgUnloadDriver(void) {}

// The mode is a static member shared by the images, hence no handle; it can be set before the
// first ImgOpen.
QV_EXTERN_C QV_EXPORT void ImgSelectRender(int32_t mode) { CORVImage::m_nRenderMode = mode; }

// Creates an image and hands out its pointer as the handle. The caller's variable is cleared first
// and filled only after the registry has taken the image, so a failure past the null check leaves
// null there.
QV_EXTERN_C QV_EXPORT int32_t ImgOpen(HIMG* handle) {
    if (!handle) return 0;
    *handle = nullptr;
    try {
        // A failed allocation gives null here, while a throwing constructor reaches the catch
        // below.
        std::unique_ptr<CORVImage> image(new (std::nothrow) CORVImage());
        // Add must come before release: if it refuses the image or throws, the unique_ptr still
        // owns the image and deletes it.
        if (!image || !g_Images.Add(image.get())) return 0;
        *handle = image.release();
        return 1;
    } catch (...) {
        return 0;
    }
}

// Withdraws the image from the registry, then deletes it. The order matters: once withdrawn, the
// handle is no longer found by WithImage, so no new call can begin on an image that is being
// destroyed.
QV_EXTERN_C QV_EXPORT int32_t ImgClose(HIMG handle) {
    try {
        CORVImage* image = nullptr;
        // An outcome other than Done returns before the delete, so only a pointer the registry has
        // given up is freed.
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
        // Output depth and gain are fixed here, which is why this function has no parameters for
        // them. The source travels as an untyped pointer, so the flag after the arguments tells
        // the two conversions apart: false for bytes here, true for the words of ImgConvert16.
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
        // Depth and gain are the caller's choice here, and the destination is untyped to match.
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

// The unnamed parameter between gainMode and outputBpp is not used, but removing it would shift
// every later argument for existing callers.
QV_EXTERN_C QV_EXPORT int32_t ImgBuild(HIMG handle, int32_t mode, int32_t width, int32_t height, int32_t inputBits,
                                       const void* input, void* work, void* output, int32_t colour, int32_t bayer,
                                       int32_t demosaic, int32_t gainMode, int32_t, int32_t outputBpp, int32_t dnrSigma,
                                       int32_t gaussian, int32_t sharpen, int32_t sharpenThreshold,
                                       const uint16_t* table, const double* matrix) {
    return WithImage(handle, [&](CORVImage& image) {
        // Filled by member name, so unlike Args this does not depend on the order in which the
        // structure declares its members.
        pixform::BuildArgs a;
        a.mode = mode;
        a.width = width;
        a.height = height;
        a.inputBits = inputBits;
        a.input = input;
        a.work = work;
        a.output = output;
        a.colour = colour;
        a.bayer = bayer;
        a.demosaic = demosaic;
        a.gainMode = gainMode;
        a.outputBpp = outputBpp;
        a.dnrSigma = dnrSigma;
        a.gaussian = gaussian;
        a.sharpen = sharpen;
        a.sharpenThreshold = sharpenThreshold;
        a.table = table;
        a.matrix = matrix;
        // The core count is asked for on each call, and the result is ImageBuild's own rather than
        // a fixed 1.
        return image.ImageBuild(a, OS_GetNumberOfProcessorCores());
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgDNR(HIMG handle, int32_t width, int32_t height, int32_t bits, const void* source,
                                     void* destination, int32_t mosaic, int32_t sigma) {
    // The filter is a free function and needs nothing from the image, so the parameter has no
    // name. The handle still has to be open, and WithImage still turns an exception into 0. The
    // temporal filter, sharpening, Gaussian, rotation and flip below work the same way.
    return WithImage(handle, [&](CORVImage&) {
        pixform::DenoiseSpatial(width, height, bits, source, destination, mosaic != 0, sigma);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgTNK(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* frame1,
                                     const void* frame2, const void* frame3, const void* frame4, const void* frame5,
                                     const void* frame6, const void* frame7, const void* frame8, const void* frame9,
                                     void* destination, int32_t radius, int32_t sigma) {
    return WithImage(handle, [&](CORVImage&) {
        // Gathers the pointers in argument order, frame1 at index 0 and frame9 at index 8; no
        // pixels are copied. The array lasts until the filter returns.
        const void* const frames[9] = {frame1, frame2, frame3, frame4, frame5, frame6, frame7, frame8, frame9};
        pixform::DenoiseTemporal(width, height, bpp, frames, destination, radius, sigma);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgSharpen(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                                         void* destination, int32_t strength, int32_t threshold) {
    return WithImage(handle, [&](CORVImage&) {
        pixform::Sharpen(width, height, bpp, source, destination, strength, threshold);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgGaussian(HIMG handle, const void* source, void* destination, int32_t width,
                                          int32_t height, int32_t bpp, int32_t strength) {
    return WithImage(handle, [&](CORVImage&) {
        // The pointers come before the sizes here, the reverse of the other filters.
        pixform::Gaussian(source, destination, width, height, bpp, strength);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgRotate(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                                        void* destination, int32_t angle) {
    return WithImage(handle, [&](CORVImage&) {
        pixform::Rotate(width, height, bpp, source, destination, angle);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgFlip(HIMG handle, int32_t width, int32_t height, int32_t bpp, void* data,
                                      int32_t mirror, int32_t flip) {
    return WithImage(handle, [&](CORVImage&) {
        // There is one data pointer, so the image is changed in place; any nonzero flag counts as
        // set.
        pixform::Flip(width, height, bpp, data, mirror != 0, flip != 0);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int32_t ImgResize(HIMG handle, int32_t, const void* source, int32_t sourceWidth,
                                        int32_t sourceHeight, void* destination, int32_t destinationWidth,
                                        int32_t destinationHeight, int32_t bpp) {
    return WithImage(handle, [&](CORVImage& image) {
        // This goes through the image object again, unlike the filters above. The unnamed second
        // parameter is not passed on.
        image.ImageResize(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, bpp);
        return 1;
    });
}
