// Legend: s a captured section (or an unpacked series); b an unpacked bank; f
// a frame's index; d a series' data.
#include "calibration/pipe_calibration.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/bit_fields.h"
#include "calibration/cal_conversion.h"
#include "calibration/cal_exported.h"
#include "calibration/packed_bank.h"
#include "platform/byte_order.h"

namespace {

// The 64-bit layout keeps 16 zero bytes between the header and the sections.
constexpr uint32_t kLayout64GapBytes = 16;
// Widest stream width a field may have.
constexpr uint32_t kMaxPackWidth = kMaxFieldBits;
// The sections looked at before a file is taken as unpacked.
constexpr uint32_t kCombinedLookSections = 32;

// Reference table: per frame four pairs (reference 0 sample k, reference 1
// sample k) of 16-bit values.
constexpr uint32_t kTableBytesPerRefBuffer = 8;
// Four sample pairs of two 16-bit values make 4 x 2 x 2 = 16 bytes, which is also two reference
// buffers at kTableBytesPerRefBuffer.
constexpr uint32_t kTableRecordBytes = 16;
constexpr uint32_t kTableValueBits = 16;
constexpr std::array<uint32_t, 4> kColorTableSamples = {0, 3, 1, 2};
// Sample 0 is repeated four times, so that a mono record has the same 16 bytes as a color one.
constexpr std::array<uint32_t, 4> kMonoTableSamples = {0, 0, 0, 0};

// Unpacked stream widths, from a packed section's bits per pixel.
constexpr uint32_t kNarrowSamples = 10;
constexpr uint32_t kWideSamples = 12;
constexpr uint32_t kParameterBits = 16;
constexpr uint32_t kParameterBytes = 2;

// Rounds up, so a partly filled last byte counts: 74 bits take (74 + 7) / 8 = 10 bytes.
uint64_t BitsToBytes(uint64_t bits) { return (bits + 7) / 8; }

// ---------------------------------------------------------------------------
// Packing

struct PackCaptures {
    // The banks own the captured sections and inOrder only points at them. The BankFrames made in
    // Pack point back here too, so this object has to outlive both.
    UNPKD_SECTS bankA, bankB;
    // Every captured section, in the order of the input.
    std::vector<const CapturedSection*> inOrder;

    // Bank sections are held back for packing. The old CRC section is left out because Pack ends
    // by making a new one, and any other id is copied during the walk.
    static SectionAction Action(uint32_t id) {
        switch (id) {
        case DIR_BKG:
        case DIR_PSC:
        case DIR_REF:
        case DIR_PARAM:
        case DIR_POLY:
        case DIR_BKG2:
        case DIR_PSC2:
        case DIR_REF2:
        case DIR_PARAM2: return SectionAction::Capture;
        case DIR_CRC: return SectionAction::Skip;
        default: return SectionAction::Copy;
        }
    }

