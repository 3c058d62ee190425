// The current background and gains on the scripted camera: the frames each
// line records and reads, the averages in the current buffers and the CurCfg
// file, the blocks sent to cameras that correct with them, the progress
// totals, an abort, a silenced camera, and the reset.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/current_conditions.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/scripted_calibration_camera.h"

namespace {

using qvtest::CalCall;
using qvtest::CalCallRecord;
using qvtest::CalFileBuilder;
using qvtest::CalFrameRequest;
using qvtest::CalibrationCameraSpec;
using qvtest::LE16;
using qvtest::ScriptedCalibrationCamera;
using qvtest::TestCalibrationCamera;

// Bytes copied from each block, 768 16-bit words. The copy takes this length whatever the data, so
// the tests expect a short last block to arrive filled up to it: 2048 bytes make 2 blocks, the
// second with 512 bytes of data and 1024 of padding.
constexpr uint32_t kBlockBytes = 1536;

// A stub that also keeps the data of every block it takes.
class BlockKeepingCamera : public ScriptedCalibrationCamera {
public:
    using ScriptedCalibrationCamera::ScriptedCalibrationCamera;
    // Copies the block before handing the call on, so a block is kept even when the base class
    // then refuses it or raises an abort. The base call has to stay: CallsOf, CountOf, AbortAt and
    // currCalibAccepted work through it.
    bool WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A copy of the bytes rather than the pointer, so a sender that reuses one buffer for
        // successive blocks does not overwrite what was kept.
        blockData.emplace_back(bytes, bytes + kBlockBytes);
        return ScriptedCalibrationCamera::WriteCurrCalib(block, blocks, units, gainFlag, data);
    }
    // Joins two bytes, low byte first. The word index counts within one block, 0 to 767, and
    // neither index is checked, so a test makes sure of the block count first where it matters.
    uint16_t Word(size_t block, size_t word) const {
        return static_cast<uint16_t>(blockData[block][2 * word] | (blockData[block][2 * word + 1] << 8));
    }
    // One entry a call in order of arrival, not cleared between uploads: after a one-block
    // background upload the first block of a following gain upload is entry 1.
    std::vector<std::vector<uint8_t>> blockData;
};

// Every sample of a frame carries the frame's number: its address over the
// frame's bytes, or its index for the reads by index.
void NumberedFrames(ScriptedCalibrationCamera& stub, uint64_t frameBytes, bool words) {
    // Captures by value because the stub calls this long after NumberedFrames has returned.
    stub.frames = [frameBytes, words](const CalFrameRequest& r, std::span<uint8_t> frame) {
        // With frames of 1280 bytes a read at address 10240 gives 10240 / 1280 = 8. A frameBytes
        // of 0 marks reads by index and also keeps the division from being by zero.
        const auto number = static_cast<uint16_t>(frameBytes != 0 ? r.addressOrIndex / frameBytes : r.addressOrIndex);
        if (words)
            for (size_t i = 0; i + 1 < frame.size(); i += 2) {
                // Low byte first, as the 16-bit samples are read. In the 8-bit case below the
                // number is cut to one byte, so frame numbers must stay under 256 to remain
                // distinct.
                frame[i] = static_cast<uint8_t>(number);
                frame[i + 1] = static_cast<uint8_t>(number >> 8);
            }
        else
            std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(number));
    };
}

// The firmware of the new generation from which the camera keeps and uses a
// current calibration of its own.
constexpr uint32_t kCameraSideFirmware = 162;

// Gives each test a serial number, the CurCfg path that follows from it, and helpers that shape
// the scripted camera before an acquisition. Tests make their own camera and stub, so one test can
// run several cameras in a row against the same CurCfg file.
class CurrentConditions : public testing::Test {
protected:
    // Has to stay the first member: files and curCfg are initialised from it, and members are
    // initialised in the order of declaration.
    uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    std::string curCfg = qvtest::CurCfgPath(serial);

    // The sensor type, the calibration mode, the processing level and the dark rows keep the
    // defaults of the spec; a test that needs others changes the returned value before it builds
    // the camera.
    CalibrationCameraSpec Spec(uint32_t model, uint32_t newGen, uint32_t firmware) {
        return {.model = model, .firmware = firmware, .newGen = newGen, .serialNo = serial};
    }
    // A small sensor, all of it the window, so the lines that record the full
    // width record this one.
    static void Window(TestCalibrationCamera& camera, uint32_t width, uint32_t height) {
        // The size stands in three places, the sensor's maximum, the maximum in the settings and
        // the region of interest, and the pixel counts go with them. They have to agree, or the
        // window would be only a part of the sensor.
        camera.file.nMaxWidth = width;
        camera.file.nMaxHeight = height;
        camera.file.nMaxPixels = width * height;
        camera.file.Settings.nMaxWidth = width;
        camera.file.Settings.nMaxHeight = height;
        camera.file.Settings.nRoiWidth = width;
        camera.file.Settings.nRoiHeight = height;
        camera.file.Settings.nRoiPixels = width * height;
    }
    // Current buffers as an earlier acquisition left them.
    static void EarlierBuffers(TestCalibrationCamera& camera, uint32_t samples) {
        // The fill values 0x5555 and 0x6666 and the 7 x 3 window are ones no acquisition here
        // would produce, so a later check can tell an untouched buffer from a rewritten one. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        for (auto& slot : camera.cal.m_apCurBkgBuf) {
            ASSERT_TRUE(slot.Allocate(samples));
            std::fill(slot.Data(), slot.Data() + samples, 0x5555);
        }
        ASSERT_TRUE(camera.cal.m_pCurGainBuf.Allocate(samples));
        std::fill(camera.cal.m_pCurGainBuf.Data(), camera.cal.m_pCurGainBuf.Data() + samples, 0x6666);
        camera.cal.m_nCalRoiWidth = 7;
        camera.cal.m_nCalRoiHeight = 3;
    }
};

// ---- The window lines: a Z9 of the new generation -----------------------------

constexpr uint32_t kZ9 = 27;

