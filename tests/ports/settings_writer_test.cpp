// The differential settings writer against the simulated camera: which Set
// Parameter commands (and register writes and table commands) a settings
// change turns into, in which order, and what the writer keeps for the next
// write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/port_test_support.h"

namespace {

using qvsim::Fault;

constexpr uint8_t kSetParameter = 0x07, kSetRegister = 0xCD;

// What the camera received, one text per command: "P<id>=<value>" for Set
// Parameter, "R<register hex>=<value>" for Set Register, "C<code hex>" for the others.
std::vector<std::string> Received(const std::vector<qvsim::Datagram>& commands) {
    std::vector<std::string> out;
    for (const auto& d : commands) {
        char text[64];
        if (d[3] == kSetParameter)
            snprintf(text, sizeof text, "P%u=%u", qvtest::Word(d, 8), qvtest::Word(d, 12));
        else if (d[3] == kSetRegister)
            snprintf(text, sizeof text, "R%X=%u", qvtest::Word(d, 8), qvtest::Word(d, 12));
        else
            snprintf(text, sizeof text, "C%02X", d[3]);
        out.emplace_back(text);
    }
    return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

_QV_SETTINGS EmptyRecord() {
    _QV_SETTINGS s;
    memset(&s, 0, sizeof s);
    s.nSize = 1024;
    return s;
}

// A record with something in the words the cases change.
_QV_SETTINGS BaseRecord() {
    _QV_SETTINGS s = EmptyRecord();
    s.nRoiX = 32, s.nRoiY = 16, s.nRoiWidth = 320, s.nRoiHeight = 240, s.nBinning = 1;
    s.nExposureSteps = 1000, s.nPeriodSteps = 2000, s.nPeriodNs = 20000;
    s.nIrigGpsJitter = 5;
    s.nMtRoiX = 1, s.nMtRoiY = 2, s.nMtRoiWidth = 3, s.nMtRoiHeight = 4, s.nMtThreshold = 9;
    s.nSyncInDel = 100, s.nSyncOutDel = 50;
    s.nNetPerform = 1000;
    return s;
}

class SettingsWriter : public qvtest::SimPortTest {
protected:
    void SetUp() override { Camera(18, 100, false); }

    void Camera(uint32_t model, uint32_t firmware, bool newGeneration, bool colour = true) {
        port_.m_Id.m_nModel = model;
        port_.m_Id.m_nFwVersion = firmware;
        port_.m_Id.m_bNewGeneration = newGeneration ? 1 : 0;
        port_.m_Id.m_bColorSensor = colour ? 1 : 0;
    }
    void FwWord(int n, uint32_t value) { StoreLE32(&port_.m_Id.m_abFwInfoBlock[4 * n], value); }

    // Writes the record and returns what the camera received for it.
    std::vector<std::string> Write(_QV_SETTINGS& s, bool expected = true) {
        const size_t before = camera_.Commands().size();
        EXPECT_EQ(port_.WriteData2(&s, sizeof s), expected);
        const auto all = camera_.Commands();
        return Received({all.begin() + static_cast<long>(before), all.end()});
    }
    _QV_SETTINGS Cached() const {
        _QV_SETTINGS c;
        memcpy(&c, port_.m_Sent.m_abLastSettings, sizeof c);
        return c;
    }
};

// What every write of an old-generation camera ends with, for the base record.
const std::vector<std::string> kBaseTail = {"P117=20000", "P1=1000", "P23=2000", "C19"};

TEST_F(SettingsWriter, PrimingRecordOnlyLoadsTheCopyOfTheCamerasRecord) {
    for (uint32_t pending : {0u, 1u}) {
        _QV_SETTINGS s = BaseRecord();
        s.nSize = 0xFFFFFFFF;
        port_.m_Sent.m_bSavePending = pending;
        EXPECT_TRUE(Write(s).empty());
        EXPECT_EQ(s.nSize, 1024u);
        EXPECT_EQ(memcmp(port_.m_Sent.m_abLastSettings, &s, sizeof s), 0);
        EXPECT_EQ(port_.m_Sent.m_bSavePending, pending);
    }
    // The camera holds that record now: writing it again sends only what every write sends.
    _QV_SETTINGS s = BaseRecord();
    EXPECT_EQ(Write(s), kBaseTail);
}

// After construction nothing counts as sent: every step goes out, but for a
// word that is itself 0xFFFFFFFF (here the gain).
TEST_F(SettingsWriter, FirstWriteSendsEveryStepOfTheModel) {
    _QV_SETTINGS s = EmptyRecord();
    s.nGain = 0xFFFFFFFF;
    const std::vector<std::string> expected = {
        "P26=0",  "P70=0",  "P2=0",  "P3=0",   "P96=0",  "P4=0",   "P5=0",   // transfer, format, recording mode
        "P6=0",   "P54=0",                                                   // exposure mode and ratio
        "P7=0",   "P8=0",   "P9=0",  "P135=0", "P136=0",                     // sync in
        "P10=0",  "P11=0",  "P12=0", "P13=0",  "P82=0",  "P14=0",  "P15=0",  // trigger and sync out
        "P116=1",                                                            // IRIG jitter 0
        "P19=0",  "P20=0",  "P21=0", "P22=0",  "P43=0",  "P25=0",            // ROI, IRIG
        "P88=0",  "P89=0",  "P31=0", "P48=0",  "P51=0",                      // new families; P group
        "P27=0",  "P28=0",  "P29=0", "P30=0",  "P46=0",  "P83=0",            // recording
        "P32=0",  "P33=0",  "P34=0", "P35=0",  "P36=0",  "P37=0",  "P38=0",  "P39=0",  "P40=0",  // colour matrix
        "P57=0",  "P102=0", "P97=0", "P56=0",  "P113=0", "P59=0",  "P60=0",  "P61=0",  "P62=0",
        "P58=0",  "R2F0=0", "P98=0", "R2EC=0", "P64=0",  // sharpening, motion mode
        "P44=0",  "P45=0",  "P86=0", "P100=0", "P101=0", "P109=0", "P111=0", "P112=0", "P117=0",
        "P23=0",  "P1=0",   "C19",
    };
    EXPECT_EQ(Write(s), expected);
    EXPECT_EQ(port_.m_Sent.m_bSavePending, 1u);
    EXPECT_EQ(memcmp(port_.m_Sent.m_abLastSettings, &s, sizeof s), 0);
}

TEST_F(SettingsWriter, SameRecordAgainSendsPeriodExposureAndTheColourTables) {
    _QV_SETTINGS s = BaseRecord();
    Write(s);
    EXPECT_EQ(Write(s), kBaseTail);
}

struct ChangeCase {
    const char* what;
    void (*change)(_QV_SETTINGS&);
    std::vector<std::string> sent;  // before the tail
};

TEST_F(SettingsWriter, OneChangeSendsItsStepOnly) {
    const ChangeCase cases[] = {
        {"ROI width, scaled by binning + 1",
         [](_QV_SETTINGS& s) { s.nRoiWidth = 640; },
         {"P19=64", "P20=32", "P21=1280", "P22=480", "P43=1"}},
        {"binning", [](_QV_SETTINGS& s) { s.nBinning = 0; }, {"P19=32", "P20=16", "P21=320", "P22=240", "P43=0"}},
        {"exposure mode 3 sends the pair setting whatever the ratio",
         [](_QV_SETTINGS& s) { s.nExpMode = 3, s.nXdrRatio = 7; },
         {"P6=1", "P54=256"}},
        {"ratio alone", [](_QV_SETTINGS& s) { s.nXdrRatio = 4; }, {"P6=0", "P54=4"}},
        {"IRIG jitter 0 is sent as 1", [](_QV_SETTINGS& s) { s.nIrigGpsJitter = 0; }, {"P116=1"}},
        {"IRIG jitter", [](_QV_SETTINGS& s) { s.nIrigGpsJitter = 9; }, {"P116=9"}},
        {"motion window without motion mode", [](_QV_SETTINGS& s) { s.nMtRoiX = 7, s.nMtThreshold = 3; }, {}},
        {"motion mode with a window",
         [](_QV_SETTINGS& s) { s.nMtCfg = 2, s.nMtRoiY = 8; },
         {"P64=2", "P66=1", "P67=8", "P68=3", "P69=4"}},
        {"sync-in delay moves the sync-out delay", [](_QV_SETTINGS& s) { s.nSyncInDel = 200; }, {"P9=200", "P15=250"}},
        {"sync-out delay", [](_QV_SETTINGS& s) { s.nSyncOutDel = 70; }, {"P15=170"}},
        {"sharpening, also in its register", [](_QV_SETTINGS& s) { s.nSharpen = 3; }, {"P58=3", "R2F0=3"}},
        {"sharpening threshold, in eighths", [](_QV_SETTINGS& s) { s.nSharpenThr = 5; }, {"P98=5", "R2EC=40"}},
        {"flip over rotation", [](_QV_SETTINGS& s) { s.nFlip = 2, s.nRotAngle = 1; }, {"P111=131073"}},
        {"second gamma", [](_QV_SETTINGS& s) { s.wGamma1 = 12; }, {"P56=786432"}},
        {"start address high", [](_QV_SETTINGS& s) { s.nStartAddrHi = 1; }, {"P44=0", "P45=1"}},
        {"gain", [](_QV_SETTINGS& s) { s.nGain = 2; }, {"P0=2"}},
        {"white balance 23", [](_QV_SETTINGS& s) { s.nWb23 = 0x8000; }, {"P37=32768"}},
    };
    for (const ChangeCase& c : cases) {
        _QV_SETTINGS base = BaseRecord();
        Write(base);
        _QV_SETTINGS s = BaseRecord();
        c.change(s);
        EXPECT_EQ(Write(s), Join(c.sent, kBaseTail)) << c.what;
    }
}

TEST_F(SettingsWriter, NetworkPerformanceIsKeptAsTheBase) {
    _QV_SETTINGS s = BaseRecord();
    Write(s);
    s.nNetPerform = 3000;
    EXPECT_EQ(Write(s), Join({"P26=3000"}, kBaseTail));
    EXPECT_EQ(port_.m_Link.m_nNetPerf, 3000u);
    EXPECT_EQ(port_.m_Link.m_nNetPerfBase, 3000u);
}

TEST_F(SettingsWriter, ShorterOfExposureAndPeriodGoesFirst) {
    struct Case {
        uint32_t exposure, period;
        std::vector<std::string> tail;
    } const cases[] = {
        {1000, 2000, {"P1=1000", "P23=2000"}},
        {2000, 2000, {"P23=2000", "P1=2000"}},
        {3000, 2000, {"P23=2000", "P1=3000"}},
    };
    for (const auto& c : cases) {
        _QV_SETTINGS s = BaseRecord();
        s.nExposureSteps = c.exposure, s.nPeriodSteps = c.period;
        Write(s);
        EXPECT_EQ(Write(s), Join(Join({"P117=20000"}, c.tail), {"C19"})) << c.exposure << " " << c.period;
    }
}

// Words that only some model groups receive: HDMI and video modes (J and Z),
// camera ROI and preview (all new families), overlay and disk mode (J and Z),
// write block (J), compression (P), HD zoom (the HD resizers).
TEST_F(SettingsWriter, ModelGroupsReceiveTheirOwnSteps) {
    struct Case {
        uint32_t model;
        std::vector<std::string> sent;
    } const cases[] = {
        {9, {"P16=1", "P41=2", "P88=3", "P89=4", "P87=5", "P78=6", "P71=7", "P31=8"}},
        {18, {"P88=3", "P89=4", "P31=8", "P48=9", "P51=10"}},
        {27, {"P16=1", "P41=2", "P88=3", "P89=4", "P87=5", "P71=7", "P31=8"}},
        {22, {"P16=1", "P41=2", "P88=3", "P89=4", "P87=5", "P78=6", "P71=7", "P31=8", "P90=11"}},
        {25, {"P88=3", "P89=4", "P31=8", "P48=9", "P51=10", "P90=11"}},
        {1, {}},
        {12, {}},
    };
    for (const auto& c : cases) {
        Camera(c.model, 100, false);
        port_.m_Sent.Forget();
        _QV_SETTINGS s = BaseRecord();
        Write(s);
        s.nHdmiMode = 1, s.nVideoMode = 2, s.nCamRoiWidth = 3, s.nCamRoiHeight = 4, s.nHdmiOverlay = 5;
        s.nPropWrBlk = 6, s.nProp = 7, s.nPrevMode = 8, s.nCmpRatio = 9, s.nCmpValue = 10, s.nHdZoom = 11;
        EXPECT_EQ(Write(s), Join(c.sent, kBaseTail)) << "model " << c.model;
    }
}

TEST_F(SettingsWriter, AutoExposureFromFirmware124WithItsStartOnTheZGroup) {
    struct Case {
        uint32_t model, firmware, from, to;
        std::vector<std::string> sent;
    } const cases[] = {
        {27, 124, 0, 1, {"P99=0", "P72=1"}},
        {27, 124, 1, 0, {"P99=1", "P72=0"}},
        {27, 124, 1, 2, {"P72=2"}},
        {9, 124, 0, 1, {"P72=1"}},
        {27, 123, 0, 1, {}},
        {1, 200, 0, 1, {}},
    };
    for (const auto& c : cases) {
        Camera(c.model, c.firmware, false);
        _QV_SETTINGS s = BaseRecord();
        s.nAeEnable = c.from;
        Write(s);
        s.nAeEnable = c.to;
        EXPECT_EQ(Write(s), Join(c.sent, kBaseTail)) << c.model << " " << c.firmware << " " << c.from << "->" << c.to;
    }
}

// The output window (104 = words 908:904, 110 = words 900:896), the JPEG encoder
// with firmware word 19 bit 11, and the mini resizer's own words.
TEST_F(SettingsWriter, OutputWindowAndJpegSteps) {
    struct Case {
        const char* what;
        uint32_t model;
        bool jpeg;
        std::vector<std::string> sent;
    } const cases[] = {
        {"mini resizer with the encoder",
         41,
         true,
         {"P104=262147", "P110=65538", "P118=9", "P19=64", "P103=1", "P126=80", "P141=6"}},
        {"mini resizer without", 41, false, {"P104=262147", "P110=65538", "P118=9", "P19=64", "P141=6"}},
        {"encoder", 27, true, {"P103=1", "P126=80", "P104=262147", "P110=65538"}},
        {"neither", 27, false, {}},
    };
    for (const auto& c : cases) {
        Camera(c.model, 100, false);
        FwWord(19, c.jpeg ? 1u << 11 : 0);
        port_.m_Sent.Forget();
        _QV_SETTINGS s = BaseRecord();
        Write(s);
        s.anOutWindow[0] = 2, s.anOutWindow[1] = 1, s.anOutWindow[2] = 3, s.anOutWindow[3] = 4;
        s.nOutMargins = 9, s.nJpeg = 1, s.nJpegQual = 80, s.nShock = 6;
        // The mini resizer's sharpening has no register.
        s.nSharpen = 2;
        const std::vector<std::string> sharpen =
            c.model == 41 ? std::vector<std::string>{"P58=2"} : std::vector<std::string>{"P58=2", "R2F0=2"};
        // The mini resizer's tables follow its pipeline word, off here.
        const std::vector<std::string> tail =
            c.model == 41 ? std::vector<std::string>{"P117=20000", "P1=1000", "P23=2000"} : kBaseTail;
        EXPECT_EQ(Write(s), Join(Join(sharpen, c.sent), tail)) << c.what;
    }
}

TEST_F(SettingsWriter, FailedStepEndsTheWriteAndKeepsTheCopyForTheNext) {
    _QV_SETTINGS s = BaseRecord();
    Write(s);
    port_.m_Sent.m_bSavePending = 0;
    const _QV_SETTINGS before = Cached();
    s.nGain = 1, s.nBrightness = 30;
    camera_.Script({Fault::Status, CMD_SET_PARAMETER, 5, 5});  // every try of the gain fails
    EXPECT_EQ(Write(s, false), (std::vector<std::string>(5, "P0=1")));
    EXPECT_EQ(memcmp(port_.m_Sent.m_abLastSettings, &before, sizeof before), 0);
    EXPECT_EQ(port_.m_Sent.m_bSavePending, 0u);
    // The next write sends both again.
    EXPECT_EQ(Write(s), Join({"P0=1", "P59=30"}, kBaseTail));
    EXPECT_EQ(port_.m_Sent.m_bSavePending, 1u);
}

TEST_F(SettingsWriter, NoRecordNoCommand) {
    EXPECT_FALSE(port_.WriteData2(nullptr, 1024));
    EXPECT_TRUE(camera_.Commands().empty());
}

TEST_F(SettingsWriter, FailedGoOnStepDoesNotEndTheWrite) {
    _QV_SETTINGS s = BaseRecord();
    Write(s);
    s.nSyncInJitter = 4, s.nTrigInCfg = 2;
    camera_.Script({Fault::Status, CMD_SET_PARAMETER, 5, 5});
    EXPECT_EQ(Write(s), Join(Join(std::vector<std::string>(5, "P135=4"), {"P10=2"}), kBaseTail));
}

}  // namespace
