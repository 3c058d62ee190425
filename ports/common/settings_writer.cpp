// The differential settings writer of the binary-protocol cameras: the driver
// hands over the whole settings record, and only what differs from the record
// last written goes to the camera, as Set Parameter commands in a fixed order,
// with groups that only some models receive. A failed send of a parameter the
// camera needs before the next ends the write; the record last written is then
// left as it was, so the next write sends again whatever differs.
//
// Legend: S, C a word of the caller's record and of the record last written
// (m_s, m_c their bytes); b the binning word.
#include <cstddef>
#include <cstring>

#include "camera/camera_file.h"
#include "camera/models/model_traits.h"
#include "platform/byte_order.h"
#include "ports/common/cam_port.h"
#include "ports/common/pipeline_words.h"

using namespace qvport;

namespace {

#define QV_WORD(field) offsetof(_QV_SETTINGS, field)

// A record with this size word only tells the port what the camera holds.
constexpr uint32_t kPrimingRecord = 0xFFFFFFFFu;
constexpr uint32_t kRecordBytes = sizeof(_QV_SETTINGS);

// What a failed send of a step does to the write.
enum class OnFail : uint8_t { Stop, GoOn };

// A parameter sent when its word changed.
struct ChangedWord {
    uint32_t parameter;
    size_t word;
};

// Camera parameters of the steps that are more than one changed word.
constexpr uint32_t kParamNetPerform = 26;
constexpr uint32_t kParamExpMode = 6, kParamXdrRatio = 54;
constexpr uint32_t kParamSyncOutDelay = 15;  // sync-out delay plus sync-in delay
constexpr uint32_t kParamIrigJitter = 116;
constexpr uint32_t kParamRoiX = 19, kParamRoiY = 20, kParamRoiWidth = 21, kParamRoiHeight = 22, kParamBinning = 43;
constexpr uint32_t kParamCamRoiWidth = 88, kParamCamRoiHeight = 89;
constexpr uint32_t kParamSharpen = 58, kParamSharpenThr = 98;
constexpr uint32_t kParamMotionX = 66, kParamMotionY = 67, kParamMotionWidth = 68, kParamMotionHeight = 69;
constexpr uint32_t kParamMotionThreshold = 65;
constexpr uint32_t kParamAeStart = 99;
constexpr uint32_t kParamStartLow = 44, kParamStartHigh = 45;
constexpr uint32_t kParamOutWindow = 104, kParamOutWindow2 = 110, kParamOutMargins = 118;
constexpr uint32_t kParamJpeg = 103, kParamJpegQuality = 126, kParamShock = 141;
constexpr uint32_t kParamOrientation = 111;
constexpr uint32_t kParamPipe = 63, kParamPipe2 = 93;
constexpr uint32_t kParamPeriodNs = 117;
constexpr uint32_t kParamExposure = 1, kParamPeriod = 23;

// Exposure mode 3 runs the camera's exposure pairs at a fixed ratio.
constexpr uint32_t kPairsExpMode = 1, kPairsRatio = 256;
constexpr uint32_t kIrigJitterNone = 1;  // sent for a jitter of 0

// Registers of the sharpening filter (not on the mini-resizer cameras).
constexpr uint32_t kRegSharpen = 0x2F0, kRegSharpenThr = 0x2EC;
constexpr uint32_t kSharpenThrScale = 8;

constexpr uint32_t kAeFirmware = 124;  // firmware from which the camera runs auto-exposure
constexpr uint32_t kAeStartOn = 0, kAeStartOff = 1;
constexpr uint32_t kHalfShift = 16;  // two 16-bit values in one parameter

// clang-format off
// Steps 2 to 8: transfer, gain, format and recording mode.
constexpr ChangedWord kFormatWords[] = {
    {70, QV_WORD(nDgrSize)}, {0, QV_WORD(nGain)}, {2, QV_WORD(nImgFormat)}, {3, QV_WORD(nPixDepth)},
    {96, QV_WORD(nPixDepthCopy)}, {4, QV_WORD(nPixGain)}, {5, QV_WORD(nRecMode)},
};
constexpr ChangedWord kSyncInWords[] = {{7, QV_WORD(nSyncInCfg)}, {8, QV_WORD(nSyncInDeb)}, {9, QV_WORD(nSyncInDel)}};
constexpr ChangedWord kSyncInExtraWords[] = {{135, QV_WORD(nSyncInJitter)}, {136, QV_WORD(nSyncInDiv)}};
constexpr ChangedWord kTriggerWords[] = {
    {10, QV_WORD(nTrigInCfg)}, {11, QV_WORD(nTrigInDeb)}, {12, QV_WORD(nTrigInDel)},
    {13, QV_WORD(nSyncOutCfg)}, {82, QV_WORD(nSyncOutAlign)}, {14, QV_WORD(nSyncOutWid)},
};
constexpr ChangedWord kIrigWord[] = {{25, QV_WORD(bIrig)}};
constexpr ChangedWord kVideoWords[] = {{16, QV_WORD(nHdmiMode)}, {41, QV_WORD(nVideoMode)}};
constexpr ChangedWord kOverlayWord[] = {{87, QV_WORD(nHdmiOverlay)}};
constexpr ChangedWord kWriteBlockWord[] = {{78, QV_WORD(nPropWrBlk)}};
constexpr ChangedWord kDiskModeWord[] = {{71, QV_WORD(nProp)}};
constexpr ChangedWord kPreviewWord[] = {{31, QV_WORD(nPrevMode)}};
constexpr ChangedWord kCompressionWords[] = {{48, QV_WORD(nCmpRatio)}, {51, QV_WORD(nCmpValue)}};
// Step 32: recording, the colour matrix row by row, and the image adjustments.
constexpr ChangedWord kRecordingAndColourWords[] = {
    {27, QV_WORD(bPlus)}, {28, QV_WORD(nFrames)}, {29, QV_WORD(nPreTrig)}, {30, QV_WORD(nBrocLen)},
    {46, QV_WORD(nBrocTotLen)}, {83, QV_WORD(nMarkerCfg)},
    {32, QV_WORD(nWb11)}, {33, QV_WORD(nWb12)}, {34, QV_WORD(nWb13)},
    {35, QV_WORD(nWb21)}, {36, QV_WORD(nWb22)}, {37, QV_WORD(nWb23)},
    {38, QV_WORD(nWb31)}, {39, QV_WORD(nWb32)}, {40, QV_WORD(nWb33)},
    {57, QV_WORD(nDynamicNr)}, {102, QV_WORD(nDynamicNr2)}, {97, QV_WORD(nGaussFlt)}, {56, QV_WORD(wGamma)},
    {113, QV_WORD(wGammaLevel)}, {59, QV_WORD(nBrightness)}, {60, QV_WORD(nContrast)}, {61, QV_WORD(nHue)},
    {62, QV_WORD(nSaturation)},
};
constexpr ChangedWord kMotionModeWord[] = {{64, QV_WORD(nMtCfg)}};
constexpr ChangedWord kAeWords[] = {
    {72, QV_WORD(nAeEnable)}, {77, QV_WORD(nAeReference)}, {81, QV_WORD(nAeSpeed)}, {73, QV_WORD(nAeRoiX)},
    {74, QV_WORD(nAeRoiY)}, {75, QV_WORD(nAeRoiWidth)}, {76, QV_WORD(nAeRoiHeight)}, {114, QV_WORD(nAeMinExp)},
    {115, QV_WORD(nAeMaxExp)},
};
constexpr ChangedWord kHdRoiWord[] = {{86, QV_WORD(nHdRoi)}};
constexpr ChangedWord kHdZoomWords[] = {
    {90, QV_WORD(nHdZoom)}, {91, QV_WORD(nHdZoomX)}, {92, QV_WORD(nHdZoomY)}, {108, QV_WORD(nHdZoom2R)},
};
constexpr ChangedWord kNoiseOptionWords[] = {{100, QV_WORD(bNoiseAuto)}, {101, QV_WORD(bNoiseApsc)}, {109, QV_WORD(nCiThr)}};
constexpr ChangedWord kLutModeWord[] = {{112, QV_WORD(nLut)}};
// clang-format on

// One write: the caller's record S and the record last written C.
class CSettingsWrite {
public:
    CSettingsWrite(CCamPort& port, uint8_t* s) : m_port(port), m_s(s), m_c(port.m_Sent.m_abLastSettings) {}

