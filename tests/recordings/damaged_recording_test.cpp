// Recordings damaged in what they store, played through the driver and the
// raw-file player as built: a recording folder is outside input (copied,
// exchanged, written by a failing disk), and whatever its header, settings
// record, sensor constants, firmware block or description hold, opening it
// and reading its frames as images answers one of the driver's result codes
// and writes nothing outside the caller's image of QVP_FRAME_SIZE_IMG bytes.
//
// One valid recording of each read-out family (rows of the model table) is
// damaged many times over with a fixed seed: stored fields set to 0, 1, small
// odd values, powers of two and their neighbours, 0xFFFF, 0x7FFFFFFF and
// 0xFFFFFFFF, alone and together, and random header bytes; each damaged
// recording is opened (by its folder, or found by the enumeration and opened
// by its id) and frames are read into buffers with guard bytes behind them.
// Damage that once crashed a read or reached outside a buffer stays as fixed
// rows, with the result each must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "tests/recordings/built_driver.h"
#include "tests/recordings/model_recordings.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

// The header of a recording's first image file, and where its parts lie.
constexpr size_t kHeaderBytes = 4096;
constexpr size_t kItemAt = 20, kCameraFileAt = 532, kSensorRegsAt = 2580, kDataStartAt = 3096, kFwInfoAt = 3104;
constexpr size_t kFwInfoBytes = 128, kSensorRegsBytes = 256;
constexpr uint32_t kFrames = 4;

// A word of the stored camera file, by its offset in the file.
constexpr size_t CameraFile(size_t offset) { return kCameraFileAt + offset; }

// The stored words that damage sets, by name, where they lie in the header.
struct StoredWord {
    const char* name;
    size_t at;
};
// clang-format off
constexpr StoredWord kStoredWords[] = {
    // The settings record.
    {"flags 1", CameraFile(8)}, {"region x", CameraFile(16)}, {"region y", CameraFile(20)},
    {"region width", CameraFile(24)}, {"region height", CameraFile(28)}, {"image format", CameraFile(32)},
    {"binning", CameraFile(36)}, {"region pixels", CameraFile(40)}, {"pixel depth", CameraFile(44)},
    {"max width", CameraFile(48)}, {"max height", CameraFile(52)},
    {"noise reduction", CameraFile(380)}, {"colour interpolation", CameraFile(384)}, {"gain", CameraFile(392)},
    {"dark columns", CameraFile(396)}, {"sensitivity", CameraFile(400)}, {"auto noise", CameraFile(404)},
    {"plus", CameraFile(412)}, {"processing off", CameraFile(416)}, {"record mode", CameraFile(428)},
    {"gamma", CameraFile(448)}, {"frames", CameraFile(452)}, {"exposure mode", CameraFile(464)},
    {"first frame", CameraFile(536)}, {"start low", CameraFile(540)}, {"start high", CameraFile(544)},
    {"dark-column average", CameraFile(552)}, {"compression ratio", CameraFile(572)},
    {"XDR ratio", CameraFile(712)}, {"sharpen", CameraFile(716)}, {"dynamic noise", CameraFile(720)},
    {"pipeline flags", CameraFile(724)}, {"HD ROI", CameraFile(808)}, {"Gaussian", CameraFile(812)},
    {"exposure", CameraFile(820)}, {"period", CameraFile(824)}, {"rotation", CameraFile(828)},
    {"flip", CameraFile(832)}, {"lookup table", CameraFile(836)}, {"camera width", CameraFile(852)},
    {"camera height", CameraFile(856)}, {"HD zoom", CameraFile(860)}, {"HD zoom x", CameraFile(864)},
    {"HD zoom y", CameraFile(868)}, {"pipeline flags 2", CameraFile(872)}, {"JPEG", CameraFile(892)},
    {"output window", CameraFile(896)}, {"output window height", CameraFile(908)}, {"image zoom", CameraFile(912)},
    {"2R", CameraFile(916)}, {"validated", CameraFile(920)}, {"frame size", CameraFile(932)},
    {"output margins", CameraFile(972)},
    // The sensor constants.
    {"sensor width", CameraFile(1024)}, {"sensor height", CameraFile(1028)}, {"sensor pixels", CameraFile(1032)},
    {"memory banks", CameraFile(1036)}, {"clock", CameraFile(1044)}, {"extra rows", CameraFile(1048)},
    {"clocks per row", CameraFile(1052)}, {"clock divider", CameraFile(1056)}, {"minimum exposure", CameraFile(1060)},
    {"calibration loaded", CameraFile(1104)}, {"Bayer pattern", CameraFile(1108)},
    {"sensor variant", CameraFile(1112)}, {"background gain", CameraFile(1292)},
    {"merges mode 2", CameraFile(1308)}, {"merges mode 3", CameraFile(1312)}, {"live slots", CameraFile(1316)},
    {"super 1024", CameraFile(1324)}, {"sync count", CameraFile(1328)}, {"real size", CameraFile(1336)},
    {"knee 1", CameraFile(1360)}, {"lookup size", CameraFile(1372)}, {"first raw frame", CameraFile(1380)},
    // The enumeration item, the data start and the firmware block.
    {"item colour", kItemAt + 12}, {"item hardware revision", kItemAt + 24}, {"item memory", kItemAt + 28},
    {"item firmware", kItemAt + 32}, {"item sub-model", kItemAt + 60}, {"item capabilities", kItemAt + 76},
    {"item new generation", kItemAt + 84}, {"item plus", kItemAt + 92}, {"item hardware version", kItemAt + 280},
    {"data start", kDataStartAt}, {"data start high", kDataStartAt + 4},
    {"firmware word 0", kFwInfoAt}, {"product code", kFwInfoAt + 4}, {"firmware word 2", kFwInfoAt + 8},
    {"firmware word 3", kFwInfoAt + 12},
};
// clang-format on

