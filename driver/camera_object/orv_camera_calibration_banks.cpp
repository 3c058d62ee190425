// The camera object's calibration banks: what Open allocates and fills from
// the calibration files (or leaves for a player's recording to fill), the
// reload from the file the application asks for, and the multi-point planes,
// which the plus mode resizes. Sizes and counts come from
// calibration/calibration_layout.h; every read and fill stays inside the slots
// that were allocated, whatever count the rules give, because a player keeps
// fewer frames than the camera it plays and a reset may reuse slots sized for
// other settings.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "calibration/cal_exported.h"
#include "calibration/calibration_layout.h"
#include "calibration/curcfg_file.h"
#include "driver/camera_object/orv_camera.h"
#include "imaging/readout/work_buffers.h"
#include "include/QvCalibrationFiles.h"

namespace {

constexpr uint16_t kNeutralGain = 1024;  // 1.0 in the gains' fixed point
// Camera-side calibration keeps current-conditions buffers on the host from this firmware.
constexpr uint32_t kHostCurrentConditionsFirmware = 130;

// Pointers to consecutive slots for a file reader, which writes `bytes` bytes
// into each: the list ends at the first slot that is empty or holds fewer, so
// no reader ever writes past a slot.
struct SlotList {
    std::array<void*, kCalSlots> at{};
    uint32_t count = 0;
    void* const* data() const { return at.data(); }
};

template <typename Slots>
SlotList Holding(Slots& slots, uint32_t first, uint32_t count, size_t bytes) {
    SlotList list;
    for (uint32_t i = first; i < slots.size() && list.count < count && list.count < kCalSlots; ++i) {
        if (slots[i].Empty() || slots[i].Bytes() < bytes) break;
        list.at[list.count++] = slots[i].Data();
    }
    return list;
}

// As Holding, with each slot checked against its own size.
template <typename Slots>
SlotList HoldingEach(Slots& slots, uint32_t count, const PerSlotBytes& sizes) {
    SlotList list;
    for (uint32_t i = 0; i < slots.size() && i < sizes.size() && list.count < count; ++i) {
        if (slots[i].Empty() || slots[i].Bytes() < sizes[i]) break;
        list.at[list.count++] = slots[i].Data();
    }
    return list;
}

// The smallest of the first count sizes: the reader repeats a short section's
// buffers into the rest with one length, which must fit every slot.
uint32_t SmallestOf(const PerSlotBytes& sizes, uint32_t count) {
    if (count == 0) return 0;
    return *std::min_element(sizes.begin(), sizes.begin() + std::min<size_t>(count, sizes.size()));
}

// u16 slots hold 8-bit frames too: two samples a word.
size_t WordsFor(uint32_t bytes) { return (size_t{bytes} + 1) / 2; }

template <typename T>
void FillSlot(BufferSlot<T>& slot, T value, size_t count) {
    std::fill_n(slot.Data(), std::min(count, slot.Count()), value);
}

// Zero, or the neutral gain, in the first `samples` samples of each allocated
// slot from `first` to `first + count`; kWholeSlot fills each whole.
constexpr size_t kWholeSlot = std::numeric_limits<size_t>::max();

template <typename Slots, typename T>
void FillAllocated(Slots& slots, uint32_t first, uint32_t count, T value, size_t samples) {
    for (uint32_t i = first; i < first + count && i < slots.size(); ++i)
        if (!slots[i].Empty()) FillSlot(slots[i], value, samples);
}

bool AllocateAll(std::span<BufferSlot<uint16_t>> slots, uint32_t count, size_t words) {
    for (uint32_t i = 0; i < count && i < slots.size(); ++i)
        if (!slots[i].Allocate(words)) return false;
    return true;
}

// What the steps of the allocation read of the camera.
struct BankContext {
    CalibrationStore& cal;
    const CalibrationView& cam;
    uint32_t serial = 0;
    uint32_t model = 0;
    bool rawPlayer = false;
    bool flashPlayer = false;
    bool cameraSide = false;  // the camera applies its own calibration
    bool bank2 = false;       // the plus-mode bank

