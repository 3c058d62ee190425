// What the network transports compute for an enumeration record besides what
// the camera reports as it is: the model code and sub-model of a reported camera
// type (whose rows live with the model table), and the usable size of the
// recorder disk. Pure functions.
#pragma once

#include <cstdint>

#include "camera/models/reported_types.h"

namespace qvport {

using ::ModelAndSubModel;
using ::NormaliseCameraType;
using ::TypeRows;

// The part of the recorder disk that recordings may use.
enum class DiskReserve : uint8_t {
    None,
    TrMini,  // the TR-M cameras keep a reserved area
    Large,   // cameras whose firmware block names variant 7 keep a larger one
};

// The usable bytes of a recorder disk that reports `blocks` blocks of 512 bytes.
uint64_t RecorderDiskBytes(uint32_t blocks, DiskReserve reserve);

}  // namespace qvport