// The values a damaged word takes: the edges of every range a reader may
// assume, and their neighbours.
constexpr uint32_t kValues[] = {0,      1,      2,       3,       4,          5,          7,          8,
                                9,      15,     16,      17,      24,         31,         32,         33,
                                48,     63,     64,      65,      100,        127,        128,        255,
                                256,    1023,   1024,    1025,    4095,       4096,       4097,       0x7FFF,
                                0x8000, 0xFFFF, 0x10000, 0x10001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

// A fixed-seed generator, the same on every machine.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint64_t n) { return static_cast<uint32_t>(Next() % n); }

private:
    uint64_t state_;
};

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The numbers of the description file (rawfile.xml) that damage sets.
constexpr const char* kDescriptionNumbers[] = {"HeaderOffset",     "FrameSize",  "FrameCount",
                                               "FramesPerSegment", "PixelDepth", "PreTrigger"};

// The description text with the number of element `tag` replaced by `value`.
std::string WithNumber(const std::string& text, const std::string& tag, int64_t value) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t from = text.find(open);
    if (from == std::string::npos) return text;
    const size_t at = from + open.size(), to = text.find(close, at);
    if (to == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(value) + text.substr(to);
}

// One damage: words and bytes of the header set, numbers of the description
// set, and whether the damaged recording is found through the enumeration.
struct Damage {
    std::vector<std::pair<size_t, uint32_t>> words;
    std::vector<std::pair<size_t, uint8_t>> bytes;
    std::vector<std::pair<size_t, uint8_t>> flips;  // bits flipped
    std::vector<std::pair<std::string, int64_t>> numbers;
    bool enumerated = false;

    void Apply(std::vector<uint8_t>& header) const {
        for (const auto& [at, value] : words) Put32(header, at, value);
        for (const auto& [at, value] : bytes) header[at] = value;
        for (const auto& [at, bits] : flips) header[at] ^= bits;
    }
    std::string Description(std::string text) const {
        for (const auto& [tag, value] : numbers) text = WithNumber(text, tag, value);
        return text;
    }
    std::string What() const {
        std::string text = enumerated ? "enumerated;" : "opened by folder;";
        for (const auto& [at, value] : words) {
            const auto named = std::find_if(std::begin(kStoredWords), std::end(kStoredWords),
                                            [at = at](const StoredWord& w) { return w.at == at; });
            text += " " + (named != std::end(kStoredWords) ? std::string(named->name) : "word " + std::to_string(at)) +
                    " = " + std::to_string(value) + ";";
        }
        for (const auto& [at, value] : bytes)
            text += " header byte " + std::to_string(at) + " = " + std::to_string(value) + ";";
        for (const auto& [at, bits] : flips)
            text += " header byte " + std::to_string(at) + " ^= " + std::to_string(bits) + ";";
        for (const auto& [tag, value] : numbers) text += " <" + tag + "> " + std::to_string(value) + ";";
        return text;
    }
};

