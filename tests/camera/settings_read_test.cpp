// Settings read back on the fake port: from its parameter cache, from the
// oldest families' flash and from the configuration blocks of recorded segments.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;

// A P-group camera (model 18) of the new generation.
struct PCamera : CameraObjectFixture {
    // Firmware 150 lies above the range 120 to 128 in which the sync-in modes are swapped, so
    // tests of other settings are not affected by it.
    explicit PCamera(uint32_t firmware = 150) : CameraObjectFixture(18, 1280, 1024) {
        cam.m_Id.m_nFirmware = firmware;
        cam.m_Id.m_bNewGen = 1;
        // 100 MHz with a divider of 1 makes a step 10 ns, which the expected times in the tests
        // rely on.
        File().nClockHz = 100'000'000;
        File().nClockDivider = 1;
        // Comes after the identity and clock are set. A test that changes the identity later has
        // to call it again, as the old-generation case below does.
        Resolve();
    }
};

TEST(SettingsFromCamera, PGroupFirmware125SwapsSyncInModes) {
    struct Case {
        uint32_t firmware, camera, expected;
    };
    // The swap exchanges 1 with 2 and 3 with 4 and leaves 5 alone. Firmware 120 and 128 are the
    // ends of the range, both included; 119 and 129 pass the mode through unchanged.
    const Case cases[] = {{125, 1, 2}, {125, 2, 1}, {125, 3, 4}, {125, 4, 3}, {125, 5, 5},
                          {120, 1, 2}, {128, 3, 4}, {119, 1, 1}, {129, 3, 3}};
    for (const Case& k : cases) {
        PCamera c(k.firmware);
        c.fake.parameters[5] = k.camera;
        _CAMERA_SETTINGS r{};
        ASSERT_EQ(c.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
        EXPECT_EQ(r.nSyncInCfg, k.expected) << "firmware " << k.firmware << " mode " << k.camera;
    }
}

TEST(SettingsFromCamera, FramesAndRepairedValues) {
    PCamera c;
    c.Settings().nGain = 3;  // not answered: kept
    // Each pair is a parameter number and the raw value the fake camera answers. Most of them are
    // out of range on purpose: the frame count of 0xFFFFFFFF reads as 100. Parameter 95 packs two
    // values, where the upper half 2 comes back as the flip and the lower half 4 gives a rotation
    // of 0.
    c.fake.parameters = {{38, 0xFFFFFFFF}, {1, 200}, {17, 1000}, {2, 1},   {3, 10},
                         {54, 41},         {56, 51}, {120, 0},   {134, 0}, {95, 2u << 16 | 4}};
    _CAMERA_SETTINGS r{};
    ASSERT_EQ(c.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nFrames, 100u);
    EXPECT_EQ(r.nGain, 3u);
    EXPECT_EQ(r.nExposureSteps, 200u);
    // 200 steps of 10 ns; the period below follows in the same way, 1000 steps giving 10000 ns.
    EXPECT_EQ(r.nExposureNs, 2000u);
    EXPECT_EQ(r.nPeriodSteps, 1000u);
    EXPECT_EQ(r.nPeriodNs, 10000u);
    EXPECT_EQ(r.nPixDepth, 10u);
    EXPECT_EQ(r.nPixDepthCopy, 10u);
    EXPECT_EQ(r.nDynamicNr, 0u) << "above 40 reads 0";
    EXPECT_EQ(r.nBrightness, 25u) << "above 50 reads 25";
    EXPECT_EQ(r.nJpegQual, 90u);
    EXPECT_EQ(r.nSyncInDiv, 1u);
    EXPECT_EQ(r.nRotAngle, 0u);
    EXPECT_EQ(r.nFlip, 2u);
    EXPECT_EQ(r.nImgZoom, 100u);
    EXPECT_EQ(r.nValidated, SETTINGS_VALIDATED);
    // Old-generation P cameras count the first frame from two frames on.
    PCamera old;
    old.cam.m_Id.m_bNewGen = 0;
    old.Resolve();
    old.fake.parameters = {{38, 10}, {42, 9}};
    ASSERT_EQ(old.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
    // The modulus is one more than the 10 frames set, so 9 + 2 = 11 wraps around to 0.
    EXPECT_EQ(r.nFirstFrameIdx, 0u) << "(9 + 2) mod 11";
    EXPECT_EQ(old.File().nTriggerPos, 0);
}

TEST(SettingsFromCamera, WhileRecordingTheLastRecordCacheIsPrimedUnderThePortLock) {
    PCamera c;
    // The recording state sits in the upper half of the status word. State 3 causes the write
    // checked below, while state 1 in the last part causes none.
    c.fake.statusWord = 3u << 16;
    _CAMERA_SETTINGS r{};
    ASSERT_EQ(c.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
    ASSERT_EQ(c.fake.dataWrites.size(), 1u);
    ASSERT_EQ(c.fake.dataWrites[0].bytes.size(), 1024u);
    EXPECT_EQ(LoadLE32(c.fake.dataWrites[0].bytes.data()), 0xFFFFFFFFu);
    EXPECT_EQ(c.fake.locks, 1);
    EXPECT_EQ(c.fake.unlocks, 1);
    EXPECT_EQ(c.fake.unheldUnlocks, 0);

    // Another thread holds the port: the cache is left alone.
    PCamera busy;
    busy.fake.statusWord = 4u << 16;
    // The priming is optional: with the port taken, the read still succeeds and skips the write
    // instead of waiting for the lock.
    busy.fake.HoldLockElsewhere();
    ASSERT_EQ(busy.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
    EXPECT_TRUE(busy.fake.dataWrites.empty());
    busy.fake.ReleaseLockElsewhere();

    PCamera idle;
    idle.fake.statusWord = 1u << 16;
    ASSERT_EQ(idle.cam.GetSettingsFromCamera(&r), QV_ERR_NONE);
    EXPECT_TRUE(idle.fake.dataWrites.empty());
}

// ---- The oldest families' flash -------------------------------------------------

struct OldCamera : CameraObjectFixture {
    // The flash flag is set after the base has been built, so Resolve has to run again before the
    // camera is used.
    OldCamera() : CameraObjectFixture(2, 640, 480) {
        cam.m_Id.m_bHasFlash = 1;
        Resolve();
    }
};

TEST(SettingsFromFlash, TheFirstRecordsSettingsReadFromByte8208) {
    OldCamera c;
    // A record follows its 16-byte header, so it starts at 8192 + 16 = 8208. The first 512-byte
    // block holds 496 of its bytes, which puts record offset 600 at 8704 + 104 and makes the read
    // cross a block border.
    c.fake.flash.PutHeader(8192, 2, 3, 1024, 0);
    StoreLE32(&c.fake.flash.image[8208 + 4], 1234);   // record offset 4
    StoreLE32(&c.fake.flash.image[8704 + 104], 777);  // record offset 600, in the second block
    StoreLE32(&c.fake.flash.image[8208 + 452], 321);  // frames
    _CAMERA_SETTINGS r{};
    ASSERT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nExposureSteps, 1234u);
    EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(&r) + 600), 777u);
    EXPECT_EQ(r.nFrames, 321u);
    // The image holds 0 for the quality and the zoom, which the read replaces with 90 and 100, as
    // it does for values from the parameter cache.
    EXPECT_EQ(r.nJpegQual, 90u);
    EXPECT_EQ(r.nImgZoom, 100u);
    EXPECT_EQ(c.Settings().nFrames, 321u) << "the current settings take the frames";
    EXPECT_EQ(c.fake.flash.closes, 1);
    EXPECT_EQ(c.fake.locks, c.fake.unlocks);
}

TEST(SettingsFromFlash, ASettingsRecordAfterTheCalibrationImage) {
    OldCamera c;
    c.fake.flash.PutHeader(8192, 1, 2, 600, 0);
    // The next header is found by the block count of the first: 8192 + 2 x 512 = 9216. A settings
    // record is type 2, so the type 1 record before it is skipped.
    c.fake.flash.PutHeader(9216, 2, 3, 1024, 0);
    StoreLE32(&c.fake.flash.image[9216 + 16 + 4], 99);
    _CAMERA_SETTINGS r{};
    ASSERT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nExposureSteps, 99u);
}

