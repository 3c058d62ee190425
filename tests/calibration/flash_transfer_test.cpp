// The CamCfg file to and from a camera's flash in memory, in the three
// layouts: what goes to the flash block by block (the layouts' own numbers),
// what comes back, and that the host's file changes only when a whole CamCfg
// file came back, with no temporary left behind on any path.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/flash_transfer.h"
#include "calibration/pipe_calibration.h"
#include "camera/models/sensor_types.h"
#include "tests/calibration/converter_fixture.h"
#include "tests/calibration/memory_flash.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using flashtest::MemoryFlash;
using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;

// The words the binary-protocol layouts pass when they open the flash for an upload and for a
// download. The PCI-X tests expect plain 1 and 0 in the same places.
constexpr uint32_t kWriteImage = 0xFFFF0001, kReadImage = 0xFFFF0000;
constexpr uint32_t kModel = 24;

// Fields not named here keep their defaults, so a test that wants conversions sets newGen,
// sensorType or the capabilities on its own copy. hasFlash is on because the record directory
// answers QV_ERR_NOT_SUPPORTED without it.
CalibrationFlashCamera Camera(CalibrationFlash form, uint32_t serial) {
    return {.form = form, .serial = serial, .firmware = 150, .hasFlash = true};
}

// A CamCfg file of exactly `bytes` bytes (48 or more): its header and one
// section of opaque data.
Bytes FileOfSize(size_t bytes, uint32_t seed) {
    // The two headers take 48 bytes, so a 100-byte file carries 52 bytes of data. Below 48 the
    // unsigned subtraction would wrap to a huge count. Different seeds keep files of one test
    // apart, so a stale file cannot pass for the one expected.
    return CalFileBuilder::CamCfg(kModel, 0)
        .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(bytes - 48, seed)}})
        .FileBytes();
}

// Truncation keeps the tail of a longer earlier file out of the new one. The stream closes when
// the function returns, so the bytes are on disk before a transfer opens the file.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The range is not checked: from + count must lie within the bytes, or the iterators run past the
// end.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// Gives each test a serial number and the CamCfg path that belongs to it. A test puts a file at
// that path, runs a transfer against a MemoryFlash, and then compares the file on disk and the
// temporaries beside it.
class FlashTransfer : public testing::Test {
protected:
    // Declared before files and path because members are initialised in declaration order and both
    // are built from it.
    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    const std::string path = qvtest::CamCfgPath(serial);

    void Put(const Bytes& bytes) const { WriteBytes(path, bytes); }
    // Reads the disk again on each call, so the result shows what the last transfer left there.
    Bytes Host() const { return qvtest::ReadFileBytes(path); }
    std::vector<std::string> Temporaries() const { return qvtest::TemporariesOf(path); }
    // The user's file stays as it was, and nothing else of the transfer stays.
    void ExpectUntouched(const Bytes& before, const std::string& what) const {
        EXPECT_EQ(Host(), before) << what;
        EXPECT_TRUE(Temporaries().empty()) << what;
    }
};

// ---------------------------------------------------------------------------
// The record directory: n = ceil((size + 16) / 512) blocks, the record at
// 8192 with {1, n, size, 0} and the first 496 bytes, the rest from 8704.

TEST_F(FlashTransfer, DirectoryRecordBlocksFollowTheFileSize) {
    // The block counts are written out rather than computed, so the test does not repeat the
    // formula it checks.
    struct Case {
        uint32_t size, blocks;
    };
    // The sizes sit on both sides of the block edges: 496 + 16 = 512 fits one block and 497 needs
    // two; 1008 + 16 = 1024 fits two and 1009 needs three.
    for (const Case c : {Case{1000, 2}, Case{496, 1}, Case{497, 2}, Case{1008, 2}, Case{1009, 3}, Case{100, 1}}) {
        const Bytes file = FileOfSize(c.size, c.size);
        Put(file);
        MemoryFlash flash;
        ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_NONE) << c.size;
        // The signature block at 0 goes first, then the record. For 1009 bytes the whole order is
        // 0, 8192, 8704, 9216.
        std::vector<uint32_t> written = {0, 8192};
        for (uint32_t k = 1; k < c.blocks; ++k) written.push_back(8704 + 512 * (k - 1));
        EXPECT_EQ(flash.directoryWrites, written) << c.size;
        // The transfer asks once whether a record of this many blocks fits, and asks with the
        // count it then writes.
        EXPECT_EQ(flash.recordBlocksAsked, std::vector<uint32_t>{c.blocks}) << c.size;
        const Bytes& d = flash.directory;
        // The eighth byte, the terminating zero, is part of the signature.
        EXPECT_EQ(Slice(d, 0, 8), Bytes({'O', 'R', 'V', 'F', 'L', 'S', 'H', 0})) << c.size;
        EXPECT_EQ(flash.Word(d, 8192), 1u);
        EXPECT_EQ(flash.Word(d, 8196), c.blocks) << c.size;
        EXPECT_EQ(flash.Word(d, 8200), c.size);
        EXPECT_EQ(flash.Word(d, 8204), 0u);
        // A file shorter than 496 bytes does not fill the first block, so just its own bytes are
        // compared.
        const uint32_t first = std::min(c.size, 496u);
        EXPECT_EQ(Slice(d, 8208, first), Slice(file, 0, first)) << c.size;
        // For a one-block file c.size - 496 would be zero or wrap below it, so the rest is
        // compared from two blocks up.
        if (c.blocks > 1) {
            EXPECT_EQ(Slice(d, 8704, c.size - 496), Slice(file, 496, c.size - 496)) << c.size;
        }
        // Progress counts the record's blocks and leaves out the signature block, although that
        // was written as well: a 1000-byte file makes three writes but a total of 2.
        EXPECT_EQ(flash.totals, std::vector<uint32_t>{c.blocks});
        EXPECT_EQ(flash.progressSteps, c.blocks);
        EXPECT_EQ(flash.closes, 1);

        // Back: exactly the stored size, over whatever the host held.
        Put(FileOfSize(700, 1));
        // The 700-byte file put here differs from each case's file in size and seed, so a download
        // that changed nothing would fail the comparison below.
        ASSERT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_NONE) << c.size;
        EXPECT_EQ(Host(), file) << c.size;
        EXPECT_TRUE(Temporaries().empty());
        EXPECT_EQ(flash.pauses, std::vector<uint32_t>{1}) << "between the signature and the record";
    }
}

