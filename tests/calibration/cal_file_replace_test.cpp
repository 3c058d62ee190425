// No writer changes a calibration file in place: the new file replaces the old
// one whole, or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "tests/calibration/cal_file_fixture.h"
#include "tests/support/cal_file_builder.h"

namespace {

using caltest::Buffers;
using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;
using qvtest::LE16;
using qvtest::Pattern;

using CalFileReplace = caltest::CalFileTest;

// One section of every id a CamCfg file may hold, each of its own length, the
// one with a size table among them; 26 is a delay table.
std::vector<CalSectionSpec> EveryId() {
    std::vector<CalSectionSpec> sections;
    // The range ends at DIR_LAST, 28.
    for (uint32_t id = 1; id <= 28; ++id) {
        // These two ids belong to the CurCfg file, which has its own writer.
        if (id == DIR_CUR_BKG || id == DIR_CUR_GAIN) continue;
        // Lengths grow with the id, two buffers of 12 bytes for id 6 for instance, so a section
        // copied with a neighbour's length or offset shows up in the comparison.
        CalSectionSpec s{.id = id, .buffers = {Pattern(2 * id, id), Pattern(2 * id, 100 + id)}};
        if (id == DIR_PSC) {
            // Unequal lengths, 8 and 4, which only the size table can tell apart.
            s.buffers = {Pattern(8, 2), Pattern(4, 3)};
            s.bits = 16;
            s.sizeTable = true;
        }
        // These ids hold 16-bit fixed-point words that callers see as floats; the non-zero width
        // also keeps them out of the plain read-back below.
        if (id == DIR_PARAM || id == DIR_PARAM2 || id == DIR_POLY) s.bits = 16;
        if (id == 26) {
            s.buffers = {Pattern(7, 26)};
            s.bits = 8;
        }
        sections.push_back(s);
    }
    return sections;
}

// Saves a new content of another length for the id through its writer and
// gives the section the file must then hold.
CalSectionSpec SaveAnotherLength(uint32_t serial, uint32_t id) {
    // The ids differ in writer and in stored form, so each case states by hand what the file must
    // hold instead of deriving it from the writer's output.
    switch (id) {
    case DIR_ADC_OFFSET: {
        // Fifteen bytes take the place of two buffers of 6.
        auto offsets = Buffers<uint8_t>::Of({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
        EXPECT_EQ(WriteCamCfgADCOffset(serial, 24, 1, offsets.Get(), 3, 5), 1);
        return {.id = id, .buffers = offsets.data};
    }
    case 26: {
        const Bytes delays = Pattern(3, 99);
        EXPECT_EQ(WriteCamDelays(serial, 24, 1, delays.data(), 3, 26), 1);
        return {.id = id, .buffers = {delays}, .bits = 8};
    }
    case DIR_PARAM:
    case DIR_PARAM2: {
        // A float is stored as its value times 1024 in 16 bits: 0.5 becomes 512 and 1.5 becomes
        // 1536. The caller's 12 bytes thus take 6 in the file.
        auto values = Buffers<float>::Of({{0.5f, 1.0f, 1.5f}});
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, id, values.Get(), 1, 12, 16, nullptr), 1);
        return {.id = id, .buffers = {LE16({512, 1024, 1536})}, .bits = 16};
    }
    case DIR_POLY: {
        // Negative values are stored in two's complement: -0.5 x 1024 is -512, which is 0xFE00.
        auto values = Buffers<float>::Of({{-0.5f}});
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, id, values.Get(), 1, 4, 16, nullptr), 1);
        return {.id = id, .buffers = {LE16({0xFE00})}, .bits = 16};
    }
    case DIR_PSC: {
        // Each buffer is allocated at its own size, 10, 6 and 2. A writer that took the common 10
        // bytes from each would read past the last two.
        auto gains = Buffers<uint8_t>::Of({Pattern(10, 7), Pattern(6, 8), Pattern(2, 9)});
        const uint32_t sizes[] = {10, 6, 2};
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, id, gains.Get(), 3, 10, 16, sizes), 1);
        return {.id = id, .buffers = gains.data, .bits = 16, .sizeTable = true};
    }
    default: {
        // One buffer of 2 x id + 6 bytes replaces two of 2 x id. The totals would be equal only
        // for id 3, which has its own case above, so the length does change here.
        auto data = Buffers<uint8_t>::Of({Pattern(2 * id + 6, 50 + id)});
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, id, data.Get(), 1, 2 * id + 6, 0, nullptr), 1);
        return {.id = id, .buffers = data.data};
    }
    }
}

