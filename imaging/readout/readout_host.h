// What the J-family host pipeline and the finishing of other read-outs ask of
// the camera object beyond its port and calibration store: the image library
// handle they build images with, the camera's lookup table and white balance,
// its dither generator, and scratch for the per-row dark levels. The read-outs know the camera object only
// through this; the driver gives them a binding of its camera object behind it
// (driver/camera_object/readout_host_binding.h), so this folder does not depend
// on the driver.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/xdr/dither.h"

// Entries of the tone table and of the colour matrix the host hands out.
inline constexpr uint32_t kReadOutToneTableEntries = 65536;
inline constexpr uint32_t kReadOutColourMatrixEntries = 12;

class ReadOutHost {
public:
    // The camera object's image library handle (the builder, rotation and flip).
    virtual HIMG ImageHandle() = 0;
    // Applies the camera's lookup table to an image of width x height at the
    // given bits per pixel, as the camera object does for its own images:
    // QV_ERR_NONE, or the code of the table read. The table is read through the
    // port while the read-out holds the port lock; the read takes the plug-in's
    // command exchange, not the port lock, so it does not wait for itself.
    virtual int32_t ApplyLookupTableRaw(void* image, int width, int height, int bitsPerPixel) = 0;
    // Applies the camera's lookup table to a finished image of output codes
    // (COrvCamera::ApplyLookupTable); nothing happens when the table cannot be read.
    virtual void ApplyLookupTable(void* image, int width, int height, int bitsPerPixel) = 0;
    // The white-balance words of the camera's current settings (the camera
    // object's own matrix, a model's override included).
    virtual void WhiteBalance(uint32_t (&words)[9]) = 0;
    // The camera object's random generator for the dither of 8-bit frames.
    virtual DitherRandom& Dither() = 0;
    // Four arrays of at least `rows` entries each for the dark levels of a
    // frame's rows. The scratch is the camera object's; it grows for a taller
    // frame and is never shrunk, so a read of the usual size allocates nothing.
    // Arrays with null members when the memory could not be had.
    virtual DarkLevelArrays DarkLevelRows(uint32_t rows) = 0;
    // The camera object's tone table (kReadOutToneTableEntries samples, any
    // grey depth up to 16 bits) and colour matrix (3 x 3 row-major, then three
    // offsets) that the image builder takes. The camera object rebuilds them
    // only under the port lock, so a read-out holding the lock reads them as
    // they are, without a copy.
    virtual const uint16_t* ToneTable() = 0;
    virtual const double* ColourMatrix() = 0;

protected:
    ~ReadOutHost() = default;  // the read-out never owns the camera object
};
