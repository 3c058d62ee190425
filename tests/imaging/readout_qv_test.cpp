// The three QV read-outs end to end through the camera object's
// CameraReadData on a fake port: the old read protocol of each variant as the
// port sees it, its failures, the undecoded reads, the raw-file player, the
// 10-bit frames (rows, blank columns, calibration, the in-place unpack), and
// the 8-bit frames with their model quirks, time code and calibration slots.
// Output is MONO16 at 10 bits or MONO8 under neutral settings, so the image is
// the raster the read-out built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "camera/register_words.h"
#include "camera/settings_read_rules.h"
#include "imaging/decompress/unscramble.h"
#include "imaging/xdr/plus_rebuild.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/neutral_colour.h"
#include "tests/support/xrgb_reads.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;
using Calls = std::vector<std::string>;
using qvtest::CameraObjectFixture;
using qvtest::FakePort;
using qvtest::PackQvGroups;
using qvtest::QvPacking;
using Step = FakePort::ReadStep;

// Differs from zero and from kUntouched, so output that picks up stale work-buffer content can be
// told both from cleared memory and from a caller's byte that was not written.
constexpr uint8_t kEarlierWork = 0xAB;  // what the work buffers hold before a read
// Fills the caller's buffer before a read. Read back as MONO16 it is 0xEEEE, far above the 10-bit
// limit of 1023, so a sample that was not written cannot pass for image data.
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kWorkBytes = 1 << 20;
// Passed as the flags argument of ReadPair. The read then hands over the transferred bytes, which
// lets a case look at addresses and sizes without decoding in the way.
constexpr int32_t kUndecoded = 1;
constexpr uint32_t kQv3Model = 1, kQv4Model = 2, kQv5Model = 3, kQv6Model = 4, kQv7Model = 5, kUnknownModel = 0;
// Only the QV3 cases are run with both values; the default in QvCamera is the first one, so a test
// of the second hardware has to ask for it.
constexpr uint32_t kFirstHardware = 0, kSecondHardware = 2;
// Not a multiple of 512 on purpose: the protocol cases can then tell a read-out that rounds the
// leading bytes up (512) from one that asks for them as they are (100).
constexpr uint16_t kTrash = 100;  // bytes the camera still holds ahead of a frame

// Equal lock and unlock counts alone would also accept an unlock that came before its lock, so the
// port's held state and its count of unlocks without a lock are checked too.
void ExpectLockBalanced(const FakePort& port, const std::string& what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// A QV camera whose sensor is W x H (its region too), with work buffers that
// hold an earlier frame's bytes and an image handle; 10-bit models deliver
// MONO16 at 10 bits, 8-bit ones MONO8.
struct QvCamera : CameraObjectFixture {
    // The revision and the flash flag are set before Resolve(). A test that changes the interface
    // afterwards has to call Resolve() again, as Player() does.
    QvCamera(uint32_t model, uint32_t W, uint32_t H, uint32_t revision = kFirstHardware)
        : CameraObjectFixture(model, W, H) {
        cam.m_Id.m_nHwRevision = revision;
        cam.m_Id.m_bHasFlash = 1;  // no dither unless a case asks for it
        Resolve();
        // Only the QV3 counts as 10-bit. The unknown model therefore gets MONO8 and 8-bit colour
        // settings, which fits its being read as the 8-bit cameras are.
        const bool tenBit = model == kQv3Model;
        qvtest::SetNeutralColour(Settings(), tenBit ? 10 : 8);
        Settings().nImgFormat = tenBit ? IMG_FMT_MONO16 : IMG_FMT_MONO8;
        fake.trashBytes = kTrash;
        AllocWork(kWorkBytes, kEarlierWork);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function it stands
        // in and cannot be used in a constructor.
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
    }
    // Closes the handle from the constructor. The derived destructor's body runs before the
    // fixture base is destroyed, so cam still exists here.
    ~QvCamera() { ImgClose(cam.m_Imaging.m_hImg); }
    // Must run before the read: it changes the interface and resolves the camera again, so that
    // the read takes the single-image path and not the old protocol.
    void Player() {
        cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        Resolve();
    }
    // The old protocol's two data reads: the dropped leading bytes, then the frame.
    void QueueFrame(const Bytes& frame) {
        // The port hands out its steps in the order queued, so the leading bytes have to go first.
        // Their value 0x11 would show in the image if the read-out failed to drop them. The step
        // holds 100 bytes even where a QV3 read asks for 512.
        fake.QueueData({.bytes = Bytes(kTrash, 0x11)});
        fake.QueueData({.bytes = frame});
    }
    // The order differs from CameraReadData, which takes the pair index, both modes and then the
    // flags. Here address and flags come first, so that most callers can leave the modes at 0.
    QV_ERROR ReadPair(void* out, int32_t pairIndex, int64_t address = 0, int32_t flags = 0, int32_t mode1 = 0,
                      int32_t mode2 = 0) {
        return cam.CameraReadData(&File(), address, out, pairIndex, mode1, mode2, flags, 5000, 0);
    }
};

// 37 is odd and so has no common factor with 1024: a value comes back only after 1024 samples. In
// a row of 40, the sample below differs by 40 * 37 mod 1024 = 456, so a shift by a column or a row
// shows.
Samples PatternSamples(size_t n) {
    Samples s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>((i * 37 + 11) % 1024);
    return s;
}

// The values repeat after 251 bytes, a prime, so an offset by a power of two such as 512 still
// changes the content. The default seed starts at 21. The range 0 to 250 includes 0xEE, so a match
// with kUntouched inside the pattern proves nothing.
Bytes PatternBytes(size_t n, uint32_t seed = 3) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 29 + seed * 7) % 251);
    return b;
}

