// The background acquisition runs any plan (background_plan.h) the same way:
// the accumulator first (nothing changes when it cannot be had), the settings
// saved, the calibration settings written, then each step's settings, notice,
// recording, wait and frames, every sample summed in 32 bits and the sum
// shifted into the step's slot; the abort is polled before every step and
// every frame; at the end the saved settings go back byte for byte.
#include "calibration/background_acquisition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "calibration/background_plan.h"
#include "calibration/calibration_plan_tables.h"
#include "camera/clock_steps.h"
#include "camera/settings_read_rules.h"
#include "imagelib/pixel_statistics.h"
#include "platform/buffer_slot.h"

namespace {

using S = BkgSetting;

// The calibration settings: the whole sensor, raw, with every processing off.
constexpr uint32_t kFormat8Bit = 0;
constexpr uint32_t kFormat16Bit = 1;
constexpr uint16_t kNeutralGamma = 10;  // gamma x 10
constexpr uint32_t kNeutralBrightness = 25;
constexpr uint32_t kNeutralContrast = 10;
constexpr uint32_t kUncompressed = 100;  // percent
constexpr uint32_t kStartWaitMs = 10;    // a short wait that lets a running recording end

// Changes the camera's record only; nothing is sent here. The plan's initial changes and each
// step's own changes go on top of it, and the WriteSettings of the first step's writes sends the
// lot.
void ApplyCalibrationSettings(CalibrationCamera& cam, uint32_t depth) {
    _CAMERA_FILE& file = cam.file;
    _CAMERA_SETTINGS& s = file.Settings;
    // A depth of 8 selects the 8-bit format; 10 or 12 selects the 16-bit one.
    s.nImgFormat = depth > 8 ? kFormat16Bit : kFormat8Bit;
    s.nPixDepth = s.nPixDepthCopy = depth;
    s.nFlags2 &= ~kFlags2RecordMode;
    s.nFlags1 = 0;
    s.nPixGain = 0;
    s.nBinning = 0;
    s.nCiMode = 0;
    s.nRoiX = 0;
    s.nRoiY = 0;
    s.nRecMode = 0;
    s.nDynamicNr = 0;
    s.nSharpen = 0;
    s.bNoiseSens = 0;
    s.bNoiseRed = 0;
    s.bNoiseApsc = 0;
    s.bNoiseAuto = 0;
    s.nRoiWidth = s.nMaxWidth = file.nMaxWidth;
    s.nRoiHeight = s.nMaxHeight = file.nMaxHeight;
    s.wGamma = s.wGamma1 = kNeutralGamma;
    s.nBrightness = kNeutralBrightness;
    s.nContrast = kNeutralContrast;
    s.nCmpRatio = kUncompressed;
    s.bPlus = cam.calBank2;
    // The dark columns count as part of each row only at a processing level other than 0, so a
    // frame address taken from nRoiPixels depends on procLevel.
    s.nRoiPixels = file.nMaxHeight * (file.nMaxWidth + (cam.procLevel != 0 ? cam.darkCols : 0));
    // These fields lie outside the settings record, so putting the saved record back does not undo
    // them; AcquireNoiseData clears the two acquiring flags itself.
    file.bCalibLoaded = 0;
    cam.imageOffset = 0;
    cam.bkgAcquiring = 1;
    cam.calAcquiring = 1;
}

// Times in us or ns become clock steps with the file's clock and divider. The Param cases go
// through SetParameter at once; the others only edit the record and need a WriteSettings after
// them.
void Apply(CalibrationCamera& cam, CalibrationServices& services, const BkgChange& change) {
    _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t clock = cam.file.nClockHz;
    const uint32_t divider = cam.file.nClockDivider;
    const uint32_t v = change.value;
    switch (change.what) {
    case S::Gain: s.nGain = v; break;
    case S::PixelGain: s.nPixGain = v; break;
    case S::ExposureModeBit:
        // Any value other than zero sets the bit and zero clears it; the other flags stay as they
        // are.
        s.nFlags1 = v != 0 ? s.nFlags1 | kFlags1DoubleExposure : s.nFlags1 & ~kFlags1DoubleExposure;
        break;
    case S::DarkColumns: s.bNoiseDkCol = v; break;
    case S::RoiX: s.nRoiX = v; break;
    case S::RoiY: s.nRoiY = v; break;
    case S::RoiWidth: s.nRoiWidth = v; break;
    case S::RoiHeight: s.nRoiHeight = v; break;
    case S::PeriodUs: s.nPeriodSteps = US2Steps(clock, divider, v); break;
    case S::ExposureUs: s.nExposureSteps = US2Steps(clock, divider, v); break;
    case S::PeriodNs: s.nPeriodSteps = NS2Steps(clock, divider, v); break;
    case S::PeriodSteps: s.nPeriodSteps = v; break;
    case S::ExposureSteps: s.nExposureSteps = v; break;
    case S::ParamPeriod: services.SetParameter(QVP_PERIOD, v); break;
    case S::ParamExposure: services.SetParameter(QVP_EXPOSURE, v); break;
    case S::ParamClockSpeed: services.SetParameter(QVP_CLOCK_SPEED, v); break;
    }
}

// Bytes of one recorded frame in camera memory under the current settings.
uint64_t FrameBytes(const CalibrationCamera& cam, BkgFrameAddress address) {
    // Each size is rounded up to whole bytes after the bits of the entire frame are added: 1001
    // samples of 10 bits are 10010 bits, hence 1252 bytes. The 64-bit operands keep the product
    // from wrapping.
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint64_t depth = s.nPixDepth;
    switch (address) {
    case BkgFrameAddress::RoiPixels: return (uint64_t{s.nRoiPixels} * depth + 7) / 8;
    case BkgFrameAddress::RoiPixelsAndDark:
        return ((uint64_t{s.nRoiPixels} + uint64_t{cam.darkCols} * s.nRoiHeight) * depth + 7) / 8;
    default: return ((uint64_t{s.nRoiHeight} + cam.darkRows) * (uint64_t{s.nRoiWidth} + cam.darkCols) * depth + 7) / 8;
    }
}

// The acquisition's bank: its slots and what a slot holds when the plan writes
// one the bank lacks.
class Bank {
public:
    Bank(CalibrationCamera& cam, bool second) : m_cam(cam), m_second(second) {}

