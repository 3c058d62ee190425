// The P-family block decoder against streams laid out by hand (codes, batches
// and tail slots at the byte offsets the layout gives), and in round trips
// through the tests' encoder. Outputs start as kUntouched so that samples the
// stream does not describe show; inputs and outputs are heap buffers of exact
// size, so the sanitizer tree sees any access beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/decompress/p_block.h"
#include "tests/support/frame_packers.h"
#include "tests/support/p_block_encoder.h"

namespace {

using qvtest::PCode;

constexpr uint16_t kUntouched = 0xBEEF;
constexpr uint8_t kFiller = 0x5A;  // bytes a correct decoder never reads

std::vector<uint16_t> Decode(const std::vector<uint8_t>& stream, uint32_t W, size_t samples, bool bayer,
                             uint32_t lanes) {
    std::vector<uint16_t> out(samples, kUntouched);
    const std::vector<uint8_t> in(stream);  // exact size
    static const uint8_t kNothing = 0;
    DecompressFrame(out.data(), static_cast<uint32_t>(2 * samples), in.empty() ? &kNothing : in.data(),
                    static_cast<uint32_t>(in.size()), W, nullptr, bayer ? 1 : 0, lanes);
    return out;
}

// A stream built byte by byte: code areas and batches placed at given offsets.
class HandStream {
public:
    explicit HandStream(size_t length, uint8_t filler = kFiller) : bytes_(length, filler) {}

