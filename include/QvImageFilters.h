/* The driver's image filters and colour tables, offered to applications
 * besides the Qv* interface: the progress callback and abort flag of the long
 * filters, the point filters, dot correction, sharpening, the noise filters,
 * the colour adjustment, the colour-correction tables and the colour-matrix
 * operations.
 *
 * Every filter works on a caller-owned buffer whose rows are packed (stride =
 * width x bytes per pixel). Samples of 8 bits are bytes, deeper samples are
 * unsigned 16-bit words, right-aligned; a colour pixel is three samples stored
 * B, G, R. Pixel depth counts the bits of a whole pixel (24 for B, G, R
 * bytes); up to 16 is grey. The filters report no errors and return 0; the
 * noise filters take their weight tables (and colour Denoise its luma rows)
 * from the heap for the call, and so does GBCHS for the tone table of samples
 * wider than 12 bits; each copies the source (or leaves the image) when it
 * cannot. Sizes of 0 or below and null pointers leave the buffers alone.
 *
 * Matrices: white-balance matrices are nine signed 16.16 words (0x10000 =
 * 1.0), row-major, applied to the column vector (R, G, B). Paint words are six
 * 16-bit words: 0 to 2 gains in percent (100 = 1.0), 3 to 5 offsets in
 * thousandths of full scale biased by 250 (250 = none). A 4 x 4 colour matrix
 * works on row vectors: (r, g, b, 1) times the matrix.
 *
 * Compiles as C99 and as C++; InitHueMatrix and SharpenColor are overloaded
 * and so are declared for C++ only. */
#ifndef QV_IMAGE_FILTERS_H
#define QV_IMAGE_FILTERS_H

#include <stdint.h>

#include "QvExport.h"
#include "QvTypes.h"

QV_BEGIN_C

/* ---- Progress and abort of DenoiseMono and DenoiseYUV -------------------
 * One callback, one context and one abort flag for the whole process: two
 * filters running at once share them. */

/* Stores the callback and its context; a null callback switches reporting off. */
QV_EXPORT void SetImgProcessingCallback(QvProgressCallback callback, void* context);
/* Asks the running long filter to stop at its next check; a filter that starts clears the request. */
QV_EXPORT void ImgProcessAbort(void);
/* Calls the stored callback with (context, done, total), when one is set. */
QV_EXPORT void DoCallback(uint32_t done, uint32_t total);

/* ---- Point filters --------------------------------------------------------- */

/* Digital gain in steps of 1/1024, in place, limited to the sample maximum. */
QV_EXPORT int32_t Gain(int32_t width, int32_t height, int32_t pixelDepth, int32_t gain, void* image);
/* A white-balance matrix applied to a colour image in place; the identity and
 * the all-zero matrix leave it unchanged. */
QV_EXPORT int32_t ColorBalance(uint8_t* image, int32_t width, int32_t height, int32_t pixelDepth,
                               const uint32_t* matrix);
/* Paint gains (paint words 0 to 2) folded into a white-balance matrix, which
 * is then normalised so its smallest row sum is 1. */
QV_EXPORT int32_t UpdateColorMatrix(uint32_t* matrix, const uint16_t* paintGains);
/* Paint offsets (paint words 3 to 5) added to `pixels` colour pixels in place. */
QV_EXPORT int32_t PaintOffset(uint8_t* image, int32_t pixels, int32_t pixelDepth, const uint16_t* paintOffsets);
/* Crosstalk correction of the green samples of a Bayer mosaic (a BAYER_* code
 * of Pixform.h): the source copied to the destination, then each green sample
 * G with right neighbour N becomes G + N x (linear + square x N), with the
 * coefficients of its row's colour. */
QV_EXPORT int32_t BayerGreenBalance(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                    int32_t bits, int32_t bayerCode, int32_t blueRowLinear, int32_t blueRowSquare,
                                    int32_t redRowLinear, int32_t redRowSquare);

/* ---- Defective pixels and sharpening --------------------------------------- */