    // Takes ownership of a captured section and files it under its id. False means that the
    // section has no slot, or that its slot is already filled.
    bool Keep(std::unique_ptr<CapturedSection> section) {
        std::unique_ptr<CapturedSection>* slot = nullptr;
        switch (section->dir.nId) {
        case DIR_BKG: slot = &bankA.pBkg; break;
        case DIR_PSC: slot = &bankA.pPsc; break;
        case DIR_REF: slot = &bankA.pRef; break;
        case DIR_PARAM: slot = &bankA.pPar; break;
        case DIR_POLY: slot = &bankA.pPoly; break;
        case DIR_BKG2: slot = &bankB.pBkg; break;
        case DIR_PSC2: slot = &bankB.pPsc; break;
        case DIR_REF2: slot = &bankB.pRef; break;
        case DIR_PARAM2: slot = &bankB.pPar; break;
        default: return false;
        }
        // A bank has one slot for each component, so a second section with the same id is refused
        // rather than replacing the first.
        if (*slot) return false;
        *slot = std::move(section);
        // The pointer comes from the slot because section is empty after the move. The object
        // itself stays where it was, so the pointer holds as long as the slot keeps it.
        inOrder.push_back(slot->get());
        return true;
    }
};

// Writes a bank's packed section: the header, then each frame's stream.
bool WritePackedSection(CalFileOut& out, uint32_t id, const BankFrames& bank, const CAL_BIT_WIDTH& stream) {
    // The header goes out ahead of the data, so every size is worked out first. A multi-point bank
    // at 10 bits takes 10 + 2 x 10 + 3 x 16 = 78 bits a pixel, and a frame of 4 pixels takes 312
    // bits, or 39 bytes.
    const uint32_t bitsPerPixel = PackedBitsPerPixel(bank.Kind(), stream);
    // Rounding is done once a frame, not once a pixel, so only the end of a frame can have padding
    // bits and the next frame starts on a byte. The product is taken in 64 bits because pixels
    // times bits can pass 32.
    const uint64_t frameBytes = BitsToBytes(uint64_t{bitsPerPixel} * bank.Pixels());
    if (!WriteSectionHeader(out, id, frameBytes * bank.Frames(), bank.Frames(), frameBytes, bitsPerPixel)) return false;

    // One frame buffer for all frames: every frame writes the same bits, so
    // those past its last field stay 0.
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes) + sizeof(uint64_t));
    for (uint32_t i = 0; i < bank.Frames(); ++i) {
        const CAL_FRM_PTRS components = bank.Frame(i);
        const uint32_t written = PackFrame(frame.data(), &components, bank.Pixels(), &stream, &bank.SourceWidths());
        // The header has already promised frameBytes for each frame, so any other length from
        // PackFrame ends the write. The eight spare bytes at the end of the buffer stay out of the
        // file.
        if (written != frameBytes || !out.Write(frame.data(), frameBytes)) return false;
    }
    return true;
}

// The reference table of the multi-point banks given (A first): for each pair
// of reference buffers, the first four samples of both as pairs.
bool WriteReferenceTable(CalFileOut& out, std::initializer_list<const BankFrames*> banks, uint32_t color) {
    // The size is summed first because the header needs it. Four reference buffers in bank A and
    // two in bank B give 6 x 8 = 48 bytes, which is three records.
    uint64_t tableBytes = 0;
    for (const BankFrames* bank : banks)
        if (bank->References() != nullptr)
            tableBytes += uint64_t{kTableBytesPerRefBuffer} * bank->References()->Count();
    // An empty table counts as a failure, not as nothing to do: Pack asks for a table only when
    // one of the banks is multi-point.
    if (tableBytes == 0 || !FitsWord(tableBytes)) return false;

    // The array sets the order of the pairs within a record: color takes samples 0, 3, 1, 2.
    const auto& samples = color != 0 ? kColorTableSamples : kMonoTableSamples;
    std::vector<uint8_t> table;
    table.reserve(static_cast<size_t>(tableBytes));
    for (const BankFrames* bank : banks) {
        const CapturedSection* refs = bank->References();
        if (refs == nullptr) continue;
        // BankFrames::Resolve refuses an odd buffer count, so stepping by two reaches every
        // buffer, and the bytes gathered match tableBytes.
        for (uint32_t pair = 0; pair + 1 < refs->Count(); pair += 2) {
            for (const uint32_t k : samples) {
                for (uint32_t r = 0; r < 2; ++r) {
                    // Samples lie back to back at the section's own width, so sample 3 of a 10-bit
                    // reference starts at bit 30.
                    const uint32_t value = GetBits(refs->Buffer(pair + r), size_t{refs->bits} * k, refs->bits);
                    // The bytes are stored low one first by hand, so the table does not depend on
                    // the byte order of the host.
                    table.push_back(static_cast<uint8_t>(value));
                    table.push_back(static_cast<uint8_t>(value >> 8));
                }
            }
        }
    }

    // One record stands for one pair of reference buffers, that is for one multi-point frame.
    return WriteSectionHeader(out, DIR_REF_TABLE, tableBytes, tableBytes / kTableRecordBytes, kTableRecordBytes,
                              kTableValueBits) &&
           out.Write(table.data(), table.size());
}

