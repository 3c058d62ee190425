// What the frame read-outs leave in the camera object: the record of the last
// frame read and the transfer statistics. The read-outs write them through
// their context; the camera object keeps them (driver/camera_object/
// orv_camera_records.h) and reads them after the read.
#pragma once

#include <cstdint>

#include "camera/frame_header.h"
#include "imaging/readout/border_block.h"

// What the last frame read left behind. The active calibration frames point
// into the calibration store: whoever empties the store clears them. Lock:
// written by the read-outs under the port lock; read by the time-stamp,
// parameter and raw-writer code after the read. The border block has a lock of
// its own: QvReadBorderData copies it while another thread may be reading a frame.
struct LastFrame {
    uint8_t m_abFrameHeader[kFrameHeaderBytes] = {};  // first bytes of the last frame read
    uint32_t m_nFrameAeSteps = 0;                     // the three values taken from its word 4
    uint32_t m_bFrameTimeValid = 0;
    uint32_t m_nFrameMarker = 0;
    const uint16_t* m_pActiveBkgBuf = nullptr;   // calibration frames of the last read-out; the read-outs
    const uint16_t* m_pActiveGainBuf = nullptr;  // call them m_pSelBkgFrame, m_pSelPscFrame
    uint32_t m_nActiveCalIndex = 0;              // calibration set of the last read-out; m_nCurMultiIndex
    uint32_t m_nLastCmpRatio = 0;                // compression ratio x 100 of the last compressed frame
    CBorderBlock m_Border;                       // BORDER_DATA block of the last KF or BN frame
};

// Transfer timing and byte counters of downloads and raw frame reads. Lock:
// none; added to by the read-outs and downloads, read by the statistics query.
struct TRANSFER_STATS {
    uint32_t nStartTick = 0;  // ms
    uint32_t nTotalMs = 0;
    uint32_t nReadMs = 0;
    uint32_t nOtherMs = 0;
    uint64_t nBytes = 0;
};