// Follows one background acquisition from end to end: the recording, the order of the reads, the
// averages in the buffers and in the file, the blocks sent, the progress and the restored
// settings. Since each sample equals its frame's number, the averages show which frames went into
// which buffer.
TEST_F(CurrentConditions, WindowBackgroundAveragesEvenAndOddFramesWritesTheFileAndSendsIt) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    camera.file.Settings.nFlags1 |= 0x8;  // double exposures: odd frames too
    // Taken after the double-exposure flag is set, so the comparison at the end expects that flag
    // back as well.
    const _CAMERA_SETTINGS before = camera.file.Settings;
    BlockKeepingCamera stub(camera);
    // 16-bit frames of 10 bits: (64 x 16 x 10 + 7) / 8 bytes each.
    constexpr uint64_t kFrameBytes = 1280;
    NumberedFrames(stub, kFrameBytes, true);

    ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);

    // One recording of 80 frames; frames 8, 10 ... 70 then 9, 11 ... 71 at k x the frame's bytes.
    const auto records = stub.CallsOf(CalCall::Record);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].a, 80);
    const auto reads = stub.CallsOf(CalCall::ReadFrame);
    ASSERT_EQ(reads.size(), 64u);
    // The reads come in two runs, not interleaved: reads 0 to 31 are frames 8 to 70, reads 32 to
    // 63 are frames 9 to 71. With i = 31 the addresses are 70 x 1280 and 71 x 1280.
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(reads[i].a, int64_t{8 + 2 * i} * kFrameBytes) << i;
        EXPECT_EQ(reads[32 + i].a, int64_t{9 + 2 * i} * kFrameBytes) << i;
        EXPECT_EQ(reads[i].b, -1) << "no background subtracted";
    }
    EXPECT_EQ(stub.CallsOf(CalCall::Wait).back().a, 10000);

    // Averages: (8 + 10 + ... + 70) / 32 = 39, (9 + ... + 71) / 32 = 40.
    EXPECT_EQ(camera.cal.m_nCalRoiWidth, 64u);
    EXPECT_EQ(camera.cal.m_nCalRoiHeight, 16u);
    // The first and last samples are both checked, so an average that stopped short of the
    // window's end would show.
    EXPECT_EQ(camera.cal.m_apCurBkgBuf[0].Data()[0], 39);
    EXPECT_EQ(camera.cal.m_apCurBkgBuf[0].Data()[64 * 16 - 1], 39);
    EXPECT_EQ(camera.cal.m_apCurBkgBuf[1].Data()[0], 40);
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> b0(64 * 16), b1(64 * 16);
    void* buffers[] = {b0.data(), b1.data()};
    // Reads the section back through the public reader, which shows that the file holds the same
    // two averages as the buffers, even frames first.
    ASSERT_EQ(ReadCurCfgFile(serial, kZ9, DIR_CUR_BKG, &width, &height, buffers, 2), 1);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 16u);
    EXPECT_EQ(b0[100], 39);
    EXPECT_EQ(b1[100], 40);

    // 2048 bytes go out in 2 blocks of 2 units, the words as stored.
    const auto blocks = stub.CallsOf(CalCall::WriteCurrCalib);
    // 64 x 16 pixels of 2 bytes are 2048 bytes, and 2048 / 1536 rounds up to 2. Only the even
    // frames' buffer goes out; both buffers would take 4096 bytes and 3 blocks.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].b, 2);
    EXPECT_EQ(blocks[0].c, 2);
    EXPECT_EQ(blocks[0].d, 0);
    EXPECT_EQ(stub.Word(0, 0), 39);
    // Block 0 takes words 0 to 767, so the last of the 1024 words is word 255 of block 1 and word
    // 256 is the first of the padding.
    EXPECT_EQ(stub.Word(1, 64 * 16 - 768 - 1), 39);
    EXPECT_EQ(stub.Word(1, 64 * 16 - 768), 0) << "the last block padded with zeros";

    // Progress: 2 x 32 + 1, and one for an upload of 2048 bytes.
    EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, 2 * 32 + 1 + 1);
    // The acquisition may end below its total but must not pass it.
    EXPECT_LE(stub.ProgressCur(), stub.ProgressTotal());

    // The camera runs as before: settings byte for byte, flags down.
    EXPECT_EQ(std::memcmp(&camera.file.Settings, &before, sizeof before), 0);
    // The host's copy being right is not enough: the last settings sent have to be the old ones
    // too, or the camera would go on with the neutral set-up.
    EXPECT_EQ(std::memcmp(&stub.CallsOf(CalCall::WriteSettings).back().settings, &before, sizeof before), 0);
    EXPECT_EQ(camera.file.bRealSize, 0u);
    // With flags of 0 or 1 the sum is 0 only when the four are down, so one check covers them.
    EXPECT_EQ(camera.bkgAcquiring + camera.calAcquiring + camera.curCalAcquiring + camera.calBank2, 0u);
}

