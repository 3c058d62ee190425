// Legend: t a Huffman table; q a quantisation table entry and v it scaled by
// the quality.
#include "imaging/jpeg/jpeg_header.h"

#include <array>
#include <span>

#include "imaging/jpeg/jpeg_tables.h"

namespace {

// Markers: ESCAPE, then the marker's code.
constexpr uint8_t ESCAPE = 0xFF;
constexpr uint8_t M_SOI = 0xD8;
constexpr uint8_t M_APP0 = 0xE0;
constexpr uint8_t M_DQT = 0xDB;
constexpr uint8_t M_DRI = 0xDD;
constexpr uint8_t M_SOF0 = 0xC0;
constexpr uint8_t M_DHT = 0xC4;
constexpr uint8_t M_SOS = 0xDA;

constexpr uint16_t kLengthBytes = 2;  // a segment's length counts its own two bytes
constexpr uint8_t kSamplePrecision = 8;
constexpr int kGrey = 1, kColour = 3;

// Component ids 1 (luminance), 2 and 3 (chrominance), their sampling factors
// (horizontal << 4 | vertical) and tables. Chrominance is sampled once per
// luminance pair of columns (4:2:2) or per 2 x 2 block (4:2:0).
constexpr uint8_t kSampling1x1 = 0x11;
constexpr uint8_t kSampling2x1 = 0x21;
constexpr uint8_t kSampling2x2 = 0x22;
constexpr uint8_t kLumaTable = 0, kChromaTable = 1;
constexpr uint8_t kLumaHuffman = 0x00, kChromaHuffman = 0x11;  // DC table << 4 | AC table
// Huffman table class (DC 0, AC 1) << 4 | table id.
constexpr uint8_t kDcLuma = 0x00, kAcLuma = 0x10, kDcChroma = 0x01, kAcChroma = 0x11;

// Every coefficient of a baseline scan, with no successive approximation.
constexpr uint8_t kSpectralStart = 0, kSpectralEnd = 63, kApproximation = 0;

// The JFIF application segment: identifier, version 1.01, 72 dots per inch, no thumbnail.
constexpr std::array<uint8_t, 5> kJfifIdentifier = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kJfifMajor = 1, kJfifMinor = 1;
constexpr uint8_t kDensityDotsPerInch = 1;
constexpr uint16_t kDensity = 72;
// Counts the length field itself: 2 for the length, 5 identifier, 2 version, 1 density unit, 4 for
// the two densities and 2 thumbnail sizes make 16. It must change with the bytes JCreateHeader
// writes.
constexpr uint16_t kApp0Length = 16;

struct HuffmanTable {
    uint8_t classAndId;
    std::span<const uint8_t> lengths;
    std::span<const uint8_t> symbols;
};
// The order matters: a grey header takes the first two entries, so both luminance tables must stay
// ahead of the chrominance ones.
const std::array<HuffmanTable, 4> kHuffmanTables = {{
    {kDcLuma, h_dc0_sym_len, h_dc0_sym_val},
    {kAcLuma, h_ac0_sym_len, h_ac0_sym_val},
    {kDcChroma, h_dc1_sym_len, h_dc1_sym_val},
    {kAcChroma, h_ac1_sym_len, h_ac1_sym_val},
}};
// Luminance needs the first two tables, colour all four.
constexpr size_t TableCount(int components) { return components == kColour ? 4 : 2; }

void Marker(uint8_t code, BUFF* buff) {
    OutByte(ESCAPE, buff);
    OutByte(code, buff);
}

// Bytes of one table in a DHT segment: its class and id, the 16 counts and the symbols.
uint16_t HuffmanTableBytes(const HuffmanTable& t) {
    // The segment length is written before the table, so this sum must match what
    // WriteHuffmanTable puts out byte for byte.
    return static_cast<uint16_t>(1 + t.lengths.size() + t.symbols.size());
}

void WriteHuffmanTable(const HuffmanTable& t, BUFF* buff) {
    OutByte(t.classAndId, buff);
    for (uint8_t b : t.lengths) OutByte(b, buff);
    for (uint8_t b : t.symbols) OutByte(b, buff);
}

// Bytes of one table in a DQT segment: its id, then the entries.
constexpr uint16_t kQuantTableBytes = 1 + DCT_SIZE2;

// Scaling keeps the order of `base`; the zigzag reordering happens afterwards, in
// write_quant_table.
void WriteScaledQuantTable(const std::array<uint8_t, DCT_SIZE2>& base, int scale, uint8_t id, BUFF* buff) {
    std::array<uint8_t, DCT_SIZE2> scaled;
    scale_quant_table(base.data(), static_cast<uint32_t>(scale), scaled.data());
    write_quant_table(scaled.data(), id, buff);
}

// The segment length is 8 + 3 per component: 11 for grey, 17 for colour. A grey frame ignores
// `lumaSampling` and declares 1 x 1, having no chrominance to be sampled against.
void WriteFrameHeader(int width, int height, int components, uint8_t lumaSampling, BUFF* buff) {
    Marker(M_SOF0, buff);
    OutInt16(static_cast<uint16_t>(kLengthBytes + 6 + 3 * components), buff);
    OutByte(kSamplePrecision, buff);
    // The format puts height before width. Both fields are 16 bits, so a dimension above 65535
    // would lose its upper bits.
    OutInt16(static_cast<uint16_t>(height), buff);
    OutInt16(static_cast<uint16_t>(width), buff);
    OutByte(static_cast<uint8_t>(components), buff);
    if (components == kGrey) {
        OutByte(1, buff);
        OutByte(kSampling1x1, buff);
        OutByte(kLumaTable, buff);
        return;
    }
    OutByte(1, buff);
    OutByte(lumaSampling, buff);
    OutByte(kLumaTable, buff);
    for (uint8_t id : {2, 3}) {
        OutByte(id, buff);
        OutByte(kSampling1x1, buff);
        OutByte(kChromaTable, buff);
    }
}

// The segment length is 6 + 2 per component: 8 for grey, 12 for colour. Component ids and table
// numbers must agree with those in the frame header and the DHT segments.
void WriteScanHeader(int components, BUFF* buff) {
    Marker(M_SOS, buff);
    OutInt16(static_cast<uint16_t>(kLengthBytes + 4 + 2 * components), buff);
    OutByte(static_cast<uint8_t>(components), buff);
    OutByte(1, buff);
    OutByte(kLumaHuffman, buff);
    if (components == kColour) {
        for (uint8_t id : {2, 3}) {
            OutByte(id, buff);
            OutByte(kChromaHuffman, buff);
        }
    }
    OutByte(kSpectralStart, buff);
    OutByte(kSpectralEnd, buff);
    OutByte(kApproximation, buff);
}

bool ComponentsSupported(int components) { return components == kGrey || components == kColour; }

}  // namespace

