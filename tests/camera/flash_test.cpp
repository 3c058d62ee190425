// Settings and user data in the camera's flash, and the flash operations, on
// the fake port's flash: the oldest families' directory of 512-byte blocks
// from byte 8192, and the binary-protocol families' pages by mode word.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "driver/camera_object/flash_records.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;

// The flash flag and the model are in place before Resolve runs. The same model without the flag
// answers QV_ERR_NOT_SUPPORTED to writes and flash operations.
struct OldFlashCamera : CameraObjectFixture {
    OldFlashCamera() : CameraObjectFixture(2, 640, 480) {
        cam.m_Id.m_bHasFlash = 1;
        Resolve();
    }
    // Pointer arguments travel as integers, so callers cast them. The fifth argument stays 0 in
    // these tests.
    uint32_t Op(uint32_t op, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0) {
        return cam.FlashMemoryOperation(op, a1, a2, a3, 0);
    }
    // A failed ASSERT inside a helper leaves only the helper: the calling test runs on with an
    // unformatted flash, so look for the first failure reported.
    void Format() { ASSERT_EQ(Op(0), QV_ERR_NONE); }
    // Reads the fake's image directly, past the camera code. A record's header is four such words:
    // type at +0, block count at +4, data length at +8 and id at +12.
    uint32_t Word(uint32_t address) const { return LoadLE32(&fake.flash.image[address]); }
};

// Byte i is seed + 7 i modulo 256, so seed 3 gives 3, 10, 17. The values repeat only after 256
// bytes; data shifted by a first block's 496 bytes differs in every byte.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST(OldFlash, FormatWritesTheSignatureAndAnEmptyDirectory) {
    OldFlashCamera c;
    // A stale record type, so that the zero expected below must come from the format itself.
    c.fake.flash.image[8192] = 4;
    c.Format();
    // Eight bytes are compared: the seven letters and the terminating zero.
    EXPECT_EQ(std::memcmp(c.fake.flash.image.data(), "ORVFLSH", 8), 0);
    EXPECT_EQ(c.Word(8192), 0u);
    EXPECT_EQ(c.fake.flash.closes, 1);
    EXPECT_EQ(c.fake.locks, 1);
    EXPECT_EQ(c.fake.unlocks, 1);
    EXPECT_EQ(c.fake.flash.openArguments, std::vector<uintptr_t>{1}) << "the number 1, mode 0 at firmware 0";
}

// The card opens in SD mode above firmware 41, and with option 0 on the QV6 body.
TEST(OldFlash, OpenModeFromFirmwareAndOptionFromTheBody) {
    struct Case {
        uint32_t model, firmware, mode;
        uintptr_t option;
    };
    // Firmware 41 and 42 sit on either side of the limit for both models, which shows that mode
    // and option vary independently.
    for (const Case& k : {Case{2, 41, 0, 1}, Case{2, 42, 1, 1}, Case{4, 42, 1, 0}, Case{4, 41, 0, 0}}) {
        CameraObjectFixture c(k.model, 640, 480);
        c.cam.m_Id.m_bHasFlash = 1;
        c.cam.m_Id.m_nFirmware = k.firmware;
        c.Resolve();
        ASSERT_EQ(c.cam.OpenFlashMemory(), 1u) << k.model << "/" << k.firmware;
        EXPECT_EQ(c.fake.flash.openModes, std::vector<uint32_t>{k.mode}) << k.model << "/" << k.firmware;
        EXPECT_EQ(c.fake.flash.openArguments, std::vector<uintptr_t>{k.option}) << k.model << "/" << k.firmware;
    }
}

