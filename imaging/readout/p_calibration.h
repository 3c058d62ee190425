// The calibration of an old-generation P frame: which slots of the banks a
// frame takes, which planes serve it and how they walk beside the raster, and
// the corrections themselves (background, single or multi-point gain).
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/models/p_readout_rules.h"
#include "imaging/filters/background_gain.h"
#include "imaging/readout/p_transfer.h"
#include "imaging/readout/readout_context.h"

struct PCalIndices {
    uint32_t background = 0, gain = 0, zone = 0;
    friend constexpr bool operator==(const PCalIndices&, const PCalIndices&) = default;
};

// The slots of gain level g for a frame of period and exposure (clock steps)
// against the read-out steps RO; flagBit3 is the settings flag word's bit 3.
PCalIndices ChoosePCalIndices(PIndexRule rule, uint32_t g, int32_t pairIndex, uint32_t period, uint32_t exposure,
                              uint32_t RO, bool flagBit3, bool newGen, bool player);

// The planes that serve a frame, with their walks (a null plane is absent).
struct PCalPlanes {
    calcorr::CalWalk background, gain, refs[2];
    const float* slopes[3] = {};
    uint16_t targets[3][4] = {};
    bool multi = false, gainOn = false;
    const uint16_t* selBkg = nullptr;   // starts of the planes chosen, for the last-frame record
    const uint16_t* selGain = nullptr;
    uint32_t zone = 0;
};

PCalPlanes ChoosePCalPlanes(const ReadOutContext& ctx, const _CAMERA_FILE& frame, const PCalIndices& indices,
                            const PTransferPlan& plan, int32_t pairIndex, bool match);

// The dark levels of the P4 rows that their dark columns gave, when the
// correction was left to the calibration (deferred) with the offset O.
struct P4Rows {
    const int* left = nullptr;
    const int* right = nullptr;
    uint32_t O = 0;
    bool deferred = false;
};

// Background subtraction and gain correction of the W x H raster.
void CorrectP(std::span<uint16_t> raster, const PCalPlanes& planes, const P4Rows& rows, bool dkcol, uint32_t bayer,
              bool colour);
