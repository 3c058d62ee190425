// Where a recorded frame lies in camera memory and how it is stored on disk when
// a recording is downloaded: per camera family, the frame's address, the bytes
// read and stored per frame, the pixel depth the description file names, and
// how the family's reads go (pipelined, by frame number, into length-prefixed
// records, written on the caller's thread). Then the layout of the recording's
// files: one image file or segments, frames per segment.
//
// A pure function of the camera's view and the download's arguments, so a test
// needs no port. Legend: b binning + 1; W, H the region; DC, DR dark columns and
// rows; L the sensor row length; P the plus flag; R4K(x) x raised to 4096;
// t the frame argument.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "camera/camera_view.h"

// How a family's frames are read and stored.
enum class DownloadFamily : uint8_t {
    Text,            // KF and BN cameras: by frame number, written on the caller's thread
    TrMini,          // TR-M cameras: their own stride
    LengthPrefixed,  // P family before the new generation: one frame at its own address, u32 length first
    PciX,            // by frame number, written on the caller's thread
    Oldest,          // QV and D cameras, and the Z group before the new generation
    JGroup,          // the J family and every new-generation camera
};

struct DownloadGeometry {
    DownloadFamily family = DownloadFamily::Oldest;
    int64_t address = 0;      // A: a byte address, or a frame number where byFrameNumber
    uint64_t secondStep = 0;  // what the second frame of a pair adds to A
    uint32_t frameSize = 0;   // F: bytes read and stored per frame
    uint32_t readBytes = 0;   // bytes the family's read fills at least (the ring slot's floor)
    uint32_t pixelDepth = 0;  // D for rawfile.xml
    // w, h: the frame's size as the camera sends it (converted, with its dark
    // columns where the family adds them); calibration fits the frame only at this size.
    uint32_t width = 0, height = 0;
    bool byFrameNumber = false;
    bool pipelined = false;    // the camera answers a single read with the previous one's frame
    bool synchronous = false;  // records are written on the caller's thread
    bool pairsSupported = true;
};

// The frame `frame` of the recording at `start` under the camera's current settings.
DownloadGeometry ComputeDownloadGeometry(const CameraView& cam, uint64_t start, uint32_t frame);

// Bytes one record of a frame of the length-prefixed family takes: its length
// word and data raised to 4096.
uint32_t LengthPrefixedRecordBytes(uint32_t frameSize, uint32_t plus);

// Frames per segment file: segments stay below 256 MiB.
inline constexpr uint64_t kSegmentBytes = 0x10000000;

struct DownloadLayout {
    uint32_t framesPerSegment = 0;
    bool segmented = false;  // B.00.raw, B.01.raw ... instead of B.raw
};

// A recording is segmented exactly when a segment holds fewer frames than the
// total, as the description file and the player see it. Pipelined reads shift
// the records by one, so their segments are shortened while the last would hold
// a single frame. segmentBytes is the segment size (a test lowers it).
DownloadLayout ComputeDownloadLayout(uint64_t storedFrameSize, uint32_t total, bool pipelined,
                                     uint64_t segmentBytes = kSegmentBytes);