// Starts from settings that differ from the neutral ones in many fields, then looks at the first
// settings written, those in force while the frames are recorded.
TEST_F(CurrentConditions, TheNeutralSetUpIsWhatTheCameraRecordsWith) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    _CAMERA_SETTINGS& s = camera.file.Settings;
    // Each value here differs from the one expected below, so a field that the set-up forgot to
    // reset would be seen.
    s.nPipeFlags = 0x80080000;  // 12-bit pipeline, resizer
    s.nPipeFlags2 = 0x100;
    s.nGain = 2;
    s.nBrightness = 40;
    s.nCmpRatio = 50;
    s.nFlags1 = 0x60;
    s.nFlags2 = 0x1;
    s.nLut = 3;
    ScriptedCalibrationCamera stub(camera);
    ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);

    // At least two writes are needed, the neutral set-up first and the restored settings last. The
    // check is an ASSERT because front() on an empty list would be undefined.
    const auto writes = stub.CallsOf(CalCall::WriteSettings);
    ASSERT_GE(writes.size(), 2u);
    const _CAMERA_SETTINGS& n = writes.front().settings;
    EXPECT_EQ(n.nPipeFlags, 0u);
    EXPECT_EQ(n.nPipeFlags2, 0u);
    EXPECT_EQ(n.nGain, 0u);
    EXPECT_EQ(n.nImgFormat, 1u) << "16-bit grey";
    // The depth drops to 10 bits although the pipeline flags asked for 12: with those flags
    // cleared the frames come at the depth without the 12-bit pipeline.
    EXPECT_EQ(n.nPixDepth, 10u);
    EXPECT_EQ(n.nFlags1, 0u);
    EXPECT_EQ(n.nFlags2, 0u);
    // Neutral is not zero for every field: brightness, contrast, compression ratio, gamma and hue
    // have middle or full values of their own.
    EXPECT_EQ(n.nBrightness, 25u);
    EXPECT_EQ(n.nContrast, 10u);
    EXPECT_EQ(n.nCmpRatio, 100u);
    EXPECT_EQ(n.wGamma, 10u);
    EXPECT_EQ(n.nHue, 180u);
    EXPECT_EQ(n.nLut, 0u);
    EXPECT_EQ(n.bNoiseAuto, 0u);
    EXPECT_EQ(stub.CountOf(CalCall::OriginalRoi), 1u) << "the camera's own window";
    // s refers to the camera's live settings, so this reads the value after the acquisition, not
    // the one assigned above.
    EXPECT_EQ(s.nBrightness, 40u) << "restored";
}

// ---- The frames of each line --------------------------------------------------

struct LineCase {
    // Names the case in the trace of a failure, as the cases run in one test.
    const char* line;
    uint32_t model, newGen, firmware;
    // recordFrames is the count passed to Record, which is larger than the last frame read: 42 for
    // reads up to frame 40.
    uint32_t recordFrames, waitMs;
    uint32_t reads;
    int64_t firstRead, readStep;  // address or index of the first read, and between reads
    // How many grabs are opened, and closed again, and how many address lists are asked for. Both
    // are 0 for the lines that work out addresses themselves or read by plain index.
    size_t grabs, addressLists;
    // bytesPerPixel sets the expected length of a buffer: 32 x 8 x 2 = 512 for the lines that
    // store words, 256 for those that store bytes.
    uint32_t bytesPerPixel, buffers;  // of the file's section
};
// Window 32 x 8 of 8-bit frames (16-bit where the line records words): n = 256.
constexpr LineCase kLineCases[] = {
    {"QV3: 16-bit frames 1-16 at 2n", 1, 0, 0, 42, 6000, 16, 2 * 256, 2 * 256, 0, 0, 2, 1},
    {"QV6: even frames 10-40 at n", 4, 0, 0, 42, 10000, 16, 10 * 256, 2 * 256, 0, 0, 1, 2},
    {"D5: even frames 10-40 by index in a grab", 8, 0, 0, 42, 10000, 16, 10, 2, 1, 0, 1, 2},
    {"D3: frames 8-38 by index in a grab", 6, 0, 0, 42, 10000, 16, 8, 2, 1, 0, 1, 2},
    {"QV7: even frames 10-40 at n", 5, 0, 0, 42, 10000, 16, 10 * 256, 2 * 256, 0, 0, 1, 4},
    {"KF: as QV7", 12, 0, 0, 42, 10000, 16, 10 * 256, 2 * 256, 0, 0, 1, 4},
    {"P3 old generation: listed addresses of 81 frames", 18, 0, 0, 80, 10000, 32, 8, 2, 0, 1, 2, 2},
    {"W7: 100 frames, frames 8-70 by index", 46, 0, 0, 100, 5000, 32, 8, 2, 0, 0, 2, 2},
};

// Runs one background acquisition a row with the same serial, so the file of one case is still
// there when the next begins. The window is the same throughout and only background sections are
// written, which keeps the section at the front of the file.
TEST_F(CurrentConditions, EachLineRecordsAndReadsItsFrames) {
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.line);
        TestCalibrationCamera camera(Spec(c.model, c.newGen, c.firmware));
        Window(camera, 32, 8);
        camera.file.Settings.nPeriodSteps = 1000000;  // exposures well below the period
        ScriptedCalibrationCamera stub(camera);
        ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);

        const auto records = stub.CallsOf(CalCall::Record);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].a, c.recordFrames);
        EXPECT_EQ(stub.CallsOf(CalCall::Wait).back().a, c.waitMs);
        EXPECT_EQ(stub.CountOf(CalCall::OpenGrab), c.grabs);
        // Opens and closes are compared with the same number, so a grab left open fails the case.
        EXPECT_EQ(stub.CountOf(CalCall::CloseGrab), c.grabs);
        EXPECT_EQ(stub.CountOf(CalCall::AddressList), c.addressLists);
        const auto reads = stub.CallsOf(CalCall::ReadFrame);
        // Must hold before reads[1] is used below.
        ASSERT_EQ(reads.size(), c.reads);
        // Listed addresses of the stub's list: frame k at k x the transfer's bytes.
        const int64_t unit = c.addressLists != 0 ? (32 * 8 * 2) : 1;
        // In the table the rows by address already carry the factor n = 256, so their unit is 1.
        // For the P3 the unit is 512 bytes: frame 8 is read at 8 x 512 = 4096 and the next read is
        // 2 x 512 = 1024 further on.
        EXPECT_EQ(reads.front().a, c.firstRead * unit);
        EXPECT_EQ(reads[1].a - reads[0].a, c.readStep * unit);

        // The section in the file: its samples and buffers.
        qvtest::Bytes bytes = qvtest::ReadFileBytes(curCfg);
        // The file header and one section header. The word lambda does not check its offset, so a
        // shorter file has to stop the test here.
        ASSERT_GE(bytes.size(), 16u + 32u);
        const auto word = [&](size_t at) {
            // The top byte is widened before the shift because a byte of 0x80 or more shifted by
            // 24 would not fit in an int.
            return uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
        };
        // The section header follows the 16-byte file header: the id at byte 16, the buffer count
        // at 24 and the bytes per buffer at 28.
        EXPECT_EQ(word(16), uint32_t{DIR_CUR_BKG});
        EXPECT_EQ(word(16 + 8), c.buffers);
        EXPECT_EQ(word(16 + 12), 32u * 8u * c.bytesPerPixel);
        EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 0u) << "the old lines correct on the host";
    }
}

