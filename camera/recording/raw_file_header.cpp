/*
 * Lays out a recording's header in a caller's fixed 4096-byte block: it zeroes the block, then
 * copies the identification texts and camera parts to their format offsets, with the numbers it
 * adds itself stored little-endian.
 */
#include "camera/recording/raw_file_header.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr char kRawMagic[] = "ORV-RAW";        // with its NUL: 8 bytes
constexpr char kRawVersionText[] = "1.00.07";  // with its NUL: 8 bytes
constexpr size_t kEnumItemBytes = sizeof(_QV_ENUMITEM);
// Each text fills its 8-byte field exactly, NUL included.
static_assert(sizeof kRawMagic == 8 && sizeof kRawVersionText == 8);
static_assert(kEnumItemBytes == 356);

}  // namespace

void BuildRawFileHeader(const RawHeaderParts& parts, std::span<uint8_t, kRawHeaderBytes> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    std::memcpy(&out[kRawHeaderMagic], kRawMagic, sizeof kRawMagic);
    std::memcpy(&out[kRawHeaderVersion], kRawVersionText, sizeof kRawVersionText);
    StoreLE32(&out[kRawHeaderSize], static_cast<uint32_t>(kRawHeaderBytes));
    // A longer item is cut to 356 bytes; a shorter one leaves zeros behind it.
    std::memcpy(&out[kRawHeaderEnumItem], parts.enumItem.data(), std::min(parts.enumItem.size(), kEnumItemBytes));
    std::memcpy(&out[kRawHeaderCameraFile], &parts.cameraFile, sizeof(_CAMERA_FILE));
    std::memcpy(&out[kRawHeaderSensorRegs], parts.sensorRegs.data(), kSensorRegBytes);
    StoreLE64(&out[kRawHeaderDataStart], kRawHeaderBytes);
    std::memcpy(&out[kRawHeaderFwInfo], parts.fwInfo.data(), kFwInfoBytes);
}