// The buffer carries no capacity, so the caller must supply room for the whole header. `count` is
// both the next write position and the length reported at the end.
void bputc(uint8_t byte, BUFF* buff) { buff->data[buff->count++] = byte; }

void OutByte(uint8_t byte, BUFF* buff) { bputc(byte, buff); }

// JPEG stores 16-bit values high byte first: 0x1234 goes out as 0x12, 0x34.
void OutInt16(uint16_t value, BUFF* buff) {
    OutByte(static_cast<uint8_t>(value >> 8), buff);
    OutByte(static_cast<uint8_t>(value), buff);
}

// Scales each entry by a percentage, rounded to nearest and held to 1..255. At scale 50 an entry
// of 16 gives (800 + 50) / 100 = 8; at scale 500 an entry of 99 gives 495, cut to 255. An entry of
// 0 stays 0.
void scale_quant_table(const uint8_t* table, uint32_t scale, uint8_t* out) {
    constexpr uint32_t kPercent = 100, kHalfPercent = 50, kLargest = 255;
    for (int i = 0; i < DCT_SIZE2; ++i) {
        const uint32_t q = table[i];
        if (q == 0) {
            out[i] = 0;
            continue;
        }
        uint32_t v = (q * scale + kHalfPercent) / kPercent;
        // A small entry at a low scale rounds to 0, which cannot serve as a divisor: 10 at scale 1
        // gives 60 / 100 = 0 and becomes 1.
        if (v == 0) v = 1;
        if (v > kLargest) v = kLargest;
        out[i] = static_cast<uint8_t>(v);
    }
}

void write_quant_table(const uint8_t* table, uint8_t id, BUFF* buff) {
    OutByte(id & 0x0F, buff);  // precision 0: 8-bit entries
    // k is the place in the file, zzIndex[k] the entry's place in the table.
    for (int k = 0; k < DCT_SIZE2; ++k) OutByte(table[zzIndex[k]], buff);
}

// Turns quality 1..100 into the percentage scale_quant_table takes: 25 gives 200, 50 gives 100, 75
// gives 50. Quality 100 would give 0 by the formula, so it returns 1 instead, leaving 0 to mean a
// quality out of range.
int JpegQualityToScaleFactor(int quality) {
    constexpr int kLowQualityNumerator = 5000, kBest = 100, kMidQuality = 50, kHighQualityBase = 200;
    if (quality < 1 || quality > kBest) return 0;
    if (quality <= kMidQuality) return kLowQualityNumerator / quality;
    if (quality < kBest) return kHighQualityBase - 2 * quality;
    return 1;
}

