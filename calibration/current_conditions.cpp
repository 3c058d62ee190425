// The current background and gains: the neutral set-up, the frames each line
// records and averages, the CurCfg file and the upload to the camera.
#include "calibration/current_conditions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Pixform.h"
#include "QvCalibrationFiles.h"
#include "calibration/align_buffers.h"
#include "calibration/background_acquisition.h"
#include "calibration/cal_paths.h"
#include "calibration/current_upload.h"
#include "calibration/frame_sums.h"
#include "calibration/measuring_settings.h"
#include "calibration/resolution_converters.h"
#include "calibration/sensitivity_correction.h"
#include "camera/clock_steps.h"
#include "camera/frame_header.h"
#include "camera/models/current_cal_rules.h"
#include "camera/resizer_choice.h"
#include "camera/roi_j6.h"
#include "camera/settings_read_rules.h"

namespace {

// ---- The neutral set-up ------------------------------------------------------

constexpr uint32_t kSettingsPauseMs = 60;           // the camera settles after a settings write
constexpr uint32_t kTextEraseDelayMs = 200;         // the text-protocol cameras settle after an erase
constexpr uint32_t kPipeNarrowPipelineBit = 0x100;  // second pipeline word bit 8: the camera's own window path
constexpr uint32_t kDepthWords = 10;
constexpr uint32_t kDepthWords12 = 12;
constexpr uint32_t kDepthBytes = 8;
// The colour values of a neutral recording (calibration/measuring_settings.h
// has the others): the middle saturation and hue, no zoom.
constexpr uint32_t kNeutralSaturation = 10;
constexpr uint32_t kNeutralHue = 180;
constexpr uint32_t kNeutralZoom = 100;

// ---- The frames --------------------------------------------------------------

constexpr uint32_t kShiftOf16 = 4;  // 16 frames averaged
constexpr uint32_t kShiftOf32 = 5;  // 32 frames averaged
constexpr uint32_t kShortProgressFrames = 16;
constexpr uint32_t kLongProgressFrames = 32;
// A progress step of an upload stands for this many bytes of the section.
constexpr uint32_t kUploadProgressBytes = 76800;
constexpr uint32_t kUploadProgressEvery = 50;  // blocks between progress reports

struct Recording {
    uint32_t frames;
    uint32_t waitMs;
    uint32_t settleMs = 0;  // pause between the start and the wait
};
constexpr Recording kPlainRecording = {42, 10000};
constexpr Recording kWordsRecording = {42, 6000};
constexpr Recording kWindowRecording = {80, 10000};
constexpr Recording kBoardRecording = {100, 5000, 800};
constexpr Recording kSingleFrame = {0, 1000};
constexpr uint32_t kGrabFrames = 42;
constexpr uint32_t kListFrames = 81;  // the address list of the old P line's recording
constexpr uint32_t kSingleFrameRecordings = 16;

// Frames k = first, first + 2, ... of a recording.
struct FrameRun {
    uint32_t first;
    uint32_t count;
};
constexpr FrameRun kWordFrames = {1, 16};  // consecutive: step 1
constexpr FrameRun kPlainEven = {10, 16};
constexpr FrameRun kPlainOdd = {11, 16};
constexpr FrameRun kGrabEven = {8, 16};
constexpr FrameRun kWindowEven = {8, 32};
constexpr FrameRun kWindowOdd = {9, 32};

// ---- The upload --------------------------------------------------------------

// The pads of a camera's own calibration image: rows on top, and in
// calibration mode columns at the sides (fewer on the right of the narrow
// window).
constexpr uint32_t kEightPadRows = 8;
constexpr uint32_t kPadLeftColumns = 2;
constexpr uint32_t kPadRightColumns = 30;
constexpr uint32_t kNarrowPadWidth = 1016;
constexpr uint32_t kNarrowPadRightColumns = 6;
// The processing level at which the camera subtracts the background itself:
// it takes the background negated and the gains with their offsets.
constexpr uint32_t kNegatingProcLevel = 2;

// The padded copy of the CurCfg file, deleted with the object by its own name.
struct PaddedCopy {
    explicit PaddedCopy(std::string p) : path(std::move(p)) {}
    ~PaddedCopy() { std::remove(path.c_str()); }
    PaddedCopy(const PaddedCopy&) = delete;
    PaddedCopy& operator=(const PaddedCopy&) = delete;
    std::string path;
};

uint32_t ShiftOf(uint32_t frames) { return frames == kLongProgressFrames ? kShiftOf32 : kShiftOf16; }

// What the procedures share while they run: the camera, its services and the
// state saved before the set-up changed it, put back on every path.
class CurrentSession {
public:
    CurrentSession(CalibrationCamera& cam, CalibrationServices& services, bool gains)
        : cam_(cam),
          services_(services),
          rules_(CurrentCalRulesOf(cam.traits.curCal)),
          gains_(gains),
          settings_(cam.file.Settings),
          darkCols_(cam.darkCols),
          darkRows_(cam.darkRows),
          maxWidth_(cam.file.nMaxWidth),
          maxHeight_(cam.file.nMaxHeight),
          maxPixels_(cam.file.nMaxPixels),
          calWidth_(cam.cal.m_nCalRoiWidth),
          calHeight_(cam.cal.m_nCalRoiHeight) {}

