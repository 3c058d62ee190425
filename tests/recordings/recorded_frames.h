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
#include <utility>
#include <vector>

namespace qvtest {

// The product code of the TRMH firmware: the letters T, R, M, H.
constexpr uint32_t kTrmhProductCode = uint32_t{'T'} << 24 | uint32_t{'R'} << 16 | uint32_t{'M'} << 8 | 'H';

// The camera of a recording, as its header's enumeration item names it.
struct RecordedCamera {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t newGen = 0;
    uint32_t firmware = 150;
    uint32_t capabilities = 0;   // the item's capability word
    uint32_t hwVersion = 0;      // the item's hardware version
    uint32_t productCode = 0;    // firmware-information word 1: four letters, the first in the top byte
    uint32_t hwRevision = 0;     // the item's hardware revision
    uint32_t sensorVariant = 0;  // the camera file's vendor read-out variant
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
    // The per-frame metadata block a family's frames travel with, as the read
    // keeps it for the application; unset: none.
    std::function<std::vector<uint8_t>(uint32_t frame)> border;
    // Further words of the stored settings the family's read-out takes (by
    // their offset in the stored camera file), as the camera had them.
    std::vector<std::pair<size_t, uint32_t>> cameraWords;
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

// A downloaded record of `bytes` bytes: raised to whole 4096-byte pages.
constexpr uint32_t PageRecord(uint64_t bytes) {
    constexpr uint64_t kPage = 4096;
    return static_cast<uint32_t>((bytes + kPage - 1) / kPage * kPage);
}

// Words of a camera's settings record as a download stores it: validated
// (the marker that tells a reader the record's own processing values count),
// with the colour adjustment that changes nothing (brightness 25, contrast
// 1.0 in tenths, the gammas' zero words read as 1.0).
inline std::vector<std::pair<size_t, uint32_t>> ValidatedNeutralSettings() {
    constexpr size_t kBrightness = 556, kContrast = 560, kValidated = 920;
    constexpr uint32_t kNeutralBrightness = 25, kNeutralContrast = 10, kValidatedMarker = 0x5A5A5A5A;
    return {{kValidated, kValidatedMarker}, {kBrightness, kNeutralBrightness}, {kContrast, kNeutralContrast}};
}

// The text-protocol cameras (KF and BN): 8-bit samples of the sensor area,
// each frame followed by its border block.
RecordedFrames TextFamilyFrames(const RecordedCamera& camera, const RecordedRegion& region);

// The PCI-X cameras: the corrected 10-bit samples as 16-bit words.
RecordedFrames PciXFrames(const RecordedCamera& camera, const RecordedRegion& region);

// The TR-M cameras: packed raw samples of the sensor window with its dark
// columns, behind the firmware's leading block.
RecordedFrames TrMiniFrames(const RecordedCamera& camera, const RecordedRegion& region);

// The old-generation P read-out's cameras: each frame's record length-prefixed,
// the frame as the camera sends it (in packets, plain 10-bit samples or the
// block-compressed stream).
enum class PStream : uint8_t { Plain, Blocks };
RecordedFrames POldFrames(const RecordedCamera& camera, const RecordedRegion& region, PStream stream);

// The oldest cameras: the QV read-outs' (model codes 0-5) and the D read-out's
// frame grabbers (6-8). Frames of the sensor's full width, as the camera sends
// them, in records of the download's stride.
RecordedFrames QvFrames(const RecordedCamera& camera, const RecordedRegion& region);
RecordedFrames DFrames(const RecordedCamera& camera, const RecordedRegion& region);

// Samples of the pattern: differ from frame to frame, along a row and down a
// column, fill `bits` bits, and avoid the 8-bit values that the J read-out's
// dither of 8-bit frames changes (so an 8-bit image holds them exactly).
uint16_t PatternSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits);

}  // namespace qvtest