// The damage of case `n` of a recording: most set one to three stored words,
// some scatter random bytes over the header, some set numbers of the
// description (as signed numbers, the way it writes them).
Damage MakeDamage(uint64_t seed, uint32_t n) {
    SplitMix random(seed * 1000003u + n);
    Damage d;
    d.enumerated = random.Below(16) == 0;
    const uint32_t kind = random.Below(9);
    if (kind == 8) {
        const uint32_t count = 1 + random.Below(2);
        for (uint32_t i = 0; i < count; ++i)
            d.numbers.push_back({kDescriptionNumbers[random.Below(std::size(kDescriptionNumbers))],
                                 static_cast<int32_t>(kValues[random.Below(std::size(kValues))])});
    } else if (kind < 6) {
        const uint32_t count = kind < 3 ? 1 : kind < 5 ? 2 : 3;
        for (uint32_t i = 0; i < count; ++i) {
            const StoredWord& word = kStoredWords[random.Below(std::size(kStoredWords))];
            const uint32_t value =
                random.Below(5) == 0 ? static_cast<uint32_t>(random.Next()) : kValues[random.Below(std::size(kValues))];
            d.words.push_back({word.at, value});
        }
    } else {
        // Bytes anywhere, or bits of the stored camera file flipped.
        const uint32_t count = 1 + random.Below(8);
        for (uint32_t i = 0; i < count; ++i) {
            if (kind == 6)
                d.bytes.push_back({random.Below(kHeaderBytes), static_cast<uint8_t>(random.Next())});
            else
                d.flips.push_back({kCameraFileAt + random.Below(kSensorRegsAt - kCameraFileAt),
                                   static_cast<uint8_t>(1u << random.Below(8))});
        }
    }
    return d;
}

// The result codes of the driver's table.
bool DriverCode(QV_ERROR code) {
    constexpr QV_ERROR kCodes[] = {
        QV_ERR_NONE,         QV_ERR_FAILED,    QV_ERR_NOT_SUPPORTED,    QV_ERR_BAD_ARGUMENT, QV_ERR_BAD_RECORD_SIZE,
        QV_ERR_NULL_HANDLE,  QV_ERR_NOT_FOUND, QV_ERR_BAD_PARAMETER,    QV_ERR_READ_ONLY,    QV_ERR_IN_USE,
        QV_ERR_PORT,         QV_ERR_BUSY,      QV_ERR_BUFFER_TOO_SMALL, QV_ERR_TIMEOUT,      QV_ERR_DISK_SAVING,
        QV_ERR_NO_RESOURCES, QV_ERR_ABORTED,   QV_ERR_BAD_STORED_DATA,  QV_ERR_DISK_WRITE,   QV_ERR_DMA_OVERRUN};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::vector<uint8_t> ReadBytes(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

void OverwriteStart(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The driver loaded with the build's plug-ins, the recordings' folder the
// player enumerates.
class DamagedRecordings : public BuiltDriver {
protected:
    void SetUp() override {
        BuiltDriver::SetUp();
        if (HasFatalFailure()) return;
        root_ = dir_.Path("");
        ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(root_.c_str()), 0),
                  QV_ERR_NONE);
    }
    // Opens the one recording of the folder: by its path, or found by the
    // player's enumeration and opened by its id.
    QV_ERROR Open(const std::string& folder, bool enumerated, QV_HANDLE* handle) {
        *handle = nullptr;
        if (!enumerated) return QvOpenRawCamera(const_cast<char*>(folder.c_str()), handle);
        _QV_ENUMITEM items[4];
        uint32_t count = std::size(items);
        const QV_ERROR listed = QvEnumCameras(items, &count, QV_ENUM_RAW);
        if (listed != QV_ERR_NONE) return listed;
        if (count == 0) return QV_ERR_NOT_FOUND;
        return QvOpenCamera(items[0].nCameraId, handle);
    }

    TempDir dir_;
    std::string root_;
};

// The image size the open recording reports (QVP_FRAME_SIZE_IMG).
uint32_t ImageSize(QV_HANDLE handle, const std::string& what) {
    _QV_SETTINGS any{};
    any.nSize = sizeof any;
    uint32_t bytes = 1;
    EXPECT_EQ(QvGetParameter(handle, &any, QVP_FRAME_SIZE_IMG, &bytes), QV_ERR_NONE) << what;
    return bytes;
}

// What a caller fills its image with before a read that must write nothing.
constexpr uint8_t kUntouched = 0x5C;

// Whether the image holds only what the caller filled it with, and nothing
// was written past it.
testing::AssertionResult Untouched(const GuardedBuffer& image) {
    const std::vector<uint8_t> bytes = image.Bytes();
    const auto written = std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != kUntouched; });
    if (written != 0) return testing::AssertionFailure() << written << " bytes of the image written";
    if (!image.CanaryIntact()) return testing::AssertionFailure() << "written past the image";
    return testing::AssertionSuccess();
}

// What reading frames of an open recording answered.
struct Reads {
    QV_ERROR first = QV_ERR_NONE, last = QV_ERR_NONE;
};

// Reads frames 0 and the last into buffers of exactly QVP_FRAME_SIZE_IMG
// bytes with guard bytes behind them: each answer is a code of the driver's
// table, and nothing is written past the image.
Reads ReadGuarded(QV_HANDLE handle, const std::string& what) {
    const uint32_t bytes = ImageSize(handle, what);
    Reads reads;
    for (const uint32_t frame : {0u, kFrames - 1}) {
        GuardedBuffer image(bytes);
        const QV_ERROR read = QvMemoryReadFrame(handle, 0, 0, frame, image.data());
        EXPECT_TRUE(DriverCode(read)) << what << " frame " << frame << ": " << read;
        EXPECT_TRUE(image.CanaryIntact())
            << what << " frame " << frame << ": written past the image of " << bytes << " bytes";
        (frame == 0 ? reads.first : reads.last) = read;
    }
    return reads;
}

