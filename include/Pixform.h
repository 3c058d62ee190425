/* libPixform: the image library's interface (Img* functions).
 *
 * Every function that takes an image handle returns 0 at once, doing nothing,
 * when the handle is null or names no open image (closed, or never given by
 * ImgOpen; such a handle is never read); otherwise 1, or 0 for an unsupported
 * code where a function says so. A call that fails inside for want of memory
 * returns 0. A close waits for the calls still running on its handle in other
 * threads. Image buffers belong to the caller, carry no size and are
 * packed (stride = width x bytes per pixel). 16-bit samples are right-aligned.
 * Colour pixels are stored B, G, R; a 32-bit pixel leaves its first byte as the
 * caller had it and holds R, G, B in bytes 1, 2 and 3.
 *
 * Bits per pixel (bpp) give the layout: 8 one byte, 9 to 16 one 16-bit word, 24
 * B, G, R bytes, 32 the 32-bit pixel above (4 bytes, IMG_FMT_XRGB32), any other
 * value above 24 three 16-bit words of bpp / 3 bits (6 bytes). A call reads and
 * writes only width x height pixels of that size in each buffer. Pixels of 32
 * bits are worked on through their R, G, B, as the 24-bit image, and of the
 * pixels a call writes only bytes 1 to 3 change; rotation and flip move whole
 * pixels, byte 0 with the rest. */
#ifndef PIXFORM_H
#define PIXFORM_H

#include <stdint.h>

#include "QvExport.h"

QV_BEGIN_C

/* Image formats (the value of the driver's image-format setting). */
enum {
    IMG_FMT_MONO8 = 0,   /* one byte per pixel, raw samples as grey */
    IMG_FMT_MONO16 = 1,  /* one 16-bit word per pixel, raw samples as grey */
    IMG_FMT_BGR24 = 2,   /* B, G, R bytes */
    IMG_FMT_XRGB32 = 3,  /* byte 0 untouched, then R, G, B */
    IMG_FMT_XRGB32B = 4, /* the same layout as IMG_FMT_XRGB32 */
    IMG_FMT_GREY8 = 5,   /* one byte of luminance */
    IMG_FMT_GREY16 = 6,  /* one 16-bit word of luminance */
    IMG_FMT_BGR48 = 7    /* three 16-bit words B, G, R */
};

/* Bayer phase: the colour of the frame's pixel (0, 0) and its row. */
enum {
    BAYER_GRBG = 0, /* G R / B G */
    BAYER_BGGR = 1, /* B G / G R */
    BAYER_RGGB = 2, /* R G / G B */
    BAYER_GBRG = 3  /* G B / R G */
};

/* Demosaic algorithm, in the low byte of the demosaic argument. The second
 * byte holds the green-smoothing threshold of DEMOSAIC_EX (0 to 255). */
enum {
    DEMOSAIC_BILINEAR = 0,
    DEMOSAIC_EX = 1,
    DEMOSAIC_AHD = 2, /* computed exactly as DEMOSAIC_BILINEAR */
    DEMOSAIC_H = 3
};

/* Binning: each k x k block becomes one pixel (half, a third or a quarter of
 * the block's sum, limited to the output maximum). */
enum { BINNING_1x1 = 0, BINNING_2x2 = 1, BINNING_3x3 = 2, BINNING_4x4 = 3 };

/* Gain and lookup-table modes of the 16-bit conversion. */
enum {
    IMG_GAIN_1 = 0,        /* shifted down to the output depth */
    IMG_GAIN_2 = 1,        /* one bit less shift, limited */
    IMG_GAIN_4 = 2,        /* two bits less shift, limited */
    IMG_GAIN_CURVE2 = 3,   /* tone curve 2 */
    IMG_GAIN_CURVE3 = 4,   /* tone curve 3 */
    IMG_GAIN_CURVE4 = 5,   /* tone curve 4 */
    IMG_GAIN_CURVE5 = 6,   /* tone curve 5 */
    IMG_GAIN_CURVE6 = 7,   /* tone curve 6 */
    IMG_GAIN_CURVE7 = 8,   /* linear */
    IMG_GAIN_CURVE8 = 9,   /* linear */
    IMG_GAIN_USER_LUT = 10 /* the handle's table (ImgLoadLookupTable) */
};

/* Opaque image handle. */
typedef struct CORVImage* HIMG;

/* Library load and unload hooks of the driver; they hold no state. */
QV_EXPORT int32_t ImgLoadDriver(void);
QV_EXPORT void ImgUnloadDriver(void);

/* Stores a render mode for other callers; nothing reads it. */
QV_EXPORT void ImgSelectRender(int32_t mode);

/* Creates an image object and stores its handle in *handle: 1, or 0 when no
 * object could be made (or handle is null). */
QV_EXPORT int32_t ImgOpen(HIMG* handle);

/* Releases the object and its buffers: 1 (0 for a null handle, or one that
 * names no open image). */
QV_EXPORT int32_t ImgClose(HIMG handle);

/* Copies count entries (at most 4096, none when count is below 1) into the
 * handle's lookup table from its start; the other entries keep their values. */
QV_EXPORT int32_t ImgLoadLookupTable(HIMG handle, const uint16_t* table, int32_t count);

/* Converts the region of out width x out height binned pixels at (x0, y0) (in
 * binned pixels) of an 8-bit frame width pixels wide and height rows high into
 * the format. A raw frame (sourceIsColour 0) is demosaiced for the colour and
 * luminance formats; a B, G, R source (sourceIsColour non-zero) is an image of
 * exactly the region. Result 0 for a null handle, IMG_FMT_MONO16 and
 * IMG_FMT_GREY16, a demosaic code above 3, a region outside the frame, or a
 * demosaic region smaller than 2 x 2; otherwise 1. */
