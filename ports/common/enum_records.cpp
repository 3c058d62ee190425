#include "ports/common/enum_records.h"

#include <initializer_list>

namespace qvport {
namespace {

// How a row turns the reported sub-model into the new one.
enum class SubRule : uint8_t {
    Minus,    // the reported sub-model minus the operand
    Fixed,    // the operand
    ByClock,  // 1 below the clock limit, else 2
};

constexpr uint32_t kOpenEnded = 0xFFFFFFFFu;  // the last sub-model of a row that has no end
constexpr uint32_t kSlowClockLimitHz = 65'000'000;
constexpr uint32_t kSlowClockSubModel = 1, kFastClockSubModel = 2;

struct TypeRow {
    uint32_t type;
    uint32_t firstSub, lastSub;
    uint32_t model;
    SubRule rule;
    uint32_t operand;
    bool newGenOnly;
};

// clang-format off
constexpr TypeRow kTypeRows[] = {
    {10, 10, kOpenEnded, 24, SubRule::Minus, 9, false},
    {10,  7,  9,         22, SubRule::Minus, 6, false},
    {10,  5,  6,          9, SubRule::Minus, 4, false},
    {19,  4,  4,         18, SubRule::Fixed, 3, false},
    {19, 11, 11,         18, SubRule::Fixed, 4, false},
    {19,  5,  7,         23, SubRule::Minus, 4, false},
    {19, 12, 12,         25, SubRule::Fixed, 4, false},
    {19,  8, 10,         25, SubRule::Minus, 7, false},
    {19, 13, kOpenEnded, 25, SubRule::Minus, 7, false},
    {27,  4,  4,         38, SubRule::Fixed, 0, false},
    {27,  5,  5,         42, SubRule::Fixed, 0, false},
    {27,  6,  6,         43, SubRule::Fixed, 0, false},
    {27,  7,  7,         45, SubRule::Fixed, 0, false},
    {28,  9, 11,         40, SubRule::Minus, 8, false},
    {28,  8,  8,         33, SubRule::Fixed, 0, false},
    {28,  4,  7,         32, SubRule::Minus, 3, false},
    {28, 12, kOpenEnded, 32, SubRule::Minus, 3, false},
    {30,  6,  6,         36, SubRule::Fixed, 0, false},
    {31,  5,  5,         34, SubRule::Fixed, 0, false},
    {31,  6,  6,         35, SubRule::Fixed, 0, false},
    {31,  7,  7,         37, SubRule::Fixed, 0, false},
    {31,  8,  8,         41, SubRule::Fixed, 0, false},
    {31,  9,  9,         44, SubRule::Fixed, 0, false},
    {18,  0,  0,         18, SubRule::ByClock, 0, true},
};
// clang-format on

constexpr uint64_t Types(std::initializer_list<uint32_t> types) {
    uint64_t set = 0;
    for (uint32_t type : types) set |= uint64_t{1} << type;
    return set;
}

// The types whose rows each user applies.
constexpr uint64_t TypesOf(TypeRows rows) {
    switch (rows) {
    case TypeRows::Discovery: return Types({10, 19, 27, 28, 30, 31});
    case TypeRows::PTransport: return Types({18, 19, 27, 28, 30, 31});
    case TypeRows::JTransport: return Types({10});
    }
    return 0;
}

// A reported disk holds this much before the recordings' area begins.
constexpr uint64_t kDiskBlockBytes = 512;
constexpr uint64_t kDiskSystemArea = 0x5000000;
constexpr uint64_t kTrMiniReserve = 0x20400000;
constexpr uint64_t kLargeReserve = 0x40400000;

}  // namespace

ModelAndSubModel NormaliseCameraType(uint32_t type, uint32_t subModel, TypeRows rows, bool newGen, uint32_t clockHz) {
    constexpr uint32_t kTypeBits = 64;
    if (type >= kTypeBits || ((TypesOf(rows) >> type) & 1) == 0) return {type, subModel};
    for (const TypeRow& row : kTypeRows) {
        if (row.type != type || subModel < row.firstSub || subModel > row.lastSub) continue;
        if (row.newGenOnly && !newGen) continue;
        switch (row.rule) {
        case SubRule::Minus: return {row.model, subModel - row.operand};
        case SubRule::Fixed: return {row.model, row.operand};
        case SubRule::ByClock:
            return {row.model, clockHz < kSlowClockLimitHz ? kSlowClockSubModel : kFastClockSubModel};
        }
    }
    return {type, subModel};
}

uint64_t RecorderDiskBytes(uint32_t blocks, DiskReserve reserve) {
    uint64_t bytes = uint64_t{blocks} * kDiskBlockBytes;
    bytes = bytes >= kDiskSystemArea ? bytes - kDiskSystemArea : 0;
    const uint64_t reserved = reserve == DiskReserve::TrMini  ? kTrMiniReserve
                              : reserve == DiskReserve::Large ? kLargeReserve
                                                              : 0;
    // A disk smaller than its reserve keeps what it has.
    return bytes >= reserved ? bytes - reserved : bytes;
}

}  // namespace qvport