// One valid recording of each read-out family, as the model table's rows
// record it, at a depth of its own, and the number of its damaged copies the
// sanitizer tree reads (the Release tree reads twice as many). A copy
// costs an open, which for some cameras fills calibration banks of the whole
// sensor: those read fewer, so that each family takes about the same time.
struct FamilyRow {
    const char* name;
    uint32_t model, subModel, newGen;
    Family family;
    uint32_t depth;
    uint32_t cases;
    bool flat = false;  // the camera keeps no calibration: the player emulates the resizer
    uint32_t firmware = 0, hwRevision = 0, productCode = 0;
};
// clang-format off
const FamilyRow kFamilies[] = {
    {"QV",              2,  0, 0, Family::Qv,           8,  72, false, 30},
    {"QV3C",            1,  0, 0, Family::Qv,           10, 48, false, 0, 2},
    {"D",               8,  0, 0, Family::D,            8,  24},
    {"KF",              12, 0, 0, Family::TextProtocol, 8,  16},
    {"BN",              16, 0, 0, Family::TextProtocol, 8,  72},
    {"OldP3",           18, 0, 0, Family::POld,         10, 48, false, 90},
    {"OldP3Blocks",     18, 0, 0, Family::POldBlocks,   10, 48, false, 90},
    {"OldP4",           19, 0, 0, Family::POld,         10, 24, false, 100},
    {"OldP5",           20, 0, 0, Family::POld,         10, 8,  false, 90},
    {"J3",              9,  0, 0, Family::J,            10, 20},
    {"J3NewGeneration", 9,  0, 1, Family::J,            8,  20},
    {"J6",              21, 0, 0, Family::J,            12, 20},
    {"J6NewGeneration", 21, 0, 1, Family::J,            12, 20},
    {"Z10",             27, 0, 1, Family::J,            10, 8},
    {"Z10Resized",      27, 0, 1, Family::J,            10, 32, true},
    {"TRM",             41, 0, 1, Family::TrMini,       12, 16, false, 200},
    {"TRM43",           43, 0, 1, Family::TrMini,       12, 8,  false, 0, 0},
    {"TRMH",            43, 0, 1, Family::TrMini,       10, 8,  false, 0, 0, kTrmhProductCode},
    {"PciX",            46, 0, 0, Family::PciX,         10, 20},
};
// clang-format on

const CameraRow& RowOf(const FamilyRow& f) {
    for (const CameraRow& row : ModelRows()) {
        const RecordedCamera& c = row.camera;
        if (c.model == f.model && c.subModel == f.subModel && c.newGen == f.newGen && row.family == f.family &&
            (f.firmware == 0 || c.firmware == f.firmware) && c.hwRevision == f.hwRevision &&
            c.productCode == f.productCode)
            return row;
    }
    ADD_FAILURE() << f.name << " is no row of the model table";
    return ModelRows().front();
}

