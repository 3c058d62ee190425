// The J-family read-out end to end through the camera object's CameraReadData,
// on a fake port: the port lock on every path, the result of a failed port
// read, the checks before the transfer, the frame header, undecoded delivery,
// the decoding of every frame form, and the JPEG frames. Frames the camera
// processed go on to their own stage (j_processed_stage_test.cpp covers it):
// here they are read into buffers of the caller's image size and checked
// against what the decoding left. The decoding tests of the host pipeline's
// frames read what the decoding left in the work buffers: they zoom the
// region, which the host pipeline refuses before any of its stages touches the
// samples (it builds frames unzoomed).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "imaging/colour/chroma_conversion.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_context.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/jpeg_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CameraObjectFixture;
using qvtest::FakePort;

constexpr uint8_t kEarlierFrame = 0xAB;  // what the work buffers hold before a read
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kWorkBytes = 1 << 21;
constexpr size_t kCanaryBytes = 64;
constexpr int32_t kUndecoded = 1;

// A model 11 camera (packed 10-bit frames, no dark columns) with a 64 x 32 region:
// 2048 samples, 2560 bytes, a transfer of 4096 bytes into work buffer 1.
struct J5Camera : CameraObjectFixture {
    J5Camera() : CameraObjectFixture(11, 64, 32) {
        Settings().nImgFormat = IMG_FMT_MONO16;
        Settings().nPixDepth = 10;
        AllocWork(kWorkBytes, kEarlierFrame);
    }
};
constexpr uint32_t kJ5Samples = 64 * 32, kJ5Bytes = kJ5Samples * 5 / 4, kJ5Transfer = 4096;

// A region zoomed to half: the caller's image is a quarter of the frame the
// host pipeline builds, so the pipeline refuses the read before its first
// stage, and work buffer 0 keeps the decoded samples.
void StopAtTheHostPipeline(CameraObjectFixture& c) { c.Settings().nImgZoom = 50; }
constexpr QV_ERROR kStoppedAtTheHostPipeline = QV_ERR_BUFFER_TOO_SMALL;

std::vector<uint16_t> Words(const uint8_t* p, size_t count) {
    std::vector<uint16_t> w(count);
    for (size_t i = 0; i < count; ++i) w[i] = LoadLE16(p + 2 * i);
    return w;
}

// The caller's image as the application sizes it, a canary behind it.
Bytes CallerBuffer(CameraObjectFixture& c) { return Bytes(CallerImageBytes(c.Settings()) + kCanaryBytes, kUntouched); }
bool CanaryIntact(const Bytes& out, size_t imageBytes) {
    for (size_t i = imageBytes; i < out.size(); ++i)
        if (out[i] != kUntouched) return false;
    return true;
}
// A finished image of these models has its last two rows replaced by the two
// before them (the camera leaves them unreliable).
Bytes WithLastPairRepeated(Bytes image, size_t rowBytes) {
    const size_t rows = image.size() / rowBytes;
    std::memcpy(&image[(rows - 2) * rowBytes], &image[(rows - 4) * rowBytes], 2 * rowBytes);
    return image;
}
Bytes Head(const Bytes& out, size_t bytes) { return Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(bytes)); }

