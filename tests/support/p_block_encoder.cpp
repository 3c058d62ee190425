// Legend: n the raster's sample count, W its row width, L the lane count; P the
// cell being described as a sample index (row x W + column) in stream order,
// E where its band of four rows ends on P's row.
//
// The writer keeps what each queued block will carry (its value or samples)
// rather than where it goes: a batch is only the data, in queue order.
#include "tests/support/p_block_encoder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <random>

namespace qvtest {
namespace {

constexpr uint32_t kBytesPerLane = 20;  // a code area and every batch
constexpr uint32_t kCodesPerLane = 80;
constexpr size_t kFlatQueueLimit = 64;

using Four = std::array<uint16_t, 4>;
using Sixteen = std::array<uint16_t, 16>;

// Least-significant-bit-first packing of 10-bit values into `bytes` bytes.
class BitPacker {
public:
    explicit BitPacker(size_t bytes) : bytes_(bytes, 0) {}
    void Put(uint16_t v) {
        const uint32_t bits = uint32_t{v & 0x3FFu} << (bit_ % 8);
        for (size_t k = 0; k < 3 && bit_ / 8 + k < bytes_.size(); ++k)
            bytes_[bit_ / 8 + k] |= static_cast<uint8_t>(bits >> (8 * k));
        bit_ += 10;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_ = 0;
};

// Positions on the raster, as the camera lays its blocks.
struct Geometry {
    uint64_t n, W;
    bool bayer;
    uint32_t lanes;

    // With two lanes, the eight cells of each 32-sample span arrive as
    // 0, 4, 1, 5, 2, 6, 3, 7: stream cell k lands on cell k / 2 + 4 (k mod 2).
    uint64_t CellOrigin(uint64_t P) const {
        if (lanes != 2) return P;
        const uint64_t span = P - P % 32, k = (P % 32) / 4;
        return span + 4 * (k / 2 + 4 * (k % 2)) + P % 4;
    }
    // Where sub-block s starts inside a cell, as (row, column).
    std::pair<uint64_t, uint64_t> SubOrigin(uint32_t s) const {
        static constexpr std::pair<uint64_t, uint64_t> kPlain[] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
        static constexpr std::pair<uint64_t, uint64_t> kBayer[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
        return bayer ? kBayer[s] : kPlain[s];
    }
    uint64_t SubTarget(uint64_t origin, uint32_t s) const {
        const auto [r, c] = SubOrigin(s);
        return origin + r * W + c;
    }
    uint64_t Pitch() const { return bayer ? 2 : 1; }  // between a 2 x 2 block's samples
    // The four samples of a 2 x 2 block, first row first.
    std::array<uint64_t, 4> Block2x2(uint64_t t) const {
        const uint64_t p = Pitch();
        return {t, t + p, t + p * W, t + p * W + p};
    }
    bool Inside(uint64_t at) const { return at < n; }
};

class StreamWriter {
public:
    StreamWriter(std::span<const uint16_t> raster, const Geometry& g) : raster_(raster), g_(g) {}

    // Writes the stream for `codeAt(k, P, sub)`, the k-th code (asked for as
    // long as the raster is not done). Returns false when a block was dropped
    // or the tail could not carry everything still queued.
    template <typename CodeAt>
    bool Write(CodeAt codeAt) {
        const uint32_t codesPerGroup = kCodesPerLane * g_.lanes;
        uint64_t P = 0, E = g_.W;
        uint32_t sub = 0, codeIndex = 0;
        StartGroup();
        for (uint64_t k = 0;; ++k) {
            if (codeIndex == codesPerGroup) {
                if (P >= g_.n) return Tail(true);
                StartGroup();
                codeIndex = 0;
            }
            const bool evenStreamCell = (P / 4) % 2 == 0;
            if (sub == 0 && (g_.lanes == 1 || evenStreamCell)) Flush();
            if (P >= g_.n) return Tail(false);
            const PCode code = codeAt(k, P, sub);
            out_[codeArea_ + codeIndex / 4] |= static_cast<uint8_t>(static_cast<uint32_t>(code) << 2 * (codeIndex % 4));
            ++codeIndex;
            bool cellEnds = true;
            const uint64_t origin = g_.CellOrigin(P);
            switch (code) {
            case PCode::Raw4x4:
                if (g_.Inside(P + 3 * g_.W + 3)) {
                    Sixteen s{};
                    for (uint32_t b = 0; b < 4; ++b) {
                        const Four f = Samples(g_.SubTarget(origin, b));
                        std::copy(f.begin(), f.end(), s.begin() + 4 * b);
                    }
                    raw4_.push_back(s);
                }
                break;
            case PCode::Flat4x4: {
                const uint64_t reach = g_.bayer ? 7 * g_.W + 7 : 3 * g_.W + 3;
                if (g_.Inside(P + reach)) Flat(Sample(origin));
                break;
            }
            case PCode::Flat2x2:
            case PCode::Raw2x2: {
                const uint64_t t = g_.SubTarget(origin, sub);
                const bool fits = g_.Inside(g_.Block2x2(t)[3]);
                if (code == PCode::Flat2x2) {
                    if (fits) Flat(Sample(t));
                } else if (fits) {
                    raw2_.push_back(Samples(t));
                }
                cellEnds = ++sub == 4;
                break;
            }
            }
            if (cellEnds) {
                sub = 0;
                P += 4;
                if (P >= E) {
                    P += 3 * g_.W;
                    E = P + g_.W;
                }
            }
        }
    }

    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    uint32_t PieceBytes() const { return kBytesPerLane * g_.lanes; }
    uint16_t Sample(uint64_t at) const { return at < raster_.size() ? raster_[at] & 0x3FF : 0; }
    Four Samples(uint64_t t) const {
        const auto at = g_.Block2x2(t);
        return {Sample(at[0]), Sample(at[1]), Sample(at[2]), Sample(at[3])};
    }