    bool Player() const { return rawPlayer || flashPlayer; }
    bool ByteSamples() const {
        return CalibrationLayoutOf(cam.view.traits.calibration).samples == CalibrationSamples::Bytes;
    }
    // No current-conditions buffers: a player, or a camera that calibrates
    // itself with a firmware that keeps them in the camera.
    bool NoCurrentConditions() const {
        return Player() || (cameraSide && cam.view.id.firmware < kHostCurrentConditionsFirmware);
    }
};

// Background frames of bank 1 and their bytes (each slot's own with per-slot sizes).
struct BackgroundBank {
    uint32_t frames = 0;
    uint32_t bytes = 0;
    std::optional<PerSlotBytes> slotBytes;
    uint32_t SlotBytes(uint32_t i) const { return slotBytes ? (*slotBytes)[i] : bytes; }
};

BackgroundBank BackgroundBankOf(const BankContext& ctx) {
    BackgroundBank bank;
    if (ctx.rawPlayer) {
        // The recording brings one frame, read in whole pages.
        bank.frames = ctx.cameraSide ? 0 : 1;
        bank.bytes = RoundUpToCalibrationPage(CalibrationBufferSize(ctx.cam, true));
    } else if (ctx.cameraSide && !ctx.flashPlayer) {
        bank.frames = 0;
    } else {
        bank.frames = std::min(CalibrationFrames(ctx.cam).backgrounds, kCalSlots);
        bank.bytes =
            ctx.flashPlayer ? CalibrationNativeBufferSize(ctx.cam, true) : CalibrationBufferSize(ctx.cam, true);
        bank.slotBytes = BackgroundSlotBytes(ctx.cam);
        if (bank.slotBytes) bank.frames = std::min<uint32_t>(bank.frames, kJ6RoiSizeSlots);
    }
    return bank;
}

bool AllocateBackgrounds(BankContext& ctx, const BackgroundBank& bank) {
    for (uint32_t i = 0; i < bank.frames; ++i) {
        if (!ctx.cal.m_apBkgBuf[i].Allocate(WordsFor(bank.SlotBytes(i)))) return false;
        if (ctx.bank2 && !ctx.cal.m_apBkgBuf2[i].Allocate(WordsFor(bank.SlotBytes(i) / 2))) return false;
    }
    return true;
}

// Reads bank 1 (and bank 2 behind it) from the CamCfg file; true when bank 1's section was there.
bool ReadBackgrounds(BankContext& ctx, const BackgroundBank& bank) {
    const uint32_t* sizes = bank.slotBytes ? bank.slotBytes->data() : nullptr;
    const SlotList first = bank.slotBytes ? HoldingEach(ctx.cal.m_apBkgBuf, bank.frames, *bank.slotBytes)
                                          : Holding(ctx.cal.m_apBkgBuf, 0, bank.frames, bank.bytes);
    const uint32_t bytes = bank.slotBytes ? SmallestOf(*bank.slotBytes, first.count) : bank.bytes;
    if (first.count == 0 ||
        ReadCamCfgFile(ctx.serial, ctx.model, DIR_BKG, first.data(), first.count, bytes, sizes) == 0)
        return false;
    if (ctx.bank2) {
        const SlotList second = Holding(ctx.cal.m_apBkgBuf2, 0, bank.frames, bank.bytes / 2);
        if (second.count != 0)
            ReadCamCfgFile(ctx.serial, ctx.model, DIR_BKG2, second.data(), second.count, bank.bytes / 2, nullptr);
    }
    return true;
}

// Current-conditions backgrounds and gain: allocated neutral, then read from
// the CurCfg file through its bounded reader.
bool AllocateCurrentConditions(BankContext& ctx) {
    ctx.cal.m_nCalRoiWidth = 0;
    ctx.cal.m_nCalRoiHeight = 0;
    if (ctx.NoCurrentConditions()) return true;
    const uint32_t frameBytes = CalibrationBufferSize(ctx.cam, true);
    const uint32_t slots = std::min(CurrentBackgroundSlots(ctx.cam), kCurBkgSlots);
    if (!AllocateAll(ctx.cal.m_apCurBkgBuf, slots, WordsFor(frameBytes))) return false;
    const SlotList backgrounds = Holding(ctx.cal.m_apCurBkgBuf, 0, slots, frameBytes);
    if (backgrounds.count != 0) {
        uint32_t width = 0;
        uint32_t height = 0;
        const int read = Guarded(0, [&] {
            return ReadCurCfgSection(ctx.serial, ctx.model, DIR_CUR_BKG, &width, &height, backgrounds.data(),
                                     backgrounds.count, frameBytes);
        });
        if (read != 0) {
            ctx.cal.m_nCalRoiWidth = width;
            ctx.cal.m_nCalRoiHeight = height;
        } else {
            // A read that failed part-way has written some of it: back to neutral.
            FillAllocated(ctx.cal.m_apCurBkgBuf, 0, slots, uint16_t{0}, WordsFor(frameBytes));
        }
    }

    const uint32_t gainSamples = CalibrationBufferSize(ctx.cam, false);
    if (!ctx.cal.m_pCurGainBuf.Allocate(gainSamples)) return false;
    if (!ctx.cal.m_pCurGainBuf.Empty()) {
        FillSlot(ctx.cal.m_pCurGainBuf, kNeutralGain, gainSamples);
        void* const gain[] = {ctx.cal.m_pCurGainBuf.Data()};
        const uint32_t capacity = static_cast<uint32_t>(ctx.cal.m_pCurGainBuf.Bytes());
        // The gain's window is the background section's.
        const int read = Guarded(0, [&] {
            return ReadCurCfgSection(ctx.serial, ctx.model, DIR_CUR_GAIN, nullptr, nullptr, gain, 1, capacity);
        });
        if (read == 0) FillSlot(ctx.cal.m_pCurGainBuf, kNeutralGain, gainSamples);
    }
    return true;
}

// Single-point gains: m frames of bank 1 and, with the plus-mode bank, m more
// of half the samples behind them; all neutral, then read from the file.
bool AllocateSinglePointGains(BankContext& ctx) {
    if (ctx.cameraSide || ctx.flashPlayer) return true;
    const uint32_t rulesFrames = CalibrationFrames(ctx.cam).singlePoint;
    uint32_t frames = std::min(rulesFrames, kCalSlots / 2);
    uint32_t samples = CalibrationBufferSize(ctx.cam, false);
    if (ctx.rawPlayer) {
        frames = rulesFrames != 0 ? 1 : 0;
        samples = RoundUpToCalibrationPage(samples);
    }
    std::span<BufferSlot<uint16_t>> gains(ctx.cal.m_apPscBuf);
    if (!AllocateAll(gains.first(frames), frames, samples)) return false;
    FillAllocated(ctx.cal.m_apPscBuf, 0, frames, kNeutralGain, samples);
    const uint32_t bytes = samples * 2;
    if (!ctx.Player()) {
        const SlotList first = Holding(ctx.cal.m_apPscBuf, 0, frames, bytes);
        if (first.count != 0) ReadCamCfgFile(ctx.serial, ctx.model, DIR_PSC, first.data(), first.count, bytes, nullptr);
    }
    if (ctx.bank2 && frames != 0) {
        const uint32_t half = samples / 2;
        if (!AllocateAll(gains.subspan(frames, frames), frames, half)) return false;
        FillAllocated(ctx.cal.m_apPscBuf, frames, frames, kNeutralGain, half);
        if (!ctx.Player()) {
            const SlotList second = Holding(ctx.cal.m_apPscBuf, frames, frames, size_t{half} * 2);
            if (second.count != 0)
                ReadCamCfgFile(ctx.serial, ctx.model, DIR_PSC2, second.data(), second.count, half * 2, nullptr);
        }
    }
    return true;
}

// The file holds multi-point data: the per-window layout keeps it with its
// backgrounds, the others in their parameter or polynomial sections.
bool FileHasMultiPoint(const BankContext& ctx) {
    if (BackgroundSlotBytes(ctx.cam)) return FindDirectoryID(ctx.serial, DIR_BKG) != 0;
    return FindDirectoryID(ctx.serial, DIR_PARAM) != 0 || FindDirectoryID(ctx.serial, DIR_PARAM2) != 0 ||
           FindDirectoryID(ctx.serial, DIR_POLY) != 0 || FindDirectoryID(ctx.serial, DIR_PACKED_BKG_POLY) != 0;
}

bool AllocateAdcOffsets(BankContext& ctx) {
    if (ctx.rawPlayer) return true;
    const uint32_t rows = std::min(AdcOffsetsCount(ctx.cam), kAdcOffsetSlots);
    const uint32_t rowBytes = AdcOffsetRowBytes(ctx.cam);
    for (uint32_t i = 0; i < rows; ++i)
        if (!ctx.cal.m_apAdcOffsetBuf[i].Allocate(rowBytes)) return false;
    const SlotList list = Holding(ctx.cal.m_apAdcOffsetBuf, 0, rows, rowBytes);
    if (list.count != 0 && rowBytes != 0) ReadCamCfgADCOffset(ctx.serial, ctx.model, list.data(), list.count, rowBytes);
    return true;
}

}  // namespace

