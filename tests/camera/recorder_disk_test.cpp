// The recorder disk's operations of a camera object on the P plug-in's entry
// points, against the camera model's disk: what each operation sends, what it
// reads back from the disk through the storage area, its copies with their
// progress, and how stalls, refusals, hostile disk contents and missing
// records end. The disk's layout and every expected number are the recorder's
// own (window 0 blocks, recording k at window 16k + 6144 KiB, header words
// exchanged, "GFCJ9010", the operation records' sizes).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/camera_object/disk_records.h"
#include "driver/camera_object/disk_waits.h"
#include "driver/driver_log.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/sim_bound_camera.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvsim::Datagram;
using qvsim::Fault;
using qvsim::GetLE32;
using qvsim::PutLE32;
using qvtest::CommandsWithCode;

// Commands of the P protocol (code byte) and the words the tests read of them.
constexpr uint8_t kGetParameter = 0x06, kSetParameter = 0x07, kStartGrab = 0x0B, kOpenFlash = 0x13, kWriteFlash = 0x14,
                  kReadFlash = 0x15, kCloseFlash = 0x16, kFlashOperation = 0xC7, kDebug = 0xCA, kReadRaw = 0xD5,
                  kSteps = 0xD8;
// Byte offsets of four consecutive 32-bit little-endian words in a command datagram, as read by
// Word.
constexpr size_t kAt8 = 8, kAt12 = 12, kAt16 = 16, kAt20 = 20;

// The camera parameters of the disk.
constexpr uint32_t kParamFrames = 28, kParamPreTrigger = 29, kParamFirstFrame = 42, kParamStartLow = 44,
                   kParamStartHigh = 45, kParamWriteBlocks = 78, kParamProgress = 79, kParamSegment = 119,
                   kParamWriteMode = 129, kParamWindow = 130, kParamSize = 131;

constexpr uint32_t kZModel = 30;      // a recorder with a disk
constexpr uint32_t kListModel = 28;   // the recorder that lists its disk's own file system
constexpr uint32_t kPlainModel = 19;  // a camera without one
// The device address is the user's address plus this origin: user address 0x100000 is byte
// 0x5100000 on the disk. The tests put data at device addresses and pass user addresses to the
// operations.
constexpr uint64_t kUserOrigin = 0x5000000;
constexpr uint32_t kBlock = 8192;
// Needs more than 32 bits, so that both halves of the size count: the low word is 0 and the high
// word 0x400.
constexpr uint64_t kDiskBytes = 0x40000000000ull;  // 4 TiB

uint32_t Word(const Datagram& d, size_t at) { return GetLE32(d, at); }

// ---- The disk as the camera keeps it.

// Block d of window 0.
void PutWindowBlock(qvsim::CSimCamera& sim, uint32_t d, size_t at, const std::vector<uint8_t>& bytes) {
    // Window 0 starts at disk byte 0, so block 9 lies at byte 73728. The block number is widened
    // before the multiplication, which would otherwise wrap in 32 bits.
    sim.PutDisk(uint64_t{d} * kBlock + at, bytes);
}
// Signs block 1, which must carry a signature before the operations accept anything else from
// window 0. Either "ERPJ" at byte 0 or "2030" at byte 4 is enough alone. Exactly four bytes are
// copied, so a longer string is cut.
void SignInfoBlock(qvsim::CSimCamera& sim, const char* signature = "ERPJ", size_t at = 0) {
    PutWindowBlock(sim, 1, at, std::vector<uint8_t>(signature, signature + 4));
}

// A recording's configuration record (528 bytes) signed "GFCJ9010".
struct RecordingOnDisk {
    uint64_t end = 0x123456000;  // the end address the header holds
    uint32_t mode = 2;           // record offset 276
    uint32_t recMode = 1;        // 28
    uint32_t frames = 100;       // 116
    uint32_t brocLength = 0;     // 124
    uint32_t brocTotal = 0;      // 188
    const char* magic = "GFCJ9010";
    uint32_t doubleExposure = 0;    // acquisition item word at 36
    std::vector<uint8_t> sections;  // the section table, 4096 bytes when given
};
// The address is counted in KiB and then turned into bytes: recording 3 lies at 6192 KiB, byte
// 6340608. Recordings are 16 KiB apart, just the two blocks that PutRecording writes.
uint64_t RecordingAddress(uint32_t k) { return (16ull * k + 6144) * 1024; }
// Lays out a recording's two blocks. The first holds the header, the configuration record from
// byte 32 and, in its upper half from 4096, the section table; the second holds the acquisition
// item. The offsets noted in RecordingOnDisk count from the record's start, so the frames at 116
// land at byte 148 of the block.
void PutRecording(qvsim::CSimCamera& sim, uint32_t k, const RecordingOnDisk& r) {
    std::vector<uint8_t> first(kBlock, 0), second(kBlock, 0);
    // The header keeps the end address with its 32-bit halves exchanged.
    PutLE32(first, 16, static_cast<uint32_t>(r.end >> 32));
    // For the end address 0x123456000, byte 16 gets 1 and byte 20 gets 0x23456000, the upper half
    // first.
    PutLE32(first, 20, static_cast<uint32_t>(r.end));
    memcpy(&first[32], r.magic, 8);
    PutLE32(first, 32 + 28, r.recMode);
    PutLE32(first, 32 + 116, r.frames);
    PutLE32(first, 32 + 124, r.brocLength);
    PutLE32(first, 32 + 188, r.brocTotal);
    PutLE32(first, 32 + 276, r.mode);
    // Copies 4096 bytes whatever the vector's size, so a table that is given must be at least that
    // long.
    if (!r.sections.empty()) memcpy(&first[4096], r.sections.data(), 4096);
    // Gives each of the item's eleven words its own value, so that a shifted or shortened read
    // shows up.
    for (uint32_t w = 0; w < 11; ++w) PutLE32(second, 4 * w, 0xA0 + w);
    // Byte 36 is word 9 of the item. This has to follow the loop, which would otherwise put 0xA9
    // over the code.
    PutLE32(second, 36, r.doubleExposure);
    sim.PutDisk(RecordingAddress(k), first);
    sim.PutDisk(RecordingAddress(k) + kBlock, second);
}

// ---- Progress callbacks.
struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // The context pointer is the log itself, so the ProgressLog must outlive the operation it is
    // passed to.
    static void Callback(void* context, uint32_t done, uint32_t total) {
        static_cast<ProgressLog*>(context)->calls.emplace_back(done, total);
    }
};

// Runs disk operations on a camera bound to a simulated one. A test puts bytes on the simulated
// disk, calls an operation through Op, and checks both the returned record and the commands the
// simulator kept. Derived fixtures add a reader for recordings, a standard copy, another model or
// a trace file.
class RecorderDisk : public testing::Test {
protected:
    explicit RecorderDisk(uint32_t model = kZModel) : c(model, 640, 480) {}
    void SetUp() override {
        // Stalls and refreshes end within a test's patience.
        disk::SetDiskWaitsForTests(kStillMs, kRefreshMs);
        // The size goes in as two 32-bit halves. The operations need it to judge whether a
        // recording's end address lies on the disk.
        c.cam.m_Id.m_nDiskSizeLow = static_cast<uint32_t>(kDiskBytes);
        c.cam.m_Id.m_nDiskSizeHigh = static_cast<uint32_t>(kDiskBytes >> 32);
    }
    // The waits are set through a free function and not on the camera, so they would outlast this
    // fixture if they were not set back. The lock is checked after every test, which covers the
    // paths that end in an error too.
    void TearDown() override {
        disk::SetDiskWaitsForTests(0, 0);
        EXPECT_TRUE(c.LockFree()) << "an operation left the port lock held";
    }
    // The context comes before the callback here, the reverse of ConfigureSataDisk, because many
    // operations use the context without a callback: as a recording's number, or as the pointer to
    // a listing's count.
    QV_ERROR Op(uint32_t op, void* record, void* context = nullptr, QvProgressCallback callback = nullptr) {
        return c.cam.ConfigureSataDisk(op, record, callback, context);
    }
    // The recording's number travels in the pointer's own value; there is no object behind it.
    static void* Index(uintptr_t k) { return reinterpret_cast<void*>(k); }
    // Covers every command since the camera was made, as a copy. A test that runs several
    // operations therefore compares sizes before and after, or looks at back().
    std::vector<Datagram> Sent(uint8_t code) const { return CommandsWithCode(c.sim, code); }
    // Get Parameter commands for the copy counter.
    size_t ProgressReads() const {
        size_t n = 0;
        for (const auto& d : Sent(kGetParameter)) n += Word(d, kAt8) == kParamProgress ? 1 : 0;
        return n;
    }

    static constexpr uint32_t kStillMs = 300, kRefreshMs = 200;
    qvtest::SimBoundCamera c;
};

// ---- Window 0: configuration, information block, step table