TEST(OldFlash, UserDataOf496BytesTakesOneBlockAnd497Two) {
    struct Case {
        uint32_t length, blocks;
    };
    // The 16-byte header shares the first block with the data, so the count is (length + 16) / 512
    // rounded up: 1008 gives 1024 / 512 = 2, 1009 gives 3. An empty record still needs the block
    // that holds its header.
    for (const Case k : {Case{496, 1}, Case{497, 2}, Case{0, 1}, Case{1008, 2}, Case{1009, 3}}) {
        OldFlashCamera c;
        c.Format();
        const auto data = Pattern(k.length, 3);
        ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 77, k.length, data.data()), QV_ERR_NONE) << k.length;
        EXPECT_EQ(c.Word(8192), 4u);
        EXPECT_EQ(c.Word(8196), k.blocks) << k.length;
        EXPECT_EQ(c.Word(8200), k.length);
        EXPECT_EQ(c.Word(8204), 77u);
        // One byte more than the record is offered, so the read has to stop at the stored length
        // and not at the buffer's. It also keeps the offered length above 0 for the empty record,
        // since a buffer of length 0 is refused.
        std::vector<uint8_t> back(k.length + 1, 0xEE);
        uint32_t length = k.length + 1;
        ASSERT_EQ(c.cam.ReadUserDataFromFlash(0, 77, &length, back.data()), k.length ? QV_ERR_NONE : QV_ERR_NONE);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << k.length;
        EXPECT_EQ(back[k.length], 0xEE) << "nothing past the record";
    }
}

TEST(OldFlash, ANewIdGoesTo8192AndIsRewrittenInPlace) {
    OldFlashCamera c;
    c.Format();
    auto first = Pattern(300, 1);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 5, 300, first.data()), QV_ERR_NONE);
    ASSERT_EQ(c.fake.flash.blockWrites.back(), 8192u);
    // The first record fills one block, so the second starts at 8192 + 512 = 8704; its 616 bytes
    // with header take two blocks.
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 6, 600, Pattern(600, 9).data()), QV_ERR_NONE);
    EXPECT_EQ(c.Word(8704), 4u) << "the second id follows the first";
    EXPECT_EQ(c.Word(8708), 2u);
    c.fake.flash.blockWrites.clear();
    auto again = Pattern(300, 50);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 5, 300, again.data()), QV_ERR_NONE);
    // One block is written: neither the signature nor the record that follows is touched.
    EXPECT_EQ(c.fake.flash.blockWrites, std::vector<uint32_t>{8192});
    std::vector<uint8_t> back(300);
    uint32_t length = 300;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(0, 5, &length, back.data()), QV_ERR_NONE);
    EXPECT_EQ(back, again);
}

TEST(OldFlash, ARecordGrowsOnlyAtTheEndOfTheChain) {
    OldFlashCamera c;
    c.Format();
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 1, 100, Pattern(100, 1).data()), QV_ERR_NONE);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 2, 100, Pattern(100, 2).data()), QV_ERR_NONE);
    // A copy of the whole image, so that a partial write anywhere before the refusal would show.
    const auto before = c.fake.flash.image;
    // Record 1 owns only the block at 8192. 1000 bytes plus the header need two, and the second
    // would be 8704, where record 2 begins.
    EXPECT_EQ(c.cam.WriteUserDataToFlash(0, 1, 1000, Pattern(1000, 3).data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(c.fake.flash.image, before) << "record 2 is not overwritten";
    EXPECT_EQ(c.cam.WriteUserDataToFlash(0, 2, 1000, Pattern(1000, 4).data()), QV_ERR_NONE) << "the last may grow";
    EXPECT_EQ(c.Word(8704 + 4), 2u);
    // The refused write must give the port lock back just as the successful ones do.
    EXPECT_FALSE(c.fake.Held());
}

TEST(OldFlash, UserDataReadsHonourTheBuffer) {
    OldFlashCamera c;
    c.Format();
    const auto data = Pattern(900, 5);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 9, 900, data.data()), QV_ERR_NONE);
    uint32_t length = 0;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, nullptr), QV_ERR_NONE);
    EXPECT_EQ(length, 900u) << "a null buffer asks the length";
    std::array<uint8_t, 1000> small{};  // room for the whole record; 500 offered
    small.fill(0xEE);
    // 500 bytes end four bytes into the second block, as the first holds 496, so the cut falls
    // inside a continuation block.
    length = 500;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, small.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 500, small.begin()));
    EXPECT_EQ(small[500], 0xEE) << "no more than the buffer holds";
    // Length 0 asks for the size only together with a null buffer; with a real buffer it is an
    // error.
    length = 0;
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, small.data()), QV_ERR_BAD_PARAMETER);
    // An id that is not in the directory is reported as bad stored data, not as a bad parameter.
    length = 10;
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(0, 10, &length, small.data()), QV_ERR_BAD_STORED_DATA);
}