// The signature block is written when it is missing, not on every upload; a rewrite would wipe
// whatever else the block holds.
TEST_F(FlashTransfer, DirectorySignatureAlreadyThereIsLeftAlone) {
    Put(FileOfSize(600, 3));
    MemoryFlash flash;
    // Copies eight bytes, the seven letters and the terminating zero, to match what an upload
    // writes itself.
    std::memcpy(flash.directory.data(), "ORVFLSH", 8);
    flash.directory[100] = 0x5A;  // the rest of the signature block is not rewritten
    ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_NONE);
    // 600 + 16 bytes take two blocks. Address 0 is absent from the list, so the signature block
    // was not written again.
    EXPECT_EQ(flash.directoryWrites, (std::vector<uint32_t>{8192, 8704}));
    EXPECT_EQ(flash.directory[100], 0x5A);
}

// One MemoryFlash serves all the steps, and each step changes one condition and puts the previous
// one back. Its list of writes keeps growing over the test, so an empty list at the end covers
// every upload before it.
TEST_F(FlashTransfer, DirectoryWithoutFlashOrFileOrRoom) {
    MemoryFlash flash;
    CalibrationFlashCamera noFlash = Camera(CalibrationFlash::Directory, serial);
    noFlash.hasFlash = false;
    // A valid file is in place before the first call, so the refusal comes from hasFlash and not
    // from a missing file.
    Put(FileOfSize(600, 3));
    EXPECT_EQ(CopyCalibrationToFlash(noFlash, flash), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(CopyCalibrationFromFlash(noFlash, flash), QV_ERR_NOT_SUPPORTED);

    // The directory's other records leave no room at the first place: nothing is written.
    flash.recordFits = false;
    EXPECT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_FAILED);
    EXPECT_TRUE(flash.directoryWrites.empty());

    // Room is given back first, so the failed open is the one cause left for the next failure.
    flash.recordFits = true;
    flash.failDirectoryOpen = true;
    EXPECT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_FAILED);
    // With the directory opening again and room for the record, the missing host file alone makes
    // this upload fail.
    std::remove(path.c_str());
    flash.failDirectoryOpen = false;
    EXPECT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_FAILED) << "no file";
    EXPECT_TRUE(flash.directoryWrites.empty());
}

// ---------------------------------------------------------------------------
// The binary-protocol image: 2048-byte blocks by number, the length passed in.

TEST_F(FlashTransfer, ImageOf5000BytesGoesInThreeBlocksAndComesBackWhole) {
    // 5000 bytes need three blocks of 2048, or 6144 bytes, which leaves 1144 bytes of filling in
    // the last one.
    const Bytes file = FileOfSize(5000, 7);
    Put(file);
    MemoryFlash flash;
    ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Pipe84, serial), flash), QV_ERR_NONE);
    EXPECT_EQ(flash.openModes, std::vector<uint32_t>{kWriteImage});
    // The flash is told the file's real length and not the 6144 bytes written. The download
    // depends on this to cut the filling off again.
    EXPECT_EQ(flash.openLengths, std::vector<uint32_t>{5000});
    ASSERT_EQ(flash.imageWrites.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Places in this layout are block numbers, not byte addresses, but each write still
        // carries a full block.
        EXPECT_EQ(flash.imageWrites[i].where, i);
        EXPECT_EQ(flash.imageWrites[i].bytes, 2048u);
    }
    EXPECT_EQ(Slice(flash.image, 0, 5000), file);
    EXPECT_EQ(Slice(flash.image, 5000, 1144), Bytes(1144, 0)) << "the last block zero-filled";
    EXPECT_EQ(flash.totals, std::vector<uint32_t>{3});
    EXPECT_EQ(flash.progressSteps, 3u);

    // A much smaller file takes the host's place first, so the match below can come only from the
    // download.
    Put(FileOfSize(64, 1));
    ASSERT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::Pipe84, serial), flash), QV_ERR_NONE);
    // The list still holds the upload's open, so the download's mode is its last entry.
    EXPECT_EQ(flash.openModes.back(), kReadImage);
    EXPECT_EQ(flash.imageReads, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Host(), file) << "2048 + 2048 + 904 bytes";
    EXPECT_EQ(flash.totals.back(), 3u);
    EXPECT_TRUE(Temporaries().empty());
}

