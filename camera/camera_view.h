// What the geometry, frame-size and timing computations read of an open camera.
// The camera object hands one out (COrvCamera::View); tests build one from plain
// records, so the computations run without a port.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/firmware_info.h"
#include "camera/j6_periods.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_traits.h"
#include "platform/byte_order.h"

constexpr uint32_t kSensorRegBytes = 256;  // sensor register block

// The words of the sensor register block (64 little-endian words) that the
// timing rules and the open-time corrections read or write.
enum class SensorReg : uint8_t {
    RowTime = 4,          // steps per sensor row
    ReadOutDelay = 18,    // steps
    ExposureDelay = 27,   // steps
    SecondExposure = 28,  // steps, with double exposures
    SyncDelay = 29,       // steps; the early new generation's is set at open
    DacExWords = 60,      // words 5 (low half) and 6 (high half) of the extended DAC sets
};
// Where a word of the block begins.
constexpr size_t SensorRegOffset(SensorReg word) { return 4 * static_cast<size_t>(word); }
constexpr uint8_t kTrMiniVariantByte = 9;  // firmware variant byte of the mini TR7M window
// Firmware variant byte of the recorder whose disk is erased twice and is
// classed faster between 0xDC00000 and 0x14000000 bytes per second.
constexpr uint8_t kSsdVariantByte = 7;

// Capability bit 9: the camera keeps its own pipeline words; its step programs
// take the sensor size with the extra columns and dark rows.
constexpr uint32_t kCapsPipelineInCamera = 0x200;
// Capability bit 14: the recorder disk is not the driver's to run (no disk
// operations, no step programs).
constexpr uint32_t kCapsNoDiskOperations = 0x4000;
// Capabilities: the camera (product codes E and F) keeps and applies its own calibration.
constexpr uint32_t kCapsOwnCalibration = kCapsPipelineInCamera | kCapsNoDiskOperations;

// Identity words of the camera's enumeration record.
struct CameraIdentity {
    uint32_t modelCode = 0;
    uint32_t subModel = 0;
    uint32_t hwRevision = 0;  // record word 24
    uint32_t hwVersion = 0;   // record word 280
    uint32_t firmware = 0;
    uint32_t sensorType = 0;
    uint32_t interfaceType = 0;  // a kInterface* link
    uint32_t memConfig = 0;
    uint32_t capabilities = 0;
    uint32_t color = 0;
    uint32_t newGen = 0;
    uint32_t hasFlash = 0;
    uint32_t noCompression = 0;  // record word 88
    uint32_t irigInput = 0;      // record word 44: the camera has an IRIG input
    uint32_t plusCapable = 0;    // record word 92: the camera has the plus mode
    uint64_t diskSize = 0;       // record bytes 296-303
    uint32_t serialNo = 0;       // record word 20: the camera's serial number
};

// The few port parameters the computations read (driver parameter ids), as a
// function table: the camera object binds its port, tests bind a fake. A view
// without a port reads nothing.
struct CameraPortParams {
    void* context = nullptr;
    int32_t (*get)(void* context, uint32_t id, uint32_t* value) = nullptr;  // 0 = read

    // True with the value when the port answered.
    bool Read(uint32_t id, uint32_t& value) const {
        uint32_t v = 0;
        if (get == nullptr || get(context, id, &v) != 0) return false;
        value = v;
        return true;
    }
};

struct CameraView {
    CameraIdentity id;
    CameraTraits traits;
    const _CAMERA_FILE& file;  // current settings and sensor constants
    std::span<const uint8_t, kFwInfoBytes> fwInfo;
    std::span<const uint8_t, kSensorRegBytes> sensorRegs;
    uint32_t darkCols = 0;
    uint32_t darkRows = 0;
    uint64_t memSize = 0;
    std::array<uint32_t, 4> expPhaseOfs{};   // exposure offsets per period phase, in steps
    uint32_t noRateTables = 0;               // minimum period from the formula, not the tables
    uint32_t pcxSpeedLimit = 0;              // PCI-X transfer speed limit
    J6Tables j6Tables = J6Tables::Standard;  // the J6 period and exposure tables the camera runs with
    CameraPortParams port{};

    // The firmware-information block, read by its named fields.
    FwInfoView Fw() const { return FwInfoView(fwInfo.data()); }
    uint8_t VariantByte() const { return Fw().VariantByte(); }
    // The mini TR7M window rule applies.
    bool TrMiniWindow() const { return VariantByte() == kTrMiniVariantByte; }
    // Firmware-information word 1 holds the product code TRMH.
    bool IsTrmh() const { return Fw().ProductIs("TRMH"); }
    // A model with a TRMH firmware variant runs that firmware.
    bool TrmhFirmware() const { return traits.trmhVariant && IsTrmh(); }
    // Played from a recording folder, or from a flash file.
    bool RawPlayer() const { return id.interfaceType == kInterfaceRawPlayer; }
    bool FlashPlayer() const { return id.interfaceType == kInterfaceFlashPlayer; }
    bool RealSize() const { return file.bRealSize != 0; }
    // The camera keeps and applies its own calibration data (capability bits 0x4200).
    bool OwnCalibration() const { return (id.capabilities & kCapsOwnCalibration) != 0; }
    // A new-generation camera outside calibration mode applies its calibration
    // itself: the host's banks stay unused.
    bool CameraSideCalibration() const { return id.newGen != 0 && !RealSize(); }
    // The driver runs the camera's recorder disk and its step programs.
    bool RunsRecorderDisk() const {
        return traits.group == ModelGroup::Z && (id.capabilities & kCapsNoDiskOperations) == 0;
    }
    bool PipelineInCamera() const { return (id.capabilities & kCapsPipelineInCamera) != 0; }
    // The sensor is mounted upside down and its firmware delivers the frames
    // unturned (the firmware that reports the other Bayer phase): what the
    // camera reads row by row runs bottom to top in the turned image.
    bool UnturnedSensor() const { return id.sensorType == kSensorZ9 && id.firmware <= kGrbgBayerLastFirmware; }
    // A word of the sensor register block.
    uint32_t SensorRegWord(SensorReg word) const { return LoadLE32(&sensorRegs[SensorRegOffset(word)]); }
    uint32_t RowTime() const { return SensorRegWord(SensorReg::RowTime); }
};

// Size of one full sensor frame of 10-bit samples, raised to the next multiple
// of the camera's transfer block (4096 when the camera gives none); 0 for
// models without a full-frame live buffer.
uint32_t ComputeSensorFrameSize(const CameraView& cam);
