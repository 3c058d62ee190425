// Legend: W the row width in samples; L the lane count (1 or 2); P the origin
// of the current cell as a sample index (row x W + column), E the index where
// the current band of four rows ends on P's first row; D the read position in
// the stream; T where the tail's three slots start. A "piece" is a code area or
// a batch: 20 x L bytes.
//
// Stream, as the camera writes it: groups of a code area (80 x L codes of two
// bits, least significant first) followed by the batches decoded while those
// codes are read. Batches are decoded at flush points, which come before the
// first code of a cell (with two lanes, only before even cells of the stream),
// from three queues: flat values (64 entries), raw 2 x 2 blocks (16) and raw
// 4 x 4 blocks (4). The raw queues' bounds cannot be reached by a
// well-formed stream: between two flush points a lane adds at most one cell's
// blocks. Cells far from the raster's end are queued from a table of their
// codes; the few near it, and cells split between two groups, code by code.
//
// Bounds the camera's layout alone does not give: the end of the input is
// checked only at group ends and in the tail, so a piece that runs past it is
// decoded from a zero-padded copy (missing bytes read as zeros); the extent
// tests that decide whether a block is queued look at the unremapped cell, so
// every store also checks its own sample index against the raster.
#include "imaging/decompress/p_block.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPieceBytesPerLane = 20;
constexpr uint32_t kCodesPerLane = 80;
constexpr uint32_t kMaxLanes = 2;
constexpr uint32_t kMaxPieceBytes = kPieceBytesPerLane * kMaxLanes;

constexpr uint32_t kFlatQueueSize = 64;
constexpr uint32_t kRaw2x2QueueSize = 16;
constexpr uint32_t kRaw4x4QueueSize = 4;

// Blocks of one batch, per lane.
constexpr uint32_t kFlatValuesPerLane = 16;
constexpr uint32_t kRaw2x2BlocksPerLane = 4;
constexpr uint32_t kRaw4x4BlocksPerLane = 1;
// With two lanes a raw 4 x 4 batch that finds this much else waiting makes the
// flat batch wait for the next flush point.
constexpr uint32_t kDeferRaw2x2 = 8;
constexpr uint32_t kDeferFlat = 32;

constexpr uint32_t kSampleMask = 0x3FF;
constexpr uint32_t kRawBlockBytes = 5;  // four 10-bit samples
constexpr uint32_t kRaw4x4Bytes = 4 * kRawBlockBytes;
constexpr uint32_t kCellSize = 4;
constexpr uint32_t kSubBlocks = 4;
constexpr uint64_t kMaxRemapShift = 12;  // the two-lane interleave moves a cell at most this far on

enum Code : uint32_t { kRaw4x4 = 0, kRaw2x2 = 1, kFlat2x2 = 2, kFlat4x4 = 3 };

// Sample offsets of the blocks on a raster of width W: plain, or (Bayer) one
// colour phase per sub-block with its samples two apart.
template <bool kBayer>
struct Layout {
    static constexpr uint64_t kStep = kBayer ? 2 : 1;  // between a 2 x 2 block's samples along a row
    uint64_t rowStep;                                  // and down
    uint64_t subBlock[kSubBlocks];                     // sub-block origins from the cell origin
    uint64_t last2x2;                                  // last sample of a 2 x 2 block from its origin
    uint64_t last4x4;                                  // last sample of a raw 4 x 4 block
    uint64_t lastFlat4x4;                              // last sample a flat 4 x 4 block writes
    uint64_t cellExtentFlat;                           // the sample that must lie in the raster for a flat 4 x 4 code

    explicit Layout(uint32_t W) {
        const uint64_t w = W;
        rowStep = kStep * w;
        if constexpr (kBayer) {
            // Phases (0,0), (1,1), (0,1), (1,0).
            subBlock[0] = 0;
            subBlock[1] = w + 1;
            subBlock[2] = 1;
            subBlock[3] = w;
            cellExtentFlat = 7 * w + 7;  // the phase's 8 x 8 footprint
        } else {
            // Quadrants in row-major order.
            subBlock[0] = 0;
            subBlock[1] = 2;
            subBlock[2] = 2 * w;
            subBlock[3] = 2 * w + 2;
            cellExtentFlat = 3 * w + 3;
        }
        last2x2 = rowStep + kStep;
        last4x4 = 3 * w + 3;
        lastFlat4x4 = 3 * (rowStep + kStep);
    }
};