// Writes the family's valid recording into `folder`; what it was written from.
RecordingSpec WriteValid(const std::string& folder, const FamilyRow& f) {
    const CameraRow& row = RowOf(f);
    RecordedRegion region = RegionOf(row, f.depth);
    RecordedCamera camera = RecordingCamera(row);
    RecordedFrames frames;
    if (f.flat) {
        camera = row.camera;
        region = FlatRegionOf(row, region);
        frames = FlatFramesOf(row, region);
    } else {
        frames = FramesOf(row, region);
    }
    RecordingSpec spec = SpecOf(camera, region, frames, kFrames, 0);
    // Without a calibration file named, the player does not wait for one at
    // every open.
    spec.calibrationFileName = "";
    std::string error;
    EXPECT_TRUE(WriteRecording(folder, spec, &error)) << error;
    return spec;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kCasesScale = 1;
#else
constexpr uint32_t kCasesScale = 2;
#endif

class EveryFamily : public DamagedRecordings, public testing::WithParamInterface<FamilyRow> {};

// The valid recording reads and stays as it was; then each damage of it opens
// or is refused, and every read of a damaged recording answers a code of the
// driver's table and stays inside the caller's image.
TEST_P(EveryFamily, NoDamageCrashesAReadOrReachesOutsideTheImage) {
    const FamilyRow& f = GetParam();
    const std::string folder = dir_.Path("recording");
    const RecordingSpec spec = WriteValid(folder, f);
    const std::string image = folder + "/" + ImageFileNames(spec)[0];
    const std::string description = folder + "/rawfile.xml";
    const std::vector<uint8_t> valid = ReadBytes(image, kHeaderBytes);
    const std::string validDescription = ReadFile(description);
    ASSERT_EQ(valid.size(), kHeaderBytes);

    {
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE);
        const Reads reads = ReadGuarded(handle, "the valid recording");
        EXPECT_EQ(reads.first, QV_ERR_NONE);
        EXPECT_EQ(reads.last, QV_ERR_NONE);
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
        // Playing a recording leaves it as it was.
        EXPECT_TRUE(ReadBytes(image, kHeaderBytes) == valid) << "the open, reads and close changed the header";
    }

    const uint64_t seed = static_cast<uint64_t>(f.model) << 16 | f.newGen << 8 | static_cast<uint64_t>(f.family);
    const uint32_t cases = f.cases * kCasesScale;
    for (uint32_t n = 0; n < cases && !HasFatalFailure(); ++n) {
        const Damage damage = MakeDamage(seed, n);
        std::vector<uint8_t> header = valid;
        damage.Apply(header);
        OverwriteStart(image, header);
        std::ofstream(description, std::ios::binary | std::ios::trunc) << damage.Description(validDescription);
        const std::string what = std::string(f.name) + " case " + std::to_string(n) + ": " + damage.What();
        QV_HANDLE handle = nullptr;
        const QV_ERROR opened = Open(folder, damage.enumerated, &handle);
        ASSERT_TRUE(DriverCode(opened)) << what << ": open " << opened;
        if (opened != QV_ERR_NONE) continue;
        ReadGuarded(handle, what);
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << what;
    }
}

std::string FamilyName(const testing::TestParamInfo<FamilyRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(ReadOutFamilies, EveryFamily, testing::ValuesIn(kFamilies), FamilyName);

const FamilyRow& FamilyNamed(const std::string& name) {
    for (const FamilyRow& f : kFamilies)
        if (name == f.name) return f;
    ADD_FAILURE() << name << " is no family of the table";
    return kFamilies[0];
}

// Stored words of the settings record that the fixed rows set.
constexpr size_t kFormatWord = CameraFile(camera_file::kImgFormat), kBinningWord = CameraFile(camera_file::kBinning),
                 kDepthWord = CameraFile(camera_file::kPixDepth), kPlusWord = CameraFile(412),
                 kExpModeWord = CameraFile(464);

// Stored words of a family's valid recording set to damaged values.
struct StoredDamage {
    const char* what;
    const char* family;
    std::vector<std::pair<size_t, uint32_t>> words;
    // What reading the last frame answers.
    QV_ERROR lastRead = QV_ERR_NONE;

    std::string What() const { return std::string(family) + ", " + what; }
    // Writes the damaged recording into `folder`; the path of its image file.
    std::string Write(const std::string& folder) const {
        const RecordingSpec spec = WriteValid(folder, FamilyNamed(family));
        const std::string image = folder + "/" + ImageFileNames(spec)[0];
        std::vector<uint8_t> header = ReadBytes(image, kHeaderBytes);
        EXPECT_EQ(header.size(), kHeaderBytes) << What();
        header.resize(kHeaderBytes);
        Damage damage;
        damage.words = words;
        damage.Apply(header);
        OverwriteStart(image, header);
        return image;
    }
};

// Damage that once crashed a read or reached outside a buffer: exposure modes
// no camera has (the merge then took the caller's one image for the first of
// a pair), a plus mode that wrapped a divisor to 0, and an exposure mode, depth
// and binning that made the resizer's emulation copy more than the image.
const StoredDamage kFixedDamage[] = {
    {"exposure mode 7 at depth 24", "QV", {{kExpModeWord, 7}, {kDepthWord, 24}}},
    {"exposure mode 0x18 at depth 32", "KF", {{kExpModeWord, 0x18}, {kDepthWord, 32}}},
    {"exposure mode 0x10000 at depth 24", "J6", {{kExpModeWord, 0x10000}, {kDepthWord, 24}}},
    {"exposure mode 0xFFFFFFFF at depth 32", "TRM", {{kExpModeWord, 0xFFFFFFFF}, {kDepthWord, 32}}},
    {"exposure mode 7 at depth 32", "TRM43", {{kExpModeWord, 7}, {kDepthWord, 32}}},
    {"exposure mode 0x18 at depth 24", "PciX", {{kExpModeWord, 0x18}, {kDepthWord, 24}}},
    {"plus mode 0xFFFFFFFF", "J3", {{kPlusWord, 0xFFFFFFFF}}},
    {"plus mode 0xFFFFFFFF", "J6", {{kPlusWord, 0xFFFFFFFF}}},
    {"exposure mode 0x3F, depth 0x400, binning 0x1000",
     "Z10Resized",
     {{kExpModeWord, 0x3F}, {kDepthWord, 0x400}, {kBinningWord, 0x1000}}},
    {"exposure mode 0xFFF, depth 0x10000, binning 0x1000",
     "Z10Resized",
     {{kExpModeWord, 0xFFF}, {kDepthWord, 0x10000}, {kBinningWord, 0x1000}}},
};

// Each such recording opens, has no image size, and every read of a frame as
// an image says its stored data are bad and writes nothing; its frames still
// copy, byte for byte, into a recording of their own (the undecoded read).
TEST_F(DamagedRecordings, DamageThatReachedOutsideABufferIsRefusedAndTheFramesStillCopy) {
    int n = 0;
    for (const StoredDamage& row : kFixedDamage) {
        const std::string what = row.What();
        const std::string folder = dir_.Path("fixed" + std::to_string(n++));
        const std::string image = row.Write(folder);
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE) << what;
        EXPECT_EQ(ImageSize(handle, what), 0u) << what;
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            GuardedBuffer out(kHeaderBytes, kUntouched);
            EXPECT_EQ(QvMemoryReadFrame(handle, 0, 0, frame, out.data()), QV_ERR_BAD_STORED_DATA)
                << what << " frame " << frame;
            EXPECT_TRUE(Untouched(out)) << what << " frame " << frame;
        }

        TempDir copies;
        std::string base = copies.Path("rec");
        for (uint32_t seq = 0; seq < kFrames; ++seq)
            ASSERT_EQ(QvMemorySaveRawFrame(handle, base.data(), 0, seq, kFrames), QV_ERR_NONE) << what << " " << seq;
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << what;
        const std::string stored = ReadFile(image), copied = ReadFile(base + ".raw");
        ASSERT_GT(stored.size(), kHeaderBytes) << what;
        EXPECT_EQ(copied.substr(std::min(copied.size(), kHeaderBytes)), stored.substr(kHeaderBytes))
            << what << ": the copy's frames";
    }
}