    // Codes from the area's first code on, two bits each, least significant
    // first; the rest of the area's `areaBytes` bytes are zero.
    void Codes(size_t at, size_t areaBytes, const std::vector<int>& codes) {
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), areaBytes, 0);
        for (size_t i = 0; i < codes.size(); ++i)
            bytes_.at(at + i / 4) |= static_cast<uint8_t>(codes[i] << 2 * (i % 4));
    }
    // 10-bit values packed least significant bit first, zeros up to `pieceBytes`.
    void Values(size_t at, size_t pieceBytes, std::vector<uint16_t> v) {
        v.resize(pieceBytes * 8 / 10, 0);
        const auto packed = qvtest::PackSamples(v, 10);
        ASSERT_LE(at + packed.size(), bytes_.size());
        std::copy(packed.begin(), packed.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

uint16_t Value(uint32_t k) { return static_cast<uint16_t>((37 * k + 11) % 1024); }

// (row, column) of a sample on a raster of width W.
size_t At(uint32_t W, uint32_t row, uint32_t column) { return size_t{row} * W + column; }

TEST(PBlockRemap, TwoLaneInterleaveOfCellOrigins) {
    struct Case {
        uint32_t P, remapped;
    };
    // Stream cells 0..7 of a span land on cells 0, 4, 1, 5, 2, 6, 3, 7; bits
    // outside 2..4 stay.
    constexpr Case kCases[] = {{0, 0},   {4, 16},  {8, 4},   {12, 20}, {16, 8},
                               {20, 24}, {24, 12}, {28, 28}, {39, 51}, {0x12345678, 0x1234566C}};
    for (const auto& c : kCases) EXPECT_EQ(pblock::RemapTwoLanes(c.P), c.remapped) << c.P;
}

// One lane, plain raster of 320 x 8 (160 cells in two groups), every cell flat:
// group 1 is its code area and the flat batches of cells 0-15 .. 48-63 (bytes
// 0..99); cells 64-79 come right after group 2's code area (120..139). Group 2
// ends with the raster, so 20 bytes of room are skipped before the last flush
// point, which takes cells 144-159 from bytes 240..259.
HandStream WorkedExample() {
    HandStream s(260);
    s.Codes(0, 20, std::vector<int>(80, 3));
    s.Codes(100, 20, std::vector<int>(80, 3));
    const size_t batchAt[] = {20, 40, 60, 80, 120, 140, 160, 180, 200, 240};
    for (uint32_t b = 0; b < std::size(batchAt); ++b) {
        std::vector<uint16_t> v;
        for (uint32_t k = 16 * b; k < 16 * b + 16; ++k) v.push_back(Value(k));
        s.Values(batchAt[b], 20, v);
    }
    return s;
}

void ExpectFlatCells(const std::vector<uint16_t>& out, uint32_t W, uint32_t cells, uint32_t writtenCells) {
    const uint32_t perBand = W / 4;
    for (uint32_t k = 0; k < cells; ++k)
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) {
                const uint16_t expected = k < writtenCells ? Value(k) : kUntouched;
                ASSERT_EQ(out[At(W, 4 * (k / perBand) + r, 4 * (k % perBand) + c)], expected) << "cell " << k;
            }
}

TEST(PBlockStream, WorkedExampleOfFlatCellsAcrossTwoGroups) {
    const auto out = Decode(WorkedExample().Bytes(), 320, 320 * 8, false, 1);
    ExpectFlatCells(out, 320, 160, 160);
}

TEST(PBlockStream, StreamEndingAtItsLastGroupsBatchesDecodesNoTail) {
    // Cut right after group 2's batches: the skipped room and the last flush
    // point lie beyond the end, so cells 144-159 stay queued and unwritten.
    auto bytes = WorkedExample().Bytes();
    bytes.resize(220);
    ExpectFlatCells(Decode(bytes, 320, 320 * 8, false, 1), 320, 160, 144);
}

TEST(PBlockStream, LastPartialFlatBatchComesFromTailSlotC) {
    // 360 x 4: 90 flat cells. Decoding stops at cell 90 inside group 2 (no
    // skip): the tail starts at 140 and cells 80-89 come from slot C at 180.
    HandStream s(200);
    s.Codes(0, 20, std::vector<int>(80, 3));
    s.Codes(100, 20, std::vector<int>(80, 3));
    const size_t batchAt[] = {20, 40, 60, 80, 120, 180};
    for (uint32_t b = 0; b < std::size(batchAt); ++b) {
        std::vector<uint16_t> v;
        for (uint32_t k = 16 * b; k < std::min(16 * b + 16, 90u); ++k) v.push_back(Value(k));
        s.Values(batchAt[b], 20, v);
    }
    ExpectFlatCells(Decode(s.Bytes(), 360, 360 * 4, false, 1), 360, 90, 90);
}

// Four codes 1 in one 4 x 4 cell: one raw 2 x 2 batch (bytes 20..39), block i
// from bytes 5i..5i+4, its samples first row first.
TEST(PBlockStream, FourRawSubBlocksFillQuadrantsOrColourPhases) {
    struct RowCol {
        uint32_t row, column;
    };
    struct Case {
        bool bayer;
        RowCol at[16];  // where sample j of block j / 4 goes
    };
    const Case kCases[] = {
        {false,
         {{0, 0},
          {0, 1},
          {1, 0},
          {1, 1},
          {0, 2},
          {0, 3},
          {1, 2},
          {1, 3},
          {2, 0},
          {2, 1},
          {3, 0},
          {3, 1},
          {2, 2},
          {2, 3},
          {3, 2},
          {3, 3}}},
        {true,
         {{0, 0},
          {0, 2},
          {2, 0},
          {2, 2},
          {1, 1},
          {1, 3},
          {3, 1},
          {3, 3},
          {0, 1},
          {0, 3},
          {2, 1},
          {2, 3},
          {1, 0},
          {1, 2},
          {3, 0},
          {3, 2}}},
    };
    std::vector<uint16_t> samples;
    for (uint32_t j = 0; j < 16; ++j) samples.push_back(Value(j + 100));
    for (const auto& c : kCases) {
        HandStream s(40);
        s.Codes(0, 20, {1, 1, 1, 1});
        s.Values(20, 20, samples);
        const auto out = Decode(s.Bytes(), 4, 16, c.bayer, 1);
        for (uint32_t j = 0; j < 16; ++j)
            EXPECT_EQ(out[At(4, c.at[j].row, c.at[j].column)], samples[j]) << "bayer " << c.bayer << " sample " << j;
    }
}

// Codes 2, 2, 0 in one cell: the raw 4 x 4 block is decoded at the next flush
// point (bytes 20..39), the two flat values only from slot C at 80 (the tail
// starts at 40), so with the slot present they land on quadrants 0 and 1
// after the raw block.
TEST(PBlockStream, RawCellAfterTwoFlatSubBlocks) {
    std::vector<uint16_t> raw;
    for (uint32_t j = 0; j < 16; ++j) raw.push_back(Value(j + 200));
    const uint16_t flat0 = 901, flat1 = 902;
    // Quadrant q holds raw samples 4q..4q+3, first row first.
    const uint32_t kQuadrant[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
    const uint32_t kIndex[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (size_t length : {size_t{80}, size_t{100}}) {
        HandStream s(length);
        s.Codes(0, 20, {2, 2, 0});
        s.Values(20, 20, raw);
        if (length == 100) s.Values(80, 20, {flat0, flat1});
        const auto out = Decode(s.Bytes(), 4, 16, false, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            uint16_t expected = raw[kIndex[i]];
            if (length == 100 && kQuadrant[i] < 2) expected = kQuadrant[i] == 0 ? flat0 : flat1;
            EXPECT_EQ(out[i], expected) << "length " << length << " sample " << i;
        }
    }
}

// Where stream cell k of a two-lane band lands: in each 32-sample span the
// even cells fill the left half, the odd ones the right half.
uint32_t LaneCell(uint32_t k) { return 8 * (k / 8) + 4 * (k % 2) + (k % 8) / 2; }

TEST(PBlockStream, TwoLanesInterleaveCellsWithinEachSpan) {
    // 32 x 4, eight flat cells: no batch fills, all eight values come from
    // slot C (tail at 40 after the 40-byte code area: C at 120).
    HandStream s(160);
    s.Codes(0, 40, std::vector<int>(8, 3));
    std::vector<uint16_t> v;
    for (uint32_t k = 0; k < 8; ++k) v.push_back(Value(k));
    s.Values(120, 40, v);
    const auto out = Decode(s.Bytes(), 32, 128, false, 2);
    const uint32_t kLandsOn[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(out[At(32, r, 4 * kLandsOn[k] + c)], Value(k)) << "stream cell " << k;
}

// Blocks of a hand-made plain two-lane stream, by kind in stream order: a
// queue hands its entries out first in, first out, so a kind's batches carry
// its blocks in stream order.
struct LaneStream {
    uint32_t W;
    std::vector<int> codes;
    std::vector<uint16_t> raster;  // the samples the stream describes
    std::vector<std::vector<uint16_t>> raw4, raw2;
    std::vector<uint16_t> flat;

    // Writes a uniform region of the raster where the codes ask for flat data.
    LaneStream(uint32_t width, std::vector<std::vector<int>> cells) : W(width) {
        raster.resize(size_t{W} * 4);
        std::mt19937 gen(7);
        for (auto& v : raster) v = static_cast<uint16_t>(gen() % 1024);
        const auto origin = [&](uint32_t k) { return 4 * LaneCell(k); };
        const uint32_t kSub[4][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
        const auto quadrant = [&](uint32_t o, uint32_t s) {
            const uint32_t t = o + kSub[s][0] * W + kSub[s][1];
            return std::vector<size_t>{t, t + 1, t + W, t + W + 1};
        };
        for (uint32_t k = 0; k < cells.size(); ++k) {
            const uint32_t o = origin(k);
            for (uint32_t s = 0; s < cells[k].size(); ++s) {
                const int code = cells[k][s];
                codes.push_back(code);
                if (code == 3) {
                    for (uint32_t q = 0; q < 4; ++q)
                        for (size_t i : quadrant(o, q)) raster[i] = raster[o];
                    flat.push_back(raster[o]);
                } else if (code == 2) {
                    const auto q = quadrant(o, s);
                    for (size_t i : q) raster[i] = raster[q[0]];
                    flat.push_back(raster[q[0]]);
                }
            }
        }
        // The data is read after every flat region is in place.
        for (uint32_t k = 0; k < cells.size(); ++k) {
            const uint32_t o = origin(k);
            for (uint32_t s = 0; s < cells[k].size(); ++s) {
                if (cells[k][s] == 1) {
                    std::vector<uint16_t> b;
                    for (size_t i : quadrant(o, s)) b.push_back(raster[i]);
                    raw2.push_back(b);
                } else if (cells[k][s] == 0) {
                    std::vector<uint16_t> b;
                    for (uint32_t q = 0; q < 4; ++q)
                        for (size_t i : quadrant(o, q)) b.push_back(raster[i]);
                    raw4.push_back(b);
                }
            }
        }
    }

    // Places the kind's blocks, `perBatch` to a batch, at the offsets given.
    template <typename Block>
    static void Place(HandStream& s, const std::vector<Block>& blocks, size_t perBatch,
                      const std::vector<size_t>& offsets) {
        for (size_t b = 0; b < offsets.size(); ++b) {
            std::vector<uint16_t> v;
            for (size_t i = b * perBatch; i < std::min(blocks.size(), (b + 1) * perBatch); ++i) {
                if constexpr (std::is_same_v<Block, uint16_t>)
                    v.push_back(blocks[i]);
                else
                    v.insert(v.end(), blocks[i].begin(), blocks[i].end());
            }
            s.Values(offsets[b], 40, v);
        }
    }
};

std::vector<std::vector<int>> Repeat(const std::vector<std::vector<int>>& cells, int times) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), cells.begin(), cells.end());
    return out;
}
std::vector<std::vector<int>> Join(std::initializer_list<std::vector<std::vector<int>>> parts) {
    std::vector<std::vector<int>> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PBlockStream, TwoLanesFlushOnlyBeforeEvenStreamCells) {
    // 32 x 4: raw cell, two cells of four raw sub-blocks, raw cell, four flat
    // cells. Eight raw sub-blocks are queued after stream cell 2 (odd next),
    // so they wait for the flush point before cell 4, behind the raw 4 x 4
    // batch (40..79, 80..119); the flat values come from slot C at 200.
    LaneStream ls(32, {{0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0}, {3}, {3}, {3}, {3}});
    HandStream s(240);
    s.Codes(0, 40, ls.codes);
    LaneStream::Place(s, ls.raw4, 2, {40});
    LaneStream::Place(s, ls.raw2, 8, {80});
    LaneStream::Place(s, ls.flat, 32, {200});
    EXPECT_EQ(Decode(s.Bytes(), 32, 128, false, 2), ls.raster);
}

// Two lanes, 192 x 4 (48 cells). Sixteen prefix windows of two cells (raw
// sub-blocks, then raw cells) use 116 codes; then stream cells 32..43 leave 31
// flat entries and 7 raw sub-blocks queued, and cells 42 and 43 bring the
// counts to 32 flat, 8 raw 2 x 2 and 2 raw 4 x 4 at the flush point before
// cell 44. That point decodes the raw batches (680, 720) and holds the flat
// batch back; group 1 ends inside the next window (cells 44 and 45 are its
// last codes), so group 2's code area (760) comes before the held flat batch
// (800), which the next flush point decodes ahead of its raw 4 x 4 batch (840).
const std::vector<std::vector<int>> kDeferralCells = Join({
    Repeat({{1, 1, 1, 1}}, 28),    // cells 0..27
    Repeat({{0}}, 4),              // 28..31
    {{1, 1, 1, 1}, {1, 1, 1, 2}},  // 32, 33: 7 raw, 1 flat
    Repeat({{2, 2, 2, 2}}, 6),     // 34..39: 25 flat
    {{2, 2, 2, 2}, {2, 3}},        // 40, 41: 31 flat
    {{2, 0}, {1, 0}},              // 42, 43
    {{0}, {0}},                    // 44, 45: end of group 1
    {{3}, {3}},                    // 46, 47
});

TEST(PBlockStream, TwoLanesDeferTheFlatBatchToTheNextFlushPoint) {
    LaneStream ls(192, kDeferralCells);
    ASSERT_EQ(ls.codes.size(), 162u);
    HandStream s(1000);
    s.Codes(0, 40, {ls.codes.begin(), ls.codes.begin() + 160});
    s.Codes(760, 40, {ls.codes.begin() + 160, ls.codes.end()});
    std::vector<size_t> raw2At;
    for (size_t at = 40; at <= 560; at += 40) raw2At.push_back(at);
    raw2At.push_back(720);
    LaneStream::Place(s, ls.raw2, 8, raw2At);
    LaneStream::Place(s, ls.raw4, 2, {600, 640, 680, 840});
    LaneStream::Place(s, ls.flat, 32, {800, 960});
    EXPECT_EQ(Decode(s.Bytes(), 192, 768, false, 2), ls.raster);

    // The encoder lays the same stream, with zeros in the unused slots A and B.
    std::vector<PCode> codes;
    for (int c : ls.codes) codes.push_back(static_cast<PCode>(c));
    auto zeroSlots = s.Bytes();
    std::fill(zeroSlots.begin() + 880, zeroSlots.begin() + 960, 0);
    EXPECT_EQ(qvtest::EncodePCodes(ls.raster, {192, false, 2}, codes), zeroSlots);
}

// Two lanes, 224 x 4 (56 cells in exactly one group of 160 codes). The last
// window leaves 33 flat entries, 9 raw sub-blocks and 2 raw cells queued when
// the group ends with the raster: the tail skips 40 bytes, its flush point
// decodes the raw batches (960, 1000) and holds the flat batch back; slot B
// (1080) takes the last raw sub-block and slot C (1120) the flat entries, of
// which it holds 32. The 33rd (quadrant 1 of stream cell 54, which that cell's
// raw block also sets) must not be read from the bytes after the slot.
TEST(PBlockStream, TailSlotDecodesNoMoreThanItHolds) {
    const auto cells = Join({
        {{1, 1, 1, 1}, {1, 1, 1, 2}},  // cells 0, 1: 7 raw, 1 flat
        Repeat({{2, 2, 2, 2}}, 7),     // 2..8: 29 flat
        {{2, 3}},                      // 9: 31 flat
        Repeat({{1, 1, 1, 1}}, 24),    // 10..33: keep 7 raw queued
        Repeat({{0}}, 20),             // 34..53
        {{2, 2, 0}, {1, 1, 0}},        // 54, 55: 33 flat, 9 raw, 2 raw cells
    });
    LaneStream ls(224, cells);
    ASSERT_EQ(ls.codes.size(), 160u);
    ASSERT_EQ(ls.flat.size(), 33u);
    HandStream s(1160 + 20);  // filler after slot C
    s.Codes(0, 40, ls.codes);
    std::vector<size_t> raw2At, raw4At;
    for (size_t at = 40; at <= 480; at += 40) raw2At.push_back(at);
    raw2At.push_back(1000);
    raw2At.push_back(1080);
    for (size_t at = 520; at <= 880; at += 40) raw4At.push_back(at);
    raw4At.push_back(960);
    LaneStream::Place(s, ls.raw2, 8, raw2At);
    LaneStream::Place(s, ls.raw4, 2, raw4At);
    LaneStream::Place(s, std::vector<uint16_t>(ls.flat.begin(), ls.flat.begin() + 32), 32, {1120});
    EXPECT_EQ(Decode(s.Bytes(), 224, 896, false, 2), ls.raster);
}

TEST(PBlockStream, BlocksReachingBeyondTheLastBandAreSkippedWithoutData) {
    // Plain 12 x 6: the second band has rows 4 and 5 only. Its raw cell and
    // flat cell reach row 7 and are skipped; of its third cell's sub-blocks
    // the upper two fit (slot B at 80), the lower two do not. Band 1: a raw
    // cell (batch at 20), a flat cell (slot C at 100), four raw sub-blocks
    // (batch at 40).
    std::vector<uint16_t> v;
    for (uint32_t j = 0; j < 40; ++j) v.push_back(Value(j + 300));
    HandStream s(120);
    s.Codes(0, 20, {0, 3, 1, 1, 1, 1, 0, 3, 1, 1, 1, 1});
    s.Values(20, 20, {v.begin(), v.begin() + 16});       // cell 0
    s.Values(40, 20, {v.begin() + 16, v.begin() + 32});  // cell 2's four sub-blocks
    s.Values(80, 20, {v.begin() + 32, v.begin() + 40});  // cell 5's upper sub-blocks
    s.Values(100, 20, {999});                            // cell 1
    const auto out = Decode(s.Bytes(), 12, 72, false, 1);

    std::vector<uint16_t> expected(72, kUntouched);
    const auto quadrant = [&](uint32_t row, uint32_t col, const uint16_t* four) {
        expected[At(12, row, col)] = four[0];
        expected[At(12, row, col + 1)] = four[1];
        expected[At(12, row + 1, col)] = four[2];
        expected[At(12, row + 1, col + 1)] = four[3];
    };
    for (uint32_t q = 0; q < 4; ++q) quadrant(2 * (q / 2), 2 * (q % 2), &v[4 * q]);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 4; c < 8; ++c) expected[At(12, r, c)] = 999;
    for (uint32_t q = 0; q < 4; ++q) quadrant(2 * (q / 2), 8 + 2 * (q % 2), &v[16 + 4 * q]);
    quadrant(4, 8, &v[32]);
    quadrant(4, 10, &v[36]);
    EXPECT_EQ(out, expected);
}

TEST(PBlockStream, BayerFlatCellNeedsItsWholeEightByEightFootprint) {
    // 8 x 8 Bayer, four flat cells: cell 0 reaches (7, 7) = 63 and is
    // queued; cell 1 (67) and the two cells of the second band are skipped.
    // Its value, the first of slot C (60), lands on phase (0, 0) of rows and
    // columns 0, 2, 4, 6; a wrongly queued cell 1 would take the second.
    HandStream s(80);
    s.Codes(0, 20, {3, 3, 3, 3});
    s.Values(60, 20, {321, 654});
    const auto out = Decode(s.Bytes(), 8, 64, true, 1);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            EXPECT_EQ(out[At(8, r, c)], r % 2 == 0 && c % 2 == 0 ? 321 : kUntouched) << r << "," << c;
}

TEST(PBlockStream, NothingIsWrittenWithoutRoomDataOrAMeaningfulLaneCount) {
    std::vector<uint16_t> raster(64 * 8);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = Value(static_cast<uint32_t>(i));
    const auto stream = qvtest::EncodePBlocks(raster, {64, false, 1});
    struct Case {
        const char* what;
        uint32_t outputBytes, inputLength, W, lanes;
    };
    const uint32_t bytes = static_cast<uint32_t>(2 * raster.size());
    const uint32_t length = static_cast<uint32_t>(stream.size());
    const Case kCases[] = {
        {"no output", 0, length, 64, 1},    {"one byte of output", 1, length, 64, 1},
        {"no input", bytes, 0, 64, 1},      {"zero row width", bytes, length, 0, 1},
        {"no lanes", bytes, length, 64, 0}, {"three lanes", bytes, length, 64, 3},
    };
    for (const auto& c : kCases) {
        std::vector<uint16_t> out(raster.size(), kUntouched);
        DecompressFrame(out.data(), c.outputBytes, stream.data(), c.inputLength, c.W, nullptr, 0, c.lanes);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kUntouched; })) << c.what;
    }
    // The same stream with sound arguments decodes.
    std::vector<uint16_t> out(raster.size(), kUntouched);
    DecompressFrame(out.data(), bytes, stream.data(), length, 64, nullptr, 0, 1);
    EXPECT_EQ(out, raster);
}

