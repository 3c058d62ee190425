// The camera's vendor information as Open reads it: the 512-byte block the
// plug-in fills, kept as received and read by name. The offsets are the
// record's own (QvPort.h pins them); words are little-endian, 16 bits unless a
// reader says otherwise. A camera without vendor information gives a block of
// zeros, and every rule then takes its value-0 branch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "QvPort.h"
#include "platform/byte_order.h"

constexpr size_t kVendorInfoBytes = sizeof(_VENDOR_INFO);
constexpr uint16_t kVendorValidTag = 0x5555;  // marks a group of vendor values as valid
constexpr uint8_t kVendorValidByte = 0x55;    // the same in one byte
constexpr uint32_t kVendorDacValues = 80;     // four sets of 20
constexpr uint32_t kVendorDacExValues = 24;   // three sets of 8
constexpr uint32_t kVendorDacExSets = 3;

class VendorInfo {
public:
    std::array<uint8_t, kVendorInfoBytes> bytes{};

    uint8_t Byte(size_t offset) const { return bytes[offset]; }
    uint16_t U16(size_t offset) const { return LoadLE16(&bytes[offset]); }
    uint32_t U32(size_t offset) const { return LoadLE32(&bytes[offset]); }

    uint32_t SerialNo() const { return U32(offsetof(_VENDOR_INFO, nSerialNo)); }
    uint16_t SensorVariant() const { return U16(offsetof(_VENDOR_INFO, wSensorVariant)); }
    uint16_t MaxMemBanks() const { return U16(offsetof(_VENDOR_INFO, wMaxMemBanks)); }
    uint16_t Model() const { return U16(offsetof(_VENDOR_INFO, wModel)); }
    uint16_t SubModel() const { return U16(offsetof(_VENDOR_INFO, wSubModel)); }
    // Entry `entry` of DAC set `set` (0..3), and of extended set `set` (0..2).
    uint16_t Dac(uint32_t set, uint32_t entry) const {
        return U16(offsetof(_VENDOR_INFO, awDac) + 2 * (set * 20 + entry));
    }
    uint16_t DacEx(uint32_t set, uint32_t entry) const {
        return U16(offsetof(_VENDOR_INFO, awDacEx) + 2 * (set * 8 + entry));
    }
    uint16_t Clock10kHz() const { return U16(offsetof(_VENDOR_INFO, wClock10kHz)); }
    uint16_t ExtraRows() const { return U16(offsetof(_VENDOR_INFO, wExtraRows)); }
    uint16_t ClocksPerRow() const { return U16(offsetof(_VENDOR_INFO, wClocksPerRow)); }
    uint16_t ClockDivider() const { return U16(offsetof(_VENDOR_INFO, wClockDivider)); }
    uint16_t MinTime100ns() const { return U16(offsetof(_VENDOR_INFO, wMinTime100ns)); }
    uint16_t Reg50Value() const { return U16(offsetof(_VENDOR_INFO, wReg50Value)); }
    uint16_t Reg51Value() const { return U16(offsetof(_VENDOR_INFO, wReg51Value)); }
    uint16_t Reg30Value() const { return U16(offsetof(_VENDOR_INFO, wReg30Value)); }
    // The register-51 and register-30 words read as one.
    uint32_t Reg51And30() const { return U32(offsetof(_VENDOR_INFO, wReg51Value)); }
    uint8_t ReadOutOption() const { return Byte(offsetof(_VENDOR_INFO, bReadOutOption)); }
    uint16_t VendorOption() const { return U16(offsetof(_VENDOR_INFO, wVendorOption)); }
    bool ProcessingDefaultsValid() const { return U16(offsetof(_VENDOR_INFO, wProcDefaultsTag)) == kVendorValidTag; }
    uint8_t DynamicNr() const { return Byte(offsetof(_VENDOR_INFO, bDynamicNr)); }
    uint8_t DynamicNr2() const { return Byte(offsetof(_VENDOR_INFO, bDynamicNr2)); }
    uint8_t Sharpen() const { return Byte(offsetof(_VENDOR_INFO, bSharpen)); }
    uint8_t GaussFlt() const { return Byte(offsetof(_VENDOR_INFO, bGaussFlt)); }
    uint8_t CiThr() const { return Byte(offsetof(_VENDOR_INFO, bCiThr)); }
    uint16_t IrigWord() const { return U16(offsetof(_VENDOR_INFO, wIrigWord)); }
    uint8_t RepairValue() const { return Byte(offsetof(_VENDOR_INFO, bRepairValue)); }
    uint16_t ExpPhaseOfs() const { return U16(offsetof(_VENDOR_INFO, wExpPhaseOfs)); }
    uint16_t BkgGain() const { return U16(offsetof(_VENDOR_INFO, wBkgGain)); }
    bool BkgGainValid() const { return U16(offsetof(_VENDOR_INFO, wBkgGainTag)) == kVendorValidTag; }
    // Private parameter default `n` (0..2: ids 2002-2004) as stored, tag in the high half.
    uint32_t PrivateDefault(uint32_t n) const { return U32(offsetof(_VENDOR_INFO, anPrivateDefaults) + 4 * n); }
    uint32_t ExpPhaseOfs3() const { return U32(offsetof(_VENDOR_INFO, nExpPhaseOfs3)); }
    uint16_t BkgGain1() const { return U16(offsetof(_VENDOR_INFO, wBkgGain1)); }
    uint16_t BkgGain2() const { return U16(offsetof(_VENDOR_INFO, wBkgGain2)); }
    uint32_t GammaWord() const { return U32(offsetof(_VENDOR_INFO, nGammaWord)); }
    uint16_t VablAuto() const { return U16(offsetof(_VENDOR_INFO, wVablAuto)); }
};