namespace {

// What the banks' steps read of the camera object, built around its view.
BankContext ContextOf(CalibrationStore& cal, const CalibrationView& cam, uint32_t serial) {
    const CameraView& view = cam.view;
    return {.cal = cal,
            .cam = cam,
            .serial = serial,
            .model = view.id.modelCode,
            .rawPlayer = view.RawPlayer(),
            .flashPlayer = view.FlashPlayer(),
            .cameraSide = view.CameraSideCalibration(),
            .bank2 = SupportsPlusCalibration(cam)};
}

}  // namespace

QV_ERROR COrvCamera::AllocCameraBuffers() {
    // Steps other than the slots' own allocations (the port's answers, the
    // file names) may run out of memory too: that ends the open the same way.
    const auto allocate = [&] {
        LoadJ6Tables();
        const CameraView view = View();
        const CalibrationView cam{view, m_Sensor.m_nCamProcLevel};
        BankContext ctx = ContextOf(m_Cal, cam, m_Id.m_nSerialNo);
        _CAMERA_FILE& file = m_Settings.m_CamFile;

        const BackgroundBank bank = BackgroundBankOf(ctx);
        if (!AllocateBackgrounds(ctx, bank)) return false;
        m_LastFrame.m_pActiveBkgBuf = m_Cal.m_apBkgBuf[0].Data();
        if (!ctx.cameraSide && !ctx.Player() && bank.frames != 0 && !ReadBackgrounds(ctx, bank) &&
            view.OwnCalibration()) {
            for (uint32_t i = 0; i < bank.frames; ++i)
                if (!m_Cal.m_apBkgBuf[i].Empty())
                    FillOwnCalibrationBackground(m_Cal.m_apBkgBuf[i], ctx.ByteSamples(), bank.SlotBytes(i));
        }
        if (!AllocateCurrentConditions(ctx)) return false;
        if (!AllocateSinglePointGains(ctx)) return false;
        m_LastFrame.m_pActiveGainBuf = m_Cal.m_apPscBuf[0].Data();

        if (ctx.cameraSide && !ctx.flashPlayer) {
            file.bCalibLoaded = 0;
        } else if (ctx.rawPlayer) {
            // The recording brings the planes: no file behind them.
            file.bCalibLoaded = CalibrationFrames(cam).multiPoint != 0 ? 1 : 0;
            if (file.bCalibLoaded != 0 && !AllocAndResetMultiPSCBuffers(1, 0, 1)) return false;
        } else if (ctx.flashPlayer) {
            file.bCalibLoaded = 1;
            if (!AllocAndResetMultiPSCBuffers(1, 0, 0)) return false;
        } else {
            file.bCalibLoaded = FileHasMultiPoint(ctx) ? 1 : 0;
            if (file.bCalibLoaded != 0 && !AllocAndResetMultiPSCBuffers(1, 0, 0)) return false;
        }
        if (!AllocateAdcOffsets(ctx)) return false;
        ReadPlayerCalibration();

        const uint64_t workBytes = WorkBufferBytes(view);
        for (auto& buffer : m_Cal.m_apWorkBuf)
            if (!buffer.Allocate(static_cast<size_t>(workBytes))) return false;
        return true;
    };
    bool allocated = false;
    try {
        allocated = allocate();
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (allocated) return QV_ERR_NONE;
    // Nothing half-made stays: the camera cannot calibrate without every bank.
    m_Cal.ReleaseAll();
    m_LastFrame.m_pActiveBkgBuf = nullptr;
    m_LastFrame.m_pActiveGainBuf = nullptr;
    return QV_ERR_NO_RESOURCES;
}

QV_ERROR COrvCamera::LoadCalibrationFile() {
    const CameraView view = View();
    const CalibrationView cam{view, m_Sensor.m_nCamProcLevel};
    BankContext ctx = ContextOf(m_Cal, cam, m_Id.m_nSerialNo);
    // The mini-resizer cameras keep their multi-point data on the host even
    // when they calibrate themselves, and the PCI-X cameras have no backgrounds.
    const bool trMini = view.traits.trMini;
    const bool noBackgrounds = view.traits.calibration == CalibrationLayout::PciX;
    if ((ctx.cameraSide && !trMini) || (m_Cal.m_apBkgBuf[0].Empty() && !trMini && !noBackgrounds)) return QV_ERR_NONE;
    m_Callbacks.m_bAbortOp = 0;

    // Backgrounds: cleared, then read, in the frames there are.
    BackgroundBank bank;
    bank.frames = std::min(CalibrationFrames(cam).backgrounds, kCalSlots);
    bank.bytes = ::CalibrationBufferSize(cam, true);
    bank.slotBytes = BackgroundSlotBytes(cam);
    FillAllocated(m_Cal.m_apBkgBuf, 0, bank.frames, uint16_t{0}, kWholeSlot);
    FillAllocated(m_Cal.m_apBkgBuf2, 0, bank.frames, uint16_t{0}, kWholeSlot);
    ReadBackgrounds(ctx, bank);

    // Single-point gains: neutral, then read.
    const uint32_t frames = std::min(CalibrationFrames(cam).singlePoint, kCalSlots / 2);
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    FillAllocated(m_Cal.m_apPscBuf, 0, frames, kNeutralGain, kWholeSlot);
    const uint32_t gainBytes = ::CalibrationBufferSize(cam, false) * 2;
    if (const SlotList first = Holding(m_Cal.m_apPscBuf, 0, frames, gainBytes); first.count != 0)
        ReadCamCfgFile(ctx.serial, ctx.model, DIR_PSC, first.data(), first.count, gainBytes, nullptr);
    if (ctx.bank2) {
        FillAllocated(m_Cal.m_apPscBuf, frames, frames, kNeutralGain, kWholeSlot);
        if (const SlotList second = Holding(m_Cal.m_apPscBuf, frames, frames, gainBytes / 2); second.count != 0)
            ReadCamCfgFile(ctx.serial, ctx.model, DIR_PSC2, second.data(), second.count, gainBytes / 2, nullptr);
    }

    if (FileHasMultiPoint(ctx)) {
        m_Settings.m_CamFile.bCalibLoaded = 1;
        const bool secondBank = file.Settings.bPlus != 0 && !m_Cal.m_apBkgBuf2[0].Empty();
        AllocAndResetMultiPSCBuffers(m_Cal.m_apMultiPscBuf[0].Empty() ? 1 : 0, secondBank ? 1 : 0, 0);
    }

    // ADC offsets: held back from the camera until the file's are in.
    m_Control.m_bAdcWriteHold = 1;
    const uint32_t rows = std::min(AdcOffsetsCount(cam), kAdcOffsetSlots);
    const uint32_t rowBytes = ::AdcOffsetRowBytes(cam);
    FillAllocated(m_Cal.m_apAdcOffsetBuf, 0, rows, uint8_t{0}, rowBytes);
    const SlotList adc = Holding(m_Cal.m_apAdcOffsetBuf, 0, rows, rowBytes);
    if (rows != 0 && adc.count != 0 && ReadCamCfgADCOffset(ctx.serial, ctx.model, adc.data(), adc.count, rowBytes)) {
        m_Control.m_bAdcWriteHold = 0;
        m_Control.m_nAdcState = kAdcStateNone;  // the next settings write sends them
    }
    // The new generation of this layout applies one table to every ADC.
    if (view.traits.calibration == CalibrationLayout::P3 && view.id.newGen != 0 && adc.count > 1)
        for (uint32_t i = 1; i < adc.count; ++i)
            std::memcpy(m_Cal.m_apAdcOffsetBuf[i].Data(), m_Cal.m_apAdcOffsetBuf[0].Data(), rowBytes);
    return QV_ERR_NONE;
}

bool COrvCamera::AllocAndResetMultiPSCBuffers(int allocate, int secondBank, int noFile) {
    const CameraView view = View();
    const CalibrationView cam{view, m_Sensor.m_nCamProcLevel};
    const MultiPointBuffers layout = MultiPointLayout(cam, m_Sensor.m_bCalibFmt2 != 0, noFile != 0);
    if (layout.planes == 0) return true;
    auto& planes = m_Cal.m_apMultiPscBuf;
    auto& refs = m_Cal.m_apRefBuf;

    if (allocate != 0) {
        // What another layout or count left goes first.
        for (auto& slot : planes) slot.Release();
        for (auto& slot : refs) slot.Release();
        bool ok = true;
        for (uint32_t i = 0; i < layout.planes && ok; ++i) ok = planes[i].Allocate(layout.samples);
        for (uint32_t i = 0; i < layout.references && ok; ++i) ok = refs[i].Allocate(layout.samples);
        if (!ok) {
            // Without its planes the camera has no multi-point calibration to apply.
            for (auto& slot : planes) slot.Release();
            for (auto& slot : refs) slot.Release();
            m_Settings.m_CamFile.bCalibLoaded = 0;
            return false;
        }
    }

    // Neutral: polynomial 0, 0, 1.0, 0 per group; parameters 1.0 and references 0.
    constexpr uint32_t kPolynomialUnitPlane = 2;
    for (uint32_t i = 0; i < layout.planes; ++i) {
        const float neutral = layout.polynomial && i % 4 != kPolynomialUnitPlane ? 0.0f : 1.0f;
        FillAllocated(planes, i, 1, neutral, layout.samples);
    }
    FillAllocated(refs, 0, layout.references, uint16_t{0}, layout.samples);

    if (noFile != 0 || view.FlashPlayer()) return true;
    const uint32_t groups = layout.groups;
    const uint64_t samples = layout.samples;
    // Reads count buffers of `bytes` each into the slots that hold them; true when the section was there.
    const auto read = [&](uint32_t section, auto& slots, uint32_t count, uint64_t bytes) {
        if (bytes > UINT32_MAX) return false;
        const SlotList list = Holding(slots, 0, count, bytes);
        return list.count != 0 && ReadCamCfgFile(m_Id.m_nSerialNo, m_Id.m_nModelCode, section, list.data(), list.count,
                                                 static_cast<uint32_t>(bytes), nullptr) != 0;
    };
    if (secondBank != 0) {
        // The plus-mode bank: frames of half the samples.
        if (read(DIR_REF2, refs, 2 * groups, samples)) read(DIR_PARAM2, planes, 3 * groups, 2 * samples);
    } else if (layout.polynomial) {
        const uint32_t section = view.traits.calibration == CalibrationLayout::PciX ? DIR_PACKED_BKG_POLY : DIR_POLY;
        read(section, planes, 4 * groups, 4 * samples);
    } else {
        if (read(DIR_REF, refs, 2 * groups, 2 * samples)) read(DIR_PARAM, planes, 3 * groups, 4 * samples);
    }
    return true;
}
