// A root folder of generated recordings and a raw-file player on it, for the
// player's white-box tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ports/raw/raw_port.h"
#include "tests/support/recordings/recording_generator.h"
#include "tests/support/temp_dir.h"

namespace qvtest {

class RawPlayerTest : public testing::Test {
protected:
    void SetUp() override { SetRoot(Root()); }

    // The root folder, ending in '/'.
    std::string Root() const { return dir_.Path(""); }
    std::string Folder(const std::string& name) const { return dir_.Path(name); }
    static void SetRoot(const std::string& folder) {
        _QV_LINKINIT link{};
        ASSERT_LT(folder.size(), sizeof link.szFolder);
        strcpy(link.szFolder, folder.c_str());
        CRawPort::LinkInit(link);
    }

    void Write(const std::string& name, const RecordingSpec& spec) {
        std::string error;
        ASSERT_TRUE(WriteRecording(Folder(name), spec, &error)) << error;
    }

    // The record of a recording as the driver opens it: found by its name
    // (which fills in the stored camera and the format version), or the name
    // alone when it is not found.
    static _QV_ENUMITEMEX Item(const std::string& name, bool second = false) {
        _QV_ENUMITEMEX item{};
        strncpy(item.szName, name.c_str(), sizeof item.szName - 1);
        uint32_t count = 1;
        CRawPort finder;
        finder.Enumerate(&item, &count, CRawPort::kSingleRecording);
        if (count != 1) {
            item = _QV_ENUMITEMEX{};
            strncpy(item.szName, name.c_str(), sizeof item.szName - 1);
        }
        item.bRawOpenFlag = second ? 1 : 0;
        return item;
    }

    // The player opened on the recording; null (with a failure) when it does not open.
    static std::unique_ptr<CRawPort> Open(const std::string& name, bool second = false) {
        auto port = std::make_unique<CRawPort>();
        _QV_ENUMITEMEX item = Item(name, second);
        const bool opened = port->Open(&item);
        EXPECT_TRUE(opened) << name << ": error " << port->ErrorCode();
        if (!opened) return nullptr;
        return port;
    }

    // What the player's open of a recording fails with (0 when it opens).
    static uint32_t OpenError(const std::string& name) {
        CRawPort port;
        _QV_ENUMITEMEX item = Item(name);
        if (port.Open(&item)) {
            port.Close();
            return 0;
        }
        return port.ErrorCode();
    }

    struct Read {
        int result;
        uint32_t count;
        std::vector<uint8_t> bytes;
    };
    static Read ReadFrame(CRawPort& port, uint64_t address, uint32_t index, uint32_t length, uint32_t pixels = 0) {
        Read read{0, pixels, std::vector<uint8_t>(length, 0xEE)};
        read.result = port.ReadImage(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), index,
                                     read.bytes.data(), length, 0, 0, &read.count);
        return read;
    }

    TempDir dir_;
};

}  // namespace qvtest