// Random samples with flat cells and flat sub-blocks scattered in, so that
// every code occurs.
std::vector<uint16_t> PatchyRaster(uint32_t W, uint32_t H, bool bayer, uint32_t seed) {
    auto r = qvtest::RandomSamples(size_t{W} * H, 10, seed);
    std::mt19937 gen(seed * 31 + 1);
    for (uint32_t y = 0; y < H; y += 4)
        for (uint32_t x = 0; x < W; x += 4) {
            const uint32_t pick = gen() % 4;
            const uint16_t v = static_cast<uint16_t>(gen() % 1024);
            if (pick == 0 && !bayer) {
                for (uint32_t i = 0; i < 16; ++i) r[At(W, y + i / 4, x + i % 4)] = v;
            } else if (pick == 1) {
                // One sub-block uniform (a quadrant, or one colour phase).
                const uint32_t dy = bayer ? gen() % 2 : 2 * (gen() % 2), dx = bayer ? gen() % 2 : 2 * (gen() % 2);
                const uint32_t step = bayer ? 2 : 1;
                for (uint32_t i = 0; i < 4; ++i) r[At(W, y + dy + step * (i / 2), x + dx + step * (i % 2))] = v;
            }
        }
    return r;
}

TEST(PBlockRoundTrip, EncodedRastersDecodeExactlyWithAnyPadding) {
    for (uint32_t lanes : {1u, 2u})
        for (bool bayer : {false, true})
            for (uint32_t seed = 0; seed <= 8; ++seed) {
                const uint32_t W = 96, H = 20;
                const auto raster = PatchyRaster(W, H, bayer, seed + 1);
                auto stream = qvtest::EncodePBlocks(raster, {W, bayer, lanes}, seed);
                ASSERT_FALSE(stream.empty());
                for (size_t padding : {size_t{0}, size_t{7}, size_t{60}}) {
                    auto padded = stream;
                    padded.resize(stream.size() + padding, 0);
                    EXPECT_EQ(Decode(padded, W, raster.size(), bayer, lanes), raster)
                        << "lanes " << lanes << " bayer " << bayer << " seed " << seed << " padding " << padding;
                }
            }
}

