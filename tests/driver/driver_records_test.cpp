// What the driver entry computes without a plug-in: the plug-in chosen for a
// camera, the recording path split, the MAC text read, and the Wi-Fi blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "driver/cam_finder.h"
#include "driver/camera_object/noise_reduction_ops.h"
#include "driver/mac_text.h"
#include "driver/plugin_choice.h"
#include "driver/recording_path.h"
#include "driver/wifi_blocks.h"
#include "platform/byte_order.h"
#include "platform/mac_text.h"

namespace {

// Zeroes the whole record before setting three fields, so whatever else the choosers may read,
// such as the camera id, is 0 and a case depends only on model, link and grabber kind.
_QV_ENUMITEMEX Record(uint32_t model, uint32_t interfaceType, uint32_t grabberKind = 0) {
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    record.nModelCode = model;
    record.nInterface = interfaceType;
    record.nGrabberKind = grabberKind;
    return record;
}

// Runs one model over several links to show that the link decides before the model: model 9 gives
// the FLS plug-in on link 3, RAW on 4, JGE on 1 and JUSB on 0. Likewise model 12 is PCIX on link 6
// but KF on link 1.
TEST(PluginChoice, OpenTakesTheLinkFirstThenTheModel) {
    struct Case {
        uint32_t model, interfaceType, grabberKind;
        const char* plugin;
    };
    // The rows sit at the edges of the model ranges: 17 is still BN and 18 is PGE, while 23 and 25
    // are PGE between the JGE models 22, 24 and 26. On link 0, models 6 to 8 are told apart by
    // grabber kind, with kinds 0 and 2 sharing QVPORTCL. Model 200, which no range covers, falls
    // back on its link.
    const Case cases[] = {
        {9, 3, 0, "QVPortFLS.so"},   {9, 4, 0, "QvPortRAW.so"},   {12, 6, 0, "QvPortPCIX.so"},
        {12, 1, 0, "QvPortKF.so"},   {14, 1, 0, "QvPortKF.so"},   {15, 1, 0, "QvPortBN.so"},
        {17, 1, 0, "QvPortBN.so"},   {6, 0, 1, "QVPORTNI"},       {7, 0, 3, "QVPORTEP"},
        {8, 0, 4, "QVPORTBF"},       {8, 0, 2, "QVPORTCL"},       {6, 0, 0, "QVPORTCL"},
        {9, 1, 0, "QvPortJGE.so"},   {11, 5, 0, "QvPortJGE.so"},  {21, 1, 0, "QvPortJGE.so"},
        {22, 1, 0, "QvPortJGE.so"},  {24, 1, 0, "QvPortJGE.so"},  {26, 1, 0, "QvPortJGE.so"},
        {9, 0, 0, "QvPortJUSB.so"},  {26, 0, 0, "QvPortJUSB.so"}, {18, 1, 0, "QvPortPGE.so"},
        {20, 0, 0, "QvPortPGE.so"},  {23, 1, 0, "QvPortPGE.so"},  {25, 1, 0, "QvPortPGE.so"},
        {27, 1, 0, "QvPortPGE.so"},  {45, 1, 0, "QvPortPGE.so"},  {1, 0, 0, "QvPortUSB.so"},
        {5, 0, 0, "QvPortUSB.so"},   {1, 1, 0, "QVPORTGE"},       {46, 1, 0, "QVPORTGE"},
        {200, 0, 0, "QvPortUSB.so"}, {200, 2, 0, "QVPORTGE"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(OpenPluginName(Record(c.model, c.interfaceType, c.grabberKind)), c.plugin)
            << "model " << c.model << " interface " << c.interfaceType;
}

// This choice takes no grabber kind, and its answers differ from those at open: model 8 on link 1
// gives QVPORTGE, and model 24 on link 5 gives the JUSB plug-in, where open gives JGE to model 11
// on that link.
TEST(PluginChoice, PreConfigurationTakesTheModel) {
    struct Case {
        uint32_t model, interfaceType;
        const char* plugin;
    };
    const Case cases[] = {
        {12, 1, "QvPortKF.so"},  {14, 0, "QvPortKF.so"},  {15, 1, "QvPortBN.so"},  {17, 1, "QvPortBN.so"},
        {9, 1, "QvPortJGE.so"},  {26, 1, "QvPortJGE.so"}, {9, 0, "QvPortJUSB.so"}, {24, 5, "QvPortJUSB.so"},
        {18, 0, "QvPortPGE.so"}, {23, 1, "QvPortPGE.so"}, {25, 1, "QvPortPGE.so"}, {45, 1, "QvPortPGE.so"},
        {1, 1, "QVPORTGE"},      {8, 1, "QVPORTGE"},      {46, 1, "QVPORTGE"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PreConfigPluginName(c.model, c.interfaceType), c.plugin)
            << "model " << c.model << " interface " << c.interfaceType;
}

// Compares whole names exactly, so letter case and the presence or absence of the ".so" ending
// both count.
bool IsFinderSlot(const std::string& plugin) {
    for (const PortSlot& slot : kPortSlots)
        if (plugin == slot.name) return true;
    return false;
}

// A camera the driver opens through a plug-in is one its finder can list: every
// plug-in chosen for a model (every code and one past them), link and grabber
// is the plug-in of one of the finder's slots.
TEST(PluginChoice, EveryPluginChosenForACameraIsOneTheFinderVisits) {
    constexpr uint32_t kLinks[] = {kInterfaceUsb,         kInterfaceEthernet,  2,
                                   kInterfaceFlashPlayer, kInterfaceRawPlayer, kInterfaceSlowEthernet,
                                   kInterfacePcix};
    // Kinds 0 to 5 take in the three that have a plug-in of their own (1, 3 and 4) as well as
    // kinds that share one.
    constexpr uint32_t kGrabberKinds = 6;
    for (uint32_t model = 0; model <= kModelCount; ++model)
        for (const uint32_t link : kLinks) {
            // Checked once per link, outside the grabber loop, because the choice before
            // configuration does not depend on the grabber.
            EXPECT_TRUE(IsFinderSlot(PreConfigPluginName(model, link))) << "model " << model << " link " << link;
            for (uint32_t grabber = 0; grabber < kGrabberKinds; ++grabber)
                EXPECT_TRUE(IsFinderSlot(OpenPluginName(Record(model, link, grabber))))
                    << "model " << model << " link " << link << " grabber " << grabber;
        }
}

// Every plug-in this build makes (QV_BUILT_PLUGINS, from the build's list of
// deliverables) has its slot in the finder, so enumeration visits it.
TEST(PluginChoice, EveryBuiltPluginHasAFinderSlot) {
    std::stringstream names(QV_BUILT_PLUGINS);
    int built = 0;
    // The list is separated by commas and carries no file endings; ".so" is added before the
    // lookup because slot names of built plug-ins include it.
    for (std::string name; std::getline(names, name, ',');) {
        ++built;
        EXPECT_TRUE(IsFinderSlot(name + ".so")) << name;
    }
    // An empty list would skip the loop and pass without checking a single plug-in, so at least
    // one name is required.
    EXPECT_GT(built, 0);
}

TEST(PluginChoice, NewFamiliesAreModelsNineToElevenAndEighteenToFortyFive) {
    for (uint32_t model = 0; model < 60; ++model) {
        // The gap from 12 to 17 belongs to the KF and BN plug-ins in the tables above, and 46 is
        // the first model past the upper range.
        const bool expected = (model >= 9 && model <= 11) || (model >= 18 && model <= 45);
        EXPECT_EQ(IsNewFamilyModel(model), expected) << model;
    }
}

TEST(RecordingPath, FolderSlashOrDescriptionFileNameTheSameRecording) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // A trailing separator or a final rawfile.xml is dropped before the split at the last
    // separator. With no separator left, the text becomes the folder and the name is empty, as for
    // "rec1"; in "/rec1" the only separator comes first, so the folder is empty.
    const Case cases[] = {
        {"/data/rec1/", "/data", "rec1"},
        {"/data/rec1", "/data", "rec1"},
        {"/data/rec1/rawfile.xml", "/data", "rec1"},
        {"C:\\rec\\take2\\", "C:\\rec", "take2"},
        {"C:\\rec\\take2\\rawfile.xml", "C:\\rec", "take2"},
        {"rec1", "rec1", ""},
        {"rawfile.xml", "", ""},
        {"/rec1", "", "rec1"},
    };
    for (const Case& c : cases) {
        // Both buffers start with text, so a part expected to be empty passes only if the split
        // really writes an empty string.
        char folder[kRecordingFolderChars + 1] = "unchanged";
        char name[kRecordingNameChars + 1] = "unchanged";
        ASSERT_TRUE(SplitRecordingPath(c.path, folder, name)) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST(RecordingPath, TextsLongerThanTheirFieldsAreRefusedNotCut) {
    char folder[kRecordingFolderChars + 1];
    char name[kRecordingNameChars + 1];
    const std::string longest = "/" + std::string(kRecordingFolderChars - 1, 'f');
    // A name of 127 characters is the longest accepted; the next check adds one more and is
    // refused.
    EXPECT_TRUE(SplitRecordingPath((longest.substr(0, 300) + "/" + std::string(127, 'n')).c_str(), folder, name));
    EXPECT_EQ(strlen(name), 127u);
    EXPECT_FALSE(SplitRecordingPath(("/data/" + std::string(128, 'n')).c_str(), folder, name));
    EXPECT_FALSE(SplitRecordingPath((longest + "x").c_str(), folder, name));
}

// The third text mixes letter case and has words after the sixth pair, which do not change the
// address. The first two bytes land in nMacHigh and the other four in nMacLow.
TEST(MacText, SixPairsMostSignificantFirstSeparatorsNotRead) {
    for (const char* text : {"00-11-22-AA-BB-CC", "00:11:22:aa:bb:cc", "00 11 22 Aa bB cc and more"}) {
        const _QV_ENUMITEMEX record = MacTargetRecord(text);
        EXPECT_EQ(record.nMacHigh, 0x0011u) << text;
        EXPECT_EQ(record.nMacLow, 0x22AABBCCu) << text;
        EXPECT_EQ(record.nInterface, 1u);
        EXPECT_EQ(record.nCameraId, 0u);
    }
    EXPECT_STREQ(MacTargetRecord("00:11:22:aa:bb:cc").szMacText, "00:11:22:AA:BB:CC");
    EXPECT_EQ(MacTextToAddress("FF-FF-FF-FF-FF-FF"), 0xFFFFFFFFFFFFull);
    EXPECT_EQ(MacTextToAddress("01-23-45-67-89-AB"), 0x0123456789ABull);
    // An overlong text is cut to kMacTextChars and still terminated, unlike recording paths, which
    // are refused.
    const std::string longText(300, 'A');
    EXPECT_EQ(strlen(MacTargetRecord(longText.c_str()).szMacText), kMacTextChars);
}

TEST(WiFiBlocks, JoinBlockCarriesModeNameAndPassPhraseEachTerminated) {
    _QV_WIFI_CMD command;
    memset(&command, 0, sizeof command);
    command.nWord0 = 0x1234;
    strcpy(command.szNetworkName, "HomeNet");
    memset(command.szPassPhrase, 'p', sizeof command.szPassPhrase);  // no terminator in its 32 bytes
    uint8_t block[kWiFiJoinBlockBytes];
    // The nonzero fill means that each terminator found below was written by the builder.
    memset(block, 0xEE, sizeof block);
    BuildWiFiJoinBlock(command, block);
    EXPECT_EQ(block[0], 0x34);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 1), "HomeNet");
    // The pass phrase starts at byte 33 and keeps 31 of its 32 characters, so its terminator falls
    // on byte 64.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 33)), std::string(31, 'p'));
    EXPECT_EQ(block[64], 0);
}

TEST(WiFiBlocks, QueryAnswerFillsNameAndWords) {
    uint8_t block[kWiFiQueryBlockBytes] = {};
    // The name fills bytes 4 to 35, right up to the first word at 36, so reading on for a
    // terminator would run into that word.
    memset(block + 4, 'n', 32);  // a name from the camera without a terminator
    StoreLE32(block + 36, 0x11111111);
    StoreLE32(block + 40, 0x22222222);
    StoreLE32(block + 56, 0x00000003);
    _QV_WIFI_CMD command;
    memset(&command, 0xEE, sizeof command);
    ReadWiFiQueryBlock(block, command);
    EXPECT_EQ(std::string(command.szNetworkName), std::string(31, 'n'));
    // nWord0 comes from the last of the three stored words, at byte 56, while nWord1 and nWord2
    // come from bytes 36 and 40.
    EXPECT_EQ(command.nWord0, 3u);
    EXPECT_EQ(command.nWord1, 0x11111111u);
    EXPECT_EQ(command.nWord2, 0x22222222u);
}

// Access-point names from the camera are bounded and always terminated.
TEST(WiFiBlocks, AccessPointsAreCountedSignedLimitedAndTerminated) {
    uint8_t scan[kWiFiScanBytes] = {};
    for (int i = 0; i < kWiFiScanEntries; ++i) {
        // Entries follow the single count byte, each with three signed bytes and then the name.
        uint8_t* entry = scan + 1 + i * kWiFiScanEntryBytes;
        entry[0] = 0xCE;  // -50
        entry[1] = static_cast<uint8_t>(i);
        entry[2] = 0x7F;
        memset(entry + 3, 'A' + i, 32);  // no terminator in the 32 bytes
    }
    _QV_WIFI_AP entries[30];
    struct Case {
        uint8_t countByte;
        int32_t capacity;
        int32_t written;
    };
    // The number written is the smallest of the count, the capacity and 22, and never below 0. The
    // count byte is signed: 0x80 is -128 and 0xFF is -1, so both write nothing. A count of 30 is
    // held to 22, which also keeps the check of the entry after the last inside the array of 30.
    const Case cases[] = {{3, 30, 3}, {30, 30, 22}, {22, 2, 2}, {0x80, 30, 0}, {0xFF, 30, 0}, {5, -1, 0}, {0, 30, 0}};
    for (const Case& c : cases) {
        scan[0] = c.countByte;
        memset(entries, 0x55, sizeof entries);
        EXPECT_EQ(CopyAccessPoints(scan, entries, c.capacity), c.written) << int(c.countByte);
        for (int32_t i = 0; i < c.written; ++i) {
            EXPECT_EQ(entries[i].anScanValue[0], -50);
            EXPECT_EQ(entries[i].anScanValue[1], i);
            EXPECT_EQ(entries[i].anScanValue[2], 127);
            EXPECT_EQ(std::string(entries[i].szNetworkName), std::string(31, static_cast<char>('A' + i)));
        }
        EXPECT_EQ(entries[c.written].anScanValue[0], 0x55555555) << "nothing written past the count";
    }
}

}  // namespace

namespace {

// The opcodes of QvCalibrateNoiseReduction: 0 to 5, 100 and 200 to 202 name an
// operation, which both dispatches switch over; every other code names none.
TEST(NoiseReductionOps, TheListedOpcodesAndNoOther) {
    constexpr uint32_t kListed[] = {0, 1, 2, 3, 4, 5, 100, 200, 201, 202};
    for (const uint32_t opcode : kListed) {
        const std::optional<NoiseReductionOp> op = NoiseReductionOpOf(opcode);
        // Stops the test here when there is no value, because the next line dereferences the
        // optional.
        ASSERT_TRUE(op.has_value()) << opcode;
        EXPECT_EQ(static_cast<uint32_t>(*op), opcode);
    }
    // These codes border the listed groups, and 256 would pass for opcode 0 if the code were cut
    // to one byte.
    for (const uint32_t opcode : {6u, 7u, 99u, 101u, 199u, 203u, 255u, 256u, 0xFFFFFFFFu})
        EXPECT_FALSE(NoiseReductionOpOf(opcode).has_value()) << opcode;
}

}  // namespace