TEST_F(CalFileReplace, ReSavingEachIdAtAnotherLengthKeepsEveryOtherSection) {
    const std::vector<CalSectionSpec> original = EveryId();
    for (size_t replaced = 0; replaced < original.size(); ++replaced) {
        // The file is built anew for each id, so one replacement does not build on the one before.
        auto file = CalFileBuilder::CamCfg(24, 1);
        for (const auto& s : original) file.Add(s);
        file.WriteTo(camCfg);

        const uint32_t id = original[replaced].id;
        const CalSectionSpec saved = SaveAnotherLength(serial, id);
        auto expected = CalFileBuilder::CamCfg(24, 1);
        // The saved section is expected at its old position; a writer that moved it to the end
        // would fail the comparison.
        for (size_t k = 0; k < original.size(); ++k) expected.Add(k == replaced ? saved : original[k]);
        ASSERT_EQ(qvtest::ReadFileBytes(camCfg), expected.FileBytes()) << "id " << id;

        EXPECT_TRUE(qvtest::TemporariesOf(camCfg).empty());

        // The section after it reads back as it was (where it holds plain bytes).
        const CalSectionSpec* next = replaced + 1 < original.size() ? &original[replaced + 1] : nullptr;
        // Only sections stored without a width or a table can be compared byte for byte with what
        // the reader returns.
        if (next && next->bits == 0 && !next->sizeTable && next->id != DIR_PACKED_BKG_POLY) {
            Buffers<uint8_t> out(2, next->buffers[0].size());
            EXPECT_EQ(
                ReadCamCfgFile(serial, 24, next->id, out.Get(), 2, static_cast<uint32_t>(out.data[0].size()), nullptr),
                1);
            EXPECT_EQ(out.data, next->buffers) << "after id " << id;
        }
    }
}