TEST(OldFlash, AnEmptyContinuationBlockIsReadThreeTimes) {
    OldFlashCamera c;
    c.Format();
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 9, 900, Pattern(900, 5).data()), QV_ERR_NONE);
    std::vector<uint8_t> back(900);
    uint32_t length = 900;
    // 8704 is the record's second block, holding data bytes 496 to 899. Two blank answers leave
    // the third and last attempt to succeed.
    c.fake.flash.blankReads[8704] = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, back.data()), QV_ERR_NONE);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "ERR: ReadFlashMemoryBlock (Address:8704 Attempt 1)\nERR: ReadFlashMemoryBlock (Address:8704 Attempt 2)\n");
    // Three blank answers use up all attempts, and the read fails with a port error.
    c.fake.flash.blankReads[8704] = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, back.data()), QV_ERR_PORT);
    // Ends the capture and drops its text; googletest allows only one stderr capture at a time, so
    // a later one depends on this call.
    testing::internal::GetCapturedStderr();
}

TEST(OldFlash, ListingAFormattedFlash) {
    OldFlashCamera c;
    c.Format();
    std::array<uint32_t, 8 * 4> entries{};
    // The count goes in as the capacity in entries of four words and comes back as the number of
    // entries filled.
    uint32_t count = 8;
    ASSERT_EQ(c.Op(5, reinterpret_cast<uintptr_t>(entries.data()), reinterpret_cast<uintptr_t>(&count)), QV_ERR_NONE);
    // An entry is type, id, blocks and block size. Even an empty flash lists one: 16 blocks of 512
    // bytes are the 8192 bytes ahead of the first record.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ((std::array<uint32_t, 4>{entries[0], entries[1], entries[2], entries[3]}),
              (std::array<uint32_t, 4>{5, 0, 16, 512}));
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 3, 600, Pattern(600, 1).data()), QV_ERR_NONE);
    count = 8;
    ASSERT_EQ(c.Op(5, reinterpret_cast<uintptr_t>(entries.data()), reinterpret_cast<uintptr_t>(&count)), QV_ERR_NONE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ((std::array<uint32_t, 4>{entries[4], entries[5], entries[6], entries[7]}),
              (std::array<uint32_t, 4>{4, 3, 2, 512}));
    // Two entries exist now, but a list with room for one is cut short without an error.
    count = 1;
    ASSERT_EQ(c.Op(5, reinterpret_cast<uintptr_t>(entries.data()), reinterpret_cast<uintptr_t>(&count)), QV_ERR_NONE);
    EXPECT_EQ(count, 1u);
}

TEST(OldFlash, StatusAndErase) {
    OldFlashCamera c;
    c.Format();
    // Neither variable starts at a plausible answer, so the 0 below proves that the status call
    // wrote it even though it returned an error.
    uint32_t present = 9, length = 9;
    EXPECT_EQ(c.Op(1, reinterpret_cast<uintptr_t>(&present), reinterpret_cast<uintptr_t>(&length)),
              QV_ERR_BAD_STORED_DATA);
    EXPECT_EQ(present, 0u);
    // The headers must join up, because a record's block count leads to the next one: 8192 + 2 x
    // 512 = 9216, and 9216 + 3 x 512 = 10752.
    c.fake.flash.PutHeader(8192, 1, 2, 700, 0);
    c.fake.flash.PutHeader(9216, 2, 3, 1024, 0);
    c.fake.flash.PutHeader(10752, 4, 1, 10, 8);
    ASSERT_EQ(c.Op(1, reinterpret_cast<uintptr_t>(&present), reinterpret_cast<uintptr_t>(&length)), QV_ERR_NONE);
    EXPECT_EQ(present, 1u);
    EXPECT_EQ(length, 700u);
    ASSERT_EQ(c.Op(4), QV_ERR_NONE);
    EXPECT_EQ(c.Word(8192), 1u) << "the calibration image stays";
    EXPECT_EQ(c.Word(9216), 0u);
    EXPECT_EQ(c.Word(10752), 0u);
}

