/*
 * Works out the values that are fixed while a camera opens: size modes, processing level,
 * calibration layout, private parameters, clock, shortest exposure and transfer limit. The
 * functions keep no state. Those with reference parameters may read the value passed in as a
 * starting point or fallback, so the caller must fill it first. MinimumExposureAtOpen converts
 * time to steps with the clock it is given, so ClockAtOpen has to come before it. ProcessingLevel
 * and CalibrationFormat2 both start from BaseProcessingLevel.
 */
#include "driver/camera_object/open_rules.h"

#include <algorithm>

#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "camera/models/sensor_types.h"

namespace {

constexpr uint32_t kProcessingFirmware = 163;   // camera-side processing above it
constexpr uint32_t kLevel2Firmware = 196;       // level 2 on the newer sensors above it
constexpr uint32_t kLevel1FirstFirmware = 201;  // the Z7 sensor's firmware that stays at level 1
constexpr uint32_t kLevel1LastFirmware = 207;

constexpr uint32_t kPrivateTagShift = 16;
constexpr uint32_t kPrivateTag = 0x5555;
constexpr uint32_t kParam2003Default = 8;
constexpr uint32_t kParam2004Default = 64;

constexpr uint32_t kVendorClockUnitHz = 10000;
constexpr uint32_t kHz = 1000000;  // per MHz
constexpr uint32_t kPciXFastRevision = 7;

constexpr uint32_t kMinExposureUnitNs = 100;
constexpr uint32_t kMinExposureDefaultNs = 1000;

constexpr uint32_t kPcxFastBoard = 3;  // bits 4-6 of register 126

}  // namespace

SizeModes SizeModesAtOpen(const CameraTraits& traits, const CameraIdentity& id, const FirmwareInfo& fw,
                          int disableSuper1024, int calibrationMode) {
    SizeModes m;
    m.super1024 = fw.Has(kFwSuper1024) ? 1 : 0;
    // The 1024 x 1024 sensors whose 1024-row mode the application may switch off.
    const bool super1024Camera = traits.resizeRoute == ResizeRoute::Super1024;
    // The application's switch does not apply to the raw player, which keeps what the firmware
    // block says.
    if (super1024Camera && disableSuper1024 != 0 && id.interfaceType != kInterfaceRawPlayer) m.super1024 = 0;
    // Own calibration overrides both modes, so this test comes after the firmware bit and the
    // application's switch.
    if ((id.capabilities & kCapsOwnCalibration) != 0) {
        m.realSize = 1;
        m.super1024 = 0;
    } else {
        m.realSize = static_cast<uint32_t>(calibrationMode);
    }
    return m;
}

// PCI-X cameras are at level 1 whatever their firmware. For groups P and Z the bound is exclusive:
// firmware 163 gives 0 and 164 gives 1.
uint32_t BaseProcessingLevel(const CameraTraits& traits, uint32_t firmware) {
    if (traits.group == ModelGroup::PciX) return 1;
    if ((traits.group == ModelGroup::P || traits.group == ModelGroup::Z) && firmware > kProcessingFirmware) return 1;
    return 0;
}

uint32_t ProcessingLevel(const CameraTraits& traits, const CameraIdentity& id) {
    uint32_t level = BaseProcessingLevel(traits, id.firmware);
    const uint32_t type = id.sensorType;
    if (type >= kSensorZ10 && type <= kSensorZ9 && id.firmware > kLevel2Firmware) level = 2;
    // This rule comes last so that it wins over the two above. Both ends count: firmware 201 and
    // 207 are held at level 1.
    if (type == kSensorZ7 && id.firmware >= kLevel1FirstFirmware && id.firmware <= kLevel1LastFirmware) level = 1;
    return level;
}

uint32_t CalibrationFormat2(const CameraTraits& traits, const CameraIdentity& id, const FirmwareInfo& fw) {
    // The base level is asked, not ProcessingLevel, so the sensor type rules have no influence on
    // the layout.
    if (BaseProcessingLevel(traits, id.firmware) == 0) return 0;
    const bool bit = fw.Has(kFwCalibrationFormat2);
    return bit || traits.trMini || traits.group == ModelGroup::PciX ? 1 : 0;
}

uint32_t PrivateParameterDefault(const VendorInfo& vendor, uint32_t n, const CameraTraits& traits) {
    const uint32_t word = vendor.PrivateDefault(n);
    // The tag tells a stored zero from no value: 0x55550000 gives 0, while a plain 0 falls through
    // to the default.
    if ((word >> kPrivateTagShift) == kPrivateTag) return word & 0xFFFF;
    switch (n) {
    case 0: return traits.param2002Default;
    case 1: return kParam2003Default;
    default: return kParam2004Default;
    }
}