int JPEGMaxHeaderLength() { return kColourHeaderBytes + kRestartSegmentBytes; }

// Dimensions and scale fill fields of fixed size, so the length depends on the component count and
// on whether there is a restart interval.
int JpegSize(int, int, int components, int, int restartInterval) {
    const int restart = restartInterval != 0 ? kRestartSegmentBytes : 0;
    if (components == kGrey) return kGreyHeaderBytes + restart;
    if (components == kColour) return kColourHeaderBytes + restart;
    return restart;
}

// Writes the header up to the point where the scan data starts, with luminance sampled 2 x 1.
// Returns 0 on success; on 1 `*length` is left unset and `out` already holds the first two
// markers, so the caller must discard both.
int CreateHeader(int width, int height, int components, int qualityScale, int restartInterval, uint8_t* out,
                 int* length) {
    BUFF buff{out, 0};
    Marker(M_SOI, &buff);
    Marker(M_DQT, &buff);
    if (!ComponentsSupported(components)) return 1;
    const int quantTables = components == kColour ? 2 : 1;
    // One segment carries every table, each an id byte and 64 entries: length 67 for grey, 132 for
    // colour.
    OutInt16(static_cast<uint16_t>(kLengthBytes + quantTables * kQuantTableBytes), &buff);
    WriteScaledQuantTable(defLumQuant, qualityScale, kLumaTable, &buff);
    if (components == kColour) WriteScaledQuantTable(defChromaQuant, qualityScale, kChromaTable, &buff);

    // An interval of 0 means no restart markers, and the segment is left out. Otherwise the scan
    // data must carry them at this interval, counted in coded blocks of the sampling pattern.
    if (restartInterval != 0) {
        Marker(M_DRI, &buff);
        OutInt16(kLengthBytes + 2, &buff);
        OutInt16(static_cast<uint16_t>(restartInterval), &buff);
    }
    WriteFrameHeader(width, height, components, kSampling2x1, &buff);

    // One DHT segment with every table.
    uint16_t tableBytes = 0;
    for (size_t t = 0; t < TableCount(components); ++t) tableBytes += HuffmanTableBytes(kHuffmanTables[t]);
    Marker(M_DHT, &buff);
    OutInt16(static_cast<uint16_t>(kLengthBytes + tableBytes), &buff);
    for (size_t t = 0; t < TableCount(components); ++t) WriteHuffmanTable(kHuffmanTables[t], &buff);

    // This must come last: a decoder takes the bytes after the scan header as compressed data.
    WriteScanHeader(components, &buff);
    *length = buff.count;
    return 0;
}

// Unlike CreateHeader, this writes a JFIF segment, takes no restart interval, samples chrominance
// per 2 x 2 block and gives every table its own segment. The scan data must be encoded with the
// matching sampling. An unsupported component count returns 1 with 22 bytes written and `*length`
// unset.
int JCreateHeader(int width, int height, int components, int scale, uint8_t* out, int* length) {
    BUFF buff{out, 0};
    Marker(M_SOI, &buff);
    Marker(M_APP0, &buff);
    OutInt16(kApp0Length, &buff);
    for (uint8_t b : kJfifIdentifier) OutByte(b, &buff);
    OutByte(kJfifMajor, &buff);
    OutByte(kJfifMinor, &buff);
    OutByte(kDensityDotsPerInch, &buff);
    OutInt16(kDensity, &buff);
    OutInt16(kDensity, &buff);
    OutByte(0, &buff);  // no thumbnail
    OutByte(0, &buff);

    Marker(M_DQT, &buff);
    if (!ComponentsSupported(components)) return 1;
    OutInt16(kLengthBytes + kQuantTableBytes, &buff);
    WriteScaledQuantTable(defLumQuant, scale, kLumaTable, &buff);
    if (components == kColour) {
        Marker(M_DQT, &buff);
        OutInt16(kLengthBytes + kQuantTableBytes, &buff);
        WriteScaledQuantTable(defChromaQuant, scale, kChromaTable, &buff);
    }
    WriteFrameHeader(width, height, components, kSampling2x2, &buff);

    // One DHT segment per table.
    for (size_t t = 0; t < TableCount(components); ++t) {
        Marker(M_DHT, &buff);
        OutInt16(static_cast<uint16_t>(kLengthBytes + HuffmanTableBytes(kHuffmanTables[t])), &buff);
        WriteHuffmanTable(kHuffmanTables[t], &buff);
    }

    WriteScanHeader(components, &buff);
    *length = buff.count;
    return 0;
}
