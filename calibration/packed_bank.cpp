// Legend: w a bank's bit widths; i a frame of the bank and k its index within
// a section s; p a buffer pointer.
#include "calibration/packed_bank.h"

#include <new>

#include "calibration/bit_fields.h"

namespace {

// Buffers of each section a frame takes.
constexpr uint32_t kRefsPerFrame = 2;
constexpr uint32_t kParamsPerFrame = 3;
constexpr uint32_t kPolyPerFrame = 4;
// The reference table reads the first four samples of each reference buffer.
constexpr uint64_t kTableSamples = 4;
// Spare bytes after a neutral frame, as after captured data.
constexpr size_t kSpareBytes = 8;

// Rounds up to whole bytes: three 12-bit samples are 36 bits and take 5 bytes.
uint64_t BitsToBytes(uint64_t bits) { return (bits + 7) / 8; }

// Every buffer of the section holds at least samples fields of its width.
bool BuffersHold(const CapturedSection* section, uint64_t samples) {
    // An absent section passes, so callers can hand over optional sections unchecked.
    if (section == nullptr) return true;
    for (uint32_t k = 0; k < section->Count(); ++k)
        if (section->Length(k) < BitsToBytes(samples * section->bits)) return false;
    return true;
}

// A frame of pixels fields of width, each holding value.
std::vector<uint8_t> NeutralFrame(uint32_t pixels, uint32_t width, uint32_t value) {
    // The product is taken in 64 bits, since pixels times width can exceed 32 bits for a large
    // frame.
    std::vector<uint8_t> frame(static_cast<size_t>(BitsToBytes(uint64_t{pixels} * width)) + kSpareBytes, 0);
    for (uint32_t i = 0; i < pixels; ++i) SetBits(frame.data(), size_t{width} * i, value, width);
    return frame;
}

// The frame pointers are non-const, so constness is dropped here. Writing through one could change
// a neutral frame that several missing components share.
uint8_t* Mutable(const uint8_t* p) { return const_cast<uint8_t*>(p); }

}  // namespace

// 0 means that the kind has no packed section in that bank: both polynomial kinds have one only
// when bankB is false.
uint32_t PackedSectionId(BankKind kind, bool bankB) {
    switch (kind) {
    case BankKind::Polynomial: return bankB ? 0 : DIR_PACKED_POLY;
    case BankKind::BackgroundPolynomial: return bankB ? 0 : DIR_PACKED_BKG_POLY;
    case BankKind::MultiPoint: return bankB ? DIR_PACKED_BKG_REF_PAR2 : DIR_PACKED_BKG_REF_PAR;
    case BankKind::SinglePoint: return bankB ? DIR_PACKED_BKG_PSC2 : DIR_PACKED_BKG_PSC;
    case BankKind::None: break;
    }
    return 0;
}

// Sums the widths of the components a pixel takes. With nBkg 16, nRef 14 and nPar 16, a
// multi-point pixel needs 16 + 2 x 14 + 3 x 16 = 92 bits.
uint32_t PackedBitsPerPixel(BankKind kind, const CAL_BIT_WIDTH& w) {
    switch (kind) {
    case BankKind::Polynomial: return kPolyPerFrame * w.nPar;
    case BankKind::BackgroundPolynomial: return w.nBkg + kPolyPerFrame * w.nPar;
    case BankKind::MultiPoint: return w.nBkg + kRefsPerFrame * w.nRef + kParamsPerFrame * w.nPar;
    case BankKind::SinglePoint: return w.nBkg + w.nPar;
    case BankKind::None: break;
    }
    return 0;
}

// Decides the bank's kind from the sections present, then derives the frame count, pixel count and
// source widths, and checks the buffers against them. nullopt means the data cannot be packed. The
// result keeps a pointer to the bank, which must outlive it.
std::optional<BankFrames> BankFrames::Resolve(const UNPKD_SECTS& bank) {
    BankFrames frames;
    frames.bank_ = &bank;
    const bool bkg = bank.pBkg != nullptr, poly = bank.pPoly != nullptr;
    const bool multiPoint = bank.pRef != nullptr && bank.pPar != nullptr;

    // Polynomial and multi-point data in one bank have no packed form; nor
    // has a reference without its partner.
    if (poly && multiPoint) return std::nullopt;
    if (bank.pRef != nullptr && bank.pRef->Count() % kRefsPerFrame != 0) return std::nullopt;

    const CapturedSection* parameters = nullptr;
    // The order of the tests settles mixed banks: with a background, polynomial data wins over
    // multi-point or single-point data, and multi-point wins over single-point.
    if (!bkg && poly) {
        frames.kind_ = BankKind::Polynomial;
        parameters = bank.pPoly.get();
    } else if (bkg && poly) {
        frames.kind_ = BankKind::BackgroundPolynomial;
        parameters = bank.pPoly.get();
    } else if (bkg && multiPoint) {
        frames.kind_ = BankKind::MultiPoint;
        parameters = bank.pPar.get();
    } else if (bkg && bank.pPsc != nullptr) {
        frames.kind_ = BankKind::SinglePoint;
        parameters = bank.pPsc.get();
    } else {
        // Unlike nullopt this is a valid result; a background alone ends here, for example.
        return frames;  // nothing to pack
    }

    const CapturedSection* refs = frames.References();
    const CapturedSection* bkgSection = bank.pBkg.get();
    for (const CapturedSection* s : {bkgSection, refs, parameters})
        if (s != nullptr && s->bits > kMaxFieldBits) return std::nullopt;
    frames.source_ = {.nBkg = bkg ? bkgSection->bits : 0, .nRef = refs ? refs->bits : 0, .nPar = parameters->bits};

    // The frames and pixels follow the backgrounds, or the polynomial
    // parameters when there are none.
    const CapturedSection* framing = bkg ? bkgSection : parameters;
    // Each background buffer is one frame; without backgrounds four parameter buffers make one,
    // and a remainder is dropped, so 9 buffers give 2 frames.
    frames.frames_ = bkg ? framing->Count() : framing->Count() / kPolyPerFrame;
    // Whole samples in a buffer: 1500 bytes at 12 bits give 1000 pixels.
    frames.pixels_ = static_cast<uint32_t>(uint64_t{framing->dir.nBufBytes} * 8 / framing->bits);

    for (const CapturedSection* s : {bkgSection, refs, parameters})
        if (!BuffersHold(s, frames.pixels_)) return std::nullopt;
    // Matters for frames of fewer than four pixels, which pass the check above yet are too short
    // for the reference table.
    if (!BuffersHold(refs, kTableSamples)) return std::nullopt;

    // Built once here, at the bank's own widths, so that Frame can put them in place of any
    // missing buffer.
    if (refs != nullptr) frames.neutralRef_ = NeutralFrame(frames.pixels_, refs->bits, kNeutralReference);
    frames.neutralPar_ = NeutralFrame(frames.pixels_, parameters->bits, kNeutralParameter);
    return frames;
}

