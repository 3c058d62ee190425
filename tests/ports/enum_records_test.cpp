// What the network transports compute for an enumeration record: the model code
// and sub-model of a reported camera type, the usable recorder-disk size, and
// the identity record as the driver's EEPROM read wants it.
#include <gtest/gtest.h>

#include "ports/common/enum_records.h"
#include "ports/pge/pg_bit_port.h"

namespace {

using qvport::ModelAndSubModel;
using qvport::NormaliseCameraType;
using qvport::TypeRows;

struct TypeCase {
    uint32_t type, subModel;
    uint32_t model, newSubModel;
};

// Every row of the table, at its first and last sub-model, and the pairs just
// outside the rows, which stay as they are.
constexpr TypeCase kReportedTypes[] = {
    {10, 10, 24, 1}, {10, 14, 24, 5}, {10, 7, 22, 1},  {10, 9, 22, 3},  {10, 5, 9, 1},    {10, 6, 9, 2},
    {10, 4, 10, 4},  {10, 0, 10, 0},  {19, 4, 18, 3},  {19, 11, 18, 4}, {19, 5, 23, 1},   {19, 7, 23, 3},
    {19, 12, 25, 4}, {19, 8, 25, 1},  {19, 10, 25, 3}, {19, 13, 25, 6}, {19, 20, 25, 13}, {19, 3, 19, 3},
    {27, 4, 38, 0},  {27, 5, 42, 0},  {27, 6, 43, 0},  {27, 7, 45, 0},  {27, 8, 27, 8},   {27, 3, 27, 3},
    {28, 9, 40, 1},  {28, 11, 40, 3}, {28, 8, 33, 0},  {28, 4, 32, 1},  {28, 7, 32, 4},   {28, 12, 32, 9},
    {28, 3, 28, 3},  {30, 6, 36, 0},  {30, 5, 30, 5},  {30, 7, 30, 7},  {31, 5, 34, 0},   {31, 6, 35, 0},
    {31, 7, 37, 0},  {31, 8, 41, 0},  {31, 9, 44, 0},  {31, 4, 31, 4},  {31, 10, 31, 10}, {29, 6, 29, 6},
};

TEST(CameraType, DiscoveryNormalisesEveryRowOfItsTypes) {
    for (const TypeCase& c : kReportedTypes)
        EXPECT_EQ(NormaliseCameraType(c.type, c.subModel, TypeRows::Discovery, false, 0),
                  (ModelAndSubModel{c.model, c.newSubModel}))
            << "type " << c.type << " sub-model " << c.subModel;
}

TEST(CameraType, EachUserAppliesItsOwnRows) {
    struct Case {
        TypeRows rows;
        uint32_t type, subModel;
        bool newGen;
        uint32_t clockHz;
        ModelAndSubModel expected;
    };
    const Case cases[] = {
        // The P transport: the rows of 19, 27, 28, 30, 31, and of 18 with the extended feature set.
        {TypeRows::PTransport, 19, 4, false, 0, {18, 3}},
        {TypeRows::PTransport, 31, 9, false, 0, {44, 0}},
        {TypeRows::PTransport, 10, 10, false, 0, {10, 10}},
        {TypeRows::PTransport, 18, 0, true, 64'999'999, {18, 1}},
        {TypeRows::PTransport, 18, 0, true, 65'000'000, {18, 2}},
        {TypeRows::PTransport, 18, 0, false, 64'999'999, {18, 0}},
        {TypeRows::PTransport, 18, 1, true, 50'000'000, {18, 1}},
        // Discovery never applies the row of 18.
        {TypeRows::Discovery, 18, 0, true, 50'000'000, {18, 0}},
        // The J transport: the rows of 10 only.
        {TypeRows::JTransport, 10, 8, false, 0, {22, 2}},
        {TypeRows::JTransport, 10, 3, false, 0, {10, 3}},
        {TypeRows::JTransport, 19, 4, false, 0, {19, 4}},
        {TypeRows::JTransport, 28, 8, false, 0, {28, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseCameraType(c.type, c.subModel, c.rows, c.newGen, c.clockHz), c.expected)
            << "type " << c.type << " sub-model " << c.subModel << " rows " << static_cast<int>(c.rows);
}

TEST(RecorderDisk, SystemAreaAndReserveComeOffTheReportedBlocks) {
    struct Case {
        uint32_t blocks;
        qvport::DiskReserve reserve;
        uint64_t bytes;
    };
    using R = qvport::DiskReserve;
    const Case cases[] = {
        {0x30000, R::None, 0x1000000},  // 0x6000000 - 0x5000000
        {0x28000, R::None, 0},          // exactly the system area
        {0x27FFF, R::None, 0},          // less than the system area
        {0, R::None, 0},
        {0x30000, R::TrMini, 0x1000000},  // smaller than the TR-M reserve: kept
        {0x30000, R::Large, 0x1000000},
        {0x300000, R::TrMini, 0x3AC00000},  // 0x60000000 - 0x5000000 - 0x20400000
        {0x300000, R::Large, 0x1AC00000},   // 0x60000000 - 0x5000000 - 0x40400000
        {0x300000, R::None, 0x5B000000},
        {0xFFFFFFFF, R::None, 0x1FFFAFFFE00},  // beyond 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvport::RecorderDiskBytes(c.blocks, c.reserve), c.bytes)
            << std::hex << c.blocks << " blocks, reserve " << static_cast<int>(c.reserve);
}

TEST(IdentityForTheDriver, ModelNumberLoweredBySixAndNoCompressionWordFromFirmware90) {
    struct Case {
        uint16_t model, firmware, noCompression;
        uint16_t modelAfter, noCompressionAfter;
    };
    const Case cases[] = {
        {24, 150, 1, 18, 1},
        {0, 150, 1, 0, 1},
        {18, 89, 1, 12, 0},
        {18, 90, 1, 12, 1},
    };
    for (const Case& c : cases) {
        _VENDOR_INFO info{};
        info.wModel = c.model;
        info.wFirmware = c.firmware;
        info.wNoCompression = c.noCompression;
        CPGBitPort::AdjustVendorInfo(&info);
        EXPECT_EQ(info.wModel, c.modelAfter) << c.model;
        EXPECT_EQ(info.wNoCompression, c.noCompressionAfter) << c.firmware;
        EXPECT_EQ(info.wFirmware, c.firmware);
    }
}

}  // namespace