TEST_F(RecorderDisk, ConfigurationComesFromBlockZeroOfWindowZeroAfterARefresh) {
    SignInfoBlock(c.sim);
    std::vector<uint8_t> block(528, 0);
    memcpy(block.data(), "GFCJ9010", 8);
    PutLE32(block, 28, 1);    // recording mode
    PutLE32(block, 116, 77);  // frames
    PutWindowBlock(c.sim, 0, 0, block);

    _CAMERA_SETTINGS record{};
    ASSERT_EQ(Op(disk::kOpConfiguration, &record), QV_ERR_NONE);
    // The expected record is made from the test's own bytes by the same conversion. The comparison
    // therefore covers the whole record, including fields that the block leaves at zero.
    const _CAMERA_SETTINGS expected = c.cam.ConvertConfigStruct(std::span<const uint8_t, 528>(block.data(), 528));
    EXPECT_EQ(memcmp(&record, &expected, sizeof record), 0) << "the block goes through ConvertConfigStruct";
    EXPECT_EQ(record.nFrames, 77u);

    // The refresh: window 0 copied with 192 KiB, then the storage area read.
    const auto opens = Sent(kOpenFlash);
    // Two areas are opened in turn: 0x5000 for the copy from the disk into the storage area, then
    // 0x2000 to read that storage area.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(Word(opens[0], kAt8), 0x5000u);
    EXPECT_EQ(Word(opens[0], kAt12), 0u) << "window";
    EXPECT_EQ(Word(opens[1], kAt8), 0x2000u);
    const auto starts = Sent(kReadFlash);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(Word(starts[0], kAt8), 0u) << "length 0 starts the copy";
    // 192 KiB are 24 blocks of 8192 bytes, so a single refresh also brings block 7 with the step
    // program and block 9 with the step table.
    EXPECT_EQ(Word(starts[0], kAt12), 192u) << "KiB";
    const auto reads = Sent(kReadRaw);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(Word(reads[0], kAt8), static_cast<uint32_t>(QV_MEM_STORAGE));
    EXPECT_EQ(Word(reads[0], kAt12), 8192u) << "the information block first";
    EXPECT_EQ(Word(reads[0], kAt20), 1024u);
    // The signature is checked first, and block 0 is fetched only after block 1 has passed.
    EXPECT_EQ(Word(reads[1], kAt12), 0u) << "then block 0";
    EXPECT_EQ(Sent(kCloseFlash).size(), 2u) << "both areas closed";
}

// The counter stands still short of the copy's length: the refresh polls it
// until its wait has run out, whatever the counter did meanwhile, then closes
// the copy's area and reads the storage area all the same. How many polls fit
// in the wait is the machine's business, not the refresh's.
TEST_F(RecorderDisk, RefreshThatDoesNotFinishIsGivenUpAfterItsWait) {
    SignInfoBlock(c.sim);
    // The counter would climb 10 KiB at a time but stops at 100, so it can't reach 192 and only
    // the wait can end the refresh.
    c.sim.ssdStep = 10;
    c.sim.ssdStallAt = 100;  // of 192 KiB
    _CAMERA_SETTINGS record{};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Op(disk::kOpConfiguration, &record), QV_ERR_NONE) << "the storage area is read all the same";
    // The refresh counts whole milliseconds of the tick count: a wait of
    // kRefreshMs ticks lasts more than kRefreshMs - 1 ms.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kRefreshMs - 1))
        << "given up before its wait ran out";

    // In order: the copy started, the counter polled, the copy's area closed,
    // then the storage area opened, read and closed.
    std::vector<std::string> steps;
    // Reduces the command log to the order of its steps. Repeats of the same step fold into one,
    // so three polls or three hundred both read as "poll". Commands of other kinds have no name
    // here and are left out.
    for (const Datagram& d : c.sim.Commands()) {
        const uint8_t code = d.size() > 3 ? d[3] : 0;
        std::string step;
        if (code == kReadFlash) step = "copy";
        if (code == kGetParameter && Word(d, kAt8) == kParamProgress) step = "poll";
        if (code == kCloseFlash) step = "close";
        if (code == kReadRaw) step = "read";
        if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"copy", "poll", "close", "read", "close"}));
}

TEST_F(RecorderDisk, StepTableHasSixtyEntriesWithWord36Doubled) {
    SignInfoBlock(c.sim, "2030", 4);  // the other signature
    // Sixty entries of 44 bytes are 2640 bytes, all inside block 9.
    std::vector<uint8_t> table(60 * 44, 0);
    for (uint32_t e = 0; e < 60; ++e) {
        PutLE32(table, 44 * e, 0x1000 + e);
        PutLE32(table, 44 * e + 36, 21 + e);
    }
    // Doubling 0x80000001 gives 0x100000002, of which 32 bits keep 2. The loop below therefore
    // stops at entry 58 and this last entry is checked alone.
    PutLE32(table, 44 * 59 + 36, 0x80000001);  // doubled in 32 bits
    PutWindowBlock(c.sim, 9, 0, table);

    // The record is a count of 4 bytes and 2640 bytes of entries, 2644 in all. The four bytes
    // after it keep 0xEE unless the operation writes too far.
    std::vector<uint8_t> record(2644 + 4, 0xEE);
    ASSERT_EQ(Op(disk::kOpStepTable, record.data()), QV_ERR_NONE);
    EXPECT_EQ(GetLE32(record, 0), 60u);
    for (uint32_t e = 0; e < 59; ++e) {
        EXPECT_EQ(GetLE32(record, 4 + 44 * e), 0x1000 + e);
        EXPECT_EQ(GetLE32(record, 4 + 44 * e + 36), 2 * (21 + e)) << "entry " << e;
    }
    EXPECT_EQ(GetLE32(record, 4 + 44 * 59 + 36), 2u);
    EXPECT_EQ(GetLE32(record, 2644), 0xEEEEEEEEu) << "2644 bytes and no more";
}

// Both signatures miss by their last character, "ERPX" for "ERPJ" and "2031" for "2030", so
// neither place can save the block. All three operations on window 0 share this check.
TEST_F(RecorderDisk, WindowZeroWithoutTheInformationSignatureIsBadStoredData) {
    PutWindowBlock(c.sim, 1, 0, {'E', 'R', 'P', 'X', '2', '0', '3', '1'});
    std::vector<uint8_t> record(6004, 0);
    for (uint32_t op : {disk::kOpStepProgram, disk::kOpConfiguration, disk::kOpStepTable})
        EXPECT_EQ(Op(op, record.data()), QV_ERR_BAD_STORED_DATA) << "operation " << op;
    EXPECT_EQ(Sent(kOpenFlash).size(), Sent(kCloseFlash).size()) << "every area closed again";
}

// The first failed open belongs to the refresh and is tolerated. It is the second one, of the
// storage area, that ends the operation, since there is nothing left to read.
TEST_F(RecorderDisk, StorageAreaThatDoesNotOpenIsBadStoredData) {
    SignInfoBlock(c.sim);
    // Neither the refresh's copy nor the storage area opens.
    c.sim.Script({.fault = Fault::Status, .code = kOpenFlash, .value = 4, .times = 2});
    _CAMERA_SETTINGS record{};
    EXPECT_EQ(Op(disk::kOpConfiguration, &record), QV_ERR_BAD_STORED_DATA);
    EXPECT_EQ(Sent(kOpenFlash).size(), 2u);
    EXPECT_TRUE(Sent(kReadFlash).empty()) << "a refresh whose area does not open is skipped";
    EXPECT_TRUE(Sent(kReadRaw).empty());
}

TEST_F(RecorderDisk, StepProgramNeedsTheStepMagic) {
    SignInfoBlock(c.sim);
    // The bytes are little-endian. The two accepted forms begin with 0x12340002 and 0x12340001, so
    // this word is wrong only in its upper half.
    PutWindowBlock(c.sim, 7, 0, {0x02, 0x00, 0x35, 0x12});  // 0x12350002
    std::vector<uint8_t> program(6004, 0);
    EXPECT_EQ(Op(disk::kOpStepProgram, program.data()), QV_ERR_BAD_STORED_DATA);
    const auto reads = Sent(kReadRaw);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(Word(reads[1], kAt12), 7u * kBlock) << "block 7";
}

// ---- Recordings

class RecorderRecordings : public RecorderDisk {
protected:
    // Reads recording k and checks the result code. The section table is filled with 0xCD
    // beforehand, so a caller can tell a table that was left alone from one that was read as
    // zeros.
    disk::RecordingRecord Read(uint32_t k, QV_ERROR expected = QV_ERR_NONE) {
        disk::RecordingRecord record{};
        memset(&record.sections, 0xCD, sizeof record.sections);
        EXPECT_EQ(Op(disk::kOpRecording, &record, Index(k)), expected) << "recording " << k;
        return record;
    }
};

TEST_F(RecorderRecordings, EndAddressFromTheExchangedHeaderBecomesTheStartAddress) {
    RecordingOnDisk r;
    r.end = 0x123456000;
    PutRecording(c.sim, 0, r);
    const disk::RecordingRecord record = Read(0);
    // Words 180 and 184 take the header's halves, then the disk mode converts
    // the device address to the user's.
    const uint64_t user = r.end - kUserOrigin;
    // 0x123456000 less the origin 0x5000000 is 0x11E456000, so the low word is 0x1E456000 and the
    // high word 1. The borrow stays within the low half here.
    EXPECT_EQ(record.settings.nStartAddrLo, static_cast<uint32_t>(user));
    EXPECT_EQ(record.settings.nStartAddrHi, static_cast<uint32_t>(user >> 32));
    // Recording 0 brings every recording: window 6144 with 0x6000 KiB.
    const auto opens = Sent(kOpenFlash);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(Word(opens[0], kAt12), 6144u);
    // 0x6000 KiB are 24576 KiB. The 1024 recordings that can be asked for take 16 KiB each, 16384
    // KiB together, so this one copy holds them all.
    EXPECT_EQ(Word(Sent(kReadFlash)[0], kAt12), 0x6000u);
}