// The buffer must hold at least 2 * n bytes. Copying avoids reading a byte vector through a
// uint16_t pointer; the samples are taken in the host's byte order.
Samples AsSamples(const Bytes& out, size_t n) {
    Samples s(n);
    std::memcpy(s.data(), out.data(), 2 * n);
    return s;
}

// ---- The old read protocol as the port sees it.

TEST(ReadOutQV, EachVariantSpeaksTheOldProtocolInItsOwnWay) {
    // The call list, the prepares and the stops are compared whole, so a changed order or one
    // repeated call fails the case.
    struct Case {
        const char* what;
        uint32_t model, revision;
        int32_t mode2;
        Calls calls;
        std::vector<Step> prepares, stops;
        std::vector<uint32_t> readLengths;  // the leading bytes, then the frame
    };
    // 40 x 4 samples: 4 groups of 200 bytes, rounded up to 512; 8-bit frames 160 bytes.
    const Calls twice = {"PoLock",     "PoGetBufferTrashSize", "PoWriteData",   "PoWriteData", "PoPrepareForRead",
                         "PoReadData", "PoReadData",           "PoStopReading", "PoUnlock"};
    const Calls once = {"PoLock",     "PoGetBufferTrashSize", "PoWriteData",   "PoPrepareForRead",
                        "PoReadData", "PoReadData",           "PoStopReading", "PoUnlock"};
    // A packed group is 40 samples in 50 bytes, hence 160 samples in 200 bytes and a request of
    // 512. The second and third cases pass mode2 as 2 and 3, so a stop of {0, 2} or {0, 3} shows
    // that the value came from the argument and is not a constant.
    const Case cases[] = {
        {"QV3: counters twice, prepare (1, 0), stop (1, 0)",
         kQv3Model,
         kFirstHardware,
         0,
         twice,
         {{1, 0}},
         {{1, 0}},
         {512, 512}},
        {"QV3C: counters once, stop with mode2", kQv3Model, kSecondHardware, 2, once, {{0, 0}}, {{0, 2}}, {512, 512}},
        {"8-bit: the leading bytes as they are, N frame bytes",
         kQv4Model,
         0,
         3,
         once,
         {{0, 0}},
         {{0, 3}},
         {kTrash, 160}},
        {"an unknown model reads as the 8-bit cameras", kUnknownModel, 0, 0, once, {{0, 0}}, {{0, 0}}, {kTrash, 160}},
    };
    for (const Case& c : cases) {
        // A new camera for each case, since the port's logs of calls, prepares and stops are
        // compared from their start.
        QvCamera camera(c.model, 40, 4, c.revision);
        camera.QueueFrame(Bytes(512, 0));
        Bytes out(4096, kUntouched);
        EXPECT_EQ(camera.ReadPair(out.data(), 0, 0, 0, 0, c.mode2), QV_ERR_NONE) << c.what;
        EXPECT_EQ(camera.fake.calls, c.calls) << c.what;
        EXPECT_EQ(camera.fake.prepares, c.prepares) << c.what;
        EXPECT_EQ(camera.fake.stops, c.stops) << c.what;
        // Fatal, because the next two checks index both requests.
        ASSERT_EQ(camera.fake.dataRequests.size(), 2u) << c.what;
        EXPECT_EQ(camera.fake.dataRequests[0].length, c.readLengths[0]) << c.what;
        EXPECT_EQ(camera.fake.dataRequests[1].length, c.readLengths[1]) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

TEST(ReadOutQV, TheCountersTakeTheFramesAddressDividedByThePlusFactorOnlyOnThe8BitCameras) {
    struct Case {
        const char* what;
        uint32_t model, revision, plus;
        int64_t address, counted;
    };
    // Plus mode is on in both QV3 cases as well, so that they show the address kept despite it;
    // only the 8-bit camera turns 0x40000 into 0x20000.
    const Case cases[] = {
        {"QV3 keeps the address", kQv3Model, kFirstHardware, 1, 0x40000, 0x40000},
        {"QV3C keeps the address", kQv3Model, kSecondHardware, 1, 0x40000, 0x40000},
        {"8-bit in plus mode halves it", kQv4Model, 0, 1, 0x40000, 0x20000},
        {"8-bit outside plus mode keeps it", kQv4Model, 0, 0, 0x40000, 0x40000},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 40, 4, c.revision);
        camera.Settings().bPlus = c.plus;
        camera.QueueFrame(Bytes(512, 0));
        Bytes out(8192, kUntouched);
        // Read undecoded, so that no plus-mode image is rebuilt and the case rests on the address
        // alone.
        ASSERT_EQ(camera.ReadPair(out.data(), 0, c.address, kUndecoded), QV_ERR_NONE) << c.what;
        // The expected words come from the same function the library provides, given the address
        // the case names. The test thus settles which address is counted, not how the words encode
        // it.
        const auto words = MemoryCounterWords(camera.cam.View(), camera.Settings(), false, c.counted, -1, -1);
        ASSERT_TRUE(words.has_value());
        ASSERT_FALSE(camera.fake.dataWrites.empty()) << c.what;
        // The last data write is compared because the first hardware writes its counters twice;
        // for the other read-outs it is the only such write.
        EXPECT_EQ(camera.fake.dataWrites.back().Words(), *words) << c.what;
    }
}

TEST(ReadOutQV, APortFailureEndsTheReadWithoutAStopAndLeavesTheCallersBuffer) {
    struct Case {
        const char* what;
        uint32_t model, revision;
        std::string failing;
    };
    // The failures are spread over the steps ahead of the stop: the leading-byte query, the
    // counter write and the data read. Between them the cases take in the three read-outs.
    const Case cases[] = {
        {"counter write, QV3", kQv3Model, kFirstHardware, "PoWriteData"},
        {"counter write, QV3C", kQv3Model, kSecondHardware, "PoWriteData"},
        {"counter write, 8-bit", kQv6Model, 0, "PoWriteData"},
        {"leading-byte query", kQv3Model, kSecondHardware, "PoGetBufferTrashSize"},
        {"data read", kQv5Model, 0, "PoReadData"},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 40, 4, c.revision);
        // The port fails calls by name, so the frame queued on the next line may not be fetched at
        // all. It is there so that a read which wrongly carried on would have data to deliver.
        camera.fake.failing.insert(c.failing);
        camera.QueueFrame(Bytes(512, 0));
        Bytes out(4096, kUntouched);
        EXPECT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_PORT) << c.what;
        EXPECT_TRUE(camera.fake.stops.empty()) << c.what;
        EXPECT_EQ(std::count(camera.fake.calls.begin(), camera.fake.calls.end(), "PoStopReading"), 0) << c.what;
        // The whole buffer is checked, not only the frame's 320 or 160 bytes, so a partly
        // delivered or cleared image would fail too.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kUntouched; })) << c.what;
        // A failed read still has to give the port back: the early return must pass through the
        // unlock.
        ExpectLockBalanced(camera.fake, c.what);
    }
}

