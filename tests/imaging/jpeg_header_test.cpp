// The JPEG header writers: their sizes and bytes, the scaled tables, and the
// round trip with the system library, which encodes with the standard tables
// and whose scan data behind our header decodes exactly as its own file does.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Ravelin.h"
#include "imaging/jpeg/jpeg_header.h"
#include "tests/support/jpeg_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The second byte of each JPEG marker; in the stream 0xFF stands before it. The segment lookups in
// the tests below are keyed by this byte alone.
constexpr uint8_t kDqt = 0xDB, kDri = 0xDD, kSof0 = 0xC0, kDht = 0xC4, kSos = 0xDA, kApp0 = 0xE0;
// Fills the output buffers before a call, so that a write past the expected end shows up as a
// changed byte.
constexpr uint8_t kGuard = 0xA5;
// A negative length that no header can have, which tells "the writer left the length alone" apart
// from a written 0.
constexpr int kUnwritten = -7;

// What one writer call left behind. The whole buffer is kept, not just the header, so that a test
// can also look at the bytes after it.
struct Written {
    int result;
    int length;
    Bytes bytes;  // the buffer, guard bytes included
};

// Runs the compact writer without asserting on its result, so the tests for refused component
// counts can use it too. The 1024 bytes exceed the longest header expected here (623), which
// leaves a tail of guard bytes to check.
Written Create(int width, int height, int components, int scale, int restart) {
    Written w{0, kUnwritten, Bytes(1024, kGuard)};
    w.result = CreateHeader(width, height, components, scale, restart, w.bytes.data(), &w.length);
    return w;
}

// The same for the JFIF writer, which takes no restart interval.
Written JCreate(int width, int height, int components, int scale) {
    Written w{0, kUnwritten, Bytes(1024, kGuard)};
    w.result = JCreateHeader(width, height, components, scale, w.bytes.data(), &w.length);
    return w;
}

// Cuts the buffer to the reported length. Use it only after a call that succeeded: with the length
// still at kUnwritten the end iterator would lie before the beginning.
Bytes Header(const Written& w) { return Bytes(w.bytes.begin(), w.bytes.begin() + w.length); }

// Checks from the given index to the end of the buffer; an index at or past the end checks nothing
// and gives true.
bool GuardIntactFrom(const Bytes& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i)
        if (b[i] != kGuard) return false;
    return true;
}

TEST(JpegHeader, SizesOfBothWriters) {
    struct Case {
        bool jfif;
        int components, restart, bytes;
    };
    // The sizes are sums of segments. Compact grey: SOI 2 + DQT 69 + SOF0 13 + DHT 212 + SOS 10 =
    // 306; colour: 2 + 134 + 19 + 420 + 14 = 589. A restart interval adds 6. JFIF adds 18 for APP0
    // and gives each table its own marker and length: 2 + 18 + 138 + 19 + 432 + 14 = 623 for
    // colour.
    const Case cases[] = {
        {false, 1, 0, 306},  {false, 3, 0, 589}, {false, 1, 16, 312},
        {false, 3, 16, 595}, {true, 1, 0, 328},  {true, 3, 0, 623},
    };
    for (const Case& c : cases) {
        const Written w =
            c.jfif ? JCreate(640, 480, c.components, 100) : Create(640, 480, c.components, 100, c.restart);
        EXPECT_EQ(w.result, 0);
        EXPECT_EQ(w.length, c.bytes) << (c.jfif ? "JFIF " : "") << c.components << " components, restart " << c.restart;
        EXPECT_TRUE(GuardIntactFrom(w.bytes, static_cast<size_t>(c.bytes)));
    }
    // This is the compact colour header with a restart interval. The JFIF colour header, at 623
    // bytes, is longer, so this value does not bound a buffer for JCreateHeader.
    EXPECT_EQ(JPEGMaxHeaderLength(), 595);
}

