// The camera object's merge of an extended-dynamic-range frame works in the
// read-outs' work buffers, which the read-outs use under the port lock: it
// takes the lock too. While another holder keeps the lock the merge writes
// nothing (neither the picture nor the work buffers); once the lock is free it
// merges; a lock kept for the whole wait leaves the first image as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "Pixform.h"
#include "driver/port_lock.h"
#include "imaging/readout/work_buffers.h"
#include "tests/support/camera_object_fixture.h"

namespace {

constexpr uint32_t kWidth = 32, kHeight = 16;
constexpr uint32_t kModel = 27;  // a colour camera of the newer families, 10-bit samples
// The two exposures: 600 in the long rows, 300 in the short ones. At ratio 2
// the sum 900 lies between knee and full: 600 w + 900 (1 - w) + 0.5 = 744
// (w = 133 / 256), 744 >> 3 = 93 at 8 bits per channel.
constexpr uint16_t kLong = 600, kShort = 300;
constexpr int kMerged = 744 >> 3;
constexpr int kResizeSlack = 2;  // the split's resize truncates
constexpr uint8_t kWorkFill = 0x5A, kOutFill = 0xEE;
constexpr uint32_t kFrameBytes = 2 * kWidth * kHeight;

class XdrMergeUnderThePortLock : public testing::Test {
protected:
    XdrMergeUnderThePortLock() : f_(kModel, kWidth, kHeight) {}

    void SetUp() override {
        COrvCamera& c = f_.cam;
        c.m_Id.m_nFirmware = 150;
        c.m_Id.m_bNewGen = 1;
        c.m_Id.m_nInterface = 1;
        c.m_Id.m_bColor = 1;
        f_.File().nBayerPattern = BAYER_RGGB;
        _CAMERA_SETTINGS& S = f_.Settings();
        S.nExpMode = kExpModeXdr;
        S.nPixDepth = 10;  // the sensor's, during the read
        S.nImgFormat = IMG_FMT_BGR24;
        S.nXdrRatio = 2;
        S.nCiMode = DEMOSAIC_BILINEAR;
        f_.Resolve();
        workBytes_ = WorkBufferBytes(c.View());
        ASSERT_TRUE(f_.AllocWork(workBytes_, kWorkFill));
        ASSERT_EQ(ImgOpen(&c.m_Imaging.m_hImg), 1);
        // One 10-bit mosaic carrying both exposures: row pairs 4k, 4k + 1
        // long, 4k + 2, 4k + 3 short.
        first_.resize(kWidth * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) first_[y * kWidth + x] = (y % 4) < 2 ? kLong : kShort;
        asRead_ = first_;
        second_.assign(kWidth * kHeight, 0);
        out_.assign(size_t{3} * kWidth * kHeight, kOutFill);
    }

    void Merge() {
        f_.cam.GenerateXEDRImage(reinterpret_cast<uint8_t*>(first_.data()), reinterpret_cast<uint8_t*>(second_.data()),
                                 kWidth, kHeight, kFrameBytes, out_.data(), 24);
    }

    // Nothing the merge writes was touched: the picture, the work buffers, the frame.
    void ExpectUntouched() {
        EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint8_t b) { return b == kOutFill; }))
            << "the picture was written";
        for (uint32_t i = 0; i < kWorkBuffers; ++i) {
            const uint8_t* work = f_.Work(i);
            EXPECT_TRUE(std::all_of(work, work + workBytes_, [](uint8_t b) { return b == kWorkFill; }))
                << "work buffer " << i << " was used";
        }
        EXPECT_EQ(first_, asRead_) << "the first image was changed";
    }

    void ExpectMergedPicture() {
        for (size_t i = 0; i < out_.size(); ++i) ASSERT_NEAR(out_[i], kMerged, kResizeSlack) << "byte " << i;
    }

    qvtest::CameraObjectFixture f_;
    uint64_t workBytes_ = 0;
    std::vector<uint16_t> first_, asRead_, second_;
    std::vector<uint8_t> out_;
};

TEST_F(XdrMergeUnderThePortLock, WaitsForTheHolderAndMergesOnceTheLockIsFree) {
    // The merge waits as long as a port transaction would.
    f_.fake.lockWaitCapMs = PortLock::kWaitMs;
    f_.fake.HoldLockElsewhere();
    auto merge = std::async(std::launch::async, [this] { Merge(); });
    // Unlocked, the merge of so small a frame is long done by then.
    ASSERT_EQ(merge.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the merge did not wait for the port lock";
    ExpectUntouched();
    f_.fake.ReleaseLockElsewhere();
    merge.get();
    ExpectMergedPicture();
    EXPECT_EQ(f_.fake.locks, f_.fake.unlocks);
    EXPECT_FALSE(f_.fake.Held());
}

TEST_F(XdrMergeUnderThePortLock, LockKeptForTheWholeWaitLeavesTheFirstImageAsRead) {
    f_.fake.HoldLockElsewhere();  // the fake's wait is cut short
    Merge();
    ExpectUntouched();
    f_.fake.ReleaseLockElsewhere();
    EXPECT_EQ(f_.fake.unheldUnlocks, 0) << "a lock that was not had was released";
}

}  // namespace
