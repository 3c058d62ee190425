// The motorised lens against a scripted port: identification by the camera's
// replies, the scalings to the camera's lens parameters, the f-number
// conversions, HasChanged and the public lens record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camera/motor_lens.h"

namespace {

constexpr uint32_t kDescribe = 3, kPosition = 4, kName = 5;

class ScriptedLensPort final : public LensPort {
public:
    std::map<uint32_t, std::string> replies;          // by sub-command; others unanswered
    std::map<uint32_t, uint32_t> parameters;          // driver ids the camera answers
    std::vector<std::pair<uint32_t, uint32_t>> sent;  // camera parameters set
    std::vector<uint32_t> asked;                      // sub-commands asked
    bool lockable = true;
    int locks = 0, unlocks = 0;

    bool Debug(uint32_t size, void* buffer) override {
        uint32_t sub = 0;
        std::memcpy(&sub, buffer, sizeof sub);
        asked.push_back(sub);
        const auto it = replies.find(sub);
        if (it == replies.end()) return false;
        // The camera fills the whole buffer: a long reply carries no terminator.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, it->second.data(), std::min<size_t>(it->second.size(), size));
        return true;
    }
    bool GetParameter(uint32_t id, uint32_t& value) override {
        const auto it = parameters.find(id);
        if (it == parameters.end()) return false;
        value = it->second;
        return true;
    }
    void SetParameter(uint32_t n, uint32_t value) override { sent.emplace_back(n, value); }
    bool Lock() override {
        if (lockable) ++locks;
        return lockable;
    }
    void Unlock() override { ++unlocks; }
    void Sleep(uint32_t) override {}
};

// A described lens's limits: id1 0x0012, focal 14-140 mm, id2 0x0A20 whose low
// byte is also the aperture minimum 0x20 = 32, aperture maximum 0x50 = 80.
// The fields follow one another without a separator.
const std::string kLimits = "il....0012000E008C0A20..50";
// Its position: zoom 0x32 = 50 mm at bytes 18-21, aperture 8 above the minimum at 26-29.
const std::string kPositionReply = "in................0032....0008";

TEST(LensNumbers, FNumbersAndApertureUnits) {
    // f/2.8: 16 x log2(2.8) + 8 = 31.77, half up 32; register 32 reads f/2.82.
    EXPECT_EQ(ApertureOfFNumber(280), 32);
    EXPECT_EQ(FNumberOfAperture(32), 282);
    // The defaults' range: register 0 is f/0.70, register 80 f/22.62.
    EXPECT_EQ(FNumberOfAperture(0), 70);
    EXPECT_EQ(FNumberOfAperture(80), 2262);
    EXPECT_EQ(ApertureOfFNumber(2262), 80);
    // Held to what a reply can carry: no f-number gives a unit outside 0..255.
    EXPECT_EQ(ApertureOfFNumber(0), 0);
    EXPECT_EQ(ApertureOfFNumber(1), 0);
    EXPECT_EQ(ApertureOfFNumber(0xFFFFFFFF), 255);
    EXPECT_EQ(FNumberOfAperture(-7), FNumberOfAperture(0));
    EXPECT_EQ(FNumberOfAperture(100000), FNumberOfAperture(255));
}

TEST(MotorLens, ADescribedLensTakesItsLimitsFieldByField) {
    ScriptedLensPort port;
    port.replies = {{kDescribe, kLimits}, {kPosition, kPositionReply}};
    CMotorLens lens;
    lens.InitInfo(port, true, true);
    EXPECT_EQ(port.asked, (std::vector<uint32_t>{kDescribe, kPosition}));
    EXPECT_EQ(lens.m_nKind, 2);
    EXPECT_EQ(lens.LensFlags(), 1u);
    EXPECT_EQ(lens.m_nId1, 0x12);
    EXPECT_EQ(lens.m_nId2, 0x0A20);
    EXPECT_EQ(lens.m_nFocalMin, 14);
    EXPECT_EQ(lens.m_nFocalMax, 140);
    EXPECT_EQ(lens.m_nApertureMin, 32);
    EXPECT_EQ(lens.m_nApertureMax, 80);
    EXPECT_EQ(lens.m_nFNumberMin, 282);
    EXPECT_EQ(lens.m_nFNumberMax, 2262);
    EXPECT_EQ(lens.m_nZoom, 50);
    EXPECT_EQ(lens.m_nAperture, 40);
    EXPECT_EQ(lens.m_nFocusScale, 65280);
    EXPECT_EQ(lens.m_nApertureScale, 65280);
    EXPECT_EQ(lens.m_nZoomScale, 400);
}

TEST(MotorLens, AnUnansweredDescriptionKeepsTheDefaultsAndNoLens) {
    ScriptedLensPort port;
    port.replies = {{kDescribe, "xx....0012000E008C0A20..50"}};  // not an "il" reply
    CMotorLens lens;
    lens.InitInfo(port, true, true);
    EXPECT_EQ(lens.m_nFocalMin, 0);
    EXPECT_EQ(lens.m_nFocalMax, 100);
    EXPECT_EQ(lens.m_nApertureMin, 0);
    EXPECT_EQ(lens.m_nApertureMax, 80);
    // The defaults still make a usable range.
    EXPECT_EQ(lens.m_nKind, 2);
}

TEST(MotorLens, NamedLensesFindTheirFocalRangeInTheirName) {
    struct Case {
        const char* reply;
        int32_t focalMin, focalMax;
    };
    const Case cases[] = {
        {"lumix g vario 14-140mm", 14, 140},  // compared upper-cased
        {"LUMIX G VARIO 45-200", 45, 200},
        {"LUMIX G X VARIO 12-35/F2.8", 12, 35},
        {"VARIO 14-140", 0, 100},       // no LUMIX
        {"Lumix 14-140", 0, 100},       // no VARIO
        {"LUMIX VARIO 18-55", 0, 100},  // no range of the table
        {"error", 0, 100},              // error replies keep the defaults
        {"ERR", 0, 100},
        {"xR lumix vario 14-140", 0, 100},
        {"", 0, 100},
    };
    for (const Case& c : cases) {
        ScriptedLensPort port;
        port.replies = {{kName, c.reply}};
        CMotorLens lens;
        lens.InitInfo(port, false, true);
        EXPECT_EQ(lens.m_nFocalMin, c.focalMin) << c.reply;
        EXPECT_EQ(lens.m_nFocalMax, c.focalMax) << c.reply;
        EXPECT_EQ(lens.m_nKind, 3) << c.reply;
        EXPECT_EQ(lens.LensFlags(), 3u) << c.reply;
        EXPECT_EQ(lens.m_nFocusScale, 5100) << c.reply;
        EXPECT_EQ(lens.m_nApertureScale, 4000) << c.reply;
    }
}

TEST(MotorLens, ANameThatFillsTheWholeReplyIsReadOnlyToItsEnd) {
    ScriptedLensPort port;
    // 1024 characters and no terminator: the name ends where the reply ends.
    port.replies = {{kName, std::string(1008, 'A') + "LUMIX VARIO 14-"}};
    ASSERT_EQ(port.replies[kName].size(), 1023u);
    port.replies[kName] += "1";
    CMotorLens lens;
    lens.InitInfo(port, false, true);
    EXPECT_EQ(lens.m_nFocalMin, 0);
    EXPECT_EQ(lens.m_nFocalMax, 100);
}

TEST(MotorLens, CameraParametersFollowTheLensScales) {
    ScriptedLensPort port;
    port.replies = {{kName, "LUMIX VARIO 14-140"}};
    CMotorLens lens;
    lens.InitInfo(port, false, true);
    // A named lens's focus counts down from its scale: 51 of 0..255 is 5100 - 1020.
    lens.m_nFocus = 51;
    EXPECT_EQ(lens.FocusReg(), 4080u);
    lens.m_nAperture = 40;  // half of 0..80 in a scale of 4000
    EXPECT_EQ(lens.ApertureReg(), 2000u);
    lens.m_nZoom = 77;  // half of 14..140 in a scale of 400
    EXPECT_EQ(lens.ZoomReg(), 200u);

    ScriptedLensPort described;
    described.replies = {{kDescribe, kLimits}};
    CMotorLens other;
    other.InitInfo(described, true, true);
    other.m_nFocus = 51;  // counts up: 51 x 65280 / 255
    EXPECT_EQ(other.FocusReg(), 13056u);
    other.m_nAperture = 56;  // (56 - 32) x 65280 / 48
    EXPECT_EQ(other.ApertureReg(), 32640u);

    CMotorLens none;  // no limits: nothing to scale
    EXPECT_EQ(none.FocusReg(), 0u);
    EXPECT_EQ(none.ApertureReg(), 0u);
    EXPECT_EQ(none.ZoomReg(), 0u);
    EXPECT_EQ(none.LensFlags(), 0u);
}

TEST(MotorLens, ParametersAtOpenComeFromTheCameraAndGoBackScaled) {
    ScriptedLensPort port;
    port.replies = {{kName, "LUMIX VARIO 14-140"}};
    port.parameters = {{QVP_LENS_POSITION, 1020}, {QVP_IRIS_POSITION, 2000}, {QVP_ZOOM_POSITION, 200}};
    CMotorLens lens;
    lens.InitInfo(port, false, true);
    lens.InitParameters(port);
    EXPECT_EQ(port.sent, (std::vector<std::pair<uint32_t, uint32_t>>{{137, 1020}, {138, 2000}, {142, 200}}));
    EXPECT_EQ(lens.m_nFocus, 204);  // (5100 - 1020) x 255 / 5100
    EXPECT_EQ(lens.m_nAperture, 40);
    EXPECT_EQ(lens.m_nZoom, 77);
}

TEST(MotorLens, AZoomAboveTheScaleTakesTheFocalMinimumAndSendsZero) {
    ScriptedLensPort port;
    port.replies = {{kName, "lumix vario 14-140"}};
    port.parameters = {{QVP_ZOOM_POSITION, 401}};
    CMotorLens lens;
    lens.InitInfo(port, false, true);
    lens.InitParameters(port);
    EXPECT_EQ(lens.m_nZoom, 14);
    ASSERT_FALSE(port.sent.empty());
    EXPECT_EQ(port.sent.back(), (std::pair<uint32_t, uint32_t>{142, 0}));
}

TEST(MotorLens, HasChangedComparesTheNewLimits) {
    struct Case {
        const char* first;
        const char* second;
        uint32_t changed;
        int32_t focalMin, focalMax;
    };
    const Case cases[] = {
        {"LUMIX VARIO 14-140", "LUMIX VARIO 14-140", 0, 14, 140},  // the same lens
        {"LUMIX VARIO 14-140", "LUMIX VARIO 45-200", 1, 45, 200},  // another lens
        {"LUMIX VARIO 14-140", "ERROR", 1, 0, 100},                // no answer: the defaults
        {"ERROR", "ERROR", 0, 0, 100},                             // the defaults both times
    };
    for (const Case& c : cases) {
        ScriptedLensPort port;
        port.replies = {{kName, c.first}};
        CMotorLens lens;
        lens.InitInfo(port, false, true);
        port.replies[kName] = c.second;
        EXPECT_EQ(lens.HasChanged(port), c.changed) << c.first << " then " << c.second;
        EXPECT_EQ(lens.m_nFocalMin, c.focalMin) << c.second;
        EXPECT_EQ(lens.m_nFocalMax, c.focalMax) << c.second;
    }
}

TEST(MotorLens, ADescribedLensThatStopsAnsweringStaysAsItWas) {
    ScriptedLensPort port;
    port.replies = {{kDescribe, kLimits}, {kPosition, kPositionReply}};
    CMotorLens lens;
    lens.InitInfo(port, true, true);
    port.replies.clear();
    port.replies[kDescribe] = "il....0012000E008C0A20..10";  // maximum 16 below the minimum 32: no usable lens
    EXPECT_EQ(lens.HasChanged(port), 0u);
    EXPECT_EQ(lens.m_nKind, 2);
    EXPECT_EQ(lens.m_nApertureMax, 80);
    EXPECT_EQ(lens.m_nFocalMax, 140);
}

TEST(MotorLens, TheZoomIsReadUnderTheLockOnly) {
    ScriptedLensPort port;
    port.replies = {{kDescribe, kLimits}, {kPosition, kPositionReply}};
    CMotorLens lens;
    lens.InitInfo(port, true, true);
    lens.m_nZoom = 20;
    port.asked.clear();
    EXPECT_EQ(lens.UpdateZoomPos(port), 50);
    EXPECT_EQ(port.asked, std::vector<uint32_t>{kPosition});
    EXPECT_EQ(port.locks, 1);
    EXPECT_EQ(port.unlocks, 1);

    lens.m_nZoom = 20;
    port.asked.clear();
    port.lockable = false;
    EXPECT_EQ(lens.UpdateZoomPos(port), 20);
    EXPECT_TRUE(port.asked.empty()) << "nothing asked without the lock";
    EXPECT_EQ(port.unlocks, 1) << "a lock not had is not released";
}

TEST(MotorLens, TheLensRecordGivesFNumbersFromTheApertureRange) {
    CMotorLens lens;
    const _LENS_CFG in{
        .anReserved = {7, 7, 7}, .nFNumberMin = 280, .nFNumberMax = 2262, .nFocalMin = 12, .nFocalMax = 35};
    lens.WriteConfig(&in);
    EXPECT_EQ(lens.m_nApertureMin, 32);
    EXPECT_EQ(lens.m_nApertureMax, 80);
    EXPECT_EQ(lens.m_nFNumberMin, 0) << "the kept f-numbers stay";
    _LENS_CFG out;
    std::memset(&out, 0xEE, sizeof out);
    lens.ReadConfig(&out);
    EXPECT_EQ(out.anReserved[0], 0u);
    EXPECT_EQ(out.anReserved[1], 0u);
    EXPECT_EQ(out.anReserved[2], 0u);
    EXPECT_EQ(out.nFNumberMin, 282u);
    EXPECT_EQ(out.nFNumberMax, 2262u);
    EXPECT_EQ(out.nFocalMin, 12u);
    EXPECT_EQ(out.nFocalMax, 35u);

    const _LENS_CFG zero{};  // an f-number of 0 is the widest register
    lens.WriteConfig(&zero);
    EXPECT_EQ(lens.m_nApertureMin, 0);
    EXPECT_EQ(lens.m_nApertureMax, 0);
}

}  // namespace
