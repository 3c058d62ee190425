// Downloads from a camera's recorded memory to disk, played back through the
// raw-file player frame by frame: one file and segments around every
// boundary, pipelined reads, pairs, length-prefixed records; the header byte
// for byte; calls out of order; and the faults a disk and a caller bring
// (creation failures, a full disk, short and slow writes, an abandoned
// download): no record lost, doubled or shifted, and the folder plays what
// its description claims.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "camera/recording/raw_description.h"
#include "imaging/readout/j_transfer_plan.h"
#include "platform/byte_order.h"
#include "tests/recordings/download_support.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The Z9 of the tests: 64 x 64 native 8-bit frames. Its memory holds a frame
// every 64 x 64 x 5/4 = 5120 bytes; a frame is stored as 4096 bytes.
constexpr uint32_t kZ9 = 27;
constexpr uint32_t kSide = 64;
constexpr uint32_t kStride = 5120;
constexpr uint32_t kFrame = 4096;
constexpr uint32_t kPipelinedFirmware = 154;  // above 153

class Download : public DownloadTest {
protected:
    void SetUp() override {
        MakeCamera(kZ9, kSide, kSide);
        memory_.stride = kStride;
        memory_.frameBytes = kFrame;
    }
    // Every frame of the recording plays back as the camera holds it.
    void ExpectPlaysBack(const std::string& recording, uint32_t frames, uint32_t frameSize = kFrame) {
        const auto played = Play(recording, frameSize, frames);
        ASSERT_EQ(played.size(), frames);
        for (uint32_t f = 0; f < frames; ++f) EXPECT_EQ(played[f], Pattern(f, frameSize)) << "frame " << f;
    }
};

TEST_F(Download, OneFrameIsOneFileWithItsHeader) {
    cam_->Settings().nImgFormat = 7;  // 48-bit BGR: the raw read takes 16-bit grey (1), then it is put back
    const std::string base = Base("one");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
    EXPECT_EQ(fs::file_size(base + ".raw"), 4096u + kFrame);
    const Description d = Describe("one");
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.headerOffset, 4096u);
    EXPECT_EQ(d.frameSize, kFrame);
    EXPECT_EQ(d.frameCount, 1u);
    EXPECT_EQ(d.depth, 8u);
    ExpectPlaysBack("one", 1);
    // One read at the recording's start, undecoded, five-attempt kind.
    ASSERT_EQ(memory_.calls.size(), 1u);
    EXPECT_EQ(memory_.calls[0].address, 0);
    EXPECT_EQ(memory_.calls[0].flags, 1);
    EXPECT_EQ(memory_.calls[0].timeoutMs, 5000);
    EXPECT_EQ(memory_.formats[0], 1u);
    EXPECT_EQ(cam_->Settings().nImgFormat, 7u);
}

// A pipelined camera answers each single read with the frame before: the first
// read is dropped and the last frame read once more.
TEST_F(Download, PipelinedReadsStoreEveryFrameOnceInOrder) {
    MakeCamera(kZ9, kSide, kSide, kPipelinedFirmware);
    memory_.pipelined = true;
    for (const uint32_t total : {1u, 2u, 9u}) {
        const std::string name = "p" + std::to_string(total);
        memory_.previousSingle = -1;
        memory_.calls.clear();
        ASSERT_EQ(DownloadAll(Base(name), total), QV_ERR_NONE) << total;
        EXPECT_EQ(memory_.calls.size(), total + 1) << total << " frames";
        for (const auto& call : memory_.calls) EXPECT_EQ(call.flags, (1 << 30) | 1);
        EXPECT_EQ(Describe(name).frameCount, total);
        ExpectPlaysBack(name, total);
    }
}

