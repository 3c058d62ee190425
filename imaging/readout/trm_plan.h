// The transfer of one TR-M frame: how many samples the camera sends for the
// frame's settings, in which packing and behind which leading block, how many
// bytes the port is asked for, and the words of the port read. A pure function
// of the camera's view, the frame's settings and the read's request, so a test
// needs no port; the read-out transfers by it, and the download slots of
// undecoded frames are sized by it.
//
// Terms: regionW x regionH the frame's region unbinned (ROI x (binning + 1));
// transferW x transferH what the camera sends (the real sensor size for
// undecoded and player frames), each row with darkCols dark samples first
// unless the camera processed the frame; skipRows the rows a processed image
// carries above the picture; bits the working depth of raw samples.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// The leading block the firmware sends before the samples; bytes 64 to 191 of
// the transfer are the frame's header.
constexpr uint32_t kTrmLeadingBlockBytes = 128;
constexpr uint32_t kTrmHeaderStart = 64;

// Rows the camera sends above a processed image: 4, none in calibration mode
// or from hardware version 220 on.
uint32_t ComputeTRMSkipRows(bool calibrationMode, uint32_t hwVersion);

// The read's own part of the plan.
struct TrmRequest {
    int32_t mode1 = 0;  // transfer modes of the port read
    int32_t mode2 = 0;
    int32_t flags = 0;               // the read's flags (kReadOut* bits)
    int32_t pairIndex = 0;           // the second image's index: the flash-file player's third word
    uint32_t calibrationMode = 0;    // the camera object is in calibration mode
    uint32_t rawReadTimestamps = 0;  // the raw-file player reads only frame headers
};

// How the samples of a transfer are packed.
enum class TrmPacking : uint8_t {
    Bytes,     // processed 8-bit grey or colour bytes, taken as they are
    Degamma8,  // 8-bit raw samples through the degamma table
    Packed10,  // four 10-bit samples in five bytes
    Packed12,  // two 12-bit samples in three bytes
};

struct TrmPlan {
    uint32_t regionW = 0, regionH = 0;
    uint32_t transferW = 0, transferH = 0;
    uint32_t darkCols = 0;       // D
    uint32_t skipRows = 0;       // S
    uint32_t bits = 10;          // B: 10, or 12 for deep processed frames
    uint64_t samples = 0;        // E
    uint64_t sampleBytes = 0;    // b: the bytes of the E samples as sent
    uint32_t transferBytes = 0;  // L: what an undecoded read delivers (the player's whole read)
    uint32_t requestBytes = 0;   // what the port is asked for
    uint32_t leadingBytes = 0;   // the leading block: 128 or 0
    TrmPacking packing = TrmPacking::Packed10;

    bool pipeline = false;     // the camera processed the frame itself
    bool chroma = false;       // processed as chroma-subsampled luma and chroma (preview)
    bool undecoded = false;    // the read asks for the frame as it came from the port
    bool rawPlayer = false;    // raw-file player
    bool flashPlayer = false;  // flash-file player
    bool trmh = false;         // the TRMH firmware
    bool headerOnly = false;   // the raw-file player reads only the header
    bool tooLarge = false;     // a size past 32 bits: the frame's settings cannot be read

    // The port read.
    uint32_t thirdWord = 0;  // the second image's index on the flash-file player
    int32_t portMode = 0;    // mode 1 + mode 2 + the second raw mode

    bool Player() const { return rawPlayer || flashPlayer; }
};

TrmPlan PlanTrmTransfer(const CameraView& cam, const _CAMERA_FILE& frame, const TrmRequest& request);

// Bytes an undecoded read of the frame delivers: the transfer on a camera and
// the raw-file player; on the flash-file player the leading block and the
// samples packed at the frame's depth, raised to the player's block. 0 when the
// frame's sizes do not fit 32 bits.
uint32_t TrmUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);

// Bytes of count samples packed for the flash-file player's undecoded
// delivery at pixel depth `depth`: one byte each up to 8 bits, four in five
// bytes up to 10, two in three above.
uint64_t TrmPackedSampleBytes(uint64_t count, uint32_t depth);