    ~CurrentSession() { Restore(); }
    CurrentSession(const CurrentSession&) = delete;
    CurrentSession& operator=(const CurrentSession&) = delete;

    const CurrentCalRules& Rules() const { return rules_; }
    CalibrationCamera& Cam() { return cam_; }
    CalibrationServices& Services() { return services_; }
    _CAMERA_SETTINGS& S() { return cam_.file.Settings; }
    bool SensorWindow() const { return sensorWindow_; }

    void Prepare();

    // The result of a completed run: the geometry stays as set.
    void KeepGeometry() { keepGeometry_ = true; }

    // Puts back what the set-up changed and writes the settings to the camera.
    void Restore() {
        if (restored_) return;
        restored_ = true;
        if (gains_)
            cam_.pscAcquiring = 0;
        else
            cam_.bkgAcquiring = 0;
        cam_.curCalAcquiring = 0;
        cam_.calAcquiring = 0;
        cam_.calBank2 = 0;
        if (sensorWindow_) cam_.file.bRealSize = 0;
        cam_.darkCols = darkCols_;
        cam_.darkRows = darkRows_;
        cam_.file.nMaxWidth = maxWidth_;
        cam_.file.nMaxHeight = maxHeight_;
        cam_.file.nMaxPixels = maxPixels_;
        cam_.file.Settings = settings_;
        if (!keepGeometry_) {
            cam_.cal.m_nCalRoiWidth = calWidth_;
            cam_.cal.m_nCalRoiHeight = calHeight_;
        }
        services_.WriteSettings();
    }

private:
    CalibrationCamera& cam_;
    CalibrationServices& services_;
    const CurrentCalRules& rules_;
    bool gains_;
    const _CAMERA_SETTINGS settings_;
    const uint32_t darkCols_, darkRows_, maxWidth_, maxHeight_, maxPixels_;
    const uint32_t calWidth_, calHeight_;
    bool sensorWindow_ = false;
    bool keepGeometry_ = false;
    bool restored_ = false;
};

bool NewGenWithoutCurrentCalibration(const CalibrationCamera& cam) {
    return cam.NewGen() && !cam.CalibrationMode() && cam.id.firmware <= kCurCalCameraFirmware;
}

// The camera corrects with the current calibration itself, so it is sent there.
bool CameraSideCorrection(const CalibrationCamera& cam, const CurrentCalRules& rules) {
    if (rules.lateMini && cam.id.firmware > kCurCalLateMiniFirmware) return true;
    return cam.NewGen() && cam.id.firmware > kCurCalCameraFirmware && (cam.id.capabilities & kCapsOwnCalibration) == 0;
}

// The firmware and capabilities for which an upload's progress is counted.
bool UploadCounted(const CalibrationCamera& cam, const CurrentCalRules& rules) {
    return (cam.id.firmware > kCurCalCameraFirmware && (cam.id.capabilities & kCapsOwnCalibration) == 0) ||
           (rules.lateMini && cam.id.firmware > kCurCalLateMiniFirmware);
}

void CurrentSession::Prepare() {
    _CAMERA_SETTINGS& s = S();
    services_.Wait(kMeasureStartWaitMs);
    s.nPipeFlags &= ~kPipe12BitFlag;

    sensorWindow_ =
        rules_.cameraWindow && cam_.NewGen() && !cam_.CalibrationMode() && cam_.id.firmware > kCurCalCameraFirmware;
    if (sensorWindow_) {
        cam_.curCalAcquiring = 1;
        if (rules_.lateMini) {
            s.nPipeFlags &= ~kPipeTrMiniResizerBits;
        } else {
            s.nPipeFlags &= ~kPipeResizerBit;
            s.nPipeFlags2 &= ~kPipeNarrowPipelineBit;
        }
        s.nGain = 0;
        cam_.file.bRealSize = 1;
        services_.SetOriginalROIForCalibration();
    }

    const bool words = rules_.samples == CurSamples::Words || rules_.samples == CurSamples::Words12 ||
                       (rules_.samples == CurSamples::WordsOnNewGen && cam_.NewGen());
    s.nImgFormat = words ? IMG_FMT_MONO16 : IMG_FMT_MONO8;
    s.nPixDepth = rules_.samples == CurSamples::Words12 ? kDepthWords12 : words ? kDepthWords : kDepthBytes;

    const bool fullWidth = rules_.window == CurWindow::Full ||
                           (rules_.window == CurWindow::FullOldGen && cam_.file.nSensorVariant > 1 && !cam_.NewGen());
    if (fullWidth) {
        s.nRoiX = 0;
        s.nMaxWidth = cam_.file.nMaxWidth;
        s.nRoiWidth = cam_.file.nMaxWidth;
    }

    ApplyNeutralRecording(s);
    s.nFlags1 &= ~kFlags1RecordMode;
    s.nRecMode = 0;
    s.bNoiseAuto = gains_ ? 1 : 0;
    s.nDynamicNr2 = 0;
    s.nGaussFlt = 0;
    s.nSaturation = kNeutralSaturation;
    s.nHue = kNeutralHue;
    s.nJpeg = 0;
    s.nProp = 0;
    s.nImgZoom = kNeutralZoom;
    s.nPrevMode = 0;
    s.nHdmiMode = 0;
    s.nMtCfg = 0;
    s.nAeEnable = 0;
    s.nLut = 0;
    if (gains_) s.nRoiPixels = s.nRoiWidth * s.nRoiHeight;

    cam_.calBank2 = s.bPlus;
    cam_.calAcquiring = 1;
    if (gains_)
        cam_.pscAcquiring = 1;
    else
        cam_.bkgAcquiring = 1;

    uint32_t width = s.nRoiWidth + (cam_.procLevel != 0 ? cam_.darkCols : 0);
    uint32_t height = s.nRoiHeight / (s.bPlus + 1);
    if (!gains_ && rules_.realSizeWindow)
        J6ResizedToRealSize(cam_.NewGen() ? 1 : 0, cam_.CalibrationMode() ? 1 : 0, s.nRoiWidth, s.nRoiHeight, width,
                            height);
    cam_.cal.m_nCalRoiWidth = width;
    cam_.cal.m_nCalRoiHeight = height;

    services_.WriteSettings();
    services_.Pause(kSettingsPauseMs);
}

// ---- Averaging ---------------------------------------------------------------

// The 32-bit sums of one average and the frame buffer the reads go through.
class Averager {
public:
    Averager(CalibrationServices& services, const _CAMERA_FILE& file) : services_(services), file_(file) {}