    // A full flat queue drops the block: its samples are not described.
    void Flat(uint16_t v) {
        if (flat_.size() < kFlatQueueLimit)
            flat_.push_back(v);
        else
            dropped_ = true;
    }

    void StartGroup() {
        codeArea_ = out_.size();
        out_.resize(out_.size() + PieceBytes(), 0);
    }
    void Append(const std::vector<uint8_t>& piece) { out_.insert(out_.end(), piece.begin(), piece.end()); }

    // Each batch is one piece; fewer blocks than it holds leave zeros.
    void EmitFlat(size_t count) {
        BitPacker bits(PieceBytes());
        for (size_t i = 0; i < count; ++i) bits.Put(flat_[i]);
        flat_.erase(flat_.begin(), flat_.begin() + static_cast<std::ptrdiff_t>(count));
        Append(bits.Bytes());
    }
    void EmitRaw2(size_t count) {
        BitPacker bits(PieceBytes());
        for (size_t i = 0; i < count; ++i)
            for (uint16_t v : raw2_[i]) bits.Put(v);
        raw2_.erase(raw2_.begin(), raw2_.begin() + static_cast<std::ptrdiff_t>(count));
        Append(bits.Bytes());
    }
    void EmitRaw4(size_t count) {
        BitPacker bits(PieceBytes());
        for (size_t i = 0; i < count; ++i)
            for (uint16_t v : raw4_[i]) bits.Put(v);
        raw4_.erase(raw4_.begin(), raw4_.begin() + static_cast<std::ptrdiff_t>(count));
        Append(bits.Bytes());
    }

    void Flush() {
        const size_t L = g_.lanes;
        if (flatWaits_) {
            flatWaits_ = false;
            EmitFlat(std::min(flat_.size(), 16 * L));
        }
        bool wait = false;
        if (raw4_.size() >= L) {
            // Two lanes: a raw 4 x 4 batch that finds a full raw 2 x 2 batch
            // and two flat batches waiting puts the flat batch after the
            // next flush point's.
            wait = L == 2 && raw2_.size() >= 8 && flat_.size() >= 32;
            EmitRaw4(L);
        }
        if (raw2_.size() >= 4 * L) EmitRaw2(4 * L);
        if (wait)
            flatWaits_ = true;
        else if (flat_.size() >= 16 * L)
            EmitFlat(16 * L);
    }

    bool Tail(bool afterWholeGroup) {
        const size_t L = g_.lanes;
        if (afterWholeGroup) Append(std::vector<uint8_t>(PieceBytes(), 0));
        Flush();  // the stream goes on past this point: the slots follow
        EmitRaw4(std::min(raw4_.size(), L));
        EmitRaw2(std::min(raw2_.size(), 4 * L));
        EmitFlat(std::min(flat_.size(), 16 * L));
        return !dropped_ && raw4_.empty() && raw2_.empty() && flat_.empty();
    }

    std::span<const uint16_t> raster_;
    Geometry g_;
    std::vector<uint8_t> out_;
    size_t codeArea_ = 0;
    std::deque<uint16_t> flat_;
    std::deque<Four> raw2_;
    std::deque<Sixteen> raw4_;
    bool flatWaits_ = false;
    bool dropped_ = false;
};

Geometry MakeGeometry(std::span<const uint16_t> raster, const PEncodeOptions& o) {
    return {raster.size(), o.W, o.bayer, o.lanes};
}

// The codes the encoder picks for one cell.
class CellChooser {
public:
    CellChooser(std::span<const uint16_t> raster, const Geometry& g, uint32_t seed, uint64_t mixBelow)
        : raster_(raster), g_(g), rng_(seed), mix_(seed != 0), mixBelow_(mixBelow) {}

