// The recording's stored settings as camera parameters, and the playback
// settings an application may change on a recording: taken by WriteData2 and
// SendParameter, written back into the recording's header by Close.
#include <cstddef>
#include <cstring>

#include "platform/byte_order.h"
#include "ports/raw/raw_port.h"

namespace {

// The settings record opens the camera file: a settings offset is a camera-file
// offset too.
static_assert(offsetof(_CAMERA_FILE, Settings) == 0);

// Where the answer to a camera parameter comes from.
enum class Source : uint8_t {
    Word,        // the stored camera-file word at the offset
    Zero,        // 0
    One,         // 1 (the clock multiplier and divider of a recording)
    HdmiBelow2,  // the word when below 2, else 0
    FlipRotate,  // low half of the flip word << 16 | low half of the rotation word
};

struct CameraParameterRow {
    int id;
    Source source;
    size_t offset;
};

#define WORD(id, field) \
    { id, Source::Word, offsetof(_QV_SETTINGS, field) }
#define FILE_WORD(id, field) \
    { id, Source::Word, offsetof(_CAMERA_FILE, field) }
// clang-format off
constexpr CameraParameterRow kCameraParameters[] = {
    WORD(0, nGain), WORD(1, nExposureNs), WORD(2, nImgFormat), WORD(3, nPixDepth), WORD(4, nPixGain),
    WORD(5, nRecMode), WORD(6, nExpMode), WORD(7, nSyncInCfg),
    WORD(8, nSyncInDeb), WORD(9, nSyncInDel), WORD(10, nTrigInCfg), WORD(11, nTrigInDeb), WORD(12, nTrigInDel),
    WORD(13, nSyncOutCfg), WORD(14, nSyncOutWid), WORD(15, nSyncOutDel),
    {16, Source::HdmiBelow2, offsetof(_QV_SETTINGS, nHdmiMode)},
    WORD(17, nMaxWidth), WORD(18, nMaxHeight),
    WORD(19, nRoiX), WORD(20, nRoiY), WORD(21, nRoiWidth), WORD(22, nRoiHeight),
    WORD(23, nPeriodNs), WORD(25, bIrig), WORD(27, bPlus),
    {26, Source::Zero, 0}, {49, Source::Zero, 0}, {50, Source::Zero, 0}, {52, Source::Zero, 0},
    {53, Source::Zero, 0}, {55, Source::Zero, 0},
    WORD(28, nFrames), WORD(29, nPreTrig), WORD(30, nBrocLen), WORD(31, nPrevMode),
    WORD(32, nWb11), WORD(33, nWb12), WORD(34, nWb13), WORD(35, nWb21), WORD(36, nWb22), WORD(37, nWb23),
    WORD(38, nWb31), WORD(39, nWb32), WORD(40, nWb33),
    WORD(41, nHdmiMode),
    WORD(42, nFirstFrameIdx), WORD(43, nBinning), WORD(44, nStartAddrLo), WORD(45, nStartAddrHi),
    WORD(46, nBrocTotLen), WORD(48, nCmpRatio),
    WORD(56, wGamma), WORD(57, nDynamicNr), WORD(58, nSharpen),
    WORD(59, nBrightness), WORD(60, nContrast), WORD(61, nHue), WORD(62, nSaturation),
    WORD(63, nPipeFlags),
    WORD(64, nMtCfg), WORD(65, nMtThreshold), WORD(66, nMtRoiX), WORD(67, nMtRoiY), WORD(68, nMtRoiWidth),
    WORD(69, nMtRoiHeight), WORD(70, nDgrSize),
    WORD(71, nProp),
    WORD(72, nAeEnable), WORD(73, nAeRoiX), WORD(74, nAeRoiY), WORD(75, nAeRoiWidth), WORD(76, nAeRoiHeight),
    WORD(77, nAeReference), WORD(81, nAeSpeed),
    WORD(82, nSyncOutAlign), WORD(83, nMarkerCfg),
    {84, Source::One, 0}, {85, Source::One, 0},
    WORD(86, nHdRoi), WORD(87, nHdmiOverlay),
    WORD(90, nHdZoom), WORD(91, nHdZoomX), WORD(92, nHdZoomY), WORD(93, nPipeFlags2),
    WORD(97, nGaussFlt), WORD(98, nSharpenThr),
    WORD(102, nDynamicNr2),
    FILE_WORD(106, nBrocSectSteps),
    WORD(108, nHdZoom2R), WORD(109, nCiThr),
    {111, Source::FlipRotate, 0},
    WORD(112, nLut), WORD(113, wGammaLevel),
    FILE_WORD(500, nSyncCount),
    {501, Source::Word, offsetof(_CAMERA_FILE, abRawParams)},
    {502, Source::Word, offsetof(_CAMERA_FILE, abRawParams) + 4},
    {503, Source::Word, offsetof(_CAMERA_FILE, abRawParams) + 8},
    FILE_WORD(504, nRawMinIndex),
};
// clang-format on
#undef WORD
#undef FILE_WORD

// The knee words of the recording's tone curve, camera parameters 501 to 503.
constexpr int kFirstKneeParameter = 501;
constexpr size_t kKneeWordsOffset = offsetof(_CAMERA_FILE, abRawParams);
constexpr int kKneeWordCount = 3;
constexpr uint32_t kHdmiModes = 2;
constexpr int kHalfShift = 16;
constexpr uint32_t kLowHalf = 0xFFFF;

// The playback settings, in the order WriteData2 takes them. All but the
// dynamic noise reduction level are written back at Close.
constexpr size_t kPlaybackFields[] = {
    offsetof(_QV_SETTINGS, nGaussFlt),   offsetof(_QV_SETTINGS, nSharpenThr), offsetof(_QV_SETTINGS, nSharpen),
    offsetof(_QV_SETTINGS, nBrightness), offsetof(_QV_SETTINGS, nContrast),   offsetof(_QV_SETTINGS, nHue),
    offsetof(_QV_SETTINGS, nSaturation), offsetof(_QV_SETTINGS, wGamma),      offsetof(_QV_SETTINGS, wGammaLevel),
    offsetof(_QV_SETTINGS, nWb11),       offsetof(_QV_SETTINGS, nWb22),       offsetof(_QV_SETTINGS, nWb33),
    offsetof(_QV_SETTINGS, nCiThr),      offsetof(_QV_SETTINGS, nPreTrig),    offsetof(_QV_SETTINGS, nLut),
    offsetof(_QV_SETTINGS, nDynamicNr),
};
constexpr size_t kNotWrittenBack = offsetof(_QV_SETTINGS, nDynamicNr);

}  // namespace