// The image library keeps 32-bit pixels as three words: finishing them in
// the caller's XRGB32 image would run past it, so such a read is refused
// before the port is asked for anything.
// A colour QV camera's frame read as 32-bit pixels is its 24-bit image in the
// caller's 4-byte pixels, byte 0 as the caller had it, in each of the three
// read-outs: turned, flipped, filtered and coloured as the 24-bit image is.
TEST(ReadOutQV, ThirtyTwoBitImagesAreTheTwentyFourBitOnesInTheCallersPixels) {
    struct Case {
        const char* what;
        uint32_t model, revision;
    };
    const Case cases[] = {
        {"QV3", kQv3Model, kFirstHardware}, {"QV3C", kQv3Model, kSecondHardware}, {"8-bit", kQv6Model, 0}};
    constexpr uint32_t W = 40, R = 8;
    for (const Case& c : cases)
        for (const bool finished : {false, true}) {
            // For the 8-bit case the packing chosen on the next line has no effect, as its frame
            // is taken from PatternBytes.
            const bool tenBit = c.model == kQv3Model;
            const QvPacking packing = c.revision == kFirstHardware ? QvPacking::Qv3 : QvPacking::Qv3C;
            const Bytes frame = tenBit ? PackQvGroups(PatternSamples(W * R), packing) : PatternBytes(W * R);
            // The helper calls the lambda for the formats and orientations it compares. Each call
            // builds its own camera and queues the same frame, so no state of one read reaches the
            // next and any difference comes from the format.
            qvtest::ExpectXrgbReadsAreTheBgrReads(
                std::string(c.what) + (finished ? ", filtered and coloured" : ""), size_t{W} * R,
                [&](uint32_t format, uint32_t depth, const qvtest::XrgbOrientation& o, uint8_t* out) {
                    QvCamera camera(c.model, W, R, c.revision);
                    camera.cam.m_Id.m_bColor = 1;
                    _CAMERA_SETTINGS& s = camera.Settings();
                    // Replaces the depth the constructor chose with the one the helper asks for,
                    // since these reads deliver 24-bit or 32-bit pixels instead of MONO8 or
                    // MONO16.
                    qvtest::SetNeutralColour(s, depth);
                    s.nImgFormat = format;
                    s.nRotAngle = o.rotation;
                    s.nFlip = o.flip;
                    // The second pass moves the filters and the colour settings off neutral, so
                    // that the two formats must also agree after processing, not only on the plain
                    // raster.
                    if (finished) {
                        s.nDynamicNr = 3;
                        s.nGaussFlt = 2;
                        s.nSharpen = 3;
                        s.nBrightness = 40;
                        s.nContrast = 14;
                        s.nSaturation = 12;
                    }
                    camera.QueueFrame(frame);
                    return camera.ReadPair(out, 0);
                });
        }
}

TEST(ReadOutQV, TheFirstHardwareIsNotReadOnTheRawFilePlayer) {
    QvCamera camera(kQv3Model, 40, 4, kFirstHardware);
    camera.Player();
    Bytes out(4096, kUntouched);
    EXPECT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NOT_SUPPORTED);
    // The undecoded read is refused as well: the limit lies in the transfer, not in the unpacking.
    EXPECT_EQ(camera.ReadPair(out.data(), 0, 0, kUndecoded), QV_ERR_NOT_SUPPORTED);
    // An empty log means that not even the lock was taken.
    EXPECT_TRUE(camera.fake.calls.empty());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kUntouched; }));
}

TEST(ReadOutQV, ThePlayerReadsOneAlignedImage) {
    struct Case {
        const char* what;
        uint32_t model, revision, memConfig, plus;
        int32_t mode1, mode2;
        int64_t address;
        uint32_t size, addressLow;
    };
    // 40 x 4: packed 512 bytes; 8-bit 160 bytes (80 rows in plus mode: 40 x 2).
    const Case cases[] = {
        {"QV3C", kQv3Model, kSecondHardware, 0, 0, 1, 2, 0x5000, 512, 0x5000},
        {"QV3C, memory configuration", kQv3Model, kSecondHardware, 1, 0, 0, 1, 0x5000, 4096, 0x5000},
        {"8-bit", kQv5Model, 0, 0, 0, 2, 0, 0x5000, 512, 0x5000},
        {"8-bit, memory configuration, plus mode", kQv5Model, 0, 1, 1, 0, 0, 0x5000, 4096, 0x2800},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 40, 4, c.revision);
        camera.Player();
        camera.cam.m_Id.m_nMemConfig = c.memConfig;
        // Plus mode halves both the rows and the address: 40 x 2 = 80 bytes are still rounded up
        // to one block of 4096, and 0x5000 becomes 0x2800.
        camera.Settings().bPlus = c.plus;
        camera.fake.QueueImage({.bytes = Bytes(c.size, 0)});
        Bytes out(8192, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0, c.address, kUndecoded, c.mode1, c.mode2), QV_ERR_NONE) << c.what;
        // Exactly one read: the player has no leading bytes to fetch first, and the next line
        // takes a reference into this list.
        ASSERT_EQ(camera.fake.reads.size(), 1u) << c.what;
        const FakePort::ImageRead& r = camera.fake.reads[0];
        EXPECT_EQ(r.size, c.size) << c.what;
        EXPECT_EQ(r.addressLow, c.addressLow) << c.what;
        EXPECT_EQ(r.third, 0u) << c.what;
        // The two mode arguments reach the port as their sum, for example 1 + 2 = 3 in the first
        // case.
        EXPECT_EQ(r.mode, c.mode1 + c.mode2) << c.what;
        EXPECT_EQ(r.timeout, 0u) << c.what;
        // The single image call replaces the old protocol's prepare and stop, so neither may
        // appear here.
        EXPECT_TRUE(camera.fake.stops.empty() && camera.fake.prepares.empty()) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