    std::array<BufferSlot<uint16_t>, kCalSlots>& Slots() {
        return m_second ? m_cam.cal.m_apBkgBuf2 : m_cam.cal.m_apBkgBuf;
    }
    // The slot, allocated (zeroed) at its full size when the bank lacks it;
    // null for an index past the bank or when the memory cannot be had.
    BufferSlot<uint16_t>* Slot(uint32_t index) {
        if (index >= kCalSlots) return nullptr;
        BufferSlot<uint16_t>& slot = Slots()[index];
        // The size is in bytes and the slot counts 16-bit samples, so an odd size rounds up: 5
        // bytes take 3 samples.
        if (slot.Empty() && !slot.Allocate((size_t{SlotBytes(index)} + 1) / 2)) return nullptr;
        return slot.Empty() ? nullptr : &slot;
    }
    void ZeroAll() {
        // Slots the bank lacks are passed over, not allocated.
        for (BufferSlot<uint16_t>& slot : Slots())
            if (!slot.Empty()) std::fill_n(slot.Data(), slot.Count(), uint16_t{0});
    }
    bool Second() const { return m_second; }

private:
    uint32_t SlotBytes(uint32_t index) const {
        const CalibrationBanks& banks = m_cam.banks;
        const uint32_t bytes =
            banks.slotBytes && index < banks.slotBytes->size() ? (*banks.slotBytes)[index] : banks.frameBytes;
        // Frames of the second bank hold half the rows, so a slot of 2000 bytes in the first bank
        // has 1000 here.
        return m_second ? bytes / 2 : bytes;
    }

