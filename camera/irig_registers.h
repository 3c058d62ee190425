// The IRIG synchronisation of the binary-protocol cameras in the time-code
// sync-in modes: the period the time code imposes, its registers and the
// correction of the sync and exposure ends after a settings write.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

constexpr uint32_t kRegIrigControl = 0;  // bit 11 holds the IRIG unit while it is programmed
constexpr uint32_t kIrigHoldBit = 0x800;
constexpr uint32_t kRegIrigPeriodFraction = 72;   // written twice: low word, then high word
constexpr uint32_t kRegIrigFramesPerSecond = 76;  // frames per second less 1
constexpr uint32_t kRegIrigWindow = 384;          // the sync window in clock cycles
constexpr uint32_t kRegIrigSyncEnd = 320;
constexpr uint32_t kRegIrigExposureEnd = 332;
constexpr uint64_t kIrigWindowNs = 300000;  // the window in the time-code modes
constexpr uint64_t kPlainWindowNs = 2000;   // the window otherwise

// Clock cycles of ns at clockHz, truncated.
uint32_t ClockCycles(uint32_t clockHz, uint64_t ns);

struct IrigSyncValues {
    uint32_t framesPerSecond;  // at least 1
    uint32_t periodSteps;      // the period the time code imposes (camera file word nIrigPeriodSteps)
    uint32_t syncOffset;       // its margin (camera file word nIrigSyncOffset)
    uint64_t periodFraction;   // the period in steps as 32.32 fixed point
};
// The IRIG period of a period of periodSteps and periodNs, less the accepted
// jitter spread over a second; the margin is marginPct percent of the steps
// taken off.
IrigSyncValues IrigSync(uint32_t periodSteps, uint32_t periodNs, uint32_t jitterSteps, uint32_t marginPct);

struct IrigEnds {
    uint32_t syncEnd, exposureEnd;
};
// The ends of the sync and of the exposure within the IRIG period for the
// camera's current settings and sensor registers.
IrigEnds IrigEndsOf(const CameraView& cam);