// Segments hold frames per segment records; around each boundary (k x fps - 1,
// k x fps, k x fps + 1) every frame plays back, the first segment alone has
// the header and the description names segments exactly when they exist.
TEST_F(Download, SegmentsAroundEveryBoundaryPlayBack) {
    struct Case {
        uint32_t firmware, total;
        uint32_t perSegment;  // 3 frames of 4096 fit the lowered limit
        bool segmented;
    };
    // With pipelined reads a segment is shortened while the last would hold one frame.
    constexpr Case kCases[] = {{150, 3, 3, false}, {150, 5, 3, true}, {150, 6, 3, true}, {150, 7, 3, true},
                               {154, 5, 3, true},  {154, 6, 3, true}, {154, 10, 2, true}};
    int n = 0;
    for (const Case& c : kCases) {
        MakeCamera(kZ9, kSide, kSide, c.firmware);
        memory_.pipelined = c.firmware > 153;
        memory_.previousSingle = -1;
        Cam().m_Download.segmentBytes = 3 * kFrame + 100;
        const std::string name = "s" + std::to_string(n++);
        const std::string base = Base(name);
        ASSERT_EQ(DownloadAll(base, c.total), QV_ERR_NONE);
        const Description d = Describe(name);
        EXPECT_EQ(d.perSegment, c.perSegment) << name;
        EXPECT_EQ(d.frameCount, c.total) << name;
        EXPECT_EQ(fs::exists(base + ".raw"), !c.segmented) << name;
        if (c.segmented) {
            EXPECT_EQ(fs::file_size(base + ".00.raw"), 4096u + c.perSegment * kFrame) << name;
            const uint32_t segments = (c.total + c.perSegment - 1) / c.perSegment;
            const uint32_t last = c.total - (segments - 1) * c.perSegment;
            char segment[16];
            snprintf(segment, sizeof segment, ".%02u.raw", segments - 1);
            EXPECT_EQ(fs::file_size(base + segment), uint64_t{last} * kFrame) << name << ": no header after the first";
        }
        ExpectPlaysBack(name, c.total);
    }
}

TEST_F(Download, PairsAreOneRecordEachAndPlayBack) {
    // Exposure mode 3: a pair per record, frames 2t and 2t + 1 from one stride
    // apart; a frame of the pair is stored as R4K(64 x 64 x 5/4) = 8192 bytes.
    cam_->Settings().nExpMode = 3;
    memory_.frameBytes = 8192;
    const std::string base = Base("pairs");
    ASSERT_EQ(DownloadAll(base, 3), QV_ERR_NONE);
    ASSERT_EQ(memory_.calls.size(), 6u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(memory_.calls[k].address, int64_t{k} * kStride) << k;
    EXPECT_EQ(Describe("pairs").frameSize, 2 * 8192u) << "the description's frame size is a record's";
    EXPECT_EQ(fs::file_size(base + ".raw"), 4096u + 3 * 2 * 8192u);
    const auto played = Play("pairs", 2 * 8192, 3);
    ASSERT_EQ(played.size(), 3u);
    for (uint32_t t = 0; t < 3; ++t) {
        std::vector<uint8_t> pair = Pattern(2 * t, 8192);
        const std::vector<uint8_t> second = Pattern(2 * t + 1, 8192);
        pair.insert(pair.end(), second.begin(), second.end());
        EXPECT_EQ(played[t], pair) << "pair " << t;
    }
}

TEST_F(Download, LengthPrefixedRecordsOfTheOldPFamilyPlayBack) {
    // A P3 before the new generation: each frame at its own address, its size
    // given by the caller; a record is u32 L then L bytes, R4K(F + 4) in all.
    MakeCamera(18, kSide, kSide, 80, 0);
    memory_.stride = 0x10000;
    memory_.frameBytes = 5000;
    const std::string base = Base("prefixed");
    for (uint32_t seq = 0; seq < 3; ++seq)
        ASSERT_EQ(Cam().FlushMemory(base.c_str(), seq * 0x10000, 0, 5000, 3, seq), QV_ERR_NONE) << seq;
    EXPECT_EQ(fs::file_size(base + ".raw"), 4096u + 3 * 8192u);
    for (const auto& call : memory_.calls) EXPECT_EQ(call.pairIndex, 0);
    EXPECT_EQ(Describe("prefixed").frameSize, 5000u);
    const auto played = Play("prefixed", 8188, 3);
    ASSERT_EQ(played.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        std::vector<uint8_t> expected = Pattern(f, 5000);
        expected.resize(8188, 0);
        EXPECT_EQ(played[f], expected) << "frame " << f;
    }
    // A frame whose record, rounded to whole pages, passes what a read
    // delivers still goes down whole: the ring's slot grows to the record
    // (R4K(9000 + 4) = 12288 bytes), and nothing is written past it.
    const std::string other = Base("larger");
    for (uint32_t seq = 0; seq < 2; ++seq)
        ASSERT_EQ(Cam().FlushMemory(other.c_str(), seq * 0x10000, 0, 9000, 2, seq), QV_ERR_NONE) << seq;
    EXPECT_EQ(fs::file_size(other + ".raw"), 4096u + 2 * 12288u);
}

TEST_F(Download, PairsWhereNoStrideIsDefinedAreRefused) {
    struct Case {
        uint32_t model, newGen;
    };
    constexpr Case kCases[] = {{12, 0}, {15, 0}, {46, 0}, {18, 0}};
    for (const Case& c : kCases) {
        MakeCamera(c.model, kSide, kSide, 80, c.newGen);
        cam_->Settings().nExpMode = 3;
        const std::string base = Base("pair" + std::to_string(c.model));
        EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 0, 2, 0), QV_ERR_NOT_SUPPORTED) << c.model;
        EXPECT_FALSE(fs::exists(base + ".raw")) << c.model;
        EXPECT_TRUE(memory_.calls.empty());
    }
}