/* A sample strictly darker or brighter than all eight nearest samples of its
 * colour (colour non-zero: a Bayer mosaic) is clamped to the nearest of them.
 * `work` holds width x height samples and receives the unchanged image;
 * bits up to 8 means bytes. */
QV_EXPORT int32_t CorrectImageDots(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour,
                                   int32_t bits);
/* The same on the 5 x 5 window of same-colour samples: a sample among the two
 * lowest becomes the third lowest, one among the two highest the third highest. */
QV_EXPORT int32_t CorrectImageDots2(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour,
                                    int32_t bits);
/* The source copied to the destination and sharpened there; level 0 to 7
 * (clamped), threshold on an 8-bit scale. */
QV_EXPORT int32_t Sharpen(int32_t width, int32_t height, int32_t pixelDepth, int32_t level, int32_t threshold,
                          const void* source, void* destination);

/* ---- Noise filters ----------------------------------------------------------
 * Edge-preserving weighted means: a neighbour weighs exp(-d^2 / spread) by its
 * difference d. The spatial filters copy the source to the destination first
 * and rewrite only pixels at least the radius from every border. A spread of 0
 * or below copies the source. */

/* Range filter over the (2 radius + 1)^2 window; colour images share one set
 * of weights per pixel, taken from a luma plane, over the 5 x 5 window. */
QV_EXPORT int32_t Denoise(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t radius,
                          int32_t spread, int32_t pixelDepth);
/* 3 x 3 range filter on raw data; bayer non-zero takes the same-colour samples two apart. */
QV_EXPORT int32_t BayerDenoise(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                               int32_t spread, int32_t bits, int32_t bayer);
/* Grey range filter with a free radius; reports progress and stops on ImgProcessAbort. */
QV_EXPORT int32_t DenoiseMono(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t bits,
                              int32_t radius, int32_t spread);
/* Colour range filter on luma (radius lumaRadius, spread sLuma) and colour
 * differences (radius, sChroma); reports progress and stops on ImgProcessAbort. */
QV_EXPORT int32_t DenoiseYUV(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t pixelDepth, int32_t lumaRadius, int32_t sLuma, int32_t radius, int32_t sChroma);
/* Temporal filter: each sample of frame `centre` of 2 x centre + 1 frames
 * becomes the weighted mean of that sample over all of them. */
QV_EXPORT int32_t NoiseKiller(uint8_t* destination, uint8_t* const* frames, int32_t width, int32_t height,
                              int32_t pixelDepth, int32_t centre, int32_t spread);

/* ---- Colour adjustment ------------------------------------------------------
 * Gamma, brightness, contrast, hue and saturation, and a white-balance matrix
 * (null counts as neutral), in place. gamma and gammaLevel are the packed
 * settings words (low half QVP_GAMMA and QVP_GAMMA_LEVEL, high half the second
 * pair); neutral values: gamma 10 (or 0), brightness 25, contrast 10, hue 180,
 * saturation 10, gain index 0. */
QV_EXPORT int32_t GBCHS(uint8_t* image, int32_t width, int32_t height, int32_t pixelDepth, const uint32_t* whiteBalance,
                        int32_t gamma, int32_t gammaLevel, int32_t brightness, int32_t contrast, int32_t hue,
                        int32_t saturation, int32_t gain);

/* ---- Colour tables ----------------------------------------------------------- */

/* Entry i is the 10-bit linear value (0 to 1023) of the 8-bit display-gamma
 * sample i; filled by QvLoadDriver. */
QV_EXPORT extern uint16_t g_anDeG[256];

/* Colour-correction matrices of the BN cameras, nine doubles row-major. */
QV_EXPORT extern const double g_KF_CCM_Default[9];
QV_EXPORT extern const double g_KF_CCM_ARRI[9];
QV_EXPORT extern const double g_KF_CCM_MoleCool[9];
QV_EXPORT extern const double g_KF_CCM_Xenon[9];
QV_EXPORT extern const double g_KF_UNIT[9];