TEST(OldFlash, IdenticalSettingsWriteNothing) {
    OldFlashCamera c;
    c.Format();
    _CAMERA_SETTINGS s{};
    s.nSize = 1024;
    s.nFrames = 321;
    // This is the last byte of the 1024-byte record, byte 1023. It arrives only if the third block
    // is written too.
    s.abReserved988[35] = 0x5A;
    ASSERT_EQ(c.cam.WriteSettingsToFlash(&s), QV_ERR_NONE);
    // The first two writes come from Format, the signature and the empty directory; the other
    // three are the record, (1024 + 16) / 512 rounded up.
    EXPECT_EQ(c.fake.flash.blockWrites, (std::vector<uint32_t>{0, 8192, 8192, 8704, 9216}));
    EXPECT_EQ(c.Word(8196), 3u);
    EXPECT_EQ(c.Word(8200), 1024u);
    EXPECT_EQ(c.fake.flash.image[9216 + 15], 0x5A) << "record bytes 1008-1023 open the third block";
    EXPECT_EQ(c.fake.flash.image[9216 + 16], 0);
    c.fake.flash.blockWrites.clear();
    ASSERT_EQ(c.cam.WriteSettingsToFlash(&s), QV_ERR_NONE);
    // The stored record is compared before anything is written, so saving equal settings leaves
    // the flash alone.
    EXPECT_TRUE(c.fake.flash.blockWrites.empty());
    s.nFrames = 322;
    ASSERT_EQ(c.cam.WriteSettingsToFlash(&s), QV_ERR_NONE);
    // A single changed field rewrites all three blocks of the record, not just the block that
    // holds it.
    EXPECT_EQ(c.fake.flash.blockWrites.size(), 3u);
    _CAMERA_SETTINGS back{};
    ASSERT_EQ(c.cam.ReadSettingsFromFlash(&back), QV_ERR_NONE);
    EXPECT_EQ(back.nFrames, 322u);
}

// A corrupt chain of records nobody looks for, as long as the flash allows: the
// walk, which pauses twice a record under the port lock, ends once its time is
// out, as bad stored data, rather than after minutes at the end of the chain.
// The limit is cut to 20 ms here (a test-only argument); the chain ends after
// 200 records, which take 400 ms of pauses at least.
TEST(OldFlashWalk, AChainOfUnwantedRecordsEndsWhenItsTimeIsOut) {
    constexpr uint32_t kChainRecords = 200;
    constexpr uint32_t kChainEnd = flash::kFirstRecord + kChainRecords * flash::kBlockBytes;
    const auto read = [&](uint32_t address, flash::Block& block) {
        block.fill(0);
        // Addresses in the chain give one-block records of type 3; beyond it the block stays zero,
        // like an empty directory. A walk that got that far would stop for another reason than its
        // time.
        if (address >= flash::kFirstRecord && address < kChainEnd)
            flash::Header{.type = 3, .blocks = 1, .length = 0, .id = 0}.Encode(block);
        return true;
    };
    for (const auto reads : {flash::HeaderReads::Readers, flash::HeaderReads::Writers}) {
        // 0xFFFFFE00 is 2^32 - 512, the last block address in 32 bits, so the address range cannot
        // end the walk first. The callback accepts no record, which leaves the 20 ms limit.
        const flash::WalkResult r = flash::Walk(
            read, 0xFFFFFE00u, reads, [](uint32_t, const flash::Header&) { return false; }, 20);
        EXPECT_EQ(r.end, flash::WalkEnd::BadChain);
        EXPECT_LT(r.address, kChainEnd) << "the walk went on to the end of the chain";
    }
}