// Compares by identity, not content: section must be the very object the bank holds. Sections the
// chosen kind does not use, such as single-point data beside a polynomial, give false.
bool BankFrames::Packs(const CapturedSection* section) const {
    if (section == nullptr) return false;
    const UNPKD_SECTS& b = *bank_;
    switch (kind_) {
    case BankKind::Polynomial: return section == b.pPoly.get();
    case BankKind::BackgroundPolynomial: return section == b.pBkg.get() || section == b.pPoly.get();
    case BankKind::MultiPoint: return section == b.pBkg.get() || section == b.pRef.get() || section == b.pPar.get();
    case BankKind::SinglePoint: return section == b.pBkg.get() || section == b.pPsc.get();
    case BankKind::None: break;
    }
    return false;
}

// Collects the component pointers of frame i, which must be below the frame count. They point into
// the bank or into this object's neutral frames, so both must outlive the result.
CAL_FRM_PTRS BankFrames::Frame(uint32_t i) const {
    CAL_FRM_PTRS p{};
    const auto component = [](const std::unique_ptr<CapturedSection>& s, uint64_t k,
                              const std::vector<uint8_t>& neutral) {
        // A buffer past the section's end or without data is replaced by the neutral frame. k is
        // 64-bit so that a large frame index cannot wrap round to a valid buffer.
        const uint8_t* buffer = k < s->Count() ? s->Buffer(static_cast<uint32_t>(k)) : nullptr;
        return Mutable(buffer != nullptr ? buffer : neutral.data());
    };
    if (bank_->pBkg != nullptr) p.pBkg = bank_->pBkg->Buffer(i);
    switch (kind_) {
    case BankKind::MultiPoint:
        // Consecutive buffers belong to one frame: frame 2 takes references 4 and 5 and, below,
        // parameters 6, 7 and 8.
        for (uint32_t r = 0; r < kRefsPerFrame; ++r)
            p.apRef[r] = component(bank_->pRef, uint64_t{kRefsPerFrame} * i + r, neutralRef_);
        for (uint32_t q = 0; q < kParamsPerFrame; ++q)
            p.apPar[q] = component(bank_->pPar, uint64_t{kParamsPerFrame} * i + q, neutralPar_);
        break;
    // For frame 1, slots 0 to 3 take buffers 7, 6, 5 and 4.
    case BankKind::Polynomial:
    case BankKind::BackgroundPolynomial:
        // The stream carries a frame's four parameters last one first.
        for (uint32_t q = 0; q < kPolyPerFrame; ++q)
            p.apPar[q] = component(bank_->pPoly, uint64_t{kPolyPerFrame} * i + (kPolyPerFrame - 1 - q), neutralPar_);
        break;
    case BankKind::SinglePoint: p.apPar[0] = component(bank_->pPsc, i, neutralPar_); break;
    // Undoes the background set before the switch, leaving every pointer null.
    case BankKind::None: p.pBkg = nullptr; break;
    }
    return p;
}

// Builds a record with one CRC per frame, in frame order, or returns null when the bank is
// missing, cannot be packed or has nothing to pack.
std::unique_ptr<CAL_SECT_CRC> MakeDdrCalCrc(uint32_t id, _DDR_CAL_FMT format, const UNPKD_SECTS* bank,
                                            uint32_t packWidth) {
    if (bank == nullptr) return nullptr;
    const auto frames = BankFrames::Resolve(*bank);
    if (!frames || frames->Kind() == BankKind::None) return nullptr;
    std::unique_ptr<CAL_SECT_CRC> record(new (std::nothrow) CAL_SECT_CRC);
    if (!record) return nullptr;
    // The resize can still throw although the record itself was allocated without exceptions; the
    // failure becomes a null result and the record is freed.
    try {
        record->adwCrc.resize(frames->Frames());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    record->nId = id;
    const CAL_BIT_WIDTH stream = PackStreamWidths(packWidth);
    for (uint32_t i = 0; i < frames->Frames(); ++i) {
        const CAL_FRM_PTRS components = frames->Frame(i);
        // Takes both sets of widths: the bank's, in which the components are stored, and those
        // belonging to packWidth.
        record->adwCrc[i] = CalcDdrCalFrameCrc(format, &components, frames->Pixels(), &frames->SourceWidths(), &stream);
    }
    return record;
}