TEST(ReadOutQV, UndecodedReadsDeliverTheTransferredBytes) {
    struct Case {
        const char* what;
        uint32_t model, revision;
        size_t bytes;
        bool counted;  // added to the transfer statistics
    };
    const Case cases[] = {
        {"QV3: the rounded packed size", kQv3Model, kFirstHardware, 512, false},
        {"QV3C", kQv3Model, kSecondHardware, 512, true},
        {"8-bit", kQv6Model, 0, 160, true},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 40, 4, c.revision);
        // For the QV3 the pattern fills all 512 bytes, although only 200 of them are packed
        // samples: an undecoded read delivers the rounding too.
        const Bytes frame = PatternBytes(c.bytes);
        camera.QueueFrame(frame);
        Bytes out(4096, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0, 0, kUndecoded), QV_ERR_NONE) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.bytes)), frame) << c.what;
        // The byte just past the transfer must be as the caller left it, which fixes the copied
        // length from above.
        EXPECT_EQ(out[c.bytes], kUntouched) << c.what;
        EXPECT_EQ(camera.cam.m_Stats.nBytes, c.counted ? c.bytes : 0u) << c.what;
        // An undecoded read skips the decoding but not the end of the protocol.
        EXPECT_EQ(camera.fake.stops.size(), 1u) << c.what;
    }
}

// ---- The 10-bit frames.

TEST(ReadOutQV, TheFirstHardwaresImageIsRowsOneToRWithItsLast20ColumnsBlank) {
    for (const bool colour : {false, true}) {
        const uint32_t W = 40, R = 4;
        QvCamera camera(kQv3Model, W, R, kFirstHardware);
        camera.cam.m_Id.m_bColor = colour ? 1 : 0;
        const Samples raster = PatternSamples(W * R);
        camera.QueueFrame(PackQvGroups(raster, QvPacking::Qv3));
        Bytes out(2 * W * R, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE);
        Samples expected;
        const uint32_t added = colour ? R - 2 : R - 1;  // the last row of the same colour phase
        // Row 0 of the raster does not appear. Grey output is rows 1, 2, 3, 3; colour output is
        // rows 1, 2, 3, 2, because a fourth row has to continue the alternation of the mosaic's
        // two row phases. With W = 40, columns 0 to 19 carry samples and 20 to 39 are zero.
        for (uint32_t row : {1u, 2u, 3u, added})
            for (uint32_t x = 0; x < W; ++x) expected.push_back(x < W - 20 ? raster[row * W + x] : 0);
        EXPECT_EQ(AsSamples(out, W * R), expected) << (colour ? "colour" : "grey");
    }
}

// Gain levels 1 to 4 are digital gains of about 1.41, 2, 2.83 and 4 on the
// first hardware's samples, limited to 1023; other levels leave them.
TEST(ReadOutQV, TheFirstHardwaresGainLevelIsADigitalGain) {
    struct Case {
        uint32_t level;
        uint16_t sample, expected;
    };
    // Level 2 gives 300 * 2 = 600. Level 4 would give 1200 and is held at 1023. Level 5 lies past
    // the table of gains and behaves as level 0.
    const Case cases[] = {{0, 300, 300}, {1, 300, 424}, {2, 300, 600}, {3, 300, 848}, {4, 300, 1023}, {5, 300, 300}};
    for (const Case& c : cases) {
        const uint32_t W = 40, R = 4;
        QvCamera camera(kQv3Model, W, R, kFirstHardware);
        camera.Settings().nGain = c.level;
        camera.QueueFrame(PackQvGroups(Samples(W * R, c.sample), QvPacking::Qv3));
        Bytes out(2 * W * R, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.level;
        const Samples got = AsSamples(out, W * R);
        EXPECT_EQ(got[0], c.expected) << "level " << c.level;
        // Column W - 21 = 19 is the last one ahead of the 20 blank columns, so the gain is checked
        // at both ends of the part that holds samples.
        EXPECT_EQ(got[W - 21], c.expected) << "level " << c.level;
    }
}

// The frame's rows 1 to R - 1 take the plane's rows from the region's first
// on; the plane differs from sample to sample so that a shift shows.
TEST(ReadOutQV, TheFirstHardwareCorrectsRowsOneOnAgainstThePlanesRegionRows) {
    const uint32_t W = 40, R = 4, maxH = 8, roiY = 2;
    QvCamera camera(kQv3Model, W, R, kFirstHardware);
    // The plane covers a sensor of 8 rows while the frame reads 4 of them from row 2 on; with
    // equal heights an ignored region offset could not be seen.
    camera.File().nMaxHeight = maxH;
    camera.File().nMaxPixels = W * maxH;
    camera.Settings().nRoiY = roiY;
    camera.Settings().bNoiseRed = 1;
    auto& plane = camera.cam.m_Cal.m_apBkgBuf[0];
    ASSERT_TRUE(plane.Allocate(W * maxH));
    // 50 does not divide the row length of 40, so neighbouring plane rows differ, and values up to
    // 49 stay well below the sample value of 600.
    for (size_t i = 0; i < plane.Count(); ++i) plane.Data()[i] = static_cast<uint16_t>(i % 50);
    const Samples raster(W * R, 600);
    camera.QueueFrame(PackQvGroups(raster, QvPacking::Qv3));
    Bytes out(2 * W * R, kUntouched);
    ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE);
    const Samples got = AsSamples(out, W * R);
    // The added last row and the 20 blank columns are left out; only the samples that came from
    // frame rows 1 to 3 are compared.
    for (uint32_t k = 0; k < R - 1; ++k)
        for (uint32_t x = 0; x < W - 20; ++x) {
            // Output row 0 is frame row 1 but takes plane row 2, the region's first. At k = 0, x =
            // 0 the plane holds 80 % 50 = 30, and the sample becomes (600 - 30) * 1024 / 994 = 587
            // in whole numbers.
            const uint32_t b = (W * roiY + k * W + x) % 50;
            EXPECT_EQ(got[k * W + x], (600 - b) * 1024 / (1024 - b)) << "row " << k << " column " << x;
        }
    // The pointer recorded for the last frame already includes the region offset of 2 * 40 = 80
    // samples, so it is not the start of the plane.
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, plane.Data() + W * roiY);
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveGainBuf, nullptr);
}