TEST(JpegHeader, JpegSizeCountsOnlyComponentsAndRestart) {
    struct Case {
        int width, height, components, scale, restart, bytes;
    };
    // Size and scale vary without effect. With two components only the 6 bytes of the restart
    // segment are counted, or nothing without one, so a nonzero size does not mean that the
    // component count is supported.
    const Case cases[] = {
        {640, 480, 1, 100, 0, 306}, {1, 1, 3, 5000, 0, 589},   {640, 480, 1, 20, 8, 312},
        {64, 64, 3, 1, 16, 595},    {640, 480, 2, 100, 16, 6}, {640, 480, 2, 100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegSize(c.width, c.height, c.components, c.scale, c.restart), c.bytes)
            << c.components << " components, restart " << c.restart;
}

TEST(JpegHeader, GreyHeaderBytes) {
    const Bytes h = Header(Create(640, 480, 1, 100, 0));
    ASSERT_EQ(h.size(), 306u);
    EXPECT_EQ(h[0], 0xFF);
    EXPECT_EQ(h[1], 0xD8);
    EXPECT_TRUE(qvtest::Segment(h, kDri).empty());
    // SOF0: length 11, precision 8, height 480, width 640, one component (1, 0x11, 0).
    const Bytes sof = qvtest::Segment(h, kSof0);
    EXPECT_EQ(sof, (Bytes{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00}));
    // DQT: length 67, table 0, Table K.1 in zigzag order (its first entries
    // 16 11 12 14 12 10 16 14; all of it against the system library below).
    const Bytes dqt = qvtest::Segment(h, kDqt);
    ASSERT_EQ(dqt.size(), 69u);
    EXPECT_EQ((Bytes(dqt.begin(), dqt.begin() + 13)),
              (Bytes{0xFF, 0xDB, 0x00, 0x43, 0x00, 16, 11, 12, 14, 12, 10, 16, 14}));
    // DHT: length 210, luminance DC then AC; SOS: one component, tables 0.
    const Bytes dht = qvtest::Segment(h, kDht);
    ASSERT_GE(dht.size(), 5u);
    // 2 length bytes, then 1 + 16 + 12 for the DC table and 1 + 16 + 162 for the AC table, make
    // 210.
    EXPECT_EQ(dht[2] << 8 | dht[3], 210);
    EXPECT_EQ(dht[4], 0x00);
    // Skips marker and length (4), then the DC table's id, its 16 code counts and its 12 symbols,
    // to reach the id of the AC table: class 1, table 0.
    EXPECT_EQ(dht[4 + 1 + 16 + 12], 0x10);
    EXPECT_EQ(qvtest::Segment(h, kSos), (Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}));
}

