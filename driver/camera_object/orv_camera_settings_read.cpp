// The settings a camera runs with, read back: from the port's parameter cache
// (the new families), from the camera's flash (the oldest and the text-protocol
// families), and from the configuration blocks of the recordings in its memory.
//
// The parameter cache answers driver parameter ids; the map below says which
// record field each answer lands in, and which answers need a repair before
// they stand in a record. A field whose read fails keeps the current value.
//
// Legend: R the settings record filled; v the port value of a field with its
// repair; n the segment entries read.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "camera/acquisition_rules.h"
#include "camera/clock_steps.h"
#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/models/interface_types.h"
#include "camera/settings_read_rules.h"
#include "camera/ssd_address.h"
#include "driver/camera_object/config_block.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"

namespace {

using acquisition::IsBinaryProtocol;
using acquisition::IsTextProtocol;

// What a port value needs before it stands in its field.
enum class Repair : uint8_t {
    None,
    ZeroGives,        // 0 reads `value`
    AboveGives,       // above `limit` reads `value`
    OutsideOneGives,  // outside 1..limit reads `value`
};

struct PortValue {
    uint32_t id;     // driver parameter id of the port's cache
    uint16_t field;  // byte offset in the settings record
    Repair repair = Repair::None;
    uint32_t limit = 0;
    uint32_t value = 0;
};

// clang-format off
constexpr PortValue kPortValues[] = {
    {0, 392},
    {2, 32}, {3, 44}, {3, 876}, {4, 56}, {5, 472},
    {6, 428}, {10, 460}, {7, 464}, {52, 712},
    {8, 36}, {13, 16}, {14, 20}, {93, 808},
    {19, 468}, {20, 476}, {88, 792}, {21, 480}, {22, 484}, {23, 488}, {24, 492}, {25, 496}, {26, 500},
    {133, 956}, {134, 960, Repair::ZeroGives, 0, 1},
    {27, 504}, {28, 508}, {34, 408}, {35, 424}, {36, 412},
    {39, 456}, {42, 536}, {40, 432}, {112, 548},
    {60, 436}, {61, 512}, {62, 516}, {63, 520}, {64, 440}, {65, 524}, {66, 528}, {67, 532}, {68, 444},
    {54, 720, Repair::AboveGives, 40, 0}, {106, 888, Repair::AboveGives, 30, 0}, {94, 812, Repair::AboveGives, 7, 0},
    {55, 716}, {104, 816},
    {56, 556, Repair::AboveGives, 50, 25}, {57, 560, Repair::AboveGives, 20, 10},
    {58, 564, Repair::AboveGives, 360, 180}, {59, 568, Repair::AboveGives, 20, 10},
    {107, 892}, {120, 936, Repair::OutsideOneGives, 100, 90},
    {70, 728}, {71, 732}, {72, 736}, {73, 740}, {74, 744}, {75, 748}, {85, 784}, {86, 788},
    {77, 756}, {78, 760}, {79, 764}, {80, 768}, {81, 772}, {82, 776}, {83, 780},
    {117, 924}, {118, 928}, {132, 952},
    {43, 540}, {44, 544},
    {99, 844}, {91, 800},
};
// clang-format on

// Port values with a rule of their own.
constexpr uint32_t kPortExposure = 1;
constexpr uint32_t kPortPeriod = 17;
constexpr uint32_t kPortPeriodNs = 2023;
constexpr uint32_t kPortRoiWidth = 15;
constexpr uint32_t kPortRoiHeight = 16;
constexpr uint32_t kPortOrientation = 95;  // rotation in the low half, flip in the high half
constexpr uint32_t kPortHdZoom[] = {101, 102, 103, 114};
constexpr uint16_t kHdZoomFields[] = {860, 864, 868, 916};
constexpr uint32_t kPortPipeline = 1060;
constexpr uint32_t kPortCamRoiWidth = 1047;
constexpr uint32_t kPortCamRoiHeight = 1048;
constexpr uint32_t kPortFrames = 38;
constexpr uint32_t kPortGamma = 37;
constexpr uint32_t kPortGammaLevel = 123;
constexpr uint32_t kPortShock = 139;
constexpr uint32_t kPortLut = 97;
constexpr uint32_t kPortNoiseAuto = 33;
constexpr uint32_t kPortNoiseApsc = 45;
constexpr uint32_t kPortJitter = 135;
constexpr uint32_t kPortPllMultiplier = 1061;
constexpr uint32_t kPortPllDivider = 1062;

constexpr uint32_t kClockBaseHz = 200'000'000;  // the PLL multiplies this
constexpr uint32_t kOldExposureFirmware = 168;  // up to it the exposure carries the phase offset
constexpr uint32_t kRoundedExposureNs = 500;    // above this minimum the exposure reads in whole µs
constexpr uint32_t kSyncSwapFirstFirmware = 120, kSyncSwapLastFirmware = 128;
constexpr uint32_t kXdrPairRatio = 256;
constexpr uint32_t kOrientationLimit = 3;
constexpr uint32_t kShockTagMask = 0xFFFF0000, kShockTag = 0x55550000;
constexpr uint32_t kLutLimit = 7;
constexpr uint32_t kLutCurveFirst = 2;
constexpr uint32_t kNoiseFlagsFirmware = 129;
constexpr uint32_t kStatusRecording = 3, kStatusTriggered = 4;
constexpr uint32_t kLastRecordMarker = 0xFFFFFFFF;  // the settings writer keeps such a record as the last sent
constexpr uint32_t kSharpenLimit = 7;

// Segments of camera memory.
constexpr uint32_t kSegmentEntryBytes = 1024;
constexpr uint32_t kSegmentEntries = 64;
constexpr size_t kSegmentBlockAt = 32;        // where the block sits in an entry that starts with its header
constexpr size_t kSegmentFirstFrameWord = 8;  // entry word 2: the first frame's index
constexpr size_t kSegmentMagicSearchWords = 32;
constexpr size_t kBlockFirstFrameIdx = 172;

void Store(_CAMERA_SETTINGS& R, uint16_t field, uint32_t value) {
    StoreLE32(reinterpret_cast<uint8_t*>(&R) + field, value);
}

uint32_t Repaired(const PortValue& v, uint32_t read) {
    switch (v.repair) {
    case Repair::None: return read;
    case Repair::ZeroGives: return read == 0 ? v.value : read;
    case Repair::AboveGives: return read > v.limit ? v.value : read;
    case Repair::OutsideOneGives: return read < 1 || read > v.limit ? v.value : read;
    }
    return read;
}

}  // namespace