// The output is built front to back. The walk copies what is not captured; then come the bank
// sections that have no packed form, the packed sections, the CRCs and the reference table. Each
// failure returns before Commit, which is what makes the output final.
int Pack(const char* input, const char* output, uint32_t packWidth, _DDR_CAL_FMT format) {
    if (packWidth == 0 || packWidth > kMaxPackWidth || format >= kDdrCalFormats) return 0;
    CalConversion files;
    if (!files.Open(input, output)) return 0;

    PackCaptures captures;
    // The rules are lambdas, not function pointers: a std::function holding a
    // pointer names the pointer's type, whose type information the shared
    // library would export whatever the visibility of the code.
    const SectionWalkRule rule{.action = [](uint32_t id) { return PackCaptures::Action(id); },
                               .keep = [&](std::unique_ptr<CapturedSection> s) { return captures.Keep(std::move(s)); }};
    SectionWalkOptions options;
    // Whoever unpacks the file has to pass the same 16 bytes as extraBytes, since Unpack does not
    // look for the gap itself.
    if (format == DDR_CAL_FMT_64) options.zeroBytesOut = kLayout64GapBytes;
    CalFileCursor& in = files.cursor;
    uint32_t color = 0;
    // Copied sections are written while the walk runs, so they come before everything written
    // below. The color value is kept for the reference table at the end.
    if (!WalkCapturingSections(in, files.out, options, rule, color)) return 0;

    const auto bankA = BankFrames::Resolve(captures.bankA);
    const auto bankB = BankFrames::Resolve(captures.bankB);
    // An empty result is a bank that cannot be packed soundly, and it fails the whole file. A bank
    // of kind None is no failure: it gets no packed section, and its sections are written as they
    // are.
    if (!bankA || !bankB) return 0;

    // A section no packed section carries (backgrounds without gains, gains
    // without backgrounds, ...) goes into the packed file whole, after the
    // copied ones, so that unpacking gives it back.
    for (const CapturedSection* section : captures.inOrder)
        if (!bankA->Packs(section) && !bankB->Packs(section) && !WriteCapturedSection(files.out, *section)) return 0;

    // Both banks share these widths. The source widths can differ from bank to bank and come from
    // each BankFrames.
    const CAL_BIT_WIDTH stream = PackStreamWidths(packWidth);
    std::unique_ptr<CAL_SECT_CRC> crcA, crcB;
    if (bankA->Kind() != BankKind::None) {
        const uint32_t id = PackedSectionId(bankA->Kind(), false);
        if (!WritePackedSection(files.out, id, *bankA, stream)) return 0;
        // The CRCs are worked out from the captured sections, not read back from the stream just
        // written. Id and pack width therefore have to be the ones given to WritePackedSection.
        crcA = MakeDdrCalCrc(id, format, &captures.bankA, packWidth);
    }
    if (bankB->Kind() != BankKind::None) {
        const uint32_t id = PackedSectionId(bankB->Kind(), true);
        if (!WritePackedSection(files.out, id, *bankB, stream)) return 0;
        crcB = MakeDdrCalCrc(id, format, &captures.bankB, packWidth);
    }
    // Bank A comes first, as with the packed sections. The entry of a bank that has no packed
    // section stays null.
    const CAL_SECT_CRC* records[] = {crcA.get(), crcB.get()};
    if (!CreateCrcSection(files.out, records, 2)) return 0;

    const bool multiPoint = bankA->Kind() == BankKind::MultiPoint || bankB->Kind() == BankKind::MultiPoint;
    // Both banks can be handed over whatever their kind, because References() is null for one that
    // is not multi-point and the table then passes over it.
    if (multiPoint && !WriteReferenceTable(files.out, {&*bankA, &*bankB}, color)) return 0;
    return files.out.Commit() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Unpacking

// The packed sections of the two banks, by id.
struct UnpackCaptures {
    // A file may fill several of these slots, but Unpack uses only one for each bank. Polynomial
    // forms exist for bank A alone.
    std::unique_ptr<CapturedSection> bkgPsc, bkgRefPar, bkgPoly, poly;  // bank A: 14, 15, 23, 24
    std::unique_ptr<CapturedSection> bkgPsc2, bkgRefPar2;               // bank B: 16, 17

    // The CRCs cover packed frames and have no use in an unpacked file, so they are left out. Bank
    // sections that Pack wrote whole fall under the default and are copied back unchanged.
    static SectionAction Action(uint32_t id) {
        switch (id) {
        case DIR_PACKED_BKG_PSC:
        case DIR_PACKED_BKG_REF_PAR:
        case DIR_PACKED_BKG_POLY:
        case DIR_PACKED_POLY:
        case DIR_PACKED_BKG_PSC2:
        case DIR_PACKED_BKG_REF_PAR2: return SectionAction::Capture;
        case DIR_CRC: return SectionAction::Skip;
        default: return SectionAction::Copy;
        }
    }

    bool Keep(std::unique_ptr<CapturedSection> section) {
        std::unique_ptr<CapturedSection>* slot = nullptr;
        switch (section->dir.nId) {
        case DIR_PACKED_BKG_PSC: slot = &bkgPsc; break;
        case DIR_PACKED_BKG_REF_PAR: slot = &bkgRefPar; break;
        case DIR_PACKED_BKG_POLY: slot = &bkgPoly; break;
        case DIR_PACKED_POLY: slot = &poly; break;
        case DIR_PACKED_BKG_PSC2: slot = &bkgPsc2; break;
        case DIR_PACKED_BKG_REF_PAR2: slot = &bkgRefPar2; break;
        default: return false;
        }
        // As in packing, a repeated id is refused instead of replacing the section already held.
        if (*slot) return false;
        *slot = std::move(section);
        return true;
    }
};

// How a packed section unpacks: its kind and the widths of its components,
// or none when its bits per pixel is not one its kind is packed with.
struct PackedForm {
    BankKind kind;
    CAL_BIT_WIDTH widths;
};

// clang-format off
struct PackedBits { BankKind kind; uint32_t bitsPerPixel; CAL_BIT_WIDTH widths; };
// The bits are sums over a pixel's fields: 26 = 10 + 16, 28 = 12 + 16, 78 = 10 + 2 x 10 + 3 x 16,
// 84 = 12 + 2 x 12 + 3 x 16, 74 = 10 + 4 x 16 and 64 = 4 x 16. The pack width is recovered from
// them, so a sum without a row cannot be unpacked. The polynomial row has no samples and holds for
// any pack width.
constexpr PackedBits kPackedBits[] = {
    {BankKind::SinglePoint,          26, {.nBkg = kNarrowSamples, .nRef = 0,              .nPar = kParameterBits}},
    {BankKind::SinglePoint,          28, {.nBkg = kWideSamples,   .nRef = 0,              .nPar = kParameterBits}},
    {BankKind::MultiPoint,           78, {.nBkg = kNarrowSamples, .nRef = kNarrowSamples, .nPar = kParameterBits}},
    {BankKind::MultiPoint,           84, {.nBkg = kWideSamples,   .nRef = kWideSamples,   .nPar = kParameterBits}},
    {BankKind::BackgroundPolynomial, 74, {.nBkg = kNarrowSamples, .nRef = 0,              .nPar = kParameterBits}},
    {BankKind::Polynomial,           64, {.nBkg = 0,              .nRef = 0,              .nPar = kParameterBits}},
};
// clang-format on

std::optional<PackedForm> FormOf(BankKind kind, uint32_t bitsPerPixel) {
    for (const PackedBits& row : kPackedBits)
        if (row.kind == kind && row.bitsPerPixel == bitsPerPixel) return PackedForm{kind, row.widths};
    return std::nullopt;
}

// The unpacked series of one packed section: each component's frames one
// after another.
struct UnpackedBank {
    // Frame f of a component starts at f times that component's frame bytes. Vectors of components
    // that the kind does not have stay empty, and UnpackSection relies on that.
    uint32_t frames = 0;
    uint32_t pixels = 0;
    CAL_BIT_WIDTH widths{};
    uint32_t bkgBytes = 0, refBytes = 0, parBytes = 0;  // a frame of each
    std::vector<uint8_t> bkg, ref[2], par[4];
};

std::optional<UnpackedBank> UnpackSection(const CapturedSection& section, BankKind kind) {
    // This has to come before the division by nBits below: a row was found, so nBits is one of the
    // table's values and cannot be 0.
    const auto form = FormOf(kind, section.dir.nBits);
    if (!form) return std::nullopt;
    UnpackedBank bank;
    bank.frames = section.Count();
    // The pixel count is not stored and is derived from the buffer size. Five pixels of 78 bits
    // are 390 bits, stored in 49 bytes; 49 x 8 / 78 gives 5 again, because the at most 7 padding
    // bits are less than a pixel.
    bank.pixels = static_cast<uint32_t>(uint64_t{section.dir.nBufBytes} * 8 / section.dir.nBits);
    bank.widths = form->widths;

    // Each component is rounded to whole bytes by itself: 5 pixels at 10 bits take 50 bits, or 7
    // bytes, and their parameters take 10 bytes.
    const uint64_t bkgBytes = BitsToBytes(uint64_t{bank.pixels} * bank.widths.nBkg);
    const uint64_t refBytes = BitsToBytes(uint64_t{bank.pixels} * bank.widths.nRef);
    const uint64_t parBytes = uint64_t{bank.pixels} * kParameterBytes;
    // Narrowing loses nothing, since a component takes no more bits than the whole pixel and its
    // frame is therefore no larger than nBufBytes, a 32-bit word.
    bank.bkgBytes = static_cast<uint32_t>(bkgBytes);
    bank.refBytes = static_cast<uint32_t>(refBytes);
    bank.parBytes = static_cast<uint32_t>(parBytes);
    // These spare bytes follow the last frame only. WriteSeries counts by frames, so they do not
    // reach the file.
    const size_t spare = sizeof(uint64_t);
    const auto series = [&](uint64_t frameBytes) { return std::vector<uint8_t>(frameBytes * bank.frames + spare, 0); };

    const bool hasBkg = kind != BankKind::Polynomial;
    const uint32_t refs = kind == BankKind::MultiPoint ? 2 : 0;
    // Multi-point has three parameters a pixel and single-point one. The two kinds left, both
    // polynomial, have four.
    const uint32_t params = kind == BankKind::MultiPoint ? 3 : kind == BankKind::SinglePoint ? 1 : 4;
    if (hasBkg) bank.bkg = series(bkgBytes);
    for (uint32_t r = 0; r < refs; ++r) bank.ref[r] = series(refBytes);
    for (uint32_t q = 0; q < params; ++q) bank.par[q] = series(parBytes);

    const uint64_t streamBytes = BitsToBytes(uint64_t{section.dir.nBits} * bank.pixels);
    for (uint32_t f = 0; f < bank.frames; ++f) {
        // The length is checked before UnpackFrame reads, so a buffer cut short fails the section
        // instead of being read past its end.
        if (section.Length(f) < streamBytes) return std::nullopt;
        // Gives where frame f starts in a series, or null for a component that this kind does not
        // have.
        const auto at = [f](std::vector<uint8_t>& s, uint64_t frameBytes) {
            return s.empty() ? nullptr : s.data() + frameBytes * f;
        };
        CAL_FRM_PTRS outputs{};
        outputs.pBkg = at(bank.bkg, bkgBytes);
        for (uint32_t r = 0; r < 2; ++r) outputs.apRef[r] = at(bank.ref[r], refBytes);
        for (uint32_t q = 0; q < 4; ++q) outputs.apPar[q] = at(bank.par[q], parBytes);
        // Each frame's outputs begin on a byte of their own.
        const uint32_t read = UnpackFrame(section.Buffer(f), &outputs, bank.pixels, &bank.widths, &bank.widths, 0);
        // Zero bits read is a failure only when there were pixels to read; a frame without pixels
        // has nothing to give.
        if (read == 0 && bank.pixels > 0) return std::nullopt;
    }
    return bank;
}

// Writes the unpacked sections of one bank.
bool WriteUnpacked(CalFileOut& out, const UnpackedBank& b, BankKind kind, bool bankB) {
    // Turns the kind back into its unpacked sections, with bankB choosing between the two sets of
    // ids. Sample sections carry the width found from the packed bits, parameters always 16.
    const uint32_t f = b.frames;
    const auto d = [](const std::vector<uint8_t>& s) { return s.data(); };
    switch (kind) {
    case BankKind::MultiPoint:
        return Write1Sects(out, bankB ? DIR_BKG2 : DIR_BKG, b.bkgBytes, f, b.widths.nBkg, d(b.bkg)) &&
               Write2Sects(out, bankB ? DIR_REF2 : DIR_REF, b.refBytes, f, b.widths.nRef, d(b.ref[0]), d(b.ref[1])) &&
               Write3Sects(out, bankB ? DIR_PARAM2 : DIR_PARAM, b.parBytes, f, kParameterBits, d(b.par[0]), d(b.par[1]),
                           d(b.par[2]));
    case BankKind::SinglePoint:
        return Write1Sects(out, bankB ? DIR_BKG2 : DIR_BKG, b.bkgBytes, f, b.widths.nBkg, d(b.bkg)) &&
               Write1Sects(out, bankB ? DIR_PSC2 : DIR_PSC, b.parBytes, f, kParameterBits, d(b.par[0]));
    // Backgrounds are written first, then the case runs on into the polynomial one, which both
    // kinds share. Neither looks at bankB, since Unpack offers these kinds for bank A only.
    case BankKind::BackgroundPolynomial:
        if (!Write1Sects(out, DIR_BKG, b.bkgBytes, f, b.widths.nBkg, d(b.bkg))) return false;
        [[fallthrough]];
    case BankKind::Polynomial:
        // The stream carries a frame's parameters last one first; the file
        // keeps buffer 4i first.
        return Write4Sects(out, DIR_POLY, b.parBytes, f, kParameterBits, d(b.par[3]), d(b.par[2]), d(b.par[1]),
                           d(b.par[0]));
    case BankKind::None: break;
    }
    return true;
}

bool UnpackBank(CalFileOut& out, const CapturedSection* section, BankKind kind, bool bankB) {
    // A bank without a packed section has nothing to write, which counts as success.
    if (section == nullptr) return true;
    const auto bank = UnpackSection(*section, kind);
    return bank && WriteUnpacked(out, *bank, kind, bankB);
}

// The copied sections reach the output during the walk, and the unpacked sections of bank A and
// then bank B follow them.
int Unpack(const char* input, const char* output, uint32_t extraBytes) {
    CalConversion files;
    if (!files.Open(input, output)) return 0;

    UnpackCaptures captures;
    const SectionWalkRule rule{.action = [](uint32_t id) { return UnpackCaptures::Action(id); },
                               .keep = [&](std::unique_ptr<CapturedSection> s) { return captures.Keep(std::move(s)); }};
    CalFileCursor& in = files.cursor;
    uint32_t color = 0;
    // A wrong extraBytes would make the walk look for the first section header at the wrong place,
    // so it has to match the layout the file was packed with.
    if (!WalkCapturingSections(in, files.out, {.skipBytesIn = extraBytes}, rule, color)) return 0;

    // Bank A unpacks its first packed section in this order; bank B likewise.
    struct Choice {
        const CapturedSection* section;
        BankKind kind;
    };
    // The order decides when a bank has more than one packed section: with 15 and 14 both present,
    // only 15 is unpacked and 14 does not appear in the output.
    const Choice bankA[] = {{captures.bkgRefPar.get(), BankKind::MultiPoint},
                            {captures.poly.get(), BankKind::Polynomial},
                            {captures.bkgPoly.get(), BankKind::BackgroundPolynomial},
                            {captures.bkgPsc.get(), BankKind::SinglePoint}};
    const Choice bankB[] = {{captures.bkgRefPar2.get(), BankKind::MultiPoint},
                            {captures.bkgPsc2.get(), BankKind::SinglePoint}};
    for (const auto& [choices, isB] :
         {std::pair{std::span<const Choice>(bankA), false}, std::pair{std::span<const Choice>(bankB), true}}) {
        for (const Choice& c : choices) {
            if (c.section == nullptr) continue;
            // A chosen section that does not unpack ends the conversion; the next choice is not
            // tried in its place.
            if (!UnpackBank(files.out, c.section, c.kind, isB)) return 0;
            break;
        }
    }
    return files.out.Commit() ? 1 : 0;
}

// One section of N series of frames.
int WriteSeries(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                std::initializer_list<const uint8_t*> series) {
    // The section counts buffers, not frames: two series of three frames make six, stored as frame
    // 0 of both, then frame 1 of both, then frame 2. With no frames only the header is written.
    const uint64_t buffers = uint64_t{frames} * series.size();
    if (!WriteSectionHeader(out, id, buffers * bytesPerBuffer, buffers, bytesPerBuffer, bits)) return 0;
    for (uint32_t i = 0; i < frames; ++i)
        for (const uint8_t* s : series)
            if (!out.Write(s + uint64_t{bytesPerBuffer} * i, bytesPerBuffer)) return 0;
    return 1;
}

}  // namespace