TEST(JpegHeader, ColourHeaderWithRestartIntervalHasItsSegmentAfterTheQuantisationTables) {
    const Bytes h = Header(Create(1280, 1024, 3, 100, 16));
    ASSERT_EQ(h.size(), 595u);
    // SOI, then one DQT segment of length 132 with tables 0 and 1.
    EXPECT_EQ((Bytes(h.begin(), h.begin() + 5)), (Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00}));
    // 2 length bytes and two tables of 65 bytes, each an id and 64 entries.
    EXPECT_EQ(h[4] << 8 | h[5], 132);
    EXPECT_EQ(h[6], 0x00);
    EXPECT_EQ(h[6 + 65], 0x01);
    // SOI, the DQT marker, and the 132 bytes that already include the length field: 136.
    const size_t afterDqt = 2 + 2 + 132;
    EXPECT_EQ((Bytes(h.begin() + afterDqt, h.begin() + afterDqt + 6)), (Bytes{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10}));
    // 4:2:2: component 1 sampled 2 x 1; 2 and 3 once, with table 1.
    EXPECT_EQ(qvtest::Segment(h, kSof0), (Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x04, 0x00, 0x05, 0x00, 0x03, 0x01, 0x21,
                                                0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
    const Bytes dht = qvtest::Segment(h, kDht);
    ASSERT_GE(dht.size(), 4u);
    // The luminance and chrominance pairs take 208 bytes each, plus the 2 length bytes.
    EXPECT_EQ(dht[2] << 8 | dht[3], 418);
    EXPECT_EQ(qvtest::Segment(h, kSos),
              (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
}

TEST(JpegHeader, JfifHeaderHasApp0FourTwoZeroAndOneTablePerSegment) {
    const Bytes h = Header(JCreate(640, 480, 3, 100));
    ASSERT_EQ(h.size(), 623u);
    EXPECT_EQ(qvtest::Segment(h, kApp0), (Bytes{0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01,
                                                0x00, 0x48, 0x00, 0x48, 0x00, 0x00}));
    const Bytes sof = qvtest::Segment(h, kSof0);
    ASSERT_EQ(sof.size(), 19u);
    // The sampling byte of component 1, after marker, length, precision, height, width, component
    // count and component id. 0x22 is 2 x 2, where the compact writer has 0x21.
    EXPECT_EQ(sof[11], 0x22);
    const auto dqts = qvtest::Segments(h, kDqt);
    ASSERT_EQ(dqts.size(), 2u);
    for (size_t i = 0; i < dqts.size(); ++i) {
        EXPECT_EQ(dqts[i][2] << 8 | dqts[i][3], 67);
        EXPECT_EQ(dqts[i][4], i);
    }
    const auto dhts = qvtest::Segments(h, kDht);
    // DC segments hold 2 + 1 + 16 + 12 = 31 bytes and AC segments 2 + 1 + 16 + 162 = 181. The
    // order is DC then AC for table 0, then the same for table 1.
    const int lengths[] = {31, 181, 31, 181};
    const uint8_t classes[] = {0x00, 0x10, 0x01, 0x11};
    ASSERT_EQ(dhts.size(), 4u);
    for (size_t i = 0; i < dhts.size(); ++i) {
        EXPECT_EQ(dhts[i][2] << 8 | dhts[i][3], lengths[i]) << i;
        EXPECT_EQ(dhts[i][4], classes[i]) << i;
    }
    EXPECT_TRUE(qvtest::Segment(h, kDri).empty());
    // Grey: one table of each kind.
    const Bytes grey = Header(JCreate(640, 480, 1, 100));
    EXPECT_EQ(qvtest::Segments(grey, kDqt).size(), 1u);
    EXPECT_EQ(qvtest::Segments(grey, kDht).size(), 2u);
}

TEST(JpegHeader, TheTablesAreTheSystemLibrarysStandardOnes) {
    // At quality 50 the library writes the standard tables unscaled, each in a
    // segment of its own, as the JFIF writer does.
    const auto file = qvtest::EncodeJpeg({.width = 64, .height = 48, .components = 3, .quality = 50});
    // Scale 100 leaves the entries as they are: (16 x 100 + 50) / 100 = 16.
    const Bytes ours = Header(JCreate(64, 48, 3, 100));
    for (uint8_t marker : {kDqt, kDht, kSof0, kSos})
        EXPECT_EQ(qvtest::Segments(ours, marker), qvtest::Segments(file, marker)) << std::hex << int{marker};
    // The compact header holds the same tables, in one segment each.
    const Bytes compact = Header(Create(64, 48, 3, 100, 0));
    const Bytes dqt = qvtest::Segment(compact, kDqt);
    Bytes theirs;
    // Dropping marker and length from each segment leaves id and entries; joined in file order
    // they must equal the body of the single compact segment.
    for (const Bytes& s : qvtest::Segments(file, kDqt)) theirs.insert(theirs.end(), s.begin() + 4, s.end());
    EXPECT_EQ(Bytes(dqt.begin() + 4, dqt.end()), theirs);
    const Bytes dht = qvtest::Segment(compact, kDht);
    theirs.clear();
    for (const Bytes& s : qvtest::Segments(file, kDht)) theirs.insert(theirs.end(), s.begin() + 4, s.end());
    EXPECT_EQ(Bytes(dht.begin() + 4, dht.end()), theirs);
}

TEST(JpegHeader, ScaleClampsEveryEntry) {
    struct Case {
        int scale;
        uint8_t every;  // 0: not all equal
    };
    // At 5000 an entry of 10 becomes 500 and is cut to 255. At 0 each entry comes to 0 and is
    // raised to 1. At 1 an entry of 16 gives 66 / 100 = 0, raised to 1, while 99 gives 149 / 100 =
    // 1 directly.
    const Case cases[] = {{5000, 255}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        for (int components : {1, 3}) {
            const Bytes h = Header(Create(64, 64, components, c.scale, 0));
            const Bytes dqt = qvtest::Segment(h, kDqt);
            // The entries of each table follow its id byte.
            const int tables = components == 3 ? 2 : 1;
            for (int t = 0; t < tables; ++t)
                for (int k = 0; k < 64; ++k)
                    EXPECT_EQ(dqt[4 + t * 65 + 1 + k], c.every)
                        << "scale " << c.scale << " table " << t << " entry " << k;
        }
    }
    // One entry by hand: (16 x 20 + 50) / 100 = 3; a zero entry stays zero.
    std::array<uint8_t, 64> table{};
    table[0] = 16;
    std::array<uint8_t, 64> out{};
    // Filled with a nonzero value, so the 0 expected in out[1] must have been written by the call.
    out.fill(9);
    scale_quant_table(table.data(), 20, out.data());
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 0);
}

TEST(JpegHeader, QualityToScale) {
    struct Case {
        int quality, scale;
    };
    // Below 50 the scale is 5000 / quality (25 gives 200); from 50 it is 200 - 2 x quality (75
    // gives 50). Quality 100 would come to 0 by that rule but gives 1, which keeps 0 for qualities
    // outside 1 to 100.
    const Case cases[] = {{1, 5000}, {25, 200}, {50, 100}, {51, 98}, {75, 50},
                          {99, 2},   {100, 1},  {0, 0},    {101, 0}, {-3, 0}};
    for (const Case& c : cases) EXPECT_EQ(JpegQualityToScaleFactor(c.quality), c.scale) << c.quality;
}

// A refused call has already changed the buffer but not the length, so a caller must look at the
// result before using either.
TEST(JpegHeader, AnotherComponentCountStopsAfterTheQuantisationMarker) {
    for (int components : {0, 2, 4}) {
        const Written compact = Create(640, 480, components, 100, 16);
        EXPECT_EQ(compact.result, 1);
        EXPECT_EQ(compact.length, kUnwritten);
        EXPECT_EQ((Bytes(compact.bytes.begin(), compact.bytes.begin() + 4)), (Bytes{0xFF, 0xD8, 0xFF, 0xDB}));
        EXPECT_TRUE(GuardIntactFrom(compact.bytes, 4));

        const Written jfif = JCreate(640, 480, components, 100);
        EXPECT_EQ(jfif.result, 1);
        EXPECT_EQ(jfif.length, kUnwritten);
        // The marker sits behind SOI (2 bytes) and the APP0 segment (18 bytes).
        EXPECT_EQ(jfif.bytes[20], 0xFF);
        EXPECT_EQ(jfif.bytes[21], 0xDB);
        EXPECT_TRUE(GuardIntactFrom(jfif.bytes, 22));
    }
}

TEST(JpegHeader, SizesWiderThanSixteenBitsAreWrittenAsTheirLowBits) {
    // The low 16 bits are 0x0280 = 640, 0x01E0 = 480 and 0x0010 = 16; the call is not refused. In
    // SOF0 the height comes before the width.
    const Bytes h = Header(Create(0x10280, 0x201E0, 1, 100, 0x10010));
    const Bytes sof = qvtest::Segment(h, kSof0);
    ASSERT_EQ(sof.size(), 13u);
    EXPECT_EQ((Bytes(sof.begin() + 5, sof.begin() + 9)), (Bytes{0x01, 0xE0, 0x02, 0x80}));
    EXPECT_EQ(qvtest::Segment(h, kDri), (Bytes{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10}));
}

// Our header in front of the system library's scan data decodes exactly as the
// library's own file.
struct RoundTrip {
    const char* what;
    // Quality has to stay at 50, because the test writes its headers at scale 100 and the scan
    // data must have been quantised with the same tables.
    qvtest::JpegEncoding encoding;
    bool jfif;  // JCreateHeader and an end marker; else CreateHeader and none
};

// The luma sampling of each entry must be what its writer puts in SOF0: 2 x 2 for JFIF colour, 2 x
// 1 for compact colour, 1 x 1 for grey. Otherwise the decoder would split the scan data into the
// wrong blocks. The JFIF entry sets no restart interval, since its writer cannot announce one.
const RoundTrip kRoundTrips[] = {
    {"J family, 4:2:0", {.width = 96, .height = 64, .components = 3, .quality = 50, .lumaH = 2, .lumaV = 2}, true},
    {"KF family, 4:2:2 with restarts",
     {.width = 96, .height = 64, .components = 3, .quality = 50, .lumaH = 2, .lumaV = 1, .restartMcus = 3},
     false},
    {"KF family, grey with restarts",
     {.width = 80, .height = 40, .components = 1, .quality = 50, .lumaH = 1, .lumaV = 1, .restartMcus = 5},
     false},
};

TEST(JpegHeader, ScanDataBehindOurHeaderDecodesAsTheLibrarysOwnFile) {
    for (const RoundTrip& t : kRoundTrips) {
        const qvtest::JpegEncoding& e = t.encoding;
        const auto file = qvtest::EncodeJpeg(e);
        const qvtest::DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        const qvtest::ScanSpan scan = qvtest::FindScan(file);

        Bytes ours(1024);
        int length = 0;
        if (t.jfif)
            ASSERT_EQ(JCreateHeader(e.width, e.height, e.components, 100, ours.data(), &length), 0);
        else
            ASSERT_EQ(CreateHeader(e.width, e.height, e.components, 100, e.restartMcus, ours.data(), &length), 0);
        // Cut to the written length first, so the scan data follows the SOS segment directly
        // instead of the unused rest of the buffer.
        ours.resize(static_cast<size_t>(length));
        ours.insert(ours.end(), file.begin() + static_cast<std::ptrdiff_t>(scan.begin),
                    file.begin() + static_cast<std::ptrdiff_t>(scan.end));
        // Only the JFIF case gets the end marker (EOI) appended.
        if (t.jfif) ours.insert(ours.end(), {0xFF, 0xD9});

        // Prefilled, so that pixels the decoder fails to write do not pass as zeros.
        Bytes decoded(ref.pixels.size(), 0x33);
        EXPECT_EQ(ReadJPGFileData(ours.data(), static_cast<int>(ours.size()), static_cast<int>(ref.RowBytes()),
                                  ref.height, decoded.data()),
                  0)
            << t.what;
        EXPECT_EQ(decoded, ref.pixels) << t.what;
    }
}

}  // namespace