    CalibrationCamera& m_cam;
    bool m_second;
};

// What a step ended with.
enum class StepEnd : uint8_t { Done, Failed, Aborted };

// The end and the failure are separate: a step that read its frames after a failed wait ends Done
// with a failure set, and an abort alone sets no failure. lastWait stays empty when no recording
// reached its wait.
struct StepOutcome {
    StepEnd end = StepEnd::Done;
    QV_ERROR failure = QV_ERR_NONE;
    std::optional<QV_ERROR> lastWait;
};

// Runs the steps of one plan one after another, keeping the frame buffer and address list between
// them. The camera, services, plan and accumulator are borrowed by reference and must outlive it.
class Executor {
public:
    Executor(CalibrationCamera& cam, CalibrationServices& services, const BackgroundPlanSteps& plan,
             BufferSlot<uint32_t>& acc)
        : m_cam(cam), m_services(services), m_plan(plan), m_acc(acc) {}

    // Writes the settings, records and sums the frames, then stores the average. The slot is
    // fetched only after the last frame was read, so a step that fails or is aborted before then
    // leaves the bank as it was.
    StepOutcome Run(const BkgStep& step) {
        StepOutcome out;
        if (step.rewriteDacs) m_cam.rewriteDacs = 1;
        // Each write is sent and given its pause before the next is applied, so a plan can set a
        // long period first and the final one after it.
        for (const BkgWrite& write : step.writes) {
            for (const BkgChange& change : write.changes) Apply(m_cam, m_services, change);
            m_services.WriteSettings();
            m_services.Pause(write.pauseMs);
        }
        if (step.notice) {
            const BkgNotice& n = *step.notice;
            m_services.Notice(0, n.step, n.flag, n.frames, n.slot);
        }
        // Raised after the writes, so the flag is set when the recording starts whatever those
        // writes did with it.
        if (step.rewriteDacsBeforeRecord) m_cam.rewriteDacs = 1;

        // The step's samples: half of them, at half the offset, in the second bank.
        Bank bank(m_cam, step.bank == BkgBank::Selected && m_cam.calBank2 != 0);
        const uint32_t offset = bank.Second() ? step.offset / 2 : step.offset;
        uint32_t count = bank.Second() ? step.count / 2 : step.count;
        // Keeps the sums inside the accumulator, whatever count the plan asks for.
        count = static_cast<uint32_t>(std::min<size_t>(count, m_acc.Count()));

        // A frame is read whole into a buffer of the transfer's size; only the
        // step's samples of it are summed.
        const uint32_t bufferBytes = m_services.ReadBufferBytes(step.readOut, m_cam.file);
        if (bufferBytes == 0) return Fail(out, QV_ERR_FAILED);
        if (!m_frame.Allocate(bufferBytes)) return Fail(out, QV_ERR_NO_RESOURCES);
        const size_t sampleBytes = step.samples == BkgSamples::Words ? 2 : 1;
        // A transfer of 1000 bytes holds 500 words or 1000 bytes' worth of samples; without this
        // limit Sum would read past the frame buffer.
        count = static_cast<uint32_t>(std::min<size_t>(count, bufferBytes / sampleBytes));
        // Clearing count entries is enough, because Sum and Store touch no entry beyond them.
        std::fill_n(m_acc.Data(), count, 0u);

        // The sum runs over all recordings of the step, so the shift must match recordings times
        // frames: 16 recordings of one frame need a shift of 4.
        for (uint32_t r = 0; r < step.recordings; ++r) {
            if (m_services.AbortRequested()) return Abort(out);
            if (!Record(step, out)) return out;
            for (uint32_t f = 0; f < step.frames.count; ++f) {
                if (m_services.AbortRequested()) return Abort(out);
                // A first frame of 3 with stride 2 and count 16 reads frames 3, 5, and so on up to
                // 33.
                const uint32_t index = step.frames.first + f * step.frames.stride;
                // What the read takes as position depends on the step: the frame index itself, the
                // camera's listed address, or the index times the frame's bytes.
                int64_t where = index;
                if (step.address == BkgFrameAddress::AddressList) {
                    if (index >= m_addresses.size()) return Fail(out, QV_ERR_FAILED);
                    where = static_cast<int64_t>(m_addresses[index]);
                } else if (step.address != BkgFrameAddress::Index) {
                    where = static_cast<int64_t>(index * FrameBytes(m_cam, step.address));
                }
                const QV_ERROR read = m_services.ReadFrame(step.readOut, where, m_frame.Data(), bufferBytes,
                                                           kNoCalibrationPair, static_cast<int32_t>(index));
                // Counted before the result is looked at, so a failed read advances the progress
                // too.
                m_services.Progress();
                if (read != QV_ERR_NONE) return Fail(out, read);
                Sum(step.samples, count);
                if (step.pauseAfterReadMs != 0) m_services.Pause(step.pauseAfterReadMs);
            }
        }
        BufferSlot<uint16_t>* slot = bank.Slot(step.slot);
        if (slot == nullptr) return Fail(out, QV_ERR_NO_RESOURCES);
        const uint32_t stored = Store(*slot, offset, count, step.shift);
        // Uses the averages just stored, and only as many as fitted in the slot. It must come
        // before the bank is cleared, or the gain would be computed from zeros.
        if (step.backgroundGain) {
            if (m_plan.byteSlots)
                ComputeBackgroundGain(m_cam, m_services, reinterpret_cast<const uint8_t*>(slot->Data()) + offset,
                                      stored);
            else
                ComputeBackgroundGain(m_cam, m_services, slot->Data() + offset, stored);
        }
        // Clears every slot the bank has, not just this step's; the background gain is then what
        // remains of the step.
        if (step.clearBank) bank.ZeroAll();
        return out;
    }

private:
    // Returns the outcome so that a caller can end the step in one statement. A later failure in
    // the same step replaces an earlier one.
    StepOutcome& Fail(StepOutcome& out, QV_ERROR failure) {
        out.end = StepEnd::Failed;
        out.failure = failure;
        return out;
    }
    StepOutcome& Abort(StepOutcome& out) {
        out.end = StepEnd::Aborted;
        return out;
    }