    // Room for the sums of `pixels`; false without memory.
    bool Reserve(uint64_t pixels) {
        try {
            if (sums_.size() < pixels) sums_.resize(pixels);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    bool Use(uint32_t pixels, FrameSamples form) {
        pixels_ = pixels;
        form_ = form;
        return Reserve(pixels);
    }

    // Reads `count` frames, frame k at address(k) through readOut, and adds
    // them up; before(k), when given, runs ahead of each read. The first
    // failure, or QV_ERR_ABORTED when an abort came before a frame.
    template <class Address, class Before>
    QV_ERROR Sum(CalibrationReadOut readOut, uint32_t count, Address&& address, Before&& before) {
        std::fill(sums_.begin(), sums_.begin() + pixels_, 0);
        const uint32_t sampleBytes = form_ == FrameSamples::Words ? 2 : 1;
        const uint64_t bytes =
            std::max<uint64_t>(uint64_t{pixels_} * sampleBytes, services_.ReadBufferBytes(readOut, file_));
        if (bytes > UINT32_MAX) return QV_ERR_NO_RESOURCES;
        try {
            if (frame_.size() < bytes) frame_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return QV_ERR_NO_RESOURCES;
        }
        for (uint32_t k = 0; k < count; ++k) {
            if (services_.AbortRequested()) return QV_ERR_ABORTED;
            if (const QV_ERROR r = before(k); r != QV_ERR_NONE) return r;
            const QV_ERROR read = services_.ReadFrame(readOut, address(k), frame_.data(),
                                                      static_cast<uint32_t>(frame_.size()), kNoCalibrationPair, -1);
            if (read != QV_ERR_NONE) return read;
            AddFrameSamples(frame_.data(), form_, sums_.data(), pixels_);
            services_.Progress();
        }
        return QV_ERR_NONE;
    }
    template <class Address>
    QV_ERROR Sum(CalibrationReadOut readOut, uint32_t count, Address&& address) {
        return Sum(readOut, count, address, [](uint32_t) { return QV_ERR_NONE; });
    }

    // The average (sum >> shift) in the form the CurCfg file keeps: bytes for
    // 8-bit frames, 16-bit words for the others.
    std::vector<uint8_t> Average(uint32_t shift) const {
        const bool bytes = form_ == FrameSamples::Bytes;
        std::vector<uint8_t> out(bytes ? size_t{pixels_} : size_t{pixels_} * 2);
        StoreAverages(sums_.data(), pixels_, shift, bytes, out.data());
        return out;
    }

private:
    CalibrationServices& services_;
    const _CAMERA_FILE& file_;
    uint32_t pixels_ = 0;
    FrameSamples form_ = FrameSamples::Bytes;
    std::vector<uint32_t> sums_;
    std::vector<uint8_t> frame_;
};

// The 16-bit samples of an average kept as bytes.
std::vector<uint16_t> WordsOf(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

// The averages of a run, by the current-background slot they go to.
struct SlotAverages {
    std::array<std::optional<std::vector<uint8_t>>, kCurBkgSlots> slots;
};

// Records and waits; the wait's failure is the run's.
QV_ERROR RecordAndWait(CalibrationServices& services, const Recording& r, bool pauseAfter = true) {
    const QV_ERROR record = services.Record(r.frames);
    if (record != QV_ERR_NONE) return record;
    if (r.settleMs != 0) services.Pause(r.settleMs);
    const QV_ERROR wait = services.Wait(r.waitMs);
    if (wait != QV_ERR_NONE) return wait;
    if (pauseAfter) services.Pause(kSettingsPauseMs);
    return QV_ERR_NONE;
}

// Averages frames first, first + step, ... into slot.
template <class Address>
QV_ERROR AverageInto(Averager& averager, SlotAverages& out, uint32_t slot, CalibrationReadOut readOut, FrameRun run,
                     uint32_t step, Address&& address) {
    const QV_ERROR r = averager.Sum(readOut, run.count, [&](uint32_t k) { return address(run.first + k * step); });
    if (r != QV_ERR_NONE) return r;
    out.slots[slot] = averager.Average(ShiftOf(run.count));
    return QV_ERR_NONE;
}

// The exposure and the read-out together reach the period.
bool LongExposure(const CalibrationCamera& cam) {
    const _CAMERA_FILE& f = cam.file;
    const _CAMERA_SETTINGS& s = f.Settings;
    const uint64_t readOut = ComputeReadOutSteps(s.nRoiHeight + f.nExtraRows, f.nClocksPerRow, f.nClockDivider);
    return readOut + s.nExposureSteps >= s.nPeriodSteps;
}

bool DoubleExposure(const _CAMERA_SETTINGS& s) { return (s.nFlags1 & kFlags1DoubleExposure) != 0; }

// The new generation measures the background gain with the dark-column
// correction off before the background itself.
bool DarkColumnGainPass(CurrentSession& session) {
    const CalibrationCamera& cam = session.Cam();
    return cam.NewGen() && CurrentCalSensorRulesOf(cam.id.sensorType).darkColumnGain && !session.Rules().lateMini &&
           !session.SensorWindow() && session.S().bNoiseDkCol != 0;
}

// Background frames of the window lines: frame k at k x the frame's bytes.
QV_ERROR WindowBackground(CurrentSession& session, Averager& averager, SlotAverages& out, uint32_t pixels) {
    CalibrationCamera& cam = session.Cam();
    CalibrationServices& services = session.Services();
    _CAMERA_SETTINGS& s = session.S();
    const CurrentCalRules& rules = session.Rules();
    uint64_t frameBytes = cam.WindowFrameBytes();
    if (rules.lateMini && cam.id.firmware >= kTrMiniFrameHeaderFirmware) frameBytes += kFrameHeaderBytes;
    const auto at = [frameBytes](uint32_t k) { return static_cast<int64_t>(k * frameBytes); };

    if (DarkColumnGainPass(session)) {
        s.bNoiseDkCol = 0;
        services.WriteSettings();
        if (const QV_ERROR r = RecordAndWait(services, kWindowRecording); r != QV_ERR_NONE) return r;
        SlotAverages scratch;
        if (const QV_ERROR r = AverageInto(averager, scratch, 0, CalibrationReadOut::Dispatch, kWindowEven, 2, at);
            r != QV_ERR_NONE)
            return r;
        const auto& avg = *scratch.slots[0];
        ComputeBackgroundGain(cam, services, WordsOf(avg).data(), pixels);
        s.bNoiseDkCol = 1;
        services.WriteSettings();
    }

    const bool list = rules.reading == CurBkgReading::WindowOrList && !cam.NewGen();
    if (const QV_ERROR r = RecordAndWait(services, kWindowRecording); r != QV_ERR_NONE) return r;
    std::vector<uint64_t> addresses;
    if (list) {
        addresses.assign(kListFrames, 0);
        if (const QV_ERROR r = services.GetAddressList(kListFrames, addresses.data()); r != QV_ERR_NONE) return r;
    }
    const auto address = [&](uint32_t k) { return list ? static_cast<int64_t>(addresses[k]) : at(k); };
    if (const QV_ERROR r = AverageInto(averager, out, 0, CalibrationReadOut::Dispatch, kWindowEven, 2, address);
        r != QV_ERR_NONE)
        return r;
    if (DoubleExposure(s))
        if (const QV_ERROR r = AverageInto(averager, out, 1, CalibrationReadOut::Dispatch, kWindowOdd, 2, address);
            r != QV_ERR_NONE)
            return r;

    const bool gainAfter =
        rules.lateMini || (cam.NewGen() && CurrentCalSensorRulesOf(cam.id.sensorType).darkColumnGain &&
                           !session.SensorWindow() && s.bNoiseDkCol == 0);
    if (gainAfter) ComputeBackgroundGain(cam, services, WordsOf(*out.slots[0]).data(), pixels);
    return QV_ERR_NONE;
}

// Background frames of every line but the window lines.
QV_ERROR OtherBackground(CurrentSession& session, Averager& averager, SlotAverages& out, uint32_t pixels) {
    CalibrationCamera& cam = session.Cam();
    CalibrationServices& services = session.Services();
    const _CAMERA_SETTINGS& s = session.S();
    const CurrentCalRules& rules = session.Rules();
    const auto Dispatch = CalibrationReadOut::Dispatch;
    const auto byIndex = [](uint32_t k) { return static_cast<int64_t>(k); };
    const auto byPixels = [pixels](uint32_t k) { return static_cast<int64_t>(uint64_t{k} * pixels); };

    switch (rules.reading) {
    case CurBkgReading::Words: {
        if (const QV_ERROR r = RecordAndWait(services, kWordsRecording, false); r != QV_ERR_NONE) return r;
        const auto words = [pixels](uint32_t k) { return static_cast<int64_t>(uint64_t{k} * 2 * pixels); };
        return AverageInto(averager, out, 0, Dispatch, kWordFrames, 1, words);
    }
    case CurBkgReading::EvenOdd:
    case CurBkgReading::EvenOddGrab: {
        const bool grab = rules.reading == CurBkgReading::EvenOddGrab;
        if (grab)
            if (const QV_ERROR r = services.OpenGrab(kGrabFrames); r != QV_ERR_NONE) return r;
        QV_ERROR r = services.Record(kPlainRecording.frames);
        if (r == QV_ERR_NONE) r = services.Wait(kPlainRecording.waitMs);
        if (grab) services.CloseGrab();
        if (r != QV_ERR_NONE) return r;
        services.Pause(kSettingsPauseMs);
        const auto address = [&](uint32_t k) { return grab ? byIndex(k) : byPixels(k); };
        if ((r = AverageInto(averager, out, 0, Dispatch, kPlainEven, 2, address)) != QV_ERR_NONE) return r;
        if (DoubleExposure(s)) return AverageInto(averager, out, 1, Dispatch, kPlainOdd, 2, address);
        return QV_ERR_NONE;
    }
    case CurBkgReading::Grab: {
        if (const QV_ERROR r = services.OpenGrab(kGrabFrames); r != QV_ERR_NONE) return r;
        QV_ERROR r = services.Record(kPlainRecording.frames);
        if (r == QV_ERR_NONE) r = services.Wait(kPlainRecording.waitMs);
        if (r == QV_ERR_NONE) services.Pause(kSettingsPauseMs);
        services.CloseGrab();
        if (r != QV_ERR_NONE) return r;
        const uint32_t slot = LongExposure(cam) ? 1 : 0;
        if ((r = AverageInto(averager, out, slot, Dispatch, kGrabEven, 2, byIndex)) != QV_ERR_NONE) return r;
        ComputeBackgroundGain(cam, services, out.slots[slot]->data(), pixels);
        return QV_ERR_NONE;
    }
    case CurBkgReading::Board: {
        if (const QV_ERROR r = RecordAndWait(services, kBoardRecording); r != QV_ERR_NONE) return r;
        if (const QV_ERROR r = AverageInto(averager, out, 0, Dispatch, kWindowEven, 2, byIndex); r != QV_ERR_NONE)
            return r;
        if (!session.SensorWindow()) ComputeBackgroundGain(cam, services, WordsOf(*out.slots[0]).data(), pixels);
        return QV_ERR_NONE;
    }
    case CurBkgReading::Plain: {
        const bool longExposure = rules.alwaysSingleFrames || LongExposure(cam);
        const uint32_t slot = LongExposure(cam) ? rules.longSlot : rules.shortSlot;
        if (const QV_ERROR r = RecordAndWait(services, kPlainRecording); r != QV_ERR_NONE) return r;
        if (const QV_ERROR r = AverageInto(averager, out, slot, Dispatch, kPlainEven, 2, byPixels); r != QV_ERR_NONE)
            return r;
        if (DoubleExposure(s))
            if (const QV_ERROR r =
                    AverageInto(averager, out, slot + 1, CalibrationReadOut::Others, kPlainOdd, 2, byPixels);
                r != QV_ERR_NONE)
                return r;
        if (!longExposure) return QV_ERR_NONE;
        // Exposures as long as the period: one frame a recording.
        const uint32_t singleFrames = DoubleExposure(s) ? 2 : 1;
        for (uint32_t frame = 0; frame < singleFrames; ++frame) {
            const auto record = [&](uint32_t) { return RecordAndWait(services, kSingleFrame, false); };
            const QV_ERROR r = averager.Sum(
                Dispatch, kSingleFrameRecordings, [&](uint32_t) { return byPixels(frame); }, record);
            if (r != QV_ERR_NONE) return r;
            out.slots[frame] = averager.Average(kShiftOf16);
        }
        return QV_ERR_NONE;
    }
    case CurBkgReading::Window:
    case CurBkgReading::WindowOrList: break;
    }
    return QV_ERR_NONE;
}

// Makes sure slot k of the current backgrounds holds at least bytes, keeping
// what it holds when it is large enough; false without memory.
bool EnsureCurBkgSlot(CalibrationCamera& cam, uint32_t k, uint64_t bytes) {
    auto& slot = cam.cal.m_apCurBkgBuf[k];
    const uint64_t want = std::max<uint64_t>(bytes, cam.banks.frameBytes);
    if (!slot.Empty() && slot.Bytes() >= bytes) return true;
    return slot.Allocate((want + 1) / 2);
}

// Sends a section of the CurCfg file when the camera corrects with it; the
// upload's abort is the run's.
QV_ERROR UploadWhenCameraCorrects(CalibrationCamera& cam, CalibrationServices& services, const CurrentCalRules& rules,
                                  uint32_t section) {
    if (!CameraSideCorrection(cam, rules)) return QV_ERR_NONE;
    return UploadCurrCalibFile(cam, services, cam.id.serialNo, section, cam.cal.m_nCalRoiWidth,
                               cam.cal.m_nCalRoiHeight);
}

}  // namespace

QV_ERROR AcquireCurrentBkg(CalibrationCamera& cam, CalibrationServices& services) {
    if (NewGenWithoutCurrentCalibration(cam)) return QV_ERR_NOT_SUPPORTED;
    const CurrentCalRules& rules = CurrentCalRulesOf(cam.traits.curCal);
    // The sums of a frame of the maximum size with its dark columns.
    Averager averager(services, cam.file);
    if (!averager.Reserve(uint64_t{cam.darkCols + cam.file.nMaxWidth} * cam.file.nMaxHeight))
        return QV_ERR_NO_RESOURCES;

    QV_ERROR result = QV_ERR_NONE;
    uint32_t width = 0, height = 0;
    SlotAverages averages;
    {
        CurrentSession session(cam, services, false);
        session.Prepare();
        const _CAMERA_SETTINGS& s = session.S();
        width = cam.cal.m_nCalRoiWidth;
        height = cam.cal.m_nCalRoiHeight;
        const uint32_t pixels = width * height;

        const uint32_t T = DoubleExposure(s) ? kLongProgressFrames : kShortProgressFrames;
        const bool window = rules.reading == CurBkgReading::Window || rules.reading == CurBkgReading::WindowOrList;
        bool twice = rules.progress == CurBkgProgress::Double;
        if (rules.progress == CurBkgProgress::DoubleWhenLong) twice = LongExposure(cam);
        uint32_t total = twice ? 2 * T + 1 : T + 1;
        if (window && DarkColumnGainPass(session)) total += kLongProgressFrames;
        if (UploadCounted(cam, rules)) total += 2 * width * height / kUploadProgressBytes + 1;
        services.StartProgress(total);
        services.Progress();

        const bool words = s.nImgFormat == IMG_FMT_MONO16;
        const FrameSamples form = words                  ? FrameSamples::Words
                                  : rules.bytesTimesFour ? FrameSamples::BytesTimes4
                                                         : FrameSamples::Bytes;
        if (!averager.Use(pixels, form)) return QV_ERR_NO_RESOURCES;
        result = window ? WindowBackground(session, averager, averages, pixels)
                        : OtherBackground(session, averager, averages, pixels);
        if (services.AbortRequested()) result = QV_ERR_ABORTED;
        if (result == QV_ERR_NONE) session.KeepGeometry();
    }
    if (result != QV_ERR_NONE) return result;

    // Every frame was read: the averages take the buffers' place and go to the file.
    const uint32_t bytesPerPixel = rules.bkgBytesPerPixel;
    const uint64_t bufferBytes = uint64_t{width} * height * bytesPerPixel;
    std::array<void*, kCurBkgSlots> buffers{};
    for (uint32_t k = 0; k < rules.bkgBuffers; ++k) {
        if (!EnsureCurBkgSlot(cam, k, bufferBytes)) return QV_ERR_NO_RESOURCES;
        if (averages.slots[k]) {
            const auto& avg = *averages.slots[k];
            std::memcpy(cam.cal.m_apCurBkgBuf[k].Data(), avg.data(), std::min<size_t>(avg.size(), bufferBytes));
        }
        buffers[k] = cam.cal.m_apCurBkgBuf[k].Data();
    }
    if (WriteCurCfgFile(cam.id.serialNo, cam.id.modelCode, DIR_CUR_BKG, width, height, bytesPerPixel, buffers.data(),
                        rules.bkgBuffers) == 0)
        return QV_ERR_FAILED;
    return UploadWhenCameraCorrects(cam, services, rules, DIR_CUR_BKG);
}

QV_ERROR AcquireCurrentPSC(CalibrationCamera& cam, CalibrationServices& services) {
    if (NewGenWithoutCurrentCalibration(cam)) return QV_ERR_NOT_SUPPORTED;
    const CurrentCalRules& rules = CurrentCalRulesOf(cam.traits.curCal);
    std::vector<uint16_t> average;
    try {
        average.assign(cam.file.nMaxPixels, 0);
    } catch (const std::bad_alloc&) {
        return QV_ERR_NO_RESOURCES;
    }
    if (rules.textProtocol) {
        services.EraseMemory();
        services.Pause(kTextEraseDelayMs);
    }

    QV_ERROR result = QV_ERR_NONE;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> gains;
    {
        CurrentSession session(cam, services, true);
        session.Prepare();
        const _CAMERA_SETTINGS& s = session.S();
        width = cam.cal.m_nCalRoiWidth;
        height = cam.cal.m_nCalRoiHeight;
        const uint32_t frames = 1u << rules.gainShift;
        uint32_t total = frames;
        if ((rules.cameraWindow && cam.id.firmware > kCurCalCameraFirmware &&
             (cam.id.capabilities & kCapsOwnCalibration) == 0) ||
            (rules.lateMini && cam.id.firmware > kCurCalLateMiniFirmware))
            total += 4 * width * height / kUploadProgressBytes + 1;
        services.StartProgress(total);

        // The gains of the window lines are measured on the settings' window.
        const uint32_t gainWidth = rules.cameraWindow ? s.nRoiWidth : width;
        const uint64_t pixels = uint64_t{gainWidth} * height;
        const uint32_t depth = s.nPixDepth;
        std::vector<uint8_t> frame;
        try {
            const uint64_t bytes =
                std::max<uint64_t>(pixels * 2, services.ReadBufferBytes(CalibrationReadOut::Dispatch, cam.file));
            frame.assign(bytes, 0);
            if (average.size() < pixels) average.resize(pixels);
            gains.assign(std::max<uint64_t>(pixels, cam.banks.frameSamples), kBkgGainOne);
        } catch (const std::bad_alloc&) {
            return QV_ERR_NO_RESOURCES;
        }

        if (rules.textProtocol) services.EnableRawMode(kRawModeOn);
        // The flat field as the sensor gives it: a read-out that took the
        // current background and the dot correction off would measure gains
        // of frames already corrected with the gains being replaced.
        result = AcquireAndAverage2(cam, services, frame.data(), average.data(), rules.gainShift,
                                    static_cast<uint32_t>(pixels), depth, kNoCalibrationPair);
        if (rules.textProtocol) {
            services.EnableRawMode(kRawModeOff);
            services.EraseMemory();
        }
        if (services.AbortRequested()) result = QV_ERR_ABORTED;
        if (result == QV_ERR_NONE) {
            ComputeCoefficients(cam, average.data(), gains.data(), gainWidth, height, cam.Colour() ? 1 : 0,
                                rules.cameraWindow ? static_cast<int>(cam.equalise) : 0);
            // Every frame was read: the gains take the buffer's place, widened
            // to the banks' rows under the acquisition's own dark geometry.
            auto& slot = cam.cal.m_pCurGainBuf;
            if (slot.Count() < pixels && !slot.Allocate(gains.size())) return QV_ERR_NO_RESOURCES;
            std::copy(gains.begin(), gains.begin() + static_cast<ptrdiff_t>(pixels), slot.Data());
            if (rules.cameraWindow && cam.procLevel != 0)
                services.AlignPSCBuffers(static_cast<uint32_t>(AlignedBuffers::CurrentGain), s.nRoiWidth, height, 0);
            session.KeepGeometry();
        }
    }
    if (result != QV_ERR_NONE) return result;

    auto& slot = cam.cal.m_pCurGainBuf;
    void* buffers[] = {slot.Data()};
    if (WriteCurCfgFile(cam.id.serialNo, cam.id.modelCode, DIR_CUR_GAIN, width, height, 2, buffers, 1) == 0)
        return QV_ERR_FAILED;
    return UploadWhenCameraCorrects(cam, services, rules, DIR_CUR_GAIN);
}

QV_ERROR ResetCurrentCal(CalibrationCamera& cam) {
    if (const auto path = CalFilePath(CalFileKind::CurCfg, cam.id.serialNo)) std::remove(path->c_str());
    for (auto& slot : cam.cal.m_apCurBkgBuf)
        if (!slot.Empty()) std::fill(slot.Data(), slot.Data() + slot.Count(), 0);
    auto& gains = cam.cal.m_pCurGainBuf;
    if (!gains.Empty()) std::fill(gains.Data(), gains.Data() + gains.Count(), kBkgGainOne);
    return QV_ERR_NONE;
}

QV_ERROR UploadCurrCalibFile(CalibrationCamera& cam, CalibrationServices& services, uint32_t serial, uint32_t section,
                             uint32_t width, uint32_t height) {
    const auto path = CalFilePath(CalFileKind::CurCfg, serial);
    if (!path) return QV_ERR_FAILED;
    const CurrentCalRules& rules = CurrentCalRulesOf(cam.traits.curCal);
    const _CAMERA_SETTINGS& s = cam.file.Settings;

    // Some sensors keep their calibration with pad rows and columns around
    // the host's image: the file is padded into a temporary first.
    std::string source = *path;
    std::optional<PaddedCopy> padded;
    const CurSensorPad pad = CurrentCalSensorRulesOf(cam.id.sensorType).pad;
    if (pad != CurSensorPad::None) {
        const uint32_t planes = s.bPlus + 1;
        const uint32_t top =
            (pad == CurSensorPad::EightRows || rules.eightPadRows ? kEightPadRows : cam.darkRows) / planes;
        uint32_t left = 0, right = 0;
        if (pad == CurSensorPad::DarkRows && cam.procLevel == 0 && cam.CalibrationMode()) {
            left = kPadLeftColumns;
            right = width == kNarrowPadWidth ? kNarrowPadRightColumns : kPadRightColumns;
        }
        padded.emplace(*path + std::string(kTempSuffix));
        if (Cvt_ResIn_to_ResOut(path->c_str(), padded->path.c_str(), width, height, left, right, top, 0) == 0)
            return QV_ERR_FAILED;
        source = padded->path;
        width += left + right;
        height += top;
    }

    const CurUploadForm form{.negated = cam.procLevel == kNegatingProcLevel || rules.lateMini,
                             .bkgGain = cam.file.nBkgGain};
    const auto upload = BuildCurUpload(source, section, width, height, form);
    if (!upload) return QV_ERR_FAILED;
    for (uint32_t i = 0; i < upload->blocks; ++i) {
        if (services.AbortRequested()) return QV_ERR_ABORTED;
        if (!services.WriteCurrCalib(i, upload->blocks, upload->units, upload->gains ? 1 : 0,
                                     const_cast<uint8_t*>(upload->Block(i))))
            return QV_ERR_FAILED;
        if (i % kUploadProgressEvery == 0) services.Progress();
    }
    return QV_ERR_NONE;
}