// The header from its offsets: magic, version, header size, the enumeration
// item, the camera file with the effective timing, sensor registers, the
// offset of the first frame, the firmware block; every other byte zero.
TEST_F(Download, HeaderByteForByte) {
    COrvCamera& c = Cam();
    c.m_Sensor.m_abSensorRegs[0] = 0xA1;
    c.m_Sensor.m_abSensorRegs[255] = 0xA2;
    c.m_FwInfo.m_abBlock[0] = 0xB1;
    c.m_FwInfo.m_abBlock[127] = 0xB2;
    cam_->Settings().nExposureSteps = 77;  // the requested value; the header holds the effective one
    // A ring recording of 10 frames triggered at 3, with a lookup table and a pre-trigger.
    cam_->Settings().nRecMode = 1;
    cam_->Settings().nFrames = 10;
    cam_->Settings().nPreTrig = 4;
    cam_->Settings().nLut = 2;
    cam_->File().nTriggerPos = 3;
    const std::string base = Base("header");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
    const std::string file = ReadFile(base + ".raw");
    ASSERT_GE(file.size(), 4096u);
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(file[at]); };
    const auto word = [&](size_t at) {
        return uint32_t{byte(at)} | uint32_t{byte(at + 1)} << 8 | uint32_t{byte(at + 2)} << 16 |
               uint32_t{byte(at + 3)} << 24;
    };
    EXPECT_EQ(file.substr(0, 8), std::string("ORV-RAW\0", 8));
    EXPECT_EQ(file.substr(8, 8), std::string("1.00.07\0", 8));
    EXPECT_EQ(word(16), 4096u);
    EXPECT_EQ(word(20 + 8), kZ9) << "item word 8, the model code, at 28";
    EXPECT_EQ(word(20 + 20), 4711u) << "item word 20, the serial number, at 40";
    EXPECT_EQ(word(532), 1024u) << "the settings record's size word";
    EXPECT_EQ(word(532 + 24), kSide) << "the region width";
    EXPECT_EQ(word(532 + 1024), kSide) << "the sensor constants follow the settings";
    // The download's first frame counted from the recording's first: 0 - 3 + 10.
    EXPECT_EQ(word(532 + 1380), 7u);
    EXPECT_EQ(c.m_Settings.m_CamFile.nRawMinIndex, 7u) << "kept in the camera's own file too";
    // The lookup table's size: 2 to the power of the sensor's bits (10 on the Z9).
    EXPECT_EQ(word(532 + 1372), 1024u);
    EXPECT_EQ(Describe("header").preTrigger, 4u);
    uint32_t period = 0, exposure = 0;
    c.CameraGetRealPeriodAndExposure(period, exposure);
    EXPECT_EQ(word(532 + 4), exposure);
    EXPECT_EQ(word(532 + 388), period);
    EXPECT_EQ(byte(2580), 0xA1);
    EXPECT_EQ(byte(2580 + 255), 0xA2);
    EXPECT_EQ(word(3096), 4096u);
    EXPECT_EQ(word(3100), 0u);
    EXPECT_EQ(byte(3104), 0xB1);
    EXPECT_EQ(byte(3104 + 127), 0xB2);
    for (size_t at = 3616; at < 4096; ++at) ASSERT_EQ(byte(at), 0) << at;
    for (size_t at = 376; at < 532; ++at) ASSERT_EQ(byte(at), 0) << at;
    for (size_t at = 2836; at < 3096; ++at) ASSERT_EQ(byte(at), 0) << at;
}