// ---------------------------------------------------------------------------
// The PCI-X image: "ORVC", the image length (file + 8), the file; written in
// 65536-byte blocks, read in 262144-byte blocks, by byte address.

TEST_F(FlashTransfer, PciXImageCarriesItsHeaderAndComesBackWithoutIt) {
    // The expected writes are byte addresses, one for each block of 65536 bytes.
    struct Case {
        uint32_t size;
        std::vector<uint32_t> writes;
    };
    // The eight header bytes count towards the blocks: 65528 + 8 = 65536 fills one block exactly,
    // while 70000 + 8 = 70008 needs a second one at 65536.
    for (const Case& c : {Case{100, {0}}, Case{65528, {0}}, Case{70000, {0, 65536}}}) {
        const Bytes file = FileOfSize(c.size, c.size);
        Put(file);
        // Unit 1 makes the flash in memory take block places as byte addresses.
        MemoryFlash flash(1);
        ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::PciX, serial), flash), QV_ERR_NONE) << c.size;
        EXPECT_EQ(flash.openModes, std::vector<uint32_t>{1});
        EXPECT_EQ(flash.openLengths, std::vector<uint32_t>{c.size + 8});
        std::vector<uint32_t> writes;
        for (const auto& w : flash.imageWrites) {
            writes.push_back(w.where);
            // The last block is written at full size too, even when it carries just 108 bytes of
            // image.
            EXPECT_EQ(w.bytes, 65536u);
        }
        EXPECT_EQ(writes, c.writes) << c.size;
        EXPECT_EQ(Slice(flash.image, 0, 4), Bytes({'O', 'R', 'V', 'C'}));
        // The length word counts the header along with the file, so a 100-byte file stores 108.
        EXPECT_EQ(flash.Word(flash.image, 4), c.size + 8);
        EXPECT_EQ(Slice(flash.image, 8, c.size), file);

        Put(FileOfSize(64, 1));
        ASSERT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::PciX, serial), flash), QV_ERR_NONE) << c.size;
        EXPECT_EQ(flash.openModes.back(), 0u);
        EXPECT_EQ(flash.imageReads, std::vector<uint32_t>{0}) << "one block of 262144 bytes";
        EXPECT_EQ(Host(), file) << "exactly the stored length less the header";
    }
}

// ---------------------------------------------------------------------------
// Padding, packing and the camera that keeps its calibration itself.

constexpr uint32_t kPadWidth = 1016, kPadHeight = 1016;
// 1016 x 1016 framed by 2 + 6 columns and 8 rows: 1024 x 1024 packed 10-bit samples.
constexpr uint32_t kPaddedBufferBytes = 1024 * 1024 * 10 / 8;

// Makes repeatable samples and masks them to 10 bits, so they fit both packed and 16-bit buffers.
// Seed 1 starts with 567 (0x237) and 296 (0x128). Each seed shifts the whole sequence, which lets
// a test notice buffers that changed places.
std::vector<uint16_t> Samples(size_t count, uint32_t seed) {
    std::vector<uint16_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint16_t>((seed * 0x9E37 + i * 0x2F1) & 0x3FF);
    return v;
}

// A file the padded sensors keep: backgrounds of the host's J4 size in 10-bit
// samples with their polynomial parameters, four 16-bit buffers a frame (the
// padding has no rule for single-point gains).
Bytes PaddableFile(uint32_t frames) {
    const size_t pixels = size_t{kPadWidth} * kPadHeight;
    // The background is kept in 10-bit samples and its polynomial parameters in 16-bit ones, so
    // padding has to handle both widths in one file.
    CalSectionSpec bkg{.id = DIR_BKG, .bits = 10};
    CalSectionSpec poly{.id = DIR_POLY, .bits = 16};
    for (uint32_t f = 0; f < frames; ++f) {
        const std::vector<uint16_t> samples = Samples(pixels, f + 1);
        bkg.buffers.push_back(convtest::PackFields(std::vector<uint32_t>(samples.begin(), samples.end()), 10));
        // Frame 0 uses seeds 0 to 3 and frame 1 uses 10 to 13, so no two buffers of this section
        // are alike and a swap would show.
        for (uint32_t k = 0; k < 4; ++k) poly.buffers.push_back(qvtest::LE16(Samples(pixels, 10 * f + k)));
    }
    return CalFileBuilder::CamCfg(kModel, 0).Add(bkg).Add(poly).FileBytes();
}