// Four samples of 10 bits from five bytes, the first in the lowest bits.
[[gnu::always_inline]] inline uint64_t LoadFive(const uint8_t* p) {
    uint32_t low;
    std::memcpy(&low, p, sizeof low);
    return uint64_t{low} | uint64_t{p[4]} << 32;
}

// Packed value j of a batch (bits 10j to 10j + 9).
[[gnu::always_inline]] inline uint16_t ValueAt(const uint8_t* batch, uint32_t j) {
    const uint32_t bit = 10 * j;
    const uint32_t pair = uint32_t{batch[bit / 8]} | uint32_t{batch[bit / 8 + 1]} << 8;
    return static_cast<uint16_t>((pair >> (bit % 8)) & kSampleMask);
}

[[gnu::always_inline]] inline void Store(uint16_t* out, uint64_t samples, uint64_t at, uint16_t v) {
    if (at < samples) out[at] = v;
}

// The stores of one block: all at once when its last sample lies inside the
// raster, else each sample checked (an interleaved cell can land past the end).
template <bool kBayer>
[[gnu::always_inline]] inline void Write2x2(uint16_t* out, uint64_t samples, const Layout<kBayer>& l, uint64_t t,
                                            uint64_t four) {
    constexpr uint64_t kStep = Layout<kBayer>::kStep;
    const auto s = [&](int i) { return static_cast<uint16_t>((four >> (10 * i)) & kSampleMask); };
    if (t + l.last2x2 < samples) [[likely]] {
        uint16_t* o = out + t;
        o[0] = s(0);
        o[kStep] = s(1);
        o[l.rowStep] = s(2);
        o[l.rowStep + kStep] = s(3);
        return;
    }
    Store(out, samples, t, s(0));
    Store(out, samples, t + kStep, s(1));
    Store(out, samples, t + l.rowStep, s(2));
    Store(out, samples, t + l.rowStep + kStep, s(3));
}

template <bool kBayer>
[[gnu::always_inline]] inline void Fill2x2(uint16_t* out, uint64_t samples, const Layout<kBayer>& l, uint64_t t,
                                           uint16_t v) {
    constexpr uint64_t kStep = Layout<kBayer>::kStep;
    if (t + l.last2x2 < samples) [[likely]] {
        uint16_t* o = out + t;
        o[0] = v;
        o[kStep] = v;
        o[l.rowStep] = v;
        o[l.rowStep + kStep] = v;
        return;
    }
    Store(out, samples, t, v);
    Store(out, samples, t + kStep, v);
    Store(out, samples, t + l.rowStep, v);
    Store(out, samples, t + l.rowStep + kStep, v);
}

template <bool kBayer>
inline void FillFlat4x4(uint16_t* out, uint64_t samples, const Layout<kBayer>& l, uint64_t t, uint16_t v) {
    constexpr uint64_t kStep = Layout<kBayer>::kStep;
    if (t + l.lastFlat4x4 < samples) [[likely]] {
        for (uint64_t r = 0; r < kCellSize; ++r) {
            uint16_t* o = out + t + r * l.rowStep;
            for (uint64_t c = 0; c < kCellSize; ++c) o[c * kStep] = v;
        }
        return;
    }
    for (uint64_t r = 0; r < kCellSize; ++r)
        for (uint64_t c = 0; c < kCellSize; ++c) Store(out, samples, t + r * l.rowStep + c * kStep, v);
}

template <bool kBayer>
[[gnu::always_inline]] inline void Write4x4(uint16_t* out, uint64_t samples, const Layout<kBayer>& l, uint64_t t,
                                            const uint8_t* twenty) {
    for (uint32_t s = 0; s < kSubBlocks; ++s)
        Write2x2(out, samples, l, t + l.subBlock[s], LoadFive(twenty + kRawBlockBytes * s));
}

