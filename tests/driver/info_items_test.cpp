// The information items of the camera object on identity fixtures, and the
// three writable items; texts, records and lists never pass the sizes the
// public header gives.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "camera/models/interface_types.h"
#include "tests/support/camera_object_fixture.h"

namespace {

// Checks GetInfo and SetInfo of the camera object against a fake port, with no camera attached.
// InfoCamera fixes model, firmware and generation before Resolve runs. The tests then change
// identity fields, firmware bytes, settings or the fake's answers, and the items take these up
// without another Resolve. Get returns the result code with both output words, while texts,
// records and lists are read into Guarded buffers that reveal a write past their end.
class InfoCamera : public qvtest::CameraObjectFixture {
public:
    explicit InfoCamera(uint32_t model, uint32_t firmware = 150, uint32_t newGen = 1)
        : CameraObjectFixture(model, 1280, 1024) {
        cam.m_Id.m_nFirmware = firmware;
        cam.m_Id.m_bNewGen = newGen;
        Resolve();
    }
    // The item's answer: result, out1 and out2 (out2 starts dirty: the item clears it).
    struct Answer {
        QV_ERROR result;
        uint32_t out1, out2;
    };
    Answer Get(QV_INFO item) {
        // Out1 starts with the same pattern, so a refused item that leaves it alone can be told
        // from one that wrote 0.
        Answer a{0, 0xDEADBEEF, 0xDEADBEEF};
        a.result = cam.GetInfo(item, &a.out1, &a.out2);
        return a;
    }
    // SetInfo takes the address of the value as two 32-bit words, low word first:
    // 0x00007F1234567890 goes in as 0x34567890 and 0x00007F12. Widening to 64 bits before the
    // shift keeps it defined where a pointer has only 32 bits.
    QV_ERROR Set(QV_INFO item, const void* value) {
        const auto address = reinterpret_cast<uintptr_t>(value);
        return cam.SetInfo(item, static_cast<uint32_t>(address), static_cast<uint32_t>(uint64_t{address} >> 32));
    }
};

// A buffer of `size` bytes followed by a guard that no item may touch.
template <size_t Size>
struct Guarded {
    std::array<uint8_t, Size + 64> bytes;
    Guarded() { bytes.fill(0xEE); }
    uint32_t* Out() { return reinterpret_cast<uint32_t*>(bytes.data()); }
    // Looks only at the 64 bytes from index Size on; for Guarded<188> these are bytes 188 to 251.
    bool GuardIntact() const {
        for (size_t i = Size; i < bytes.size(); ++i)
            if (bytes[i] != 0xEE) return false;
        return true;
    }
};

TEST(InfoItems, IdentityWordsAndConstants) {
    InfoCamera c(20);
    c.cam.m_Id.m_nSerialNo = 123456;
    c.cam.m_Id.m_nMacLow = 0x11223344;
    c.cam.m_Id.m_nMacHigh = 0x5566;
    c.File().nClockHz = 90'000'000;
    struct Case {
        QV_INFO item;
        QV_ERROR result;
        uint32_t out1, out2;
    };
    // The last two rows are refused items: out1 keeps its starting pattern, yet out2 is still
    // cleared to 0.
    const Case cases[] = {
        {QVI_MODEL, QV_ERR_NONE, 20, 0},           {QVI_SERIAL, QV_ERR_NONE, 123456, 0},
        {QVI_INFO_ONE, QV_ERR_NONE, 1, 0},         {QVI_INFO_ZERO, QV_ERR_NONE, 0, 0},
        {QVI_BINARY_PROTOCOL, QV_ERR_NONE, 1, 0},  {QVI_CLOCK_HZ, QV_ERR_NONE, 90'000'000, 0},
        {QVI_MAX_WIDTH, QV_ERR_NONE, 1280, 0},     {QVI_MAC_ADDRESS, QV_ERR_NONE, 0x11223344, 0x5566},
        {QVI_IS_PCIX, QV_ERR_NONE, 0, 0},          {QVI_EXT_FEATURES, QV_ERR_NONE, 1, 0},
        {86, QV_ERR_NOT_SUPPORTED, 0xDEADBEEF, 0}, {1014, QV_ERR_NOT_SUPPORTED, 0xDEADBEEF, 0},
    };
    for (const Case& t : cases) {
        const auto a = c.Get(t.item);
        EXPECT_EQ(a.result, t.result) << t.item;
        EXPECT_EQ(a.out1, t.out1) << t.item;
        EXPECT_EQ(a.out2, t.out2) << t.item;
    }
    uint32_t one = 0;
    // The model fills only the first word, but a null second pointer is refused all the same.
    EXPECT_EQ(c.cam.GetInfo(QVI_MODEL, &one, nullptr), QV_ERR_BAD_PARAMETER);
}

TEST(InfoItems, MemoryDoublesOnlyInPlusMode) {
    InfoCamera c(20);
    // Low word 0x80000000, high word 1. Doubled it is 0x3'0000'0000, so the top bit of the low
    // word must carry into the high word: 0 and 3, where doubling each word by itself would give 0
    // and 2.
    c.cam.m_Sensor.m_nMemSize = 0x1'8000'0000;  // 6 GiB: a 64-bit value
    c.cam.m_Id.m_bItemPlus = 1;
    auto a = c.Get(QVI_MEMORY_SIZE);
    EXPECT_EQ(a.out1, 0x80000000u);
    EXPECT_EQ(a.out2, 1u);
    c.Settings().bPlus = 1;
    a = c.Get(QVI_MEMORY_SIZE);
    EXPECT_EQ(a.out1, 0u);
    EXPECT_EQ(a.out2, 3u);
    c.cam.m_Id.m_bItemPlus = 0;  // plus mode set, but not a plus camera
    EXPECT_EQ(c.Get(QVI_MEMORY_SIZE).out2, 1u);
}

TEST(InfoItems, HdWidthFromFirmware108) {
    InfoCamera at107(11, 107);
    // 1280 is the width the fixture was built with, and mode 0 goes with it; the larger sizes
    // below start one firmware number later.
    EXPECT_EQ(at107.Get(QVI_HD_WIDTH).out1, 1280u);
    EXPECT_EQ(at107.Get(QVI_HD_MODE).out1, 0u);
    InfoCamera at108(11, 108);
    EXPECT_EQ(at108.Get(QVI_HD_WIDTH).out1, 2560u);
    EXPECT_EQ(at108.Get(QVI_HD_HEIGHT).out1, 1920u);
    EXPECT_EQ(at108.Get(QVI_HD_MODE).out1, 3u);
    InfoCamera j6(21, 108);
    EXPECT_EQ(j6.Get(QVI_HD_WIDTH).out1, 1920u);
    EXPECT_EQ(j6.Get(QVI_HD_HEIGHT).out1, 1080u);
    // Same model and firmware as at108, but old generation: the firmware number alone does not
    // give the HD width.
    InfoCamera old(11, 108, 0);
    EXPECT_EQ(old.Get(QVI_HD_WIDTH).out1, 1280u);
}

TEST(InfoItems, FeatureFlagsFollowTheFamilies) {
    InfoCamera kf(12);
    // Word 15 starts at byte 60, so byte 61 holds its bits 8 to 15, and 0x08 there is bit 8 + 3 =
    // 11.
    kf.cam.m_FwInfo.m_abBlock[61] = 0x08;  // firmware word 15 bit 11
    EXPECT_EQ(kf.Get(QVI_FEATURE_77).out1, 0u) << "not a new family";
    InfoCamera p(20);
    p.cam.m_FwInfo.m_abBlock[61] = 0x08;
    EXPECT_EQ(p.Get(QVI_FEATURE_77).out1, 1u);
    EXPECT_EQ(p.Get(QVI_FEATURE_73).out1, 0u);

    InfoCamera j6(21);
    EXPECT_EQ(j6.Get(QVI_SENSOR_BITS).out1, 12u);
    InfoCamera pipe(20);
    // Counted the same way, byte 74 lies in word 18 (bytes 72 to 75) and 0x80 is its bit 23.
    // Twelve bits need this and the pipeline bit together, so each is also tried alone.
    pipe.cam.m_FwInfo.m_abBlock[74] = 0x80;
    EXPECT_EQ(pipe.Get(QVI_SENSOR_BITS).out1, 10u) << "firmware bit alone";
    pipe.Settings().nPipeFlags = 0x80000000;
    EXPECT_EQ(pipe.Get(QVI_SENSOR_BITS).out1, 12u) << "firmware bit and pipeline bit";
    pipe.cam.m_FwInfo.m_abBlock[74] = 0;
    EXPECT_EQ(pipe.Get(QVI_SENSOR_BITS).out1, 10u) << "pipeline bit alone";

    EXPECT_EQ(j6.Get(QVI_HAS_PLUS).out1, 0u);
    EXPECT_EQ(p.Get(QVI_FEATURE_60).out1, 1u);
    InfoCamera pciX(46);
    EXPECT_EQ(pciX.Get(QVI_IS_PCIX).out1, 1u);
    EXPECT_EQ(pciX.Get(QVI_HAS_MOTOR_LENS).out1, 1u);
    InfoCamera z(30, 206);
    EXPECT_EQ(z.Get(QVI_HAS_MOTOR_LENS).out1, 1u);
    // Only the interface changes here, so the lens answer depends on it as well as on the model.
    z.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
    EXPECT_EQ(z.Get(QVI_HAS_MOTOR_LENS).out1, 0u);
}

TEST(InfoItems, TheDiskSpeedIsA64BitValue) {
    InfoCamera z(30);
    // With this flag set the speed comes from the port; cleared, as further down, it comes from
    // the file's nSsdSpeed even though the port still has a value.
    z.File().bRealSize = 1;
    z.fake.infoItems[34] = 500;  // MB/s
    auto a = z.Get(QVI_CAM_INFO34);
    EXPECT_EQ(a.result, QV_ERR_NONE);
    EXPECT_EQ(a.out1, 500'000'000u);
    EXPECT_EQ(a.out2, 0u);
    // 5000 x 1,000,000 is 0x1'2A05'F200, which no longer fits one word: out1 gets 0x2A05F200 and
    // out2 gets 1.
    z.fake.infoItems[34] = 5000;  // 5,000,000,000 bytes per second
    a = z.Get(QVI_CAM_INFO34);
    EXPECT_EQ(a.out1, 0x2A05F200u);
    EXPECT_EQ(a.out2, 1u);
    // Large readings pass through unscaled. The test fixes only that 5000 is still scaled and
    // 0x100000 is not, not where the change lies between them.
    z.fake.infoItems[34] = 0x100000;  // already in bytes per second
    EXPECT_EQ(z.Get(QVI_CAM_INFO34).out1, 0x100000u);
    z.File().bRealSize = 0;
    z.File().nSsdSpeed = 777;
    EXPECT_EQ(z.Get(QVI_CAM_INFO34).out1, 777u);
    InfoCamera p(20);
    EXPECT_EQ(p.Get(QVI_CAM_INFO34).result, QV_ERR_NOT_SUPPORTED);
}

TEST(InfoItems, PortItemsAndTheirFailures) {
    InfoCamera c(20);
    c.fake.infoItems[35] = 9;
    EXPECT_EQ(c.Get(QVI_CAM_INFO35).out1, 9u);
    // Without its entry in the fake, the item that just answered 9 must report not supported
    // rather than an old or zero value.
    c.fake.infoItems.erase(35);
    EXPECT_EQ(c.Get(QVI_CAM_INFO35).result, QV_ERR_NOT_SUPPORTED);
    InfoCamera old(20, 150, 0);
    EXPECT_EQ(old.Get(QVI_CAM_INFO27).result, QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(old.Get(QVI_CAM_INFO26).result, QV_ERR_NOT_SUPPORTED);
    InfoCamera early(20, 129);
    EXPECT_EQ(early.Get(QVI_CUR_CAL_EXISTS).out1, 0u);
}

TEST(InfoItems, WithoutFlashNoCommentAndNoBoards) {
    InfoCamera c(20);
    Guarded<256> comment;
    EXPECT_EQ(c.cam.GetInfo(QVI_COMMENT, comment.Out(), comment.Out() + 1), QV_ERR_NOT_SUPPORTED);
    Guarded<188> boards;
    uint32_t second = 0;
    EXPECT_EQ(c.cam.GetInfo(QVI_BOARD_LIST, boards.Out(), &second), QV_ERR_NONE);
    EXPECT_EQ(boards.bytes[0], 0u);
    EXPECT_EQ(boards.bytes[1], 0xEEu) << "a single 0 byte";
    EXPECT_EQ(c.Get(QVI_BOARD_COUNT).out1, 0u);
    // Writing the comment still sends the block.
    std::array<uint8_t, 256> block{};
    block[0] = 'x';
    EXPECT_EQ(c.Set(QVI_COMMENT, block.data()), QV_ERR_NONE);
    ASSERT_EQ(c.fake.commentWrites.size(), 1u);
    EXPECT_EQ(c.fake.commentWrites[0][0], 'x');
}

TEST(InfoItems, ABoardListIsBoundByTheBlock) {
    InfoCamera c(20);
    c.cam.m_Id.m_bHasFlash = 1;
    // The list's mark takes bytes 64 to 66 of the comment block, the count byte 67, and the
    // entries start at 68.
    std::memcpy(&c.fake.comment[64], "pCb", 3);
    c.fake.comment[67] = 255;  // a count the block has no room for
    // Each byte holds its own offset, so the copied list shows where it was taken from: first byte
    // 68, last byte 255.
    for (size_t i = 68; i < 256; ++i) c.fake.comment[i] = static_cast<uint8_t>(i);
    // From byte 68 to the end of the block there are 256 - 68 = 188 bytes, room for 47 entries of
    // 4 bytes, so the count of 255 is cut to 47.
    EXPECT_EQ(c.Get(QVI_BOARD_COUNT).out1, 47u);
    Guarded<188> boards;
    uint32_t second = 0;
    EXPECT_EQ(c.cam.GetInfo(QVI_BOARD_LIST, boards.Out(), &second), QV_ERR_NONE);
    EXPECT_EQ(boards.bytes[0], 68u);
    EXPECT_EQ(boards.bytes[187], 255u);
    EXPECT_TRUE(boards.GuardIntact());

    Guarded<256> comment;
    EXPECT_EQ(c.cam.GetInfo(QVI_COMMENT, comment.Out(), &second), QV_ERR_NONE);
    EXPECT_EQ(std::memcmp(comment.bytes.data(), c.fake.comment.data(), 256), 0);
    EXPECT_TRUE(comment.GuardIntact());
}

TEST(InfoItems, NamesStayInsideTheNameField) {
    InfoCamera player(20);
    player.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
    const std::string longName(300, 'n');
    // The raw player takes its name from the port's text item 50, here 300 characters and a
    // terminator, far more than the field holds.
    player.fake.infoTexts[50] = std::vector<uint8_t>(longName.begin(), longName.end());
    player.fake.infoTexts[50].push_back(0);
    Guarded<128> name;
    uint32_t second = 0;
    EXPECT_EQ(player.cam.GetInfo(QVI_CAMERA_NAME, name.Out(), &second), QV_ERR_NONE);
    // The string is built up to the first zero byte, so this also proves the terminator: 127
    // characters and a zero fill the 128 bytes exactly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.bytes.data())), std::string(127, 'n'));
    EXPECT_TRUE(name.GuardIntact());

    InfoCamera c(20);
    EXPECT_EQ(c.Set(QVI_CAMERA_NAME, longName.c_str()), QV_ERR_NONE);
    EXPECT_EQ(c.fake.writtenName, std::string(127, 'n')) << "cut to 127 and its terminator";
    // A short name after the long one must come back without any of the earlier characters behind
    // it.
    EXPECT_EQ(c.Set(QVI_CAMERA_NAME, "cam 7"), QV_ERR_NONE);
    Guarded<128> back;
    EXPECT_EQ(c.cam.GetInfo(QVI_CAMERA_NAME, back.Out(), &second), QV_ERR_NONE);
    EXPECT_STREQ(reinterpret_cast<const char*>(back.bytes.data()), "cam 7");
    EXPECT_TRUE(back.GuardIntact());
}

TEST(InfoItems, TheLensRecordAndRefusedWrites) {
    InfoCamera c(30);
    const _LENS_CFG in{.anReserved = {}, .nFNumberMin = 280, .nFNumberMax = 2262, .nFocalMin = 14, .nFocalMax = 140};
    EXPECT_EQ(c.Set(QVI_LENS_CONFIG, &in), QV_ERR_NONE);
    Guarded<sizeof(_LENS_CFG)> out;
    uint32_t second = 0;
    EXPECT_EQ(c.cam.GetInfo(QVI_LENS_CONFIG, out.Out(), &second), QV_ERR_NONE);
    _LENS_CFG read;
    std::memcpy(&read, out.bytes.data(), sizeof read);
    // The minimum went in as 280 and comes back as 282: the record is not kept word for word, so a
    // read must not be compared with the bytes written.
    EXPECT_EQ(read.nFNumberMin, 282u);
    EXPECT_EQ(read.nFocalMax, 140u);
    EXPECT_TRUE(out.GuardIntact());

    // Two zero words form a null address, which each of the three writable items must refuse.
    EXPECT_EQ(c.cam.SetInfo(QVI_LENS_CONFIG, 0, 0), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(c.cam.SetInfo(QVI_CAMERA_NAME, 0, 0), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(c.cam.SetInfo(QVI_COMMENT, 0, 0), QV_ERR_BAD_PARAMETER);
    // The address is valid here, so the refusal comes from the item being read-only, with a
    // different error code from the null cases.
    EXPECT_EQ(c.Set(QVI_MODEL, &in), QV_ERR_NOT_SUPPORTED);
}

}  // namespace