TEST_F(RecorderRecordings, LaterRecordingsComeFromTheStorageAreaWithoutARefresh) {
    PutRecording(c.sim, 0, {});
    RecordingOnDisk third;
    third.frames = 333;
    PutRecording(c.sim, 3, third);
    Read(0);
    // Counted after recording 0, whose read makes the one copy that the later recordings live on.
    // Reading recording 3 first would not show this.
    const size_t refreshes = Sent(kReadFlash).size();
    EXPECT_EQ(Read(3).settings.nFrames, 333u);
    EXPECT_EQ(Sent(kReadFlash).size(), refreshes) << "no copy for recording 3";
    // Recording 3 starts at block 6 of the storage area, two blocks for each recording. The last
    // read begins 2048 bytes before the end of its 16384 bytes, which is offset 14336.
    EXPECT_EQ(Word(Sent(kReadRaw).back(), kAt12), 6u * kBlock + 14336u) << "blocks 6 and 7, in 2048-byte reads";
}

TEST_F(RecorderRecordings, EitherHalfOfTheMagicIsEnough) {
    struct Case {
        const char* magic;
        QV_ERROR result;
    };
    // The last case spoils one character in each half, so neither half matches; the two before it
    // keep one half whole.
    const Case cases[] = {{"GFCJ9010", QV_ERR_NONE},
                          {"GFCJxxxx", QV_ERR_NONE},
                          {"xxxx9010", QV_ERR_NONE},
                          {"GFCX9011", QV_ERR_BAD_STORED_DATA}};
    for (const Case& k : cases) {
        RecordingOnDisk r;
        r.magic = k.magic;
        PutRecording(c.sim, 0, r);
        Read(0, k.result);
    }
}

// The bound is exclusive: an end address equal to the disk's size is refused, and one byte less is
// accepted.
TEST_F(RecorderRecordings, EndAddressMustLieOnTheDisk) {
    RecordingOnDisk r;
    r.end = kDiskBytes;
    PutRecording(c.sim, 0, r);
    Read(0, QV_ERR_BAD_STORED_DATA);
    r.end = kDiskBytes - 1;
    PutRecording(c.sim, 0, r);
    Read(0);
}

TEST_F(RecorderRecordings, UnknownDiskModeReadsAsFive) {
    // Pairs of the mode on the disk and the nProp expected from it: 2, 3 and 5 pass through,
    // everything else tried becomes 5.
    const uint32_t modes[][2] = {{2, 2}, {3, 3}, {5, 5}, {7, 5}, {0, 5}, {4, 5}};
    for (const auto& m : modes) {
        RecordingOnDisk r;
        r.mode = m[0];
        PutRecording(c.sim, 0, r);
        EXPECT_EQ(Read(0).settings.nProp, m[1]) << "mode " << m[0];
    }
}

TEST_F(RecorderRecordings, RecordSourceFollowsTheDoubleExposureCode) {
    // Pairs of code and source: 0 gives 2, 1 gives 1, and the larger codes tried give 0.
    const uint32_t codes[][2] = {{0, 2}, {1, 1}, {2, 0}, {7, 0}};
    for (const auto& code : codes) {
        RecordingOnDisk r;
        r.doubleExposure = code[0];
        PutRecording(c.sim, 0, r);
        EXPECT_EQ(Read(0).settings.nRecSource, code[1]) << "code " << code[0];
    }
}

TEST_F(RecorderRecordings, SectionTableOnlyForRecordingsInSections) {
    RecordingOnDisk r;
    r.sections.assign(4096, 0);
    // The bytes step by 7 and wrap at 256, so neighbours differ and a table copied from the wrong
    // offset by a few bytes would not compare equal.
    for (size_t i = 0; i < 4096; ++i) r.sections[i] = static_cast<uint8_t>(i * 7);
    r.recMode = 1;
    PutRecording(c.sim, 0, r);
    disk::RecordingRecord record = Read(0);
    EXPECT_EQ(record.sections.aSections[0].nStartLo, 0xCDCDCDCDu) << "mode 1 leaves the table alone";
    r.recMode = 2;
    PutRecording(c.sim, 0, r);
    record = Read(0);
    EXPECT_EQ(memcmp(&record.sections, r.sections.data(), 4096), 0);
}

// Numbers run from 0 to 1023. The refusal comes before anything is sent, so a bad number costs no
// traffic with the camera.
TEST_F(RecorderRecordings, IndexBeyondTheRecordingsIsRefused) {
    disk::RecordingRecord record{};
    for (uint32_t op : {disk::kOpRecording, disk::kOpRecordingItem, disk::kOpRecordingEx})
        EXPECT_EQ(Op(op, &record, Index(1024)), QV_ERR_BAD_PARAMETER) << "operation " << op;
    EXPECT_TRUE(c.sim.Commands().empty());
}

TEST_F(RecorderRecordings, AcquisitionItemComesFromBlockOneOfTheRecordingsWindow) {
    PutRecording(c.sim, 2, {});
    // One word more than the 44-byte item: the marker in word 11 shows that the operation stops
    // where the item ends.
    std::array<uint32_t, 12> item{};
    item[11] = 0x5A5A5A5A;
    ASSERT_EQ(Op(disk::kOpRecordingItem, item.data(), Index(2)), QV_ERR_NONE);
    // Stops before word 9, because PutRecording puts the double exposure code there instead of the
    // pattern.
    for (uint32_t w = 0; w < 9; ++w) EXPECT_EQ(item[w], 0xA0 + w);
    EXPECT_EQ(item[11], 0x5A5A5A5Au) << "44 bytes";
    // Window 6176 for recording 2. Unlike the recording read, which brings all recordings at once
    // from window 6144, this operation copies only the recording's own window.
    EXPECT_EQ(Word(Sent(kOpenFlash)[0], kAt12), 16u * 2 + 6144) << "the recording's own window";
    EXPECT_EQ(Word(Sent(kReadFlash)[0], kAt12), 192u);
}

TEST_F(RecorderRecordings, ExtendedConfigurationGoesThroughTheDirectoryConversion) {
    RecordingOnDisk r;
    r.frames = 0;  // kept as it stands by the directory conversion (the recording conversion reads 100)
    r.doubleExposure = 1;
    PutRecording(c.sim, 1, r);
    auto record = std::make_unique<disk::RecordingExRecord>();
    record->settings.nAeMinExp = 0x1234;  // no block word: the caller's record keeps it
    ASSERT_EQ(Op(disk::kOpRecordingEx, record.get(), Index(1)), QV_ERR_NONE);
    EXPECT_EQ(record->settings.nFrames, 0u);
    EXPECT_EQ(record->settings.nAeMinExp, 0x1234u);
    EXPECT_EQ(record->item[0], 1u) << "full magic and code 1";
    EXPECT_EQ(record->item[1], 0xA1u);
    EXPECT_EQ(memcmp(record->firstBlock + 32, "GFCJ9010", 8), 0);
    // The copy of the configuration record holds the header's halves.
    EXPECT_EQ(GetLE32(std::span<const uint8_t>(record->firstBlock, 4096), 32 + 180), 0x23456000u);
    EXPECT_EQ(GetLE32(std::span<const uint8_t>(record->firstBlock, 4096), 32 + 184), 0x1u);
    EXPECT_EQ(GetLE32(std::span<const uint8_t>(record->secondBlock, 4096), 36), 1u);

    // A code of 1 gives form 1 and any other non-zero code tried gives form 2, but only under the
    // full magic. With "GFCJ9011" the first half still matches, so the recording is read and the
    // operation succeeds, yet the form is 0.
    const uint32_t forms[][3] = {{1, 1, 1}, {2, 1, 2}, {9, 1, 2}, {0, 1, 0}, {1, 0, 0}};  // code, full magic, form
    for (const auto& f : forms) {
        r.doubleExposure = f[0];
        r.magic = f[1] != 0 ? "GFCJ9010" : "GFCJ9011";
        PutRecording(c.sim, 1, r);
        ASSERT_EQ(Op(disk::kOpRecordingEx, record.get(), Index(1)), QV_ERR_NONE);
        EXPECT_EQ(record->item[0], f[2]) << "code " << f[0] << " magic " << r.magic;
    }
}

TEST_F(RecorderDisk, StepProgramReadsTheSameInEitherForm) {
    c.File().nClockHz = 100000000;
    c.File().nClockDivider = 1;
    SignInfoBlock(c.sim);
    // Two steps whose first 44 bytes are all the old form keeps.
    std::vector<uint8_t> fresh(4808, 0), old(4808, 0);
    // The first word tells the forms apart: 0x12340002 for the new one and 0x12340001 for the old.
    // The second word carries the step count from bit 8 upwards.
    PutLE32(fresh, 0, 0x12340002);
    PutLE32(old, 0, 0x12340001);
    PutLE32(fresh, 4, 2u << 8);
    PutLE32(old, 4, 2u << 8);
    for (uint32_t step = 0; step < 2; ++step) {
        std::vector<uint8_t> bytes(44, 0);
        PutLE32(bytes, 12, 1000 + step);  // period in steps
        PutLE32(bytes, 16, 400 + step);   // exposure in steps
        PutLE32(bytes, 24, 320u << 16 | 240);
        PutLE32(bytes, 28, 5000 + step);  // frames
        // The steps lie 80 bytes apart in the new form and 44 in the old, both after an 8-byte
        // header. Sixty steps of the new form end at 8 + 60 * 80 = 4808, the size of the vectors.
        memcpy(&fresh[8 + 80 * step], bytes.data(), 44);
        memcpy(&old[8 + 44 * step], bytes.data(), 44);
    }
    auto program = std::make_unique<_ACQSTEP_CFG>();
    PutWindowBlock(c.sim, 7, 0, fresh);
    ASSERT_EQ(Op(disk::kOpStepProgram, program.get()), QV_ERR_NONE);
    EXPECT_EQ(program->nSteps, 2u);
    auto fromOld = std::make_unique<_ACQSTEP_CFG>();
    PutWindowBlock(c.sim, 7, 0, old);
    ASSERT_EQ(Op(disk::kOpStepProgram, fromOld.get()), QV_ERR_NONE);
    EXPECT_EQ(memcmp(program.get(), fromOld.get(), sizeof(_ACQSTEP_CFG)), 0) << "the old form is converted first";

    // A count of 200 must be cut to the 60 steps a program has room for; taken as it stands it
    // would run past the record.
    PutLE32(fresh, 4, 200u << 8);  // more steps than a program holds
    PutWindowBlock(c.sim, 7, 0, fresh);
    ASSERT_EQ(Op(disk::kOpStepProgram, program.get()), QV_ERR_NONE);
    EXPECT_EQ(program->nSteps, 60u);
}