// A recording in an exposure mode that merges, its image narrower than the
// sensor's samples (stored bits of a P4's or a PCI-X board's header set these
// words): the frames are read at the sensor's depth, a pair as two images,
// and were read into the caller's one image of QVP_FRAME_SIZE_IMG bytes and
// past it. Each reads, the merged image alone in the caller's buffer. A
// PCI-X board's pair is two of the recording's frames: its four frames hold
// the pairs of images 0 and 1, and the last image's pair lies beyond them,
// which the player refuses.
const StoredDamage kMergedDamage[] = {
    {"exposure mode 2, 8 bits", "OldP4", {{kExpModeWord, 2}, {kFormatWord, IMG_FMT_MONO8}, {kDepthWord, 8}}},
    {"exposure mode 3, 8 bits", "OldP4", {{kExpModeWord, 3}, {kFormatWord, IMG_FMT_MONO8}, {kDepthWord, 8}}},
    {"exposure mode 2, 8 bits", "PciX", {{kExpModeWord, 2}, {kFormatWord, IMG_FMT_MONO8}, {kDepthWord, 8}}},
    {"exposure mode 3, 8 bits",
     "PciX",
     {{kExpModeWord, 3}, {kFormatWord, IMG_FMT_MONO8}, {kDepthWord, 8}},
     QV_ERR_PORT},
    {"exposure mode 3, 16 bits",
     "PciX",
     {{kExpModeWord, 3}, {kFormatWord, IMG_FMT_MONO16}, {kDepthWord, 16}},
     QV_ERR_PORT},
};

TEST_F(DamagedRecordings, AMergedImageStaysInsideTheCallersImage) {
    int n = 0;
    for (const StoredDamage& row : kMergedDamage) {
        const std::string what = row.What();
        const std::string folder = dir_.Path("merged" + std::to_string(n++));
        row.Write(folder);
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE) << what;
        const Reads reads = ReadGuarded(handle, what);
        EXPECT_EQ(reads.first, QV_ERR_NONE) << what;
        EXPECT_EQ(reads.last, row.lastRead) << what;
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << what;
    }
}