    // One recording of the step, inside its grab; false when the step ends here.
    bool Record(const BkgStep& step, StepOutcome& out) {
        if (step.grabFrames != 0) {
            const QV_ERROR grab = m_services.OpenGrab(step.grabFrames);
            if (grab != QV_ERR_NONE) {
                Fail(out, grab);
                return false;
            }
        }
        // The result is held back until the wait is over and the grab is closed, so an opened grab
        // is closed on failure as well. A recording failure then takes precedence over a failed
        // wait.
        const QV_ERROR recorded = m_services.Record(step.recordFrames);
        if (step.pauseAfterRecordMs != 0) m_services.Pause(step.pauseAfterRecordMs);
        const QV_ERROR waited = m_services.Wait(step.waitMs);
        out.lastWait = waited;
        m_services.Pause(step.pauseAfterWaitMs);
        if (step.grabFrames != 0) m_services.CloseGrab();
        if (recorded != QV_ERR_NONE) {
            Fail(out, recorded);
            return false;
        }
        if (waited != QV_ERR_NONE) {
            // A camera that reads its memory whatever the wait said still
            // gives its frames; the step counts as failed all the same.
            Fail(out, waited);
            if (!step.readAfterFailedWait) return false;
            // The failure stays set while the end goes back to Done, so Run goes on to read the
            // frames and AcquireNoiseData still sees the error.
            out.end = StepEnd::Done;
        }
        if (step.addressListFrames != 0) {
            // Fetched anew after each recording; its size bounds the frame indexes Run may look
            // up.
            m_addresses.assign(step.addressListFrames, 0);
            const QV_ERROR listed = m_services.GetAddressList(step.addressListFrames, m_addresses.data());
            if (listed != QV_ERR_NONE) {
                Fail(out, listed);
                return false;
            }
        }
        return true;
    }