// ---- Disk information

TEST_F(RecorderDisk, InformationGivesTheOriginTheDiskAndTheMemory) {
    c.cam.m_Sensor.m_nMemSize = 0x200000000ull;
    disk::InfoRecord info{};
    ASSERT_EQ(Op(disk::kOpInfo, &info), QV_ERR_NONE);
    EXPECT_EQ(info.deviceStart, 0u);
    EXPECT_EQ(info.userOrigin, 0x5000000u);
    EXPECT_EQ(info.diskBytes, kDiskBytes);
    EXPECT_EQ(info.liveBufferBytes, c.cam.ComputeLiveBufSize());
    EXPECT_EQ(info.memoryBytes, 0x200000000u);
    // With this capability bit the memory reported is 0x4000000 bytes smaller: 0x200000000 becomes
    // 0x1FC000000.
    c.cam.m_Id.m_nCapabilities = 0x200;
    ASSERT_EQ(Op(disk::kOpInfo, &info), QV_ERR_NONE);
    EXPECT_EQ(info.liveBufferBytes, 0x1EF0000u);
    EXPECT_EQ(info.memoryBytes, 0x1FC000000u);
}

// Operations are numbered 1 to 15. Numbers 0 and 16 give a bad parameter even on a camera that
// doesn't support the disk, so the number is judged before the support.
TEST_F(RecorderDisk, OnlyRecordersWithTheirDiskRunTheOperations) {
    c.cam.m_Id.m_nCapabilities = 0x4000;
    disk::InfoRecord info{};
    EXPECT_EQ(Op(disk::kOpInfo, &info), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Op(disk::kOpResetSteps, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Op(0, &info), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(Op(16, &info), QV_ERR_BAD_PARAMETER);
}

TEST_F(RecorderDisk, OperationsRefuseAMissingRecord) {
    for (uint32_t op = 1; op <= 15; ++op) {
        // Left out because the reset takes no record, so a null pointer is its normal call, as the
        // last check shows.
        if (op == disk::kOpResetSteps) continue;
        EXPECT_EQ(Op(op, nullptr), QV_ERR_BAD_PARAMETER) << "operation " << op;
    }
    std::vector<_CAMERA_SETTINGS> array(2);
    EXPECT_EQ(Op(disk::kOpList, array.data(), nullptr), QV_ERR_BAD_PARAMETER) << "a listing without its count";
    EXPECT_TRUE(c.sim.Commands().empty());
    // An array without a count is refused since nothing would tell how many records fit. A null
    // array is a different matter and is allowed: it rebuilds the segment table only.
    EXPECT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, nullptr), QV_ERR_BAD_PARAMETER);
    EXPECT_TRUE(c.sim.Commands().empty());
    EXPECT_EQ(Op(disk::kOpResetSteps, nullptr), QV_ERR_NONE) << "the reset takes no record";
}

// ---- The step program's status and reset