void ExpectLockBalanced(const FakePort& port, const char* what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// ---- The port lock and the port's results.

struct PathCase {
    const char* what;
    std::function<void(CameraObjectFixture&)> setup;
    int32_t flags;
    QV_ERROR result;
    size_t portReads;
};

const PathCase kPaths[] = {
    {"a decoded frame finished by the host pipeline",
     [](CameraObjectFixture& c) { c.fake.QueueImage({.bytes = Bytes(kJ5Bytes, 1)}); }, 0, QV_ERR_NONE, 1},
    {"a decoded frame reaches the host pipeline, which refuses a zoomed region",
     [](CameraObjectFixture& c) {
         StopAtTheHostPipeline(c);
         c.fake.QueueImage({.bytes = Bytes(kJ5Bytes, 1)});
     },
     0, kStoppedAtTheHostPipeline, 1},
    {"the port times out", [](CameraObjectFixture& c) { c.fake.QueueImage({.result = 3}); }, 0, QV_ERR_TIMEOUT, 1},
    {"the port fails", [](CameraObjectFixture& c) { c.fake.QueueImage({.result = 1}); }, 0, QV_ERR_PORT, 1},
    {"the port fails otherwise", [](CameraObjectFixture& c) { c.fake.QueueImage({.result = 2}); }, 0, QV_ERR_PORT, 1},
    {"a transfer to the video output",
     [](CameraObjectFixture& c) {
         c.cam.m_Id.m_nHwRevision = 7;
         c.Settings().nHdmiMode = 2;
         c.fake.QueueImage({});
     },
     0, QV_ERR_NONE, 1},
    {"an undecoded frame", [](CameraObjectFixture& c) { c.fake.QueueImage({.bytes = Bytes(kJ5Bytes, 1)}); }, kUndecoded,
     QV_ERR_NONE, 1},
    {"a header-only read of the raw-file player",
     [](CameraObjectFixture& c) {
         c.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
         c.cam.m_Params.m_bRawReadTimestamps = 1;
         c.fake.QueueImage({});
     },
     0, QV_ERR_NONE, 1},
    {"a region beyond the camera's maximum", [](CameraObjectFixture& c) { c.File().nMaxWidth = 63; }, 0, QV_ERR_FAILED,
     0},
    {"a stored region beyond the camera's maximum",
     [](CameraObjectFixture& c) {
         c.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
         c.File().nMaxHeight = 31;
     },
     0, QV_ERR_BAD_STORED_DATA, 0},
    {"a region of no rows", [](CameraObjectFixture& c) { c.Settings().nRoiHeight = 0; }, 0, QV_ERR_FAILED, 0},
    {"a transfer larger than its work buffer", [](CameraObjectFixture& c) { c.AllocWork(kJ5Transfer - 1); }, 0,
     QV_ERR_FAILED, 0},
    {"a stored frame larger than the work buffers",
     [](CameraObjectFixture& c) {
         c.cam.m_Id.m_nInterface = kInterfaceFlashPlayer;
         c.AllocWork(kJ5Transfer - 1);
     },
     0, QV_ERR_BAD_STORED_DATA, 0},
    {"unpacked samples larger than the first work buffer",
     [](CameraObjectFixture& c) { c.cam.m_Cal.m_apWorkBuf[0].Allocate(kJ5Transfer / 5 * 8 - 1); }, 0, QV_ERR_FAILED, 0},
};

TEST(ReadOutJ, EveryPathReleasesTheLockItTook) {
    for (const PathCase& p : kPaths) {
        J5Camera camera;
        p.setup(camera);
        Bytes out(kJ5Transfer + 64, kUntouched);
        EXPECT_EQ(camera.Read(out.data(), 0, p.flags), p.result) << p.what;
        EXPECT_EQ(camera.fake.reads.size(), p.portReads) << p.what;
        EXPECT_EQ(camera.fake.locks, 1) << p.what;
        ExpectLockBalanced(camera.fake, p.what);
        if (p.result != QV_ERR_NONE) {
            for (uint8_t b : out) ASSERT_EQ(b, kUntouched) << p.what << ": the caller's buffer was written";
        }
    }
}

TEST(ReadOutJ, ALockThatIsNotHadFailsTheReadWithoutTouchingThePort) {
    struct Case {
        const char* what;
        std::function<void(FakePort&)> setup;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"another holder keeps the lock past the wait", [](FakePort& p) { p.HoldLockElsewhere(); }, QV_ERR_TIMEOUT},
        {"the plug-in reports a time-out", [](FakePort& p) { p.lockScript = FakePort::LockScript::TimeOut; },
         QV_ERR_TIMEOUT},
        {"the plug-in cannot take the lock", [](FakePort& p) { p.lockScript = FakePort::LockScript::Fail; },
         QV_ERR_PORT},
    };
    for (const Case& c : cases) {
        J5Camera camera;
        c.setup(camera.fake);
        camera.fake.QueueImage({.bytes = Bytes(kJ5Bytes, 1)});
        Bytes out(kJ5Transfer, kUntouched);
        EXPECT_EQ(camera.Read(out.data()), c.result) << c.what;
        EXPECT_TRUE(camera.fake.reads.empty()) << c.what;
        EXPECT_EQ(camera.fake.unlocks + camera.fake.unheldUnlocks, 0) << c.what << ": released a lock it did not take";
        for (uint8_t b : out) ASSERT_EQ(b, kUntouched) << c.what;
    }
}

TEST(ReadOutJ, ThePortReadAsksForTheAlignedFrame) {
    J5Camera camera;
    camera.cam.m_Id.m_nHwRevision = 7;
    camera.Settings().nHdmiMode = 2;
    camera.fake.QueueImage({});
    Bytes out(kJ5Transfer);
    // Modes 1 + 1 and HDMI mode 2 make 6: the frame goes to the video output
    // and nothing is delivered.
    EXPECT_EQ(camera.Read(out.data(), 0x1'0000'2000, kReadOutSecondRawMode, 1, 1, 1000), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    const FakePort::ImageRead& r = camera.fake.reads.front();
    EXPECT_EQ(r.addressLow, 0x2000u);
    EXPECT_EQ(r.addressHigh, 1u);
    EXPECT_EQ(r.third, 0u);
    EXPECT_EQ(r.size, kJ5Transfer);
    EXPECT_EQ(r.mode, 0x4000'0006);
    EXPECT_EQ(r.timeout, 1000u);
}

// ---- Transfers and undecoded delivery.

TEST(ReadOutJ, AnUndecodedFrameIsTheAlignedTransferAsItCame) {
    struct Case {
        const char* what;
        uint32_t interfaceType;
    };
    const Case cases[] = {{"a live camera", kInterfaceEthernet}, {"the raw-file player", kInterfaceRawPlayer}};
    for (const Case& c : cases) {
        J5Camera camera;
        camera.cam.m_Id.m_nInterface = c.interfaceType;
        camera.cam.m_Id.m_nMemConfig = 1;  // 4096-byte pages on the player too
        Bytes frame(kJ5Transfer);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + 1);
        camera.fake.QueueImage({.bytes = frame});
        Bytes out(kJ5Transfer + 64, kUntouched);
        EXPECT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + kJ5Transfer), frame) << c.what;
        for (size_t i = kJ5Transfer; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << c.what;
        EXPECT_EQ(camera.cam.m_Stats.nBytes, kJ5Transfer) << c.what;
    }
}