// The check takes a path, so the image is first written to a file of its own. The host's CamCfg
// file is left out of it and can still be compared afterwards.
int IsPacked(const Bytes& image, uint32_t extra = 0) {
    qvtest::TempDir dir;
    WriteBytes(dir.Path("image"), image);
    return IsCombinedCalibFormat(dir.Path("image").c_str(), extra);
}

// The first numbers and newGen describe the camera; padded and packed say what the stored image
// must then look like. The two are separate because a camera can get padding without packing.
struct ConversionCase {
    const char* name;
    uint32_t firmware, capabilities;
    bool newGen, padded, packed;
};

class FlashConversions : public FlashTransfer, public testing::WithParamInterface<ConversionCase> {};

// Uploads one J4 file under different camera settings, checks the form of the stored image, and
// downloads it with the same camera. Whatever the upload converted, the download must undo to the
// last byte.
TEST_P(FlashConversions, FollowGenerationFirmwareAndCapabilities) {
    const ConversionCase& c = GetParam();
    const Bytes file = PaddableFile(1);
    CalibrationFlashCamera camera = Camera(CalibrationFlash::Pipe84, serial);
    // The sensor stays the same in all cases, so a difference in the image comes from the
    // generation, the firmware or the capabilities.
    camera.sensorType = kSensorJ4;
    camera.firmware = c.firmware;
    camera.capabilities = c.capabilities;
    camera.newGen = c.newGen;
    Put(file);
    MemoryFlash flash;
    ASSERT_EQ(CopyCalibrationToFlash(camera, flash), QV_ERR_NONE);
    const Bytes image = flash.StoredImage();
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_EQ(Host(), file) << "the host's file is not touched";
    EXPECT_EQ(IsPacked(image), c.packed ? 1 : 0);
    // Without conversions the stored image must be the host's file byte for byte.
    if (!c.padded && !c.packed) {
        EXPECT_EQ(image, file);
    }
    // The buffer sizes are read from the sections here because the image is not packed; for a
    // padded and packed image the comparison after the download has to show that the padding came
    // off.
    if (c.padded && !c.packed) {
        const convtest::ParsedFile parsed = convtest::Parse(image);
        ASSERT_EQ(parsed.sections.size(), 2u);
        // The fourth header word is the size of one buffer: 1024 x 1024 samples of 10 bits give
        // 1310720 bytes, and the 16-bit section below has 2097152.
        EXPECT_EQ(parsed.sections[0].words[3], kPaddedBufferBytes);
        EXPECT_EQ(parsed.sections[1].words[3], 1024u * 1024 * 2);
    }

    // Back over another file: the same file as before, cropped and unpacked.
    Put(FileOfSize(64, 1));
    ASSERT_EQ(CopyCalibrationFromFlash(camera, flash), QV_ERR_NONE);
    EXPECT_EQ(Host(), file);
    EXPECT_TRUE(Temporaries().empty());
}