// The QV4 records twice over: a run for the even frames, then one recording for each single frame.
// Numbered frames tell the two apart in the slots: the run averages 25, and the single frames,
// read at address 0, give 0.
TEST_F(CurrentConditions, TheQv4WritesSixBuffersAndRecordsSingleFrames) {
    TestCalibrationCamera camera(Spec(2, 0, 0));
    Window(camera, 32, 8);
    camera.file.Settings.nPeriodSteps = 1000000;
    ScriptedCalibrationCamera stub(camera);
    // Bytes, not words: a frame is 32 x 8 = 256 bytes and address 256 k gives samples of k.
    NumberedFrames(stub, 256, false);
    ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);
    // One recording of 42 frames, then 16 single-frame recordings read at 0.
    const auto records = stub.CallsOf(CalCall::Record);
    // 1 + 16 recordings. The single-frame ones pass 0 as their frame count, not 1.
    ASSERT_EQ(records.size(), 17u);
    EXPECT_EQ(records[1].a, 0);
    EXPECT_EQ(stub.CallsOf(CalCall::Wait).back().a, 1000);
    EXPECT_EQ(stub.CallsOf(CalCall::ReadFrame).back().a, 0);
    // Below the period the even frames go to slot 2, the single frames to slot 0.
    const uint8_t* slot2 = reinterpret_cast<const uint8_t*>(camera.cal.m_apCurBkgBuf[2].Data());
    const uint8_t* slot0 = reinterpret_cast<const uint8_t*>(camera.cal.m_apCurBkgBuf[0].Data());
    EXPECT_EQ(slot2[0], 25) << "(10 + 12 + ... + 40) / 16";
    EXPECT_EQ(slot0[0], 0);
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> six(6, std::vector<uint8_t>(256));
    void* buffers[] = {six[0].data(), six[1].data(), six[2].data(), six[3].data(), six[4].data(), six[5].data()};
    // Asks for as many buffers as the section should hold. Stored buffers are repeated when more
    // are asked for than there are, so the count itself is checked in the raw file below.
    ASSERT_EQ(ReadCurCfgFile(serial, 2, DIR_CUR_BKG, &width, &height, buffers, 6), 1);
    const qvtest::Bytes bytes = qvtest::ReadFileBytes(curCfg);
    // The low byte of the section's buffer count, the third word after the 16-byte file header.
    EXPECT_EQ(bytes[16 + 8], 6) << "six buffers in the section";
    EXPECT_EQ(six[2][0], 25);
    // Progress: 2 x 16 + 1.
    EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, 33);
}

// The pass records twice, first with the dark-column correction off and then with it on, so its
// settings writes, recordings and progress differ from those of the plain window background.
TEST_F(CurrentConditions, TheDarkColumnPassMeasuresTheBackgroundGainWithTheCorrectionOff) {
    // In calibration mode the Z9 calibrates on the host's window; its sensor
    // measures the background gain with the dark-column correction off first.
    CalibrationCameraSpec spec = Spec(kZ9, 1, kCameraSideFirmware);
    spec.sensorType = 13;
    spec.calibrationMode = true;
    TestCalibrationCamera camera(spec);
    Window(camera, 64, 16);
    // The correction must be on beforehand, or the writes that turn it off and on again could not
    // be told from the others.
    camera.file.Settings.bNoiseDkCol = 1;
    ScriptedCalibrationCamera stub(camera);
    NumberedFrames(stub, 1280, true);
    ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);

    const auto writes = stub.CallsOf(CalCall::WriteSettings);
    // The ASSERT guards writes[1] and writes[2] below. The order matters too: the correction is
    // back on before the second recording, so the background itself is measured as the camera will
    // run.
    ASSERT_EQ(writes.size(), 4u) << "neutral, correction off, correction on, restored";
    EXPECT_EQ(writes[1].settings.bNoiseDkCol, 0u);
    EXPECT_EQ(writes[2].settings.bNoiseDkCol, 1u);
    EXPECT_EQ(stub.CountOf(CalCall::Record), 2u);
    // 32 reads for each of the two recordings.
    EXPECT_EQ(stub.CountOf(CalCall::ReadFrame), 64u);
    EXPECT_EQ(stub.CountOf(CalCall::BackgroundGain), 1u);
    EXPECT_EQ(stub.CountOf(CalCall::OriginalRoi), 0u) << "no sensor window in calibration mode";
    // 2 x 16 + 33 frames, and one for the upload.
    EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, 2 * 16 + 33 + 1);
}

// One camera, its exposure mode and the total it should announce. The total has to be known at the
// start, so it is worked out from the model and the exposure, not counted along the way.
struct ProgressCase {
    const char* what;
    uint32_t model, newGen, firmware;
    // doubleExposure sets the flag that brings in the odd frames; longExposure picks an exposure
    // that, with the read-out, fills the period.
    bool doubleExposure, longExposure;
    uint32_t total;
};
// T frames: 16, or 32 with double exposures.
constexpr ProgressCase kProgressCases[] = {
    {"QV7: T + 1", 5, 0, 0, false, false, 17},
    {"QV7 double exposures: T + 1", 5, 0, 0, true, false, 33},
    {"QV5 below the period: T + 1", 3, 0, 0, false, false, 17},
    {"QV5 reaching the period: 2T + 1", 3, 0, 0, false, true, 33},
    {"QV4: always 2T + 1", 2, 0, 0, false, false, 33},
    {"W7: 2T + 1", 46, 0, 0, false, false, 33},
    {"Z9 new generation: 2T + 1 and the upload", kZ9, 1, kCameraSideFirmware, false, false, 34},
    {"Z9 double exposures: 2T + 1 and the upload", kZ9, 1, kCameraSideFirmware, true, false, 66},
};

