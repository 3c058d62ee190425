// A camera object whose recorded memory is a pattern, for the download to disk:
// frame n of the recording lies at start + n x stride (or is frame number n on
// the families that read by number) and its stored bytes are FrameByte(n, i).
// Every read the download makes reaches the camera through the read seam and
// is logged. With `pipelined`, the camera answers a single read (flag bit 30)
// with the frame of the single read before it, as the cameras that pipeline
// their reads do. The recording is then played back through the raw-file
// player, frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/camera_object/orv_camera.h"
#include "imaging/readout/readout_context.h"
#include "ports/raw/raw_port.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/recordings/recording_generator.h"
#include "tests/support/temp_dir.h"

namespace qvtest {

struct PatternMemory {
    uint64_t start = 0;
    uint64_t stride = 0;      // 0: addresses are frame numbers
    uint32_t frameBytes = 0;  // bytes a raw read writes
    bool pipelined = false;
    QV_ERROR failAtRead = QV_ERR_NONE;  // the result of every read from number failReadIndex on
    size_t failReadIndex = SIZE_MAX;
    std::vector<FrameReadCall> calls;
    std::vector<uint32_t> formats;  // the image format each read was made with
    int64_t previousSingle = -1;    // frame of the last single read

    uint32_t FrameOf(int64_t address) const {
        if (stride == 0) return static_cast<uint32_t>(address);
        return static_cast<uint32_t>((static_cast<uint64_t>(address) - start) / stride);
    }
    static QV_ERROR Read(void* context, const FrameReadCall& call) {
        auto& self = *static_cast<PatternMemory*>(context);
        self.calls.push_back(call);
        self.formats.push_back(call.file->Settings.nImgFormat);
        if (self.calls.size() - 1 >= self.failReadIndex) return self.failAtRead;
        int64_t frame = self.FrameOf(call.address);
        if (self.pipelined && (call.flags & kReadOutSecondRawMode) != 0) {
            const int64_t answer = self.previousSingle;
            self.previousSingle = frame;
            frame = answer;
            if (frame < 0) {
                std::memset(call.buffer, 0x5A, self.frameBytes);  // whatever the camera held before
                return QV_ERR_NONE;
            }
        }
        auto* out = static_cast<uint8_t*>(call.buffer);
        for (uint32_t i = 0; i < self.frameBytes; ++i) out[i] = FrameByte(static_cast<uint32_t>(frame), i);
        return QV_ERR_NONE;
    }
    static QV_ERROR Available(void*) { return QV_ERR_NONE; }
};

class DownloadTest : public testing::Test {
protected:
    // A new-generation Z9 camera in its native size: frames of W x H 8-bit
    // samples stored as R4K(W x H) bytes, W x H x 5/4 bytes apart in memory.
    void MakeCamera(uint32_t model, uint32_t width, uint32_t height, uint32_t firmware = 150, uint32_t newGen = 1) {
        cam_ = std::make_unique<CameraObjectFixture>(model, width, height);
        COrvCamera& c = cam_->cam;
        c.m_Id.m_nFirmware = firmware;
        c.m_Id.m_bNewGen = newGen;
        c.m_Id.m_nSerialNo = 4711;
        c.m_Id.m_nInterface = 1;
        cam_->File().bRealSize = 1;
        cam_->Settings().nPixDepth = 8;
        cam_->Resolve();
        c.SetFrameReadSeam({.context = &memory_, .read = PatternMemory::Read, .available = PatternMemory::Available});
    }
    COrvCamera& Cam() { return cam_->cam; }
    // The frames come through the camera's own read-out from the port; the
    // availability is still answered by the test.
    void ReadThroughTheCamera() {
        Cam().SetFrameReadSeam({.context = &memory_, .available = PatternMemory::Available});
    }

    std::string Base(const std::string& recording) {
        std::filesystem::create_directories(dir_.Path(recording));
        return dir_.Path(recording + "/rec");
    }

    // Downloads frames 0 .. total-1; the first failing call's code.
    QV_ERROR DownloadAll(const std::string& base, uint32_t total, uint32_t startLo = 0) {
        for (uint32_t seq = 0; seq < total; ++seq) {
            const QV_ERROR r = Cam().FlushMemory(base.c_str(), startLo, 0, seq, total, seq);
            if (r != QV_ERR_NONE) return r;
        }
        return QV_ERR_NONE;
    }

    // The raw-file player opened on a recording of the test's folder; false,
    // with a failure, when it does not open.
    bool OpenRecording(const std::string& recording, CRawPort& port) {
        _QV_LINKINIT link{};
        strcpy(link.szFolder, dir_.Path("").c_str());
        CRawPort::LinkInit(link);
        _QV_ENUMITEMEX item{};
        strncpy(item.szName, recording.c_str(), sizeof item.szName - 1);
        uint32_t count = 1;
        CRawPort finder;
        finder.Enumerate(&item, &count, CRawPort::kSingleRecording);
        if (port.Open(&item)) return true;
        ADD_FAILURE() << recording << " does not open: error " << port.ErrorCode();
        return false;
    }

    // The recording played back: every frame read through the player.
    std::vector<std::vector<uint8_t>> Play(const std::string& recording, uint32_t frameSize, uint32_t frames) {
        CRawPort port;
        std::vector<std::vector<uint8_t>> out;
        if (!OpenRecording(recording, port)) return out;
        for (uint32_t f = 0; f < frames; ++f) {
            std::vector<uint8_t> bytes(frameSize, 0xEE);
            const uint64_t address = uint64_t{f} * frameSize;
            uint32_t read = 0;
            const int r = port.ReadImage(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), f,
                                         bytes.data(), frameSize, 0, 0, &read);
            EXPECT_EQ(r, 0) << "frame " << f;
            out.push_back(std::move(bytes));
        }
        port.Close();
        return out;
    }

    static std::vector<uint8_t> Pattern(uint32_t frame, uint32_t bytes) {
        std::vector<uint8_t> v(bytes);
        for (uint32_t i = 0; i < bytes; ++i) v[i] = FrameByte(frame, i);
        return v;
    }

    // The numbers of rawfile.xml in the recording's folder.
    struct Description {
        bool read = false;
        uint32_t headerOffset = 0, frameSize = 0, frameCount = 0, perSegment = 0, depth = 0, preTrigger = 0;
    };
    Description Describe(const std::string& recording) {
        Description d;
        d.read = ReadRawXMLFile(dir_.Path(recording + "/rawfile.xml").c_str(), d.headerOffset, d.frameSize,
                                d.frameCount, d.perSegment, d.depth, d.preTrigger, 0) != 0;
        return d;
    }

    TempDir dir_;
    PatternMemory memory_;
    std::unique_ptr<CameraObjectFixture> cam_;
};

}  // namespace qvtest