TEST(ReadOutQV, ThePairIndexMinusOneReadsNoCalibration) {
    const uint32_t W = 40, R = 4;
    QvCamera camera(kQv3Model, W, R, kSecondHardware);
    camera.Settings().bNoiseRed = 1;
    // Noise reduction is on and slot 0 is filled, so a correction with it would turn 600 into 100
    // * 1024 / 524 = 195. Getting the raster back shows that the index -1 held it off.
    ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apBkgBuf, 0, W * R, 500));
    const Samples raster(W * R, 600);
    camera.QueueFrame(PackQvGroups(raster, QvPacking::Qv3C));
    Bytes out(2 * W * R, kUntouched);
    ASSERT_EQ(camera.ReadPair(out.data(), -1), QV_ERR_NONE);
    EXPECT_EQ(AsSamples(out, W * R), raster);
}

// Firmware 18 scrambles the packed bytes; the frame is N = the sensor's pixel
// count, so the packed data lie in place at the end of the samples' room (the
// last group starts right on its own samples), or past the samples when the
// rounding leaves them too close.
TEST(ReadOutQV, TheSecondHardwareDescramblesAndUnpacksInPlace) {
    struct Case {
        const char* what;
        uint32_t W, R, firmware;
    };
    // 120 x 51 is 153 groups or 7650 bytes, rounded up to 7680. In 12240 bytes of sample room they
    // start at 4560, so the last group lies at 4560 + 152 * 50 = 12160, which is also where its
    // samples go (152 * 80). Unpacking forward therefore does not overwrite a group before it is
    // read.
    const Case cases[] = {
        {"153 groups in place, 30 bytes of rounding", 120, 51, 17},
        {"scrambled by firmware 18", 120, 51, 18},
        {"1000 groups: the rounding leaves too little room in place", 200, 200, 18},
    };
    for (const Case& c : cases) {
        QvCamera camera(kQv3Model, c.W, c.R, kSecondHardware);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        const Samples raster = qvtest::RandomSamples(size_t{c.W} * c.R, 10, c.W);
        Bytes packed = PackQvGroups(raster, QvPacking::Qv3C);
        // The unscrambler is used here to scramble: applied a second time by the read-out, it has
        // to give the packed bytes back. This must follow the packing, since it works on packed
        // bytes and not on samples.
        if (c.firmware == 18) UnscrambleData(packed.data(), static_cast<uint32_t>(packed.size()), 0);
        camera.QueueFrame(packed);
        // Exactly the samples' room. In the third case that is 80000 bytes with 50176 packed ones,
        // which would start at 29824 and put the last group at 79774, ahead of its samples at
        // 79920. Earlier groups would overwrite it, so the packed data need another place.
        Bytes out(2 * raster.size(), kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.what;
        EXPECT_EQ(AsSamples(out, raster.size()), raster) << c.what;
    }
}

TEST(ReadOutQV, APackedFrameThatFitsNowhereIsRefusedBeforeThePort) {
    QvCamera camera(kQv3Model, 200, 200, kSecondHardware);
    // Laid past the samples, the packed data would need 80000 + 50176 = 130176 bytes, more than
    // these buffers have, and the rounding already rules out unpacking in place.
    for (auto& buffer : camera.cam.m_Cal.m_apWorkBuf) ASSERT_TRUE(buffer.Allocate(100000));
    Bytes out(80000, kUntouched);
    EXPECT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_FAILED);
    // The room is checked ahead of the lock, so a refused read leaves no transfer to stop.
    EXPECT_TRUE(camera.fake.calls.empty());
}