// Compares the total announced at the start with the one at the end, so a total corrected on the
// way would fail as well.
TEST_F(CurrentConditions, BackgroundProgressTotals) {
    for (const auto& c : kProgressCases) {
        SCOPED_TRACE(c.what);
        TestCalibrationCamera camera(Spec(c.model, c.newGen, c.firmware));
        Window(camera, 64, 16);
        _CAMERA_SETTINGS& s = camera.file.Settings;
        if (c.doubleExposure) s.nFlags1 |= 0x8;
        // Read-out steps: 16 rows of 100 clocks at divider 1; the exposure
        // ends 100 steps before the period, or reaches it.
        camera.file.nClocksPerRow = 100;
        // The read-out takes 16 x 100 / 1 = 1600 steps of the 5000-step period. An exposure of
        // 3300 ends at 4900, below the period; 3400 ends at 5000 exactly and counts as reaching
        // it.
        camera.file.nClockDivider = 1;
        s.nPeriodSteps = 5000;
        s.nExposureSteps = c.longExposure ? 3400 : 3300;
        ScriptedCalibrationCamera stub(camera);
        ASSERT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NONE);
        EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, c.total);
        EXPECT_EQ(stub.ProgressTotal(), c.total);
        EXPECT_LE(stub.ProgressCur(), c.total);
    }
}

// The gains follow the path of the background but with 32 frames, the automatic noise setting on,
// and an upload that joins each gain with a background offset.
TEST_F(CurrentConditions, WindowGainsAverage32FramesAndGoOutAsPairs) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    const _CAMERA_SETTINGS before = camera.file.Settings;
    BlockKeepingCamera stub(camera);
    // A flat field.
    stub.frames = [](const CalFrameRequest&, std::span<uint8_t> frame) {
        // The frame is a span of bytes, so the loop goes in steps of two and writes 512 = 0x0200
        // low byte first. The bound i + 1 keeps an odd last byte out.
        for (size_t i = 0; i + 1 < frame.size(); i += 2) {
            frame[i] = 0x00;
            frame[i + 1] = 0x02;  // 512
        }
    };
    ASSERT_EQ(AcquireCurrentPSC(camera.cam, stub), QV_ERR_NONE);

    EXPECT_EQ(stub.CountOf(CalCall::ReadFrame), 32u);
    // The background's neutral set-up has this setting at 0; for the gains it is 1.
    EXPECT_EQ(stub.CallsOf(CalCall::WriteSettings).front().settings.bNoiseAuto, 1u);
    EXPECT_EQ(stub.CallsOf(CalCall::WriteSettings).front().settings.nRoiPixels, 64u * 16u);
    // A flat field gives gains of 1.0.
    EXPECT_EQ(camera.cal.m_pCurGainBuf.Data()[0], 1024);
    EXPECT_EQ(camera.cal.m_pCurGainBuf.Data()[64 * 16 - 1], 1024);
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> gains(64 * 16);
    void* buffers[] = {gains.data()};
    ASSERT_EQ(ReadCurCfgFile(serial, kZ9, DIR_CUR_GAIN, &width, &height, buffers, 1), 1);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(gains[5], 1024);
    // 4096 bytes of pairs: 3 blocks of 1 unit; no background of this window yet: offsets 0.
    const auto blocks = stub.CallsOf(CalCall::WriteCurrCalib);
    // 1024 pixels of 4 bytes are 4096 bytes, and 4096 / 1536 = 2.67 rounds up to 3, one more than
    // the background of the same window takes.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].c, 1);
    EXPECT_EQ(blocks[0].d, 1);
    // A pair is the offset first, then the gain, so even words of a block are offsets and odd
    // words gains.
    EXPECT_EQ(stub.Word(0, 0), 0);
    EXPECT_EQ(stub.Word(0, 1), 1024);
    // 32 frames and one for the upload.
    EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, 33);
    EXPECT_EQ(std::memcmp(&camera.file.Settings, &before, sizeof before), 0);
    EXPECT_EQ(camera.pscAcquiring.load() + camera.calAcquiring + camera.curCalAcquiring, 0u);
}

// The gains are measured on the flat field as the sensor gives it: every
// frame is read without a calibration pair (-1), not as the read-out gives it
// with the current background and the dot correction taken off. Here the
// read-out would give each sample 100 less: the raw averages 500 and 400 give
// the level 500 and the gains 500 x 1024 / 500 = 1024 and 500 x 1024 / 400 =
// 1280, where the corrected ones (400, 300) would give 1024 and 1365.
TEST_F(CurrentConditions, GainsAverageTheFramesWithoutCorrection) {
    // Old settings and buffers play no part here; only the pair index of the reads and the
    // resulting gains are looked at.
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    ScriptedCalibrationCamera stub(camera);
    stub.frames = [](const CalFrameRequest& r, std::span<uint8_t> frame) {
        // The stub plays the read-out: a pair index other than -1 costs each sample 100. A
        // correction applied by mistake therefore changes the gains and not only the log.
        const uint16_t taken = r.pairIndex == -1 ? 0 : 100;
        for (size_t i = 0; i + 1 < frame.size(); i += 2) {
            // i counts bytes, so i / 2 is the pixel; even pixels get 500 and odd ones 400. The
            // rows are 64 pixels wide, so the columns keep the same value from row to row.
            const auto v = static_cast<uint16_t>((i / 2 % 2 == 0 ? 500 : 400) - taken);
            frame[i] = static_cast<uint8_t>(v);
            frame[i + 1] = static_cast<uint8_t>(v >> 8);
        }
    };
    ASSERT_EQ(AcquireCurrentPSC(camera.cam, stub), QV_ERR_NONE);

    const auto reads = stub.CallsOf(CalCall::ReadFrame);
    ASSERT_EQ(reads.size(), 32u);
    for (const CalCallRecord& r : reads) EXPECT_EQ(r.b, -1) << "the read of frame " << r.c;
    // Looks at every pixel, since the two gains alternate and a check of one sample could not show
    // a shifted or averaged result.
    for (uint32_t i = 0; i < 64 * 16; ++i)
        ASSERT_EQ(camera.cal.m_pCurGainBuf.Data()[i], i % 2 == 0 ? 1024 : 1280) << "pixel " << i;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> gains(64 * 16);
    void* buffers[] = {gains.data()};
    ASSERT_EQ(ReadCurCfgFile(serial, kZ9, DIR_CUR_GAIN, &width, &height, buffers, 1), 1);
    EXPECT_EQ(gains[0], 1024);
    EXPECT_EQ(gains[1], 1280);
}

