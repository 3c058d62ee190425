// Legend: w x h the image, p bytes per pixel of the format, e the extra pixels
// of row 0, rb the bytes of a pair of rows, k the rows the plus-mode stretch
// leaves out.
#include "imaging/readout/j_header_rows.h"

#include <algorithm>
#include <cstring>

#include "camera/zoom.h"
#include "imagelib/image_bytes.h"

namespace {

// The header covers 32 pixels of each row it touches, whatever their size.
constexpr uint32_t kHeaderPixels = 32;
constexpr uint32_t kUnzoomed = 100;
// The HD window indices from which the exempt models carry the header too.
constexpr uint32_t kHdRoiWithHeader = 2;
// The rows the cascade starts from: the header sits in rows 0-1, or 0-3 in
// plus mode.
constexpr uint32_t kCascadeFrom = 2, kCascadeFromPlus = 4;
// The full region of the P5 sensor sends the header even without IRIG or AE.
constexpr uint32_t kFullRegionWidth = 2336, kFullRegionHeight = 1728;
// The plus-mode stretch leaves out at least 8 rows, or 12 at the frame's zoom.
constexpr int kStretchRowsMin = 8, kStretchRowsUnzoomed = 12;
constexpr uint32_t kPairRows = 2;

JHeaderRepair PlanCascade(const JHeaderRules& rules, const _CAMERA_SETTINGS& fs, const _CAMERA_SETTINGS& cur,
                          uint32_t w, uint32_t h, uint64_t imageBytes) {
    JHeaderRepair r;
    const bool noiseReduced = fs.bNoiseRed != 0;
    const bool wholeRow = rules.wholeRow && noiseReduced;
    const bool wanted = cur.bIrig != 0 || cur.nAeEnable != 0 || wholeRow;
    // The header covers 32 pixels of the format's size: 32 bytes of MONO8, 96 of BGR24, ...
    const uint32_t p = GetImageSizeBytes(fs.nImgFormat, 1);
    if (!wanted) return r;
    uint32_t e = 0;
    if (wholeRow)
        e = w;
    else if (rules.extra && noiseReduced && fs.nRoiX < kHeaderExtraColumnLimit)
        e = kHeaderExtraColumnEnd - fs.nRoiX;
    r.form = JHeaderRepairForm::Cascade;
    r.w = w;
    r.h = h;
    r.imageBytes = imageBytes;
    r.rowBytes = uint64_t{w} * p;
    r.headerBytes = kHeaderPixels * p;
    r.extraBytes = uint64_t{std::min(e, w)} * p;
    r.firstRow = fs.bPlus != 0 ? kCascadeFromPlus : kCascadeFrom;
    return r;
}

}  // namespace

JHeaderRepair PlanJHeaderRepair(const JHeaderRules& rules, const _CAMERA_SETTINGS& fs, const _CAMERA_SETTINGS& cur,
                                uint32_t w, uint32_t h, uint64_t imageBytes) {
    const bool exempt = rules.hdRoiExempt && cur.nHdRoi < kHdRoiWithHeader;
    if (rules.cascade && !exempt && cur.nImgZoom == kUnzoomed) return PlanCascade(rules, fs, cur, w, h, imageBytes);

    JHeaderRepair r;
    if (h == 0) return r;
    r.form = JHeaderRepairForm::Pairs;
    r.w = w;
    r.h = h;
    r.imageBytes = imageBytes;
    r.rowBytes = imageBytes / h;
    r.d = fs.nPixDepth;
    const bool plus = cur.bPlus != 0;
    const bool fullRegion = cur.nRoiWidth == kFullRegionWidth && cur.nRoiHeight == kFullRegionHeight;
    r.firstPair = !plus && (cur.bIrig != 0 || cur.nAeEnable != 0 || fullRegion);
    r.stretch = plus;
    const auto k = static_cast<uint32_t>(
        std::max(kStretchRowsMin, ZoomedValue(static_cast<int>(fs.nImgZoom), kStretchRowsUnzoomed)));
    r.keptRows = h > k ? h - k : 0;
    return r;
}

void RepairJHeaderRows(uint8_t* image, const JHeaderRepair& r) {
    const auto row = [&](uint32_t i) { return image + r.rowBytes * i; };
    switch (r.form) {
    case JHeaderRepairForm::None: return;
    case JHeaderRepairForm::Cascade: {
        const uint64_t hb = std::min<uint64_t>(r.headerBytes, r.rowBytes);
        const uint64_t extra = std::min(r.extraBytes, r.rowBytes);
        if (r.h <= r.firstRow || r.rowBytes * r.firstRow + std::max(hb, extra) > r.imageBytes) return;
        for (uint32_t i = r.firstRow; i > 0; --i) std::memcpy(row(i - 1), row(i), hb);
        if (extra != 0) std::memcpy(row(0), row(1), extra);
        return;
    }
    case JHeaderRepairForm::Pairs: {
        if (r.h < 2 * kPairRows) return;
        const uint64_t rb = r.rowBytes * kPairRows;
        if (r.firstPair) std::memcpy(row(0), row(kPairRows), rb);
        std::memcpy(row(r.h - kPairRows), row(r.h - 2 * kPairRows), rb);
        return;
    }
    }
}

uint64_t JHeaderStretchScratchBytes(const JHeaderRepair& r) {
    if (r.form != JHeaderRepairForm::Pairs || !r.stretch || r.keptRows == 0) return 0;
    return r.rowBytes * (r.h - kPairRows);
}

void StretchOverJHeaderRows(HIMG handle, uint8_t* image, uint8_t* scratch, const JHeaderRepair& r) {
    const uint64_t bytes = JHeaderStretchScratchBytes(r);
    if (bytes == 0) return;
    std::memcpy(scratch, image + r.rowBytes * kPairRows, bytes);
    ImgResize(handle, 1, scratch, static_cast<int32_t>(r.w), static_cast<int32_t>(r.keptRows), image,
              static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), static_cast<int32_t>(r.d));
}