TEST(OldFlash, WithoutFlashOrOnTextCameras) {
    // The model of OldFlashCamera, but without the flash flag.
    CameraObjectFixture none(2, 640, 480);
    EXPECT_EQ(none.cam.WriteUserDataToFlash(0, 1, 0, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(none.cam.FlashMemoryOperation(0, 0, 0, 0, 0), QV_ERR_NOT_SUPPORTED);
    _CAMERA_SETTINGS s{};
    EXPECT_EQ(none.cam.WriteSettingsToFlash(&s), QV_ERR_NOT_SUPPORTED);
    CameraObjectFixture kf(13, 640, 480);
    uint32_t length = 4;
    EXPECT_EQ(kf.cam.ReadUserDataFromFlash(0, 1, &length, nullptr), QV_ERR_NOT_SUPPORTED);
    // On this model saving settings and opening the flash report success without a single port
    // call, while reading user data is refused.
    EXPECT_EQ(kf.cam.WriteSettingsToFlash(&s), QV_ERR_NONE);
    EXPECT_EQ(kf.cam.OpenFlashMemory(), 1u);
    EXPECT_TRUE(kf.fake.calls.empty());
}

// ---- The binary-protocol families ---------------------------------------------------

struct JCamera : CameraObjectFixture {
    // Paged mode is chosen before Resolve. Unlike OldFlashCamera, this fixture does not set the
    // flash flag itself.
    JCamera() : CameraObjectFixture(19, 1024, 1024) {
        fake.flash.paged = true;
        Resolve();
    }
};

TEST(PagedFlash, SettingsAreSavedByTheCameraNotSent) {
    JCamera c;
    _CAMERA_SETTINGS s{};
    ASSERT_EQ(c.cam.WriteSettingsToFlash(&s), QV_ERR_NONE);
    EXPECT_EQ(c.fake.flash.operations, std::vector<uint32_t>{101});
    // The camera gets operation 101 with a null block, so nothing in the caller's structure
    // reaches it.
    EXPECT_EQ(c.fake.flash.nullBlocks, std::vector<bool>{true});
    c.fake.flash.failingOps = {101};
    EXPECT_EQ(c.cam.WriteSettingsToFlash(&s), QV_ERR_FAILED);
    EXPECT_EQ(c.cam.OpenFlashMemory(), 0u);
}

TEST(PagedFlash, CalibrationBlocksOutsideTheirRangeAreRefusedUnopened) {
    JCamera c;
    std::array<uint8_t, 2048> page{};
    EXPECT_EQ(c.cam.FlashMemoryOperation(2, 0x100000, 1, reinterpret_cast<uintptr_t>(page.data()), 0), QV_ERR_FAILED);
    EXPECT_TRUE(c.fake.flash.openModes.empty());
    EXPECT_FALSE(c.fake.Held());
    page.fill(0x42);
    // 0xE1000 lies 4096 bytes into the range, which is page 2.
    ASSERT_EQ(c.cam.FlashMemoryOperation(2, 0xE1000, 1, reinterpret_cast<uintptr_t>(page.data()), 0), QV_ERR_NONE);
    // Opens for writing carry a 1 in the lowest bit of the mode word; the fake files the area
    // under the word without it.
    EXPECT_EQ(c.fake.flash.openModes.back(), 0xFFFE0001u);
    EXPECT_EQ(c.fake.flash.areas[0xFFFE0000][2][0], 0x42) << "page (0xE1000 - 0xE0000) / 2048";
}

TEST(PagedFlash, RawReadsReportTheWorstPage) {
    // Page results in every order: a failure outweighs 5002, which outweighs 5001.
    std::array<int32_t, 3> results{1, 5001, 5002};
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::sort(results.begin(), results.end());
    do {
        // Round 0 keeps all three pages; rounds 1 and 2 leave one out, so pairs without a failure
        // occur too, such as 5001 with 5002.
        for (int with = 0; with < 3; ++with) {
            JCamera c;
            std::vector<int32_t> pages;
            for (int i = 0; i < 3; ++i)
                if (i != with || with == 0) pages.push_back(results[i]);
            // Results are keyed by absolute page number, and the read below starts at page 10.
            for (size_t i = 0; i < pages.size(); ++i) c.fake.flash.pageResults[10 + i] = pages[i];
            const bool failed = std::count(pages.begin(), pages.end(), 1) > 0;
            const bool error = std::count(pages.begin(), pages.end(), 5002) > 0;
            // The worst result is not the largest number: 1 outranks both 5001 and 5002.
            const uint32_t expected = failed ? 1u : error ? 5002u : 5001u;
            std::vector<uint8_t> buffer(2048 * pages.size());
            EXPECT_EQ(c.cam.FlashRawRead(10, static_cast<uint32_t>(pages.size()), buffer.data()), expected)
                << pages.size() << " pages " << pages[0] << " " << pages[1];
            EXPECT_EQ(c.fake.flash.openModes, std::vector<uint32_t>{0x55AA0000});
        }
    } while (std::next_permutation(results.begin(), results.end()));
    JCamera clean;
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(clean.cam.FlashMemoryOperation(8, 0, 2, reinterpret_cast<uintptr_t>(buffer.data()), 0), QV_ERR_NONE);
    EXPECT_EQ(clean.fake.locks, 1);
}

TEST(PagedFlash, TheListHonoursItsCapacity) {
    JCamera c;
    c.fake.flash.statusWords = {1, 8192};
    std::array<uint32_t, 12> entries{};
    uint32_t count = 8;
    ASSERT_EQ(c.cam.FlashMemoryOperation(5, reinterpret_cast<uintptr_t>(entries.data()),
                                         reinterpret_cast<uintptr_t>(&count), 0, 0),
              QV_ERR_NONE);
    EXPECT_EQ(count, 3u);
    // The last entry comes from the status words: 8192 bytes are 4 pages of 2048.
    EXPECT_EQ(entries, (std::array<uint32_t, 12>{5, 0, 64, 2048, 2, 0, 64, 2048, 1, 0, 4, 2048}));
    // Room for two entries while only one is offered, so an entry too many would land in two[4]
    // and not outside the array.
    std::array<uint32_t, 8> two{};
    count = 1;
    ASSERT_EQ(c.cam.FlashMemoryOperation(5, reinterpret_cast<uintptr_t>(two.data()),
                                         reinterpret_cast<uintptr_t>(&count), 0, 0),
              QV_ERR_NONE);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(two[4], 0u) << "nothing past the capacity";
}

TEST(PagedFlash, UserPagesWrittenAndReadBack) {
    JCamera c;
    const auto data = Pattern(3000, 7);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(1, 3, 3000, data.data()), QV_ERR_NONE);
    EXPECT_EQ(c.fake.flash.openModes.back(), 0x32001u);
    // The id is the first page: 3000 bytes put 2048 in page 3 and the remaining 952 in page 4.
    ASSERT_EQ(c.fake.flash.pageWrites.size(), 2u);
    EXPECT_EQ(c.fake.flash.pageWrites[0].page, 3u);
    EXPECT_EQ(c.fake.flash.pageWrites[1].length, 952u);
    uint32_t length = 0;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(1, 3, &length, nullptr), QV_ERR_NONE);
    EXPECT_EQ(length, 3000u);
    std::vector<uint8_t> back(3100, 0xEE);  // room for the whole area; 2100 offered
    // 2100 bytes reach 52 bytes into the second page, so the read must cut that page short.
    length = 2100;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(1, 3, &length, back.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2100, back.begin()));
    EXPECT_EQ(back[2100], 0xEE);
    length = 0;
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(1, 3, &length, back.data()), QV_ERR_BAD_PARAMETER);
    // A page the camera refuses fails the write.
    c.fake.flash.pageResults[4] = 1;
    // Page 3 is accepted and page 4 refused: one bad page fails the whole call, and the flash must
    // still be closed.
    EXPECT_EQ(c.cam.WriteUserDataToFlash(1, 3, 3000, data.data()), QV_ERR_FAILED);
    EXPECT_EQ(c.fake.flash.open, false);
}

TEST(PagedFlash, ReservedAreas) {
    JCamera c;
    // This id is not taken as a page number: it selects an area and a fixed page of its own, 1344.
    // The next id does the same with another area and page 0.
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 0x39581473, 10, Pattern(10, 1).data()), QV_ERR_NONE);
    EXPECT_EQ(c.fake.flash.openModes.back(), 0x55AA0001u);
    EXPECT_EQ(c.fake.flash.pageWrites.back().page, 1344u);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 0x5A3C7E91, 10, Pattern(10, 1).data()), QV_ERR_NONE);
    EXPECT_EQ(c.fake.flash.openModes.back(), 0x5A3C0001u);
    EXPECT_EQ(c.fake.flash.pageWrites.back().page, 0u);
    uint32_t length = 0;
    EXPECT_EQ(c.cam.ReadUserDataFromFlash(0, 9, &length, nullptr), QV_ERR_FAILED) << "size 0 of another area";
}

}  // namespace