// This line has to clear the memory and switch to raw mode before recording, then undo both in the
// opposite order. The test picks those calls out of the log and compares their order.
TEST_F(CurrentConditions, TextProtocolGainsRunInRawModeWithTheMemoryErased) {
    TestCalibrationCamera camera(Spec(12, 0, 0));
    Window(camera, 32, 8);
    ScriptedCalibrationCamera stub(camera);
    ASSERT_EQ(AcquireCurrentPSC(camera.cam, stub), QV_ERR_NONE);
    std::vector<CalCall> order;
    // Reads, waits and settings writes are left out, so that only the order of these three kinds
    // counts.
    for (const CalCallRecord& r : stub.Log())
        if (r.kind == CalCall::EraseMemory || r.kind == CalCall::RawMode || r.kind == CalCall::Record)
            order.push_back(r.kind);
    EXPECT_EQ(order, (std::vector<CalCall>{CalCall::EraseMemory, CalCall::RawMode, CalCall::Record, CalCall::RawMode,
                                           CalCall::EraseMemory}));
    const auto raw = stub.CallsOf(CalCall::RawMode);
    // 5 is sent ahead of the recording and 4 after it, the mode the camera is left in.
    EXPECT_EQ(raw[0].a, 5);
    EXPECT_EQ(raw[1].a, 4);
    // The pause of 200 has to be the second call of the whole log, before raw mode is entered.
    EXPECT_EQ(stub.Log()[1].kind, CalCall::Pause);
    EXPECT_EQ(stub.Log()[1].a, 200);
    EXPECT_EQ(stub.CountOf(CalCall::ReadFrame), 64u);
    // One step for each of the 64 reads and none for an upload, as this line sends no blocks.
    EXPECT_EQ(stub.CallsOf(CalCall::StartProgress).front().a, 64);
    EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 0u);
}

// ---- Failures ------------------------------------------------------------------

struct FailureCase {
    // One failed acquisition: which of the two is run, and where it breaks off.
    const char* what;
    bool gains;
    // A failed wait stops the run before any frame is read; a failed fourth read comes with three
    // frames already taken in, so partial sums exist that must not reach the buffers.
    bool waitFails;  // else the fourth read fails
};
constexpr FailureCase kFailureCases[] = {
    {"background, silenced camera", false, true},
    {"background, failed read", false, false},
    {"gains, silenced camera", true, true},
    {"gains, failed read", true, false},
};

// The averages must be complete before the buffers, the window size or the file change. Both
// acquisitions are broken off at both points and everything from before is compared, along with
// the flags and settings, which have to be put back on the failure path too.
TEST_F(CurrentConditions, AFailedWaitOrReadLeavesTheBuffersAndTheFileAsTheyWere) {
    for (const auto& c : kFailureCases) {
        SCOPED_TRACE(c.what);
        // The expected bytes come from the builder, not from reading the file, so they do not
        // depend on what was on disk.
        const qvtest::Bytes earlier =
            CalFileBuilder::CurCfg(kZ9)
                .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2, 3, 4})}, .width = 2, .height = 2})
                .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1025, 1026, 1027})}, .width = 2, .height = 2})
                .FileBytes();
        // Written anew for each case. The sections are 2 x 2 while the camera's window is 64 x 16,
        // so even a single section written by mistake would start the file afresh and drop the
        // other.
        CalFileBuilder::CurCfg(kZ9)
            .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2, 3, 4})}, .width = 2, .height = 2})
            .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1025, 1026, 1027})}, .width = 2, .height = 2})
            .WriteTo(curCfg);
        TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
        Window(camera, 64, 16);
        EarlierBuffers(camera, 64 * 16);
        const _CAMERA_SETTINGS before = camera.file.Settings;
        ScriptedCalibrationCamera stub(camera);
        NumberedFrames(stub, 1280, true);
        // The scripted reads count from 0, so 3 is the fourth.
        if (c.waitFails)
            stub.allWaitsFail = true;
        else
            stub.failingReads = {3};

        const QV_ERROR result = c.gains ? AcquireCurrentPSC(camera.cam, stub) : AcquireCurrentBkg(camera.cam, stub);
        // The caller can tell the two apart: a wait that runs out is a timeout, a read that fails
        // is a port error.
        EXPECT_EQ(result, c.waitFails ? QV_ERR_TIMEOUT : QV_ERR_PORT);
        EXPECT_EQ(qvtest::ReadFileBytes(curCfg), earlier);
        EXPECT_EQ(camera.cal.m_apCurBkgBuf[0].Data()[0], 0x5555);
        EXPECT_EQ(camera.cal.m_apCurBkgBuf[1].Data()[64 * 16 - 1], 0x5555);
        EXPECT_EQ(camera.cal.m_pCurGainBuf.Data()[0], 0x6666);
        // The window size belongs to the buffers' content; old samples under a new size would be
        // read with the wrong shape.
        EXPECT_EQ(camera.cal.m_nCalRoiWidth, 7u);
        EXPECT_EQ(camera.cal.m_nCalRoiHeight, 3u);
        EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 0u);
        EXPECT_EQ(std::memcmp(&camera.file.Settings, &before, sizeof before), 0);
        EXPECT_EQ(std::memcmp(&stub.CallsOf(CalCall::WriteSettings).back().settings, &before, sizeof before), 0);
        EXPECT_EQ(camera.bkgAcquiring + camera.pscAcquiring + camera.calAcquiring + camera.curCalAcquiring, 0u);
    }
}

