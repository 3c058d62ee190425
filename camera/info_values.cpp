#include "camera/info_values.h"

namespace {

// The flash-file player with firmware variant byte 7 plays 12-bit recordings.
constexpr uint8_t kFlash12BitVariantByte = 7;
// The TRMH firmware delivers 10-bit samples.
constexpr uint32_t kTrmhSensorBits = 10;
constexpr uint32_t kTwelveBitSamples = 12;

// Period quantum rules: no alignment before firmware 169, except on a camera
// with a selectable clock; the Z group's firmware above 177 has its own; the
// halvings count 2 below firmware 171.
constexpr uint32_t kFirstQuantumFirmware = 169;
constexpr uint32_t kZQuantumLastOldFirmware = 177;
constexpr uint32_t kTwoHalvingsLastFirmware = 170;
constexpr uint32_t kSelectableClockQuantum = 1;
constexpr uint32_t kZQuantum = 2;
constexpr uint32_t kRegisterQuantum = 3;
// Sensor register byte 16, bits 0-2: set, the register-quantum sensor has none.
constexpr uint32_t kQuantumRegisterByte = 16;
constexpr uint8_t kQuantumRegisterBits = 0x7;

}  // namespace

uint32_t SensorBits(const CameraView& cam) {
    if (cam.FlashPlayer() && cam.VariantByte() == kFlash12BitVariantByte) return kTwelveBitSamples;
    if (cam.TrmhFirmware()) return kTrmhSensorBits;
    if (cam.traits.sensorBits == kTwelveBitSamples) return kTwelveBitSamples;
    if (cam.Fw().Has(kFwWidePixels) && (cam.file.Settings.nPipeFlags & kPipe12BitFlag) != 0) return kTwelveBitSamples;
    return cam.traits.sensorBits;
}

uint32_t PeriodQuantum(const CameraView& cam) {
    const uint32_t fw = cam.id.firmware;
    const SensorTypeRow& sensor = SensorTypeRowOf(cam.id.sensorType);
    if (cam.traits.group == ModelGroup::PciX) return 0;
    if (fw < kFirstQuantumFirmware) return cam.traits.selectableClock ? kSelectableClockQuantum : 0;
    if (cam.traits.group == ModelGroup::Z && fw > kZQuantumLastOldFirmware) return sensor.zQuantum ? kZQuantum : 0;
    switch (sensor.quantum) {
    case QuantumRule::Halvings: return fw <= kTwoHalvingsLastFirmware ? 2 : 3;
    case QuantumRule::Register:
        return (cam.sensorRegs[kQuantumRegisterByte] & kQuantumRegisterBits) != 0 ? 0 : kRegisterQuantum;
    case QuantumRule::None: break;
    }
    return 0;
}
