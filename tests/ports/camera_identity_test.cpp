// Who a camera is: the identity record, sensor type and Bayer phase tables, the
// capability word, and the address texts.
#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/os_system.h"
#include "ports/common/camera_identity.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

// A hand-made identity record at the offsets the cameras use.
std::array<uint8_t, 512> IdentityRecord() {
    // The value initialiser zeroes all 512 bytes, so an offset that is not written below decodes
    // as 0.
    std::array<uint8_t, 512> r{};
    StoreLE16(&r[0], 512);
    memcpy(&r[2], "VINF", 5);
    // The serial is above 3000000000 and sets bLongSerial, while 2999999999 in a later test does
    // not. It also exceeds the largest signed 32-bit number, so a signed read would turn it
    // negative.
    StoreLE32(&r[8], 3000000123u);   // serial
    r[12] = 1;                       // colour
    StoreLE16(&r[18], 3);            // hardware revision
    StoreLE16(&r[20], 18);           // model number: model code 19
    StoreLE16(&r[22], 0);            // memory configuration
    StoreLE16(&r[184], 9000);        // 90 MHz in units of 10 kHz
    // The field counts units of 100 ns: 25 becomes 2500 in nMinTimeNs.
    StoreLE16(&r[196], 25);          // 2.5 us
    r[204] = 1;                      // IRIG
    r[205] = 1;                      // flash
    r[210] = 1;                      // plus mode
    StoreLE16(&r[212], 150);         // firmware
    StoreLE16(&r[214], 130);         // hardware version
    StoreLE32(&r[216], 0x2B3C4D5E);  // MAC low
    StoreLE32(&r[220], 0x001A);      // MAC high
    StoreLE16(&r[316], 1);           // exposure mode 2
    StoreLE16(&r[398], 1);           // cannot compress
    StoreLE16(&r[408], 4);           // sub-model
    StoreLE16(&r[452], 0x5A06);      // vendor word
    return r;
}

// Decoding happens in two steps: DecodeVendorIdentity turns the raw bytes into a VendorIdentity,
// then ApplyVendorIdentity copies that into the enumeration record. noCompression and vendorWord
// are checked on the intermediate structure, before the second step.
TEST(Identity, HandMadeRecordDecodesIntoTheEnumerationRecord) {
    const auto record = IdentityRecord();
    qvport::VendorIdentity id{};
    ASSERT_TRUE(qvport::DecodeVendorIdentity(record.data(), record.size(), &id));
    EXPECT_EQ(id.noCompression, 1);
    EXPECT_EQ(id.vendorWord, 0x5A06);

    _QV_ENUMITEM item{};
    // Starts at 1 so that the check for 0 below proves ApplyVendorIdentity clears the flag, and
    // not merely that it began clear.
    item.bOpen = 1;
    qvport::ApplyVendorIdentity(id, &item);
    EXPECT_EQ(item.nState, 356u);
    EXPECT_EQ(item.bOpen, 0u);
    EXPECT_EQ(item.nModelCode, 19u);
    EXPECT_EQ(item.bColor, 1u);
    EXPECT_EQ(item.nSerialNo, 3000000123u);
    EXPECT_EQ(item.bLongSerial, 1u);
    EXPECT_EQ(item.nHwRevision, 3u);
    EXPECT_EQ(item.nMemConfig, 2u) << "0 in the record gives 2";
    EXPECT_EQ(item.nFirmware, 150u);
    EXPECT_EQ(item.nHwVersion, 130u);
    EXPECT_EQ(item.bIrig, 1u);
    EXPECT_EQ(item.nClockHz, 90000000u);
    EXPECT_EQ(item.nSubModel, 4u);
    EXPECT_EQ(item.bExpMode2, 1u);
    EXPECT_EQ(item.nMinTimeNs, 2500u);
    EXPECT_EQ(item.bPlus, 1u);
    EXPECT_EQ(item.bHasFlash, 1u);
    EXPECT_EQ(item.nMacHigh, 0x001Au);
    EXPECT_EQ(item.nMacLow, 0x2B3C4D5Eu);
}