int PackPipeCalibration(const char* input, const char* output, uint32_t packWidth, _DDR_CAL_FMT format) {
    return Guarded(0, [&] { return Pack(input, output, packWidth, format); });
}

int UnpackPipeCalibration(const char* input, const char* output, uint32_t, uint32_t extraBytes) {
    return Guarded(0, [&] { return Unpack(input, output, extraBytes); });
}

// Reads section heads only and skips over their data, so the answer costs little even for a large
// file. A packed id is reported as soon as its head is read, before its data is looked at.
int IsCombinedCalibFormat(const char* path, uint32_t extraBytes) {
    if (path == nullptr) return 0;
    return Guarded(0, [&] {
        CalFileIn file;
        if (file.Open(path) != CalFileIn::Opened::Yes) return 0;
        CalFileCursor in(file);
        FileHeaderBytes header;
        if (!in.Read(header.data(), header.size()) || !in.Skip(extraBytes) || !HasExactMagic(header)) return 0;
        for (uint32_t n = 0; n < kCombinedLookSections; ++n) {
            SectionHead head;
            // The end of the file and an unreadable head both give 0, so a file with only unpacked
            // sections ends here or at the section limit.
            if (ReadSectionHead(in, head) != HeadRead::Read) return 0;
            switch (head.dir.nId) {
            case DIR_PACKED_BKG_PSC:
            case DIR_PACKED_BKG_REF_PAR:
            case DIR_PACKED_BKG_PSC2:
            case DIR_PACKED_BKG_REF_PAR2:
            // This id marks a file as packed here, but UnpackCaptures::Action has no case for it,
            // so Unpack copies such a section whole.
            case DIR_PACKED_J6:
            case DIR_PACKED_BKG_POLY:
            case DIR_PACKED_POLY: return 1;
            default: break;
            }
            // Moves to the next head. Data that runs past the end of the file makes the skip fail
            // and the answer 0.
            if (!in.Skip(head.dir.nDataBytes)) return 0;
        }
        return 0;
    });
}

int Write1Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t count, uint32_t bits,
                const uint8_t* data) {
    // One series whose frames are the buffers: the same bytes as one piece.
    return WriteSeries(out, id, bytesPerBuffer, count, bits, {data});
}

int Write2Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1) {
    return WriteSeries(out, id, bytesPerBuffer, frames, bits, {series0, series1});
}

int Write3Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1, const uint8_t* series2) {
    return WriteSeries(out, id, bytesPerBuffer, frames, bits, {series0, series1, series2});
}

int Write4Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1, const uint8_t* series2, const uint8_t* series3) {
    // The arguments are in file order. WriteUnpacked passes its series from par[3] down to par[0]
    // to turn the stream's order around.
    return WriteSeries(out, id, bytesPerBuffer, frames, bits, {series0, series1, series2, series3});
}
