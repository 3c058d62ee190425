// The CamCfg file to and from the flash of a camera object: the oldest
// families' record directory on the fake port's flash of 512-byte blocks,
// where the calibration record keeps the chain's rule, and the PCI-X board's
// image on the stub plug-in's flash in memory; the progress callback and the
// abort request are the camera's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::Bytes;
using qvtest::CalFileBuilder;

// The container around the single buffer takes 48 bytes, so the file comes out at exactly the size
// asked for: 1000 gives a pattern of 952. A size under 48 would wrap the subtraction.
Bytes CamCfgOfSize(size_t bytes, uint32_t seed) {
    return CalFileBuilder::CamCfg(2, 0)
        .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(bytes - 48, seed)}})
        .FileBytes();
}

// Truncates first, so a shorter file leaves no tail of a longer one; the stream closes on return,
// before the driver opens the path.
void PutFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The progress callback's calls.
struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // (current, total)
    static void Callback(void* context, uint32_t current, uint32_t total) {
        static_cast<ProgressLog*>(context)->calls.emplace_back(current, total);
    }
};

// ---------------------------------------------------------------------------
// The record directory (a QV4, code 2, with flash).

class DirectoryCamera : public testing::Test {
protected:
    // The flash flag and the serial number go in before Resolve(). The serial is the one path is
    // made from, so camera and test work on the same host file.
    DirectoryCamera() {
        c.cam.m_Id.m_bHasFlash = 1;
        c.cam.m_Id.m_nSerialNo = serial;
        c.Resolve();
    }
    uint32_t Word(uint32_t address) const { return LoadLE32(&c.fake.flash.image[address]); }
    // The assertion returns from this helper only; the calling test goes on after a failed format.
    void Format() { ASSERT_EQ(c.cam.FlashMemoryOperation(0, 0, 0, 0, 0), QV_ERR_NONE); }
    Bytes Host() const { return qvtest::ReadFileBytes(path); }

    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    const std::string path = qvtest::CamCfgPath(serial);
    qvtest::CameraObjectFixture c{2, 640, 480};
};

// The chain's first record starts at 8192 with its type, its block count and its length in bytes.
// A file of 1000 bytes gives type 1, two blocks of 512 and length 1000, with one progress call for
// each block.
TEST_F(DirectoryCamera, CopyToFlashAndBack) {
    const Bytes file = CamCfgOfSize(1000, 3);
    PutFile(path, file);
    ProgressLog progress;
    ASSERT_EQ(c.cam.CopyFileToFlash(&ProgressLog::Callback, &progress), QV_ERR_NONE);
    EXPECT_EQ(std::memcmp(c.fake.flash.image.data(), "ORVFLSH", 8), 0);
    EXPECT_EQ(Word(8192), 1u);
    EXPECT_EQ(Word(8196), 2u);
    EXPECT_EQ(Word(8200), 1000u);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(c.fake.flash.closes, 1);

    // A different host file replaces the first, so only bytes from the flash can satisfy the
    // comparison.
    PutFile(path, CamCfgOfSize(100, 1));
    progress.calls.clear();
    ASSERT_EQ(c.cam.CopyFileFromFlash(&ProgressLog::Callback, &progress), QV_ERR_NONE);
    EXPECT_EQ(Host(), file);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());
    EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}));

    // Resolve() is not run again: both directions go by the flag as it stands at the call.
    c.cam.m_Id.m_bHasFlash = 0;
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.cam.CopyFileFromFlash(nullptr, nullptr), QV_ERR_NOT_SUPPORTED);
}

// The calibration record is the chain's first: it never overwrites a record
// of another type, and changes its size only as the chain's last record.
TEST_F(DirectoryCamera, TheCalibrationRecordKeepsTheChainsRule) {
    Format();
    const Bytes userData = qvtest::Pattern(100, 7);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 5, 100, userData.data()), QV_ERR_NONE);
    ASSERT_EQ(Word(8192), 4u) << "user data first on a formatted flash";
    // 400 bytes would fit the one block the user data takes, so the refusal comes from the
    // record's type and not from its size.
    PutFile(path, CamCfgOfSize(400, 1));
    Bytes before = c.fake.flash.image;
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_FAILED);
    EXPECT_EQ(c.fake.flash.image, before) << "the user data stays";

    // The calibration record first, user data behind it.
    Format();
    ASSERT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NONE);
    ASSERT_EQ(c.cam.WriteUserDataToFlash(0, 5, 100, userData.data()), QV_ERR_NONE);
    // 8704 is 8192 + 512: the 400-byte calibration record takes one block and the user data
    // follows right behind it.
    ASSERT_EQ(Word(8704), 4u);
    PutFile(path, CamCfgOfSize(480, 2));  // the same single block
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NONE);
    PutFile(path, CamCfgOfSize(1200, 3));  // three blocks would cover the user data
    before = c.fake.flash.image;
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_FAILED);
    EXPECT_EQ(c.fake.flash.image, before);
    std::vector<uint8_t> back(100);
    uint32_t length = 100;
    ASSERT_EQ(c.cam.ReadUserDataFromFlash(0, 5, &length, back.data()), QV_ERR_NONE);
    EXPECT_EQ(back, userData);

    // Alone, the calibration record grows.
    std::fill(c.fake.flash.image.begin(), c.fake.flash.image.end(), 0);
    Format();
    PutFile(path, CamCfgOfSize(400, 4));
    ASSERT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NONE);
    PutFile(path, CamCfgOfSize(1200, 5));
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(Word(8196), 3u);
}