// Firmware 114 and 115 stand on either side of the step where packing joins padding. Both
// capability values share bit 0x0200 and stop the conversions, although the generation and
// firmware would allow them. The last case shows that firmware 150 alone converts nothing.
INSTANTIATE_TEST_SUITE_P(Cases, FlashConversions,
                         testing::Values(ConversionCase{"KeptInCamera4200", 150, 0x4200, true, false, false},
                                         ConversionCase{"KeptInCamera0200", 150, 0x0200, true, false, false},
                                         ConversionCase{"Firmware114PaddedNotPacked", 114, 0, true, true, false},
                                         ConversionCase{"Firmware115PaddedAndPacked", 115, 0, true, true, true},
                                         ConversionCase{"OldGenerationUnconverted", 150, 0, false, false, false}),
                         [](const testing::TestParamInfo<ConversionCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Copy to flash and back: the file the host reads its buffers from is the one
// it sent, in every layout and form.

struct RoundTrip {
    // The defaults describe a camera without conversions, so a layout that needs none gives only
    // its name, form and unit.
    const char* name;
    CalibrationFlash form;
    uint32_t unit;  // of the flash's block places
    bool newGen = false;
    bool calibFmt2 = false;
    uint32_t sensorType = 0;
};

class FlashRoundTrip : public FlashTransfer, public testing::WithParamInterface<RoundTrip> {};

// Sends a file, deletes the host's copy, downloads it, and reads the buffers through
// ReadCamCfgFile as the host would. This shows that the result is usable, beyond having the right
// bytes.
TEST_P(FlashRoundTrip, GivesBackTheBuffersItSent) {
    const RoundTrip& p = GetParam();
    const bool padded = p.sensorType == kSensorJ4;
    // The padding needs the J4 size; other cases use 64 x 16, or 1024 pixels, which keeps them
    // quick.
    const uint32_t width = padded ? kPadWidth : 64, height = padded ? kPadHeight : 16;
    const size_t pixels = size_t{width} * height;
    std::vector<std::vector<uint16_t>> bkg = {Samples(pixels, 1), Samples(pixels, 2)};
    std::vector<std::vector<uint16_t>> gains = {Samples(pixels, 3), Samples(pixels, 4)};
    // Raises the gains to between 600 and 1623, so some no longer fit in 10 bits and a gain
    // section cut to that width would be noticed.
    for (auto& g : gains)
        for (auto& v : g) v = static_cast<uint16_t>(v + 600);
    // These arrays point into the vectors above, so the vectors must not be resized while the
    // arrays are in use.
    void* bkgBuffers[] = {bkg[0].data(), bkg[1].data()};
    void* gainBuffers[] = {gains[0].data(), gains[1].data()};
    // The padded case needs a file with polynomial parameters, since single-point gains cannot be
    // padded. The others let the library write both sections, which also tries its own writer
    // against the transfer.
    if (padded) {
        Put(PaddableFile(2));
    } else {
        ASSERT_EQ(WriteCamCfgFile(serial, kModel, 1, DIR_BKG, bkgBuffers, 2, uint32_t(pixels * 2), 10, nullptr), 1);
        ASSERT_EQ(WriteCamCfgFile(serial, kModel, 1, DIR_PSC, gainBuffers, 2, uint32_t(pixels * 2), 16, nullptr), 1);
    }
    const Bytes sent = Host();

    CalibrationFlashCamera camera = Camera(p.form, serial);
    camera.newGen = p.newGen;
    camera.calibFmt2 = p.calibFmt2;
    camera.sensorType = p.sensorType;
    MemoryFlash flash(p.unit);
    ASSERT_EQ(CopyCalibrationToFlash(camera, flash), QV_ERR_NONE);
    // With the file gone, a download that wrote nothing could not pass on the strength of the old
    // one.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(CopyCalibrationFromFlash(camera, flash), QV_ERR_NONE);
    EXPECT_TRUE(Temporaries().empty());

    std::vector<std::vector<uint16_t>> back(2, std::vector<uint16_t>(pixels));
    void* backBuffers[] = {back[0].data(), back[1].data()};
    // The 10-bit background is read into 16-bit samples, hence two bytes for each pixel in the
    // size passed.
    ASSERT_EQ(ReadCamCfgFile(serial, kModel, DIR_BKG, backBuffers, 2, uint32_t(pixels * 2), nullptr), 1);
    EXPECT_EQ(back, bkg);
    // Unpacked, a section may come back with other header words than the
    // writer gave it (its bits word), never with other buffers.
    if (!p.newGen || padded) {
        EXPECT_EQ(Host(), sent) << "byte for byte";
    }
    // The padded file has no gain section to read. The buffers are used again here and still hold
    // the background, which differs from the gains, so a read that filled nothing would fail.
    if (!padded) {
        ASSERT_EQ(ReadCamCfgFile(serial, kModel, DIR_PSC, backBuffers, 2, uint32_t(pixels * 2), nullptr), 1);
        EXPECT_EQ(back, gains);
    }
}

// The unit has to suit the form: 2048 for the layouts that number their blocks, 1 for the
// directory and PCI-X, which go by byte address.
INSTANTIATE_TEST_SUITE_P(Layouts, FlashRoundTrip,
                         testing::Values(RoundTrip{"Directory", CalibrationFlash::Directory, 1},
                                         RoundTrip{"ImagePlain", CalibrationFlash::Pipe84, 2048},
                                         RoundTrip{"Packed84", CalibrationFlash::Pipe84, 2048, true},
                                         RoundTrip{"Packed80", CalibrationFlash::Pipe80, 2048, true},
                                         RoundTrip{"Packed64", CalibrationFlash::Pipe64, 2048, true},
                                         RoundTrip{"Packed84Poly", CalibrationFlash::Pipe84, 2048, true, true},
                                         RoundTrip{"PaddedAndPacked", CalibrationFlash::Pipe84, 2048, true, false,
                                                   kSensorJ4},
                                         RoundTrip{"PciX", CalibrationFlash::PciX, 1}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// Model code 21's form: the background section's nine buffers a region class
// (A-F values, G-I knots) go as the reference and pack sections and come back
// with A to F exactly.
TEST_F(FlashTransfer, J6FormGoesAsPacksAndComesBackWithItsValues) {
    constexpr uint32_t kRegions = 12, kPixels = 4;
    CalSectionSpec bkg{.id = DIR_BKG, .bits = 16, .sizeTable = true};
    std::vector<Bytes> sent;
    // The order of the loops is the order of the buffers: buffer 36 * group + 3 * region + letter.
    // Groups 0 and 1 give A to F, buffers 0 to 71, and group 2 gives G to I, buffers 72 to 107.
    for (uint32_t group = 0; group < 3; ++group)
        for (uint32_t region = 0; region < kRegions; ++region)
            for (uint32_t letter = 0; letter < 3; ++letter) {
                std::vector<uint16_t> values;
                // The values of A to F are all different: region and letter add at most 451, below
                // the 1000 between groups. Group 1, region 2, letter 1, pixel 3 gives 1087. The
                // knots rise with the letter, 100, 200 and 300 for pixel 0.
                for (uint32_t j = 0; j < kPixels; ++j)
                    values.push_back(group == 2 ? static_cast<uint16_t>(100 * (letter + 1) + j)  // rising knots
                                                : static_cast<uint16_t>(1000 * group + 40 * region + 4 * letter + j));
                bkg.buffers.push_back(qvtest::LE16(values));
            }
    Put(CalFileBuilder::CamCfg(21, 0).Add(bkg).FileBytes());
    CalibrationFlashCamera camera = Camera(CalibrationFlash::J6, serial);
    camera.newGen = true;
    MemoryFlash flash;
    ASSERT_EQ(CopyCalibrationToFlash(camera, flash), QV_ERR_NONE);
    // The background section itself is not stored; the two sections named here stand in its place.
    EXPECT_EQ(convtest::Parse(flash.StoredImage()).Ids(), (std::vector<uint32_t>{DIR_REF_TABLE, DIR_PACKED_J6}));

    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(CopyCalibrationFromFlash(camera, flash), QV_ERR_NONE);
    const convtest::ParsedFile back = convtest::Parse(Host());
    ASSERT_TRUE(back.whole);
    ASSERT_EQ(back.Ids(), std::vector<uint32_t>{DIR_BKG});
    for (uint32_t m = 0; m < 2 * 3 * kRegions; ++m)  // A to F
        EXPECT_EQ(back.sections[0].Buffer(m), bkg.buffers[m]) << m;
    EXPECT_TRUE(Temporaries().empty());
}

// ---------------------------------------------------------------------------
// An abort from another thread: the download ends with 17 at the next block's
// end, the host's file as it was and no temporary left; an aborted upload
// says so too.

struct AbortCase {
    const char* name;
    CalibrationFlash form;
    uint32_t unit;
    uint32_t abortAt;      // the block place whose read brings the abort
    uint32_t uploadSteps;  // blocks an upload sends before it looks at the abort
};

class FlashAbort : public FlashTransfer, public testing::WithParamInterface<AbortCase> {};

// Uploads a file large enough to leave blocks unread in every layout, then aborts while one block
// is being read. 300000 bytes make 586 directory blocks, 147 image blocks, or two PCI-X read
// blocks.
TEST_P(FlashAbort, MidDownloadLeavesTheHostFileAlone) {
    const AbortCase& p = GetParam();
    const Bytes sent = FileOfSize(300000, 9);
    Put(sent);
    MemoryFlash flash(p.unit);
    ASSERT_EQ(CopyCalibrationToFlash(Camera(p.form, serial), flash), QV_ERR_NONE);
    const Bytes before = FileOfSize(2000, 4);
    Put(before);
    // Set after the upload, so just the download's reads reach it. The join makes sure the flag is
    // set before the read returns, so the abort falls at the same block on every run.
    flash.onRead = [&](uint32_t where) {
        if (where == p.abortAt) std::thread([&] { flash.abortRequested = true; }).join();
    };
    EXPECT_EQ(CopyCalibrationFromFlash(Camera(p.form, serial), flash), QV_ERR_ABORTED);
    ExpectUntouched(before, p.name);
    // One close belongs to the upload and one to the aborted download.
    EXPECT_EQ(flash.closes, 2) << "the flash is closed after the abort too";
}

// The abort is requested before the upload starts, yet the first blocks still go out: the flag is
// looked at after a block has been sent, not before.
TEST_P(FlashAbort, MidUploadIsReported) {
    const AbortCase& p = GetParam();
    Put(FileOfSize(300000, 9));
    MemoryFlash flash(p.unit);
    flash.abortRequested = true;
    EXPECT_EQ(CopyCalibrationToFlash(Camera(p.form, serial), flash), QV_ERR_ABORTED);
    EXPECT_EQ(flash.progressSteps, p.uploadSteps) << "the first block, then no more";
}

// The directory's abort place, 8704 + 5120 = 13824, is the twelfth block of its record. The
// image's 10 is a block number, and PCI-X aborts on the first of its two large reads.
INSTANTIATE_TEST_SUITE_P(Layouts, FlashAbort,
                         testing::Values(AbortCase{"Directory", CalibrationFlash::Directory, 1, 8704 + 512 * 10, 2},
                                         AbortCase{"Image", CalibrationFlash::Pipe84, 2048, 10, 1},
                                         AbortCase{"PciX", CalibrationFlash::PciX, 1, 0, 1}),
                         [](const testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the flash holds is checked before it replaces anything.

TEST_F(FlashTransfer, CorruptImagesAreRefused) {
    // Differs from the good file in size and seed, so any part of a refused image reaching the
    // host's file would be seen.
    const Bytes before = FileOfSize(2000, 4);
    const Bytes good = FileOfSize(3000, 5);
    Bytes noMagic = good;
    noMagic[0] = 'X';
    Bytes tail = good;
    tail.push_back(0);  // a byte after the last section
    // One byte short, as the tail case is one byte over: the sections must end exactly where the
    // file ends.
    Bytes cut = Slice(good, 0, 2999);
    const Bytes headerOnly = Slice(good, 0, 10);
    struct Case {
        const char* name;
        Bytes image;
        QV_ERROR result;
    };
    for (const Case& c : {Case{"no magic", noMagic, QV_ERR_BAD_STORED_DATA},
                          Case{"a byte after the sections", tail, QV_ERR_BAD_STORED_DATA},
                          Case{"the last section cut short", cut, QV_ERR_BAD_STORED_DATA},
                          Case{"shorter than a header", headerOnly, QV_ERR_BAD_STORED_DATA}}) {
        for (const CalibrationFlash form : {CalibrationFlash::Pipe84, CalibrationFlash::PciX}) {
            const bool pciX = form == CalibrationFlash::PciX;
            Put(before);
            MemoryFlash flash(pciX ? 1 : 2048);
            // The image is placed in the flash directly, with a stored length and PCI-X header
            // that agree with it. For the 3001-byte case both lengths are 3009, so the refusal can
            // only come from the calibration file inside.
            if (pciX) {
                flash.image =
                    qvtest::Concat({Bytes{'O', 'R', 'V', 'C'}, qvtest::LE32({uint32_t(c.image.size() + 8)}), c.image});
                flash.storedLength = uint32_t(c.image.size() + 8);
            } else {
                flash.image = c.image;
                flash.storedLength = uint32_t(c.image.size());
            }
            EXPECT_EQ(CopyCalibrationFromFlash(Camera(form, serial), flash), c.result) << c.name << pciX;
            ExpectUntouched(before, c.name);
        }
        // The directory: the same image as a calibration record.
        Put(c.image);
        MemoryFlash directory;
        // The upload takes these files as they are and reports success, which gives the record a
        // correct header around bad contents. The check belongs to the download.
        ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), directory), QV_ERR_NONE);
        Put(before);
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::Directory, serial), directory), c.result) << c.name;
        ExpectUntouched(before, c.name);
    }
}

