// The information items of an open camera as one table: each item names where
// its answer comes from (a word of the enumeration record, a member, a rule of
// the model and firmware, the port) and the writable items' stores. Texts,
// records and lists are written through out1 and never beyond the size the
// public header gives for the item.
//
// Legend: g the item being answered (the camera, its outputs and its
// enumeration words); n a byte of the firmware block; a, b the two outputs of a
// port information read; x, y, w, h a window's column, row, width and height.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "QvCalibrationFiles.h"
#include "camera/acquisition_rules.h"
#include "camera/info_values.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "camera/sensor_constants.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/xport_lens.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/pcba_info.h"

namespace {

// Sizes of what items write through out1 (QvDriver.h gives them to applications).
constexpr size_t kNameBytes = 128;
// The comment item moves a whole board-information block, so its size follows the parser's.
constexpr size_t kCommentBytes = CPcbaInfo::kBlockBytes;
// Passed to FindCalDirectory as the size of the caller's buffer, which must therefore hold this
// many bytes.
constexpr uint32_t kCalFolderBytes = 4096;
// Larger than kNameBytes on purpose of the port's answer: CameraName receives it whole and cuts it
// afterwards.
constexpr size_t kPortNameBytes = 1024;  // what a port may answer for the name item

// Camera information items read through the port.
constexpr uint32_t kCamInfoName = 50, kCamInfoCurCal = 31, kCamInfo26 = 26, kCamInfo27 = 27, kCamInfo32 = 32;
constexpr uint32_t kCamInfo35 = 35, kCamInfo34 = 34, kCamInfo206 = 206;
constexpr uint32_t kPortCommentRead = 0, kPortCommentWrite = 1;

// Firmware and hardware thresholds of the feature rules.
constexpr uint32_t kCurCalFirmware = 130;
// Compared with "greater than", so 85 is the first firmware that passes; the other thresholds in
// this group include their own value.
constexpr uint32_t kIrigFirmware = 84;
constexpr uint32_t kHdFirmware = 108;
constexpr uint32_t kFeature33Firmware = 42;  // the first QV cameras with flash from it
// A disk speed below 0x100000 (1,048,576) is taken as a count of 1,000,000 bytes per second, see
// DiskSpeed.
constexpr uint32_t kDiskSpeedUnit = 1'000'000, kDiskSpeedInUnits = 0x100000;

// The bit number must be below 32; a larger shift of a 32-bit word is undefined.
uint32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

// What one query works with. It borrows the camera and the caller's two outputs, which GetInfo has
// checked for null, so the answer functions write through them without testing again. It lives
// only for the duration of that query.
struct Info {
    COrvCamera& cam;
    uint32_t* out1;
    uint32_t* out2;
    std::array<uint8_t, kEnumItemExBytes> record{};  // the enumeration record, for its words
    CameraView view;