    uint32_t S(size_t word) const { return LoadLE32(m_s + word); }
    uint32_t C(size_t word) const { return LoadLE32(m_c + word); }
    bool Changed(size_t word) const { return S(word) != C(word); }
    bool AnyChanged(std::initializer_list<size_t> words) const {
        for (size_t word : words)
            if (Changed(word)) return true;
        return false;
    }

    // Each word sent when it changed. Stop: the first failure ends the steps
    // with false; go on: failures are ignored.
    template <size_t N>
    bool Words(const ChangedWord (&words)[N], OnFail fail = OnFail::Stop) {
        for (const ChangedWord& w : words)
            if (!m_port.CheckAndSendParameter(w.parameter, S(w.word), C(w.word)) && fail == OnFail::Stop) return false;
        return true;
    }
    bool Value(uint32_t parameter, uint32_t value, uint32_t cached) {
        return m_port.CheckAndSendParameter(parameter, value, cached);
    }
    bool Always(uint32_t parameter, uint32_t value) { return m_port.SendParameterEx(parameter, value); }

    bool Parameters();

private:
    bool ExposureMode();
    bool Roi();
    bool Sharpening();
    bool MotionTrigger();
    void AutoExposure();
    bool OutputWindow();
    bool PipelineFlags();
    bool ExposureAndPeriod();