TEST_F(FlashTransfer, PciXHeaderMustAgreeWithTheStoredLength) {
    const Bytes before = FileOfSize(2000, 4);
    const Bytes good = FileOfSize(100, 5);
    struct Case {
        const char* name;
        Bytes header;
        uint32_t stored;
    };
    // The good file has 100 bytes, so 108 is the right length. In the third case the length word
    // and the stored length agree on 4, which is still refused because the header alone takes 8.
    for (const Case& c : {Case{"magic", Bytes{'O', 'R', 'V', 'X', 108, 0, 0, 0}, 108},
                          Case{"length word", Bytes{'O', 'R', 'V', 'C', 107, 0, 0, 0}, 108},
                          Case{"stored length below the header", Bytes{'O', 'R', 'V', 'C', 4, 0, 0, 0}, 4},
                          Case{"nothing stored", Bytes{'O', 'R', 'V', 'C', 108, 0, 0, 0}, 0}}) {
        Put(before);
        MemoryFlash flash(1);
        flash.image = qvtest::Concat({c.header, good});
        flash.storedLength = c.stored;
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::PciX, serial), flash), QV_ERR_BAD_STORED_DATA)
            << c.name;
        ExpectUntouched(before, c.name);
    }
}

TEST_F(FlashTransfer, DirectoryRecordMustBeACalibrationRecordOfItsOwnSize) {
    const Bytes before = FileOfSize(2000, 4);
    struct Case {
        const char* name;
        uint32_t type, blocks, size;
    };
    // The block count must be exactly the one the size calls for. 100 bytes need one block, and
    // 100 - 496 would wrap if three were believed; 1000 bytes need two, so one and three are both
    // refused.
    for (const Case& c : {Case{"settings record", 2, 1, 100}, Case{"no record", 0, 0, 100},
                          Case{"100 bytes in 3 blocks (the size - 496 wrap)", 1, 3, 100},
                          Case{"1000 bytes in 1 block", 1, 1, 1000}, Case{"1000 bytes in 3 blocks", 1, 3, 1000}}) {
        // A whole file in the record, its header words then changed.
        Put(FileOfSize(c.size, 8));
        MemoryFlash flash;
        ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_NONE);
        // Replaces only the type and block words at 8192 and 8196. The size word after them stays
        // as the upload wrote it, which is the case's own size.
        const Bytes words = qvtest::LE32({c.type, c.blocks});
        std::copy(words.begin(), words.end(), flash.directory.begin() + 8192);
        Put(before);
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_BAD_STORED_DATA)
            << c.name;
        ExpectUntouched(before, c.name);
        // A refused record still closes the flash: once for the upload and once for the download.
        EXPECT_EQ(flash.closes, 2) << c.name;
    }
}