/* Replaces a white-balance matrix in place by the colour-correction matrix its
 * diagonal selects, or by g_KF_CCM_Default times it. */
QV_EXPORT void CorrectWhiteBalanceMatrix(uint32_t* matrix);
/* Scales rows 0, 1, 2 of a 3 x 3 matrix by paint words 2, 1, 0 (percent) and
 * divides it by its smallest row sum, unless that is 0. */
QV_EXPORT void ApplyPaintGain(double* matrix, const uint16_t* paint);
/* Elements 9, 10, 11 of a 12-double colour matrix from paint words 5, 4, 3:
 * (word - 250) / 1000. */
QV_EXPORT void PreparePaintOffsets(double* matrix, const uint16_t* paint);
/* c = a x b for 3 x 3 row-major matrices; c must be neither a nor b. */
QV_EXPORT void MultiplyMatrices(const double* a, const double* b, double* c);

/* ---- 4 x 4 colour-matrix operations; each changes its first argument ------- */

QV_EXPORT void identmat(float mat[4][4]);
/* c = b x a, through a temporary, so c may be a or b. */
QV_EXPORT void matrixmult(float a[4][4], float b[4][4], float c[4][4]);
/* mat = mat x diag(s0, s1, s2, 1). */
QV_EXPORT void cscalemat(float mat[4][4], float s0, float s1, float s2);
/* mat = mat x the saturation change by s (1 = unchanged, 0 = grey). */
QV_EXPORT void saturatemat(float mat[4][4], float s);
/* mat = mat x a rotation about the first, second or third axis by the angle
 * whose sine is rs and cosine rc. */
QV_EXPORT void xrotatemat(float mat[4][4], float rs, float rc);
QV_EXPORT void yrotatemat(float mat[4][4], float rs, float rc);
QV_EXPORT void zrotatemat(float mat[4][4], float rs, float rc);
/* mat = mat x the shear that adds dx times the first and dy times the second
 * component to the third. */
QV_EXPORT void zshearmat(float mat[4][4], float dx, float dy);
/* (tx, ty, tz) = the first three components of (x, y, z, 1) x mat. */
QV_EXPORT void xformpnt(float mat[4][4], float x, float y, float z, float* tx, float* ty, float* tz);
/* (r, g, b) x the upper-left 3 x 3 of a 16.16 matrix, each result limited to 0 .. 255. */
QV_EXPORT void lxformRGB(int32_t mat[4][4], int32_t* r, int32_t* g, int32_t* b);
/* out = mat in 16.16 fixed point, each element truncated toward zero. */
QV_EXPORT void mat2lmat(float mat[4][4], int32_t out[4][4]);
/* mat = mat x a rotation about the grey axis by `degrees`. */
QV_EXPORT void simplehuerotatemat(float mat[4][4], float degrees);
/* mat = mat x a hue rotation by `degrees` that keeps luminance. */
QV_EXPORT void huerotatemat(float mat[4][4], float degrees);

QV_END_C

#ifdef __cplusplus
/* The colour matrix that first changes the saturation by `saturation` (1 =
 * unchanged) and then rotates the hue by `hue` degrees: nine doubles row-major
 * for column vectors, or the 4 x 4 16.16 form for row vectors. */
QV_EXPORT void InitHueMatrix(double* out, float hue, float saturation);
QV_EXPORT void InitHueMatrix(int32_t out[4][4], float hue, float saturation);

/* Sharpening of three-sample pixels with a strength already taken from the
 * level table and a threshold already scaled to the sample depth; the
 * destination holds a copy of the source, and pixels that do not change are
 * not written. */
QV_EXPORT void SharpenColor(int strength, int threshold, const uint8_t* source, uint8_t* destination, int width,
                            int height, int pixelDepth);
QV_EXPORT void SharpenColor(int strength, int threshold, const uint16_t* source, uint16_t* destination, int width,
                            int height, int pixelDepth);
#endif

#endif /* QV_IMAGE_FILTERS_H */