TEST_F(RecorderDisk, StepStatusTakesTheAnsweredFlagBytes) {
    // Byte 0 is the first step, bytes 1 and 2 the step count, and byte 3 the step being executed.
    // 0xFF is read as a signed byte, so it comes out as -1.
    PutLE32(c.sim.stepProgram, 4, 0xFF000AFF);  // bytes 0 and 3 0xFF, step count 10
    c.sim.statusWord = 1;
    c.sim.cameraState = 3;
    c.sim.parameters[kParamProgress] = 0;
    c.sim.parameters[kParamWriteBlocks] = 4444;
    disk::StepStatusRecord status{};
    ASSERT_EQ(Op(disk::kOpStepStatus, &status), QV_ERR_NONE);
    EXPECT_EQ(status.firstByte, -1);
    EXPECT_EQ(status.executingByte, -1);
    EXPECT_EQ(status.stepCount, 10);
    EXPECT_EQ(status.busy, 1);
    EXPECT_EQ(status.cameraState, 3);
    EXPECT_EQ(status.writeBlocks, 4444);
    const auto steps = Sent(kSteps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(Word(steps[0], kAt8), 0x12340002u);
    EXPECT_EQ(Word(steps[0], kAt12), 0x10000u) << "answer wanted";
}

TEST(RecorderDiskFirmware, StepBlocksBeforeFirmware151AreOfTheOldForm) {
    // Firmware 150 and 151 lie on either side of the limit. The version is given when the camera
    // is made, so each one needs its own camera.
    for (uint32_t fw : {150u, 151u}) {
        qvtest::SimBoundCamera c(kZModel, 640, 480, fw);
        disk::StepStatusRecord status{};
        ASSERT_EQ(c.cam.ConfigureSataDisk(disk::kOpStepStatus, &status, nullptr, nullptr), QV_ERR_NONE);
        const auto steps = CommandsWithCode(c.sim, kSteps);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(Word(steps[0], kAt8), fw < 151 ? 0x12340001u : 0x12340002u) << "firmware " << fw;
    }
}

TEST_F(RecorderDisk, MissionItemsFollowTheStepStatus) {
    struct Case {
        uint8_t first, executing;
        uint16_t state;
        uint32_t executed;
    };
    // Item 1 counts executed steps. With both bytes 0xFF, state 1 gives the whole program of 10
    // and states 3 and 4 give 0. Otherwise state 1 adds one to the executing byte, so 4 gives 5
    // and 0xFF, which is -1, gives 0; the other states tried give the byte as it is.
    const Case cases[] = {
        {0xFF, 0xFF, 1, 10},  // no step running, none started: the whole program
        {0xFF, 0xFF, 3, 0},  {0xFF, 0xFF, 4, 0}, {5, 0xFF, 1, 0}, {0, 4, 1, 5},  // counted from the next
        {0, 4, 3, 4},        {0, 4, 4, 4},       {0, 4, 8, 4},
    };
    for (const Case& k : cases) {
        // Packs the executing byte, the step count of 10 and the first byte into the word that the
        // step status answers.
        PutLE32(c.sim.stepProgram, 4, uint32_t{k.executing} << 24 | 10u << 8 | k.first);
        c.sim.cameraState = k.state;
        EXPECT_EQ(c.cam.GetMissionItem(1), k.executed)
            << "bytes " << int(k.first) << "," << int(k.executing) << " state " << k.state;
        EXPECT_EQ(c.cam.GetMissionItem(0), 10u);
    }
    // Comes after the cases, because from here on the step command gets no answer and every later
    // status would fail.
    c.sim.Script({.fault = Fault::Silence, .code = kSteps, .times = 100});
    const qvtest::ShortExchangeWaits shortWaits;
    EXPECT_EQ(c.cam.GetMissionItem(0), 0u) << "a failed status reads 0";
}

TEST_F(RecorderDisk, EraseResetsTheProgramTwiceOnTheSeventhVariant) {
    // Byte 9 of the firmware block holds the variant. Seven sends the reset twice and 0 once, so
    // the commands are counted from the size before each erase.
    for (uint8_t variant : {uint8_t{0}, uint8_t{7}}) {
        c.cam.m_FwInfo.m_abBlock[9] = variant;
        // Gives the erase something to clear in each round, so that the count of 0 at the end
        // means something.
        c.cam.m_Disk.m_SegMgr.AddSegment(0x100000, 10, 1000);
        const size_t before = Sent(kSteps).size();
        ASSERT_EQ(c.cam.EraseDisk(), QV_ERR_NONE);
        const auto steps = Sent(kSteps);
        EXPECT_EQ(steps.size() - before, variant == 7 ? 2u : 1u);
        EXPECT_EQ(Word(steps.back(), kAt8), 0x12340002u);
        EXPECT_EQ(Word(steps.back(), kAt12), 0x1800000u);
        EXPECT_EQ(c.cam.m_Disk.m_SegMgr.Count(), 0u);
    }
}

// ---- Write mode and recording to the disk

TEST(RecorderDiskWriteMode, CameraWithoutDiskStillSendsTheThreeParameters) {
    qvtest::SimBoundCamera c(kPlainModel, 640, 480);
    disk::WriteModeRecord mode{
        .mode = 1, .option = 1, .value = 0x12345, .pad = 0, .address = 0x7654321400, .size = 0x100000};
    ASSERT_EQ(c.cam.ConfigureSataDisk(disk::kOpWriteMode, &mode, nullptr, nullptr), QV_ERR_NONE);
    // The address is sent in KiB, 0x1D950C85 here. On a camera without the disk the origin is not
    // added to it.
    EXPECT_EQ(c.sim.parameters[kParamWindow], static_cast<uint32_t>(0x7654321400ull >> 10)) << "no conversion";
    EXPECT_EQ(c.sim.parameters[kParamSize], 0x400u);
    // The word is put together from bit 31 for mode 1, 0x4000 for the option and the low 14 bits
    // of the value, so 0x12345 is cut to 0x2345.
    EXPECT_EQ(c.sim.parameters[kParamWriteMode], 0x80000000u + 0x4000u + 0x2345u) << "no segment";
    const auto sets = CommandsWithCode(c.sim, kSetParameter);
    ASSERT_EQ(sets.size(), 3u);
    // The mode goes out last, when the window and the size it applies to are already in the
    // camera.
    EXPECT_EQ(Word(sets[0], kAt8), kParamWindow);
    EXPECT_EQ(Word(sets[1], kAt8), kParamSize);
    EXPECT_EQ(Word(sets[2], kAt8), kParamWriteMode);
}

TEST_F(RecorderDisk, WriteModeOnARecorderCarriesTheSegmentAndTheDeviceAddress) {
    c.Settings().nFrames = 10;
    c.Settings().nFrameSize = 1000;
    c.cam.m_Disk.m_SegMgr.AddSegment(0, 10, 1000);  // segment 0 at 0 .. 10000
    // Each mode with its own bits: 2 sets bit 30, 3 sets 0x8000 and 4 sets none. The address lies
    // past the 10000 bytes of segment 0 and therefore gets segment 1, placed from bit 16. The
    // later rounds use the same address and get segment 1 again, not a new one.
    const uint32_t words[][2] = {{2, 0x40000000u}, {3, 0x8000u}, {4, 0u}};
    for (const auto& w : words) {
        disk::WriteModeRecord mode{.mode = w[0], .option = 0, .value = 7, .pad = 0, .address = 0x200000, .size = 0};
        ASSERT_EQ(Op(disk::kOpWriteMode, &mode), QV_ERR_NONE);
        EXPECT_EQ(c.sim.parameters[kParamWriteMode], w[1] + (1u << 16) + 7) << "mode " << w[0] << ": segment 1";
        EXPECT_EQ(c.sim.parameters[kParamWindow], static_cast<uint32_t>((0x200000 + kUserOrigin) >> 10));
    }
}

TEST(RecorderDiskWriteMode, ReadBackDecodesTheModeWord) {
    qvtest::SimBoundCamera c(kPlainModel, 640, 480);
    // Word, mode, option and value. Bit 31 alone reads as mode 1, but bit 30 wins when both are
    // set, so 0xC0000000 is mode 2. The value is the low 14 bits and the option is bit 14.
    const uint32_t cases[][4] = {
        {0x40004123, 2, 1, 0x123}, {0x80000005, 1, 0, 5}, {0xC0000000, 2, 0, 0}, {0x3FFF, 0, 0, 0x3FFF}, {0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        c.sim.parameters[kParamWriteMode] = k[0];
        disk::WriteModeAnswer mode{};
        ASSERT_EQ(c.cam.ConfigureSataDisk(disk::kOpReadWriteMode, &mode, nullptr, nullptr), QV_ERR_NONE);
        EXPECT_EQ(mode.mode, k[1]) << std::hex << k[0];
        EXPECT_EQ(mode.option, k[2]) << std::hex << k[0];
        EXPECT_EQ(mode.value, k[3]) << std::hex << k[0];
    }
}

TEST_F(RecorderDisk, RecordToDiskSendsAddressFramesAndSegment) {
    c.Settings().nFrameSize = 4096;
    disk::RecordToDiskRecord first{.preTrigger = 5, .frames = 50, .address = 0x300000000};
    ASSERT_EQ(Op(disk::kOpRecordToDisk, &first), QV_ERR_NONE);
    // The sum is 0x305000000, sent as low word 0x5000000 and high word 3.
    const uint64_t device = 0x300000000 + kUserOrigin;
    EXPECT_EQ(c.sim.parameters[kParamStartLow], static_cast<uint32_t>(device));
    EXPECT_EQ(c.sim.parameters[kParamStartHigh], static_cast<uint32_t>(device >> 32));
    EXPECT_EQ(c.sim.parameters[kParamFrames], 50u);
    EXPECT_EQ(c.sim.parameters[kParamPreTrigger], 5u);
    EXPECT_EQ(c.sim.parameters[kParamSegment], 0x8000u);
    EXPECT_EQ(c.Settings().nFrames, 50u);
    EXPECT_EQ(c.Settings().nPreTrig, 5u);
    // The first recording takes 50 frames of 4096 bytes. The second starts right at its end, which
    // already lies outside the segment, so it gets number 1; bit 15 is set in both segment words.
    disk::RecordToDiskRecord second{.preTrigger = 0, .frames = 1, .address = 0x300000000 + 50 * 4096};
    ASSERT_EQ(Op(disk::kOpRecordToDisk, &second), QV_ERR_NONE);
    EXPECT_EQ(c.sim.parameters[kParamSegment], 0x8001u) << "past the first segment's end: a new one";
}

TEST_F(RecorderDisk, FullSegmentTableTakesNoFurtherRecording) {
    c.Settings().nFrameSize = 1000;
    c.Settings().nFrames = 1;
    // Fills all 1024 places with segments of one 1000-byte frame, side by side from 0 to 1024000.
    // The address used below, 2000000, lies in none of them.
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_NE(c.cam.m_Disk.m_SegMgr.AddSegment(1000ull * i, 1, 1000), kNoSegment);
    // Marks the table as loaded, so that the copy below doesn't rebuild it from the disk and lose
    // the full table.
    c.cam.m_Disk.m_bSegTableLoaded = 1;
    const uint64_t outside = 1000ull * 2000;
    disk::RecordToDiskRecord recording{.preTrigger = 0, .frames = 1, .address = outside};
    EXPECT_EQ(Op(disk::kOpRecordToDisk, &recording), QV_ERR_NO_RESOURCES);
    disk::WriteModeRecord mode{.mode = 1, .option = 0, .value = 0, .pad = 0, .address = outside, .size = 0};
    EXPECT_EQ(Op(disk::kOpWriteMode, &mode), QV_ERR_NO_RESOURCES);
    disk::CopyRecord copy{.memAddress = 0,
                          .zero1 = 0,
                          .diskAddress = outside,
                          .firstFrame = 0,
                          .lastFrame = 0,
                          .frameBytes = 1000,
                          .zero2 = 0};
    EXPECT_EQ(Op(disk::kOpMemoryToDisk, &copy), QV_ERR_NO_RESOURCES);
    EXPECT_TRUE(Sent(kSetParameter).empty()) << "nothing sent";
    EXPECT_TRUE(Sent(kOpenFlash).empty());

    // A recording armed onto the disk meets the same table.
    c.Settings().nProp = 2;
    c.Settings().nRecMode = 4;  // starts without asking the camera
    EXPECT_EQ(c.cam.StartMemoryGrab(static_cast<uint32_t>(outside), 0, 1, 0, nullptr, 0, nullptr), QV_ERR_NO_RESOURCES);
    EXPECT_TRUE(Sent(kStartGrab).empty()) << "nothing started";
    // Inside a known segment the recording refills it.
    EXPECT_EQ(c.cam.m_Disk.m_SegMgr.FindAvailableSegmentID(1000ull * 5, 1, 1000), 5u);
}

// ---- Copies

class RecorderCopies : public RecorderDisk {
protected:
    // Frames 0..2 of 5000 bytes: 15000 bytes, up to 16 KiB and 16 KiB more.
    static constexpr uint32_t kUnits = 32;
    // Frames 0 to 2, both included, make 15000 bytes. Rounded up to 16 KiB and with 16 KiB added,
    // that is 32768 bytes, the 32 KiB of kUnits.
    disk::CopyRecord Copy(uint64_t disk, uint32_t memory) const {
        return {.memAddress = memory,
                .zero1 = 0,
                .diskAddress = disk,
                .firstFrame = 0,
                .lastFrame = 2,
                .frameBytes = 5000,
                .zero2 = 0};
    }
};

TEST_F(RecorderCopies, CopyToDiskRunsToTheEndWithItsCallbacks) {
    c.cam.m_Disk.m_bSegTableLoaded = 1;
    c.sim.ssdStep = 8;
    c.sim.triggerWords = {0, 1234, 0};  // the latest frame index
    const uint32_t memory = 0x40000;
    disk::CopyRecord copy = Copy(0x100000, memory);
    ProgressLog log;
    ASSERT_EQ(Op(disk::kOpMemoryToDisk, &copy, &log, ProgressLog::Callback), QV_ERR_NONE);
    // The copied amount and the total, in KiB, at each poll. The last call reports the full 32,
    // which is how a caller learns that the copy is complete.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{8, 32}, {16, 32}, {24, 32}, {32, 32}};
    EXPECT_EQ(log.calls, expected);

    // The segment item with flash operation 11, the camera's code 0x4001.
    const auto items = Sent(kFlashOperation);
    ASSERT_EQ(items.size(), 1u);
    const uint64_t device = 0x100000 + kUserOrigin;
    EXPECT_EQ(Word(items[0], kAt8), 0x4001u);
    EXPECT_EQ(Word(items[0], kAt12), static_cast<uint32_t>(device >> 32));
    EXPECT_EQ(Word(items[0], kAt16), static_cast<uint32_t>(device));
    EXPECT_EQ(Word(items[0], kAt20), 0u) << "segment 0";
    EXPECT_EQ(c.File().nDiskSegmentId, 0u);
    // The latest frame index read from the camera is kept as the trigger position and is also sent
    // back as the first frame parameter.
    EXPECT_EQ(c.File().nTriggerPos, 1234);
    EXPECT_EQ(c.sim.parameters[kParamFirstFrame], 1234u);

    const auto opens = Sent(kOpenFlash);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(Word(opens[0], kAt8), 0x4000u);
    // The open command takes its addresses in different units: memory 0x40000 is 0x80 in steps of
    // 2048 bytes and 0x800 in steps of 128, while the device address 0x5100000 is 0x14400 KiB.
    EXPECT_EQ(Word(opens[0], kAt16), memory >> 11);
    EXPECT_EQ(Word(opens[0], kAt12), static_cast<uint32_t>(device >> 10));
    EXPECT_EQ(Word(opens[0], kAt20), memory >> 7);
    const auto writes = Sent(kWriteFlash);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Word(writes[0], kAt8), 0u);
    EXPECT_EQ(Word(writes[0], kAt12), kUnits);
    EXPECT_EQ(Sent(kCloseFlash).size(), 1u);
    const auto onDisk = c.sim.DiskBytes(device, kUnits * 1024);
    // Samples every 997th byte instead of all 32768. The stride is odd, so the places checked move
    // around within the blocks.
    for (size_t i = 0; i < onDisk.size(); i += 997)
        ASSERT_EQ(onDisk[i], c.sim.MemoryByte(2, memory + i)) << "byte " << i;
}

TEST_F(RecorderCopies, FirstCopyToDiskRebuildsTheSegmentTable) {
    PutRecording(c.sim, 0, {});
    // The table isn't marked as loaded here, so the copy first scans the disk and enters the
    // recording it finds. Without that scan the copy would get number 0, which belongs to the
    // recording.
    disk::CopyRecord copy = Copy(0x100000, 0);
    ASSERT_EQ(Op(disk::kOpMemoryToDisk, &copy), QV_ERR_NONE) << "a null callback is allowed";
    EXPECT_EQ(c.cam.m_Disk.m_bSegTableLoaded, 1u);
    EXPECT_EQ(c.cam.m_Disk.m_SegMgr.Count(), 2u) << "the recording on the disk, and the copy";
    EXPECT_EQ(c.File().nDiskSegmentId, 1u);
}

TEST_F(RecorderCopies, CopyFromDiskTakesUserAddressesUntilAListing) {
    std::vector<uint8_t> data(kUnits * 1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    const uint64_t address = 0x100000;
    c.sim.PutDisk(address + kUserOrigin, data);
    const uint32_t memory = 0x80000;
    disk::CopyRecord copy = Copy(address, memory);
    ASSERT_EQ(Op(disk::kOpDiskToMemory, &copy), QV_ERR_NONE);
    auto opens = Sent(kOpenFlash);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(Word(opens[0], kAt8), 0x5000u);
    EXPECT_EQ(Word(opens[0], kAt16), memory >> 11);
    EXPECT_EQ(Word(opens[0], kAt12), static_cast<uint32_t>((address + kUserOrigin) >> 10));
    EXPECT_EQ(Word(Sent(kReadFlash)[0], kAt12), kUnits);
    for (size_t i = 0; i < data.size(); i += 1001) ASSERT_EQ(c.sim.MemoryByte(2, memory + i), data[i]) << i;

    // After a listing the same address goes out unchanged, 0x400 KiB where it was 0x14400 KiB
    // before. The listed records hold device addresses, so adding the origin to them would miss
    // the data.
    c.cam.m_Disk.m_bDiskListed = 1;
    ASSERT_EQ(Op(disk::kOpDiskToMemory, &copy), QV_ERR_NONE);
    opens = Sent(kOpenFlash);
    EXPECT_EQ(Word(opens.back(), kAt12), static_cast<uint32_t>(address >> 10)) << "the disk's own address";
}

TEST_F(RecorderCopies, ReadFromDiskStartsAtTheFirstFramesPlace) {
    c.cam.m_Disk.m_bDiskListed = 1;
    const uint32_t frame = c.cam.ComputeFrameSourceSize(&c.Settings());
    ASSERT_GT(frame, 0u);
    // Asks for frames 4 and 5. The disk address passed is that of frame 0, so the copy has to
    // start four frames further on, and the listed flag above keeps the origin out of the sum.
    ASSERT_EQ(c.cam.ReadMemoryFromDisk(0, 0, 0x400000, 0, 4, 5, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(Word(Sent(kOpenFlash)[0], kAt12), static_cast<uint32_t>((0x400000 + 4ull * frame) >> 10));
    // Rounds two frames up to a multiple of 16 KiB and adds another 16 KiB, then turns the bytes
    // into KiB; this is the rule that made 32 of 15000 bytes.
    const uint64_t units = ((2ull * frame + 0x7FFF) & ~0x3FFFull) / 1024;
    EXPECT_EQ(Word(Sent(kReadFlash)[0], kAt12), units);
}

TEST_F(RecorderCopies, CopyWithoutACallbackRunsToTheEnd) {
    c.cam.m_Disk.m_bSegTableLoaded = 1;
    c.sim.ssdStep = 8;
    disk::CopyRecord copy = Copy(0x100000, 0);
    EXPECT_EQ(Op(disk::kOpMemoryToDisk, &copy), QV_ERR_NONE);
    // A missing callback must not change the polling: one read for each step of 8 KiB until all 32
    // are done.
    EXPECT_EQ(ProgressReads(), 4u) << "8, 16, 24, 32 KiB";
    EXPECT_EQ(Sent(kCloseFlash).size(), 1u);
}

TEST_F(RecorderCopies, StalledCopyTimesOutWithoutItsLastCallback) {
    c.cam.m_Disk.m_bSegTableLoaded = 1;
    c.sim.ssdStep = 4;
    // The counter stands still at 12 of 32 KiB. The copy gives up once it has not moved for its
    // wait, and the caller must not see a call with the full amount.
    c.sim.ssdStallAt = 12;
    disk::CopyRecord copy = Copy(0x100000, 0);
    ProgressLog log;
    EXPECT_EQ(Op(disk::kOpMemoryToDisk, &copy, &log, ProgressLog::Callback), QV_ERR_TIMEOUT);
    ASSERT_FALSE(log.calls.empty());
    for (const auto& call : log.calls) EXPECT_LT(call.first, kUnits);
    EXPECT_EQ(log.calls.back().first, 12u);
    EXPECT_EQ(Sent(kCloseFlash).size(), 1u) << "the area closed";
}

TEST_F(RecorderCopies, CameraThatStopsAnsweringTimesOut) {
    disk::CopyRecord copy = Copy(0x100000, 0);
    // Differs from a stall in that the counter can't be read at all. Such a read counts as 0, so
    // it brings no progress and the same wait ends the copy.
    c.sim.Script({.fault = Fault::Silence, .code = kGetParameter, .times = 1000000});
    // The copy's other commands come in the same call as the counter's reads
    // that go unanswered, and share their shortened wait: the camera answers
    // them at once, as an in-process camera does; made late, they would miss it.
    c.port.Channel().Pause().Set(std::chrono::milliseconds{0});
    ProgressLog log;
    {
        // Lives only for the block, so the shortened waits cover the copy and nothing after it.
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_EQ(Op(disk::kOpDiskToMemory, &copy, &log, ProgressLog::Callback), QV_ERR_TIMEOUT);
    }
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front().first, 0u) << "an unreadable counter counts 0";
}

TEST_F(RecorderCopies, AreaThatDoesNotOpenIsAPortFailure) {
    c.cam.m_Disk.m_bSegTableLoaded = 1;
    // Enough repeats for both directions and any further tries, so no open succeeds. The copy must
    // then stop before it starts or polls anything.
    c.sim.Script({.fault = Fault::Status, .code = kOpenFlash, .value = 4, .times = 100});
    disk::CopyRecord copy = Copy(0x100000, 0);
    ProgressLog log;
    EXPECT_EQ(Op(disk::kOpDiskToMemory, &copy, &log, ProgressLog::Callback), QV_ERR_PORT);
    EXPECT_EQ(Op(disk::kOpMemoryToDisk, &copy, &log, ProgressLog::Callback), QV_ERR_PORT);
    EXPECT_EQ(ProgressReads(), 0u) << "nothing polled";
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(Sent(kReadFlash).empty());
    EXPECT_TRUE(Sent(kWriteFlash).empty());
}

TEST_F(RecorderCopies, CopyOfNoFramesOrTooManyIsRefused) {
    disk::CopyRecord copy = Copy(0x100000, 0);
    // The last frame is included in the range, so 5 to 4 is an empty one.
    copy.firstFrame = 5;
    copy.lastFrame = 4;
    EXPECT_EQ(Op(disk::kOpDiskToMemory, &copy), QV_ERR_BAD_PARAMETER);
    copy.firstFrame = 0;
    // Frames 0 to 0xFFFFFFFE of 0xFFFFFFFF bytes come to nearly 2^64 bytes, or about 2^54 KiB, far
    // more than the 32-bit length in the command can say.
    copy.lastFrame = 0xFFFFFFFE;
    copy.frameBytes = 0xFFFFFFFF;
    EXPECT_EQ(Op(disk::kOpMemoryToDisk, &copy), QV_ERR_BAD_PARAMETER) << "more KiB than the camera counts";
    EXPECT_TRUE(c.sim.Commands().empty());
}

// The flash-file player positions itself instead of copying.
std::vector<std::array<uint32_t, 4>> g_memoryReads;
TEST_F(RecorderCopies, FlashPlayerSeeksToTheDeviceAddress) {
    c.cam.m_Id.m_nInterface = 3;
    g_memoryReads.clear();
    // The table takes a plain function pointer, so the lambda can't capture anything and writes to
    // the global list, which is emptied first. A call with a buffer is stored with 0xFFFFFFFF as
    // its size, so it can't pass for the expected seek.
    c.table.PoReadMemory = [](PO_HANDLE, QV_MEM_TYPE type, uint32_t lo, uint32_t hi, void* buffer, uint32_t size) {
        g_memoryReads.push_back({type, lo, hi, buffer == nullptr ? size : 0xFFFFFFFF});
        return int32_t{0};
    };
    c.Bind();
    disk::CopyRecord copy = Copy(0x123400000, 0);
    ASSERT_EQ(Op(disk::kOpDiskToMemory, &copy), QV_ERR_NONE);
    ASSERT_EQ(g_memoryReads.size(), 1u);
    // The sum is 0x128400000, so the high word 1 is checked as well as the low word 0x28400000.
    const uint64_t device = 0x123400000 + kUserOrigin;
    EXPECT_EQ(g_memoryReads[0][0], static_cast<uint32_t>(QV_MEM_DISK_SEEK));
    EXPECT_EQ(g_memoryReads[0][1], static_cast<uint32_t>(device));
    EXPECT_EQ(g_memoryReads[0][2], static_cast<uint32_t>(device >> 32));
    EXPECT_EQ(g_memoryReads[0][3], 0u) << "no buffer, length 0";
    EXPECT_TRUE(Sent(kOpenFlash).empty());
}

// ---- The list of recordings

TEST_F(RecorderDisk, ElevenFailuresInARowEndTheScan) {
    // Recording 12 is found after ten failures in a row and sets the count back to nothing. After
    // 13 to 23 the scan ends, so recording 24 is not reached although it is there.
    for (uint32_t k : {0u, 1u, 12u, 24u}) PutRecording(c.sim, k, {});
    std::vector<_CAMERA_SETTINGS> array(40);
    uint32_t count = 40;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(count, 3u) << "recordings 2-11 are ten failures, 13-23 eleven";
    EXPECT_EQ(c.cam.m_Disk.m_SegMgr.Count(), 3u);
    EXPECT_EQ(c.cam.m_Disk.m_bSegTableLoaded, 1u);
    count = 2;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(count, 2u) << "no more than the array holds";
    // Gives the table again from the start: three segments, not six, although the disk has been
    // scanned twice before.
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(c.cam.m_Disk.m_SegMgr.Count(), 3u) << "a null array rebuilds the table only";
}

TEST_F(RecorderDisk, SectionTablesCountFromTheNextFrameInNanoseconds) {
    c.File().nClockHz = 100000000;  // 10 ns a step
    c.File().nClockDivider = 1;
    RecordingOnDisk r;
    r.recMode = 2;
    r.brocLength = 10;
    r.brocTotal = 640;
    r.frames = 100;
    r.sections.assign(4096, 0);
    // The stored frame index and the first frame expected. The next frame is one further on and
    // wraps at the section length of 10, so 9 gives 0, 3 gives 4 and 0 gives 1.
    const uint32_t firsts[][2] = {{9, 0}, {3, 4}, {0, 1}};
    for (size_t s = 0; s < 3; ++s) PutLE32(r.sections, 16 * s + 8, firsts[s][0]);
    PutLE32(r.sections, 12, 250);  // section 0: 250 steps
    PutRecording(c.sim, 0, r);
    std::vector<_CAMERA_SETTINGS> array(2);
    std::vector<_QV_BROC> tables(2);
    uint32_t count = 2;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), tables.data(), &count), QV_ERR_NONE);
    ASSERT_EQ(count, 1u);
    for (size_t s = 0; s < 3; ++s) EXPECT_EQ(tables[0].aSections[s].nFirstFrame, firsts[s][1]) << "section " << s;
    // 250 steps at 10 ns each are 2500 ns.
    EXPECT_EQ(tables[0].aSections[0].nSectTime, 2500u);
    EXPECT_EQ(tables[0].aSections[1].nSectTime, 0u);
    EXPECT_EQ(array[0].nFrames, 640u) << "the sections' total";
    // The segment must describe the space on the disk, so it takes 100 frames even when the
    // settings record reports the sections' total of 640.
    EXPECT_EQ(c.cam.m_Disk.m_SegMgr.Segment(0)->frames, 100u) << "the segment keeps the recording's frames";

    count = 2;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(array[0].nFrames, 100u) << "without tables the record keeps its frames";
}