template <bool kBayer>
inline void FillFlat(const pblock::FlatEntry* entries, uint32_t count, const uint8_t* batch, uint16_t* out,
                     uint64_t samples, const Layout<kBayer>& l) {
    const auto fill = [&](const pblock::FlatEntry& e, uint16_t v) {
        if (e.cell)
            FillFlat4x4(out, samples, l, e.target, v);
        else
            Fill2x2(out, samples, l, e.target, v);
    };
    // Four values at a time from their five bytes, then any left one by one.
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t four = LoadFive(batch + kRawBlockBytes * (i / 4));
        for (uint32_t k = 0; k < 4; ++k) fill(entries[i + k], static_cast<uint16_t>((four >> (10 * k)) & kSampleMask));
    }
    for (; i < count; ++i) fill(entries[i], ValueAt(batch, i));
}

template <bool kBayer>
inline void Unpack2x2(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint64_t samples,
                      const Layout<kBayer>& l) {
    for (uint32_t i = 0; i < count; ++i) Write2x2(out, samples, l, targets[i], LoadFive(batch + kRawBlockBytes * i));
}

template <bool kBayer>
inline void Unpack4x4(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint64_t samples,
                      const Layout<kBayer>& l) {
    for (uint32_t i = 0; i < count; ++i) Write4x4(out, samples, l, targets[i], batch + kRaw4x4Bytes * i);
}

[[gnu::always_inline]] inline uint32_t Remap(uint32_t P) {
    const uint32_t b2 = (P >> 2) & 1, b3 = (P >> 3) & 1, b4 = (P >> 4) & 1;
    return (P & ~uint32_t{0x1C}) | b2 << 4 | b4 << 3 | b3 << 2;
}

// A first-in first-out queue of at most Capacity entries. A batch takes a
// contiguous run from the head; the run moves to the front only when the
// storage behind the tail runs out.
template <typename Entry, uint32_t Capacity>
struct Queue {
    Entry items[2 * Capacity];
    uint32_t head = 0, tail = 0;

    uint32_t Count() const { return tail - head; }
    bool Full() const { return Count() == Capacity; }
    // Room for n entries behind the tail.
    void Reserve(uint32_t n) {
        if (tail + n > 2 * Capacity) {
            std::memmove(items, items + head, Count() * sizeof(Entry));
            tail -= head;
            head = 0;
        }
    }
    void Push(Entry e) {
        Reserve(1);
        items[tail++] = e;
    }
    const Entry* Take(uint32_t n) {
        const Entry* first = items + head;
        head += n;
        if (head == tail) head = tail = 0;
        return first;
    }
};

// What the codes of one cell ask for, from the (up to) four codes that start
// it: how many codes the cell takes, which sub-blocks are flat or raw 2 x 2,
// and the 4 x 4 code that ends it early, if any.
struct CellCodes {
    uint8_t codes;
    uint8_t flat2x2;  // bit s: sub-block s is flat
    uint8_t raw2x2;   // bit s: sub-block s is raw
    uint8_t flat4x4;
    uint8_t raw4x4;
};

constexpr std::array<CellCodes, 256> MakeCellTable() {
    std::array<CellCodes, 256> table{};
    for (uint32_t window = 0; window < 256; ++window) {
        CellCodes c{};
        for (uint32_t k = 0; k < kSubBlocks; ++k) {
            const uint32_t code = (window >> (2 * k)) & 3;
            c.codes = static_cast<uint8_t>(k + 1);
            if (code == kRaw4x4 || code == kFlat4x4) {
                (code == kRaw4x4 ? c.raw4x4 : c.flat4x4) = 1;
                break;
            }
            (code == kFlat2x2 ? c.flat2x2 : c.raw2x2) |= static_cast<uint8_t>(1u << k);
        }
        table[window] = c;
    }
    return table;
}
constexpr std::array<CellCodes, 256> kCellTable = MakeCellTable();