// The file size limit of this process makes every write past it fail, as a
// full disk would, at each point of the new file.
class FileSizeLimit {
public:
    // Lives for the length of one write. The limit covers the whole process, so files the test
    // itself has to write come before it.
    explicit FileSizeLimit(rlim_t bytes) {
        // Without this the first write past the limit would kill the process by signal; ignored,
        // the write fails with an error the writer can handle.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard one stays, since an unprivileged process could
        // not raise it again in the destructor.
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// A write to try and the exact length of the whole file it should produce. That length decides
// which limits must fail, so it has to change along with the old files or the data written.
struct Writer {
    const char* name;
    bool curCfg;
    std::function<int(uint32_t serial)> write;
    size_t newFileBytes;
};

TEST_F(CalFileReplace, AFailedWriteLeavesTheOldFileByteForByte) {
    const auto oldCamCfg = CalFileBuilder::CamCfg(24, 1)
                               .Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}})
                               .Add({.id = DIR_ADC_OFFSET, .buffers = {{1, 2}}})
                               .Add({.id = 26, .buffers = {{3, 3}}, .bits = 8})
                               .Add({.id = DIR_PSC, .buffers = {LE16({1024, 1024})}});
    const auto oldCurCfg = CalFileBuilder::CurCfg(24)
                               .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2})}, .width = 2, .height = 1})
                               .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1024})}, .width = 2, .height = 1});
    // Static, so the lambdas below can use them without a capture.
    static auto samples = Buffers<uint16_t>::Of({{5, 6, 7, 8, 9, 10, 11, 12}});
    static auto offsets = Buffers<uint8_t>::Of({{7, 7, 7}, {8, 8, 8}});
    static auto twoRows = Buffers<uint16_t>::Of({{5, 6}, {7, 8}});
    static const Bytes delays = {1, 2, 3, 4, 5};
    const size_t camCfgBytes = oldCamCfg.FileBytes().size();  // 16 + 4 x 32 + 8 + 2 + 2 + 4 = 160
    const size_t curCfgBytes = oldCurCfg.FileBytes().size();  // 16 + 2 x 32 + 4 + 4 = 88
    // Examples of the lengths: the background grows from 8 to 16 bytes, hence + 8. Eight samples
    // at 10 bits are 80 bits, so the new section adds a 32-byte header and 10 bytes. A CurCfg
    // region of another width drops both old sections, which leaves the file header, one section
    // header and 8 bytes of data.
    const Writer writers[] = {
        {"a longer background", false,
         [](uint32_t s) { return WriteCamCfgFile(s, 24, 1, DIR_BKG, samples.Get(), 1, 16, 0, nullptr); },
         camCfgBytes + 8},
        {"a new section", false,
         [](uint32_t s) { return WriteCamCfgFile(s, 24, 1, DIR_REF, samples.Get(), 1, 16, 10, nullptr); },
         camCfgBytes + 32 + 10},
        {"a new header", false,
         [](uint32_t s) { return WriteCamCfgFile(s, 25, 0, DIR_PSC, samples.Get(), 1, 4, 0, nullptr); }, camCfgBytes},
        {"ADC offsets", false, [](uint32_t s) { return WriteCamCfgADCOffset(s, 24, 1, offsets.Get(), 2, 3); },
         camCfgBytes + 4},
        {"delays", false, [](uint32_t s) { return WriteCamDelays(s, 24, 1, delays.data(), 5, 26); }, camCfgBytes + 3},
        {"a CurCfg section", true,
         [](uint32_t s) { return WriteCurCfgFile(s, 24, DIR_CUR_BKG, 2, 1, 2, twoRows.Get(), 2); }, curCfgBytes + 4},
        {"a new CurCfg region", true,
         [](uint32_t s) { return WriteCurCfgFile(s, 24, DIR_CUR_BKG, 4, 1, 2, samples.Get(), 1); }, 16 + 32 + 8},
    };
    for (const Writer& w : writers) {
        const std::string& path = w.curCfg ? curCfg : camCfg;
        const Bytes before = w.curCfg ? oldCurCfg.FileBytes() : oldCamCfg.FileBytes();
        // The limits cut the new file before its first byte, inside the file header, right after
        // it, inside the first section header, halfway and one byte short of the end. The last one
        // just fits and proves that the limit caused the other failures.
        for (size_t limit :
             {size_t{0}, size_t{10}, size_t{16}, size_t{40}, w.newFileBytes / 2, w.newFileBytes - 1, w.newFileBytes}) {
            (w.curCfg ? oldCurCfg : oldCamCfg).WriteTo(path);
            // Declared outside the block so that the limit is lifted before the checks run; their
            // output may go to a file too.
            int result;
            {
                FileSizeLimit fsize(limit);
                result = w.write(serial);
            }
            const bool fits = limit >= w.newFileBytes;
            EXPECT_EQ(result, fits ? 1 : 0) << w.name << ", limit " << limit;
            if (fits) {
                EXPECT_EQ(qvtest::ReadFileBytes(path).size(), w.newFileBytes) << w.name;
            } else {
                // Comparing the content, not just the length, matters for the writes that leave
                // the length as it was.
                EXPECT_EQ(qvtest::ReadFileBytes(path), before) << w.name << ", limit " << limit;
            }
            // A failed write must also remove the new file it had begun.
            EXPECT_TRUE(qvtest::TemporariesOf(path).empty()) << w.name << ", limit " << limit;
        }
    }
}

