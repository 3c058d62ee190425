// Legend: W the samples of a row, R the rows, S the leading dark bytes
// skipped, N the dark samples kept from each end of a row, T where the second
// group starts, v a 10-bit sample, u = v + the pedestal, b its background
// sample, g its gain sample, K the background gain, x = v / 1023, c0 to c3 the
// polynomial planes, y the polynomial's value.
#include "imaging/readout/pcix_calibration.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "QvImageFilters.h"
#include "calibration/calibration_store.h"
#include "imaging/readout/finishing_pipeline.h"

namespace {

constexpr uint32_t kGainShift = 10;             // gains and the background gain count in 1024ths
constexpr uint32_t kPolynomialKeepAbove = 800;  // brighter samples are never darkened by the response
constexpr double kFullScale = 1023.0;           // the response maps x = v / 1023 to y / 1023
constexpr uint32_t kSampleBytes = 2;
constexpr uint32_t kHalfTurn = 2, kQuarterTurns = 3;
constexpr int32_t kDemosaicDefault = 3;
constexpr uint32_t kCiModeDefault = 1;  // QVP_CI_MODE 1 asks for the default demosaic

// Runs f(row's samples, row index) over rows of W samples (the last may be short).
template <typename F>
void ForEachRow(std::span<uint16_t> v, uint32_t W, F&& f) {
    if (W == 0) return;
    for (size_t start = 0, row = 0; start < v.size(); start += W, ++row)
        f(v.subspan(start, std::min<size_t>(W, v.size() - start)), row);
}

// Where sample c of row r of a walk lies in its frame.
size_t WalkOffset(const calcorr::CalWalk& w, size_t r, size_t c) { return r * (size_t{w.W} + w.rowStep) + c; }

}  // namespace

uint32_t PciXLeadingSkip(const PciXRules& rules, uint32_t hwVersion) {
    if (hwVersion < kPciXSecondBoard) return rules.skipOld;
    if (hwVersion < kPciXThirdBoard) return rules.skipMid;
    return 0;
}

uint32_t PciXSecondDarkGroup(const PciXRules& rules, uint32_t hwVersion, uint32_t W) {
    return hwVersion < kPciXSecondBoard ? W + rules.xcalOffset : rules.xcalOffset;
}

PciXGeometry PciXGeometryOf(const _CAMERA_SETTINGS& frame) {
    const uint64_t factor = uint64_t{frame.nBinning} + 1;
    const uint64_t W = frame.nRoiWidth * factor, R = frame.nRoiHeight * factor;
    if (W > UINT32_MAX || R > UINT32_MAX) return {};
    return {static_cast<uint32_t>(W), static_cast<uint32_t>(R)};
}

uint32_t PciXUndecodedBytes(const CameraView&, const _CAMERA_FILE& frame) {
    const PciXGeometry g = PciXGeometryOf(frame.Settings);
    const uint64_t bytes = uint64_t{kSampleBytes} * g.W * g.R;
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

void PciXDegammaRows(const uint8_t* transfer, uint32_t pitch, uint32_t skip, uint16_t* samples, uint32_t W,
                     uint32_t R) {
    const uint16_t* const table = g_anDeG;
    for (uint32_t r = 0; r < R; ++r) {
        const uint8_t* in = transfer + size_t{r} * pitch + skip;
        uint16_t* out = samples + size_t{r} * W;
        uint32_t c = 0;
        // Four at a time: the loads of the table do not wait on each other.
        for (; c + 4 <= W; c += 4) {
            const uint16_t a = table[in[c]], b = table[in[c + 1]], d = table[in[c + 2]], e = table[in[c + 3]];
            out[c] = a;
            out[c + 1] = b;
            out[c + 2] = d;
            out[c + 3] = e;
        }
        for (; c < W; ++c) out[c] = table[in[c]];
    }
}

void PciXKeepDarkSamples(const uint8_t* transfer, uint32_t pitch, uint32_t R, uint32_t N, uint32_t T,
                         std::span<uint16_t> xcal) {
    const size_t rows = std::min<size_t>(R, xcal.size() / kXCalSamplesPerRow);
    const size_t n = std::min<size_t>(N, kXCalSamplesPerRow / 2);
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t* row = transfer + r * pitch;
        uint16_t* kept = xcal.data() + r * kXCalSamplesPerRow;
        std::fill(kept, kept + kXCalSamplesPerRow, uint16_t{0});
        for (size_t j = 0; j < n; ++j) {
            if (j < pitch) kept[j] = g_anDeG[row[j]];
            if (size_t{T} + j < pitch) kept[n + j] = g_anDeG[row[T + j]];
        }
    }
}

void PciXCurrentCalibration(std::span<uint16_t> v, calcorr::CalWalk background, calcorr::CalWalk gain,
                            uint32_t pedestal, uint32_t K, bool apsc) {
    const uint32_t W = background.p != nullptr ? background.W : gain.W;
    const bool gainOn = apsc && gain.p != nullptr;
    ForEachRow(v, W == 0 ? static_cast<uint32_t>(v.size()) : W, [&](std::span<uint16_t> row, size_t r) {
        for (size_t c = 0; c < row.size(); ++c) {
            const uint64_t u = uint64_t{row[c]} + pedestal;
            const uint64_t b = background.p != nullptr ? background.p[WalkOffset(background, r, c)] : 0;
            if (u <= b) {
                row[c] = 0;
                continue;
            }
            if (u > kPciXSampleMax - 1) {
                row[c] = kPciXSampleMax;
                continue;
            }
            uint64_t x = ((u - b) * K) >> kGainShift;
            if (gainOn) x = (x * gain.p[WalkOffset(gain, r, c)]) >> kGainShift;
            row[c] = static_cast<uint16_t>(std::min<uint64_t>(x, kPciXSampleMax));
        }
    });
}

void PciXPolynomial(std::span<uint16_t> v, const float* const (&planes)[4], const calcorr::CalWalk& stepping) {
    for (const float* plane : planes)
        if (plane == nullptr) return;
    ForEachRow(v, stepping.W, [&](std::span<uint16_t> row, size_t r) {
        const size_t at = WalkOffset(stepping, r, 0);
        const float *c0 = planes[0] + at, *c1 = planes[1] + at, *c2 = planes[2] + at, *c3 = planes[3] + at;
        for (size_t c = 0; c < row.size(); ++c) {
            const double x = row[c] / kFullScale;
            double y = kFullScale * (((double{c0[c]} * x + c1[c]) * x + c2[c]) * x + c3[c]);
            if (row[c] > kPolynomialKeepAbove) y = std::max(y, static_cast<double>(row[c]));
            // Not-a-number (an empty plane) counts as below 0.
            row[c] = !(y >= 0.0) ? 0 : y > kFullScale ? kPciXSampleMax : static_cast<uint16_t>(y);
        }
    });
}

uint32_t PciXRotationIndex(uint32_t rotAngle) {
    const uint32_t r = rotAngle < std::size(kRotationDegrees) ? rotAngle : 0;
    return (r + kHalfTurn) & kQuarterTurns;
}

int32_t PciXDemosaicCode(uint32_t realSize, uint32_t ciMode) {
    if (realSize == 0 || ciMode == kCiModeDefault) return kDemosaicDefault;
    return static_cast<int32_t>(ciMode);
}