TEST(SettingsFromFlash, DirectoriesThatCannotBeFollowed) {
    struct Case {
        const char* what;
        uint32_t type, blocks;
    };
    // A flash of unknown size counts as 64 MB: 0x100000 blocks (512 MB) leave it.
    const Case cases[] = {{"type 9 first", 9, 3},
                          {"a block count of 0", 1, 0},
                          {"a record past the flash", 1, 0x100000},
                          {"a settings record past the flash", 2, 0x100000}};
    for (const Case& k : cases) {
        OldCamera c;
        c.fake.flash.PutHeader(8192, k.type, k.blocks, 100, 0);
        _CAMERA_SETTINGS r{};
        EXPECT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_BAD_STORED_DATA) << k.what;
        // The error paths must also close the flash once and give the port back, or the next
        // access would find it held.
        EXPECT_EQ(c.fake.flash.closes, 1) << k.what;
        EXPECT_FALSE(c.fake.Held()) << k.what;
    }
}

TEST(SettingsFromFlash, AShortRecordReadsOnlyWhatItHolds) {
    OldCamera c;
    c.fake.flash.PutHeader(8192, 2, 1, 100, 0);
    // Fills the rest of the block, well past the record's 100 bytes, so a read that ignored the
    // length would put 0x11 at byte 100. The 0xAB pattern in the result shows which bytes were
    // left alone.
    std::memset(&c.fake.flash.image[8208], 0x11, 496);
    _CAMERA_SETTINGS r;
    std::memset(&r, 0xAB, sizeof r);
    ASSERT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_NONE);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[99], 0x11);
    EXPECT_EQ(bytes[100], 0xAB);
    EXPECT_EQ(bytes[600], 0xAB);
}