// Arguments that a recorder would judge don't matter here: the model is turned down first and
// nothing is sent.
TEST(RecorderDiskSupport, ListFromDiskNeedsARecorder) {
    qvtest::SimBoundCamera c(kPlainModel, 640, 480);
    std::vector<_CAMERA_SETTINGS> array(1);
    uint32_t count = 1;
    EXPECT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.cam.EraseDisk(), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.cam.WriteMemoryToDisk(0, 0, 0, 0, 0, 0, nullptr, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.cam.ReadMemoryFromDisk(0, 0, 0, 0, 0, 0, nullptr, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(c.sim.Commands().empty());
}

// ---- The disk's file system

// A file system of one recording: its file header at 0, its chunk at 48, and a
// header with file id 0 that ends the list at 168.
std::vector<uint8_t> OneRecordingFileSystem() {
    std::vector<uint8_t> fs(4096, 0);
    PutLE32(fs, 0, 0x47564601);
    PutLE32(fs, 8, 7);     // file id
    PutLE32(fs, 16, 48);   // its chunk
    PutLE32(fs, 32, 168);  // the next header
    PutLE32(fs, 48 + 4, 7);
    PutLE32(fs, 48 + 8, 0x5100000);  // data pointer, device form
    // The acquisition record follows 48 bytes into the chunk, at byte 96. The fields set here
    // reach up to its byte 71, so the next header at 168 starts right behind them.
    const size_t a = 48 + 48;        // the acquisition record
    PutLE32(fs, a + 4, 500);         // frames
    PutLE32(fs, a + 8, 20);          // pre-trigger
    PutLE32(fs, a + 12, 1000);       // period ns
    PutLE32(fs, a + 16, 500);        // exposure ns
    PutLE32(fs, a + 24, 3);          // first frame
    qvsim::PutLE16(fs, a + 52, 640);
    qvsim::PutLE16(fs, a + 54, 480);
    qvsim::PutLE16(fs, a + 56, 16);
    qvsim::PutLE16(fs, a + 58, 8);
    qvsim::PutLE16(fs, a + 68, 1638);  // gain 1.6
    fs[a + 70] = 2;
    fs[a + 71] = 3;
    PutLE32(fs, 168, 0x47564601);  // file id 0: the end
    return fs;
}
constexpr uint32_t kFileSystemArea = 0x55AA0000, kFileSystemPage = 0x20000;

TEST_F(RecorderDisk, ListingTurnsEachFileIntoASettingsRecord) {
    c.File().nClockHz = 100000000;  // 10 ns a step
    c.File().nClockDivider = 1;
    // The file system says nothing about brightness. Fields it doesn't give are taken from the
    // camera's current settings, and this value shows it.
    c.Settings().nBrightness = 33;  // from the current settings
    c.sim.PutFlashArea(kFileSystemArea, kFileSystemPage, OneRecordingFileSystem());
    std::vector<_CAMERA_SETTINGS> array(4);
    uint32_t count = 4;
    ASSERT_EQ(Op(disk::kOpList, array.data(), &count), QV_ERR_NONE);
    ASSERT_EQ(count, 1u);
    const _CAMERA_SETTINGS& s = array[0];
    EXPECT_EQ(s.nProp, 5u);
    EXPECT_EQ(s.nRecMode, 1u);
    EXPECT_EQ(s.nExposureNs, 500u);
    EXPECT_EQ(s.nPeriodNs, 1000u);
    EXPECT_EQ(s.nExposureSteps, 50u);
    EXPECT_EQ(s.nPeriodSteps, 100u);
    EXPECT_EQ(s.nRoiX, 16u);
    EXPECT_EQ(s.nRoiY, 8u);
    EXPECT_EQ(s.nRoiWidth, 640u);
    EXPECT_EQ(s.nRoiHeight, 480u);
    EXPECT_EQ(s.nGain, 1u) << "the gain class";
    EXPECT_EQ(s.nFrames, 500u);
    EXPECT_EQ(s.nBrocTotLen, 500u);
    EXPECT_EQ(s.nPreTrig, 20u);
    EXPECT_EQ(s.nFirstFrameIdx, 3u);
    EXPECT_EQ(s.nDynamicNr, 2u);
    EXPECT_EQ(s.nDynamicNr2, 3u);
    EXPECT_EQ(s.nCamRoiWidth, 640u);
    EXPECT_EQ(s.nCamRoiHeight, 480u);
    // The start address stays in device form, without the origin taken off. The listed flag set by
    // this operation is what makes later copies accept it as it stands.
    EXPECT_EQ(s.nStartAddrLo, 0x5100000u);
    EXPECT_EQ(s.nStartAddrHi, 0u);
    EXPECT_EQ(s.nSyncInCfg, 8u);
    EXPECT_EQ(s.nBrightness, 33u);
    EXPECT_EQ(c.cam.m_Disk.m_bDiskListed, 1u);
    const auto opens = Sent(kOpenFlash);
    ASSERT_FALSE(opens.empty());
    // The area number is split in the open command, its low 16 bits in one word and its high 16
    // bits in another, so the check joins them again.
    EXPECT_EQ(Word(opens[0], kAt8) | Word(opens[0], kAt16) << 16, kFileSystemArea);
    EXPECT_EQ(Word(Sent(kReadFlash)[0], kAt12), kFileSystemPage);

    count = 0;
    ASSERT_EQ(Op(disk::kOpList, array.data(), &count), QV_ERR_NONE);
    EXPECT_EQ(count, 0u) << "no room, no record";
}

TEST_F(RecorderDisk, DiskWithoutAFileSystemIsBadStoredData) {
    // Set by hand as if an earlier listing had worked. A listing that fails has to clear it, or
    // copies would go on without adding the origin.
    c.cam.m_Disk.m_bDiskListed = 1;
    std::vector<_CAMERA_SETTINGS> array(1);
    uint32_t count = 1;
    EXPECT_EQ(Op(disk::kOpList, array.data(), &count), QV_ERR_BAD_STORED_DATA);
    EXPECT_EQ(c.cam.m_Disk.m_bDiskListed, 0u) << "copies take user addresses again";
}

class ListingRecorder : public RecorderDisk {
protected:
    // Picks the model that tries its file system first when the list of recordings is asked for.
    ListingRecorder() : RecorderDisk(kListModel) {}
};

TEST_F(ListingRecorder, ListsFromItsFileSystemOrElseFromItsRecordings) {
    c.sim.PutFlashArea(kFileSystemArea, kFileSystemPage, OneRecordingFileSystem());
    RecordingOnDisk r;
    r.frames = 77;
    PutRecording(c.sim, 0, r);
    PutRecording(c.sim, 1, r);
    std::vector<_CAMERA_SETTINGS> array(4);
    uint32_t count = 4;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(array[0].nFrames, 500u) << "from the file system";
    EXPECT_TRUE(Sent(kReadRaw).empty()) << "no recording read";

    // Overwrites the file header with zeros. With no file system to be found, the same call must
    // fall back to scanning the recordings.
    c.sim.PutFlashArea(kFileSystemArea, kFileSystemPage, std::vector<uint8_t>(4096, 0));
    count = 4;
    ASSERT_EQ(c.cam.GetSettingsArrayFromDisk(array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(count, 2u) << "the recordings one by one";
    EXPECT_EQ(array[1].nFrames, 77u);
}

// ---- Progress, speed and trace

TEST_F(RecorderDisk, DiskWriteProgressIsAPercentOfTheBlockTotal) {
    c.sim.parameters[kParamWriteBlocks] = 400;
    c.sim.parameters[kParamProgress] = 100;
    _CAMERA_SETTINGS s = c.Settings();
    s.nProp = 5;
    EXPECT_EQ(c.cam.ComputeDiskWriteProgress(&s), 25u);
    EXPECT_EQ(c.File().nDiskWriteTotal, 400u) << "the total is kept";
    // The camera's total changes to 800 but the 400 kept from the first call still counts: 200 of
    // 400 is 50, while 200 of 800 would be 25.
    c.sim.parameters[kParamWriteBlocks] = 800;
    c.sim.parameters[kParamProgress] = 200;
    EXPECT_EQ(c.cam.ComputeDiskWriteProgress(&s), 50u) << "of the kept total";
    c.File().nDiskWriteTotal = 0xFFFFFFFF;
    // The progress times 100 doesn't fit in 32 bits, so the product has to be taken in 64 bits to
    // come out as 100.
    c.sim.parameters[kParamProgress] = 0xFFFFFFFF;
    EXPECT_EQ(c.cam.ComputeDiskWriteProgress(&s), 100u) << "in 64 bits";
    s.nProp = 1;
    EXPECT_EQ(c.cam.ComputeDiskWriteProgress(&s), 0u);
    s.nProp = 2;
    // With neither a kept total nor one from the camera there is nothing to divide by, and the
    // result is 0.
    c.File().nDiskWriteTotal = 0;
    c.sim.parameters[kParamWriteBlocks] = 0;
    EXPECT_EQ(c.cam.ComputeDiskWriteProgress(&s), 0u) << "no total";
}

// The disk's identify data: the form words at bytes 0 and 512, and "RECADATA"
// as it reads once the 16-bit halves of every word are exchanged.
std::vector<uint8_t> Identify(bool formWordAt0, bool formWordAt512, bool halvesDiffer, bool signature) {
    std::vector<uint8_t> block(1024, 0);
    if (formWordAt0) qvsim::PutLE16(block, 0, 0xFF3F);
    if (formWordAt512) qvsim::PutLE16(block, 512, 0xFF3F);
    if (signature) {
        memcpy(&block[56], "CARE", 4);  // "RECA" once exchanged
        memcpy(&block[60], "TADA", 4);  // "DATA"
        memcpy(&block[512 + 56], "CARE", 4);
        memcpy(&block[512 + 60], "TADA", 4);
    }
    // One byte in the second 512 is enough to make the halves differ, well away from the form
    // words and the signature.
    if (halvesDiffer) block[1000] = 1;
    return block;
}

TEST_F(RecorderDisk, SpeedClassFromTheIdentifyForm) {
    struct Case {
        const char* what;
        uint32_t rate;
        std::vector<uint8_t> identify;
        uint8_t variant;
        uint32_t speed;
    };
    const Case cases[] = {
        // 300 is taken in millions: 0x11E1A300
        {"form 1", 300, Identify(false, true, true, true), 0, 0x10E00000},
        {"form 1, equal halves", 300, Identify(true, true, false, true), 0, 0x10E00000},
        {"form 2", 0x30000000, Identify(true, true, true, true), 0, 0x2A800000},
        {"form 2, fast", 0x31600000, Identify(true, true, true, true), 0, 0x31600000},
        {"form 1 without the signature", 300, Identify(false, true, true, false), 0, 0xC300000},
        {"no form", 300, Identify(false, false, false, true), 0, 0xC300000},
        {"no form, variant 7", 300, Identify(false, false, false, true), 7, 0xDC00000},
    };
    for (const Case& k : cases) {
        // The rate is answered by information item 34. A small number such as 300 means millions,
        // so 300 and 0x11E1A300 are the same rate; the result is the class it falls into, here at
        // or below the rate.
        c.sim.infoItems[34] = {k.rate, 0};
        memcpy(c.sim.identifyBlock.data(), k.identify.data(), 1024);
        c.cam.m_FwInfo.m_abBlock[9] = k.variant;
        // Cleared for every case, so that the checksum found afterwards was written by this call
        // and not left from the one before.
        c.File().nSsdSpeed2 = 0;
        EXPECT_EQ(c.cam.CalculateSSDSpeed(), k.speed) << k.what;
        // Bytes 20-39 are 0: Adler-32 of 20 zero bytes.
        EXPECT_EQ(c.File().nSsdSpeed2, 0x00140001u) << k.what;
    }
    const auto debug = Sent(kDebug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(Word(debug[0], kAt8), 2048u);
    EXPECT_EQ(Word(debug[0], kAt20), 1u) << "the identify request";
}

TEST_F(RecorderDisk, SpeedClassWithoutIdentifyDataKeepsTheChecksum) {
    c.sim.infoItems[34] = {0x1C200000, 0};
    // A marker that no checksum was computed over: when the identify request fails, the field must
    // keep it while a speed class is still returned.
    c.File().nSsdSpeed2 = 0xABCD;
    c.sim.Script({.fault = Fault::Status, .code = kDebug, .value = 4, .times = 100});
    EXPECT_EQ(c.cam.CalculateSSDSpeed(), 0x18600000u);
    EXPECT_EQ(c.File().nSsdSpeed2, 0xABCDu);
}

// The class doesn't depend on the rate or on identify data for this model, so the debug command
// isn't sent.
TEST(RecorderDiskSpeed, MiniRecordersHaveAFixedClass) {
    qvtest::SimBoundCamera c(37, 640, 480);
    c.sim.infoItems[34] = {300, 0};
    EXPECT_EQ(c.cam.CalculateSSDSpeed(), 0x3600000u);
    EXPECT_TRUE(CommandsWithCode(c.sim, kDebug).empty()) << "no identify data asked";
}

class RecorderTrace : public RecorderDisk {
protected:
    // Turns the trace off before the base class ends and before dir_ is destroyed, so the log file
    // isn't in use when its directory goes. The trace is global and would also carry over into
    // later tests.
    void TearDown() override {
        g_Log.EnableTrace("", QV_TRACE_OFF);
        RecorderDisk::TearDown();
    }
    qvtest::TempDir dir_;
};

TEST_F(RecorderTrace, TraceAsksTheCameraOnlyWhileTheTraceIsOn) {
    // The line takes its errors from words 1 to 4 and word 8, its times from words 5 to 7, then
    // the sectors and the counter from the last two. Word 0 doesn't appear in the text.
    c.sim.ssdTraceWords = {5, 1, 2, 3, 4, 50, 60, 70, 8, 9, 10};
    c.cam.PrintSSDTrace(5, 0x5000);
    EXPECT_TRUE(Sent(kDebug).empty()) << "trace off: nothing sent";

    const std::string path = dir_.Path("driver.log");
    g_Log.EnableTrace(path.c_str(), QV_TRACE_FILE);
    c.cam.PrintSSDTrace(5, 0x5000);
    // The second argument is the code of the area that was open for the copy, and it only selects
    // the direction named in the line: 0x5000 from the disk, 0x4000 to it.
    c.cam.PrintSSDTrace(5, 0x4000);
    const auto debug = Sent(kDebug);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(Word(debug[0], kAt8), 2048u);
    EXPECT_EQ(Word(debug[0], kAt20), 5u) << "the request in word 0";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto lines = qvtest::SplitTraceLines(text.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("SSD: from SSD to DDR -> Errors: 1,2,3,4,8 - Time:50,60,70 - Sectors:9 - Counter:10"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("SSD: from DDR to SSD -> Errors: 1,2,3,4,8 - Time:50,60,70 - Sectors:9 - Counter:10"),
              std::string::npos)
        << lines[1];
}

TEST_F(RecorderTrace, CopyFromDiskEndsWithATraceLine) {
    const std::string path = dir_.Path("driver.log");
    g_Log.EnableTrace(path.c_str(), QV_TRACE_FILE);
    disk::CopyRecord copy{
        .memAddress = 0, .zero1 = 0, .diskAddress = 0, .firstFrame = 0, .lastFrame = 0, .frameBytes = 100, .zero2 = 0};
    ASSERT_EQ(Op(disk::kOpDiskToMemory, &copy), QV_ERR_NONE);
    const auto debug = Sent(kDebug);
    // Exactly one request for the whole copy, so the trace is asked for at the end and not at
    // every poll.
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(Word(debug[0], kAt20), 5u);
}

}  // namespace
