// How a camera's report becomes its model code: the camera type and sub-model
// that a discovery reply or an identity record carries are normalised to the
// model code and sub-model the rest of the system uses, by rows keyed by the
// reported type; and the reply that carries no type at all names one model.
#pragma once

#include <cstdint>

// The model code of every camera that answers the big-endian discovery (its
// reply carries no camera type): the Z10.
inline constexpr uint32_t kBigEndianReplyModel = 30;

// Who normalises a reported type: discovery (from its reply), or a transport
// from the identity record. Each applies its own rows of the table.
enum class TypeRows : uint8_t { Discovery, PTransport, JTransport };

struct ModelAndSubModel {
    uint32_t model;
    uint32_t subModel;
    friend constexpr bool operator==(const ModelAndSubModel&, const ModelAndSubModel&) = default;
};

namespace models {

// How a row turns the reported sub-model into the new one.
enum class SubModelRule : uint8_t {
    Minus,    // the reported sub-model minus the operand
    Fixed,    // the operand
    ByClock,  // kSlowClockSubModel below the clock limit, else kFastClockSubModel
};

// The P3 with the extended feature set reports sub-model 0: its sensor clock
// tells the sub-model.
inline constexpr uint32_t kSlowClockLimitHz = 65'000'000;
inline constexpr uint32_t kSlowClockSubModel = 1, kFastClockSubModel = 2;

inline constexpr uint32_t kOpenEnded = 0xFFFFFFFFu;  // the last sub-model of a row that has no end

// Which users apply a row, one bit per TypeRows value.
inline constexpr uint8_t kByDiscovery = 1u << static_cast<int>(TypeRows::Discovery);
inline constexpr uint8_t kByPTransport = 1u << static_cast<int>(TypeRows::PTransport);
inline constexpr uint8_t kByJTransport = 1u << static_cast<int>(TypeRows::JTransport);

struct ReportedTypeRow {
    uint32_t type;               // the reported camera type
    uint32_t firstSub, lastSub;  // the reported sub-models the row takes
    uint8_t users;               // who applies the row (kBy* bits)
    uint32_t model;              // the model code
    SubModelRule rule;
    uint32_t operand = 0;
    bool newGenOnly = false;  // only with the extended feature set
};

// The first row that applies wins.
// clang-format off
inline constexpr ReportedTypeRow kReportedTypeRows[] = {
    {.type = 10, .firstSub = 10, .lastSub = kOpenEnded, .users = kByDiscovery | kByJTransport, .model = 24, .rule = SubModelRule::Minus, .operand = 9},
    {.type = 10, .firstSub = 7,  .lastSub = 9,          .users = kByDiscovery | kByJTransport, .model = 22, .rule = SubModelRule::Minus, .operand = 6},
    {.type = 10, .firstSub = 5,  .lastSub = 6,          .users = kByDiscovery | kByJTransport, .model = 9,  .rule = SubModelRule::Minus, .operand = 4},
    {.type = 19, .firstSub = 4,  .lastSub = 4,          .users = kByDiscovery | kByPTransport, .model = 18, .rule = SubModelRule::Fixed, .operand = 3},
    {.type = 19, .firstSub = 11, .lastSub = 11,         .users = kByDiscovery | kByPTransport, .model = 18, .rule = SubModelRule::Fixed, .operand = 4},
    {.type = 19, .firstSub = 5,  .lastSub = 7,          .users = kByDiscovery | kByPTransport, .model = 23, .rule = SubModelRule::Minus, .operand = 4},
    {.type = 19, .firstSub = 12, .lastSub = 12,         .users = kByDiscovery | kByPTransport, .model = 25, .rule = SubModelRule::Fixed, .operand = 4},
    {.type = 19, .firstSub = 8,  .lastSub = 10,         .users = kByDiscovery | kByPTransport, .model = 25, .rule = SubModelRule::Minus, .operand = 7},
    {.type = 19, .firstSub = 13, .lastSub = kOpenEnded, .users = kByDiscovery | kByPTransport, .model = 25, .rule = SubModelRule::Minus, .operand = 7},
    {.type = 27, .firstSub = 4,  .lastSub = 4,          .users = kByDiscovery | kByPTransport, .model = 38, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 27, .firstSub = 5,  .lastSub = 5,          .users = kByDiscovery | kByPTransport, .model = 42, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 27, .firstSub = 6,  .lastSub = 6,          .users = kByDiscovery | kByPTransport, .model = 43, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 27, .firstSub = 7,  .lastSub = 7,          .users = kByDiscovery | kByPTransport, .model = 45, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 28, .firstSub = 9,  .lastSub = 11,         .users = kByDiscovery | kByPTransport, .model = 40, .rule = SubModelRule::Minus, .operand = 8},
    {.type = 28, .firstSub = 8,  .lastSub = 8,          .users = kByDiscovery | kByPTransport, .model = 33, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 28, .firstSub = 4,  .lastSub = 7,          .users = kByDiscovery | kByPTransport, .model = 32, .rule = SubModelRule::Minus, .operand = 3},
    {.type = 28, .firstSub = 12, .lastSub = kOpenEnded, .users = kByDiscovery | kByPTransport, .model = 32, .rule = SubModelRule::Minus, .operand = 3},
    {.type = 30, .firstSub = 6,  .lastSub = 6,          .users = kByDiscovery | kByPTransport, .model = 36, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 31, .firstSub = 5,  .lastSub = 5,          .users = kByDiscovery | kByPTransport, .model = 34, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 31, .firstSub = 6,  .lastSub = 6,          .users = kByDiscovery | kByPTransport, .model = 35, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 31, .firstSub = 7,  .lastSub = 7,          .users = kByDiscovery | kByPTransport, .model = 37, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 31, .firstSub = 8,  .lastSub = 8,          .users = kByDiscovery | kByPTransport, .model = 41, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 31, .firstSub = 9,  .lastSub = 9,          .users = kByDiscovery | kByPTransport, .model = 44, .rule = SubModelRule::Fixed, .operand = 0},
    {.type = 18, .firstSub = 0,  .lastSub = 0,          .users = kByPTransport,                .model = 18, .rule = SubModelRule::ByClock, .newGenOnly = true},
};
// clang-format on

}  // namespace models