    // Adds one frame to the sums. Even 32 frames of 65535 reach only 2097120, far below the 32-bit
    // limit.
    void Sum(BkgSamples samples, uint32_t count) {
        uint32_t* acc = m_acc.Data();
        const uint8_t* frame = m_frame.Data();
        switch (samples) {
        case BkgSamples::Words:
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t v;
                // The frame is a byte buffer, so each word is copied out instead of being read
                // through a cast pointer.
                std::memcpy(&v, frame + 2 * size_t{i}, sizeof v);
                acc[i] += v;
            }
            break;
        case BkgSamples::Bytes:
            for (uint32_t i = 0; i < count; ++i) acc[i] += frame[i];
            break;
        case BkgSamples::BytesTimes4:
            // Brings bytes to the 10-bit scale: 255 counts as 1020.
            for (uint32_t i = 0; i < count; ++i) acc[i] += 4u * frame[i];
            break;
        }
    }

    // The average into the slot from `offset`, never past the slot; the samples stored.
    uint32_t Store(BufferSlot<uint16_t>& slot, uint32_t offset, uint32_t count, uint32_t shift) {
        const uint32_t* acc = m_acc.Data();
        // Counted in the unit of the offset: bytes for byte slots, otherwise 16-bit samples.
        const size_t capacity = m_plan.byteSlots ? slot.Bytes() : slot.Count();
        if (offset >= capacity) return 0;
        // With a capacity of 1000, an offset of 900 and a count of 200, 100 samples are stored.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, capacity - offset));
        if (m_plan.byteSlots) {
            uint8_t* out = reinterpret_cast<uint8_t*>(slot.Data()) + offset;
            for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(acc[i] >> shift);
        } else {
            uint16_t* out = slot.Data() + offset;
            // The shift drops the fraction: a sum of 350 over 32 frames is stored as 10.
            for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(acc[i] >> shift);
        }
        return n;
    }

    CalibrationCamera& m_cam;
    CalibrationServices& m_services;
    const BackgroundPlanSteps& m_plan;
    BufferSlot<uint32_t>& m_acc;
    BufferSlot<uint8_t> m_frame;
    std::vector<uint64_t> m_addresses;
};

// Finds the level the brightest samples start at and returns the gain that stretches the range
// left above it to full scale. For 16-bit samples a level of 24 gives 0x100000 / 1000 = 1048.
template <typename Sample>
uint32_t BackgroundGain(CalibrationServices& services, const Sample* samples, uint32_t count) {
    // 1024 = gain 1.0 of the 16-bit samples' 1024 levels; the 8-bit samples'
    // 256 levels give 0x40000 / 256 for it.
    constexpr uint32_t kBins = sizeof(Sample) == 1 ? 256 : 1024;
    constexpr uint32_t kFullScale = sizeof(Sample) == 1 ? 0x40000 : 0x100000;
    // The level under which all but the brightest 0.5 % of the samples lie.
    constexpr int32_t kBrightestShare = 200;
    std::array<uint32_t, kBins> hist{};
    // Without samples the histogram stays all zero and the gain is still computed and published.
    if (samples != nullptr) Histogram(reinterpret_cast<const uint8_t*>(samples), count, hist.data(), kBins, 1);
    const int32_t level =
        FindCumulative(hist.data(), kBins, static_cast<uint32_t>(static_cast<int32_t>(count) / kBrightestShare));
    // FindCumulative answers at most kBins - 2 and at least -1: the divisor is 2 to kBins + 1.
    const uint32_t gain = kFullScale / static_cast<uint32_t>(static_cast<int32_t>(kBins) - level);
    services.SetBackgroundGainValue(gain);
    char line[64];
    std::snprintf(line, sizeof line, "Background Gain: %d", static_cast<int>(gain));
    services.Debug(line);
    return gain;
}

}  // namespace

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices& services, const uint8_t* samples,
                               uint32_t count) {
    return BackgroundGain(services, samples, count);
}

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices& services, const uint16_t* samples,
                               uint32_t count) {
    return BackgroundGain(services, samples, count);
}