// Each changed word crosses a rule while the rest of the record stays valid. The record still
// holds sub-model 4 and the exposure mode 2 flag, so the zeros expected below come from the
// firmware and model rules, not from missing data.
TEST(Identity, FirmwareAndZeroWordsFollowTheirRules) {
    auto record = IdentityRecord();
    StoreLE16(&record[212], 100);  // firmware 105 or lower: no sub-model
    StoreLE16(&record[196], 0);
    StoreLE32(&record[8], 2999999999u);
    StoreLE16(&record[20], 19);  // model code 20: no exposure mode 2
    qvport::VendorIdentity id{};
    ASSERT_TRUE(qvport::DecodeVendorIdentity(record.data(), record.size(), &id));
    _QV_ENUMITEM item{};
    qvport::ApplyVendorIdentity(id, &item);
    EXPECT_EQ(item.nSubModel, 0u);
    // A zero time in the record is replaced by 1000 ns, not passed on as 0.
    EXPECT_EQ(item.nMinTimeNs, 1000u);
    EXPECT_EQ(item.bLongSerial, 0u);
    EXPECT_EQ(item.bExpMode2, 0u);
}

TEST(Identity, TagIsComparedWithoutCaseAndRecordsMustBeWhole) {
    auto record = IdentityRecord();
    qvport::VendorIdentity id{};
    memcpy(&record[2], "vinf", 4);
    EXPECT_TRUE(qvport::DecodeVendorIdentity(record.data(), record.size(), &id));
    memcpy(&record[2], "VINX", 4);
    EXPECT_FALSE(qvport::DecodeVendorIdentity(record.data(), record.size(), &id));
    // The right tag goes back in first, so that the short length is the only reason left for the
    // refusal below.
    memcpy(&record[2], "VINF", 4);
    EXPECT_FALSE(qvport::DecodeVendorIdentity(record.data(), 511, &id)) << "a cut record is refused";
    // The tag occupies bytes 2 to 5, so at least 6 bytes are needed; with 5 its last letter would
    // lie outside the buffer.
    EXPECT_FALSE(qvport::IsVendorInfoTagValid(record.data(), 5));
}