// Maps a rough clock to one of the line's fixed clocks. The tests run from the highest bound down
// and the first match wins, so their order matters: on P4, 70000000 passes the first two and gives
// 88000000. A value equal to a bound falls to the lower step, so 100000000 gives 90000000.
uint32_t NewGenerationClock(const CameraTraits& traits, uint32_t f) {
    switch (traits.line) {
    case SensorLine::P4:
        if (f > 100000000) return 128571428;
        if (f > 89000000) return 90000000;
        if (f > 65000000) return 88000000;
        if (f > 55000000) return 60000000;
        if (f > 47000000) return 50000000;
        return 45000000;
    case SensorLine::P3: return f <= 65000000 ? 50000000 : 90000000;
    case SensorLine::J3: return 90000000;
    case SensorLine::J4:
        // The J3S body of the line has two clocks of its own.
        if (traits.roiFamily == RoiFamily::J3S) return f <= 150000000 ? 104000000 : 176470588;
        if (f > 175000000) return 185714286;
        if (f > 162000000) return 166666666;
        if (f > 135000000) return 157142857;
        if (f > 110000000) return 127272727;
        return 104000000;
    case SensorLine::P5:
        // The P body; the Z body keeps its clock.
        if (traits.group == ModelGroup::P) return f <= 100000000 ? 90000000 : 200000000;
        return f;
    // The remaining lines keep f. They are named instead of covered by a default label, so that a
    // compiler's switch warning can point out a line added later.
    case SensorLine::None:
    case SensorLine::Qv3:
    case SensorLine::Qv4:
    case SensorLine::Qv5:
    case SensorLine::Qv6:
    case SensorLine::Qv7:
    case SensorLine::D3:
    case SensorLine::D5:
    case SensorLine::J5:
    case SensorLine::J6:
    case SensorLine::Z7:
    case SensorLine::TR7M:
    case SensorLine::Z9:
    case SensorLine::TR9M:
    case SensorLine::Z10:
    case SensorLine::Z16:
    case SensorLine::W7:
    case SensorLine::W14:
    case SensorLine::Text: break;
    }
    return f;
}

// Later sources override earlier ones: the sensor constant, then the vendor's clock, then the
// new-generation or PCI-X rule. extraRows changes only together with a vendor clock.
void ClockAtOpen(const ClockInputs& in, uint32_t& clockHz, uint32_t& extraRows) {
    const CameraIdentity& id = in.id;
    if (in.vendor.Clock10kHz() != 0) {
        // The vendor's clock counts in units of 10 kHz, so 12500 stands for 125000000 Hz.
        clockHz = in.vendor.Clock10kHz() * kVendorClockUnitHz;
        extraRows = in.vendor.ExtraRows();
    }
    if (id.newGen != 0) {
        bool given = false;
        if (id.interfaceType == kInterfaceRawPlayer) {
            const uint32_t word = in.fw.Get(kFwRecordingClockHz);
            // A recording of a camera that chooses its clock, with the sensor
            // variant, stores the clock rounded.
            const bool rounded = in.traits.selectableClock && in.sensorVariant != 0;
            // A stored 149500000 is taken as 150000000. Words outside the two ranges, such as
            // 149000000, are used as they stand.
            if (rounded && word >= 149000001 && word <= 149999999) {
                clockHz = 150000000;
                given = true;
            } else if (rounded && word >= 199000001 && word <= 199999999) {
                clockHz = 200000000;
                given = true;
            } else if (word != 0) {
                clockHz = word;
                given = true;
            }
        } else {
            const int64_t mhz = in.fw.Get(kFwClockMhz);
            const int64_t mul = in.fw.Get(kFwClockMultiplier);
            const int64_t div = in.fw.Get(kFwClockDivider);
            if (mhz != 0 && mul != 0 && div != 0) {
                // Multiplying before dividing keeps the fraction of a MHz: 100 MHz times 5 over 3
                // gives 166666666 Hz. The operands are 64 bits wide because the product in Hz can
                // exceed 32 bits.
                const auto clock = static_cast<uint32_t>(mhz * mul * kHz / div);
                if (clock != 0) {
                    clockHz = clock;
                    given = true;
                }
            }
        }
        // clockHz may already hold the vendor's clock here, which then picks the step in the
        // sensor line's table.
        if (!given) clockHz = NewGenerationClock(in.traits, clockHz);
    } else if (in.traits.group == ModelGroup::PciX) {
        clockHz = id.hwRevision == kPciXFastRevision ? 133333333 : 125000000;
    }
}

void MinimumExposureAtOpen(const CameraTraits& traits, const VendorInfo& vendor, uint32_t clockHz,
                           uint32_t clockDivider, uint32_t& minExposureNs, uint32_t& minExposureSteps) {
    minExposureNs = vendor.MinTime100ns() != 0 ? vendor.MinTime100ns() * kMinExposureUnitNs : kMinExposureDefaultNs;
    // The model's default can only be raised. The steps are worked out before the 1 ns is taken
    // off below: a vendor value of 5 gives steps for 500 ns, but the time returned is 499 ns for
    // most groups.
    minExposureSteps = std::max(minExposureSteps, NS2StepsOptimal(clockHz, clockDivider, minExposureNs));
    // The text-protocol cameras take their shortest exposure as it is.
    if (traits.group != ModelGroup::KF && traits.group != ModelGroup::BN) minExposureNs -= 1;
}

uint32_t PcxSpeedLimit(const CameraTraits& traits, uint32_t hwRevision, bool registerRead, uint32_t register126) {
    uint32_t limit = traits.pciXSpeedLimit;
    // Only bits 4 to 6 decide, so 0x30 and 0xB5 both match. The limit doubles only when the
    // register was read and the hardware revision fits too.
    if (registerRead && ((register126 >> 4) & 0x7) == kPcxFastBoard && hwRevision == kPciXFastRevision) limit *= 2;
    return limit;
}
