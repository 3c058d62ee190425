// Legend: g the gain level, P the period, E the exposure, RO the read-out
// time (clock steps), W x H the raster, maxW a calibration row, O the
// pedestal, z the zone, P0 the region's first sample in a full-height plane.
#include "imaging/readout/p_calibration.h"

#include <algorithm>

#include "camera/clock_steps.h"
#include "camera/period_zone.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/readout/j_calibration_choice.h"

namespace {

constexpr uint32_t kMax10 = 1023;
constexpr uint32_t kGainOne = 1024;
constexpr uint32_t kSecondOfPair = 1;    // pairIndex of the second image of an exposure pair
constexpr uint32_t kSecondPairBank = 8;  // P3 backgrounds of a pair's second image
constexpr uint32_t kTargetPhases = 4;
constexpr uint32_t kRefsPerZone = 2, kSlopesPerZone = 3;

enum class BackgroundSource : uint8_t { CurrentConditions, BankOne, BankTwo };

// The extent a walk of a W x H raster reads.
uint64_t Extent(uint32_t W, uint32_t H, const calcorr::CalWalk& walk) {
    return RegionSamples(W, H, walk.rowStep, {.Lp = walk.plusLength, .Sp = walk.plusSkip});
}

template <typename T>
const T* SlotStart(const BufferSlot<T>& slot) {
    return slot.Empty() ? nullptr : slot.Data();
}

}  // namespace

PCalIndices ChoosePCalIndices(PIndexRule rule, uint32_t g, int32_t pairIndex, uint32_t P, uint32_t E, uint32_t RO,
                              bool doubledSteps, bool newGen, bool player) {
    PCalIndices out;
    const bool second = pairIndex == static_cast<int32_t>(kSecondOfPair);
    const bool continuous = uint64_t{RO} + E >= P;  // the sensor never idles
    switch (rule) {
    case PIndexRule::Pair18:
        out.background = 2 * g + (continuous ? 1 : 0) + (second ? kSecondPairBank : 0);
        out.gain = second || continuous ? 1 : 0;
        break;
    case PIndexRule::Zone:
        out.zone = static_cast<uint32_t>(P4ZoneIndex(static_cast<int>(P), static_cast<int>(RO), newGen ? 1 : 0));
        out.background = out.zone;
        break;
    case PIndexRule::Period20: {
        const uint64_t idle = doubledSteps ? 2 * uint64_t{kPPeriodMarginSteps} : kPPeriodMarginSteps;
        out.background = P > uint64_t{RO} + idle && !second ? 2 * g : 2 * g + 1;
        out.gain = out.background;
        break;
    }
    case PIndexRule::Zero: break;
    }
    if (player) {
        out.background = 0;
        out.gain = 0;
    }
    return out;
}

uint32_t PReadOutSteps(const _CAMERA_FILE& frame, uint32_t H, bool halfRows, bool doubledSteps) {
    const uint32_t rows = halfRows ? H / 2 : H;
    const uint32_t RO = ComputeReadOutSteps(rows + frame.nExtraRows, frame.nClocksPerRow, frame.nClockDivider);
    return doubledSteps ? 2 * RO : RO;
}

