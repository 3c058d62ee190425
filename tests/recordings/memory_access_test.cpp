// Recorded memory access through the read seam: which reads each family makes
// for recorded frame N, preview and grab, with the buffer checks; raw reads
// and their retries; address lists, statistics, multi-section tables; and the
// calibration file a download writes beside the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "camera/roi_j6.h"
#include "driver/link_settings.h"
#include "tests/recordings/download_support.h"

namespace qvtest {
namespace {

// The port entries the memory access asks for, answering from fields.
struct MemoryPort {
    uint32_t latest = 0;
    std::vector<uint32_t> addressList;
    std::map<uint32_t, uint32_t> parameters;
    std::map<uint32_t, std::array<uint32_t, 256>> brocTables;
    std::vector<uint32_t> memoryReads;  // lengths of PoReadMemory
    CXPort port;

    static MemoryPort& Of(PO_HANDLE h) { return *reinterpret_cast<MemoryPort*>(h); }
    MemoryPort() {
        PortEntryTable t;
        t.PoLock = [](PO_HANDLE, uint32_t, uint32_t*) -> int32_t { return 0; };
        t.PoUnlock = [](PO_HANDLE) -> int32_t { return 0; };
        t.PoGetLatestFrameIndex = [](PO_HANDLE h, uint32_t* index) -> int32_t {
            *index = Of(h).latest;
            return 0;
        };
        t.PoGetPortParameter = [](PO_HANDLE h, QV_PARAM id, uint32_t* value) -> int32_t {
            const auto it = Of(h).parameters.find(id);
            if (it == Of(h).parameters.end()) return 1;
            *value = it->second;
            return 0;
        };
        t.PoGetAddressList = [](PO_HANDLE h, uint32_t first, uint32_t count, uint32_t* out) -> int32_t {
            const auto& list = Of(h).addressList;
            for (uint32_t i = 0; i < count; ++i) out[i] = first + i < list.size() ? list[first + i] : 0;
            return 0;
        };
        t.PoGetPortBrocParameter = [](PO_HANDLE h, QV_PARAM id, uint32_t* value) -> int32_t {
            const auto it = Of(h).brocTables.find(id);
            if (it != Of(h).brocTables.end()) std::memcpy(value, it->second.data(), 256 * 4);
            return 0;
        };
        t.PoReadMemory = [](PO_HANDLE h, QV_MEM_TYPE, uint32_t, uint32_t, void*, uint32_t size) -> int32_t {
            Of(h).memoryReads.push_back(size);
            return 0;
        };
        port.BindEntries(t, reinterpret_cast<PO_HANDLE>(this));
    }
};

QV_FRAME Frame(std::vector<uint8_t>& buffer, uint32_t size, uint32_t frames) {
    QV_FRAME frame{};
    frame.pBuffer = buffer.data();
    frame.nBufferSize = size;
    frame.nFrames = frames;
    return frame;
}

class MemoryAccess : public DownloadTest {
protected:
    void Make(uint32_t model, uint32_t newGen = 1, uint32_t firmware = 150) {
        MakeCamera(model, 64, 48, firmware, newGen);
        Cam().SetPort(&port_.port);
        memory_.frameBytes = 64;
    }
    MemoryPort port_;
};

struct ReadCase {
    const char* what;
    uint32_t model, newGen, expMode, index;
    uint32_t interface;
    // The reads made: address, pair selector, frame index.
    std::vector<std::array<int64_t, 3>> reads;
};

// 64 x 48, binning 1, no dark columns; recording at 0x100000. The Z9's frames
// are its frame source size apart, 64 x 48 x 5/4 = 3840 (twice that for
// pairs); the oldest families' b x H x row length = 48 x 64 = 3072.
TEST_F(MemoryAccess, RecordedFrameReadsPerFamily) {
    constexpr int64_t S = 0x100000;
    // clang-format off
    const ReadCase kCases[] = {
        {"Z9 new generation",  27, 1, 0, 5, 1, {{S + 5 * 3840, 1, 0}}},
        {"Z9 pair",            27, 1, 3, 5, 1, {{S + 5 * 7680, 1, 0}, {S + 5 * 7680 + 3840, 1, 0}}},
        {"flash-file player",  27, 1, 0, 5, 3, {{S + 5 * 3840, 5, 0}}},
        {"old P family",       18, 0, 0, 5, 1, {{S, 0, 5}}},
        {"old P pair",         18, 0, 3, 5, 1, {{S, 0, 5}, {S + (10 * 3072 + 7) / 8, 0, 5}}},
        {"PCI-X",              46, 0, 0, 5, 6, {{5, 0, 0}}},
        {"KF",                 12, 0, 0, 5, 1, {{5, 0, 0}}},
        {"D pair",              7, 0, 3, 5, 1, {{10, 0, 0}, {11, 1, 0}}},
        {"QV5",                 3, 0, 0, 5, 1, {{S + 5 * 3072, 0, 0}}},
        {"QV5 pair",            3, 0, 3, 5, 1, {{S + 10 * 3072, 0, 0}, {S + 11 * 3072, 1, 0}}},
        // On the raw-file player: records as the download writes them, raised
        // to 4096 bytes. A KF frame with its 1024-byte border block, 4096; a
        // TR-M frame of either generation two bytes a pixel, 6144 raised to 8192.
        {"KF played",          12, 0, 0, 5, 4, {{S + 5 * 4096, 0, 0}}},
        {"TR-M played",        41, 1, 0, 5, 4, {{S + 5 * 8192, 1, 0}}},
        {"old TR-M played",    41, 0, 0, 5, 4, {{S + 5 * 8192, 0, 0}}},
    };
    // clang-format on
    for (const ReadCase& c : kCases) {
        Make(c.model, c.newGen);
        Cam().m_Id.m_nInterface = c.interface;
        if (c.interface == 4) Cam().m_Id.m_nMemConfig = 7;  // the player's: the raw format version
        cam_->Settings().nExpMode = c.expMode;
        memory_.calls.clear();
        std::vector<uint8_t> buffer(2 * 64 * 48 * 8);
        ASSERT_EQ(Cam().ReadMemoryFrame(static_cast<uint32_t>(S), 0, c.index, buffer.data(), 1), QV_ERR_NONE) << c.what;
        ASSERT_EQ(memory_.calls.size(), c.reads.size()) << c.what;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(memory_.calls[i].address, c.reads[i][0]) << c.what << " read " << i;
            EXPECT_EQ(memory_.calls[i].pairIndex, c.reads[i][1]) << c.what << " read " << i;
            EXPECT_EQ(memory_.calls[i].frameIndex, c.reads[i][2]) << c.what << " read " << i;
            EXPECT_EQ(memory_.calls[i].timeoutMs, 5000) << c.what;
            EXPECT_EQ(memory_.calls[i].flags, 0) << c.what;
        }
    }
}

TEST_F(MemoryAccess, OldModelsPreviewTwoFramesBehindTheNewest) {
    struct Case {
        uint32_t latest, shown;
    };
    constexpr Case kCases[] = {{10, 8}, {1, 1}, {100, 97}, {2, 2}, {3, 1}};
    for (const Case& c : kCases) {
        Make(3, 0, 20);
        cam_->Settings().nFrames = 100;
        port_.latest = c.latest;
        uint32_t index = 0xFFFF;
        ASSERT_EQ(Cam().MemoryPreview(nullptr, &index), QV_ERR_NONE);
        EXPECT_EQ(index, c.shown) << "latest " << c.latest;
    }
    // A recording shorter than six frames: the newest but three never underflows.
    cam_->Settings().nFrames = 4;
    port_.latest = 4;
    uint32_t index = 0xFFFF;
    ASSERT_EQ(Cam().MemoryPreview(nullptr, &index), QV_ERR_NONE);
    EXPECT_EQ(index, 1u);
}

TEST_F(MemoryAccess, TrMiniPreviewInModeOneKeepsIndexZero) {
    Make(43);
    cam_->Settings().nExpMode = 1;
    std::vector<uint8_t> buffer(64 * 48);
    QV_FRAME frame = Frame(buffer, static_cast<uint32_t>(buffer.size()), 1);
    for (const auto& [latest, shown] : {std::pair{0u, 0u}, {6u, 5u}, {7u, 7u}}) {
        port_.latest = latest;
        uint32_t index = 0xFFFF;
        ASSERT_EQ(Cam().MemoryPreview(&frame, &index), QV_ERR_NONE);
        EXPECT_EQ(index, shown) << latest;
    }
}

TEST_F(MemoryAccess, PreviewAndGrabRefuseABufferWithoutRoomForEveryImage) {
    Make(27);
    std::vector<uint8_t> buffer(2 * 64 * 48 * 2);
    QV_FRAME frame = Frame(buffer, 64 * 48, 1);
    const uint32_t Z = Cam().ComputeImageSizeInBytes();
    // Exposure mode 3 reads a pair into the buffer: one image's room is too little.
    cam_->Settings().nExpMode = 3;
    const uint32_t depth = cam_->Settings().nPixDepth;
    Cam().SetXEDRPixelDepth(depth);
    const uint32_t pairImage = Cam().ComputeImageSizeInBytes();
    cam_->Settings().nPixDepth = depth;
    frame.nBufferSize = pairImage;
    EXPECT_EQ(Cam().MemoryPreview(&frame, nullptr), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Cam().SynchGrab(&frame, 1000), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_TRUE(memory_.calls.empty());
    EXPECT_EQ(cam_->Settings().nPixDepth, depth) << "depth put back";
    frame.nBufferSize = 2 * pairImage;
    EXPECT_EQ(Cam().MemoryPreview(&frame, nullptr), QV_ERR_NONE);
    // Mode 0: nFrames images.
    cam_->Settings().nExpMode = 0;
    frame.nFrames = 2;
    frame.nBufferSize = 2 * Z - 1;
    EXPECT_EQ(Cam().SynchGrab(&frame, 1000), QV_ERR_BUFFER_TOO_SMALL);
}

TEST_F(MemoryAccess, GrabBelowOneTurnIsBusyWithoutAskingTheCamera) {
    Make(27);
    std::vector<uint8_t> buffer(64 * 48);
    QV_FRAME frame = Frame(buffer, 64 * 48, 1);
    EXPECT_EQ(Cam().SynchGrab(&frame, 99), QV_ERR_BUSY);
    EXPECT_TRUE(memory_.calls.empty());
    ASSERT_EQ(Cam().SynchGrab(&frame, 300), QV_ERR_NONE);
    ASSERT_EQ(memory_.calls.size(), 1u);
    EXPECT_EQ(memory_.calls[0].address, 0);
    EXPECT_EQ(memory_.calls[0].mode1, 1);
    EXPECT_EQ(memory_.calls[0].timeoutMs, 300);
    EXPECT_EQ(frame.nWidth, 64u);
    EXPECT_EQ(frame.nHeight, 48u);
}

// The second image of a two-frame grab lies where the live buffer's next slot
// starts: the first slot's bytes times its share of the slots. 64 x 48,
// binning 1, native size; where the row names them, 8 dark columns and 2 dark
// rows. pack10(64 x 48) = 3840, pack10(72 x 48) = 4320, pack10(72 x 50) = 4500.
TEST_F(MemoryAccess, GrabsSecondLiveImageWhereItsSlotStarts) {
    struct SecondCase {
        const char* what;
        uint32_t model, subModel, newGen, firmware;
        uint32_t darkCols, darkRows;
        uint32_t sevenSlots, variant, rowLength, depth, hwVersion;
        uint64_t address;
    };
    // clang-format off
    const SecondCase kCases[] = {
        {"J3 window",                 9, 3, 1, 150, 0, 0, 0, 0, 64,  8,  0, 3840 * 3},
        {"J3 window, seven slots",    9, 3, 1, 150, 0, 0, 1, 0, 64,  8,  0, 3840 * 7},
        {"J3 packed firmware",        9, 0, 1, 67,  0, 0, 0, 0, 64,  8,  0, 3840 * 3},
        {"J3 early firmware by depth", 9, 0, 1, 66, 0, 0, 0, 0, 64, 10,  0, 3840 * 3},
        {"J3 early firmware, 8 bits", 9, 0, 1, 66,  0, 0, 0, 0, 64,  8,  0, 3072 * 3},
        {"P3 window",                18, 2, 1, 150, 8, 2, 0, 0, 64,  8,  0, 3840 * 3},
        {"P5 without variant",       11, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 3840 * 3},
        {"P5 variant: dark columns", 11, 0, 1, 150, 8, 2, 0, 1, 64,  8,  0, 4320 * 3},
        {"Z5",                       29, 1, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4320 * 3},
        {"Z5, seven slots",          29, 1, 1, 150, 8, 2, 1, 0, 64,  8,  0, 4320 * 7},
        {"J10: 5/4 of 72 x 50",      30, 5, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4500 * 5},
        {"J10, seven slots",         36, 0, 1, 150, 8, 2, 1, 0, 64,  8,  0, 4500 * 7},
        {"Z7",                       31, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4320 * 3},
        {"TR7",                      34, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4320 * 3},
        {"TR-M before 197",          37, 0, 1, 196, 8, 2, 0, 0, 64,  8,  0, 4320 * 7},
        {"TR-M from 197: header",    37, 0, 1, 197, 8, 2, 0, 0, 64,  8,  0, (4320 + 128) * 7},
        {"TRMH from 197",            43, 0, 1, 197, 8, 2, 0, 0, 64,  8,  0, (4320 + 128) * 7},
        {"Z9 always seven",          27, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4320 * 7},
        {"Z9 fixed",                 38, 0, 1, 150, 8, 2, 1, 0, 64,  8,  0, 4320 * 7},
        {"J4 new generation",        10, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4500 * 5},
        {"J4 old: unpacked",         10, 0, 0, 150, 8, 2, 0, 1, 64,  8,  0, 72 * 50 * 5},
        {"J4 old wide: row length",  10, 0, 0, 150, 8, 2, 0, 2, 100, 8,  0, 108 * 50 * 5},
        {"J4 old wide, seven slots", 10, 0, 0, 150, 8, 2, 1, 2, 100, 8,  0, 108 * 50 * 7},
        {"P4 new generation",        19, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4500 * 5},
        {"J7: 5/4 of 72 x 50",       22, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4500 * 5},
        {"J8, seven slots",          32, 0, 1, 150, 8, 2, 1, 0, 64,  8,  0, 4500 * 7},
        {"J3S",                      40, 0, 1, 150, 8, 2, 0, 0, 64,  8,  0, 4500 * 5},
        {"J6 by depth",              21, 0, 1, 150, 8, 2, 0, 0, 64, 10,  0, 3840 * 3},
        {"Q3 old by depth",          28, 0, 0, 150, 8, 2, 0, 0, 64,  8,  0, 3072 * 3},
        {"24 bits: one frame",       26, 0, 1, 150, 0, 0, 0, 0, 64, 24,  0, 9216},
        {"old P3: entry 3",          18, 0, 0, 150, 0, 0, 0, 0, 64,  8,  0, 3 * 1280},
        {"old P4, late: entry 7",    19, 0, 0, 150, 0, 0, 0, 0, 64,  8, 89, (16256 + 7) * 1280},
        {"old P4, early hardware",   19, 0, 0, 150, 0, 0, 0, 0, 64,  8, 88, 7 * 1280},
    };
    // clang-format on
    for (const SecondCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Make(c.model, c.newGen, c.firmware);
        Cam().m_Id.m_nSubModel = c.subModel;
        Cam().m_Id.m_nHwVersion = c.hwVersion;
        cam_->Resolve();
        Cam().m_Sensor.m_nDarkCols = c.darkCols;
        Cam().m_Sensor.m_nDarkRows = c.darkRows;
        cam_->File().bFwFeature3 = c.sevenSlots;
        cam_->File().nSensorVariant = c.variant;
        cam_->File().nMaxWidth = c.rowLength;
        cam_->Settings().nPixDepth = c.depth;
        port_.addressList.resize(16256 + 8);
        for (uint32_t i = 0; i < port_.addressList.size(); ++i) port_.addressList[i] = i;
        memory_.calls.clear();
        std::vector<uint8_t> buffer(2 * 64 * 48 * 8);
        QV_FRAME frame = Frame(buffer, static_cast<uint32_t>(buffer.size()), 2);
        ASSERT_EQ(Cam().SynchGrab(&frame, 300), QV_ERR_NONE);
        ASSERT_GE(memory_.calls.size(), 2u);
        const FrameReadCall& second = memory_.calls.back();
        EXPECT_EQ(second.address, static_cast<int64_t>(c.address));
        EXPECT_EQ(second.buffer, buffer.data() + Cam().ComputeImageSizeInBytes()) << "into the second image's room";
        EXPECT_EQ(second.pairIndex, 1);
        EXPECT_EQ(second.mode1, 0);
        EXPECT_EQ(second.timeoutMs, 300);
    }
}

TEST_F(MemoryAccess, ReadMemoryOfAnImageNeedsRoomForIt) {
    Make(27);
    std::vector<uint8_t> buffer(64 * 48);
    const uint32_t Z = Cam().ComputeImageSizeInBytes();
    EXPECT_EQ(Cam().ReadMemory(QV_MEM_IMAGE, 0, 0, buffer.data(), 4), QV_ERR_NONE);
    EXPECT_EQ(port_.memoryReads, std::vector<uint32_t>{4}) << "four bytes go to the port's memory read";
    EXPECT_EQ(Cam().ReadMemory(QV_MEM_IMAGE, 0, 0, buffer.data(), 5), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_TRUE(memory_.calls.empty());
    EXPECT_EQ(Cam().ReadMemory(QV_MEM_IMAGE, 0x1000, 0, buffer.data(), Z), QV_ERR_NONE);
    ASSERT_EQ(memory_.calls.size(), 1u);
    EXPECT_EQ(memory_.calls[0].address, 0x1000);
    EXPECT_EQ(memory_.calls[0].flags, 1 << 29);
}

// A raw read tries five times; a read of only zero words is retried but the
// third one is taken; a zero read in the fifth attempt grants a sixth.
TEST_F(MemoryAccess, RawReadsRetryFailuresAndEmptyFrames) {
    struct Script {
        static QV_ERROR Read(void* context, const FrameReadCall& call) {
            auto& s = *static_cast<Script*>(context);
            const char step = s.steps[s.calls++];
            std::memset(call.buffer, step == 'x' ? 1 : 0, 16);
            return step == 'f' ? QV_ERR_TIMEOUT : QV_ERR_NONE;
        }
        const char* steps;  // f failed, z zero frame, x a frame
        int calls = 0;
    };
    struct Case {
        const char* steps;
        int calls;
        QV_ERROR result;
    };
    const Case kCases[] = {{"x", 1, QV_ERR_NONE},        {"fx", 2, QV_ERR_NONE},        {"zzz", 3, QV_ERR_NONE},
                           {"fffff", 5, QV_ERR_TIMEOUT}, {"ffffzf", 6, QV_ERR_TIMEOUT}, {"ffffzx", 6, QV_ERR_NONE},
                           {"fffzzz", 6, QV_ERR_NONE},   {"fffzzf", 6, QV_ERR_TIMEOUT}};
    Make(27);
    for (const Case& c : kCases) {
        Script script{c.steps};
        Cam().SetFrameReadSeam({.context = &script, .read = Script::Read});
        std::vector<uint8_t> buffer(16, 0xEE);
        EXPECT_EQ(Cam().ReadRawImage(0, buffer.data(), 16, 0, 0), c.result) << c.steps;
        EXPECT_EQ(script.calls, c.calls) << c.steps;
    }
    Script once{"f"};
    Cam().SetFrameReadSeam({.context = &once, .read = Script::Read});
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(Cam().ReadRawImage(0, buffer.data(), 16, 1, 0), QV_ERR_TIMEOUT) << "single: one attempt";
    EXPECT_EQ(once.calls, 1);
}

TEST_F(MemoryAccess, OldPFamilyAddressListOldestSlotFirst) {
    Make(18, 0);
    port_.addressList = {10, 11, 12, 13, 14};
    port_.parameters = {{QVP_REC_MODE, 1}, {QVP_FRAMES, 4}, {QVP_1ST_FRM_IDX, 1}};
    std::vector<uint64_t> out(5);
    // Count N: the port's order, in 1280-byte units.
    ASSERT_EQ(Cam().GetAddressList(0, 4, out.data(), 0), QV_ERR_NONE);
    EXPECT_EQ(out[0], 10u * 1280);
    EXPECT_EQ(out[3], 13u * 1280);
    // Count N + 1: the ring of five from slot (1 + 2) mod 5 = 3, which becomes the first-frame index.
    ASSERT_EQ(Cam().GetAddressList(0, 5, out.data(), 0), QV_ERR_NONE);
    EXPECT_EQ(out, (std::vector<uint64_t>{13 * 1280, 14 * 1280, 10 * 1280, 11 * 1280, 12 * 1280}));
    EXPECT_EQ(cam_->Settings().nFirstFrameIdx, 3u);
}

TEST_F(MemoryAccess, MultiSectionTableFillsAtMost256Sections) {
    Make(27);
    Cam().m_FwInfo.m_abBlock[68] = 1 << 3;
    std::array<uint32_t, 256> first{};
    for (uint32_t k = 0; k < 256; ++k) first[k] = 10 + k;
    port_.brocTables[QVP_1ST_FRM_IDX] = first;
    cam_->Settings().nBrocLen = 8;
    std::vector<_QV_BROC_SECTION> sections(300);
    ASSERT_EQ(Cam().GetBrocParameters(sections.data(), 300), QV_ERR_NONE);
    EXPECT_EQ(sections[0].nFirstFrame, (10u + 1) % 8);
    EXPECT_EQ(sections[255].nFirstFrame, (265u + 1) % 8);
    EXPECT_EQ(sections[256].nFirstFrame, 0u) << "past 256 nothing is written";
    // A section length of 0 leaves the first frames unreduced.
    cam_->Settings().nBrocLen = 0;
    ASSERT_EQ(Cam().GetBrocParameters(sections.data(), 2), QV_ERR_NONE);
    EXPECT_EQ(sections[1].nFirstFrame, 12u);
    Cam().m_FwInfo.m_abBlock[68] = 0;
    EXPECT_EQ(Cam().GetBrocParameters(sections.data(), 2), QV_ERR_NOT_SUPPORTED);
}

// B.cal beside an old camera's frames: the active background (n bytes, padded
// to 4096 with zeros), then the active gain frame (2m bytes, as 2 x R4K(m)).
TEST_F(MemoryAccess, CalibrationFileSectionsArePaddedWithZeros) {
    MakeCamera(3, 64, 48, 80, 0);
    memory_.stride = 3072;
    memory_.frameBytes = 4096;
    // The active frames point into the camera's banks.
    BufferSlot<uint16_t>& gain = Cam().m_Cal.m_apPscBuf[0];
    ASSERT_TRUE(gain.Allocate(64 * 48));
    std::ranges::fill(gain.Span(), 0x0304);
    Cam().m_LastFrame.m_pActiveBkgBuf = nullptr;  // no background: a zero section of BKGRawBufferSize bytes
    Cam().m_LastFrame.m_pActiveGainBuf = gain.Data();
    const std::string base = Base("cal");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
    const std::string cal = ReadFile(base + ".cal");
    const size_t m = 64 * 48;  // maximum width x height
    const size_t gainPadded = 2 * ((m + 4095) / 4096 * 4096);
    const size_t background0 = (Cam().BKGRawBufferSize() + 4095) / 4096 * 4096;
    ASSERT_EQ(cal.size(), background0 + gainPadded);
    for (size_t i = 0; i < background0; ++i) ASSERT_EQ(cal[i], 0) << i;
    for (size_t i = 0; i < 2 * m; i += 2) {
        ASSERT_EQ(static_cast<uint8_t>(cal[background0 + i]), 0x04) << i;
        ASSERT_EQ(static_cast<uint8_t>(cal[background0 + i + 1]), 0x03) << i;
    }
    for (size_t i = background0 + 2 * m; i < cal.size(); ++i) ASSERT_EQ(cal[i], 0) << i;
    Cam().m_LastFrame.m_pActiveGainBuf = nullptr;
}

// A camera without calibration frames: the background section is a raw
// frame's worth of zeros (64 x 48 bytes, padded); without a gain frame or
// multi-point data nothing follows.
TEST_F(MemoryAccess, CameraWithoutCalibrationFramesWritesZeroSections) {
    MakeCamera(0, 64, 48, 80, 0);
    memory_.stride = 3072;
    memory_.frameBytes = 4096;
    const std::string base = Base("frameless");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
    const std::string cal = ReadFile(base + ".cal");
    ASSERT_EQ(cal.size(), 4096u);
    EXPECT_EQ(cal.find_first_not_of('\0'), std::string::npos);
}

// The active frames may point anywhere into a calibration slot, and the
// section may be larger than what is left of it (a J6 camera's section is the
// window's, its slots the calibration windows'): a section takes what the slot
// holds from the frame on, then zeros.
TEST_F(MemoryAccess, CalibrationSectionsStopAtTheEndOfTheirFramesSlot) {
    MakeCamera(21, 64, 48, 90, 0);
    memory_.stride = 8192;
    memory_.frameBytes = 4096;
    const uint64_t n = J6RealCalBuffSize(64, 48);
    ASSERT_GT(n, 400u);
    BufferSlot<uint16_t>& background = Cam().m_Cal.m_apBkgBuf[3];
    ASSERT_TRUE(background.Allocate(100));
    for (size_t i = 0; i < 100; ++i) background.Data()[i] = static_cast<uint16_t>(0x0100 + i);
    BufferSlot<uint16_t>& gain = Cam().m_Cal.m_apPscBuf[0];
    ASSERT_TRUE(gain.Allocate(50));
    std::ranges::fill(gain.Span(), 0x0304);
    Cam().m_LastFrame.m_pActiveBkgBuf = background.Data() + 10;  // 90 samples left
    Cam().m_LastFrame.m_pActiveGainBuf = gain.Data();
    const std::string base = Base("bounded");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);
    Cam().m_LastFrame.m_pActiveBkgBuf = nullptr;
    Cam().m_LastFrame.m_pActiveGainBuf = nullptr;

    const std::string cal = ReadFile(base + ".cal");
    const size_t backgroundPadded = (n + 4095) / 4096 * 4096, gainPadded = 2 * ((n / 2 + 4095) / 4096 * 4096);
    ASSERT_EQ(cal.size(), backgroundPadded + gainPadded);
    for (size_t i = 0; i < 90; ++i) {
        ASSERT_EQ(static_cast<uint8_t>(cal[2 * i]), (0x0100 + 10 + i) & 0xFF) << i;
        ASSERT_EQ(static_cast<uint8_t>(cal[2 * i + 1]), 0x01) << i;
    }
    for (size_t i = 180; i < backgroundPadded; ++i) ASSERT_EQ(cal[i], 0) << i;
    for (size_t i = 0; i < 100; i += 2) {
        ASSERT_EQ(static_cast<uint8_t>(cal[backgroundPadded + i]), 0x04) << i;
        ASSERT_EQ(static_cast<uint8_t>(cal[backgroundPadded + i + 1]), 0x03) << i;
    }
    for (size_t i = backgroundPadded + 100; i < cal.size(); ++i) ASSERT_EQ(cal[i], 0) << i;
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// A played recording's frames served by a port: frame n is FrameByte(n, i).
struct PlayerPort {
    CXPort port;
    std::vector<uint32_t> frames;  // the frame argument of each read
    static PlayerPort& Of(PO_HANDLE h) { return *reinterpret_cast<PlayerPort*>(h); }
    PlayerPort() {
        PortEntryTable t;
        t.PoReadImage = [](PO_HANDLE h, uint32_t, uint32_t, uint32_t frame, uint8_t* buffer, uint32_t size, int32_t,
                           uint32_t, uint32_t* bytes) -> int32_t {
            Of(h).frames.push_back(frame);
            for (uint32_t i = 0; i < size; ++i) buffer[i] = FrameByte(frame, i);
            if (bytes != nullptr) *bytes = size;
            return 0;
        };
        port.BindEntries(t, reinterpret_cast<PO_HANDLE>(this));
    }
};

class SaveRawFrame : public DownloadTest {
protected:
    void SetUp() override {
        MakeCamera(27, 64, 64);
        Cam().m_Id.m_nInterface = 4;  // the raw-file player
        Cam().SetPort(&port_.port);
        ASSERT_TRUE(cam_->AllocWork(8192));
        strcpy(g_LI.szFolder, dir_.Path("").c_str());
    }
    void TearDown() override { g_LI.szFolder[0] = '\0'; }
    void Source(const std::string& name, RecordingSpec spec) {
        std::string error;
        ASSERT_TRUE(WriteRecording(dir_.Path(name), spec, &error)) << error;
        strcpy(Cam().m_Id.m_szName, name.c_str());
    }
    PlayerPort port_;
};

TEST_F(SaveRawFrame, CopiesPlayedFramesIntoANewRecording) {
    RecordingSpec spec;
    spec.frameSize = 4096;
    spec.frameCount = 6;
    Source("played", spec);
    const std::string base = Base("copy");
    for (uint32_t seq = 0; seq < 3; ++seq) ASSERT_EQ(Cam().SaveMemoryRawFrame(base.c_str(), 2, seq, 3), QV_ERR_NONE);
    EXPECT_EQ(port_.frames, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(Describe("copy").frameCount, 3u);
    const std::string copied = ReadFile(base + ".raw");
    ASSERT_EQ(copied.size(), 4096u + 3 * 4096u);
    EXPECT_EQ(copied.substr(0, 4096), ReadFile(dir_.Path("played/rec.raw")).substr(0, 4096)) << "the source's header";
    const std::vector<uint8_t> frame3 = Pattern(3, 4096);
    EXPECT_EQ(copied.substr(4096 + 4096, 4096), std::string(frame3.begin(), frame3.end()));
    EXPECT_FALSE(fs::exists(base + ".cal")) << "no calibration file";
}

// A recording of a P camera before the new generation holds length-prefixed
// records, and its header, copied, tells the player so: the copy's records are
// length-prefixed too (u32 L, then L bytes: R4K(4096 + 4) = 8192 in all), and
// the copy plays back the frames copied.
TEST_F(SaveRawFrame, CopiesOfLengthPrefixedRecordingsKeepTheirForm) {
    Cam().m_Id.m_nModelCode = 19;
    Cam().m_Id.m_bNewGen = 0;
    cam_->Resolve();
    RecordingSpec spec;
    spec.model = 19;
    spec.newGen = 0;
    spec.lengthPrefixed = true;
    spec.frameSize = 4096;
    spec.frameCount = 6;
    Source("played", spec);
    const std::string base = Base("copy");
    for (uint32_t seq = 0; seq < 3; ++seq) ASSERT_EQ(Cam().SaveMemoryRawFrame(base.c_str(), 2, seq, 3), QV_ERR_NONE);
    EXPECT_EQ(Describe("copy").frameSize, 4096u);
    const std::string copied = ReadFile(base + ".raw");
    ASSERT_EQ(copied.size(), 4096u + 3 * 8192u);
    for (uint32_t r = 0; r < 3; ++r)
        EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(copied.data()) + 4096 + r * 8192), 8188u) << r;
    const auto played = Play("copy", 4096, 3);
    ASSERT_EQ(played.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(played[f], Pattern(2 + f, 4096)) << "frame " << f;
}

TEST_F(SaveRawFrame, RefusesSourcesThatNameOtherFilesOrOverflowItsBuffer) {
    RecordingSpec escaping;
    escaping.imageFileName = "../secret.raw";
    Source("escaping", escaping);
    std::ofstream(dir_.Path("secret.raw")) << std::string(8192, 's');  // a file outside the recording
    EXPECT_EQ(Cam().SaveMemoryRawFrame(Base("copy1").c_str(), 0, 0, 1), QV_ERR_FAILED);
    EXPECT_FALSE(fs::exists(dir_.Path("copy1/rec.raw")));

    RecordingSpec large;
    large.frameSize = 16384;  // above the 8192-byte work buffer
    Source("large", large);
    EXPECT_EQ(Cam().SaveMemoryRawFrame(Base("copy2").c_str(), 0, 0, 1), QV_ERR_BAD_STORED_DATA);
    EXPECT_TRUE(port_.frames.empty());

    Cam().m_Id.m_nInterface = 1;
    EXPECT_EQ(Cam().SaveMemoryRawFrame(Base("copy3").c_str(), 0, 0, 1), QV_ERR_NOT_SUPPORTED);
}

}  // namespace
}  // namespace qvtest