    CCamPort& m_port;
    uint8_t* m_s;
    const uint8_t* m_c;
};

bool CSettingsWrite::ExposureMode() {
    if (!AnyChanged({QV_WORD(nExpMode), QV_WORD(nXdrRatio)})) return true;
    if (S(QV_WORD(nExpMode)) == kExpModeExdr)
        return Always(kParamExpMode, kPairsExpMode) && Always(kParamXdrRatio, kPairsRatio);
    return Always(kParamExpMode, S(QV_WORD(nExpMode))) && Always(kParamXdrRatio, S(QV_WORD(nXdrRatio)));
}

bool CSettingsWrite::Roi() {
    if (!AnyChanged({QV_WORD(nRoiX), QV_WORD(nRoiY), QV_WORD(nRoiWidth), QV_WORD(nRoiHeight), QV_WORD(nBinning)}))
        return true;
    // The camera takes the ROI in sensor pixels: the output ROI times the binning factor.
    const uint32_t b = S(QV_WORD(nBinning));
    return Always(kParamRoiX, (b + 1) * S(QV_WORD(nRoiX))) && Always(kParamRoiY, (b + 1) * S(QV_WORD(nRoiY))) &&
           Always(kParamRoiWidth, (b + 1) * S(QV_WORD(nRoiWidth))) &&
           Always(kParamRoiHeight, (b + 1) * S(QV_WORD(nRoiHeight))) && Always(kParamBinning, b);
}

bool CSettingsWrite::Sharpening() {
    const bool trMini = ModelRowOf(m_port.m_Id.m_nModel).trMini;
    if (Changed(QV_WORD(nSharpen))) {
        if (!Always(kParamSharpen, S(QV_WORD(nSharpen)))) return false;
        if (!trMini) m_port.WriteLongRegister(kRegSharpen, S(QV_WORD(nSharpen)));
    }
    if (Changed(QV_WORD(nSharpenThr))) {
        if (!Always(kParamSharpenThr, S(QV_WORD(nSharpenThr)))) return false;
        if (!trMini) m_port.WriteLongRegister(kRegSharpenThr, S(QV_WORD(nSharpenThr)) * kSharpenThrScale);
    }
    return true;
}

bool CSettingsWrite::MotionTrigger() {
    Words(kMotionModeWord, OnFail::GoOn);
    if (S(QV_WORD(nMtCfg)) == 0) return true;  // no motion trigger: its window means nothing
    if (AnyChanged({QV_WORD(nMtRoiX), QV_WORD(nMtRoiY), QV_WORD(nMtRoiWidth), QV_WORD(nMtRoiHeight)})) {
        if (!Always(kParamMotionX, S(QV_WORD(nMtRoiX))) || !Always(kParamMotionY, S(QV_WORD(nMtRoiY))) ||
            !Always(kParamMotionWidth, S(QV_WORD(nMtRoiWidth))) ||
            !Always(kParamMotionHeight, S(QV_WORD(nMtRoiHeight))))
            return false;
    }
    Value(kParamMotionThreshold, S(QV_WORD(nMtThreshold)), C(QV_WORD(nMtThreshold)));
    return true;
}

void CSettingsWrite::AutoExposure() {
    if (ModelRowOf(m_port.m_Id.m_nModel).group == ModelGroup::Z) {
        // The Z cameras start and stop their auto-exposure with a parameter of its own.
        const uint32_t mode = S(QV_WORD(nAeEnable)), cached = C(QV_WORD(nAeEnable));
        if (mode != 0 && (cached == 0 || cached == kPrimingRecord))
            Always(kParamAeStart, kAeStartOn);
        else if (mode == 0 && cached != 0)
            Always(kParamAeStart, kAeStartOff);
    }
    Words(kAeWords, OnFail::GoOn);
}

bool CSettingsWrite::OutputWindow() {
    const uint32_t window = S(QV_WORD(anOutWindow[3])) * 65536u + S(QV_WORD(anOutWindow[2]));
    const uint32_t cachedWindow = C(QV_WORD(anOutWindow[3])) * 65536u + C(QV_WORD(anOutWindow[2]));
    const uint32_t window2 = S(QV_WORD(anOutWindow[1])) * 65536u + S(QV_WORD(anOutWindow[0]));
    const uint32_t cachedWindow2 = C(QV_WORD(anOutWindow[1])) * 65536u + C(QV_WORD(anOutWindow[0]));
    const bool jpeg = FwInfoView(m_port.m_Id.m_abFwInfoBlock).Has(kFwJpegEncoder);
    if (ModelRowOf(m_port.m_Id.m_nModel).trMini) {
        if (!Value(kParamOutWindow, window, cachedWindow) || !Value(kParamOutWindow2, window2, cachedWindow2))
            return false;
        Value(kParamOutMargins, S(QV_WORD(nOutMargins)), C(QV_WORD(nOutMargins)));
        // A new output window moves the ROI: the camera takes its left column again.
        if (window != cachedWindow || window2 != cachedWindow2)
            Always(kParamRoiX, (S(QV_WORD(nBinning)) + 1) * S(QV_WORD(nRoiX)));
        if (jpeg) {
            Value(kParamJpeg, S(QV_WORD(nJpeg)), C(QV_WORD(nJpeg)));
            Value(kParamJpegQuality, S(QV_WORD(nJpegQual)), C(QV_WORD(nJpegQual)));
        }
        Value(kParamShock, S(QV_WORD(nShock)), C(QV_WORD(nShock)));
        return true;
    }
    if (!jpeg) return true;
    return Value(kParamJpeg, S(QV_WORD(nJpeg)), C(QV_WORD(nJpeg))) &&
           Value(kParamJpegQuality, S(QV_WORD(nJpegQual)), C(QV_WORD(nJpegQual))) &&
           Value(kParamOutWindow, window, cachedWindow) && Value(kParamOutWindow2, window2, cachedWindow2);
}

bool CSettingsWrite::PipelineFlags() {
    const PortIdentity& id = m_port.m_Id;
    const FwInfoView fw(id.m_abFwInfoBlock);
    _QV_SETTINGS s;
    std::memcpy(&s, m_s, sizeof s);
    const PipelineWords words = ComputePipelineWords({.trMini = ModelRowOf(id.m_nModel).trMini,
                                                      .colourSensor = id.m_bColorSensor != 0,
                                                      .camXdr = id.m_bCamXdr != 0,
                                                      .camExdr = id.m_bCamExdr != 0,
                                                      .widePixels = fw.Has(kFwWidePixels),
                                                      .productF = fw.ProductLetter(0) == 'F'},
                                                     s);
    // The caller's record carries the words the camera runs on.
    StoreLE32(m_s + QV_WORD(nPipeFlags), words.pipe);
    StoreLE32(m_s + QV_WORD(nPipeFlags2), words.pipe2);
    if (words.pipe != C(QV_WORD(nPipeFlags))) {
        // The in-use bit is the driver's own; the mini-resizer cameras take it too.
        const uint32_t sent = ModelRowOf(id.m_nModel).trMini ? words.pipe : words.pipe & ~kPipeInUse;
        if (!Always(kParamPipe, sent)) return false;
    }
    if (words.pipe2 != C(QV_WORD(nPipeFlags2)) && !Always(kParamPipe2, words.pipe2)) return false;
    return true;
}

bool CSettingsWrite::ExposureAndPeriod() {
    // The camera refuses an exposure longer than its period: the shorter of
    // the two moves first.
    const uint32_t exposure = S(QV_WORD(nExposureSteps)), period = S(QV_WORD(nPeriodSteps));
    if (exposure < period) return Always(kParamExposure, exposure) && Always(kParamPeriod, period);
    return Always(kParamPeriod, period) && Always(kParamExposure, exposure);
}

bool CSettingsWrite::Parameters() {
    const PortIdentity& id = m_port.m_Id;
    const ModelRow& row = ModelRowOf(id.m_nModel);
    const bool jGroup = row.group == ModelGroup::J, pGroup = row.group == ModelGroup::P;
    const bool jOrZ = jGroup || row.group == ModelGroup::Z;
    const bool newFamily = jOrZ || pGroup;

    if (Changed(QV_WORD(nNetPerform))) {
        if (!Always(kParamNetPerform, S(QV_WORD(nNetPerform)))) return false;
        m_port.m_Link.m_nNetPerf = m_port.m_Link.m_nNetPerfBase = S(QV_WORD(nNetPerform));
    }
    if (!Words(kFormatWords) || !ExposureMode() || !Words(kSyncInWords)) return false;
    Words(kSyncInExtraWords, OnFail::GoOn);
    if (!Words(kTriggerWords)) return false;
    if (!Value(kParamSyncOutDelay, S(QV_WORD(nSyncOutDel)) + S(QV_WORD(nSyncInDel)),
               C(QV_WORD(nSyncOutDel)) + C(QV_WORD(nSyncInDel))))
        return false;
    if (Changed(QV_WORD(nIrigGpsJitter))) {
        const uint32_t jitter = S(QV_WORD(nIrigGpsJitter));
        Always(kParamIrigJitter, jitter != 0 ? jitter : kIrigJitterNone);
    }
    if (!Roi() || !Words(kIrigWord)) return false;
    if (jOrZ && !Words(kVideoWords)) return false;
    if (newFamily && AnyChanged({QV_WORD(nCamRoiWidth), QV_WORD(nCamRoiHeight)}) &&
        !(Always(kParamCamRoiWidth, S(QV_WORD(nCamRoiWidth))) && Always(kParamCamRoiHeight, S(QV_WORD(nCamRoiHeight)))))
        return false;
    if (jOrZ && !Words(kOverlayWord)) return false;
    if (jGroup && !Words(kWriteBlockWord)) return false;
    if (jOrZ && !Words(kDiskModeWord)) return false;
    if (newFamily && !Words(kPreviewWord)) return false;
    if (pGroup && !Words(kCompressionWords)) return false;
    if (!Words(kRecordingAndColourWords) || !Sharpening() || !MotionTrigger()) return false;
    if (newFamily && id.m_nFwVersion >= kAeFirmware) AutoExposure();
    if (AnyChanged({QV_WORD(nStartAddrLo), QV_WORD(nStartAddrHi)}) &&
        !(Always(kParamStartLow, S(QV_WORD(nStartAddrLo))) && Always(kParamStartHigh, S(QV_WORD(nStartAddrHi)))))
        return false;
    if (!Words(kHdRoiWord)) return false;
    if (row.hdResizer && !Words(kHdZoomWords)) return false;
    if (!OutputWindow()) return false;
    Words(kNoiseOptionWords, OnFail::GoOn);
    // Flip mode in the upper half, rotation index in the lower.
    if (!Value(kParamOrientation, (S(QV_WORD(nFlip)) << kHalfShift) + S(QV_WORD(nRotAngle)),
               (C(QV_WORD(nFlip)) << kHalfShift) + C(QV_WORD(nRotAngle))))
        return false;
    if (!Words(kLutModeWord)) return false;
    if (id.m_bNewGeneration && !PipelineFlags()) return false;
    Always(kParamPeriodNs, S(QV_WORD(nPeriodNs)));
    return ExposureAndPeriod();
}

}  // namespace