PCalPlanes ChoosePCalPlanes(const PCalInputs& in) {
    const CalibrationStore& store = in.store;
    const _CAMERA_SETTINGS& fs = in.frame.Settings;
    const uint32_t W = in.plan.W, H = in.plan.H, maxW = in.frame.nMaxWidth;
    const bool plus = in.plan.plus;
    PCalPlanes out;
    out.zone = in.indices.zone;
    for (calcorr::CalWalk* walk : {&out.background, &out.gain, &out.refs[0], &out.refs[1]}) walk->W = W;
    // The full-height planes are rows of maxW: a wider region lies in none.
    const bool fullSize = W <= maxW;
    const uint32_t rowStep = fullSize ? maxW - W : 0;

    // Where the region starts in the full-height planes and in the plus
    // mode's half-height bank.
    const uint64_t column = in.plan.fullWidth ? 0 : (uint64_t{fs.nBinning} + 1) * fs.nRoiX;
    const uint64_t P0 = uint64_t{fs.nRoiY} * maxW + column;
    const uint64_t halfP0 = uint64_t{fs.nRoiY} * maxW / 2 + column;

    BackgroundSource source = BackgroundSource::BankOne;
    const uint32_t b = in.indices.background;
    if (in.match)
        source = BackgroundSource::CurrentConditions;
    else if (plus && b < kCalSlots && !store.m_apBkgBuf2[b].Empty())
        source = BackgroundSource::BankTwo;
    const bool bankOneServesPlus = plus && source == BackgroundSource::BankOne;
    // Bank one serves a plus-mode frame over every other row (row pair).
    const JPlusStepping fullStep =
        bankOneServesPlus ? PlusStepping(in.colour, in.pairedPlusRows, W, maxW) : JPlusStepping{};
    const auto fullWalk = [&](calcorr::CalWalk& walk) {
        walk.rowStep = rowStep;
        walk.plusLength = fullStep.Lp;
        walk.plusSkip = fullStep.Sp;
    };

    switch (source) {
    case BackgroundSource::CurrentConditions:
        if (in.pairIndex >= 0) {
            const BufferSlot<uint16_t>* slot =
                static_cast<uint32_t>(in.pairIndex) < kCurBkgSlots ? &store.m_apCurBkgBuf[in.pairIndex] : nullptr;
            out.background.p = slot != nullptr ? SlotRegion(*slot, 0, uint64_t{W} * H) : nullptr;
            if (out.background.p != nullptr) out.selBkg = slot->Data();
        }
        break;
    case BackgroundSource::BankTwo:
        out.background.rowStep = rowStep;
        if (fullSize) out.background.p = BankRegion(store.m_apBkgBuf2, b, halfP0, Extent(W, H, out.background));
        if (out.background.p != nullptr) out.selBkg = store.m_apBkgBuf2[b].Data();
        break;
    case BackgroundSource::BankOne:
        fullWalk(out.background);
        if (fullSize) out.background.p = BankRegion(store.m_apBkgBuf, b, P0, Extent(W, H, out.background));
        if (out.background.p != nullptr) out.selBkg = store.m_apBkgBuf[b].Data();
        break;
    }

    // The gain planes of the bank lie where the background of the first bank
    // would, with the halved rows of plus mode when another serves.
    const uint64_t gainOffset = plus && !bankOneServesPlus ? halfP0 : P0;
    out.gainOn = fs.bNoiseSens != 0 || fs.bNoiseApsc != 0;
    if (fs.bNoiseApsc != 0) {
        const JPlusStepping step =
            bankOneServesPlus ? PlusStepping(in.colour, in.pairedPlusRows, W, W) : JPlusStepping{};
        out.gain.plusLength = step.Lp;
        out.gain.plusSkip = step.Sp;
        out.gain.p = SlotRegion(store.m_pCurGainBuf, 0, Extent(W, H, out.gain));
        out.selGain = SlotStart(store.m_pCurGainBuf);
    } else if (fs.bNoiseSens != 0) {
        fullWalk(out.gain);
        const uint32_t g = in.indices.gain;
        if (fullSize) out.gain.p = BankRegion(store.m_apPscBuf, g, gainOffset, Extent(W, H, out.gain));
        if (g < kCalSlots) out.selGain = SlotStart(store.m_apPscBuf[g]);
    }
    if (out.gain.p == nullptr) out.selGain = nullptr;

    // The three-segment gain, when the camera file says its planes were
    // acquired: with any of them missing the single gain serves.
    const bool multiConfigured = in.frame.bCalibLoaded != 0 && !store.m_apRefBuf[0].Empty() && fs.bNoiseSens != 0;
    if (multiConfigured && fullSize) {
        bool whole = true;
        for (uint32_t k = 0; k < 2; ++k) {
            fullWalk(out.refs[k]);
            out.refs[k].p = BankRegion(store.m_apRefBuf, int64_t{kRefsPerZone} * out.zone + k, gainOffset,
                                       Extent(W, H, out.refs[k]));
            whole = whole && out.refs[k].p != nullptr;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            out.slopes[k] = BankRegion(store.m_apMultiPscBuf, int64_t{kSlopesPerZone} * out.zone + k, gainOffset,
                                       Extent(W, H, out.refs[0]));
            whole = whole && out.slopes[k] != nullptr;
        }
        // The targets: the first sample of each reference at the region, one
        // per Bayer phase on a colour camera.
        whole = whole && Extent(W, H, out.refs[0]) >= (in.colour ? kTargetPhases : 1);
        if (whole) {
            for (uint32_t k = 0; k < 2; ++k)
                for (uint32_t phase = 0; phase < kTargetPhases; ++phase)
                    out.targets[k][phase] = out.refs[k].p[in.colour ? phase : 0];
        }
        out.multi = whole;
    }
    if (!out.multi) {
        out.refs[0].p = out.refs[1].p = nullptr;
        for (const float*& s : out.slopes) s = nullptr;
    }
    return out;
}

void CorrectP(std::span<uint16_t> raster, uint32_t W, const PCalPlanes& planes, const DarkLevelArrays& levels,
              uint32_t O, bool dkcol, uint32_t bayer, bool colour) {
    if (dkcol) {
        // A missing background is zeros: the row's dark level alone.
        if (planes.background.p != nullptr)
            calcorr::SubtractBackgroundRamp(raster, planes.background, levels, O, 0, kGainOne, kMax10);
        else
            calcorr::SubtractDarkRamp(raster, W, levels, O, kMax10);
    } else if (planes.background.p != nullptr) {
        calcorr::SubtractBackgroundScaled(raster, planes.background, kGainOne, kMax10);
    }
    if (planes.multi)
        calcorr::ThreeSegmentGain(raster, planes.refs, planes.slopes, planes.targets, colour, bayer, kMax10);
    else if (planes.gain.p != nullptr)
        calcorr::SinglePointGain(raster, planes.gain, kMax10);
}