    // The code for sub-block `sub` of the cell at P (a new cell's plan is made
    // when sub is 0).
    PCode At(uint64_t P, uint32_t sub) {
        if (sub == 0) Plan(P);
        return plan_[sub];
    }

private:
    uint16_t Sample(uint64_t at) const { return at < raster_.size() ? raster_[at] & 0x3FF : 0xFFFF; }
    bool Uniform(std::span<const uint64_t> at) const {
        for (uint64_t a : at)
            if (a >= g_.n || Sample(a) != Sample(at[0])) return false;
        return true;
    }

    void Plan(uint64_t P) {
        const uint64_t origin = g_.CellOrigin(P);
        bool subFlat[4];
        for (uint32_t s = 0; s < 4; ++s) {
            const auto b = g_.Block2x2(g_.SubTarget(origin, s));
            subFlat[s] = Uniform(b);
        }
        const bool cellInside = P + 3 * g_.W + 3 < g_.n;
        // A flat cell of a Bayer raster sets one colour phase only (of an 8 x 8
        // area), leaving the cell's other three: whole rasters never use it.
        bool cellFlat = false;
        if (!g_.bayer && cellInside) {
            std::array<uint64_t, 16> all{};
            for (uint64_t r = 0; r < 4; ++r)
                for (uint64_t c = 0; c < 4; ++c) all[4 * r + c] = origin + r * g_.W + c;
            cellFlat = Uniform(all);
        }
        const bool anyFlat = subFlat[0] || subFlat[1] || subFlat[2] || subFlat[3];
        const auto subCode = [&](uint32_t s) { return subFlat[s] ? PCode::Flat2x2 : PCode::Raw2x2; };
        const uint32_t choice = mix_ && P < mixBelow_ ? rng_() % 3 : 0;
        std::fill(std::begin(plan_), std::end(plan_), PCode::Raw2x2);
        if (cellFlat) {
            // Mixed in: one to three sub-block codes first, the flat cell
            // written over them.
            const uint32_t lead = choice == 0 ? 0 : 1 + rng_() % 3;
            for (uint32_t s = 0; s < lead; ++s) plan_[s] = subCode(s);
            plan_[lead] = PCode::Flat4x4;
            return;
        }
        if (!cellInside || (anyFlat && choice == 0) || choice == 1) {
            for (uint32_t s = 0; s < 4; ++s) plan_[s] = subCode(s);
            return;
        }
        // Raw cell, alone or after one to three sub-block codes it overwrites.
        const uint32_t lead = choice == 2 ? 1 + rng_() % 3 : 0;
        for (uint32_t s = 0; s < lead; ++s) plan_[s] = subCode(s);
        plan_[lead] = PCode::Raw4x4;
    }

    std::span<const uint16_t> raster_;
    Geometry g_;
    std::mt19937 rng_;
    bool mix_;
    uint64_t mixBelow_;
    PCode plan_[4]{};
};

}  // namespace

std::vector<uint8_t> EncodePBlocks(std::span<const uint16_t> raster, const PEncodeOptions& options, uint32_t seed) {
    const Geometry g = MakeGeometry(raster, options);
    if (g.W == 0 || (g.lanes != 1 && g.lanes != 2)) return {};
    // A mixed stream whose tail cannot carry all it queued is made again with
    // the plain choices for its last bands, then for all of it.
    const uint64_t lastBands = g.n > 8 * g.W ? g.n - 8 * g.W : 0;
    for (uint64_t mixBelow : {g.n, lastBands, uint64_t{0}}) {
        CellChooser chooser(raster, g, seed, mixBelow);
        StreamWriter writer(raster, g);
        if (writer.Write([&](uint64_t, uint64_t P, uint32_t sub) { return chooser.At(P, sub); })) return writer.Take();
    }
    return {};
}

std::vector<uint8_t> EncodePCodes(std::span<const uint16_t> raster, const PEncodeOptions& options,
                                  std::span<const PCode> codes) {
    const Geometry g = MakeGeometry(raster, options);
    if (g.W == 0 || (g.lanes != 1 && g.lanes != 2)) return {};
    StreamWriter writer(raster, g);
    writer.Write([&](uint64_t k, uint64_t, uint32_t) { return k < codes.size() ? codes[k] : PCode::Raw4x4; });
    return writer.Take();
}

}  // namespace qvtest