// Some models need more than their code: model 4 gives type 6 with variant 0 but 7 with variant 1,
// and model 9 gives type 9 with sub-models 1 and 2 but 5 with 3. Codes without a sensor type,
// including large ones such as 64 and 1000, must give 0.
TEST(Identity, SensorTypeByModelCode) {
    struct Case {
        uint32_t model, subModel, variant, type;
    };
    constexpr Case kCases[] = {
        {1, 0, 0, 1},   {2, 0, 0, 2},   {3, 0, 0, 5},   {5, 0, 0, 5},   {6, 0, 0, 5},   {4, 0, 0, 6},   {4, 0, 1, 7},
        {29, 0, 9, 7},  {9, 1, 0, 9},   {9, 2, 0, 9},   {9, 3, 1, 5},   {10, 0, 5, 9},  {10, 0, 0, 8},  {40, 0, 0, 8},
        {12, 0, 0, 4},  {14, 0, 0, 4},  {15, 0, 0, 3},  {17, 0, 0, 3},  {18, 3, 0, 9},  {18, 4, 0, 9},  {18, 2, 0, 5},
        {21, 0, 0, 10}, {26, 0, 0, 11}, {47, 0, 0, 11}, {31, 0, 0, 12}, {46, 0, 0, 12}, {27, 0, 0, 13}, {45, 0, 0, 13},
        {39, 0, 0, 14}, {0, 0, 0, 0},   {7, 0, 0, 0},   {48, 0, 0, 0},  {63, 0, 0, 0},  {64, 0, 0, 0},  {1000, 0, 0, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CCamPort::DetectSensorModel(c.model, c.subModel, c.variant), c.type)
            << c.model << "/" << c.subModel << "/" << c.variant;
}

// Model 27 changes phase with firmware: 195 gives GRBG and 196 gives GBRG, so the two rows pin the
// exact limit. Model 45 stays GRBG even at firmware 999, and the unlisted model 99 gets GRBG as
// well.
TEST(Identity, BayerPatternByModelCode) {
    struct Case {
        uint32_t model, subModel, firmware, pattern;
    };
    constexpr Case kCases[] = {
        {1, 0, 0, BAYER_BGGR},    {6, 0, 0, BAYER_BGGR},    {9, 1, 0, BAYER_GBRG},  {9, 3, 0, BAYER_BGGR},
        {18, 3, 0, BAYER_GBRG},   {18, 2, 0, BAYER_BGGR},   {7, 0, 0, BAYER_GBRG},  {46, 0, 0, BAYER_GBRG},
        {26, 0, 0, BAYER_RGGB},   {39, 0, 0, BAYER_RGGB},   {47, 0, 0, BAYER_RGGB}, {27, 0, 196, BAYER_GBRG},
        {27, 0, 195, BAYER_GRBG}, {38, 0, 300, BAYER_GBRG}, {2, 0, 0, BAYER_GRBG},  {37, 0, 0, BAYER_GRBG},
        {45, 0, 999, BAYER_GRBG}, {99, 0, 0, BAYER_GRBG},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CCamPort::DetectBayerPattern(c.model, c.subModel, c.firmware), c.pattern)
            << c.model << "/" << c.subModel << "/" << c.firmware;
}

// A firmware block with the product code and words given.
struct Block {
    // 128 bytes make 32 words, all zero until set, so a test sees just the bits it puts in.
    std::array<uint8_t, 128> bytes{};
    // Reads exactly four characters, so the text must have at least that many. The first letter
    // goes into the top byte of word 1; stored little-endian, "TRMH" lies in memory as H, M, R, T.
    // The casts to uint8_t keep a character above 0x7F from sign-extending over its neighbours.
    Block(const char code[4]) {
        StoreLE32(&bytes[0], 1);
        StoreLE32(&bytes[4], (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                 (uint32_t(uint8_t(code[2])) << 8) | uint8_t(code[3]));
    }
    // Takes a word index, not a byte offset: word 18 starts at byte 72. The index must stay within
    // 0 to 31. Returning the block lets calls be chained.
    Block& Set(int word, uint32_t value) {
        StoreLE32(&bytes[4 * word], value);
        return *this;
    }
    FwInfoView View() const { return FwInfoView(bytes.data()); }
};

// For "PS" codes the vendor word selects the bit, and 0x1201 gives the same result as 0x5A00
// because its high byte is not 0x5A. For "Z" codes the variant is the signed second byte of word
// 2: 0x500 is variant 5, and 0xFF00 is -1, which still gets 0x800 where 7 gets nothing.
TEST(Capabilities, ProductCodeLetters) {
    struct Case {
        const char* code;
        uint32_t vendorWord;
        uint32_t variantWord;  // word 2
        uint32_t caps;
    };
    const Case kCases[] = {
        {"TRMH", 0, 0, 0x220800},    {"TRMx", 0, 0, 0x20800},
        {"PSab", 0x5A06, 0, 0x4},    {"PSab", 0x5A00, 0, 0x1},
        {"PSab", 0x1201, 0, 0x1},    {"PSab", 0x5A01, 0, 0x2},
        {"PSab", 0x5A04, 0, 0x2000}, {"PWxx", 0x5A01, 0, 0x8},
        {"Pxxx", 0x5A01, 0, 0},      {"Exxx", 0, 0, 0x4000},
        {"Fxxx", 0, 0, 0x200},       {"Zxxx", 0, 0x400, 0x800},
        {"Zxxx", 0, 0x500, 0x20800}, {"Zxxx", 0, 0xFF00, 0x800} /* variant -1 */,
        {"Zwxx", 0, 0x500, 0},       {"Zxxx", 0, 0x700, 0},
        {"TRxx", 0, 0, 0},
    };
    for (const auto& c : kCases) {
        Block block(c.code);
        block.Set(2, c.variantWord);
        // The PIV flag and sensor type are 0 and the sub-model is 1, so none of them adds a bit to
        // the expected value.
        EXPECT_EQ(qvport::ComputeCapabilities(block.View(), c.vendorWord, 0, 0, 1), c.caps)
            << c.code << " vendor " << std::hex << c.vendorWord << " variant word " << c.variantWord;
    }
}

TEST(Capabilities, ZSensorBitWhateverTheVariant) {
    Block z7("Zxxx");
    z7.Set(2, 0x700);
    EXPECT_EQ(qvport::ComputeCapabilities(z7.View(), 0, 0, 9, 1), 0x40000u) << "sensor 9, sub-variant 0";
    z7.Set(3, 0x100);
    EXPECT_EQ(qvport::ComputeCapabilities(z7.View(), 0, 0, 9, 1), 0u) << "sub-variant 1";
    // Word 3 still holds sub-variant 1 here, which shows that sensor 12 depends on the sub-model
    // and not on the sub-variant that blocked sensor 9.
    EXPECT_EQ(qvport::ComputeCapabilities(z7.View(), 0, 0, 12, 0), 0x40000u) << "sensor 12, sub-model 0";
    EXPECT_EQ(qvport::ComputeCapabilities(z7.View(), 0, 0, 12, 2), 0u);
}

// One bit is set at a time in an otherwise zero block. Different bits may lead to the same
// capability, as bits 7 and 10 of word 15 both give 0x1000. The last two rows must add nothing;
// bit 19 of word 18 matters to ReadMiscCapabilities instead.
TEST(Capabilities, FeatureBitsOfTheFirmwareBlock) {
    struct Case {
        int word;
        uint32_t bits;
        uint32_t caps;
    };
    constexpr Case kCases[] = {
        {18, 1u << 8, 0x10},    {18, 1u << 20, 0x10000}, {17, 1u << 3, 0x20},     {19, 1u << 11, 0x40},
        {15, 1u << 7, 0x1000},  {15, 1u << 10, 0x1000},  {15, 1u << 9, 0x100000}, {15, 1u << 8, 0x80},
        {15, 1u << 11, 0x8000}, {15, 1u << 12, 0x80000}, {15, 1u << 13, 0x80000}, {16, 1u << 6, 0x100},
        {18, 1u << 19, 0},      {19, 1u << 4, 0},
    };
    for (const auto& c : kCases) {
        Block block("Xxxx");
        block.Set(c.word, c.bits);
        EXPECT_EQ(qvport::ComputeCapabilities(block.View(), 0, 0, 0, 0), c.caps) << c.word << " " << std::hex << c.bits;
    }
    Block plain("Xxxx");
    EXPECT_EQ(qvport::ComputeCapabilities(plain.View(), 0, 1, 0, 0), 0x400u) << "the PIV flag";
}

using CapabilityReader = qvtest::SimPortTest;

TEST_F(CapabilityReader, CameraWithoutFirmwareBlockGetsNoCapabilities) {
    camera_.Script({qvsim::Fault::Silence, CMD_GET_FIRMWARE_INFO, 0, 2});
    _QV_ENUMITEM item{};
    // Nonzero starting values separate what is reset from what is left alone: without a block the
    // capabilities become 0, but the other two fields keep their values.
    item.nCapabilities = 0x123;
    item.bExpMode2 = 1;
    item.nFwInfoWord = 7;
    {
        const qvtest::ShortExchangeWaits shortWaits;
        port_.ReadMiscCapabilities(&item, 0, 1);
    }
    EXPECT_EQ(item.nCapabilities, 0u);
    EXPECT_EQ(item.bExpMode2, 1u);
    EXPECT_EQ(item.nFwInfoWord, 7u);
}

TEST_F(CapabilityReader, BlockWordsReachTheRecordAndTheProbeSignsIt) {
    Block block("PSab");
    block.Set(16, 1u << 6).Set(20, 0xABCD);  // 0x100: the camera answers the debug probe
    camera_.fwInfo = block.bytes;
    camera_.debugSignature = 0x12345678;
    _QV_ENUMITEM item{};
    item.bExpMode2 = 1;
    port_.ReadMiscCapabilities(&item, 0x5A06, 1);
    // 0x4 comes from "PS" with vendor word 0x5A06, 0x100 from bit 6 of word 16, and 0x400 from the
    // last argument, the PIV flag.
    EXPECT_EQ(item.nCapabilities, 0x4u | 0x100u | 0x400u);
    EXPECT_EQ(item.nFwInfoWord, 0xABCDu);
    EXPECT_EQ(item.bExpMode2, 0u) << "word 18 bit 19 clear: the camera does not merge mode 2";
    EXPECT_EQ(item.nSignature, 0x12345678u);
    EXPECT_EQ(LoadLE32(&port_.Channel().Sent().back()[8]), 0x700u);

    // Both conditions are reversed: bit 19 now lets exposure mode 2 stand, and clearing word 16
    // removes capability 0x100 and with it the probe.
    block.Set(18, 1u << 19).Set(16, 0);
    camera_.fwInfo = block.bytes;
    item = {};
    item.bExpMode2 = 1;
    // Counting from here shows that the second read sends exactly one datagram.
    const size_t before = port_.Channel().Sent().size();
    port_.ReadMiscCapabilities(&item, 0x5A06, 0);
    EXPECT_EQ(item.bExpMode2, 1u);
    EXPECT_EQ(item.nSignature, 0u);
    EXPECT_EQ(port_.Channel().Sent().size(), before + 1) << "no probe without capability 0x100";
}

// The first two pairs go to the high number and the last four to the low one.
TEST(AddressText, MacTextsToNumbers) {
    uint32_t low = 1, high = 2;
    CCamPort::MACStringToNumber("00-11-22-33-44-55", &low, &high);
    EXPECT_EQ(low, 0x22334455u);
    EXPECT_EQ(high, 0x0011u);
    CCamPort::MACStringToNumber("aa-bb-cc-dd-ee-ff", &low, &high);
    EXPECT_EQ(low, 0xCCDDEEFFu);
    EXPECT_EQ(high, 0xAABBu);
    CCamPort::MACStringToNumber("00:1A:2B:3C:4D:5E", &low, &high);  // separators are not looked at
    EXPECT_EQ(low, 0x2B3C4D5Eu);
    EXPECT_EQ(high, 0x001Au);

    // Too short to hold six pairs: nothing is read past the text, outputs stay.
    low = 1, high = 2;
    CCamPort::MACStringToNumber("", &low, &high);
    // Six pairs with five separators take 17 characters; this text has 16.
    CCamPort::MACStringToNumber("00-11-22-33-44-5", &low, &high);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 2u);
    const std::string longText = "12-34-56-78-9A-BC" + std::string(500, 'x');
    CCamPort::MACStringToNumber(longText.c_str(), &low, &high);
    EXPECT_EQ(low, 0x56789ABCu);
}

// Each part keeps its low 8 bits, so 300 (0x12C) becomes 0x2C. Parts missing at the end count as
// 0, but the empty part in "1..3.4" comes out as 1, like the part before it.
TEST(AddressText, IpTextsToNumbers) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    constexpr Case kCases[] = {
        {"[192.168.1.20]", 0xC0A80114},
        {"192.168.1.20", 0xC0A80114},
        {"300.1.1.1", 0x2C010101},
        {"10.0", 0x0A000000},
        {"", 0},
        {"[", 0},
        {"1..3.4", 0x01010304},
        {"255.255.255.0", 0xFFFFFF00},
    };
    for (const auto& c : kCases) {
        // A nonzero start shows that even an empty text writes 0, unlike the MAC conversion, which
        // leaves its outputs alone.
        uint32_t value = 0xDEAD;
        CCamPort::IPStringToNumber(c.text, &value);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(HostMemory, EstimateLeavesRoomForTheSystem) {
    // The host's physical memory, read here from the kernel's own count.
    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    // The kernel reports memory in blocks of mem_unit bytes, so the product is the byte count;
    // widening first keeps it from overflowing where totalram has 32 bits.
    const uint64_t total = uint64_t{info.totalram} * info.mem_unit;
    ASSERT_GT(total, 0u);
    uint32_t low = 0, high = 0;
    CCamPort::ComputerMemory(&low, &high);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t usable = (uint64_t{high} << 32) | low;
    // 1 GiB stays for the system; 512 MiB on a host of at most 1 GiB.
    constexpr uint64_t kOneGiB = 1073741824, kHalfGiB = 536870912;
    // With 16 GiB installed, 15 GiB is usable: high is 3 and low is 0xC0000000.
    EXPECT_EQ(total - usable, total > kOneGiB ? kOneGiB : kHalfGiB) << total << " bytes";
    // Either half alone is written.
    uint32_t onlyLow = 0, onlyHigh = 0;
    // A null pointer means that half is not wanted; the other must equal the value from the full
    // call.
    CCamPort::ComputerMemory(&onlyLow, nullptr);
    CCamPort::ComputerMemory(nullptr, &onlyHigh);
    EXPECT_EQ(onlyLow, low);
    EXPECT_EQ(onlyHigh, high);
}

}  // namespace