TEST_F(FlashTransfer, DirectoryBlockThatStaysBlankIsReadThreeTimes) {
    Put(FileOfSize(1500, 2));
    MemoryFlash flash;
    ASSERT_EQ(CopyCalibrationToFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_NONE);
    // 1500 bytes take three blocks, and this blanks the last of them, at 9216, after a good
    // upload. The two blocks before it read normally.
    std::fill(flash.directory.begin() + 9216, flash.directory.begin() + 9728, 0xFF);
    const Bytes before = FileOfSize(2000, 4);
    Put(before);
    // A block that stays blank ends with the same result as an abort by the user, though nobody
    // asked for one here.
    EXPECT_EQ(CopyCalibrationFromFlash(Camera(CalibrationFlash::Directory, serial), flash), QV_ERR_ABORTED);
    EXPECT_EQ(std::count(flash.directoryReads.begin(), flash.directoryReads.end(), 9216u), 3);
    // Three reads give two lines, since nothing is logged once the third read has failed.
    EXPECT_EQ(flash.debugLines, std::vector<std::string>(2, "ERR: ReadFlashMemoryBlock  = 9216"))
        << "before each read again";
    ExpectUntouched(before, "blank block");
}

// A block that cannot be read or written ends the transfer with 1.
TEST_F(FlashTransfer, FailedBlocksEndTheTransfer) {
    const Bytes file = FileOfSize(6000, 2);
    struct Case {
        const char* name;
        CalibrationFlash form;
        uint32_t unit, failAt;
    };
    // The failing place is given in each layout's own terms: a byte address for the directory and
    // PCI-X, a block number for the image. 6000 bytes make three image blocks, so number 1 fails
    // in the middle, while PCI-X fails on its single block.
    for (const Case& c :
         {Case{"directory", CalibrationFlash::Directory, 1, 8704}, Case{"image", CalibrationFlash::Pipe84, 2048, 1},
          Case{"PCI-X", CalibrationFlash::PciX, 1, 0}}) {
        Put(file);
        MemoryFlash flash(c.unit);
        flash.failingWrites = {c.failAt};
        EXPECT_EQ(CopyCalibrationToFlash(Camera(c.form, serial), flash), QV_ERR_FAILED) << c.name;
        flash.failingWrites.clear();
        // The same flash takes the file once the fault is gone, so a failed upload does not stand
        // in the way of the next one. It also provides the good contents for the failing read
        // below.
        ASSERT_EQ(CopyCalibrationToFlash(Camera(c.form, serial), flash), QV_ERR_NONE) << c.name;
        const Bytes before = FileOfSize(2000, 4);
        Put(before);
        flash.failingReads = {c.failAt};
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(c.form, serial), flash), QV_ERR_FAILED) << c.name;
        ExpectUntouched(before, c.name);
    }
}