TEST(ReadOutQV, TheSecondHardwareTakesTheSlotsOfItsTiming) {
    const uint32_t W = 40, R = 4;
    QvCamera camera(kQv3Model, W, R, kSecondHardware);
    _CAMERA_SETTINGS& s = camera.Settings();
    s.bNoiseRed = 1;
    s.bNoiseSens = 1;
    s.nGain = 2;
    s.nExposureSteps = 300;  // the read-out takes no steps: no clocks per row
    s.nPeriodSteps = 200;
    auto& cal = camera.cam.m_Cal;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        // Each background slot holds a value of its own, ten times its number, so the corrected
        // sample tells which slot was used. Gain planes of 1024 stand for a factor of 1.0.
        ASSERT_TRUE(camera.FillBank(cal.m_apBkgBuf, slot, W * R, static_cast<uint16_t>(10 * slot)));
        ASSERT_TRUE(camera.FillBank(cal.m_apPscBuf, slot, W * R, 1024));
    }
    // Comes after the loop, which filled this slot with 1024. Only slot 6 now doubles the samples,
    // so any other gain slot would leave half the expected value.
    ASSERT_TRUE(camera.FillBank(cal.m_apPscBuf, 6, W * R, 2048));
    const Samples raster(W * R, 300);
    camera.QueueFrame(PackQvGroups(raster, QvPacking::Qv3C));
    Bytes out(2 * W * R, kUntouched);
    ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE);
    // E >= P, mode1 0: background 2g + 1 = 5 (50), gain g + 4 = 6 (2.0).
    EXPECT_EQ(AsSamples(out, W * R), Samples(W * R, (300 - 50) * 1024 / (1024 - 50) * 2));
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, cal.m_apBkgBuf[5].Data());
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveGainBuf, cal.m_apPscBuf[6].Data());
}

// ---- The 8-bit frames.

