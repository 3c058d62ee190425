// The default settings a camera gets when it opens: the record that
// QvReadDefaultSettings returns and that becomes the first current settings,
// built from the camera's model, firmware, sensor constants and the default
// values its vendor information carries. On the way the camera's DAC default
// values are written into the shared DAC tables of its family, and a few
// camera registers are written.
//
// The builder is a free function over what the camera object knows (its view)
// and what it sets (the target); whatever reaches the camera goes through a
// DefaultsPort, which the camera object binds to its port and tests to a fake.
#pragma once

#include <atomic>
#include <cstdint>

#include "QvDriver.h"
#include "camera/camera_view.h"
#include "driver/camera_object/orv_camera_records.h"
#include "driver/camera_object/vendor_info.h"

// What building the defaults asks of the camera beyond computing.
class DefaultsPort {
public:
    virtual ~DefaultsPort() = default;
    // The port's calls, with their results (0 = done).
    virtual int32_t GetPortParameter(uint32_t id, uint32_t* value) = 0;
    virtual int32_t ReadRegister(uint32_t reg, uint32_t* value) = 0;
    virtual int32_t WriteRegister(uint32_t reg, uint32_t value) = 0;
    // The camera's own operations.
    virtual void WriteBkgGainAndDCSOffset(int32_t write) = 0;
    // First answer of the information item QVI_HAS_MOTOR_LENS; 0 when not answered.
    virtual uint32_t HasMotorLens() = 0;
    // Identifies the lens (positions reset) and reads its parameters.
    virtual void InitLens(bool describedByCamera) = 0;
    virtual uint32_t CalculateSSDSpeed() = 0;
};

struct DefaultsInputs {
    const CameraView& cam;  // identity, traits, sensor constants and firmware block
    const VendorInfo& vendor;
    uint32_t serialNo = 0;
    uint32_t camProcLevel = 0;    // camera-side processing level found at open
    bool vendorDefaults = false;  // the vendor information carries default background gains
};

// What the builder sets besides the record. The camera file's sensor constants
// are read through the view; of the camera file only the words named here are
// written.
struct DefaultsTarget {
    _CAMERA_SETTINGS& record;  // the default record, built whole
    _CAMERA_FILE& file;        // nBkgGain, wGZ58Reg, nSsdSpeed, nIrigWord, bFwXdrMerge, bFwPipe12
    SensorSetup& sensor;       // dark geometry, background gains, phase offsets, timing words, clock table
    uint32_t& vablAuto;        // automatic Vabl adjustment
    uint32_t& j6PlainFrames;   // the J6 frame option
    std::atomic<uint32_t>& recordEnded;
};

// Puts the camera's DAC default values into the default column of its sensor
// line's shared tables, when it has any (any of its 80 DAC values, or of its
// 24 extended values, not 0).
void WriteVendorDacValues(const CameraTraits& traits, const VendorInfo& vendor);

// Builds the default record and the words of the target.
void BuildDefaultSettings(const DefaultsInputs& in, DefaultsTarget& target, DefaultsPort& port);

// Vendor gamma word: g0 in bits 0-5, g1 in 6-11, l1 in 12-21, l0 in 22-31.
// When valid, writes the record's gamma word (g0 << 16 | g1) and gamma-level
// word (l1 << 16 | l0) and answers true; an invalid word changes nothing.
bool TakeVendorGamma(uint32_t vendorWord, _CAMERA_SETTINGS& record);