// A text-protocol camera's port builds the record from the camera's answers: a
// build that failed leaves a partly filled record, which is a port failure and
// does not become the current settings.
TEST(SettingsFromFlash, ATextCamerasFailedReadIsAPortFailure) {
    CameraObjectFixture c(12, 1504, 1128);
    c.cam.m_Id.m_bHasFlash = 1;
    c.Resolve();
    // The current settings and the caller's record start with different frame counts, so taking
    // over the failed record would change 55 to something else.
    c.Settings().nFrames = 55;
    c.fake.failing.insert("PoReadFlashMemoryBlocks");
    _CAMERA_SETTINGS r{};
    r.nFrames = 77;
    EXPECT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_PORT);
    EXPECT_EQ(c.Settings().nFrames, 55u);
    EXPECT_EQ(c.fake.locks, c.fake.unlocks);
    EXPECT_FALSE(c.fake.Held());
}

TEST(SettingsFromFlash, NoFlashAndAFlashThatDoesNotOpen) {
    CameraObjectFixture none(2, 640, 480);
    _CAMERA_SETTINGS r{};
    EXPECT_EQ(none.cam.ReadSettingsFromFlash(&r), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(none.fake.calls.empty());
    OldCamera c;
    // The open is tried five times before the read gives up with a port error, and the port must
    // be free afterwards.
    c.fake.flash.failedOpens = 5;
    EXPECT_EQ(c.cam.ReadSettingsFromFlash(&r), QV_ERR_PORT);
    EXPECT_EQ(c.fake.flash.openModes.size(), 5u);
    EXPECT_FALSE(c.fake.Held());
}

// ---- Recorded segments ----------------------------------------------------------------

std::array<uint8_t, 1024> Segment(uint32_t firstFrame, uint32_t frames, size_t blockAt = 32) {
    std::array<uint8_t, 1024> e{};
    // The entry's own word at byte 8 holds the first frame. The block carries a second one at
    // +172, set to 999 here so that a test can tell which of the two was used.
    StoreLE32(&e[8], firstFrame);
    std::memcpy(&e[blockAt], "GFCJ9010", 8);
    StoreLE32(&e[blockAt + 116], frames);
    StoreLE32(&e[blockAt + 172], 999);
    return e;
}

TEST(SettingsArray, NoSegmentGivesCountZero) {
    PCamera c;
    std::array<_CAMERA_SETTINGS, 4> a{};
    // The count goes in as the room in the array and comes back as the number of records filled.
    uint32_t n = 4;
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(a.data(), &n), QV_ERR_NONE);
    EXPECT_EQ(n, 0u);
    c.fake.failing.insert("PoReadRecordedSegments");
    c.fake.segments = {Segment(1, 10)};
    n = 4;
    // A failed segment read is not reported as an error; the caller sees success with a count of
    // 0.
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(a.data(), &n), QV_ERR_NONE);
    EXPECT_EQ(n, 0u);
}