TEST(ReadOutQV, ModelQuirksShapeTheFrameBeforeConversion) {
    struct Case {
        const char* what;
        uint32_t model, firmware, interface, serial;
        uint16_t rowOrder;
        Bytes frame;     // W 4, R 4
        Bytes expected;  // the MONO8 image
    };
    // Each byte equals its own position, so an expected image can be read as the list of frame
    // positions its pixels were taken from.
    const Bytes ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Rows right by one turns 8 9 10 11 into 11 8 9 10; rows left by one turns 4 5 6 7 into 5 6 7
    // 4. On the QV5 the image starts one row in, at byte 4, and a frame that lies right by two
    // moves that start back to byte 2. The cases on either side of a firmware limit or serial
    // number fix where a quirk begins.
    const Case cases[] = {
        {"QV4 above firmware 12: row pairs from alternating bytes",
         kQv4Model,
         13,
         kInterfaceUsb,
         0,
         0,
         ramp,
         {0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15}},
        {"QV4 up to firmware 12 keeps its rows", kQv4Model, 12, kInterfaceUsb, 0, 0, ramp, ramp},
        {"QV4 on Ethernet: rows 0 and 1 are rows 2 and 3",
         kQv4Model,
         12,
         kInterfaceEthernet,
         0,
         0,
         ramp,
         {8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"QV4 on Ethernet, row order 1: rows right by one, then the copy",
         kQv4Model,
         12,
         kInterfaceEthernet,
         0,
         1,
         ramp,
         {11, 8, 9, 10, 15, 12, 13, 14, 11, 8, 9, 10, 15, 12, 13, 14}},
        {"QV4 on Ethernet, a listed camera",
         kQv4Model,
         12,
         kInterfaceEthernet,
         2405060164u,
         0,
         ramp,
         {11, 8, 9, 10, 15, 12, 13, 14, 11, 8, 9, 10, 15, 12, 13, 14}},
        {"QV5: the first row is none; the image ends with a copy of it",
         kQv5Model,
         50,
         kInterfaceUsb,
         0,
         0,
         ramp,
         {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3}},
        {"QV5 on Ethernet up to firmware 41: the frame right by two",
         kQv5Model,
         41,
         kInterfaceEthernet,
         0,
         0,
         ramp,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}},
        {"QV5 on Ethernet above 41, the listed camera: rows left by one",
         kQv5Model,
         42,
         kInterfaceEthernet,
         1303060044u,
         0,
         ramp,
         {5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0}},
        {"QV5 on Ethernet above 41, another camera",
         kQv5Model,
         42,
         kInterfaceEthernet,
         1303060045u,
         0,
         ramp,
         {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3}},
        {"QV7 on Ethernet keeps its frame", kQv7Model, 50, kInterfaceEthernet, 1303060044u, 1, ramp, ramp},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 4, 4);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        camera.cam.m_Id.m_nInterface = c.interface;
        camera.cam.m_Id.m_nSerialNo = c.serial;
        camera.File().wReadOutOption = c.rowOrder;
        // Resolved again only after the firmware, interface, serial number and row order are all
        // in place, as the constructor resolved the camera without them.
        camera.Resolve();
        camera.QueueFrame(c.frame);
        Bytes out(16, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(ReadOutQV, TheQV6ReordersItsBlocksByFirmware) {
    struct Case {
        uint32_t firmware;
        Bytes row;
    };
    // Builds a row from blocks of 8 equal bytes, 0xB0 + k for block k and zeros for a negative
    // entry, so a misplaced block can be named from its value.
    const auto blocks = [](std::initializer_list<int> order) {
        Bytes b;
        for (int k : order) b.insert(b.end(), 8, k < 0 ? uint8_t{0} : static_cast<uint8_t>(0xB0 + k));
        return b;
    };
    // From firmware 43 the two middle blocks change places and nothing is lost. At 42 block 1 is
    // dropped, block 3 moves up and the last 8 bytes are zero.
    const Case cases[] = {{43, blocks({0, 2, 1, 3})}, {42, blocks({0, 2, 3, -1})}};
    for (const Case& c : cases) {
        QvCamera camera(kQv6Model, 32, 2);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        Bytes frame = blocks({0, 1, 2, 3});
        frame.insert(frame.end(), frame.begin(), frame.end());
        camera.QueueFrame(frame);
        Bytes out(64, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.firmware;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), c.row) << c.firmware;
        // The second row must match the first: the reordering starts afresh in each row and
        // carries nothing over.
        EXPECT_EQ(Bytes(out.begin() + 32, out.end()), c.row) << c.firmware;
    }
}

TEST(ReadOutQV, MidGreyIsDitheredWithTheCamerasGeneratorWithoutOnCameraFlash) {
    struct Feed {
        uint32_t next = 0;
    } feed;
    // Captures nothing, so it can be handed over as a plain function; the counter travels through
    // the pointer argument. It draws 0, 1, 2 and so on, which makes the dither predictable.
    const auto draw = [](void* f) { return static_cast<Feed*>(f)->next++; };
    struct Case {
        uint32_t model, hasFlash;
        Bytes expected;
    };
    // Seven mid-grey pixels and one that is not. With draws 0 to 6 the result fits 128 less the
    // draw modulo 6: 128 down to 123, then 128 again for draw 6. The 7 stays as it is.
    const Bytes frame = {128, 128, 128, 128, 128, 128, 128, 7};
    const Case cases[] = {
        {kQv4Model, 0, {128, 127, 126, 125, 124, 123, 128, 7}},
        {kQv4Model, 1, frame},
        {kQv6Model, 0, frame},  // the QV6 is never dithered
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, 8, 1);
        camera.cam.m_Id.m_bHasFlash = c.hasFlash;
        // The counter is shared by the cases, so it has to start at 0 again or the expected values
        // would depend on the case before.
        feed.next = 0;
        camera.cam.m_Imaging.m_Dither.Inject(draw, &feed);
        camera.QueueFrame(frame);
        Bytes out(8, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.model;
        EXPECT_EQ(out, c.expected) << c.model << " flash " << c.hasFlash;
    }
}

TEST(ReadOutQV, TheTimeCodeGoesToTheFrameHeaderOnlyFromAFrameThatHoldsIt) {
    struct Case {
        const char* what;
        uint32_t model, firmware, W, R;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        std::vector<uint32_t> ones;
        bool written;  // the header's first 100 bytes are the time code's
    };
    // The flags come out lowest bit first: 0x01 at the odd offset sets entry 0, while the even
    // offset fills entries from 50 on, so 0x02 sets 51 and 0x80 sets 57. Where the frame ends
    // before the time code's place (1000 bytes against 1280, 480 against 512), the header is still
    // written, with zeros.
    const Case cases[] = {
        {"standard place", kQv5Model, 50, 40, 4, {{17, 0x01}, {16, 0x80}}, {0, 57}, true},
        {"QV6 before firmware 52", kQv6Model, 51, 40, 4, {{1, 0x01}, {0, 0x02}}, {0, 51}, true},
        {"QV6 from firmware 52", kQv6Model, 52, 40, 40, {{1281, 0x01}, {1280, 0x02}}, {0, 51}, true},
        {"QV6 from firmware 52, a frame of 1000 bytes", kQv6Model, 52, 40, 25, {}, {}, true},
        {"QV4 above firmware 12, before the rows are rebuilt",
         kQv4Model,
         13,
         40,
         20,
         {{1, 0x01}, {512, 0x01}},
         {0, 50},
         true},
        {"QV4 above firmware 12, a frame of 480 bytes", kQv4Model, 13, 40, 12, {}, {}, true},
        {"QV4 up to firmware 12 has none", kQv4Model, 12, 40, 20, {{17, 0x01}}, {}, false},
    };
    for (const Case& c : cases) {
        QvCamera camera(c.model, c.W, c.R);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        camera.cam.m_Id.m_bIrigInput = 1;
        // Added to the flags already set. The time code is asked for by both the camera's input
        // and this setting, so the last case's untouched header is due to its firmware.
        camera.Settings().nFlags2 |= kFlags2IrigOn;
        Bytes frame(size_t{c.W} * c.R, 0);
        for (auto [at, v] : c.bytes) frame[at] = v;
        camera.QueueFrame(frame);
        // 0x77 is neither 0 nor 1, so an entry the read-out skipped fails the check below, and a
        // header that should be left alone can be recognised.
        std::memset(camera.cam.m_LastFrame.m_abFrameHeader, 0x77, 100);
        Bytes out(frame.size(), kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << c.what;
        const uint8_t* header = camera.cam.m_LastFrame.m_abFrameHeader;
        if (!c.written) {
            EXPECT_TRUE(std::all_of(header, header + 100, [](uint8_t b) { return b == 0x77; })) << c.what;
            continue;
        }
        std::vector<uint32_t> ones;
        for (uint32_t i = 0; i < 100; ++i) {
            EXPECT_LE(header[i], 1) << c.what << " bit " << i;
            if (header[i] == 1) ones.push_back(i);
        }
        EXPECT_EQ(ones, c.ones) << c.what;
    }
}

// The player's port delivers part of the frame: the rest reads as zeros, never
// as the bytes an earlier frame left in the work buffer.
TEST(ReadOutQV, AShortTransferLeavesZerosPastWhatArrived) {
    for (const uint32_t reported : {0u, 100u}) {
        QvCamera camera(kQv5Model, 40, 50);
        camera.Player();
        // The port delivers 100 bytes but reports 0 in the first round. The image must be the same
        // for both reports, so what arrived counts even when the reported length does not say so.
        camera.fake.QueueImage({.bytes = Bytes(100, 9), .reportedBytes = reported});
        Bytes out(2000, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE) << reported;
        // The first row is none (the QV5): the image starts at byte 40.
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 60, [](uint8_t b) { return b == 9; })) << reported;
        // Of the 100 bytes that arrived, 40 belong to the dropped first row, which leaves 60 in
        // the image. The last 40 bytes are the row added at the end and are not checked here.
        EXPECT_TRUE(std::all_of(out.begin() + 60, out.end() - 40, [](uint8_t b) { return b == 0; })) << reported;
    }
    // A 10-bit frame of the second hardware likewise unpacks zeros.
    QvCamera camera(kQv3Model, 40, 4, kSecondHardware);
    camera.Player();
    // 50 bytes of 0xFF are exactly one packed group, hence 40 samples of 1023. The other three
    // groups have to unpack as zeros; the 0xAB bytes left in the work buffer would give other
    // values.
    camera.fake.QueueImage({.bytes = Bytes(50, 0xFF), .reportedBytes = 0});
    Bytes out(2 * 160, kUntouched);
    ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE);
    const Samples got = AsSamples(out, 160);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 40, [](uint16_t v) { return v == 1023; }));
    EXPECT_TRUE(std::all_of(got.begin() + 40, got.end(), [](uint16_t v) { return v == 0; }));
}

