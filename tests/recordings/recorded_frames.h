// Recordings of one camera model as the download to disk stores them, and the
// images the driver must read back from them: for each family of cameras, the
// bytes of every frame record (its window of samples with the dark columns and
// rows the camera keeps, packed as the camera stores them, in a record of the
// stored frame size) and, from the same samples, the image that a read through
// neutral settings gives: the region's samples cut out of the window as the
// family's read-out cuts them, at the depth asked for.
//
// The frames follow the download's rules of frame geometry and the read-outs'
// rules of extraction as written for the product, not the driver's code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// The camera of a recording, as its header's enumeration item names it.
struct RecordedCamera {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t newGen = 0;
    uint32_t firmware = 150;
    uint32_t capabilities = 0;  // the item's capability word
};

// The recorded region and the image asked of it.
struct RecordedRegion {
    uint32_t width = 64, height = 24;  // QVP_ROIWIDTH, QVP_ROIHEIGHT, binning 1
    uint32_t depth = 8;                // QVP_PIX_DEPTH of the recording and of the image
    uint32_t format = 0;               // QVP_IMG_FORMAT
};

// What a recording holds and what its images must be.
struct RecordedFrames {
    uint32_t frameSize = 0;   // <FrameSize>: each record's bytes (the first one's when prefixed)
    uint32_t pixelDepth = 0;  // <PixelDepth>
    // The camera's largest frame in the recording's camera file; 0: the region.
    uint32_t maxWidth = 0, maxHeight = 0;
    bool lengthPrefixed = false;
    // A record's data: fixed records frameSize bytes, prefixed ones their own length.
    std::function<std::vector<uint8_t>(uint32_t frame)> record;
    // The image of the frame: width x height values, one per pixel, at the
    // image's depth (bytes for 8-bit images, 16-bit words above).
    std::function<std::vector<uint16_t>(uint32_t frame)> image;
    // What every image read answers: QV_ERR_NONE, or the code that says the
    // stored frames are none the driver builds an image from (no image then).
    uint32_t readResult = 0;
};

// The J read-out's cameras (the J family, and the newer cameras of the new
// generation), recorded with the calibration kept in the camera.
RecordedFrames JGroupFrames(const RecordedCamera& camera, const RecordedRegion& region);
// The same cameras without their calibration kept in the camera: the sensor
// window stored, flat frames (every sample the frame's own value) read as
// images of that value.
RecordedFrames JGroupFlatFrames(const RecordedCamera& camera, const RecordedRegion& region);
// The region such a camera records: its own, but where the camera's window by
// index (the HD classes without the 2R option, the J3 HD body) sets it.
RecordedRegion JGroupFlatRegion(const RecordedCamera& camera, RecordedRegion region);

// Samples of the pattern: differ from frame to frame, along a row and down a
// column, fill `bits` bits, and avoid the 8-bit values that the J read-out's
// dither of 8-bit frames changes (so an 8-bit image holds them exactly).
uint16_t PatternSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits);

}  // namespace qvtest