// The abort comes with the sixth of 32 reads, when sums are under way but no average is finished.
TEST_F(CurrentConditions, AnAbortBetweenFramesWritesNothing) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    EarlierBuffers(camera, 64 * 16);
    const _CAMERA_SETTINGS before = camera.file.Settings;
    ScriptedCalibrationCamera stub(camera);
    stub.AbortAt(CalCall::ReadFrame, 5);
    EXPECT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_ABORTED);
    // The scripted call numbers start at 0, so call 5 is the sixth read, and it is the last one
    // made.
    EXPECT_EQ(stub.CountOf(CalCall::ReadFrame), 6u) << "no frame after the abort";
    EXPECT_FALSE(qvtest::FileExists(curCfg));
    EXPECT_EQ(camera.cal.m_apCurBkgBuf[0].Data()[0], 0x5555);
    EXPECT_EQ(std::memcmp(&camera.file.Settings, &before, sizeof before), 0);
}

// By the time blocks go out the averages are already in the file, so an abort here stops the
// sending without taking the file back.
TEST_F(CurrentConditions, AnAbortInTheUploadEndsItWithAborted) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    // 8192 / 1536 = 5.33 rounds up to 6, so an abort at the second block leaves four unsent.
    Window(camera, 64, 64);  // 8192 bytes: 6 blocks
    ScriptedCalibrationCamera stub(camera);
    stub.AbortAt(CalCall::WriteCurrCalib, 1);
    EXPECT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_ABORTED);
    EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 2u) << "the blocks after the abort stay unsent";
    EXPECT_TRUE(qvtest::FileExists(curCfg)) << "the file was written before the upload";
}

// A refusal is final: the block is not sent again, the second of the two is not tried, and the
// error is a general failure rather than an abort.
TEST_F(CurrentConditions, ARefusedBlockFailsTheAcquisition) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    Window(camera, 64, 16);
    ScriptedCalibrationCamera stub(camera);
    stub.currCalibAccepted = false;
    EXPECT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_FAILED);
    EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 1u);
}

// A CurCfg file that cannot be written (a folder stands in its place) fails
// both acquisitions, though every frame was read; nothing goes to the camera.
TEST_F(CurrentConditions, ACurCfgFileThatCannotBeWrittenFailsBothAcquisitions) {
    // A folder at the file's path makes the write fail whatever the user's rights, where a
    // read-only file might not stop a privileged user.
    ASSERT_EQ(mkdir(curCfg.c_str(), 0700), 0) << curCfg;
    for (const bool gains : {false, true}) {
        SCOPED_TRACE(gains ? "gains" : "background");
        TestCalibrationCamera camera(Spec(kZ9, 0, 150));
        Window(camera, 64, 16);
        ScriptedCalibrationCamera stub(camera);
        const QV_ERROR result = gains ? AcquireCurrentPSC(camera.cam, stub) : AcquireCurrentBkg(camera.cam, stub);
        EXPECT_EQ(result, QV_ERR_FAILED);
        // Shows that the failure comes from the write at the end and not from an early refusal.
        EXPECT_GT(stub.CountOf(CalCall::ReadFrame), 0u);
        EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 0u);
    }
    // rmdir removes only an empty folder, so this also shows that nothing was written into it, and
    // it clears the path for the clean-up.
    EXPECT_EQ(rmdir(curCfg.c_str()), 0);
}

// With firmware 129 both acquisitions have to be turned down before the first call to the camera,
// hence the empty log over the two of them.
TEST_F(CurrentConditions, NewGenerationFirmwareWithoutCurrentCalibrationIsRefusedUntouched) {
    TestCalibrationCamera camera(Spec(kZ9, 1, 129));
    ScriptedCalibrationCamera stub(camera);
    EXPECT_EQ(AcquireCurrentBkg(camera.cam, stub), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(AcquireCurrentPSC(camera.cam, stub), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(stub.Log().empty());
}

// ---- The upload ------------------------------------------------------------------

TEST_F(CurrentConditions, A1024SquareGainSectionGoesOutIn2731BlocksWithProgressEvery50) {
    // Plain values apart from the first pixel, whose gain 1111 and offset 77 show which section
    // each half of a pair came from.
    std::vector<uint16_t> gains(1024 * 1024, 1024), backgrounds(1024 * 1024, 0);
    gains[0] = 1111;
    backgrounds[0] = 77;
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(backgrounds)}, .width = 1024, .height = 1024})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16(gains)}, .width = 1024, .height = 1024})
        .WriteTo(curCfg);
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    BlockKeepingCamera stub(camera);
    ASSERT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_GAIN, 1024, 1024), QV_ERR_NONE);
    const auto blocks = stub.CallsOf(CalCall::WriteCurrCalib);
    // 1024 x 1024 pairs of 4 bytes are 4194304 bytes; divided by 1536 that is 2730.67, so 2731
    // blocks.
    ASSERT_EQ(blocks.size(), 2731u);
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        // Each block carries its own number and the total, both the same in meaning for every
        // block, while the units stay at 1 and the gain flag at 1.
        ASSERT_EQ(blocks[i].a, i);
        ASSERT_EQ(blocks[i].b, 2731);
        ASSERT_EQ(blocks[i].c, 1);
        ASSERT_EQ(blocks[i].d, 1);
    }
    EXPECT_EQ(stub.Word(0, 0), 77);
    EXPECT_EQ(stub.Word(0, 1), 1111);
    // 2700 / 50 + 1 = 55: the report for block 0 counts, and the last block, 2730, brings none of
    // its own.
    EXPECT_EQ(stub.CountOf(CalCall::Progress), 55u) << "after blocks 0, 50, ... 2700";

    ASSERT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_BKG, 1024, 1024), QV_ERR_NONE);
    const auto all = stub.CallsOf(CalCall::WriteCurrCalib);
    // The log runs on over both uploads. The background has half the bytes, 2097152 / 1536 =
    // 1365.33, hence 1366 blocks of its own.
    ASSERT_EQ(all.size(), 2731u + 1366u);
    EXPECT_EQ(all.back().b, 1366);
    EXPECT_EQ(all.back().c, 2);
    EXPECT_EQ(all.back().d, 0);
}