TEST(PBlockRoundTrip, LargeMixedTwoLaneStreamsDecodeExactly) {
    // Many groups of mixed codes (sub-block codes before a rewriting cell
    // code, raw cells, flat runs), where a held-back flat batch moves every
    // later group.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const uint32_t W = 256, H = 32;
        const auto raster = PatchyRaster(W, H, false, seed);
        const auto stream = qvtest::EncodePBlocks(raster, {W, false, 2}, seed);
        EXPECT_EQ(Decode(stream, W, raster.size(), false, 2), raster) << seed;
    }
}

// A decode of `stream` into a raster of `samples` with guards on both sides
// of both buffers: the input lies between guard bytes of `inputGuard`, the
// output between guard samples that must keep kUntouched. A decoder that
// reads past the input decodes the guard's bytes, so two decodes with
// different guards give different rasters; one that writes past the output
// changes a guard sample.
struct GuardedDecode {
    std::vector<uint16_t> raster;
    bool outputGuardsKept = false;
};
GuardedDecode DecodeBetweenGuards(const std::vector<uint8_t>& stream, uint32_t W, size_t samples, bool bayer,
                                  uint32_t lanes, uint8_t inputGuard) {
    constexpr size_t kGuard = 256;
    std::vector<uint8_t> in(kGuard + stream.size() + kGuard, inputGuard);
    std::copy(stream.begin(), stream.end(), in.begin() + kGuard);
    std::vector<uint16_t> out(kGuard + samples + kGuard, kUntouched);
    DecompressFrame(out.data() + kGuard, static_cast<uint32_t>(2 * samples), in.data() + kGuard,
                    static_cast<uint32_t>(stream.size()), W, nullptr, bayer ? 1 : 0, lanes);
    const auto untouched = [](uint16_t v) { return v == kUntouched; };
    GuardedDecode result;
    result.outputGuardsKept = std::all_of(out.begin(), out.begin() + kGuard, untouched) &&
                              std::all_of(out.end() - kGuard, out.end(), untouched);
    result.raster.assign(out.begin() + kGuard, out.end() - kGuard);
    return result;
}

