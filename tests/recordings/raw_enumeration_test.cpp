// Finding recordings below the root folder: which folders are recordings,
// their names, ids and records, and what is skipped.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/recordings/player_fixture.h"

namespace qvtest {
namespace {

constexpr uint32_t kRawIds = 0x650000;  // the raw-file player's port code 101 in bits 16-23

RecordingSpec Camera(uint32_t serial, uint32_t model = 27) {
    RecordingSpec spec;
    spec.serial = serial;
    spec.model = model;
    spec.frameSize = 64;
    spec.frameCount = 2;
    return spec;
}

class RawEnumeration : public RawPlayerTest {
protected:
    // The names listed after `existing` records, with each record.
    std::map<std::string, _QV_ENUMITEMEX> List(uint32_t capacity = 16, uint32_t existing = 0,
                                               _QV_ENUMITEMEX* given = nullptr) {
        std::vector<_QV_ENUMITEMEX> items(capacity);
        for (uint32_t i = 0; i < existing; ++i) items[i] = given[i];
        uint32_t count = capacity;
        CRawPort port;
        port.Enumerate(items.data(), &count, existing);
        count_ = count;
        std::map<std::string, _QV_ENUMITEMEX> listed;
        for (uint32_t i = existing; i < count; ++i) {
            EXPECT_EQ(items[i].nCameraId, kRawIds + i) << "the id is the record's place in the list";
            listed[items[i].szName] = items[i];
        }
        return listed;
    }
    uint32_t count_ = 0;
};

// Only folders that hold a valid rawfile.xml are recordings; the others are
// searched, and a recording's own subfolders are not.
TEST_F(RawEnumeration, NestedFoldersBecomeRecordingsByTheirPathBelowTheRoot) {
    Write("alpha", Camera(1));
    Write("group/beta", Camera(2, 28));
    Write("group/beta/inner", Camera(3));
    Write("group/deeper/gamma", Camera(4));
    std::filesystem::create_directories(Folder("empty/also_empty"));
    RecordingSpec unsigned_ = Camera(5);
    unsigned_.signature = "Another File";
    Write("unsigned", unsigned_);
    Write("unsigned/delta", Camera(6));
    Write("noimage", Camera(7));
    std::filesystem::remove(Folder("noimage/rec.raw"));

    const auto listed = List();
    std::set<std::string> names;
    for (const auto& [name, item] : listed) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"alpha", "group/beta", "group/deeper/gamma", "unsigned/delta"}));
    ASSERT_EQ(listed.count("group/beta"), 1u);
    const _QV_ENUMITEMEX& beta = listed.at("group/beta");
    EXPECT_EQ(beta.nSerialNo, 2u) << "the stored camera item";
    EXPECT_EQ(beta.nModelCode, 28u);
    EXPECT_EQ(beta.nInterface, 4u) << "raw-file player";
    EXPECT_EQ(beta.nMemConfig, 7u) << "raw format version of \"1.00.07\"";
    EXPECT_EQ(beta.bOpen, 0u);
    EXPECT_EQ(beta.nVerMajor, 1);
    EXPECT_EQ(beta.nVerMinor, 0);
    EXPECT_EQ(beta.bRawOpenFlag, 0);
    EXPECT_EQ(beta.bRawOption, 0u) << "one record";
}

TEST_F(RawEnumeration, RecordsOfTheListStayAndTheirNamesAreNotListedAgain) {
    Write("alpha", Camera(1));
    Write("beta", Camera(2));
    _QV_ENUMITEMEX open = Item("ALPHA");  // the same path in other letters
    open.nCameraId = 0x650007;
    const auto listed = List(16, 1, &open);
    EXPECT_EQ(count_, 2u);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.begin()->first, "beta");
}

TEST_F(RawEnumeration, StopsAtTheListsCapacity) {
    for (const char* name : {"a", "b", "c", "d/e"}) Write(name, Camera(1));
    EXPECT_EQ(List(2).size(), 2u);
    EXPECT_EQ(count_, 2u);
    _QV_ENUMITEMEX full[2] = {Item("x"), Item("y")};
    List(2, 2, full);
    EXPECT_EQ(count_, 2u) << "a full list gets nothing";
}

TEST_F(RawEnumeration, SecondRecordIsOffered) {
    RecordingSpec spec = Camera(1);
    RecordingSpec second = Camera(2);
    second.baseName = "other";
    spec.secondRecord = std::make_shared<RecordingSpec>(second);
    Write("pair", spec);
    EXPECT_EQ(List().at("pair").bRawOption, 1u);
}

// A name that does not fit the record's 127 characters is left out with
// everything below it, rather than listed under a cut name that opens nothing
// or something else.
TEST_F(RawEnumeration, NamesThatDoNotFitAreLeftOut) {
    const std::string longFolder(100, 'f');
    Write(longFolder + "/" + std::string(27, 'r'), Camera(1));  // 128 characters
    Write(longFolder + "/" + std::string(26, 's'), Camera(2));  // 127 characters
    const auto listed = List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.begin()->first, longFolder + "/" + std::string(26, 's'));
}

// Names in rawfile.xml that point out of the folder do not make a recording.
TEST_F(RawEnumeration, ImageNamesOutsideTheFolderAreSkipped) {
    Write("outside", Camera(1));
    RecordingSpec crafted = Camera(2);
    crafted.imageFileName = "../outside/rec.raw";
    Write("crafted", crafted);
    const auto listed = List();
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.count("crafted"), 0u);
}

TEST_F(RawEnumeration, NothingBelowAMissingOrEmptyRoot) {
    EXPECT_TRUE(List().empty());
    SetRoot(Folder("missing/"));
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(count_, 0u);
}

TEST_F(RawEnumeration, OneNamedRecording) {
    Write("group/beta", Camera(2, 28));
    _QV_ENUMITEMEX items[1] = {Item("group/beta")};
    uint32_t count = 1;
    CRawPort port;
    port.Enumerate(items, &count, CRawPort::kSingleRecording);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(items[0].nCameraId, kRawIds + 1) << "a named recording is always id 0x650001";
    EXPECT_EQ(items[0].nSerialNo, 2u);
    EXPECT_STREQ(items[0].szName, "group/beta");
    EXPECT_EQ(items[0].nInterface, 4u);

    items[0] = Item("group");
    count = 1;
    port.Enumerate(items, &count, CRawPort::kSingleRecording);
    EXPECT_EQ(count, 0u) << "a folder of recordings is not one";
}

}  // namespace
}  // namespace qvtest