// The stored noise-auto word says whether the calibration fits the frame the
// camera sends: on the Z9 that is the region plus its dark columns, so 64 x 64
// with 8 dark columns is a 72 x 64 frame.
TEST_F(Download, HeaderNoiseAutoWhenTheCalibrationFitsTheSentFrame) {
    struct NoiseCase {
        const char* what;
        uint32_t noiseAuto, calWidth, calHeight, stored;
    };
    const NoiseCase cases[] = {
        {"calibrated for the sent frame", 1, 72, 64, 1},
        {"calibrated for the region without dark columns", 1, 64, 64, 0},
        {"calibrated for another height", 1, 72, 48, 0},
        {"noise auto off", 0, 72, 64, 0},
    };
    int n = 0;
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cam().m_Sensor.m_nDarkCols = 8;
        cam_->Settings().bNoiseAuto = c.noiseAuto;
        Cam().m_Cal.m_nCalRoiWidth = c.calWidth;
        Cam().m_Cal.m_nCalRoiHeight = c.calHeight;
        const std::string recording = "noise" + std::to_string(n++);
        const std::string base = Base(recording);
        ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
        const std::string file = ReadFile(base + ".raw");
        ASSERT_GE(file.size(), 4096u);
        // Settings offset 404 of the camera file at 532.
        EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(file.data()) + 532 + 404), c.stored);
        EXPECT_EQ(cam_->Settings().bNoiseAuto, c.noiseAuto) << "the camera's own settings keep the word";
    }
}

TEST_F(Download, CallsOutOfOrderChangeNothing) {
    const std::string base = Base("order");
    // No download runs: only seq 0 starts one.
    EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 1, 3, 1), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 0, 0, 0), QV_ERR_BAD_PARAMETER);
    EXPECT_FALSE(fs::exists(base + ".raw"));
    // Base names without a folder, ending in one, or too long for the names built from them.
    for (const std::string& bad : {std::string("rec"), dir_.Path("order/"), dir_.Path(std::string(121, 'x'))})
        EXPECT_EQ(Cam().FlushMemory(bad.c_str(), 0, 0, 0, 2, 0), QV_ERR_BAD_PARAMETER) << bad;
    EXPECT_EQ(Cam().FlushMemory(nullptr, 0, 0, 0, 2, 0), QV_ERR_BAD_PARAMETER);
    EXPECT_TRUE(memory_.calls.empty());

    ASSERT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 0, 3, 0), QV_ERR_NONE);
    EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 2, 3, 2), QV_ERR_BAD_PARAMETER) << "seq skipped";
    EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 1, 4, 1), QV_ERR_BAD_PARAMETER) << "total changed";
    EXPECT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 0, 3, 3), QV_ERR_BAD_PARAMETER) << "seq past the total";
    EXPECT_EQ(memory_.calls.size(), 1u);
    // The download goes on where it was.
    ASSERT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 1, 3, 1), QV_ERR_NONE);
    ASSERT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, 2, 3, 2), QV_ERR_NONE);
    ExpectPlaysBack("order", 3);
}