// The Z group's cameras before the new generation record 8-bit samples of
// whole sensor rows: played back, such a frame reads undecoded (a download or
// a copy of the recording) but builds no image, and the port is not asked.
TEST(ReadOutJ, AnOldGenerationZFramePlayedBackBuildsNoImage) {
    for (const uint32_t interfaceType : {kInterfaceRawPlayer, kInterfaceFlashPlayer}) {
        CameraObjectFixture camera(31, 64, 32);
        camera.cam.m_Id.m_bNewGen = 0;
        camera.cam.m_Id.m_nInterface = interfaceType;
        camera.Resolve();
        ASSERT_TRUE(camera.AllocWork(kWorkBytes, kEarlierFrame));
        Bytes out = CallerBuffer(camera);
        const Bytes before = out;
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_NOT_SUPPORTED) << interfaceType;
        EXPECT_EQ(out, before) << interfaceType;
        EXPECT_TRUE(camera.fake.reads.empty()) << interfaceType;
        ExpectLockBalanced(camera.fake, "old-generation Z frame");
    }
    CameraObjectFixture camera(31, 64, 32);
    camera.cam.m_Id.m_bNewGen = 0;
    camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
    camera.Resolve();
    ASSERT_TRUE(camera.AllocWork(kWorkBytes, kEarlierFrame));
    camera.fake.QueueImage({.bytes = Bytes(4096, 7)});
    Bytes out(1 << 16, kUntouched);
    EXPECT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE);
    EXPECT_EQ(camera.fake.reads.size(), 1u);
    // And a frame of the new generation's Z camera builds its image.
    CameraObjectFixture newGen(31, 64, 32);
    newGen.cam.m_Id.m_bNewGen = 1;
    newGen.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
    newGen.Resolve();
    ASSERT_TRUE(newGen.AllocWork(kWorkBytes, kEarlierFrame));
    newGen.fake.QueueImage({.bytes = Bytes(4096, 7)});
    Bytes image = CallerBuffer(newGen);
    EXPECT_NE(newGen.Read(image.data()), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(newGen.fake.reads.size(), 1u);
}

TEST(ReadOutJ, TheFlashFilePlayerProcessesAnUndecodedFrame) {
    // A uniform frame goes through the host pipeline unchanged and comes back
    // packed as it was stored: 5 bytes for 4 samples, nothing behind them.
    J5Camera camera;
    camera.cam.m_Id.m_nInterface = kInterfaceFlashPlayer;
    const Bytes packed = qvtest::PackSamples(std::vector<uint16_t>(kJ5Samples, 555), 10);
    camera.fake.QueueImage({.bytes = packed});
    Bytes out(kJ5Transfer, kUntouched);
    EXPECT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + kJ5Bytes), packed);
    for (size_t i = kJ5Bytes; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << "byte " << i;
}

TEST(ReadOutJ, AShortTransferIsZeroFilledBeforeAnythingUsesIt) {
    // The port delivers and reports 1000 bytes of a 4096-byte transfer; the
    // work buffer held an earlier frame.
    constexpr uint32_t kDelivered = 1000;
    const Bytes frame = qvtest::PackSamples(qvtest::RandomSamples(kJ5Transfer * 4 / 5, 10, 3), 10);
    {
        J5Camera camera;
        camera.fake.QueueImage({.bytes = Bytes(frame.begin(), frame.begin() + kDelivered)});
        Bytes out(kJ5Transfer, kUntouched);
        EXPECT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + kDelivered), Bytes(frame.begin(), frame.begin() + kDelivered));
        for (size_t i = kDelivered; i < kJ5Transfer; ++i) ASSERT_EQ(out[i], 0) << "byte " << i << " of the transfer";
    }
    {
        J5Camera camera;
        StopAtTheHostPipeline(camera);
        camera.fake.QueueImage({.bytes = Bytes(frame.begin(), frame.begin() + kDelivered)});
        Bytes out(kJ5Transfer);
        EXPECT_EQ(camera.Read(out.data()), kStoppedAtTheHostPipeline);
        // 200 whole groups arrived: 800 samples; every later sample is 0.
        const auto samples = Words(camera.Work(0), kJ5Transfer / 5 * 4);
        for (size_t i = kDelivered / 5 * 4; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
    }
}