    // The record is rebuilt from the identity's present members on every query, so a word changed
    // since the camera was opened, such as the clock, is answered with its new value.
    Info(COrvCamera& camera, uint32_t* o1, uint32_t* o2) : cam(camera), out1(o1), out2(o2), view(camera.View()) {
        camera.m_Id.Encode(record);
    }
    // Bytes that Encode does not write read as zero here, because the array starts zeroed.
    uint32_t Word(uint32_t offset) const { return LoadLE32(&record[offset]); }
    const EnumIdentity& Id() const { return cam.m_Id; }
    uint32_t Model() const { return cam.m_Id.m_nModelCode; }
    uint32_t Firmware() const { return cam.m_Id.m_nFirmware; }
    // A word of the enumeration record, independent of the model's group: a camera can be of
    // NewFamily without being NewGen, and several rules test both.
    bool NewGen() const { return cam.m_Id.m_bNewGen != 0; }
    const CameraTraits& Traits() const { return cam.m_Sensor.m_Traits; }
    ModelGroup Group() const { return Traits().group; }
    bool TextProtocol() const { return Group() == ModelGroup::KF || Group() == ModelGroup::BN; }
    bool PciX() const { return Group() == ModelGroup::PciX; }
    bool J6() const { return Traits().line == SensorLine::J6; }
    // The groups J, P and Z; KF, BN and PciX stay outside and need their own terms in a rule.
    bool NewFamily() const { return Group() == ModelGroup::J || Group() == ModelGroup::P || Group() == ModelGroup::Z; }
    bool TrMini() const { return cam.m_Sensor.m_Traits.trMini; }
    bool Player() const { return view.RawPlayer() || view.FlashPlayer(); }
    bool Variant7or5() const { return view.VariantByte() == 7 || view.VariantByte() == 5; }
    bool FwHas(FwField flag) const { return cam.m_FwInfo.Has(flag); }
    CXPort* Port() const { return cam.Port(); }
    // Zero means success. Without a port the answer is 1 and a and b are left alone, so a caller
    // that ignores the result gives its variables a starting value first.
    int32_t ReadInfo(uint32_t item, uint32_t* a, uint32_t* b) const {
        return Port() != nullptr ? Port()->ReadInfo(item, a, b) : 1;
    }
    // Leaves out2 at the zero GetInfo put there.
    QV_ERROR One(uint32_t value) const {
        *out1 = value;
        return QV_ERR_NONE;
    }
    // Splits a 64-bit value: 0x180000000 gives out1 = 0x80000000 and out2 = 1.
    QV_ERROR Two(uint64_t value) const {
        *out1 = static_cast<uint32_t>(value);
        *out2 = static_cast<uint32_t>(value >> 32);
        return QV_ERR_NONE;
    }
    // For text items out1 is really the address of the caller's character buffer, not of one word.
    char* Text() const { return reinterpret_cast<char*>(out1); }
};

using InfoFn = QV_ERROR (*)(Info&, uint32_t);

// ---- sources ----
QV_ERROR ItemWord(Info& g, uint32_t offset) { return g.One(g.Word(offset)); }
// Used for the MAC addresses and the disk size, whose halves are neighbours in the record.
QV_ERROR ItemWords(Info& g, uint32_t offset) {  // two words: low at offset, high after it
    *g.out1 = g.Word(offset);
    *g.out2 = g.Word(offset + 4);
    return QV_ERR_NONE;
}
QV_ERROR Constant(Info& g, uint32_t value) { return g.One(value); }

// ---- rules of members and sensor constants ----
QV_ERROR MemorySize(Info& g, uint32_t) {
    // Doubling needs both the camera's ability and the mode being switched on in the current
    // settings.
    const bool doubled = g.Id().m_bItemPlus != 0 && g.cam.m_Settings.m_CamFile.Settings.bPlus != 0;
    return g.Two(g.cam.m_Sensor.m_nMemSize * (doubled ? 2 : 1));
}
QV_ERROR BinaryProtocol(Info& g, uint32_t) { return g.One(g.NewFamily() ? 1 : 0); }
// Reads four bytes at the offset, so a table row may name only a 32-bit member of the camera file.
QV_ERROR FileWord(Info& g, uint32_t offset) {
    const auto* file = reinterpret_cast<const uint8_t*>(&g.cam.m_Settings.m_CamFile);
    return g.One(LoadLE32(file + offset));
}
QV_ERROR DacCheckIndex(Info& g, uint32_t) { return g.One(g.cam.m_Settings.m_CamFile.wDacCheckIndex); }
// Answers both the preview and the read-back item: 0 for a camera that cannot trigger and for the
// BN group, 1 otherwise.
QV_ERROR MemoryAccess(Info& g, uint32_t) {
    const bool none = !acquisition::CanTrigger(g.Traits(), g.Firmware()) || g.Group() == ModelGroup::BN;
    return g.One(none ? 0 : 1);
}
// Cameras of the text protocol answer 0 without a search for a file.
QV_ERROR CalFileExists(Info& g, uint32_t) { return g.One(g.TextProtocol() ? 0 : CamCfgFileExist(g.Id().m_nSerialNo)); }
// Older groups hand out the record's word unchanged; J, P and Z also need firmware 85 or later and
// answer strictly 0 or 1.
QV_ERROR HasIrig(Info& g, uint32_t) {
    if (!g.NewFamily()) return g.One(g.Id().m_bIrigInput);
    return g.One(g.Id().m_bIrigInput != 0 && g.Firmware() > kIrigFirmware ? 1 : 0);
}
// Code 3 needs firmware 13 or later together with hardware revision 4 or later; if either is lower
// the code is 2.
QV_ERROR LevelCode(Info& g, uint32_t) { return g.One(g.Firmware() > 12 && g.Id().m_nHwRevision > 3 ? 3 : 2); }
QV_ERROR CamInfo22(Info& g, uint32_t) { return g.One(g.cam.m_Sensor.m_nCamInfo22); }
// Any one of four grounds is enough: an early QV camera with flash and firmware 42 or later, group
// J or BN, a Z of variant 5 or 7, or the trMini trait.
QV_ERROR Feature33(Info& g, uint32_t) {
    const bool early = g.Traits().firstQv && g.Id().m_bHasFlash != 0 && g.Firmware() >= kFeature33Firmware;
    const bool listed = g.Group() == ModelGroup::J || g.Group() == ModelGroup::BN;
    return g.One(early || listed || (g.Group() == ModelGroup::Z && g.Variant7or5()) || g.TrMini() ? 1 : 0);
}
QV_ERROR HasPlus(Info& g, uint32_t) { return g.One(g.Traits().noPlus ? 0 : g.Id().m_bItemPlus); }

QV_ERROR CameraName(Info& g, uint32_t) {
    // Zeroed, so a player whose port is absent answers an empty name. The extra byte holds the
    // terminator when the port fills all 1024.
    std::array<char, kPortNameBytes + 1> name{};
    if (g.Player()) {
        uint32_t second = 0;
        // The port writes the text through its first output; the second is required by the call
        // and dropped.
        g.ReadInfo(kCamInfoName, reinterpret_cast<uint32_t*>(name.data()), &second);
        name[kPortNameBytes] = '\0';
    } else {
        std::memcpy(name.data(), g.Id().m_szName, kNameBytes);
    }
    // At most 127 characters are copied: a field with 128 characters and no terminator loses its
    // last one, and the terminator goes to index 127, still inside the caller's 128 bytes.
    const size_t length = strnlen(name.data(), kNameBytes - 1);
    std::memcpy(g.Text(), name.data(), length);
    g.Text()[length] = '\0';
    return QV_ERR_NONE;
}

QV_ERROR PortVersion(Info& g, uint32_t) { return g.One(g.Id().m_nPortVersion); }
// One function serves two items: argument 0 gives the column and row steps, 1 the width and height
// steps. Values that ROIParameters leaves unset are answered as 0.
QV_ERROR RoiSteps(Info& g, uint32_t which) {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    ROIParameters(g.Model(), &x, &y, &w, &h);
    *g.out1 = which == 0 ? x : w;
    *g.out2 = which == 0 ? y : h;
    return QV_ERR_NONE;
}
// Older cameras look for a file by serial number. Newer ones keep the answer in the camera, which
// is asked only from firmware 130; below that the answer is 0 without a port read.
QV_ERROR CurCalExists(Info& g, uint32_t) {
    if (!g.NewGen()) return g.One(CamCurFileExist(g.Id().m_nSerialNo));
    if (g.Firmware() < kCurCalFirmware) return g.One(0);
    g.ReadInfo(kCamInfoCurCal, g.out1, g.out2);
    return QV_ERR_NONE;
}
QV_ERROR FlashSize(Info& g, uint32_t) { return g.One(g.cam.m_Sensor.m_nFlashSize); }
QV_ERROR CalFolder(Info& g, uint32_t) {
    FindCalDirectory(g.Text(), kCalFolderBytes);
    return QV_ERR_NONE;
}
// Computed from the settings now in force, so the answer changes with them and should not be
// cached across a settings change.
QV_ERROR FrameSize(Info& g, uint32_t) { return g.One(g.cam.ComputeFrameSize(&g.cam.m_Settings.m_CamFile.Settings, 1)); }
QV_ERROR NewGenFlag(Info& g, uint32_t) { return g.One(g.Id().m_bNewGen); }
QV_ERROR CalFileName(Info& g, uint32_t) {
    CreateFileName(g.Id().m_nSerialNo, g.Text(), 0);
    return QV_ERR_NONE;
}
QV_ERROR Feature48(Info& g, uint32_t) { return g.One((g.NewGen() && g.Id().m_nHwVersion >= 119) || g.PciX() ? 1 : 0); }
// Both halves are tested because a size of exactly 0x100000000 has a zero low word. Other groups
// answer 0 even if the record carries a size.
QV_ERROR HasDisk(Info& g, uint32_t) {
    const bool disk = g.Id().m_nDiskSizeLow != 0 || g.Id().m_nDiskSizeHigh != 0;
    return g.One(g.Group() == ModelGroup::Z && disk ? 1 : 0);
}
QV_ERROR Feature50(Info& g, uint32_t) { return g.One(g.Traits().line == SensorLine::P3 && !g.NewGen() ? 1 : 0); }
// P and Z follow the NewGen word alone, while J goes by its hardware version, from 122 on.
QV_ERROR Feature51(Info& g, uint32_t) {
    if (g.Group() == ModelGroup::P || g.Group() == ModelGroup::Z) return g.One(g.NewGen() ? 1 : 0);
    if (g.Group() == ModelGroup::J) return g.One(g.Id().m_nHwVersion > 121 ? 1 : 0);
    return g.One(0);
}
// The order matters: the J6 sensor is refused first, so no later rule can switch it on, and PCI-X
// is accepted before the family test, which it would fail.
QV_ERROR Feature52(Info& g, uint32_t) {
    if (g.J6()) return g.One(0);
    if (g.PciX()) return g.One(1);
    return g.One(g.NewFamily() && g.Id().m_nHwVersion > 123 && g.NewGen() ? 1 : 0);
}
QV_ERROR Feature53(Info& g, uint32_t) {
    if (g.Group() == ModelGroup::J && g.Firmware() >= 98) return g.One(1);
    return g.One(g.Group() == ModelGroup::Z ? 1 : 0);
}
QV_ERROR Feature54(Info& g, uint32_t) { return g.One(g.NewFamily() && g.Id().m_nHwVersion > 127 ? 1 : 0); }
QV_ERROR SensorBitsItem(Info& g, uint32_t) { return g.One(SensorBits(g.view)); }
// After the excluded cameras the answer is 1 when the firmware block lacks the kFwPresent flag;
// with the flag, bFwXdrMerge of the camera file decides.
QV_ERROR Feature57(Info& g, uint32_t) {
    if (g.TextProtocol() || g.PciX() || g.J6() || (g.Group() == ModelGroup::P && !g.NewGen())) return g.One(0);
    return g.One(!g.FwHas(kFwPresent) || g.cam.m_Settings.m_CamFile.bFwXdrMerge != 0 ? 1 : 0);
}
QV_ERROR LiveBufSize(Info& g, uint32_t) { return g.One(g.cam.ComputeLiveBufSize()); }
QV_ERROR Feature60(Info& g, uint32_t) { return g.One(g.NewGen() && g.Firmware() >= kHdFirmware ? 1 : 0); }

// The board list of the camera comment block; empty without flash.
bool ReadBoards(Info& g, CPcbaInfo& boards) {
    // False tells the callers that there is no list; boards is then left as it was constructed.
    if (g.Id().m_bHasFlash == 0) return false;
    // Starts zeroed, so without a port the parser sees zeros and not leftover stack bytes.
    std::array<uint8_t, kCommentBytes> block{};
    if (g.Port() != nullptr) g.Port()->ReadWriteCameraComment(kPortCommentRead, block.data());
    boards.SetList(block.data());
    return true;
}
QV_ERROR BoardCount(Info& g, uint32_t) {
    CPcbaInfo boards;
    return g.One(ReadBoards(g, boards) ? static_cast<uint32_t>(boards.ItemCount()) : 0);
}
// Writes as many items as BoardCount reports, each of CPcbaInfo::kItemBytes.
QV_ERROR BoardList(Info& g, uint32_t) {
    CPcbaInfo boards;
    if (!ReadBoards(g, boards)) {
        // Without flash one zero byte is all that is written; the rest of the caller's buffer is
        // not cleared.
        g.Text()[0] = '\0';
        return QV_ERR_NONE;
    }
    std::memcpy(g.out1, boards.Items(), static_cast<size_t>(boards.ItemCount()) * CPcbaInfo::kItemBytes);
    return QV_ERR_NONE;
}

// A raw-file player is judged first and only by the trMini and NewGen conditions, so a played J, P
// or Z camera does not get the answer of a live one.
QV_ERROR Feature63(Info& g, uint32_t) {
    if (g.view.RawPlayer()) return g.One(g.TrMini() && g.NewGen() ? 1 : 0);
    return g.One((g.NewFamily() && g.NewGen()) || g.PciX() ? 1 : 0);
}
// The table's argument is the bit number: with 10, a capability word of 0x400 answers 1.
QV_ERROR CapsBit(Info& g, uint32_t bit) { return g.One(Bit(g.Id().m_nCapabilities, bit)); }
// Cameras that are not NewGen answer 1. The others need firmware 130 or later, and group P is
// refused at exactly 133, so its 132 and 134 both answer 1.
QV_ERROR Feature65(Info& g, uint32_t) {
    if (!g.NewGen()) return g.One(1);
    if (g.Group() == ModelGroup::P && g.Firmware() == 133) return g.One(0);
    return g.One(g.Firmware() > 129 ? 1 : 0);
}
// For trMini the capability bit is not enough: the driver's decoder must be available too. Other
// cameras answer from bit 6 (0x40) alone.
QV_ERROR HasH264(Info& g, uint32_t) {
    if (g.TrMini() && g.cam.IsH264DecoderAvailable() == 0) return g.One(0);
    return g.One(Bit(g.Id().m_nCapabilities, 6));
}
QV_ERROR Feature67(Info& g, uint32_t) {
    const bool on = g.FwHas(kFwSecondNoiseReduction) || g.Traits().port == PortFamily::Grabber || g.PciX() ||
                    (g.Group() == ModelGroup::P && !g.NewGen());
    return g.One(on ? 1 : 0);
}
QV_ERROR HasBroc(Info& g, uint32_t) { return g.One(g.FwHas(kFwBurstRecording) ? 1 : 0); }
// Group J passes from firmware 136, Z only with variant 5 or 7, trMini without a further
// condition.
QV_ERROR Feature69(Info& g, uint32_t) {
    const bool on = (g.Group() == ModelGroup::J && g.Firmware() > 135) ||
                    (g.Group() == ModelGroup::Z && g.Variant7or5()) || g.TrMini();
    return g.One(on ? 1 : 0);
}

// The HD window of the cameras that have one from firmware 108.
struct HdWindow {
    // A width and height of 0 mean that the window has a mode but no size of its own; HdSide then
    // falls back to the sensor's maximum.
    uint32_t mode, width, height;
};
// Returns nothing for a camera without the window, which HdMode turns into 0. The family is looked
// at only for NewGen cameras from firmware 108.
std::optional<HdWindow> HdWindowOf(const Info& g) {
    if (!g.NewGen() || g.Firmware() < kHdFirmware) return std::nullopt;
    // Every family is listed and there is no default, so a compiler that checks enumerations can
    // point here when a family is added.
    switch (g.Traits().roiFamily) {
    case RoiFamily::J3:
        if (g.Traits().j3ByHdRoi) break;  // the J3 HD body chooses its window by index
        return HdWindow{1, 1504, 1128};
    case RoiFamily::J6: return HdWindow{2, 1920, 1080};
    case RoiFamily::P5:
    case RoiFamily::Z5: {
        // Only the first sub-model of the P5 sensor names the window's size.
        const bool sized = Holds(Choice::SubModel0, g.Traits().key);
        // For other sub-models both sides are 0: mode 3 is still reported, and the size comes from
        // the camera file.
        return HdWindow{3, sized ? 2560u : 0u, sized ? 1920u : 0u};
    }
    case RoiFamily::J10: return HdWindow{4, 0, 0};
    case RoiFamily::None:
    case RoiFamily::J8:
    case RoiFamily::J7:
    case RoiFamily::J3S:
    case RoiFamily::J4:
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::TR7M:
    case RoiFamily::Z9:
    case RoiFamily::TR9M: break;
    }
    return std::nullopt;
}
QV_ERROR HdMode(Info& g, uint32_t) {
    const auto hd = HdWindowOf(g);
    return g.One(hd ? hd->mode : 0);
}
// Argument 0 asks for the width, any other for the height. A J6 window gives 1920 and 1080; J10
// has mode 4 but no size, so nMaxWidth and nMaxHeight are answered. A camera without the window
// gets these maxima as well, so only HdMode tells whether one exists.
QV_ERROR HdSide(Info& g, uint32_t height) {
    const auto hd = HdWindowOf(g);
    const uint32_t size = hd ? (height != 0 ? hd->height : hd->width) : 0;
    const _CAMERA_FILE& file = g.cam.m_Settings.m_CamFile;
    return g.One(size != 0 ? size : (height != 0 ? file.nMaxHeight : file.nMaxWidth));
}
QV_ERROR Feature73(Info& g, uint32_t) { return g.One(g.NewFamily() && g.FwHas(kFwThirdTimeCodeMode) ? 1 : 0); }
QV_ERROR Feature77(Info& g, uint32_t) { return g.One(g.NewFamily() && g.FwHas(kFwIeee1588) ? 1 : 0); }
// Offset 296 is the low word of the disk size and 300 the high one. With capability bit 14 set, or
// outside group Z, both outputs are 0. HasDisk does not look at that bit, so it can answer 1 where
// this answers 0.
QV_ERROR DiskSize(Info& g, uint32_t) {
    if (g.Group() == ModelGroup::Z && Bit(g.Id().m_nCapabilities, 14) == 0) return ItemWords(g, 296);
    return g.One(0);
}
// The refusal for a Z10 sensor whose firmware reports no live output comes first, because the Z
// rule below could otherwise accept it. That rule needs firmware 155 or later and capability bit
// 11.
QV_ERROR HasLive(Info& g, uint32_t) {
    if (g.Traits().line == SensorLine::Z10 && g.FwHas(kFwNoLiveOutput)) return g.One(0);
    if (g.Group() == ModelGroup::Z && g.Firmware() > 154 && Bit(g.Id().m_nCapabilities, 11) != 0) return g.One(1);
    return g.One(g.PciX() || g.TrMini() ? 1 : 0);
}
// trMini is settled first, by firmware 199 or later alone, so the group rules below never apply to
// it.
QV_ERROR Feature78(Info& g, uint32_t) {
    if (g.TrMini()) return g.One(g.Firmware() > 198 ? 1 : 0);
    const bool on = (g.Group() == ModelGroup::J && g.Firmware() > 81) || g.TextProtocol() ||
                    (g.Group() == ModelGroup::Z && g.view.VariantByte() > 4);
    return g.One(on ? 1 : 0);
}
// Written as a list of exclusions: monochrome cameras, group Z from hardware version 185, and
// PCI-X answer 0, the others 1.
QV_ERROR Feature79(Info& g, uint32_t) {
    const bool off = g.Id().m_bColor == 0 || (g.Group() == ModelGroup::Z && g.Id().m_nHwVersion > 184) || g.PciX();
    return g.One(off ? 0 : 1);
}
// Needs firmware 191 or later; trMini answers 0 at any firmware.
QV_ERROR Feature81(Info& g, uint32_t) { return g.One(g.Firmware() < 191 || g.TrMini() ? 0 : 1); }
// A file player answers 0 before the camera's own traits are considered. Variant 7 and PCI-X
// qualify at any firmware, group Z from 206 unless it is trMini.
QV_ERROR HasMotorLens(Info& g, uint32_t) {
    if (g.Player()) return g.One(0);
    const bool on =
        g.view.VariantByte() == 7 || (g.Group() == ModelGroup::Z && !g.TrMini() && g.Firmware() > 205) || g.PciX();
    return g.One(on ? 1 : 0);
}
QV_ERROR Feature84(Info& g, uint32_t) { return g.One(g.TrMini() && g.view.VariantByte() > 7 && !g.Player() ? 1 : 0); }
QV_ERROR IsPciX(Info& g, uint32_t) { return g.One(g.PciX() ? 1 : 0); }

// ---- items of the port ----
QV_ERROR Comment(Info& g, uint32_t) {
    if (g.Id().m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    // The caller's buffer receives the whole block, zeros if there is no port, so it must have
    // room for kCommentBytes.
    std::array<uint8_t, kCommentBytes> block{};
    if (g.Port() != nullptr) g.Port()->ReadWriteCameraComment(kPortCommentRead, block.data());
    std::memcpy(g.out1, block.data(), block.size());
    return QV_ERR_NONE;
}
// The argument is the camera's own item number and goes to the port unchanged. PCI-X cameras that
// are not NewGen are let through for item 26 only.
QV_ERROR CamInfoNewGen(Info& g, uint32_t item) {
    const bool pciX = item == kCamInfo26 && g.PciX();
    if (!g.NewGen() && !pciX) return QV_ERR_NOT_SUPPORTED;
    g.ReadInfo(item, g.out1, g.out2);
    return QV_ERR_NONE;
}
// Unlike CamInfoNewGen, a failed port read is reported as not supported. An older camera is
// refused before the port is asked.
QV_ERROR CamInfoChecked(Info& g, uint32_t item) {
    if (!g.NewGen() || g.ReadInfo(item, g.out1, g.out2) != 0) return QV_ERR_NOT_SUPPORTED;
    return QV_ERR_NONE;
}
// The disk's write speed, in bytes per second; the camera may answer in MB/s.
QV_ERROR DiskSpeed(Info& g, uint32_t) {
    if (g.Group() != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    // In this case the speed stored in the camera file is answered as it is, without a port read
    // or a unit conversion.
    if (!g.view.RealSize()) return g.Two(g.cam.m_Settings.m_CamFile.nSsdSpeed);
    uint32_t speed = 0, second = 0;
    g.ReadInfo(kCamInfo34, &speed, &second);
    // 500 becomes 500,000,000, while 2,000,000 is already in bytes and stays. The product is
    // formed in 64 bits because 5000 units make 5,000,000,000, more than 32 bits hold.
    return g.Two(speed < kDiskSpeedInUnits ? uint64_t{speed} * kDiskSpeedUnit : speed);
}
QV_ERROR DarkColumns(Info& g, uint32_t) {
    return g.One(static_cast<uint32_t>(DarkColsNumber(static_cast<int>(g.Id().m_nSensorType))));
}
QV_ERROR PeriodQuantumItem(Info& g, uint32_t) { return g.One(PeriodQuantum(g.view)); }
QV_ERROR DarkSkip(Info& g, uint32_t) {
    return g.One(static_cast<uint32_t>(DarkColsSkipNumber(static_cast<int>(g.Id().m_nSensorType))));
}
QV_ERROR PolyPsc(Info& g, uint32_t) { return g.One(g.cam.m_Sensor.m_bCalibFmt2); }
QV_ERROR ExtraColumns(Info& g, uint32_t) { return g.One(g.cam.m_Sensor.m_nDarkCols); }
QV_ERROR CamInfoPlain(Info& g, uint32_t item) {
    g.ReadInfo(item, g.out1, g.out2);
    return QV_ERR_NONE;
}
QV_ERROR DiskIdHash(Info& g, uint32_t) { return g.One(g.cam.m_Settings.m_CamFile.nSsdSpeed2); }
// Goes through the lens object, and out1 must point to a whole _LENS_CFG. SetInfo is the writing
// side.
QV_ERROR LensConfig(Info& g, uint32_t) {
    g.cam.m_Lens.ReadConfig(reinterpret_cast<_LENS_CFG*>(g.out1));
    return QV_ERR_NONE;
}

// One item and how it is answered. The meaning of arg belongs to the answer function, so the two
// must be changed together; functions that take no argument ignore the 0 in their rows.
struct InfoRow {
    QV_INFO item;
    InfoFn answer;
    uint32_t arg;  // the enumeration-record offset, a bit, a constant or a camera item
};
// clang-format off
constexpr InfoRow kInfoRows[] = {
    {QVI_MODEL,            ItemWord,        8},
    {QVI_CAMERA_ID,        ItemWord,        4},
    {QVI_MEM_CONFIG,       ItemWord,        28},
    {QVI_MEMORY_SIZE,      MemorySize,      0},
    {QVI_INFO_ONE,         Constant,        1},
    {QVI_BINARY_PROTOCOL,  BinaryProtocol,  0},
    {QVI_SERIAL,           ItemWord,        20},
    {QVI_HW_REVISION,      ItemWord,        24},
    {QVI_SENSOR_CONST_1,   DacCheckIndex,   0},
    {QVI_CLOCK_HZ,         FileWord,        offsetof(_CAMERA_FILE, nClockHz)},
    {QVI_SENSOR_CONST_2,   FileWord,        offsetof(_CAMERA_FILE, nExtraRows)},
    {QVI_SENSOR_CONST_3,   FileWord,        offsetof(_CAMERA_FILE, nClocksPerRow)},
    {QVI_COLOR,            ItemWord,        12},
    {QVI_SENSOR_TYPE,      ItemWord,        16},
    {QVI_MAX_WIDTH,        FileWord,        offsetof(_CAMERA_FILE, nMaxWidth)},
    {QVI_MAX_HEIGHT,       FileWord,        offsetof(_CAMERA_FILE, nMaxHeight)},
    {QVI_FW_VERSION,       ItemWord,        32},
    {QVI_MEM_PREVIEW,      MemoryAccess,    0},
    {QVI_MEM_READBACK,     MemoryAccess,    0},
    {QVI_CAL_FILE_EXISTS,  CalFileExists,   0},
    {QVI_HAS_IRIG,         HasIrig,         0},
    {QVI_LEVEL_CODE,       LevelCode,       0},
    {QVI_CLOCKS_PER_STEP,  FileWord,        offsetof(_CAMERA_FILE, nClockDivider)},
    {QVI_LONG_SERIAL,      ItemWord,        48},
    {QVI_INTERFACE,        ItemWord,        40},
    {QVI_MIN_EXPOSURE,     FileWord,        offsetof(_CAMERA_FILE, nMinExposureNs)},
    {QVI_CAPS,             ItemWord,        76},
    {QVI_INFO_ZERO,        Constant,        0},
    {QVI_SENSOR_CONST_4,   FileWord,        offsetof(_CAMERA_FILE, nReg50Value)},
    {QVI_SENSOR_CONST_5,   FileWord,        offsetof(_CAMERA_FILE, nReg51Value)},
    {QVI_NO_COMPRESSION,   ItemWord,        88},
    {QVI_HAS_FLASH,        ItemWord,        96},
    {QVI_CAM_INFO22,       CamInfo22,       0},
    {QVI_FEATURE_33,       Feature33,       0},
    {QVI_HAS_PLUS,         HasPlus,         0},
    {QVI_CAMERA_NAME,      CameraName,      0},
    {QVI_PORT_VERSION,     PortVersion,     0},
    {QVI_HW_VERSION,       ItemWord,        280},
    {QVI_ROI_XY_STEP,      RoiSteps,        0},
    {QVI_ROI_WH_STEP,      RoiSteps,        1},
    {QVI_GRABBER_KIND,     ItemWord,        284},
    {QVI_CUR_CAL_EXISTS,   CurCalExists,    0},
    {QVI_FLASH_SIZE,       FlashSize,       0},
    {QVI_CAL_FOLDER,       CalFolder,       0},
    {QVI_SENSOR_CONST_6,   FileWord,        offsetof(_CAMERA_FILE, nBayerPattern)},
    {QVI_FRAME_SIZE,       FrameSize,       0},
    {QVI_EXT_FEATURES,     NewGenFlag,      0},
    {QVI_CAL_FILE_NAME,    CalFileName,     0},
    {QVI_FEATURE_48,       Feature48,       0},
    {QVI_HAS_DISK,         HasDisk,         0},
    {QVI_FEATURE_50,       Feature50,       0},
    {QVI_FEATURE_51,       Feature51,       0},
    {QVI_FEATURE_52,       Feature52,       0},
    {QVI_FEATURE_53,       Feature53,       0},
    {QVI_FEATURE_54,       Feature54,       0},
    {QVI_SUB_MODEL,        ItemWord,        60},
    {QVI_SENSOR_BITS,      SensorBitsItem,  0},
    {QVI_FEATURE_57,       Feature57,       0},
    {QVI_HAS_EXP_MODE2,    ItemWord,        64},
    {QVI_LIVE_BUF_SIZE,    LiveBufSize,     0},
    {QVI_FEATURE_60,       Feature60,       0},
    {QVI_BOARD_COUNT,      BoardCount,      0},
    {QVI_BOARD_LIST,       BoardList,       0},
    {QVI_FEATURE_63,       Feature63,       0},
    {QVI_HAS_PIV_TIMING,   CapsBit,         10},
    {QVI_FEATURE_65,       Feature65,       0},
    {QVI_HAS_H264,         HasH264,         0},
    {QVI_FEATURE_67,       Feature67,       0},
    {QVI_HAS_BROC,         HasBroc,         0},
    {QVI_FEATURE_69,       Feature69,       0},
    {QVI_HD_MODE,          HdMode,          0},
    {QVI_HD_WIDTH,         HdSide,          0},
    {QVI_HD_HEIGHT,        HdSide,          1},
    {QVI_FEATURE_73,       Feature73,       0},
    {QVI_CAPS_BIT8,        CapsBit,         8},
    {QVI_DISK_SIZE,        DiskSize,        0},
    {QVI_HAS_LIVE,         HasLive,         0},
    {QVI_FEATURE_77,       Feature77,       0},
    {QVI_FEATURE_78,       Feature78,       0},
    {QVI_FEATURE_79,       Feature79,       0},
    {QVI_CAPS_BIT19,       CapsBit,         19},
    {QVI_FEATURE_81,       Feature81,       0},
    {QVI_HAS_MOTOR_LENS,   HasMotorLens,    0},
    {QVI_SIGNATURE,        ItemWord,        304},
    {QVI_FEATURE_84,       Feature84,       0},
    {QVI_IS_PCIX,          IsPciX,          0},
    {QVI_ENUM_WORD100,     ItemWord,        100},
    {QVI_ENUM_WORD104,     ItemWord,        104},
    {QVI_RAW_OPTION,       ItemWord,        108},
    {QVI_MAC_ADDRESS,      ItemWords,       112},
    {QVI_IP_ADDRESS,       ItemWord,        120},
    {QVI_ADAPTER_MAC,      ItemWords,       136},
    {QVI_ADAPTER_IP,       ItemWord,        144},
    {QVI_ADAPTER_MASK,     ItemWord,        148},
    {QVI_IP_MASK,          ItemWord,        124},
    {QVI_ADAPTER_MTU,      ItemWord,        72},
    {QVI_COMMENT,          Comment,         0},
    {QVI_CAM_INFO26,       CamInfoNewGen,   kCamInfo26},
    {QVI_CAM_INFO27,       CamInfoNewGen,   kCamInfo27},
    {QVI_CAM_INFO32,       CamInfoNewGen,   kCamInfo32},
    {QVI_CAM_INFO35,       CamInfoChecked,  kCamInfo35},
    {QVI_CAM_INFO34,       DiskSpeed,       0},
    {QVI_DARK_COLUMNS,     DarkColumns,     0},
    {QVI_PERIOD_QUANTUM,   PeriodQuantumItem, 0},
    {QVI_DARK_SKIP,        DarkSkip,        0},
    {QVI_POLY_PSC,         PolyPsc,         0},
    {QVI_EXTRA_COLUMNS,    ExtraColumns,    0},
    {QVI_CAM_INFO206,      CamInfoPlain,    kCamInfo206},
    {QVI_SSD_ID_HASH,      DiskIdHash,      0},
    {QVI_LENS_CONFIG,      LensConfig,      0},
};
// clang-format on

}  // namespace

// Finds the item's row and lets its function write the outputs. The order of the rows has no
// meaning as long as no item appears twice; with a duplicate the first row would win.
QV_ERROR COrvCamera::GetInfo(QV_INFO item, uint32_t* out1, uint32_t* out2) {
    // Both pointers are required, even for items that fill only one word, since the answer
    // functions do not check them.
    if (out1 == nullptr || out2 == nullptr) return QV_ERR_BAD_PARAMETER;
    *out2 = 0;
    for (const InfoRow& row : kInfoRows) {
        if (row.item != item) continue;
        // Built only after a match, so an unknown item does not pay for encoding the record.
        Info info(*this, out1, out2);
        return row.answer(info, row.arg);
    }
    // An item without a row ends here, with out2 already zeroed and out1 untouched.
    return QV_ERR_NOT_SUPPORTED;
}

// Stores one of the three writable items. It takes no lock itself; the name is read by others
// under the settings lock, which the caller must hold alone.
QV_ERROR COrvCamera::SetInfo(QV_INFO item, uint32_t valueLow, uint32_t valueHigh) {
    // The two words are the halves of an address in the caller's memory: low 0x12345678 and high
    // 0x7FFF form 0x7FFF12345678.
    void* value = reinterpret_cast<void*>(uintptr_t{valueLow} | (uint64_t{valueHigh} << 32));
    // Tested before the address, so an item that cannot be written is reported as such even when
    // the value is null.
    if (item != QVI_CAMERA_NAME && item != QVI_COMMENT && item != QVI_LENS_CONFIG) return QV_ERR_NOT_SUPPORTED;
    if (value == nullptr) return QV_ERR_BAD_PARAMETER;
    if (item == QVI_CAMERA_NAME) {
        // A longer name is cut to what the name field holds with its terminator.
        const char* name = static_cast<const char*>(value);
        const size_t length = strnlen(name, kNameBytes - 1);
        // Clearing the whole field first removes the tail of a longer old name and leaves the
        // terminator behind the new one.
        std::memset(m_Id.m_szName, 0, sizeof m_Id.m_szName);
        std::memcpy(m_Id.m_szName, name, length);
        // The identity is updated first, so the name item answers the new name even when there is
        // no port to store it.
        if (m_pPort != nullptr) m_pPort->WriteCameraName(m_Id.m_szName);
    } else if (item == QVI_COMMENT) {
        std::array<uint8_t, kCommentBytes> block{};
        // Always reads kCommentBytes from the caller, however short the text in it, so the caller
        // must supply a full block.
        std::memcpy(block.data(), value, block.size());
        if (m_pPort != nullptr) m_pPort->ReadWriteCameraComment(kPortCommentWrite, block.data());
    } else {
        m_Lens.WriteConfig(static_cast<const _LENS_CFG*>(value));
    }
    return QV_ERR_NONE;
}