TEST_F(Download, FilesThatCannotBeCreatedFailAtOnce) {
    // The folder does not exist: no image file.
    const std::string missing = dir_.Path("nofolder/rec");
    EXPECT_EQ(DownloadAll(missing, 2), QV_ERR_PORT);
    EXPECT_TRUE(memory_.calls.empty());
    // The second segment's name is taken by a folder.
    Cam().m_Download.segmentBytes = 2 * kFrame;
    const std::string base = Base("seg");
    fs::create_directory(base + ".01.raw");
    EXPECT_EQ(DownloadAll(base, 3), QV_ERR_PORT);
    const Description d = Describe("seg");
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.frameCount, 2u) << "the description names what was stored";
    EXPECT_EQ(d.perSegment, 2u);
    ExpectPlaysBack("seg", 2);
    EXPECT_FALSE(Cam().m_RawWriter.Started());
}

TEST_F(Download, RawFileXmlThatCannotBeCreatedFailsAtOnce) {
    const std::string base = Base("xml");
    fs::create_directory(dir_.Path("xml/rawfile.xml"));
    EXPECT_EQ(DownloadAll(base, 2), QV_ERR_PORT);
    EXPECT_TRUE(memory_.calls.empty());
    EXPECT_FALSE(Cam().m_RawWriter.Started());
}

