// Who a camera is: its identity record, sensor type, Bayer phase and capability
// word, computed from what the camera reports. Pure functions; the port object
// wraps them where a camera must be asked first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixform.h"  // the BAYER_* phase codes of the enumeration record
#include "QvPort.h"
#include "QvTypes.h"
#include "camera/firmware_info.h"

namespace qvport {

// Bits of the capability word (enumeration record word at byte 76).
enum : uint32_t {
    CAPS_PS_PLAIN = 0x1,
    CAPS_PS_VENDOR_BIT0 = 0x2,
    CAPS_PS_VENDOR_BIT1 = 0x4,
    CAPS_PW = 0x8,
    CAPS_FW18_BIT8 = 0x10,
    CAPS_FW17_BIT3 = 0x20,
    CAPS_FW19_BIT11 = 0x40,
    CAPS_FW15_BIT8 = 0x80,
    CAPS_FW16_BIT6 = 0x100,
    CAPS_F = 0x200,
    CAPS_PIV = 0x400,
    CAPS_Z = 0x800,
    CAPS_FW15_BIT7_10 = 0x1000,
    CAPS_PS_VENDOR_BIT2 = 0x2000,
    CAPS_E = 0x4000,
    CAPS_FW15_BIT11 = 0x8000,
    CAPS_FW18_BIT20 = 0x10000,
    CAPS_Z_HIGH = 0x20000,
    CAPS_Z_SENSOR = 0x40000,
    CAPS_FW15_BIT12_13 = 0x80000,
    CAPS_FW15_BIT9 = 0x100000,
    CAPS_TRMH = 0x200000,
};

uint32_t DetectSensorModel(uint32_t model, uint32_t subModel, uint32_t variant);
uint32_t DetectBayerPattern(uint32_t model, uint32_t subModel, uint32_t firmware);

// The capability word from the firmware block (its product code and feature
// bits), the identity record's vendor word, the PIV flag, and the record's sensor
// type and sub-model.
uint32_t ComputeCapabilities(const FwInfoView& fw, uint32_t vendorWord, uint32_t pivFlag, uint32_t sensorType,
                             uint32_t subModel);

// The fields of the 512-byte identity record that the ports read.
inline constexpr size_t kVendorInfoBytes = sizeof(_VENDOR_INFO);

struct VendorIdentity {
    uint32_t serialNo;
    uint8_t color;
    uint16_t hwRevision;
    uint16_t modelNumber;  // the camera's model number; the model code is one more on P and J cameras
    uint16_t memConfig;
    uint16_t clock10kHz;
    uint16_t minTime100ns;
    uint8_t irig;
    uint8_t hasFlash;
    uint8_t plus;
    uint16_t firmware;
    uint16_t hwVersion;
    uint32_t macLow;
    uint32_t macHigh;
    uint16_t expMode2;
    uint16_t noCompression;
    uint16_t subModel;
    uint16_t vendorWord;
};

// True when the text from byte 2 is "VINF" (any case). Fewer than 6 bytes: false.
bool IsVendorInfoTagValid(const uint8_t* record, size_t size);
// Decodes a delivered record of at least 512 bytes; false (nothing written) when
// it is shorter or its tag is wrong.
bool DecodeVendorIdentity(const uint8_t* record, size_t size, VendorIdentity* out);
// The identity words of an enumeration record that come from the identity record
// alone: state 356, closed, model code (model number + 1), colour, serial, memory
// configuration (2 for 0), firmware, hardware revision and version, IRIG, long
// serial, clock, sub-model (0 up to firmware 105), exposure mode 2, shortest time
// (1000 ns for 0), plus mode, flash, camera MAC.
void ApplyVendorIdentity(const VendorIdentity& id, _QV_ENUMITEM* item);
void ApplyVendorIdentity(const VendorIdentity& id, _QV_ENUMITEMEX* item);

// Camera MAC text "XX-XX-XX-XX-XX-XX" to its number: six hexadecimal pairs at
// character positions 0, 3, ... 15, the separators not examined, letters in any
// case. A text shorter than 17 characters leaves both outputs unchanged and
// gives false.
bool MacTextToNumber(const char* text, uint32_t* low, uint32_t* high);

// Dotted IPv4 text, optionally in square brackets, to a number with the first
// octet in the top byte: up to three characters per group read as decimal, the
// lowest byte kept; a group without digits repeats the previous group's value.
// The text's end stops the conversion; missing groups repeat as above.
uint32_t IpTextToNumber(const char* text);

}  // namespace qvport