bool COrvCamera::SettingsFromParameterCache() const {
    const uint32_t link = m_Id.m_nInterface;
    return IsBinaryProtocol(m_Sensor.m_Traits.group) || link == kInterfaceFlashPlayer || link == kInterfaceRawPlayer;
}

QV_ERROR COrvCamera::GetSettings(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (SettingsFromParameterCache()) return GetSettingsFromCamera(record);
    if (IsTextProtocol(group)) return ReadSettingsFromFlash(record);
    if (group == ModelGroup::PciX) return ReadPCXSettingsFromFlash(record);
    *record = m_Settings.m_CamFile.Settings;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::GetSettingsFromCamera(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& R = *record;
    R = file.Settings;
    const CameraTraits& traits = m_Sensor.m_Traits;
    const bool rawPlayer = m_Id.m_nInterface == kInterfaceRawPlayer;
    // Each read is served from the port's cache; one that fails leaves the field.
    auto read = [&](uint32_t id, uint32_t& value) {
        uint32_t v = 0;
        if (m_pPort == nullptr || m_pPort->GetPortParameter(static_cast<QV_PARAM>(id), &v) != 0) return false;
        value = v;
        return true;
    };

    // A sensor variant with a clock chosen per period runs one of its clock table's entries.
    if (traits.selectableClock && file.nSensorVariant != 0 && !rawPlayer) {
        uint32_t mul = 0, div = 0;
        read(kPortPllMultiplier, mul);
        read(kPortPllDivider, div);
        for (uint32_t i = 0; i < std::size(m_Sensor.m_anClockMul) && m_Sensor.m_anClockMul[i] != 0; ++i) {
            if (m_Sensor.m_anClockMul[i] != mul || m_Sensor.m_anClockDiv[i] != div || mul == 0 || div == 0) continue;
            m_Control.m_nClockSpeedIdx = i;
            R.nClockSpeed = file.Settings.nClockSpeed = i;
            const uint32_t hz =
                static_cast<uint32_t>((uint64_t{mul} * kClockBaseHz + div / 2) / div);  // rounded to the nearest Hz
            m_Id.m_nItemClockHz = hz;
            file.nClockHz = hz;
            break;
        }
    }

    for (const PortValue& v : kPortValues) {
        uint32_t value = 0;
        if (read(v.id, value)) Store(R, v.field, Repaired(v, value));
    }

    // Exposure and period: the player keeps ns, cameras count clock steps.
    uint32_t value = 0;
    if (rawPlayer) {
        if (read(kPortExposure, value)) {
            R.nExposureNs = value;
            R.nExposureSteps = NS2StepsOptimal(file.nClockHz, file.nClockDivider, value);
        }
        if (read(kPortPeriod, value)) {
            R.nPeriodNs = value;
            R.nPeriodSteps = NS2StepsOptimal(file.nClockHz, file.nClockDivider, value);
        }
    } else {
        if (read(kPortExposure, value)) {
            if (m_Id.m_nFirmware <= kOldExposureFirmware) value -= m_Sensor.m_anExpPhaseOfs[0];
            R.nExposureSteps = value;
            uint32_t ns = Steps2NS(file.nClockHz, file.nClockDivider, value);
            if (file.nMinExposureNs > kRoundedExposureNs) ns = (ns + 500) / 1000 * 1000;
            R.nExposureNs = ns;
        }
        if (read(kPortPeriod, value)) R.nPeriodSteps = value;
        uint32_t periodNs = 0;
        read(kPortPeriodNs, periodNs);
        R.nPeriodNs = periodNs != 0 ? periodNs : Steps2NS(file.nClockHz, file.nClockDivider, R.nPeriodSteps);
    }

    // The P group's firmware 120-128 numbers sync-in modes 1 and 2, 3 and 4 the other way.
    if (traits.group == ModelGroup::P && m_Id.m_nFirmware >= kSyncSwapFirstFirmware &&
        m_Id.m_nFirmware <= kSyncSwapLastFirmware) {
        static constexpr uint32_t kSwapped[] = {0, 2, 1, 4, 3};
        if (R.nSyncInCfg >= 1 && R.nSyncInCfg <= 4) R.nSyncInCfg = kSwapped[R.nSyncInCfg];
    }
    if (R.nXdrRatio == kXdrPairRatio && R.nExpMode == kExpModeDouble) R.nExpMode = kExpModeExdr;

    if (read(kPortRoiWidth, value)) R.nRoiWidth = value != 0 ? value : R.nMaxWidth;
    if (read(kPortRoiHeight, value)) R.nRoiHeight = value != 0 ? value : R.nMaxHeight;
    if (read(kPortOrientation, value)) {
        R.nRotAngle = (value & 0xFFFF) > kOrientationLimit ? 0 : value & 0xFFFF;
        R.nFlip = (value >> 16) > kOrientationLimit ? 0 : value >> 16;
    }
    for (size_t i = 0; i < std::size(kPortHdZoom); ++i) {
        if (!traits.hdResizer)
            Store(R, kHdZoomFields[i], 0);
        else if (read(kPortHdZoom[i], value))
            Store(R, kHdZoomFields[i], value);
    }
    const CameraView view = View();
    if (DarkColumnFromPipeline(view) && read(kPortPipeline, value))
        R.bNoiseDkCol = (value & kPipeDarkColumnBit) != 0 ? 1 : 0;

    uint32_t camWidth = 0, camHeight = 0;
    read(kPortCamRoiWidth, camWidth);
    read(kPortCamRoiHeight, camHeight);
    ::FixCameraResolutionAndRecordMode(view, R, camWidth, camHeight);
    R.nImgZoom = 100;
    R.nRoiPixels = R.nRoiWidth * R.nRoiHeight;

    if (R.nSyncInDel < R.nSyncOutDel) R.nSyncOutDel -= R.nSyncInDel;

    if (read(kPortFrames, value)) R.nFrames = FramesRead(value);
    if (traits.group == ModelGroup::P && m_Id.m_bNewGen == 0)
        R.nFirstFrameIdx = static_cast<uint32_t>((uint64_t{R.nFirstFrameIdx} + 2) % (uint64_t{R.nFrames} + 1));
    if (R.nExpMode == kExpModeExdr) HalvePairRecording(R);
    file.nTriggerPos = static_cast<int32_t>(R.nFirstFrameIdx);

    uint32_t gamma = 0, level = 0;
    read(kPortGamma, gamma);
    read(kPortGammaLevel, level);
    FixGammaValues(gamma, level);
    PutGammaWords(R, gamma, level);

    if (traits.trMini && !rawPlayer) {
        R.nSharpenThr >>= kTrMiniSharpenThrShift;
        R.nSharpen /= kTrMiniSharpenDivisor;
    }
    if (R.nSharpen > kSharpenLimit) R.nSharpen = 0;

    if (R.nAeMinExp == 0) R.nAeMinExp = file.nMinExposureSteps;
    const uint32_t maxExposure = ::ComputeMaxExposure(view, R);
    if (R.nAeMaxExp == 0 || R.nAeMaxExp < R.nAeMinExp || R.nAeMaxExp > maxExposure) R.nAeMaxExp = maxExposure;
    m_Control.m_bAeChanged = 1;

    if (AddressesRecorderDisk(R.nProp)) ConvertSSDAddress(R.nStartAddrLo, R.nStartAddrHi, 0);

    if (traits.trMini) {
        if (read(kPortShock, value)) R.nShock = (value & kShockTagMask) != kShockTag ? kShockTag : value;
    } else {
        ApplyCiThreshold(R);
    }
    if (read(kPortLut, value)) {
        R.nLut = value >= kLutLimit ? 0 : value;
        if (R.nLut >= kLutCurveFirst) CreateLookupTable(&R);
    }
    R.nFrameSize = ::ComputeFrameSize(view, R, 0);
    if (m_Id.m_nFirmware > kNoiseFlagsFirmware) {
        if (read(kPortNoiseAuto, value)) {
            R.bNoiseAuto = value;
            if (value != 0) R.bNoiseRed = 0;
        }
        if (read(kPortNoiseApsc, value)) {
            R.bNoiseApsc = value;
            if (value != 0) R.bNoiseSens = 0;
        }
    }
    if (read(kPortJitter, value))
        R.nIrigGpsJitter = value == 0 ? m_Settings.m_DefSettings.nIrigGpsJitter : value == 1 ? 0 : value;
    R.nValidated = SETTINGS_VALIDATED;

    // While the camera records, the plug-in's settings writer takes this record
    // as the last one sent, so that the next write sends only what differs.
    if (m_pPort != nullptr) {
        const PortLock lock(m_pPort);
        uint32_t status = 0;
        if (lock.Held() && m_pPort->GetStatus(0, &status) == 0) {
            const uint32_t state = status >> 16;
            if (state == kStatusRecording || state == kStatusTriggered) {
                _CAMERA_SETTINGS last = R;
                last.nSize = kLastRecordMarker;
                Write(&last, sizeof last);
            }
        }
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::GetSettingsArrayFromCamera(_CAMERA_SETTINGS* array, uint32_t* count) {
    if (count == nullptr) return QV_ERR_BAD_PARAMETER;
    if (array == nullptr) *count = 0;
    // The scratch holds 64 entries; neither the camera nor the caller gets more.
    uint32_t n = std::min(*count, kSegmentEntries);
    const auto scratch = std::make_unique<std::array<uint8_t, kSegmentEntryBytes * kSegmentEntries>>();
    scratch->fill(0);
    {
        const PortLock lock(m_pPort);
        if (!lock.Held() || m_pPort->ReadRecordedSegments(scratch->data(), &n) != 0) n = 0;
    }
    n = std::min({n, *count, kSegmentEntries});
    const CameraView view = View();
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* entry = scratch->data() + size_t{i} * kSegmentEntryBytes;
        const std::span<uint8_t> bytes(entry, kSegmentEntryBytes);
        uint8_t* block = nullptr;
        if (config_block::HasMagic(bytes.subspan(kSegmentBlockAt))) {
            block = entry + kSegmentBlockAt;
            StoreLE32(block + kBlockFirstFrameIdx, LoadLE32(entry + kSegmentFirstFrameWord));
        } else {
            for (size_t w = 0; w < kSegmentMagicSearchWords && block == nullptr; ++w)
                if (config_block::HasMagic(bytes.subspan(4 * w))) block = entry + 4 * w;
        }
        if (block == nullptr) {
            n = 0;
            break;
        }
        // A block near the entry's end reads zeros past it.
        std::array<uint8_t, config_block::kBytes> copy{};
        std::memcpy(copy.data(), block, std::min<size_t>(config_block::kBytes, entry + kSegmentEntryBytes - block));
        array[i] = ::ConvertConfigStruct(view, copy);
        array[i].nRecSource = 0;
    }
    *count = n;
    return QV_ERR_NONE;
}