// The disk: writes cut short, writes that fail after some bytes (a full disk),
// and a writer slowed at random. Per-test file calls.
std::atomic<uint64_t> g_bytesAllowed{0};
std::atomic<int> g_slowSeed{0};
ssize_t ShortWrite(int fd, const void* data, size_t count) { return ::write(fd, data, std::max<size_t>(1, count / 3)); }
ssize_t FullDisk(int fd, const void* data, size_t count) {
    const uint64_t left = g_bytesAllowed.load();
    if (left == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = std::min<uint64_t>(left, count);
    g_bytesAllowed -= n;
    return ::write(fd, data, n);
}
ssize_t SlowWrite(int fd, const void* data, size_t count) {
    thread_local std::minstd_rand random(static_cast<unsigned>(g_slowSeed.fetch_add(1)));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    return ::write(fd, data, count);
}
int FailingClose(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

TEST_F(Download, ShortWritesAreContinued) {
    Cam().m_RawWriter.ops.write = ShortWrite;
    Cam().m_Download.segmentBytes = 3 * kFrame;
    ASSERT_EQ(DownloadAll(Base("short"), 8), QV_ERR_NONE);
    ExpectPlaysBack("short", 8);
}

TEST_F(Download, ASlowWriterLosesNothing) {
    Cam().m_RawWriter.ops.write = SlowWrite;
    ASSERT_EQ(DownloadAll(Base("slow"), 40), QV_ERR_NONE);
    ExpectPlaysBack("slow", 40);
}

TEST_F(Download, AFullDiskEndsTheDownloadAndTheFolderSaysWhatItHolds) {
    struct Case {
        uint64_t bytesAllowed;  // header first, then whole or cut records
        uint32_t stored;
    };
    // Five records of ten fit, and part of the sixth; the header alone; nothing.
    constexpr Case kCases[] = {{4096 + 5 * kFrame + 100, 5}, {4096, 0}};
    int n = 0;
    for (const Case& c : kCases) {
        MakeCamera(kZ9, kSide, kSide);
        Cam().m_RawWriter.ops.write = FullDisk;
        g_bytesAllowed = c.bytesAllowed;
        const std::string name = "full" + std::to_string(n++);
        EXPECT_EQ(DownloadAll(Base(name), 10), QV_ERR_PORT) << name;
        EXPECT_FALSE(Cam().m_Download.active);
        const Description d = Describe(name);
        if (c.stored == 0) {
            EXPECT_FALSE(d.read) << name << ": nothing stored, no description";
            continue;
        }
        EXPECT_EQ(d.frameCount, c.stored) << name;
        ExpectPlaysBack(name, c.stored);
    }
    // The header itself does not fit.
    MakeCamera(kZ9, kSide, kSide);
    Cam().m_RawWriter.ops.write = FullDisk;
    g_bytesAllowed = 100;
    EXPECT_EQ(DownloadAll(Base("noheader"), 2), QV_ERR_PORT);
    EXPECT_FALSE(Describe("noheader").read);
}

TEST_F(Download, AFailedCloseIsAPortError) {
    Cam().m_RawWriter.ops.close = FailingClose;
    EXPECT_EQ(DownloadAll(Base("close"), 2), QV_ERR_PORT);
}

TEST_F(Download, ASegmentedDownloadCutShortBecomesOneFile) {
    // Three frames per segment, ten announced; the read of frame 2 fails.
    Cam().m_Download.segmentBytes = 3 * kFrame;
    memory_.failReadIndex = 2;
    memory_.failAtRead = QV_ERR_TIMEOUT;
    const std::string base = Base("cut");
    EXPECT_EQ(DownloadAll(base, 10), QV_ERR_TIMEOUT);
    EXPECT_TRUE(fs::exists(base + ".raw"));
    EXPECT_FALSE(fs::exists(base + ".00.raw"));
    const Description d = Describe("cut");
    EXPECT_EQ(d.frameCount, 2u);
    ExpectPlaysBack("cut", 2);
}

TEST_F(Download, AnAbandonedDownloadEndsAtCloseOrANewStart) {
    const std::string base = Base("left");
    for (uint32_t seq = 0; seq < 4; ++seq) ASSERT_EQ(Cam().FlushMemory(base.c_str(), 0, 0, seq, 9, seq), QV_ERR_NONE);
    // A new download from seq 0 ends the first one.
    const std::string next = Base("next");
    ASSERT_EQ(Cam().FlushMemory(next.c_str(), 0, 0, 0, 2, 0), QV_ERR_NONE);
    EXPECT_EQ(Describe("left").frameCount, 4u);
    ExpectPlaysBack("left", 4);
    // Close ends the second.
    EXPECT_EQ(Cam().Close(), QV_ERR_NONE);
    EXPECT_FALSE(Cam().m_Download.active);
    EXPECT_FALSE(Cam().m_RawWriter.Started());
    EXPECT_EQ(Describe("next").frameCount, 1u);
    ExpectPlaysBack("next", 1);
}

TEST_F(Download, StatisticsCountTheDownload) {
    ASSERT_EQ(DownloadAll(Base("stats"), 3), QV_ERR_NONE);
    _QV_STATISTICS stats{};
    ASSERT_EQ(Cam().ReadStatistics(&stats), QV_ERR_NONE);
    EXPECT_EQ(stats.nTotalMs, stats.nReadMs + stats.nOtherMs);
}

// 1 MiB frames: 256 of them are exactly 256 MiB, one file B.raw as the
// description and the player see it; 257 are two segments of 256 and 1.
TEST_F(Download, FullSizeSegmentBoundary) {
    constexpr uint32_t kMiB = 1 << 20;
    MakeCamera(kZ9, 1024, 1024);
    memory_.stride = 5 * kMiB / 4;
    memory_.frameBytes = kMiB;
    for (const uint32_t total : {256u, 257u}) {
        const std::string name = "mib" + std::to_string(total);
        const std::string base = Base(name);
        ASSERT_EQ(DownloadAll(base, total), QV_ERR_NONE);
        const Description d = Describe(name);
        EXPECT_EQ(d.perSegment, 256u);
        EXPECT_EQ(d.frameCount, total);
        EXPECT_EQ(fs::exists(base + ".raw"), total == 256);
        EXPECT_EQ(fs::exists(base + ".01.raw"), total == 257);
        const auto played = Play(name, kMiB, total);
        ASSERT_EQ(played.size(), total);
        for (uint32_t f : {0u, 1u, 255u, total - 1}) EXPECT_EQ(played[f], Pattern(f, kMiB)) << name << " frame " << f;
        fs::remove_all(dir_.Path(name));
    }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The read-out transfers its own byte count for a raw read, which may be more
// than the frame stores: every ring buffer holds the larger, and the record
// still stores the frame size (the sanitizer tree sees any write past a buffer).
TEST_F(Download, RingBuffersHoldTheReadOutsWholeTransfer) {
    MakeCamera(kZ9, 64, 60);
    const uint32_t transfer =
        PlanJTransfer(Cam().View(), Cam().m_Settings.m_CamFile, 0, {.flags = kReadOutUndecoded}).alignedBytes;
    const uint32_t frame = (64 * 60 + 4095) / 4096 * 4096;
    ASSERT_GT(transfer, frame) << "the case needs a transfer above the stored size";
    memory_.stride = 64 * 60 * 5 / 4;
    memory_.frameBytes = transfer;
    ASSERT_EQ(DownloadAll(Base("room"), 9), QV_ERR_NONE);
    EXPECT_EQ(Describe("room").frameSize, frame);
    const auto played = Play("room", frame, 9);
    ASSERT_EQ(played.size(), 9u);
    for (uint32_t f = 0; f < 9; ++f) EXPECT_EQ(played[f], Pattern(f, frame)) << f;
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

ssize_t FailingWrite(int, const void*, size_t) {
    errno = EIO;
    return -1;
}

// A ring the allocator refuses leaves the writer unstarted, with the code that says why.
TEST(RawWriter, ARingThatCannotBeAllocatedIsNoResources) {
    RAW_WRITER_STATE writer;
    EXPECT_EQ(writer.Start(size_t{1} << 60, true), QV_ERR_NO_RESOURCES);
    EXPECT_FALSE(writer.Started());
    EXPECT_FALSE(writer.Threaded());
}

// After a failed write every buffer queued is still handed back: the caller
// never waits for a writer that was not woken.
TEST(RawWriter, BuffersQueuedAfterAFailedWriteAreHandedBack) {
    TempDir dir;
    RAW_WRITER_STATE writer;
    ASSERT_EQ(writer.Start(64, true), QV_ERR_NONE);
    writer.ops.write = FailingWrite;
    writer.progressWaitMs = 200;
    const int fd = ::open(dir.Path("f.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    writer.SetFile(fd);
    uint8_t* slot = nullptr;
    ASSERT_EQ(writer.NextFreeSlot(slot), QV_ERR_NONE);
    ASSERT_EQ(writer.Queue(64, true), QV_ERR_NONE);
    EXPECT_EQ(writer.Drain(), QV_ERR_PORT);
    for (int i = 0; i < 2 * static_cast<int>(kRawWriterRing); ++i) {
        ASSERT_EQ(writer.NextFreeSlot(slot), QV_ERR_NONE) << i;
        EXPECT_EQ(writer.Queue(64, true), QV_ERR_PORT) << i;
    }
    EXPECT_EQ(writer.Drain(), QV_ERR_PORT);
    EXPECT_EQ(writer.RecordsWritten(), 0u);
    writer.Release();
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Without the read seam: the frames come through the camera's own read-out
// (the J read-out's undecoded path) from the port, one image read per frame.
TEST_F(Download, FramesThroughTheCamerasOwnReadOut) {
    MakeCamera(kZ9, kSide, kSide);
    ReadThroughTheCamera();
    ASSERT_TRUE(cam_->AllocWork(1 << 20));
    const uint32_t transfer =
        PlanJTransfer(Cam().View(), Cam().m_Settings.m_CamFile, 0, {.flags = kReadOutUndecoded}).alignedBytes;
    for (uint32_t f = 0; f < 3; ++f) cam_->fake.QueueImage({.bytes = Pattern(f, transfer)});
    ASSERT_EQ(DownloadAll(Base("own"), 3, 0x4000), QV_ERR_NONE);
    ASSERT_EQ(cam_->fake.reads.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(cam_->fake.reads[f].addressLow, 0x4000 + f * kStride) << f;
        EXPECT_EQ(cam_->fake.reads[f].size, transfer) << f;
    }
    ExpectPlaysBack("own", 3);
    _QV_STATISTICS stats{};
    ASSERT_EQ(Cam().ReadStatistics(&stats), QV_ERR_NONE);
    EXPECT_EQ(stats.nBytesLo, 3 * transfer) << "every raw read counts its bytes";
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// An old-generation P4 (model 19): its raw reads come through its read-out
// from the port, one image read per frame at the frame's own address. The
// transfer is the camera's packets: W x H samples of 10 bits (no dark columns
// here), 1240 bytes to each packet of 1280; plus mode halves the rows and the
// address. 64 x 60 samples are 4800 bytes in 4 packets, 64 x 30 are 2400 in 2.
// The ring slot holds the transfer whole even where it is more than the
// record's frame (the sanitizer tree sees any write past a slot).
TEST_F(Download, OldPFramesThroughTheReadOutsUndecodedPath) {
    constexpr uint32_t kWidth = 64, kHeight = 60, kFrameBytes = 3840, kRecordData = 4092;
    constexpr uint32_t kAt = 0x20000, kStep = 0x10000;
    for (const uint32_t plus : {0u, 1u}) {
        SCOPED_TRACE(plus != 0 ? "plus mode" : "full rows");
        const uint32_t kTransfer = plus != 0 ? 2 * 1280 : 4 * 1280;
        MakeCamera(19, kWidth, kHeight, 80, 0);
        ReadThroughTheCamera();
        cam_->Settings().bPlus = plus;
        cam_->Settings().nCmpRatio = 100;
        // The read-out takes the transfer into the camera's first work buffer.
        ASSERT_TRUE(cam_->AllocWork(8192));
        for (uint32_t f = 0; f < 3; ++f) cam_->fake.QueueImage({.bytes = Pattern(f, kTransfer)});
        const std::string recording = plus != 0 ? "p4plus" : "p4";
        const std::string base = Base(recording);
        for (uint32_t seq = 0; seq < 3; ++seq)
            ASSERT_EQ(Cam().FlushMemory(base.c_str(), kAt + seq * kStep, 0, kFrameBytes, 3, seq), QV_ERR_NONE) << seq;
        ASSERT_EQ(cam_->fake.reads.size(), 3u);
        for (uint32_t f = 0; f < 3; ++f) {
            EXPECT_EQ(cam_->fake.reads[f].addressLow, (kAt + f * kStep) / (plus + 1)) << f;
            EXPECT_EQ(cam_->fake.reads[f].size, kTransfer) << f;
            EXPECT_EQ(cam_->fake.reads[f].mode, 0) << f;
        }
        const auto played = Play(recording, kRecordData, 3);
        ASSERT_EQ(played.size(), 3u);
        // A record holds what the transfer brought, within the record; a record
        // longer than its transfer (half rows, rounded to whole pages) ends in zeros.
        for (uint32_t f = 0; f < 3; ++f) {
            std::vector<uint8_t> expected = Pattern(f, std::min(kTransfer, kRecordData));
            expected.resize(kRecordData, 0);
            EXPECT_EQ(played[f], expected) << "frame " << f;
        }
        EXPECT_EQ(cam_->fake.locks, cam_->fake.unlocks);
    }
}

// A frame whose settings make no transfer (a compression ratio of 0 leaves no
// bytes to read) is refused, decoded or not, before the port is asked for
// anything; the caller's buffer stays untouched and the lock balanced.
TEST_F(Download, OldPReadsOfNoTransferAreRefusedUntouched) {
    MakeCamera(19, 64, 60, 80, 0);
    cam_->Settings().nCmpRatio = 0;
    std::vector<uint8_t> out(8192, 0xEE);
    for (const int32_t flags :
         {0, static_cast<int32_t>(kReadOutMemoryBlock), static_cast<int32_t>(kReadOutSecondRawMode)}) {
        EXPECT_EQ(cam_->Read(out.data(), 0, flags), QV_ERR_FAILED) << flags;
        for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << flags;
    }
    EXPECT_TRUE(cam_->fake.reads.empty());
    EXPECT_EQ(cam_->fake.locks, cam_->fake.unlocks);
}

}  // namespace
}  // namespace qvtest