template <bool kBayer, uint32_t kLanes>
class Decoder {
public:
    Decoder(uint16_t* out, uint32_t samples, const uint8_t* in, uint32_t length, uint32_t W)
        : out_(out),
          samples_(samples),
          in_(in),
          length_(length),
          W_(W),
          layout_(W),
          fastReach_(std::max(layout_.cellExtentFlat, layout_.last4x4) + kMaxRemapShift + layout_.subBlock[3] +
                     layout_.last2x2) {}

    void Run() {
        uint64_t P = 0, E = W_;
        uint32_t sub = 0;  // sub-blocks of the current cell described so far
        bool wholeGroup = false;
        for (;;) {
            const uint8_t* codes = Piece(D_, codeCopy_);
            D_ += kPieceBytes;
            uint32_t i = 0;
            while (i < kCodesPerGroup) {
                if (sub == 0) {
                    if (kLanes == 1 || (P & 4) == 0) Flush();
                    if (P >= samples_) break;
                    if (P + fastReach_ < samples_ && QueuesHaveRoom()) {
                        // A whole cell whose blocks all lie inside the raster
                        // and whose codes all lie inside this group. The byte
                        // after the group's last is never read: at the last
                        // byte its stand-in only fills codes the group does
                        // not hold, and a cell that would use them is split
                        // between groups and takes the path below.
                        const uint32_t at = i / 4, shift = 2 * (i % 4);
                        const uint32_t next = codes[std::min(at + 1, kPieceBytes - 1)];
                        const uint32_t window = ((codes[at] | next << 8) >> shift) & 0xFF;
                        const CellCodes& c = kCellTable[window];
                        if (c.codes <= kCodesPerGroup - i) [[likely]] {
                            QueueCell(c, kLanes == 2 ? Remap(static_cast<uint32_t>(P)) : P);
                            i += c.codes;
                            P += kCellSize;
                            if (P >= E) [[unlikely]] {
                                P += 3 * uint64_t{W_};
                                E = P + W_;
                            }
                            continue;
                        }
                    }
                }
                const uint32_t code = (codes[i / 4] >> (2 * (i % 4))) & 3;
                ++i;
                const uint64_t origin = kLanes == 2 ? Remap(static_cast<uint32_t>(P)) : P;
                bool cellDone = true;
                switch (code) {
                case kRaw4x4:
                    if (P + layout_.last4x4 < samples_ && !raw4x4_.Full()) raw4x4_.Push(static_cast<uint32_t>(origin));
                    break;
                case kFlat4x4:
                    if (!flat_.Full() && P + layout_.cellExtentFlat < samples_)
                        flat_.Push({static_cast<uint32_t>(origin), true});
                    break;
                case kFlat2x2: {
                    const uint64_t t = origin + layout_.subBlock[sub];
                    if (!flat_.Full() && t + layout_.last2x2 < samples_) flat_.Push({static_cast<uint32_t>(t), false});
                    cellDone = ++sub == kSubBlocks;
                    break;
                }
                case kRaw2x2: {
                    const uint64_t t = origin + layout_.subBlock[sub];
                    if (t + layout_.last2x2 < samples_ && !raw2x2_.Full()) raw2x2_.Push(static_cast<uint32_t>(t));
                    cellDone = ++sub == kSubBlocks;
                    break;
                }
                }
                if (cellDone) {
                    sub = 0;
                    P += kCellSize;
                    if (P >= E) [[unlikely]] {
                        P += 3 * uint64_t{W_};
                        E = P + W_;
                    }
                }
            }
            wholeGroup = i == kCodesPerGroup;
            if (!wholeGroup || P >= samples_ || D_ >= length_) break;
        }
        Tail(wholeGroup);
    }

private:
    static constexpr uint32_t kPieceBytes = kPieceBytesPerLane * kLanes;
    static constexpr uint32_t kCodesPerGroup = kCodesPerLane * kLanes;
    static constexpr uint32_t kFlatBatch = kFlatValuesPerLane * kLanes;
    static constexpr uint32_t kRaw2x2Batch = kRaw2x2BlocksPerLane * kLanes;
    static constexpr uint32_t kRaw4x4Batch = kRaw4x4BlocksPerLane * kLanes;

