// One bank of calibration as the packer holds it: its sections taken whole
// from an unpacked CamCfg file, the kind of packed section they make, and the
// components of each of its frames.
//
// Bank A is sections 1 (backgrounds), 2 (single-point gains), 6 (references,
// two a frame), 7 (multi-point parameters, three a frame) and 22 (polynomial
// parameters, four a frame); bank B is 8, 11, 9 and 10, without polynomial.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/cal_conversion.h"
#include "calibration/ddr_cal_crc.h"
#include "calibration/frame_packing.h"

// The stream widths of the packed form: backgrounds and references at the
// pack width, parameters at 16 bits.
constexpr uint32_t kParameterStreamBits = 16;
constexpr CAL_BIT_WIDTH PackStreamWidths(uint32_t packWidth) {
    return {.nBkg = packWidth, .nRef = packWidth, .nPar = kParameterStreamBits};
}

// The sections of a bank, each null when the file has none.
struct UNPKD_SECTS {
    std::unique_ptr<CapturedSection> pBkg;
    std::unique_ptr<CapturedSection> pPsc;
    std::unique_ptr<CapturedSection> pRef;
    std::unique_ptr<CapturedSection> pPar;
    std::unique_ptr<CapturedSection> pPoly;
};

// What a bank packs into, tried in this order: polynomial parameters without
// backgrounds, backgrounds with polynomial parameters, backgrounds with
// references and multi-point parameters, backgrounds with single-point gains.
// A bank that has none of these (backgrounds alone, say) packs into nothing;
// its sections, like any other a packed section has no place for, go into the
// packed file as they are.
enum class BankKind { None, Polynomial, BackgroundPolynomial, MultiPoint, SinglePoint };

// The packed section id of a kind in bank A or B (0 for none).
uint32_t PackedSectionId(BankKind kind, bool bankB);

// Bits a pixel takes in the stream with the given stream widths.
uint32_t PackedBitsPerPixel(BankKind kind, const CAL_BIT_WIDTH& streamWidths);

// The frames of a bank, checked against its sections.
class BankFrames {
public:
    // None when the bank cannot be packed soundly: polynomial parameters
    // beside references and multi-point parameters, a reference section with
    // an odd buffer count, a bits word wider than a field may be, or a buffer
    // shorter than the pixels of a frame at its width (a reference: its first
    // four samples).
    static std::optional<BankFrames> Resolve(const UNPKD_SECTS& bank);

    BankKind Kind() const { return kind_; }
    uint32_t Frames() const { return frames_; }
    uint32_t Pixels() const { return pixels_; }
    const CAL_BIT_WIDTH& SourceWidths() const { return source_; }

    // The components of frame i. A component whose buffer is past its
    // section's count carries its neutral value, as the camera's CRC takes
    // it, so that every frame keeps its bits per pixel.
    CAL_FRM_PTRS Frame(uint32_t i) const;

    // The packed section carries the data of `section` (one of the bank's).
    bool Packs(const CapturedSection* section) const;

    // The reference buffers of a multi-point bank (two a frame), else null.
    const CapturedSection* References() const { return kind_ == BankKind::MultiPoint ? bank_->pRef.get() : nullptr; }

private:
    const UNPKD_SECTS* bank_ = nullptr;
    BankKind kind_ = BankKind::None;
    uint32_t frames_ = 0;
    uint32_t pixels_ = 0;
    CAL_BIT_WIDTH source_{};
    // A frame of neutral references and of neutral parameters at their
    // source widths.
    std::vector<uint8_t> neutralRef_;
    std::vector<uint8_t> neutralPar_;
};

// The CRC record of a bank packed into section id with stream widths
// {packWidth, packWidth, 16}: one CRC a frame. Null when it cannot be
// allocated or the bank does not pack.
std::unique_ptr<CAL_SECT_CRC> MakeDdrCalCrc(uint32_t id, _DDR_CAL_FMT format, const UNPKD_SECTS* bank,
                                            uint32_t packWidth);