// A file whose sections do not reach exactly to its end holds bytes the
// writer cannot place: copying it would drop or misplace them.
TEST_F(CalFileReplace, AFileWhoseSectionsDoNotReachItsEndIsNotWritten) {
    const CalSectionSpec bkg{.id = DIR_BKG, .buffers = {LE16({1, 2})}};
    // The bytes that do not add up are, in turn: 5 past the last section, 38 missing of a claimed
    // 40, a size table announced but absent, and a file header of 10 bytes instead of 16.
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"a tail after the last section", CalFileBuilder::CamCfg(24, 1).Add(bkg).Tail({1, 2, 3, 4, 5}).FileBytes()},
        {"a section cut short", CalFileBuilder::CamCfg(24, 1)
                                    .Add(bkg)
                                    .Add({.id = DIR_PSC, .buffers = {LE16({1})}, .dataBytes = 40})
                                    .FileBytes()},
        {"a table cut short",
         CalFileBuilder::CamCfg(24, 1).Add(bkg).Add({.id = DIR_PSC, .buffers = {}, .sizeCount = 1}).FileBytes()},
        {"a header cut short", Bytes{'O', 'R', 'V', '-', 'C', 'C', 'F', 0, 24, 0}},
    };
    auto samples = Buffers<uint16_t>::Of({{7, 7}});
    auto offsets = Buffers<uint8_t>::Of({{1}});
    const Bytes delays = {1};
    for (const auto& [name, bytes] : files) {
        std::ofstream(camCfg, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_REF, samples.Get(), 1, 4, 0, nullptr), 0) << name;
        // In the first three files this section is itself intact and lies before the damage.
        // Replacing it is refused all the same, as the rest of the file could not be carried over.
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, samples.Get(), 1, 4, 0, nullptr), 0) << name;
        EXPECT_EQ(WriteCamCfgADCOffset(serial, 24, 1, offsets.Get(), 1, 1), 0) << name;
        EXPECT_EQ(WriteCamDelays(serial, 24, 1, delays.data(), 1, 26), 0) << name;
        EXPECT_EQ(qvtest::ReadFileBytes(camCfg), bytes) << name;
    }

    // A single extra byte is enough for the CurCfg writer to refuse.
    const Bytes cut = CalFileBuilder::CurCfg(24)
                          .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2})}, .width = 2, .height = 1})
                          .Tail({9})
                          .FileBytes();
    std::ofstream(curCfg, std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    // Width, height and sample size agree with the section in the file, so the stray byte is the
    // only thing against this write.
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_GAIN, 2, 1, 2, samples.Get(), 1), 0);
    EXPECT_EQ(qvtest::ReadFileBytes(curCfg), cut);
}

TEST_F(CalFileReplace, TheNewFileKeepsThePermissionsOfTheOld) {
    CalFileBuilder::CamCfg(24, 1).WriteTo(camCfg);
    // A replacement is a newly created file with a mode of its own, so the old mode has to be
    // carried over. Setting it with chmod keeps the umask out of the test.
    ASSERT_EQ(chmod(camCfg.c_str(), 0640), 0);
    auto samples = Buffers<uint16_t>::Of({{1, 2}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, samples.Get(), 1, 4, 0, nullptr), 1);
    struct stat info {};
    ASSERT_EQ(stat(camCfg.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(CalFileReplace, APathThatIsNoFileIsNotReplaced) {
    // A directory stands where the file should be. Neither the writer nor the reader may take it
    // for a missing or empty file and report success.
    ASSERT_EQ(mkdir(camCfg.c_str(), 0700), 0);
    auto samples = Buffers<uint16_t>::Of({{1, 2}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, samples.Get(), 1, 4, 0, nullptr), 0);
    Buffers<uint16_t> out(1, 2);
    EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_BKG, out.Get(), 1, 4, nullptr), 0);
    // Succeeds only on an empty directory, and has to come after the calls that need it in place.
    rmdir(camCfg.c_str());
    EXPECT_TRUE(qvtest::TemporariesOf(camCfg).empty());
}

}  // namespace