    // The piece of 20 x L bytes at `at`: in place when the input holds it
    // whole, else the part it holds followed by zeros.
    const uint8_t* Piece(uint64_t at, uint8_t* copy) const {
        if (at + kPieceBytes <= length_) [[likely]]
            return in_ + at;
        std::memset(copy, 0, kPieceBytes);
        if (at < length_) std::memcpy(copy, in_ + at, length_ - at);
        return copy;
    }

    const uint8_t* NextBatch() {
        const uint8_t* batch = Piece(D_, batchCopy_);
        D_ += kPieceBytes;
        return batch;
    }

    // Room for a whole cell's blocks in every queue, so that none is skipped
    // as full and none is moved while a cell is queued.
    bool QueuesHaveRoom() const {
        return flat_.Count() + kSubBlocks <= kFlatQueueSize && raw2x2_.Count() + kSubBlocks <= kRaw2x2QueueSize &&
               raw4x4_.Count() + 1 <= kRaw4x4QueueSize;
    }

    // Queues a cell's blocks without a branch per code: every candidate entry
    // is stored behind the tail and counted only when the cell's codes ask
    // for it.
    [[gnu::always_inline]] void QueueCell(const CellCodes& c, uint64_t origin) {
        flat_.Reserve(kSubBlocks + 1);
        raw2x2_.Reserve(kSubBlocks);
        raw4x4_.Reserve(1);
        uint32_t nf = flat_.tail, nr = raw2x2_.tail;
#pragma GCC unroll 4
        for (uint32_t s = 0; s < kSubBlocks; ++s) {
            const uint32_t t = static_cast<uint32_t>(origin + layout_.subBlock[s]);
            flat_.items[nf] = {t, false};
            nf += (c.flat2x2 >> s) & 1;
            raw2x2_.items[nr] = t;
            nr += (c.raw2x2 >> s) & 1;
        }
        flat_.items[nf] = {static_cast<uint32_t>(origin), true};
        flat_.tail = nf + c.flat4x4;
        raw2x2_.tail = nr;
        raw4x4_.items[raw4x4_.tail] = static_cast<uint32_t>(origin);
        raw4x4_.tail += c.raw4x4;
    }

    void DecodeFlat(const uint8_t* batch, uint32_t n) { FillFlat(flat_.Take(n), n, batch, out_, samples_, layout_); }
    void DecodeRaw2x2(const uint8_t* batch, uint32_t n) {
        Unpack2x2(raw2x2_.Take(n), n, batch, out_, samples_, layout_);
    }
    void DecodeRaw4x4(const uint8_t* batch, uint32_t n) {
        Unpack4x4(raw4x4_.Take(n), n, batch, out_, samples_, layout_);
    }

    [[gnu::always_inline]] void Flush() {
        if (!deferred_ && raw4x4_.Count() < kRaw4x4Batch && raw2x2_.Count() < kRaw2x2Batch &&
            flat_.Count() < kFlatBatch)
            return;  // nothing to decode here
        FlushSome();
    }

    void FlushSome() {
        if (deferred_) {
            deferred_ = false;
            DecodeFlat(NextBatch(), std::min(flat_.Count(), kFlatBatch));
        }
        bool defer = false;
        if (raw4x4_.Count() >= kRaw4x4Batch) {
            defer = kLanes == 2 && raw2x2_.Count() >= kDeferRaw2x2 && flat_.Count() >= kDeferFlat;
            DecodeRaw4x4(NextBatch(), kRaw4x4Batch);
        }
        if (raw2x2_.Count() >= kRaw2x2Batch) DecodeRaw2x2(NextBatch(), kRaw2x2Batch);
        if (defer)
            deferred_ = true;
        else if (flat_.Count() >= kFlatBatch)
            DecodeFlat(NextBatch(), kFlatBatch);
    }