TEST(SettingsArray, EachSegmentsBlockBecomesARecord) {
    PCamera c;
    c.fake.segments = {Segment(7, 50), Segment(3, 60, 64)};
    std::array<_CAMERA_SETTINGS, 2> a{};
    uint32_t n = 2;
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(a.data(), &n), QV_ERR_NONE);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(a[0].nFirstFrameIdx, 7u) << "entry word 2 for a block at 32";
    EXPECT_EQ(a[0].nFrames, 50u);
    EXPECT_EQ(a[1].nFirstFrameIdx, 999u) << "found further on, the block's own word";
    EXPECT_EQ(a[1].nFrames, 60u);
    EXPECT_EQ(a[1].nRecSource, 0u);

    // One entry without a block discards the whole answer: the count is 0 although the two entries
    // before it are valid.
    c.fake.segments.push_back({});  // an entry without a block
    n = 3;
    std::array<_CAMERA_SETTINGS, 3> b{};
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(b.data(), &n), QV_ERR_NONE);
    EXPECT_EQ(n, 0u);
}

TEST(SettingsArray, TheCountIsCappedAtTheArrayAnd64) {
    PCamera c;
    for (uint32_t i = 0; i < 70; ++i) c.fake.segments.push_back(Segment(i, 10));
    std::vector<_CAMERA_SETTINGS> a(3);
    _CAMERA_SETTINGS guard{};
    guard.nFrames = 4242;
    // The guard sits directly behind the three records passed to the call, so a fourth record
    // written would overwrite its 4242.
    a.push_back(guard);
    uint32_t n = 3;
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(a.data(), &n), QV_ERR_NONE);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(a[3].nFrames, 4242u) << "nothing past the caller's array";

    std::vector<_CAMERA_SETTINGS> big(100);
    n = 100;
    ASSERT_EQ(c.cam.GetSettingsArrayFromCamera(big.data(), &n), QV_ERR_NONE);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(c.fake.segmentRequests, (std::vector<uint32_t>{3, 64})) << "the camera is asked for what fits";
    EXPECT_EQ(big[63].nFirstFrameIdx, 63u);
    // Of the 100 records passed, those from index 64 on stay as they were, although the camera has
    // 70 segments.
    EXPECT_EQ(big[64].nFrames, 0u);
}

TEST(Settings, TheSourceFollowsTheFamily) {
    OldCamera old;
    old.Settings().nFrames = 17;
    _CAMERA_SETTINGS r{};
    ASSERT_EQ(old.cam.GetSettings(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nFrames, 17u) << "the oldest families answer their current settings";
    EXPECT_TRUE(old.fake.calls.empty());

    PCamera p;
    p.fake.parameters[38] = 0;
    ASSERT_EQ(p.cam.GetSettings(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nFrames, 100u);

    CameraObjectFixture pcx(46, 1920, 1080);
    pcx.fake.readData.assign(1024, 0);
    // Byte 452 is the frame count, the same record offset as in the flash test. Model 46 answers
    // from the data read through the port, which takes the lock once.
    StoreLE32(&pcx.fake.readData[452], 88);
    ASSERT_EQ(pcx.cam.GetSettings(&r), QV_ERR_NONE);
    EXPECT_EQ(r.nFrames, 88u);
    EXPECT_EQ(pcx.fake.locks, 1);
}

}  // namespace