TEST(PBlockBounds, EveryTruncationStaysInsideInputAndOutput) {
    // Cut at every length: pieces that run past the end read as zeros, so every
    // sample is either untouched or a 10-bit value; nothing is read or written
    // outside the buffers: the guards around them show it in every build, the
    // sanitizer tree's exact-size buffers too.
    for (uint32_t lanes : {1u, 2u}) {
        const uint32_t W = 64, H = 16;
        const auto raster = PatchyRaster(W, H, true, 5);
        const auto stream = qvtest::EncodePBlocks(raster, {W, true, lanes}, 3);
        for (size_t length = 0; length <= stream.size(); ++length) {
            const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
            const auto out = Decode(cut, W, raster.size(), true, lanes);
            ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kUntouched || v < 1024; }))
                << "lanes " << lanes << " length " << length;
            for (const uint8_t guard : {uint8_t{0x00}, uint8_t{0xFF}, kFiller}) {
                const GuardedDecode guarded = DecodeBetweenGuards(cut, W, raster.size(), true, lanes, guard);
                ASSERT_TRUE(guarded.outputGuardsKept) << "lanes " << lanes << " length " << length;
                ASSERT_EQ(guarded.raster, out) << "lanes " << lanes << " length " << length << " guard " << int{guard};
            }
            if (length == stream.size()) {
                EXPECT_EQ(out, raster);
            }
        }
    }
}