// A stored format and depth, each within its parameter's range (formats 0 to
// 7, depths 8 to 39), so that a settings write takes either alone. The
// read-outs deliver a pixel at that depth in 1 byte up to 8 bits, 2 up to 16,
// 3 up to 24 and 6 above (three 10-bit words at 32), and in 4 bytes into the
// 32-bit formats; the caller's image holds `formatBytes` a pixel of the
// format. Where the format holds fewer bytes than the depth delivers, the
// recording makes no image; where it holds them, the image is the format's.
struct FormatFit {
    const char* what;
    const char* family;
    uint32_t format, formatBytes, depth;
    bool fits;
};
// clang-format off
constexpr FormatFit kFormatFits[] = {
    {"8-bit grey at 16 bits",            "J3",    IMG_FMT_MONO8,   1, 16, false},
    {"8-bit luminance at 9 bits",        "PciX",  IMG_FMT_GREY8,   1, 9,  false},
    {"16-bit grey at 24 bits",           "OldP4", IMG_FMT_MONO16,  2, 24, false},
    {"BGR24 at 32 bits",                 "TRM",   IMG_FMT_BGR24,   3, 32, false},
    {"16-bit luminance at 39 bits",      "J3",    IMG_FMT_GREY16,  2, 39, false},
    {"16-bit grey at 16 bits",           "J3",    IMG_FMT_MONO16,  2, 16, true},
    {"BGR48 at 32 bits",                 "PciX",  IMG_FMT_BGR48,   6, 32, true},
    {"XRGB32 at 39 bits: 4 bytes a pixel", "TRM", IMG_FMT_XRGB32,  4, 39, true},
};
// clang-format on

TEST_F(DamagedRecordings, AFormatNarrowerThanItsDepthDeliversMakesNoImage) {
    int n = 0;
    for (const FormatFit& row : kFormatFits) {
        const StoredDamage damage{row.what, row.family, {{kFormatWord, row.format}, {kDepthWord, row.depth}}};
        const std::string what = damage.What();
        const std::string folder = dir_.Path("fit" + std::to_string(n++));
        damage.Write(folder);
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE) << what;
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        ASSERT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE) << what;
        const uint32_t image = s.nRoiWidth * s.nRoiHeight * row.formatBytes;
        EXPECT_EQ(ImageSize(handle, what), row.fits ? image : 0u) << what;
        GuardedBuffer out(image, kUntouched);
        const QV_ERROR read = QvMemoryReadFrame(handle, 0, 0, 0, out.data());
        if (row.fits) {
            EXPECT_EQ(read, QV_ERR_NONE) << what;
            EXPECT_TRUE(out.CanaryIntact()) << what;
        } else {
            EXPECT_EQ(read, QV_ERR_BAD_STORED_DATA) << what;
            EXPECT_TRUE(Untouched(out)) << what;
        }
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << what;
    }
}

// Stored settings that make no image: a value outside its parameter's range,
// and a format too narrow for its depth on a camera whose read-out does not
// refuse it by itself; with the bytes a pixel of the stored format takes.
struct NoImageDamage {
    StoredDamage damage;
    uint32_t formatBytes;
};
const NoImageDamage kNoImageDamage[] = {
    {{"exposure mode 7", "J3", {{kExpModeWord, 7}, {kFormatWord, IMG_FMT_MONO16}, {kDepthWord, 10}}}, 2},
    {{"8-bit grey at 16 bits", "TRM", {{kFormatWord, IMG_FMT_MONO8}, {kDepthWord, 16}}}, 1},
};

// Every read of frames as images, not QvMemoryReadFrame alone, refuses such a
// recording before it reads and writes nothing into the caller's buffer, which
// has room for a pair of images of the stored format: each read would fill it
// without the refusal.
TEST_F(DamagedRecordings, EveryReadOfFramesAsImagesRefusesARecordingThatMakesNone) {
    struct ImageRead {
        const char* name;
        QV_ERROR (*read)(QV_HANDLE handle, uint8_t* buffer, uint32_t bytes);
        // One image into the buffer of `bytes`.
        static QV_FRAME Frame(uint8_t* buffer, uint32_t bytes) {
            QV_FRAME frame{};
            frame.pBuffer = buffer;
            frame.nBufferSize = bytes;
            frame.nFrames = 1;
            return frame;
        }
    };
    static constexpr ImageRead kReads[] = {
        {"QvMemoryReadFrame", [](QV_HANDLE h, uint8_t* b, uint32_t) { return QvMemoryReadFrame(h, 0, 0, 0, b); }},
        {"QvReadMemory of an image",
         [](QV_HANDLE h, uint8_t* b, uint32_t bytes) { return QvReadMemory(h, QV_MEM_IMAGE, 0, 0, b, bytes); }},
        {"QvMemoryPreview",
         [](QV_HANDLE h, uint8_t* b, uint32_t bytes) {
             QV_FRAME frame = ImageRead::Frame(b, bytes);
             uint32_t index = 0;
             return QvMemoryPreview(h, &frame, &index);
         }},
        {"QvSynchGrab",
         [](QV_HANDLE h, uint8_t* b, uint32_t bytes) {
             QV_FRAME frame = ImageRead::Frame(b, bytes);
             return QvSynchGrab(h, &frame, 1000);
         }},
    };
    int n = 0;
    for (const NoImageDamage& row : kNoImageDamage) {
        const std::string what = row.damage.What();
        const std::string folder = dir_.Path("none" + std::to_string(n++));
        row.damage.Write(folder);
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE) << what;
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        ASSERT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE) << what;
        const uint32_t pair = 2 * s.nRoiWidth * s.nRoiHeight * row.formatBytes;
        for (const ImageRead& read : kReads) {
            GuardedBuffer out(pair, kUntouched);
            EXPECT_EQ(read.read(handle, out.data(), pair), QV_ERR_BAD_STORED_DATA) << what << ": " << read.name;
            EXPECT_TRUE(Untouched(out)) << what << ": " << read.name;
        }
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << what;
    }
}