// The model code and sub-model of a camera that reports type `type` and sub-model
// `subModel`, by the rows that `rows` applies; a pair no row matches stays as it
// is. `newGen` (the extended feature set) and `clockHz` (the sensor master clock)
// matter to one row only.
constexpr ModelAndSubModel NormaliseCameraType(uint32_t type, uint32_t subModel, TypeRows rows, bool newGen,
                                               uint32_t clockHz) {
    using namespace models;
    const uint8_t user = static_cast<uint8_t>(1u << static_cast<int>(rows));
    for (const ReportedTypeRow& row : kReportedTypeRows) {
        if (row.type != type || (row.users & user) == 0 || subModel < row.firstSub || subModel > row.lastSub) continue;
        if (row.newGenOnly && !newGen) continue;
        switch (row.rule) {
        case SubModelRule::Minus: return {row.model, subModel - row.operand};
        case SubModelRule::Fixed: return {row.model, row.operand};
        case SubModelRule::ByClock:
            return {row.model, clockHz < kSlowClockLimitHz ? kSlowClockSubModel : kFastClockSubModel};
        }
    }
    return {type, subModel};
}

namespace models {

// The KF cameras report a camera type code of their own (query 97), which names
// the model and the sub-model together.
struct TextTypeRow {
    uint32_t typeCode;
    uint32_t model;
    uint32_t subModel;
};

// clang-format off
inline constexpr TextTypeRow kTextTypeRows[] = {
    {.typeCode = 7,  .model = 12, .subModel = 0},
    {.typeCode = 8,  .model = 13, .subModel = 0},
    {.typeCode = 9,  .model = 14, .subModel = 0},
    {.typeCode = 12, .model = 14, .subModel = 1},
    {.typeCode = 10, .model = 12, .subModel = 1},
    {.typeCode = 11, .model = 12, .subModel = 1},
    {.typeCode = 13, .model = 12, .subModel = 2},
};
// clang-format on

// The BN cameras report a camera type code in their attach reply; it names the
// model, and whether the camera counts its recording in frames to record
// (query 0E) rather than in frame capacity (query 51).
struct BnTypeRow {
    uint32_t typeCode;
    uint32_t model;
    bool frameCountBySessionLength = false;
};

// clang-format off
inline constexpr BnTypeRow kBnTypeRows[] = {
    {.typeCode = 4, .model = 15},
    {.typeCode = 5, .model = 16},
    {.typeCode = 6, .model = 17, .frameCountBySessionLength = true},
};
// clang-format on

// A BN camera of a type code no row names.
inline constexpr BnTypeRow kBnUnknownType = {.typeCode = 0, .model = 0};

// The model a BN enumeration record carries until the camera tells its own.
inline constexpr uint32_t kBnModelBeforeIdentity = 15;

}  // namespace models

// The row of a BN camera's type code; kBnUnknownType (model 0) for any other.
constexpr const models::BnTypeRow& BnCameraType(uint32_t typeCode) {
    for (const models::BnTypeRow& row : models::kBnTypeRows)
        if (row.typeCode == typeCode) return row;
    return models::kBnUnknownType;
}

// The model code and sub-model of a KF camera that reports type code
// `typeCode`; false for a code no row names (the camera is not one of them).
constexpr bool TextCameraType(uint32_t typeCode, ModelAndSubModel* out) {
    for (const models::TextTypeRow& row : models::kTextTypeRows)
        if (row.typeCode == typeCode) {
            *out = {row.model, row.subModel};
            return true;
        }
    return false;
}