TEST(PBlockBounds, BatchCutByTheEndDecodesAsZeros) {
    // Plain 4 x 4, four raw sub-blocks; the batch at 20 is cut after its first
    // block (length 25). The flush point inside the group still decodes it:
    // block 0 from the stream, blocks 1..3 from the zeros past the end.
    HandStream s(40);
    s.Codes(0, 20, {1, 1, 1, 1});
    s.Values(20, 20, {11, 12, 13, 14});
    auto bytes = s.Bytes();
    bytes.resize(25);
    const auto out = Decode(bytes, 4, 16, false, 1);
    const std::vector<uint16_t> expected = {11, 12, 0, 0, 13, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(PBlockBounds, TwoLaneInterleavePastTheRasterEndIsNotWritten) {
    // 40 x 4 with two lanes: the last span is cut short, so stream cell 9
    // (tested at column 36) lands at column 48, past the row and the raster.
    // Samples after the raster (a guard) must keep their content.
    const uint32_t W = 40, H = 4, guard = 64;
    std::vector<uint16_t> raster(size_t{W} * H);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = Value(static_cast<uint32_t>(i));
    const std::vector<PCode> codes(10, PCode::Raw4x4);
    const auto stream = qvtest::EncodePCodes(raster, {W, false, 2}, codes);
    std::vector<uint16_t> out(raster.size() + guard, kUntouched);
    DecompressFrame(out.data(), static_cast<uint32_t>(2 * raster.size()), stream.data(),
                    static_cast<uint32_t>(stream.size()), W, nullptr, 0, 2);
    for (size_t i = raster.size(); i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << "guard sample " << i;
    // The first span is whole and lands in place.
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < 32; ++c) EXPECT_EQ(out[At(W, r, c)], raster[At(W, r, c)]) << r << "," << c;
}

TEST(PBlockHelpers, FlatBlocksTakeValuesInOrderAndStayInsideTheRaster) {
    // Plain 8 x 8: a flat cell at 0, a flat sub-block at 36; Bayer: a flat
    // cell at 0 covers phase (0, 0) of the 8 x 8 area. A sub-block at 62
    // (plain) reaches past the 64 samples: only its samples inside are set.
    const auto batch = qvtest::PackSamples(std::vector<uint16_t>{5, 6, 7, 0}, 10);
    const pblock::FlatEntry plain[] = {{0, true}, {36, false}, {62, false}};
    std::vector<uint16_t> out(64, kUntouched);
    pblock::FillFlatBlocks(plain, 3, batch.data(), out.data(), 64, 8, false);
    std::vector<uint16_t> expected(64, kUntouched);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) expected[At(8, r, c)] = 5;
    for (size_t i : {36, 37, 44, 45}) expected[i] = 6;
    for (size_t i : {62, 63}) expected[i] = 7;
    EXPECT_EQ(out, expected);

    const pblock::FlatEntry bayer[] = {{0, true}};
    std::vector<uint16_t> outBayer(64, kUntouched);
    pblock::FillFlatBlocks(bayer, 1, batch.data(), outBayer.data(), 64, 8, true);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            EXPECT_EQ(outBayer[At(8, r, c)], r % 2 == 0 && c % 2 == 0 ? 5 : kUntouched) << r << "," << c;
}

}  // namespace
