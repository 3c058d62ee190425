// What the network transports compute for an enumeration record besides what
// the camera reports as it is: the model code and sub-model of a reported camera
// type, and the usable size of the recorder disk. Pure functions.
#pragma once

#include <cstdint>

namespace qvport {

// Who normalises a reported type: discovery (from its reply), or a transport
// from the identity record. Each applies its own rows of the table.
enum class TypeRows : uint8_t { Discovery, PTransport, JTransport };

struct ModelAndSubModel {
    uint32_t model;
    uint32_t subModel;
    friend constexpr bool operator==(const ModelAndSubModel&, const ModelAndSubModel&) = default;
};

// The model code and sub-model of a camera that reports type `type` and sub-model
// `subModel`; a pair no row matches stays as it is. `newGen` (the extended
// feature set) and `clockHz` (the sensor master clock) matter to one row only.
ModelAndSubModel NormaliseCameraType(uint32_t type, uint32_t subModel, TypeRows rows, bool newGen, uint32_t clockHz);

// The part of the recorder disk that recordings may use.
enum class DiskReserve : uint8_t {
    None,
    TrMini,  // the TR-M cameras keep a reserved area
    Large,   // cameras whose firmware block names variant 7 keep a larger one
};

// The usable bytes of a recorder disk that reports `blocks` blocks of 512 bytes.
uint64_t RecorderDiskBytes(uint32_t blocks, DiskReserve reserve);

}  // namespace qvport