uint32_t CRawPort::CameraWord(size_t offset) const {
    return LoadLE32(reinterpret_cast<const uint8_t*>(&m_Cam.m_RawCamFile) + offset);
}

void CRawPort::SetCameraWord(size_t offset, uint32_t value) {
    StoreLE32(reinterpret_cast<uint8_t*>(&m_Cam.m_RawCamFile) + offset, value);
}

bool CRawPort::GetParameter(int id, int& value) {
    for (const CameraParameterRow& row : kCameraParameters) {
        if (row.id != id) continue;
        uint32_t answer = 0;
        switch (row.source) {
        case Source::Word: answer = CameraWord(row.offset); break;
        case Source::Zero: answer = 0; break;
        case Source::One: answer = 1; break;
        case Source::HdmiBelow2: answer = CameraWord(row.offset) < kHdmiModes ? CameraWord(row.offset) : 0; break;
        case Source::FlipRotate:
            answer = (CameraWord(offsetof(_QV_SETTINGS, nFlip)) & kLowHalf) << kHalfShift |
                     (CameraWord(offsetof(_QV_SETTINGS, nRotAngle)) & kLowHalf);
            break;
        }
        value = static_cast<int>(answer);
        return true;
    }
    return false;
}

bool CRawPort::WriteData2(void* settings, uint32_t length) {
    if (length != sizeof(_QV_SETTINGS) || settings == nullptr) return true;
    const auto* given = static_cast<const uint8_t*>(settings);
    for (size_t offset : kPlaybackFields) {
        const uint32_t value = LoadLE32(given + offset);
        if (value == CameraWord(offset)) continue;
        SetCameraWord(offset, value);
        m_bDirty = 1;
    }
    return true;
}

bool CRawPort::SendParameter(uint32_t id, uint32_t value) {
    const auto knee = static_cast<int64_t>(id) - kFirstKneeParameter;
    if (knee < 0 || knee >= kKneeWordCount) return true;  // accepted, and nothing to play back
    const size_t offset = kKneeWordsOffset + static_cast<size_t>(knee) * sizeof(uint32_t);
    if (CameraWord(offset) != value) {
        SetCameraWord(offset, value);
        m_bDirty = 1;
    }
    return true;
}

void CRawPort::StorePlaybackFields(uint8_t* header) const {
    for (size_t offset : kPlaybackFields)
        if (offset != kNotWrittenBack) StoreLE32(header + RawHeaderCameraFileWord(offset), CameraWord(offset));
    for (int k = 0; k < kKneeWordCount; ++k) {
        const size_t offset = kKneeWordsOffset + static_cast<size_t>(k) * sizeof(uint32_t);
        StoreLE32(header + RawHeaderCameraFileWord(offset), CameraWord(offset));
    }
}
