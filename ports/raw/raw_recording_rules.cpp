/*
 * Header text, stored flags and a model number go in; versions, sizes and yes/no answers come out,
 * and no state is kept between calls. RepairDisplacedWords and BuildPlayerFwInfo edit the caller's
 * memory in place, while the others only compute. What depends on the camera is read from its
 * ModelRowOf row.
 */
#include "ports/raw/raw_recording_rules.h"

#include <cstddef>
#include <cstring>

#include "camera/firmware_info.h"
#include "camera/models/model_table.h"
#include "camera/recording/raw_file_header.h"
#include "platform/byte_order.h"

namespace {

constexpr int kDigitBase = 10;
constexpr int kTwoZeroDigits = 10 * '0' + '0';  // 528: the value of "00" read digit by digit

// The repair: the 37 words from 784 to 928 turn down by two.
constexpr size_t kDisplacedFirst = offsetof(_QV_SETTINGS, nProp);     // 784
constexpr size_t kDisplacedLast = offsetof(_QV_SETTINGS, nAeMaxExp);  // 928
constexpr size_t kDisplacement = 2 * sizeof(uint32_t);
static_assert(kDisplacedFirst == 784 && kDisplacedLast == 928);

constexpr uint32_t kInfo22NewFamilies = 128;
constexpr uint32_t kInfo22Others = 256;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMemoryNone = 16 * kGiB;
constexpr uint64_t kMemoryLeast = kGiB;
constexpr uint64_t kMemoryMost = 64 * kGiB;

}  // namespace

uint32_t RawFormatVersion(const uint8_t* header) {
    const uint8_t major = header[kRawVersionMajor];
    const int middle = kDigitBase * header[kRawVersionMiddle] + header[kRawVersionMiddle + 1] - kTwoZeroDigits;
    // "1.00.04" gives 10 * 48 + 52 - 528 = 4. Zero bytes give -528, which the sign test below
    // turns into the unknown version.
    const int last = kDigitBase * header[kRawVersionLast] + header[kRawVersionLast + 1] - kTwoZeroDigits;
    if (major >= '1' && major <= '9' && middle >= 0 && last >= 0) return static_cast<uint32_t>(last);
    return kRawVersionUnknown;
}

void RepairDisplacedWords(_CAMERA_FILE& file) {
    auto* settings = reinterpret_cast<uint8_t*>(&file.Settings);
    // Without the marker at 928 nothing moves. After a repair 928 holds the word that was at 788,
    // so a second call does nothing unless that word equals the marker.
    if (LoadLE32(settings + kDisplacedLast) != SETTINGS_VALIDATED) return;
    uint8_t first[kDisplacement];
    memcpy(first, settings + kDisplacedFirst, kDisplacement);
    // 140 bytes, 35 words, slide down over the two saved ones. The ranges overlap, hence memmove.
    memmove(settings + kDisplacedFirst, settings + kDisplacedFirst + kDisplacement,
            kDisplacedLast + sizeof(uint32_t) - kDisplacedFirst - kDisplacement);
    memcpy(settings + kDisplacedLast + sizeof(uint32_t) - kDisplacement, first, kDisplacement);
}

void BuildPlayerFwInfo(uint8_t* block, const _CAMERA_FILE& file, uint32_t model) {
    // The 1024-column mode bit of a 1024 x 1024 sensor only stands when the
    // recording was made in that mode.
    if (ModelRowOf(model).frame == FrameFamily::J4 && file.bSuper1024 == 0) FwInfoPut(block, kFwSuper1024, 0);
    FwInfoPut(block, kFwPresent, kFwInfoBytes);
    if (file.bSuper1024 != 0) FwInfoPut(block, kFwSuper1024, 1);
    // A zero flag leaves the bit as the block held it, so the block must be filled before the
    // call.
    if (file.bFwFeature3 != 0) FwInfoPut(block, kFwSevenSlotLiveBuffer, 1);
    if (file.bFwPipe12 != 0) FwInfoPut(block, kFwMergesExposureMode2, 1);
    if (file.bFwXdrMerge != 0) FwInfoPut(block, kFwMergesExposureMode3, 1);
    FwInfoPut(block, kFwPlayerMark, kFwPlayerMarkValue);
    FwInfoPut(block, kFwRecordingClockHz, file.nClockHz);
}

uint64_t RawMemorySize(uint64_t stored) {
    if (stored == 0) return kMemoryNone;
    // The result is strictly above the stored size: 1 GiB gives 2 GiB and 5 GiB gives 8 GiB. The
    // upper bound ends the doubling, so 64 GiB or more gives 64 GiB.
    uint64_t size = kMemoryLeast;
    while (size <= stored && size < kMemoryMost) size <<= 1;
    return size;
}

uint32_t RawInfoWord22(uint32_t model) {
    switch (ModelRowOf(model).group) {
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z: return kInfo22NewFamilies;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::KF:
    case ModelGroup::BN:
    case ModelGroup::PciX: break;
    }
    return kInfo22Others;
}

bool HasLengthPrefixedFrames(uint32_t model, uint32_t newGeneration) {
    return ModelRowOf(model).group == ModelGroup::P && newGeneration == 0;
}

bool HasTemporalFilter(uint32_t model, const uint8_t* fwInfoBlock) {
    const ModelRow& row = ModelRowOf(model);
    if (!row.trMini) return false;
    // The firmware block is looked at only for the variant model's row.
    return !(row.trmhVariant && FwInfoView(fwInfoBlock).ProductIs("TRMH"));
}