bool CCamPort::WriteData2(void* settings, uint32_t) {
    if (settings == nullptr) return false;
    uint8_t* s = static_cast<uint8_t*>(settings);
    if (LoadLE32(s) == kPrimingRecord) {
        StoreLE32(s, kRecordBytes);
        std::memcpy(m_Sent.m_abLastSettings, s, kRecordBytes);
        return true;
    }
    CSettingsWrite write(*this, s);
    if (!write.Parameters()) return false;

    FilterTablesOwed owed;
    const bool result = SetFilter(static_cast<_QV_SETTINGS*>(settings), &owed);
    // The record becomes the one last written, but for the noise levels whose
    // tables the camera did not take: those stay as they were, so the next write
    // sends them again.
    const uint32_t unsentLevel = LoadLE32(m_Sent.m_abLastSettings + QV_WORD(nDynamicNr));
    const uint32_t unsentLevel2 = LoadLE32(m_Sent.m_abLastSettings + QV_WORD(nDynamicNr2));
    std::memcpy(m_Sent.m_abLastSettings, s, kRecordBytes);
    if (owed.tnk) StoreLE32(m_Sent.m_abLastSettings + QV_WORD(nDynamicNr), unsentLevel);
    if (owed.dnr) StoreLE32(m_Sent.m_abLastSettings + QV_WORD(nDynamicNr2), unsentLevel2);
    m_Sent.m_bSavePending = 1;
    return result;
}