// ---- The frame header.

TEST(ReadOutJ, HeaderWordsOfTheFrame) {
    struct Case {
        const char* what;
        uint32_t interfaceType, irig, markerCfg, hwVersion, jpeg;
        uint32_t word4;
        bool kept;
        uint32_t aeSteps, timeValid, marker;
    };
    const Case cases[] = {
        {"IRIG on a live camera keeps the header", kInterfaceEthernet, 1, 0, 0, 0, 0x0000'1234, true, 0x1234, 1, 0},
        {"without IRIG the header is cleared", kInterfaceEthernet, 0, 0, 0, 0, 0x0000'1234, false, 0x1234, 0, 0},
        {"bit 30: the time block is not valid", kInterfaceEthernet, 1, 0, 0, 0, 0x4000'0010, true, 0x10, 0, 0},
        {"the player keeps the header", kInterfaceRawPlayer, 0, 0, 0, 0, 0x0300'0000, true, 0x0300'0000, 1, 0},
        {"exposure steps are the low 26 bits", kInterfaceEthernet, 1, 0, 0, 0, 0x3FFF'FFFF, true, 0x03FF'FFFF, 1, 0},
        {"the marker bit with the marker on", kInterfaceEthernet, 1, 1, 128, 0, 0x8000'0000, true, 0, 1, 1},
        {"no marker before hardware version 128", kInterfaceEthernet, 1, 1, 127, 0, 0x8000'0000, true, 0, 1, 0},
        {"no marker with the marker off", kInterfaceEthernet, 1, 0, 200, 0, 0x8000'0000, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        J5Camera camera;
        camera.cam.m_Id.m_nInterface = c.interfaceType;
        camera.cam.m_Id.m_nMemConfig = 1;
        camera.cam.m_Id.m_nHwVersion = c.hwVersion;
        camera.Settings().bIrig = c.irig;
        camera.Settings().nMarkerCfg = c.markerCfg;
        Bytes frame(kJ5Bytes);
        for (size_t i = 0; i < kFrameHeaderBytes; ++i) frame[i] = static_cast<uint8_t>(i + 1);
        StoreLE32(&frame[16], c.word4);
        camera.fake.QueueImage({.bytes = frame});
        camera.cam.m_LastFrame.m_abFrameHeader[0] = 0x77;
        Bytes out(kJ5Transfer);
        camera.Read(out.data());
        const LastFrame& last = camera.cam.m_LastFrame;
        if (c.kept)
            EXPECT_EQ(Bytes(last.m_abFrameHeader, last.m_abFrameHeader + kFrameHeaderBytes),
                      Bytes(frame.begin(), frame.begin() + kFrameHeaderBytes))
                << c.what;
        else
            EXPECT_EQ(Bytes(last.m_abFrameHeader, last.m_abFrameHeader + kFrameHeaderBytes),
                      Bytes(kFrameHeaderBytes, 0))
                << c.what;
        EXPECT_EQ(last.m_nFrameAeSteps, c.aeSteps) << c.what;
        EXPECT_EQ(last.m_bFrameTimeValid, c.timeValid) << c.what;
        EXPECT_EQ(last.m_nFrameMarker, c.marker) << c.what;
    }
}

// ---- Decoding.

TEST(ReadOutJ, PackedFramesAreUnpackedIntoTheFirstWorkBuffer) {
    struct Case {
        const char* what;
        uint32_t model, firmware, depth, bits;
    };
    const Case cases[] = {
        {"10-bit samples of a J5", 11, 0, 10, 10},
        // Before firmware 67 the J3 class sends frames as deep as the pixel depth.
        {"9-bit samples of the J3 class", 9, 60, 9, 9},
    };
    for (const Case& c : cases) {
        CameraObjectFixture camera(c.model, 64, 32);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        camera.Resolve();
        camera.Settings().nImgFormat = IMG_FMT_MONO16;
        camera.Settings().nPixDepth = c.depth;
        StopAtTheHostPipeline(camera);
        camera.AllocWork(kWorkBytes, kEarlierFrame);
        const auto samples = qvtest::RandomSamples(kJ5Samples, static_cast<int>(c.bits), c.model);
        camera.fake.QueueImage({.bytes = qvtest::PackSamples(samples, static_cast<int>(c.bits))});
        Bytes out(64);
        EXPECT_EQ(camera.Read(out.data()), kStoppedAtTheHostPipeline) << c.what;
        EXPECT_EQ(Words(camera.Work(0), kJ5Samples), samples) << c.what;
    }
}

TEST(ReadOutJ, FramesTheCameraFinishedAreHandedOnAsTransferred) {
    struct Case {
        const char* what;
        uint32_t format, depth;
    };
    const Case cases[] = {{"a processed 8-bit frame", IMG_FMT_MONO8, 8},
                          {"a processed colour frame", IMG_FMT_BGR24, 24}};
    for (const Case& c : cases) {
        J5Camera camera;
        camera.Settings().nPipeFlags = kPipe12BitFlag;
        camera.Settings().nImgFormat = c.format;
        camera.Settings().nPixDepth = c.depth;
        const size_t imageBytes = CallerImageBytes(camera.Settings());
        Bytes frame(imageBytes);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 256);
        camera.fake.QueueImage({.bytes = frame});
        Bytes out = CallerBuffer(camera);
        EXPECT_EQ(camera.Read(out.data(), 0, 0, 1), QV_ERR_NONE) << c.what;
        // The transfer is in work buffer 1; nothing was unpacked into buffer 0.
        EXPECT_EQ(Bytes(camera.Work(1), camera.Work(1) + imageBytes), frame) << c.what;
        for (size_t i = 0; i < kJ5Transfer; ++i) ASSERT_EQ(camera.Work(0)[i], kEarlierFrame) << c.what;
        // The image is the transfer as it came.
        EXPECT_EQ(Head(out, imageBytes), WithLastPairRepeated(frame, imageBytes / 32)) << c.what;
        EXPECT_TRUE(CanaryIntact(out, imageBytes)) << c.what;
    }
}

TEST(ReadOutJ, APreviewFrameTheCameraFinishedIsConvertedFromTheTransfer) {
    J5Camera camera;
    camera.Settings().nPipeFlags = kPipe12BitFlag;
    camera.Settings().nPrevMode = 1;
    const size_t values = ChromaSubValues(64, 32);
    Bytes frame(values);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(60 + (i * 11) % 130);
    camera.fake.QueueImage({.bytes = frame});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data(), 0, 0, 1), QV_ERR_NONE);
    // Converted from work buffer 1 into work buffer 2; nothing unpacked into buffer 0.
    EXPECT_EQ(Bytes(camera.Work(1), camera.Work(1) + values), frame);
    for (size_t i = 0; i < kJ5Transfer; ++i) ASSERT_EQ(camera.Work(0)[i], kEarlierFrame);
    // 10-bit grey: the first 2 bytes of each pixel of the conversion.
    Bytes converted(6 * 64 * 32);
    ChromaSubToRGB(frame.data(), converted.data(), 64, 32, 10, 0);
    const size_t imageBytes = CallerImageBytes(camera.Settings());
    EXPECT_EQ(Head(out, imageBytes), WithLastPairRepeated(Head(converted, imageBytes), imageBytes / 32));
    EXPECT_TRUE(CanaryIntact(out, imageBytes));
}

TEST(ReadOutJ, APreviewFrameTheCameraDidNotFinishIsNotBuilt) {
    J5Camera camera;
    camera.Settings().nPrevMode = 1;
    camera.fake.QueueImage({.bytes = Bytes(kJ5Bytes, 0x3C)});
    Bytes out(64);
    EXPECT_EQ(camera.Read(out.data(), 0, 0, 1), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(camera.Work(1)[0], 0x3C);
    for (size_t i = 0; i < kJ5Transfer; ++i) ASSERT_EQ(camera.Work(0)[i], kEarlierFrame);
}

TEST(ReadOutJ, TenBitSamplesOfANineBitProcessedFrame) {
    // Halved without pixel gain, else limited to 511.
    for (uint32_t gain : {0u, 1u}) {
        J5Camera camera;
        camera.Settings().nPipeFlags = kPipe12BitFlag;
        camera.Settings().nPixDepth = 9;
        camera.Settings().nPixGain = gain;
        const std::vector<uint16_t> samples = {1023, 512, 511, 100, 0, 700, 3, 1000};
        std::vector<uint16_t> frame(kJ5Samples, 600);
        std::copy(samples.begin(), samples.end(), frame.begin());
        camera.fake.QueueImage({.bytes = qvtest::PackSamples(frame, 10)});
        Bytes out = CallerBuffer(camera);
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE) << "gain " << gain;
        const std::vector<uint16_t> expected = gain == 0 ? std::vector<uint16_t>{511, 256, 255, 50, 0, 350, 1, 500}
                                                         : std::vector<uint16_t>{511, 511, 511, 100, 0, 511, 3, 511};
        EXPECT_EQ(Words(camera.Work(0), samples.size()), expected) << "gain " << gain;
        EXPECT_EQ(Words(camera.Work(0) + 2 * (kJ5Samples - 1), 1)[0], gain == 0 ? 300 : 511) << "gain " << gain;
        // The caller receives the samples as the image.
        EXPECT_EQ(Words(out.data(), samples.size()), expected) << "gain " << gain;
        EXPECT_TRUE(CanaryIntact(out, CallerImageBytes(camera.Settings()))) << "gain " << gain;
    }
}

TEST(ReadOutJ, TwelveBitProcessedFramesAreBroughtToTheFramesDepth) {
    // A Z10 camera that sends 12-bit samples; the frame asks for 11 bits.
    CameraObjectFixture camera(30, 64, 32);
    camera.SetFwInfoByte(74, 0x80);
    camera.Settings().nPipeFlags = kPipe12BitFlag;
    camera.Settings().nImgFormat = IMG_FMT_MONO16;
    camera.Settings().nPixDepth = 11;
    camera.AllocWork(kWorkBytes, kEarlierFrame);
    const std::vector<uint16_t> head = {4095, 4094, 2048, 1, 0, 3000};
    // The camera sends the image with its dark columns and rows: more samples than the image's.
    std::vector<uint16_t> frame(4 * kJ5Samples, 7);
    std::copy(head.begin(), head.end(), frame.begin());
    camera.fake.QueueImage({.bytes = qvtest::PackSamples(frame, 12)});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    EXPECT_EQ(Words(camera.Work(0), head.size()), (std::vector<uint16_t>{2047, 2047, 1024, 0, 0, 1500}));
    // Past the head every sample is 7 brought to 11 bits: 3.
    EXPECT_EQ(Words(out.data() + 2 * 64 * 4, 64), std::vector<uint16_t>(64, 3));
    EXPECT_TRUE(CanaryIntact(out, CallerImageBytes(camera.Settings())));
}

// J6 frames: the plain-frames word decides between 12-bit groups (1) and the
// Pelinor stream (0); the camera sets it to its generation at open.
TEST(ReadOutJ, J6FramesArePlainTwelveBitGroupsOrPelinor) {
    struct Case {
        const char* what;
        uint32_t newGen, plainFrames;
        bool pelinor;
    };
    const Case cases[] = {
        {"new generation, plain frames", 1, 1, false},
        {"old generation, compressed frames", 0, 0, true},
        {"the word decides, not the generation", 0, 1, false},
    };
    for (const Case& c : cases) {
        // 512 x 512 is a predefined window: 512 columns on the new generation;
        // the old generation adds 32 dark columns.
        CameraObjectFixture camera(21, 512, 512);
        camera.cam.m_Id.m_bNewGen = c.newGen;
        camera.Resolve();
        camera.cam.m_Params.m_bJ6PlainFrames = c.plainFrames;
        camera.Settings().nImgFormat = IMG_FMT_MONO16;
        camera.Settings().nPixDepth = 12;
        StopAtTheHostPipeline(camera);
        camera.AllocWork(kWorkBytes, kEarlierFrame);
        const int width = c.newGen != 0 ? 512 : 544;
        const size_t n = size_t{512} * width;
        const auto samples = qvtest::RandomSamples(n, 12, 21);
        camera.fake.QueueImage(
            {.bytes = c.pelinor ? qvtest::PelinorEncode(samples, width, 512, 12) : qvtest::PackSamples(samples, 12)});
        Bytes out(64);
        EXPECT_EQ(camera.Read(out.data()), kStoppedAtTheHostPipeline) << c.what;
        EXPECT_EQ(Words(camera.Work(0), n), samples) << c.what;
    }
}

TEST(ReadOutJ, RawFilePlayerFramesHaveTheirRowsRepaired) {
    // Model 11: row H - 3 over row H - 1.
    {
        J5Camera camera;
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 1;
        StopAtTheHostPipeline(camera);
        const auto samples = qvtest::RandomSamples(kJ5Samples, 10, 31);
        camera.fake.QueueImage({.bytes = qvtest::PackSamples(samples, 10)});
        Bytes out(64);
        EXPECT_EQ(camera.Read(out.data()), kStoppedAtTheHostPipeline);
        const auto decoded = Words(camera.Work(0), kJ5Samples);
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(decoded[31 * 64 + x], samples[29 * 64 + x]) << x;
            EXPECT_EQ(decoded[30 * 64 + x], samples[30 * 64 + x]) << x;
        }
    }
    // A new-generation colour camera with IRIG: the first 24 bytes take those
    // one row further on (rows of 64 samples, 2 bytes each, doubled for colour).
    {
        CameraObjectFixture camera(36, 64, 32);
        camera.cam.m_Id.m_bNewGen = 1;
        camera.cam.m_Id.m_bColor = 1;
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 1;
        camera.cam.m_Id.m_nCapabilities = 0x4000;  // 10-bit frames: the camera keeps its calibration
        camera.Resolve();
        camera.Settings().bIrig = 1;
        StopAtTheHostPipeline(camera);
        camera.AllocWork(kWorkBytes, kEarlierFrame);
        const auto samples = qvtest::RandomSamples(kJ5Samples, 10, 32);
        camera.fake.QueueImage({.bytes = qvtest::PackSamples(samples, 10)});
        Bytes out(64);
        EXPECT_EQ(camera.Read(out.data()), kStoppedAtTheHostPipeline);
        const auto decoded = Words(camera.Work(0), kJ5Samples);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(decoded[i], samples[128 + i]) << i;
        for (int i = 12; i < 64; ++i) EXPECT_EQ(decoded[i], samples[i]) << i;
    }
}

// ---- JPEG frames.

// A camera sending JPEG frames of 64 x 48 (the JPEG size words of its
// settings), encoded at scale 20 (quality 90) before firmware 150.
struct JpegCamera : CameraObjectFixture {
    static constexpr int kWidth = 64, kHeight = 48;
    explicit JpegCamera(uint32_t jpegMode, uint32_t format = IMG_FMT_BGR24, uint32_t depth = 24)
        : CameraObjectFixture(11, kWidth, kHeight) {
        SetFwInfoByte(77, 0x08);
        Settings().nPipeFlags = kPipe12BitFlag;
        Settings().nJpeg = jpegMode;
        Settings().anOutWindow[2] = kWidth;
        Settings().anOutWindow[3] = kHeight;
        Settings().nImgFormat = format;
        Settings().nPixDepth = depth;
        AllocWork(kWorkBytes, kEarlierFrame);
        file = qvtest::EncodeJpeg({.width = kWidth, .height = kHeight, .components = 3, .quality = 90});
        const qvtest::ScanSpan s = qvtest::FindScan(file);
        scan.assign(file.begin() + static_cast<std::ptrdiff_t>(s.begin),
                    file.begin() + static_cast<std::ptrdiff_t>(s.end));
    }
    Bytes file, scan;
};

TEST(ReadOutJ, AJpegFrameIsDecodedAsTheCamerasFile) {
    JpegCamera camera(1);
    camera.cam.m_LastFrame.m_nFrameAeSteps = 99;
    camera.fake.QueueImage({.bytes = camera.scan});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    const qvtest::DecodedJpeg ref = qvtest::DecodeJpegReference(camera.file);
    EXPECT_EQ(Bytes(camera.Work(1), camera.Work(1) + ref.pixels.size()), ref.pixels);
    // The caller receives the decoded pixels as they are.
    EXPECT_EQ(Head(out, ref.pixels.size()), WithLastPairRepeated(ref.pixels, 64 * 3));
    EXPECT_TRUE(CanaryIntact(out, ref.pixels.size()));
    EXPECT_EQ(camera.cam.m_LastFrame.m_nLastCmpRatio, 300u * 64 * 48 / camera.scan.size());
    EXPECT_EQ(camera.cam.m_LastFrame.m_nFrameAeSteps, 0u);
}

TEST(ReadOutJ, AJpegFrameWithoutAReportedLengthTakesTheWholeTransfer) {
    JpegCamera camera(1);
    camera.cam.m_LastFrame.m_nLastCmpRatio = 7;
    camera.fake.QueueImage({.bytes = camera.scan, .reportedBytes = 0});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    const qvtest::DecodedJpeg ref = qvtest::DecodeJpegReference(camera.file);
    EXPECT_EQ(Bytes(camera.Work(1), camera.Work(1) + ref.pixels.size()), ref.pixels);
    EXPECT_EQ(Head(out, ref.pixels.size()), WithLastPairRepeated(ref.pixels, 64 * 3));
    EXPECT_EQ(camera.cam.m_LastFrame.m_nLastCmpRatio, 0u);
}

TEST(ReadOutJ, GreyAndDeeperJpegFramesAreNarrowedAndWidened) {
    struct Case {
        const char* what;
        uint32_t format, depth;
    };
    const Case cases[] = {
        {"8-bit grey", IMG_FMT_MONO8, 8}, {"10-bit grey", IMG_FMT_MONO16, 10}, {"30-bit colour", IMG_FMT_BGR48, 30}};
    for (const Case& c : cases) {
        JpegCamera camera(1, c.format, c.depth);
        camera.fake.QueueImage({.bytes = camera.scan});
        Bytes out = CallerBuffer(camera);
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const qvtest::DecodedJpeg ref = qvtest::DecodeJpegReference(camera.file);
        const size_t pixels = 64 * 48;
        const uint8_t* got = camera.Work(1);
        // The caller receives the narrowed or widened pixels.
        const size_t imageBytes = CallerImageBytes(camera.Settings());
        EXPECT_EQ(Head(out, imageBytes), WithLastPairRepeated(Bytes(got, got + imageBytes), imageBytes / 48)) << c.what;
        EXPECT_TRUE(CanaryIntact(out, imageBytes)) << c.what;
        for (size_t i = 0; i < pixels; ++i) {
            if (c.depth == 8) {
                ASSERT_EQ(got[i], ref.pixels[3 * i]) << c.what << " pixel " << i;
            } else if (c.depth == 10) {
                ASSERT_EQ(LoadLE16(got + 2 * i), ref.pixels[3 * i] << 2) << c.what << " pixel " << i;
            } else {
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(LoadLE16(got + 2 * (3 * i + k)), ref.pixels[3 * i + k] << 2) << c.what << " pixel " << i;
            }
        }
    }
}

TEST(ReadOutJ, A1024WideJpegFrameIsCutTo1016Columns) {
    CameraObjectFixture camera(10, 1016, 16);
    camera.cam.m_Id.m_bNewGen = 1;
    camera.Resolve();
    camera.SetFwInfoByte(77, 0x08);
    camera.Settings().nPipeFlags = kPipe12BitFlag;
    camera.Settings().nJpeg = 1;
    camera.Settings().anOutWindow[2] = 1024;
    camera.Settings().anOutWindow[3] = 16;
    camera.Settings().nImgFormat = IMG_FMT_BGR24;
    camera.Settings().nPixDepth = 24;
    camera.AllocWork(kWorkBytes, kEarlierFrame);
    const Bytes file = qvtest::EncodeJpeg({.width = 1024, .height = 16, .components = 3, .quality = 90});
    const qvtest::ScanSpan s = qvtest::FindScan(file);
    camera.fake.QueueImage({.bytes = Bytes(file.begin() + static_cast<std::ptrdiff_t>(s.begin),
                                           file.begin() + static_cast<std::ptrdiff_t>(s.end))});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    const qvtest::DecodedJpeg ref = qvtest::DecodeJpegReference(file);
    // The caller receives the cut image (no IRIG or AE: no header rows to repair).
    const size_t imageBytes = size_t{1016} * 16 * 3;
    EXPECT_EQ(Head(out, imageBytes), Bytes(camera.Work(1), camera.Work(1) + imageBytes));
    EXPECT_TRUE(CanaryIntact(out, imageBytes));
    const uint8_t* got = out.data();
    const auto pixel = [](const uint8_t* rows, size_t width, int y, int x) {
        return Bytes(rows + (y * width + x) * 3, rows + (y * width + x) * 3 + 3);
    };
    for (int y = 0; y < 16; ++y) {
        // Columns 2 .. 1017 of the encoder's rows, the outer two pixels of each
        // side repeating the two next to them.
        for (int x = 2; x < 1014; ++x) ASSERT_EQ(pixel(got, 1016, y, x), pixel(ref.pixels.data(), 1024, y, x + 2));
        EXPECT_EQ(pixel(got, 1016, y, 0), pixel(ref.pixels.data(), 1024, y, 4));
        EXPECT_EQ(pixel(got, 1016, y, 1015), pixel(ref.pixels.data(), 1024, y, 1015));
    }
}

TEST(ReadOutJ, AJpegFrameSmallerThanTheImageIsRefused) {
    // The region is 64 x 64; the camera's JPEG encoder sends 64 x 48.
    JpegCamera camera(1);
    camera.File().nMaxHeight = 64;
    camera.Settings().nRoiHeight = 64;
    camera.fake.QueueImage({.bytes = camera.scan});
    Bytes out = CallerBuffer(camera);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_FAILED);
    EXPECT_TRUE(CanaryIntact(out, 0));
    ExpectLockBalanced(camera.fake, "JPEG frame smaller than the image");
}

TEST(ReadOutJ, AJpegFileForTheCallerIsItsLengthAndTheFile) {
    // 1000 data bytes reported: a file of the 623-byte header, the data and FF D9.
    JpegCamera camera(2);
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    camera.fake.QueueImage({.bytes = data});
    Bytes out(64 * 48 * 3, kUntouched);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    const uint32_t length = LoadLE32(out.data());
    EXPECT_EQ(length, 623u + 1002u);
    EXPECT_EQ(out[4], 0xFF);
    EXPECT_EQ(out[5], 0xD8);
    EXPECT_EQ(Bytes(out.begin() + 4 + 623, out.begin() + 4 + 623 + 1000), data);
    EXPECT_EQ(out[4 + length - 2], 0xFF);
    EXPECT_EQ(out[4 + length - 1], 0xD9);
    EXPECT_EQ(out[4 + length], kUntouched);
}

TEST(ReadOutJ, AJpegFileLargerThanTheCallersImageIsRefused) {
    // The caller holds an 8-bit image of 32 x 16: 512 bytes, less than 4 + 1625.
    JpegCamera camera(2, IMG_FMT_MONO8, 8);
    camera.Settings().nRoiWidth = 32;
    camera.Settings().nRoiHeight = 16;
    camera.fake.QueueImage({.bytes = Bytes(1000, 0x11)});
    // The buffer is larger than the caller's image, so that a file written
    // anyway shows without corrupting the test.
    Bytes out(4096, kUntouched);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_BUFFER_TOO_SMALL);
    for (uint8_t b : out) ASSERT_EQ(b, kUntouched);
    ExpectLockBalanced(camera.fake, "refused JPEG file");
}

TEST(ReadOutJ, AJpegFrameThatDoesNotDecodeIsAPortError) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> data;
    };
    const Case cases[] = {
        {"cut short", [](const Bytes& scan) { return Bytes(scan.begin(), scan.begin() + scan.size() / 2); }},
        {"garbage", [](const Bytes&) { return Bytes(700, 0xFF); }},
    };
    for (const Case& c : cases) {
        JpegCamera camera(1);
        camera.fake.QueueImage({.bytes = c.data(camera.scan)});
        Bytes out(64, kUntouched);
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_PORT) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

}  // namespace