// At this processing level the words are not sent as stored: backgrounds go out negated, and gains
// are scaled by the background gain with the offset scaled by the result.
TEST_F(CurrentConditions, TheCameraSubtractingItselfTakesNegatedWordsAndScaledPairs) {
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({512, 100})}, .width = 2, .height = 1})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({2048, 1000})}, .width = 2, .height = 1})
        .WriteTo(curCfg);
    CalibrationCameraSpec spec = Spec(kZ9, 1, kCameraSideFirmware);
    spec.procLevel = 2;
    TestCalibrationCamera camera(spec);
    // 1536 / 1024 = 1.5, the factor applied to the gains below.
    camera.file.nBkgGain = 1536;
    BlockKeepingCamera stub(camera);
    ASSERT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_BKG, 2, 1), QV_ERR_NONE);
    // Negative words go out in two's complement: 65536 - 512 = 0xFE00 and 65536 - 100 = 0xFF9C.
    EXPECT_EQ(stub.Word(0, 0), 0xFE00);  // -512
    EXPECT_EQ(stub.Word(0, 1), 0xFF9C);  // -100
    ASSERT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_GAIN, 2, 1), QV_ERR_NONE);
    // g = 2048 x 1.5 = 3072, offset -512 / 1024 x 3072 = -1536; g = 1500, offset -100 / 1024 x 1500 = -146.48.
    EXPECT_EQ(stub.Word(1, 0), 0xFA00);
    // Block 1, because the background upload just before left its single block at index 0.
    EXPECT_EQ(stub.Word(1, 1), 3072);
    // -146.48 goes out as -146, which is 65536 - 146 = 0xFF6E; rounding downwards would have given
    // -147.
    EXPECT_EQ(stub.Word(1, 2), 0xFF6E);
    EXPECT_EQ(stub.Word(1, 3), 1500);
}

// The file holds the image without pad rows, so the upload has to build a larger window from it.
// The checks look at both edges of the image inside the block and at the folder afterwards.
TEST_F(CurrentConditions, PaddedSensorsSendThePaddedWindowAndLeaveNoTemporary) {
    // The J4 sensor keeps 8 pad rows above the image.
    constexpr uint32_t kJ4 = 10;
    CalFileBuilder::CurCfg(kJ4)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(std::vector<uint16_t>(16 * 8, 9))}, .width = 16, .height = 8})
        .WriteTo(curCfg);
    CalibrationCameraSpec spec = Spec(kJ4, 1, kCameraSideFirmware);
    spec.sensorType = 8;
    spec.darkRows = 4;
    TestCalibrationCamera camera(spec);
    BlockKeepingCamera stub(camera);
    ASSERT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_BKG, 16, 8), QV_ERR_NONE);
    // 16 x 16 words: 8 rows of zeros, then the image.
    ASSERT_EQ(stub.blockData.size(), 1u);
    // 8 pad rows of 16 words put the image at word 128, and its 128 words end at 255. Word 256 is
    // already the block's padding, so the four checks stand on either side of both borders.
    EXPECT_EQ(stub.Word(0, 16 * 8 - 1), 0);
    EXPECT_EQ(stub.Word(0, 16 * 8), 9);
    EXPECT_EQ(stub.Word(0, 16 * 16 - 1), 9);
    EXPECT_EQ(stub.Word(0, 16 * 16), 0);
    EXPECT_TRUE(qvtest::TemporariesOf(curCfg).empty());
}

// A missing file and a section of another size end the same way, and neither may send a block:
// samples of an 8 x 8 window mean nothing in a 4 x 4 one.
TEST_F(CurrentConditions, AnUploadWithoutAFileOrOfAnotherWindowFails) {
    TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
    ScriptedCalibrationCamera stub(camera);
    EXPECT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_BKG, 4, 4), QV_ERR_FAILED);
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(std::vector<uint16_t>(64, 1))}, .width = 8, .height = 8})
        .WriteTo(curCfg);
    EXPECT_EQ(UploadCurrCalibFile(camera.cam, stub, serial, DIR_CUR_BKG, 4, 4), QV_ERR_FAILED);
    EXPECT_EQ(stub.CountOf(CalCall::WriteCurrCalib), 0u);
}

// ---- The reset --------------------------------------------------------------------

TEST_F(CurrentConditions, ResetNeutralisesTheBuffersWithOrWithoutAFile) {
    // A missing file is not an error for the reset. The case without a file runs first, as the
    // second one writes it.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a file" : "without a file");
        if (withFile)
            CalFileBuilder::CurCfg(kZ9)
                .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2})}, .width = 2, .height = 1})
                .WriteTo(curCfg);
        TestCalibrationCamera camera(Spec(kZ9, 1, kCameraSideFirmware));
        EarlierBuffers(camera, 64);
        // The reset must skip an empty slot, neither failing on it nor allocating it.
        camera.cal.m_apCurBkgBuf[5].Release();  // a slot the camera does not keep stays absent
        EXPECT_EQ(ResetCurrentCal(camera.cam), QV_ERR_NONE);
        EXPECT_FALSE(qvtest::FileExists(curCfg));
        for (uint32_t k = 0; k < 5; ++k) {
            // Checks the whole buffer up to Count(), so samples beyond a smaller window would not
            // escape.
            const auto& slot = camera.cal.m_apCurBkgBuf[k];
            EXPECT_TRUE(std::all_of(slot.Data(), slot.Data() + slot.Count(), [](uint16_t v) { return v == 0; })) << k;
        }
        EXPECT_TRUE(camera.cal.m_apCurBkgBuf[5].Empty());
        const auto& gains = camera.cal.m_pCurGainBuf;
        // Neutral for gains is 1024, the fixed-point 1.0, where zeros would black out the image.
        EXPECT_TRUE(std::all_of(gains.Data(), gains.Data() + gains.Count(), [](uint16_t v) { return v == 1024; }));
    }
}

}  // namespace