QV_EXPORT int32_t ImgConvert8(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer, int32_t binning,
                              int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t outWidth,
                              int32_t outHeight, const uint8_t* source, uint8_t* destination, int32_t bits,
                              int32_t sourceIsColour);

/* The same for 16-bit samples of `bits` significant bits, reduced to the
 * output bits (grey formats: the sample's bits; colour formats: three times the
 * channel's bits) by a shift or a table chosen by gainMode. */
QV_EXPORT int32_t ImgConvert16(HIMG handle, int32_t format, int32_t demosaic, int32_t bayer, int32_t binning,
                               int32_t outputBits, int32_t gainMode, int32_t width, int32_t height, int32_t x0,
                               int32_t y0, int32_t outWidth, int32_t outHeight, const uint16_t* source,
                               void* destination, int32_t bits, int32_t sourceIsColour);

/* Bins a whole image of bpp bits per pixel (8 grey bytes, 9-16 grey words, 24
 * B, G, R bytes, 32 the 32-bit pixel, other values above 16 three words of bpp /
 * 3 bits); the columns and rows that do not fill a block are dropped. */
QV_EXPORT int32_t ImgBinning(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                             void* destination, int32_t binning);

/* The whole build of a raw frame in one call: mode 0 denoises (dnrSigma above
 * 0) and converts to the output depth (demosaicing for colour output), mode 1
 * shows the mosaic as grey, mode 3 copies, any other mode shows the mosaic in
 * its colours; then, for a grey sensor (colour 0) or colour output, the
 * Gaussian and the sharpening when their strengths are above 0; then the
 * colour matrix and the lookup table when given. Output bpp: 8 grey bytes, 24
 * B, G, R bytes, 32 the 32-bit pixel (the 24-bit build in bytes 1 to 3; mode 3
 * copies the R, G, B of the input's 32-bit pixels), above 16 (other than 24 and
 * 32) B, G, R words, else grey words. The table has an entry for every code of
 * the output depth (256 at 8, 24 and 32 bits, 2^bpp for grey words, 2^(bpp / 3)
 * for B, G, R words). Frames of 128 rows and more are built in bands on every
 * online processor; the result is the same as in one band. Result 1; 0 for a
 * null handle or when the build could not get its memory. `ignored` is not
 * used. */
QV_EXPORT int32_t ImgBuild(HIMG handle, int32_t mode, int32_t width, int32_t height, int32_t inputBits,
                           const void* input, void* work, void* output, int32_t colour, int32_t bayer, int32_t demosaic,
                           int32_t gainMode, int32_t ignored, int32_t outputBpp, int32_t dnrSigma, int32_t gaussian,
                           int32_t sharpen, int32_t sharpenThreshold, const uint16_t* table, const double* matrix);

/* Range-weighted spatial denoise of a raw frame (bytes for bits up to 8, else
 * 16-bit words): with mosaic set, each sample against the same-colour samples
 * two pixels away. A sigma of 0 or below copies the frame. */
QV_EXPORT int32_t ImgDNR(HIMG handle, int32_t width, int32_t height, int32_t bits, const void* source,
                         void* destination, int32_t mosaic, int32_t sigma);

/* Range-weighted temporal denoise of frame5 against 2 x radius + 1 frames
 * centred on it (radius 1 to 4; 4 or more takes all nine; 0 or below copies
 * frame5), sample by sample of the bpp layout. */
QV_EXPORT int32_t ImgTNK(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* frame1,
                         const void* frame2, const void* frame3, const void* frame4, const void* frame5,
                         const void* frame6, const void* frame7, const void* frame8, const void* frame9,
                         void* destination, int32_t radius, int32_t sigma);

/* The source copied to the destination, then Laplacian sharpening with coring
 * there: strength 0 to 7 (limited to that range) and a threshold on an 8-bit
 * scale; colour pixels are sharpened by their brightness. */
QV_EXPORT int32_t ImgSharpen(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                             void* destination, int32_t strength, int32_t threshold);

/* 3 x 3 smoothing, channel by channel; the outer rows and columns of the
 * destination are not written. */
QV_EXPORT int32_t ImgGaussian(HIMG handle, const void* source, void* destination, int32_t width, int32_t height,
                              int32_t bpp, int32_t strength);

/* Rotation by 90 (clockwise), 180, 270 or -90 degrees into destination, whole
 * pixels moved; any other angle writes nothing. */
QV_EXPORT int32_t ImgRotate(HIMG handle, int32_t width, int32_t height, int32_t bpp, const void* source,
                            void* destination, int32_t angle);

/* Mirror (columns reversed) and flip (rows reversed) in place, whole pixels moved. */
QV_EXPORT int32_t ImgFlip(HIMG handle, int32_t width, int32_t height, int32_t bpp, void* data, int32_t mirror,
                          int32_t flip);

/* Cubic B-spline resize (bpp up to 48, 17 to 24 read as B, G, R bytes);
 * writes nothing for a size of 0 or below or a bpp above 48. `ignored` is not
 * used. */
QV_EXPORT int32_t ImgResize(HIMG handle, int32_t ignored, const void* source, int32_t sourceWidth, int32_t sourceHeight,
                            void* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t bpp);

QV_END_C

#endif /* PIXFORM_H */