// The old P cameras' records are length-prefixed: a read takes no byte past
// its record's own data. A plain frame whose record holds less than the
// transfer its settings give is no image (before, the frames before the last
// took the next record's prefix and data for theirs, and the last failed as a
// port error); a compressed frame's record holds its stream as long as the
// camera's address list made it, and the frame is made of that alone.
TEST_F(DamagedRecordings, ALengthPrefixedFrameIsMadeOfItsOwnRecordAlone) {
    // A P4 at a firmware without dark rows, 256 x 64: a transfer of 20 packets
    // of 1280 bytes, 25 600 bytes, in records of 20 480 bytes.
    {
        const RecordedCamera camera{.model = 19, .firmware = 90};
        const RecordedRegion region{.width = 256, .height = 64, .depth = 10, .format = 1};
        const RecordedFrames frames = FramesOf({camera, Family::POld, 10, {}, false}, region);
        RecordingSpec spec = SpecOf(camera, region, frames, kFrames, 0);
        spec.calibrationFileName = "";
        constexpr uint32_t kShortRecord = 20480 - 4;
        spec.dataLengths.assign(kFrames, kShortRecord);
        const std::string folder = dir_.Path("plain");
        std::string error;
        ASSERT_TRUE(WriteRecording(folder, spec, &error)) << error;
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE);
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            GuardedBuffer out(size_t{256} * 64 * 2);
            EXPECT_EQ(QvMemoryReadFrame(handle, 0, 0, frame, out.data()), QV_ERR_BAD_STORED_DATA) << "frame " << frame;
            EXPECT_TRUE(out.CanaryIntact()) << "frame " << frame;
        }
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
    }
    // A P3 at compression ratio 50, 256 x 64: a transfer of 11 520 bytes. The
    // record of frame 1 holds 2 048 bytes, the last one too (the file ends
    // with it); two recordings that differ in frame 2 alone give frame 1 the
    // same image, and every frame reads.
    {
        const RecordedCamera camera{.model = 18, .firmware = 90};
        const RecordedRegion region{.width = 256, .height = 64, .depth = 10, .format = 1};
        const RecordedFrames frames = FramesOf({camera, Family::POldBlocks, 10, {}, false}, region);
        constexpr uint32_t kCutRecord = 2048;
        std::vector<std::vector<uint8_t>> images;
        for (const uint8_t flip : {uint8_t{0x00}, uint8_t{0xFF}}) {
            RecordingSpec spec = SpecOf(camera, region, frames, kFrames, 0);
            spec.calibrationFileName = "";
            spec.dataLengths[1] = spec.dataLengths[kFrames - 1] = kCutRecord;
            spec.frameData = [record = frames.record, flip](uint32_t frame, size_t) {
                std::vector<uint8_t> data = record(frame);
                if (frame == 2)
                    for (uint8_t& b : data) b ^= flip;
                return data;
            };
            const std::string folder = dir_.Path("compressed" + std::to_string(flip));
            std::string error;
            ASSERT_TRUE(WriteRecording(folder, spec, &error)) << error;
            QV_HANDLE handle = nullptr;
            ASSERT_EQ(Open(folder, false, &handle), QV_ERR_NONE);
            _QV_SETTINGS s{};
            s.nSize = sizeof s;
            ASSERT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
            ReadAsStored(handle, s);
            for (uint32_t frame = 0; frame < kFrames; ++frame) {
                GuardedBuffer out(size_t{256} * 64 * 2);
                EXPECT_EQ(QvMemoryReadFrame(handle, 0, 0, frame, out.data()), QV_ERR_NONE) << "frame " << frame;
                EXPECT_TRUE(out.CanaryIntact()) << "frame " << frame;
                if (frame == 1) images.push_back(out.Bytes());
            }
            EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
        }
        ASSERT_EQ(images.size(), 2u);
        EXPECT_NE(std::count(images[0].begin(), images[0].end(), 0), static_cast<ptrdiff_t>(images[0].size()))
            << "frame 1 shows its samples";
        EXPECT_TRUE(images[0] == images[1]) << "frame 1 took bytes of frame 2's record";
    }
}

}  // namespace
}  // namespace qvtest
