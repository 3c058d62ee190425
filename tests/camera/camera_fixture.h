// A camera described by plain records, for the computations that read a camera
// view: identity words, current settings and sensor constants, firmware
// information and sensor registers. No port is involved.
#pragma once

#include <array>
#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "platform/byte_order.h"

namespace qvtest {

// Settings flags word 1, bit 3: two exposures per frame.
constexpr uint32_t kDoubleExposureFlag = 0x8;

struct CameraFixture {
    CameraIdentity id;
    _CAMERA_FILE file{};
    std::array<uint8_t, kFwInfoBytes> fwInfo{};
    std::array<uint8_t, kSensorRegBytes> sensorRegs{};
    uint32_t darkCols = 0;
    uint32_t darkRows = 0;
    uint64_t memSize = 0;
    std::array<uint32_t, 4> expPhaseOfs{};
    uint32_t noRateTables = 0;
    uint32_t pcxSpeedLimit = 100;
    J6Tables j6Tables = J6Tables::Standard;
    CameraPortParams port{};

    void SetFwInfoWord(uint32_t n, uint32_t value) { StoreLE32(&fwInfo[4 * n], value); }
    void SetSensorRegWord(uint32_t n, uint32_t value) { StoreLE32(&sensorRegs[4 * n], value); }
    // Firmware-information word 1 holds the product code TRMH.
    void SetProductCodeTrmh() {
        fwInfo[4] = 'H';
        fwInfo[5] = 'M';
        fwInfo[6] = 'R';
        fwInfo[7] = 'T';
    }

    CameraView View() const {
        return CameraView{.id = id,
                          .traits = ResolveCameraTraits({.model = id.modelCode,
                                                         .subModel = id.subModel,
                                                         .sensorVariant = file.nSensorVariant,
                                                         .hwRevision = id.hwRevision,
                                                         .firmware = id.firmware,
                                                         .newGen = id.newGen != 0}),
                          .file = file,
                          .fwInfo = fwInfo,
                          .sensorRegs = sensorRegs,
                          .darkCols = darkCols,
                          .darkRows = darkRows,
                          .memSize = memSize,
                          .expPhaseOfs = expPhaseOfs,
                          .noRateTables = noRateTables,
                          .pcxSpeedLimit = pcxSpeedLimit,
                          .j6Tables = j6Tables,
                          .port = port};
    }
};

}  // namespace qvtest
