// The merge as camera control asks for it, over a camera view and the work
// buffers: exposure mode 2 at depth 24 writes the merged picture only; a
// frame the camera merged, work buffers too small for the frame and a colour
// split without its scratch leave the first image as read.
#include <gtest/gtest.h>

#include <vector>

#include "Pixform.h"
#include "imaging/xdr/xdr_generate.h"
#include "tests/camera/camera_fixture.h"
#include "tests/driver/failing_allocation.h"

namespace {

constexpr uint32_t kW = 16, kH = 8;
constexpr uint16_t kLong = 600, kShort = 300;
constexpr int kMerged = 744 >> 3;  // 600 and 300 at ratio 2, at 8 bits per channel
constexpr int kResizeSlack = 2;    // the split's resize truncates

class XdrGenerate : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ImgOpen(&image_), 1);
        camera_.id.modelCode = 27;
        camera_.id.newGen = 1;
        camera_.id.firmware = 150;
        camera_.id.color = 1;
        camera_.id.interfaceType = 1;
        _CAMERA_SETTINGS& S = camera_.file.Settings;
        S.nRoiWidth = kW;
        S.nRoiHeight = kH;
        S.nExpMode = kExpModeXdr;
        S.nPixDepth = 10;  // the sensor's, during the read
        S.nXdrRatio = 2;
        S.nCiMode = DEMOSAIC_BILINEAR;
        camera_.file.nBayerPattern = BAYER_RGGB;
        for (auto& buffer : buffers_) buffer.assign(6 * kW * kH, 0);
        // The frame as read: 10-bit samples, row pairs 4k, 4k + 1 long, 4k + 2, 4k + 3 short.
        first_.assign(2 * kW * kH, 0);
        auto* samples = reinterpret_cast<uint16_t*>(first_.data());
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) samples[y * kW + x] = y % 4 < 2 ? kLong : kShort;
        out_.assign(3 * kW * kH, 0xEE);
    }
    void TearDown() override { ImgClose(image_); }

    XdrWork Work() {
        XdrWork work;
        work.image = image_;
        for (int i = 0; i < 3; ++i) work.buffers[i] = buffers_[i];
        return work;
    }
    void Generate(const XdrWork& work, uint32_t depth = 24) {
        GenerateXdrImage(camera_.View(), work, first_.data(), nullptr, kW, kH, 2 * kW * kH, out_.data(), depth);
    }

    HIMG image_ = nullptr;
    qvtest::CameraFixture camera_;
    std::vector<uint8_t> buffers_[3];
    std::vector<uint8_t> first_, out_;
};

TEST_F(XdrGenerate, SingleFrameAtDepth24FillsThreeBytesPerPixel) {
    Generate(Work());
    for (size_t i = 0; i < out_.size(); ++i) ASSERT_NEAR(out_[i], kMerged, kResizeSlack) << "byte " << i;
}

TEST_F(XdrGenerate, FrameLeftAsReadWhenThereIsNothingToMergeWith) {
    const std::vector<uint8_t> asRead = first_;
    const std::vector<uint8_t> untouched = out_;
    {
        // The camera merged the frame itself.
        camera_.file.bFwPipe12 = 1;
        camera_.file.Settings.nPipeFlags = kPipe12BitFlag;
        Generate(Work());
        EXPECT_EQ(first_, asRead);
        EXPECT_EQ(out_, untouched);
        camera_.file.bFwPipe12 = 0;
        camera_.file.Settings.nPipeFlags = 0;
    }
    {
        // Work buffers that cannot take the frame's demosaiced pixels.
        XdrWork small = Work();
        small.buffers[2] = small.buffers[2].first(6 * kW * kH - 1);
        Generate(small);
        EXPECT_EQ(first_, asRead);
        EXPECT_EQ(out_, untouched);
    }
    {
        // The colour split's scratch cannot be had.
        const qvtest::FailingAllocation failing(0);
        Generate(Work());
        EXPECT_TRUE(failing.Failed());
        EXPECT_EQ(first_, asRead);
        EXPECT_EQ(out_, untouched);
    }
    // With its scratch it merges.
    Generate(Work());
    EXPECT_NE(out_, untouched);
}

}  // namespace