TEST(ReadOutQV, EightBitSlotsBeyondTheirBanksLeaveTheFrameUncorrected) {
    struct Case {
        const char* what;
        uint32_t model, gain, pixGain;
        int32_t pair;
        uint32_t slot;  // the slot the rule names
        bool inBank;
    };
    // Only the first case names a slot inside the first bank. The others lie past it and must lead
    // to no correction at all, not to a plane from the neighbouring bank.
    const Case cases[] = {
        {"QV4 g 1, second image: slot 17", kQv4Model, 1, 0, 1, 17, true},
        {"QV4 g 49: slot 149", kQv4Model, 49, 0, 0, 149, false},
        {"QV5 g 56, pixel gain 2: slot 113 + 32 = 145", kQv5Model, 56, 2, 0, 145, false},
        {"QV6 g 64: slot 129", kQv6Model, 64, 0, 1, 129, false},
    };
    for (const Case& c : cases) {
        const uint32_t W = 8, R = 4;
        QvCamera camera(c.model, W, R);
        _CAMERA_SETTINGS& s = camera.Settings();
        s.bNoiseRed = 1;
        s.nGain = c.gain;
        s.nPixGain = c.pixGain;
        s.nExposureSteps = 300;
        s.nPeriodSteps = 200;
        camera.cam.m_Id.m_bHasFlash = 0;
        auto& cal = camera.cam.m_Cal;
        // Beyond the first bank lies the second: a slot read past the first would find this one.
        if (c.inBank)
            ASSERT_TRUE(camera.FillBank(cal.m_apBkgBuf, c.slot, W * (R + 1), 50));
        else
            ASSERT_TRUE(camera.FillBank(cal.m_apBkgBuf2, c.slot - kCalSlots, W * (R + 1), 50));
        camera.QueueFrame(Bytes(W * R, 100));
        Bytes out(W * R, kUntouched);
        ASSERT_EQ(camera.ReadPair(out.data(), c.pair), QV_ERR_NONE) << c.what;
        // With the plane applied, 100 becomes (100 - 50) * 256 / (256 - 50) = 62; without it the
        // frame stays at 100. A plane wrongly taken from the second bank would also give 62 and so
        // fail the case.
        const uint8_t expected = c.inBank ? 50 * 256 / 206 : 100;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint8_t b) { return b == expected; })) << c.what;
        // The record of the last frame has to agree with the image: a background pointer when a
        // plane was used, null when the slot was out of range.
        EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf == nullptr, !c.inBank) << c.what;
    }
}

// In plus mode the QV5 rebuilds its image from row 1 with a row added after
// it; the rebuilt image is moved to the buffer's start, so that the
// calibration corrects the rows the conversion delivers.
TEST(ReadOutQV, TheQV5sRebuiltPlusImageIsCalibratedAndConvertedFromTheSameRows) {
    const uint32_t W = 8, R = 4;  // 2R rows delivered
    QvCamera camera(kQv5Model, W, 2 * R);
    _CAMERA_SETTINGS& s = camera.Settings();
    s.bPlus = 1;
    s.nFlags1 |= kFlags1DoubleExposure;  // the added row copies the last
    s.bNoiseRed = 1;
    s.nPeriodSteps = 100;  // the period outlasts the exposure: slot 0
    auto& plane = camera.cam.m_Cal.m_apBkgBuf[0];
    ASSERT_TRUE(plane.Allocate(W * 2 * R));
    // Row y holds 10 * y, so calibrating from a row other than the one converted changes the
    // subtracted value by at least 10 and shows in the result.
    for (uint32_t i = 0; i < W * 2 * R; ++i) plane.Data()[i] = static_cast<uint16_t>(10 * (i / W));  // by row
    Bytes frame(W * R, 200);
    // Values from 150 to 186 stay above the largest background of 70, and they vary along the row
    // so that a sideways shift shows as well.
    for (uint32_t i = W; i < W * R; ++i) frame[i] = static_cast<uint8_t>(150 + i % 37);
    // Zeros in the first row would stand out against values of 150 and more if that row found its
    // way into the rebuild.
    std::fill_n(frame.begin(), W, 0);  // the first row is none
    camera.QueueFrame(frame);
    Bytes out(W * 2 * R, kUntouched);
    ASSERT_EQ(camera.ReadPair(out.data(), 0), QV_ERR_NONE);

    // The rebuild of rows 1 to R - 1 and a copy of the last, done apart.
    Bytes image(frame.begin() + W, frame.end());
    // Gives rows 1, 2, 3, 3 of the frame. The resize that follows then makes room for all 8 rows,
    // because the rebuild works in this same buffer.
    image.insert(image.end(), frame.end() - W, frame.end());
    image.resize(W * 2 * R);
    Bytes scratch1(W * 2 * R), scratch2(W * 2 * R);
    // The same library function makes the reference image, so the test does not judge the rebuild
    // itself, only that the camera feeds it the right rows and calibrates what it delivers.
    BuildPlusImage(camera.cam.m_Imaging.m_hImg, image.data(), scratch1.data(), scratch2.data(), W, 2 * R, 8, false,
                   false);
    for (uint32_t y = 0; y < 2 * R; ++y) {
        const uint32_t b = 10 * y;
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t v = image[y * W + x];
            // The comparison comes first because the values are unsigned and v - b would wrap. As
            // an example, v = 150 in row 2 with b = 20 gives 130 * 256 / 236 = 141.
            EXPECT_EQ(out[y * W + x], v <= b ? 0 : (v - b) * 256 / (256 - b)) << "row " << y << " column " << x;
        }
    }
}

}  // namespace