// 3000 bytes take six blocks, so a request left over from before the call would have several steps
// at which to end the copy.
TEST_F(DirectoryCamera, AnAbortAskedBeforeTheTransferIsForgotten) {
    PutFile(path, CamCfgOfSize(3000, 6));
    c.cam.m_Callbacks.m_bAbortOp = 1;
    EXPECT_EQ(c.cam.CopyFileToFlash(nullptr, nullptr), QV_ERR_NONE) << "each transfer starts without one";
}

// ---------------------------------------------------------------------------
// The PCI-X board (code 46) on the stub plug-in of its slot.

class PciXCamera : public testing::Test {
protected:
    // The library is loaded before the port is opened, and the model code and serial number are in
    // place before ResolveTraits(). The success values differ: LoadPortLibrary() returns 1, Open()
    // returns 0.
    void SetUp() override {
        camera_->SetPort(new CXPort());
        ASSERT_EQ(camera_->Port()->LoadPortLibrary((qvtest::StubPluginDir() + "/QvPortPCIX.so").c_str()), 1);
        _QV_ENUMITEMEX record = qvtest::StubCamera(0xD0001, serial, 46, 6);
        ASSERT_EQ(camera_->Port()->Open(&record), 0);
        camera_->m_Id.m_nModelCode = 46;
        camera_->m_Id.m_nSerialNo = serial;
        camera_->ResolveTraits();
        // Starts each test from an empty flash, whatever the plug-in still holds from the test
        // before.
        stub_.SetFlash({}, 0);
    }
    // GoogleTest calls this after a fatal failure in SetUp() too. The pointer is cleared after the
    // delete, so the camera's destructor, which runs later, does not meet a dangling one.
    void TearDown() override {
        if (camera_->Port() != nullptr) {
            delete camera_->Port();
            camera_->SetPort(nullptr);
        }
    }

    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    const std::string path = qvtest::CamCfgPath(serial);
    qvtest::StubPlugin stub_{"libQvPortPCIX.so"};
    std::unique_ptr<COrvCamera> camera_ = std::make_unique<COrvCamera>();
};

// The image is four letters, a length word and the file, and the length counts those first 8
// bytes: 70000 + 8 = 70008. It is written in whole blocks of 65536, so the second block carries
// only the last 70008 - 65536 = 4472 bytes of it.
TEST_F(PciXCamera, CopyToFlashAndBack) {
    const Bytes file = CamCfgOfSize(70000, 8);
    PutFile(path, file);
    ProgressLog progress;
    ASSERT_EQ(camera_->CopyFileToFlash(&ProgressLog::Callback, &progress), QV_ERR_NONE);
    uint32_t length = 0;
    const Bytes image = stub_.Flash(&length);
    EXPECT_EQ(length, 70008u);
    ASSERT_EQ(image.size(), 131072u) << "two whole blocks of 65536";
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), Bytes({'O', 'R', 'V', 'C'}));
    EXPECT_EQ(LoadLE32(&image[4]), 70008u);
    EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 70008), file);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(stub_.Call("PoWriteFlashMemoryBlocks").anArgs[0], 65536u);
    EXPECT_EQ(stub_.Call("PoWriteFlashMemoryBlocks").anArgs[1], 65536u);

    PutFile(path, CamCfgOfSize(100, 1));
    progress.calls.clear();
    ASSERT_EQ(camera_->CopyFileFromFlash(&ProgressLog::Callback, &progress), QV_ERR_NONE);
    EXPECT_EQ(qvtest::ReadFileBytes(path), file);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());
    // Reads go in larger units than writes: one request of 262144 bytes covers all 70008, hence
    // one step instead of two.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
    EXPECT_EQ(stub_.Call("PoReadFlashMemoryBlocks").anArgs[1], 262144u);
    EXPECT_EQ(stub_.Call("PoOpenFlashMemory").anArgs[0], 0u) << "opened to read";
}

TEST_F(PciXCamera, ACorruptImageOrAFailedBlockLeavesTheHostFile) {
    const Bytes before = CamCfgOfSize(500, 2);
    const Bytes good = CamCfgOfSize(100, 9);
    // The good file has 100 bytes, so the matching word is 108; 107 disagrees with the length the
    // flash reports, and the copy ends with the host file unchanged.
    Bytes image = qvtest::Concat({Bytes{'O', 'R', 'V', 'C'}, qvtest::LE32({107}), good});
    stub_.SetFlash(image, 108);
    PutFile(path, before);
    EXPECT_EQ(camera_->CopyFileFromFlash(nullptr, nullptr), QV_ERR_BAD_STORED_DATA) << "length word";
    EXPECT_EQ(qvtest::ReadFileBytes(path), before);

    // The same image with the matching word: from here on only the plug-in's result decides.
    image = qvtest::Concat({Bytes{'O', 'R', 'V', 'C'}, qvtest::LE32({108}), good});
    stub_.SetFlash(image, 108);
    stub_.SetResult("PoReadFlashMemoryBlocks", 1);
    EXPECT_EQ(camera_->CopyFileFromFlash(nullptr, nullptr), QV_ERR_FAILED);
    EXPECT_EQ(qvtest::ReadFileBytes(path), before);
    stub_.SetResult("PoReadFlashMemoryBlocks", 5001);  // a warning still delivers the block
    ASSERT_EQ(camera_->CopyFileFromFlash(nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(qvtest::ReadFileBytes(path), good);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());

    // The host file is a good one by now, so the upload fails through the block write alone.
    stub_.SetResult("PoWriteFlashMemoryBlocks", 1);
    EXPECT_EQ(camera_->CopyFileToFlash(nullptr, nullptr), QV_ERR_FAILED);
}

}  // namespace