    // After the last group: one more flush point, then three slots at fixed
    // places for what is still queued, each holding one batch at most.
    void Tail(bool wholeGroup) {
        if (wholeGroup) D_ += kPieceBytes;  // room of a code area carrying nothing
        if (D_ < length_) FlushSome();
        const uint64_t T = D_;
        if (raw4x4_.Count() > 0 && T < length_)
            DecodeRaw4x4(Piece(T, batchCopy_), std::min(raw4x4_.Count(), kRaw4x4Batch));
        if (raw2x2_.Count() > 0 && T + kPieceBytes < length_)
            DecodeRaw2x2(Piece(T + kPieceBytes, batchCopy_), std::min(raw2x2_.Count(), kRaw2x2Batch));
        if (flat_.Count() > 0 && T + 2 * kPieceBytes < length_)
            DecodeFlat(Piece(T + 2 * kPieceBytes, batchCopy_), std::min(flat_.Count(), kFlatBatch));
    }

    uint16_t* out_;
    uint64_t samples_;
    const uint8_t* in_;
    uint64_t length_;
    uint32_t W_;
    Layout<kBayer> layout_;
    // A cell at P with P + fastReach_ inside the raster passes every extent test.
    uint64_t fastReach_;

    uint64_t D_ = 0;
    bool deferred_ = false;
    Queue<pblock::FlatEntry, kFlatQueueSize> flat_;
    Queue<uint32_t, kRaw2x2QueueSize> raw2x2_;
    Queue<uint32_t, kRaw4x4QueueSize> raw4x4_;
    uint8_t codeCopy_[kMaxPieceBytes];
    uint8_t batchCopy_[kMaxPieceBytes];
};

template <bool kBayer>
void Decode(uint16_t* out, uint32_t samples, const uint8_t* in, uint32_t length, uint32_t W, uint32_t lanes) {
    if (lanes == 1)
        Decoder<kBayer, 1>(out, samples, in, length, W).Run();
    else
        Decoder<kBayer, 2>(out, samples, in, length, W).Run();
}

}  // namespace

void DecompressFrame(uint16_t* output, uint32_t outputBytes, const uint8_t* input, uint32_t inputLength,
                     uint32_t rowWidth, QvDecompressStats* /*stats: reserved*/, int colour, uint32_t lanes) {
    const uint32_t samples = outputBytes / 2;
    if (output == nullptr || input == nullptr || samples == 0 || inputLength == 0 || rowWidth == 0) return;
    if (lanes != 1 && lanes != 2) return;  // no meaning for other counts: nothing is written
    if (colour != 0)
        Decode<true>(output, samples, input, inputLength, rowWidth, lanes);
    else
        Decode<false>(output, samples, input, inputLength, rowWidth, lanes);
}

namespace pblock {

void FillFlatBlocks(const FlatEntry* entries, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                    uint32_t W, bool bayer) {
    if (bayer)
        FillFlat(entries, count, batch, out, samples, Layout<true>(W));
    else
        FillFlat(entries, count, batch, out, samples, Layout<false>(W));
}

void UnpackRawBlock2x2(uint32_t target, const uint8_t* five, uint16_t* out, uint32_t samples, uint32_t W, bool bayer) {
    UnpackRawBlocks2x2(&target, 1, five, out, samples, W, bayer);
}

void UnpackRawBlocks2x2(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                        uint32_t W, bool bayer) {
    if (bayer)
        Unpack2x2(targets, count, batch, out, samples, Layout<true>(W));
    else
        Unpack2x2(targets, count, batch, out, samples, Layout<false>(W));
}

void UnpackRawBlocks4x4(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                        uint32_t W, bool bayer) {
    if (bayer)
        Unpack4x4(targets, count, batch, out, samples, Layout<true>(W));
    else
        Unpack4x4(targets, count, batch, out, samples, Layout<false>(W));
}

uint32_t RemapTwoLanes(uint32_t P) { return Remap(P); }

}  // namespace pblock