// Saves the settings, runs the plan's steps and puts the settings back. A failed step does not
// stop the run; only an abort ends it early, and that path goes through the same restore.
QV_ERROR AcquireNoiseData(CalibrationCamera& cam, CalibrationServices& services) {
    const BackgroundPlanSteps plan = BuildBackgroundPlan(cam);
    if (plan.plan == BackgroundPlan::None) return QV_ERR_NONE;

    // The accumulator: 32-bit sums of a whole frame with its dark columns.
    BufferSlot<uint32_t> acc;
    const uint64_t accSamples = (uint64_t{cam.file.nMaxWidth} + cam.darkCols) * cam.file.nMaxHeight;
    // Sample counts and offsets are 32-bit throughout, so a larger frame is refused before
    // anything is changed.
    if (accSamples > std::numeric_limits<uint32_t>::max() || !acc.Allocate(static_cast<size_t>(accSamples)))
        return QV_ERR_NO_RESOURCES;

    // Must be copied before ApplyCalibrationSettings overwrites the record.
    const _CAMERA_SETTINGS saved = cam.file.Settings;
    services.Wait(kStartWaitMs);
    services.StartProgress(plan.progressTotal);
    ApplyCalibrationSettings(cam, plan.depth);
    for (const BkgChange& change : plan.initial) Apply(cam, services, change);
    services.Progress();
    if (plan.j5Periods) {
        // The rewritten periods stay with the camera after the acquisition; only the settings
        // record is put back.
        cam.j5Periods = *plan.j5Periods;
        PublishJ5Tables(cam.j5Periods);
    }
    // Slots the plan does not measure then hold zeros instead of an earlier acquisition's frames.
    if (plan.zeroSlotsFirst) Bank(cam, cam.calBank2 != 0).ZeroAll();

    Executor executor(cam, services, plan, acc);
    std::optional<QV_ERROR> firstFailure;
    QV_ERROR lastWait = QV_ERR_NONE;
    for (const BkgStep& step : plan.steps) {
        if (services.AbortRequested()) break;
        const StepOutcome outcome = executor.Run(step);
        if (outcome.lastWait) lastWait = *outcome.lastWait;
        // Only the first failure is kept, and the next step still runs.
        if (outcome.failure != QV_ERR_NONE && !firstFailure) firstFailure = outcome.failure;
        if (outcome.end == StepEnd::Aborted) break;
    }

    // Takes the saved record, since the camera's own still holds the calibration settings at this
    // point.
    if (plan.restoreClockSpeed) services.WriteClockSpeedRegisters(saved);
    if (plan.rewriteDacsAtEnd) cam.rewriteDacs = 1;
    cam.file.Settings = saved;
    services.WriteSettings();
    cam.bkgAcquiring = 0;
    cam.calAcquiring = 0;
    services.Progress();
    // Asked again here, so an abort outranks any failure, even one requested after the last step.
    if (services.AbortRequested()) return QV_ERR_ABORTED;
    switch (plan.result) {
    case BkgResult::FirstFailure: return firstFailure.value_or(QV_ERR_NONE);
    case BkgResult::LastWait: return lastWait;
    case BkgResult::Zero: return QV_ERR_NONE;
    }
    return QV_ERR_NONE;
}