TEST_F(FlashTransfer, FlashThatDoesNotOpenOrHoldsNothing) {
    const Bytes before = FileOfSize(2000, 4);
    for (const CalibrationFlash form : {CalibrationFlash::Pipe84, CalibrationFlash::PciX}) {
        // The layouts report this differently: PCI-X treats it as bad stored data, the binary
        // protocol as a plain failure. Each gives the same result for an empty flash and for one
        // that does not open.
        const QV_ERROR expected = form == CalibrationFlash::PciX ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
        Put(before);
        MemoryFlash flash;
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(form, serial), flash), expected) << "nothing stored";
        flash.failOpen = true;
        EXPECT_EQ(CopyCalibrationFromFlash(Camera(form, serial), flash), expected);
        EXPECT_EQ(CopyCalibrationToFlash(Camera(form, serial), flash), QV_ERR_FAILED);
        // Two downloads and one upload make three closes, so a flash whose open failed is closed
        // as well.
        EXPECT_EQ(flash.closes, 3) << "closed after every open";
        ExpectUntouched(before, "no flash");
    }
}

// A packed image the unpacker cannot read is a failed conversion: 1, and the
// host keeps its file.
TEST_F(FlashTransfer, UnreadablePackedImageKeepsTheHostFile) {
    const Bytes before = FileOfSize(2000, 4);
    Put(before);
    MemoryFlash flash;
    // The file around the packed section is whole, so it passes the check of its sections and
    // fails later, in the unpacking. That is why the result is QV_ERR_FAILED and not
    // QV_ERR_BAD_STORED_DATA.
    flash.image = CalFileBuilder::CamCfg(kModel, 0)
                      .Add({.id = DIR_PACKED_BKG_PSC, .buffers = {Bytes(26, 1)}, .bits = 0})
                      .FileBytes();
    flash.storedLength = uint32_t(flash.image.size());
    CalibrationFlashCamera camera = Camera(CalibrationFlash::Pipe84, serial);
    // The newer generation is the one whose images are unpacked on the way back, so the test needs
    // it to reach the unpacker.
    camera.newGen = true;
    EXPECT_EQ(CopyCalibrationFromFlash(camera, flash), QV_ERR_FAILED);
    ExpectUntouched(before, "unpack");
}

}  // namespace
