// A recording's round trip on every family of camera the simulated cameras
// speak, on the private test network: the camera records a few frames; frames
// 0, 1 and the last are read from it as images (QvMemoryReadFrame); the whole
// recording is downloaded frame by frame as an application does it
// (QvMemoryDownloadRawFrame, the old P family by its address list); the
// downloaded folder is then read twice: through the raw-file plug-in, whose
// records must hold the bytes the camera keeps for each frame, and through the
// driver as a camera (QvOpenRawCamera), whose images must be the ones read from
// the camera with the same settings. In plus mode and outside it, with 8-bit
// and with deeper samples, where the camera has them.
//
// The simulated camera's memory holds its pattern (CSimCamera::PatternByte):
// every frame of a recording is different, and where a frame lies and how many
// bytes a read of it sends follows the camera's frame geometry, written out
// per camera below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "QvPort.h"
#include "driver/driver_state.h"
#include "driver/xport.h"
#include "imagelib/image_bytes.h"
#include "tests/driver/sim_camera_read_out.h"
#include "tests/sim/sim_bn_camera.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kFrames = 3;
constexpr uint32_t kWidth = 64, kHeight = 32;  // the region every camera but the BN records
// Vendor information byte 210: the camera has plus mode.
constexpr size_t kVendorPlus = 210;
// The driver's own parameter that turns the correction of defective pixels off.
constexpr QV_PARAM kDotCorrection = 1005;

// How the driver reaches the camera.
enum class Link : uint8_t {
    PGE,  // binary protocol, the P Gigabit-Ethernet plug-in
    JGE,  // binary protocol, the J Gigabit-Ethernet plug-in (command port 1028)
    KF,   // text protocol, the KF plug-in
    BN,   // text protocol, the BN plug-in
};

// How the played image compares with the image read from the camera.
enum class Images : uint8_t {
    // The same read-out on the same bytes under the same settings: equal byte for byte.
    Same,
    // A new-generation J5 that finishes its frames itself: the camera's image
    // comes through the camera-processed stage, which repeats rows H - 4 and
    // H - 3 in the last two; the raw-file player always takes the host
    // pipeline, whose row repair repeats row H - 3 in the last row alone.
    // Equal but for row H - 2 outside plus mode; in plus mode the
    // camera-processed stage stretches the half-height image to the full
    // height where the host pipeline rebuilds the missing rows, and no row
    // need agree.
    ProcessedJ5,
    // The camera finishes its frames itself (its pipeline is on), and the
    // frames it records are not in its own geometry: the download stores the
    // sensor's samples, from which the player builds the image (the TR-mini
    // read-out's widened rows, build and resize to the region; the J read-out's
    // emulation of the camera's resizer). The simulated camera sends the
    // same bytes either way: the played image must read whole, into exactly
    // its size, and its bytes are not compared.
    BuiltFromSamples,
};

struct Variant {
    bool plus = false;
    uint32_t depth = 8;
};

// Where frame i of a recording lies in the camera's memory as the camera
// addresses it (i x stride), its bytes there, and the bytes the camera sends
// for a read that names no size (0: what the read asks for).
struct Placement {
    uint64_t stride = 0;
    uint32_t bytes = 0;  // 0: the stride
    uint32_t sends = 0;
    uint32_t Bytes() const { return bytes != 0 ? bytes : static_cast<uint32_t>(stride); }
};

struct TripCamera {
    const char* name;
    Link link;
    void (*make)(qvsim::CSimCamera&);  // the binary-protocol cameras
    uint32_t deepDepth;                // the deeper samples it records; 0: 8-bit samples only
    bool plus;                         // the camera has plus mode
    bool ownAddresses;                 // its frames at their own addresses, from its address list
    Placement (*placement)(const Variant&);
    Images images;
};

void PrintTo(const TripCamera& c, std::ostream* os) { *os << c.name; }

// ---- the cameras and where they keep their frames ----

// The P camera before the new generation: its address list gives frame j
// kPUnitsApart units of 1280 bytes after frame j - 1. In plus mode the list's
// units count twice and the read-out halves the address back.
constexpr uint32_t kPUnitsApart = 40;
constexpr uint64_t kPUnit = 1280;
constexpr uint32_t kPPacket = 1280;
// Packets of a frame of `samples` 10-bit samples carried `payload` bytes to a packet.
constexpr uint32_t PPacketBytes(uint32_t samples, uint32_t payload) {
    return ((samples * 10 + 7) / 8 + payload - 1) / payload * kPPacket;
}

void OldP(qvsim::CSimCamera& c, uint16_t modelNumber) {
    qvsim::MakePCamera(c, {.modelNumber = modelNumber, .serial = 19019, .colour = false});
    qvsim::LayRecordedFrames(c, 16, kPUnitsApart);
    c.vendorInfo[kVendorPlus] = 1;
}
// The cameras of the P transport that answer at the address of the test.
void OnTheTestAddress(qvsim::CSimCamera& c) {
    c.infoItems[51] = {kCameraIp, 0xFFFFFF00};
    c.vendorInfo[kVendorPlus] = 1;
}

// The J cameras, offering plus mode. Without dark columns their frames lie
// 64 x 32 samples of 10 bits (2560 bytes) apart, half of that in plus mode,
// where the read-out halves the address. A memory read of the J transport
// names no size: the camera sends the frame's transfer, aligned to 4096.
void PlusJ(qvsim::CSimCamera& c, const qvsim::JCameraSpec& spec) {
    qvsim::MakeJCamera(c, spec);
    c.vendorInfo[kVendorPlus] = 1;
}
Placement JPlacement(const Variant& v) { return Placement{.stride = v.plus ? 1280u : 2560u, .sends = 4096}; }

const TripCamera kCameras[] = {
    // The P4 (model code 19) at firmware 150 sends its 8 dark rows above the
    // region and 40 dark columns ahead of each row, 1240 bytes to a packet;
    // plus mode halves the rows, dark rows included.
    {.name = "P4",
     .link = Link::PGE,
     .make = [](qvsim::CSimCamera& c) { OldP(c, 18); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = true,
     .placement =
         [](const Variant& v) {
             const uint32_t rows = v.plus ? (kHeight + 8) / 2 : kHeight + 8;
             const uint32_t packets = PPacketBytes((kWidth + 40) * rows, 1240);
             return Placement{.stride = kPUnitsApart * kPUnit, .bytes = packets, .sends = packets};
         },
     .images = Images::Same},
    // The P3 and P5 (model codes 18 and 20) of the first sensor variant: no
    // dark columns or rows, 1260 bytes to a packet.
    {.name = "P3",
     .link = Link::PGE,
     .make = [](qvsim::CSimCamera& c) { OldP(c, 17); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = true,
     .placement =
         [](const Variant& v) {
             const uint32_t rows = v.plus ? kHeight / 2 : kHeight;
             const uint32_t packets = PPacketBytes(kWidth * rows, 1260);
             return Placement{.stride = kPUnitsApart * kPUnit, .bytes = packets, .sends = packets};
         },
     .images = Images::Same},
    {.name = "P5",
     .link = Link::PGE,
     .make = [](qvsim::CSimCamera& c) { OldP(c, 19); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = true,
     .placement =
         [](const Variant& v) {
             const uint32_t rows = v.plus ? kHeight / 2 : kHeight;
             const uint32_t packets = PPacketBytes(kWidth * rows, 1260);
             return Placement{.stride = kPUnitsApart * kPUnit, .bytes = packets, .sends = packets};
         },
     .images = Images::Same},
    // A new-generation P3 (model code 18) finishes its frames itself: its
    // frames lie 64 x 32 samples of 10 bits (2560 bytes) apart, half of that
    // in plus mode, where the read-out halves the address.
    {.name = "P3NewGeneration",
     .link = Link::PGE,
     .make =
         [](qvsim::CSimCamera& c) {
             qvsim::MakeNewGenCamera(c);
             OnTheTestAddress(c);
         },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = [](const Variant& v) { return Placement{.stride = v.plus ? 1280u : 2560u}; },
     .images = Images::Same},
    // The J3 (model code 9) and J5 (model code 11), old and new generation.
    {.name = "J3",
     .link = Link::JGE,
     .make = [](qvsim::CSimCamera& c) { PlusJ(c, {.modelNumber = 8}); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = JPlacement,
     .images = Images::Same},
    {.name = "J5",
     .link = Link::JGE,
     .make = [](qvsim::CSimCamera& c) { PlusJ(c, {}); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = JPlacement,
     .images = Images::Same},
    {.name = "J3NewGeneration",
     .link = Link::JGE,
     .make = [](qvsim::CSimCamera& c) { PlusJ(c, {.modelNumber = 8, .newGen = true}); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = JPlacement,
     .images = Images::Same},
    {.name = "J5NewGeneration",
     .link = Link::JGE,
     .make = [](qvsim::CSimCamera& c) { PlusJ(c, {.newGen = true}); },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = JPlacement,
     .images = Images::ProcessedJ5},
    // A Z10 (model code 30) that keeps its calibration: it records the
    // sensor's own geometry, the region below 8 dark rows and behind 32 dark
    // columns: 96 x 40 samples of 10 bits, 4800 bytes apart (2400 in plus mode).
    {.name = "Z10OwnCalibration",
     .link = Link::PGE,
     .make =
         [](qvsim::CSimCamera& c) {
             qvsim::MakeOwnCalibrationZCamera(c);
             OnTheTestAddress(c);
         },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = [](const Variant& v) { return Placement{.stride = v.plus ? 2400u : 4800u}; },
     .images = Images::Same},
    // A Z9 (model code 27) without a calibration of its own finishes its
    // frames; it records the sensor window behind the resizer: 64 x 32 is
    // 64 x 24 on the sensor, behind 32 dark columns: 2880 bytes apart.
    {.name = "Z9",
     .link = Link::PGE,
     .make =
         [](qvsim::CSimCamera& c) {
             qvsim::MakeNewGenCamera(c, {.modelNumber = 26, .serial = 27027});
             OnTheTestAddress(c);
         },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = [](const Variant& v) { return Placement{.stride = v.plus ? 1440u : 2880u}; },
     .images = Images::BuiltFromSamples},
    // The TR7M (model code 37) at firmware 200: the region 64 x 32 is 64 x 24
    // on the sensor, behind 16 dark columns, and every frame leads with its
    // 128-byte block: 2528 bytes apart. Its read-out does not halve addresses.
    {.name = "TR7M",
     .link = Link::PGE,
     .make =
         [](qvsim::CSimCamera& c) {
             qvsim::MakeTrMiniCamera(c);
             OnTheTestAddress(c);
         },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = [](const Variant&) { return Placement{.stride = 2528}; },
     .images = Images::BuiltFromSamples},
    // The TR-mini of the TRMH firmware (model code 43) has no resizer: the
    // region behind its 64 dark columns, and the 128-byte block: 5248 bytes
    // apart, more than two bytes a pixel of the region.
    {.name = "TRMH",
     .link = Link::PGE,
     .make =
         [](qvsim::CSimCamera& c) {
             qvsim::PCameraSpec spec = qvsim::kTrMiniSpec;
             spec.modelNumber = 42;
             qvsim::MakeTrMiniCamera(c, spec, false, true);
             OnTheTestAddress(c);
         },
     .deepDepth = 10,
     .plus = true,
     .ownAddresses = false,
     .placement = [](const Variant&) { return Placement{.stride = 5248}; },
     .images = Images::BuiltFromSamples},
    // The KF camera's frames: 64 x 32 bytes and the border, as the camera
    // streams its 8-bit download format.
    {.name = "KF",
     .link = Link::KF,
     .make = nullptr,
     .deepDepth = 0,
     .plus = false,
     .ownAddresses = false,
     .placement = nullptr,
     .images = Images::Same},
    // The BN camera's frames of the split memory: 512 x 144 bytes and the border.
    {.name = "BN",
     .link = Link::BN,
     .make = nullptr,
     .deepDepth = 0,
     .plus = false,
     .ownAddresses = false,
     .placement = nullptr,
     .images = Images::Same},
};

// ---- the downloaded folder ----

// The text of the first element `name` of a description, or empty.
std::string Element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t from = xml.find(open);
    if (from == std::string::npos) return {};
    const size_t to = xml.find(close, from);
    if (to == std::string::npos) return {};
    return xml.substr(from + open.size(), to - from - open.size());
}

// The raw-file plug-in on a downloaded folder, opened as the driver opens a
// recording: by its name below the root folder.
class RawPlugIn {
public:
    RawPlugIn(const std::string& root, const std::string& name) {
        loaded_ = port_.LoadPortLibrary(QV_PLUGIN_DIR "/QvPortRAW.so") == 1;
        if (!loaded_) return;
        _QV_LINKINIT link{};
        snprintf(link.szFolder, sizeof link.szFolder, "%s", root.c_str());
        _QV_ENUMITEMEX item{};
        snprintf(item.szName, sizeof item.szName, "%s", name.c_str());
        uint32_t count = 1;
        open_ = port_.LinkInit(&link) == PO_ERR_NONE && port_.Enumerate(&item, &count, 0xFFFFFFFFu) == PO_ERR_NONE &&
                count == 1 && port_.Open(&item) == PO_ERR_NONE;
    }
    ~RawPlugIn() {
        if (open_) port_.Close();
    }
    bool Open() const { return loaded_ && open_; }
    // `length` bytes of the frame at `address` (fixed records) or of index
    // `index` (length-prefixed records).
    std::vector<uint8_t> Read(uint64_t address, uint32_t index, uint32_t length) {
        std::vector<uint8_t> bytes(length, 0xEE);
        uint32_t count = 0;
        EXPECT_EQ(port_.ReadImage(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), index,
                                  bytes.data(), length, 0, 0, &count),
                  PO_ERR_NONE)
            << "frame " << index;
        return bytes;
    }

private:
    CXPort port_;
    bool loaded_ = false, open_ = false;
};

// ---- the round trip ----

class RecordingRoundTrip : public qvtest::SimCameraReadOut, public testing::WithParamInterface<TripCamera> {
protected:
    void TearDown() override {
        SimCameraReadOut::TearDown();
        if (kf_) kf_->Stop();
        if (bn_) bn_->Stop();
    }

    void Start() {
        const TripCamera& c = GetParam();
        switch (c.link) {
        case Link::PGE:
        case Link::JGE:
            c.make(model_);
            model_.framesPerStatus = 64;
            StartCamera(kCameraIp, c.link == Link::JGE ? qvsim::JCameraSpec{}.commandPort
                                                       : qvsim::CSimNetworkCamera::kCommandPort);
            break;
        case Link::KF:
            kfModel_.SetIdentity({.busAddress = 0x01, .cameraType = qvsim::KFIdentity::kColourCamera});
            kfModel_.Change([](qvsim::KFValues& v) {
                v.width = kWidth;
                v.height = kHeight;
                v.stopsAtTrigger = true;
            });
            kfModel_.Frames().FillRecorded(0, kFrames, kWidth, kHeight, 3);
            kf_ = std::make_unique<qvsim::CSimKFCamera>(kfModel_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket);
            ASSERT_TRUE(kf_->Start());
            ListTextCamera(QV_PLUGIN_DIR "/QvPortKF.so");
            break;
        case Link::BN:
            for (uint32_t k = 0; k < kFrames; ++k)
                bnFrames_.push_back(qvsim::MakeBNFrame(kBnRows, 11 + k, false, static_cast<uint16_t>(k)));
            bnModel_.FillFrames(0, kFrames);
            for (uint32_t k = 0; k < kFrames; ++k) bnModel_.SetFrame(k, bnFrames_[k]);
            bnModel_.Change([](qvsim::BNValues& v) { v.stopsAtTrigger = true; });
            bn_ = std::make_unique<qvsim::CSimBNCamera>(bnModel_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket);
            ASSERT_TRUE(bn_->Start());
            ListTextCamera(QV_PLUGIN_DIR "/QvPortBN.so");
            break;
        }
    }

    // The text-protocol camera's record as its plug-in enumerates it, placed
    // in the finder's list (the driver's enumeration does not visit them).
    void ListTextCamera(const char* plugin) {
        CXPort binding;
        ASSERT_EQ(binding.LoadPortLibrary(plugin), 1);
        std::vector<_QV_ENUMITEMEX> records(8);
        auto count = static_cast<uint32_t>(records.size());
        ASSERT_EQ(binding.Enumerate(records.data(), &count, 0), PO_ERR_NONE);
        ASSERT_EQ(count, 1u);
        textRecord_ = records[0];
        std::lock_guard lock(g_DriverStateLock);
        g_CamFinder.ResetEnumeratedCameras();
        g_CamFinder.AddEnumeratedCamera(&textRecord_);
    }

    void OpenCamera() {
        switch (GetParam().link) {
        case Link::PGE: ASSERT_EQ(QvOpenCamera(CameraId(QV_ENUM_PGE), &handle_), QV_ERR_NONE); break;
        case Link::JGE: ASSERT_EQ(QvOpenCamera(CameraId(QV_ENUM_JGE), &handle_), QV_ERR_NONE); break;
        case Link::KF:
        case Link::BN: ASSERT_EQ(QvOpenCamera(textRecord_.nCameraId, &handle_), QV_ERR_NONE); break;
        }
    }

    // The region, the samples and plus mode of the variant, with every image
    // setting neutral and nothing corrected: the same on the camera and on the
    // player. Returns the settings in force.
    _QV_SETTINGS WriteTripSettings(QV_HANDLE handle, const Variant& v) {
        const TripCamera& c = GetParam();
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        EXPECT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
        struct Setting {
            QV_PARAM id;
            uint32_t value;
        };
        std::vector<Setting> settings = {
            {QVP_NOISE_RED, 0}, {QVP_GAMMA, 10},  {QVP_BRIGHTNESS, 25}, {QVP_CONTRAST, 10},
            {QVP_LUT, 0},       {QVP_SHARPEN, 0}, {QVP_ROT_ANGLE, 0},   {QVP_FLIP, 0},
        };
        const bool text = c.link == Link::KF || c.link == Link::BN;
        if (!text) {
            const uint32_t format = v.depth > 8 ? IMG_FMT_MONO16 : IMG_FMT_MONO8;
            settings.insert(settings.end(), {{QVP_ROIWIDTH, kWidth},
                                             {QVP_ROIHEIGHT, kHeight},
                                             {QVP_ROIX, 0},
                                             {QVP_ROIY, 0},
                                             {QVP_IMG_FORMAT, format},
                                             {QVP_PIX_DEPTH, v.depth},
                                             {QVP_CMP_RATIO, 100},
                                             {QVP_GAUSS_FLT, 0},
                                             {QVP_GAIN, 0},
                                             {kDotCorrection, 0}});
            if (c.plus) settings.push_back({QVP_PLUS, v.plus ? 1u : 0u});
        }
        for (const Setting& setting : settings)
            EXPECT_EQ(QvSetParameter(handle, &s, setting.id, setting.value), QV_ERR_NONE) << "parameter " << setting.id;
        EXPECT_EQ(QvRefreshCameraSettings(handle, &s), QV_ERR_NONE);
        // The text-protocol cameras deliver their frames in their raw form, as
        // the player reads them (their compressed form does not reach a recording).
        if (text) {
            EXPECT_EQ(QvEnableRawMode(handle, kTextRawFrames), QV_ERR_NONE);
        }
        EXPECT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
        return s;
    }

    // Records kFrames frames and waits for the camera to finish.
    void Record() {
        ASSERT_EQ(QvMemoryStartGrab(handle_, 0, 0, kFrames, 0, nullptr, 0, nullptr), QV_ERR_NONE);
        ASSERT_EQ(QvTrigger(handle_), QV_ERR_NONE);
        if (GetParam().link == Link::KF) {
            uint32_t frames = 0;
            ASSERT_EQ(QvMemoryStopGrab(handle_, &frames), QV_ERR_NONE);
            // The camera shows its live view again, its recording held.
            kfModel_.Change([](qvsim::KFValues& v) { v.state = qvsim::kfstate::kLive; });
        }
        // Each status read passes frames of the simulated camera: the recording
        // ends within a few.
        uint32_t busy = 1, state = 0;
        for (int i = 0; i < 100 && busy != 0; ++i)
            ASSERT_EQ(QvGetCameraStatus(handle_, &busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE);
        ASSERT_EQ(busy, 0u) << "the recording ended";
    }

    // The image of frame `index` at `address`, into a caller's image of exactly
    // its size; nothing may be written behind it.
    static std::vector<uint8_t> ReadImage(QV_HANDLE handle, uint64_t address, uint32_t index, size_t bytes) {
        std::vector<uint8_t> out(bytes + kCanaryBytes, kCanary);
        EXPECT_EQ(QvMemoryReadFrame(handle, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), index,
                                    out.data()),
                  QV_ERR_NONE)
            << "frame " << index;
        ExpectCanary(out, bytes);
        out.resize(bytes);
        return out;
    }

    // The bytes the camera keeps of frame `index`: from where it lies, its own
    // bytes (a text-protocol camera's pixels, then the frame's border).
    std::vector<uint8_t> KeptFrame(uint32_t index, const Variant& v) {
        const TripCamera& c = GetParam();
        if (c.link == Link::KF || c.link == Link::BN) {
            auto [bytes, border] = TextFrame(index);
            bytes.insert(bytes.end(), border.begin(), border.end());
            return bytes;
        }
        const Placement p = c.placement(v);
        std::vector<uint8_t> bytes(p.Bytes());
        const uint64_t at = uint64_t{index} * p.stride;
        for (uint32_t i = 0; i < bytes.size(); ++i)
            bytes[i] = model_.MemoryByte(qvsim::CSimCamera::kImageMemory, at + i);
        return bytes;
    }
    std::pair<std::vector<uint8_t>, qvsim::BorderBlock> TextFrame(uint32_t index) {
        if (GetParam().link == Link::BN) return {bnFrames_[index].rows, bnFrames_[index].borderHost};
        const auto frame = kfModel_.Frames().Recorded(index);
        EXPECT_TRUE(frame.has_value()) << "frame " << index;
        if (!frame) return {};
        return {frame->raw8, frame->borderHost};
    }

    void RoundTrip(const Variant& v);

    static constexpr uint32_t kTextRawFrames = 3;  // QvEnableRawMode: the text cameras' raw frames
    static constexpr uint32_t kBnRows = 144;       // a frame of the split memory

    qvsim::CSimKFModel kfModel_;
    std::unique_ptr<qvsim::CSimKFCamera> kf_;
    qvsim::CSimBNModel bnModel_;
    std::unique_ptr<qvsim::CSimBNCamera> bn_;
    std::vector<qvsim::BNFrame> bnFrames_;
    _QV_ENUMITEMEX textRecord_{};
};

void RecordingRoundTrip::RoundTrip(const Variant& v) {
    const TripCamera& c = GetParam();
    const std::vector<uint32_t> read = {0, 1, kFrames - 1};

    // The camera: record, read frames as images, download every frame.
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    const _QV_SETTINGS s = WriteTripSettings(handle_, v);
    ASSERT_FALSE(HasFailure());
    if (c.link != Link::KF && c.link != Link::BN) {
        ASSERT_EQ(s.nRoiWidth, kWidth);
        ASSERT_EQ(s.nRoiHeight, kHeight);
        ASSERT_EQ(s.nPixDepth, v.depth);
        ASSERT_EQ(s.bPlus, v.plus ? 1u : 0u);
    }
    const size_t imageBytes = size_t{s.nRoiWidth} * s.nRoiHeight * GetImageSizeBytes(s.nImgFormat, 1);
    if (c.link == Link::PGE || c.link == Link::JGE) {
        if (const uint32_t sends = c.placement(v).sends; sends != 0)
            model_.Change([&](qvsim::CSimCamera& m) { m.imageBytes = sends; });
    }
    ASSERT_NO_FATAL_FAILURE(Record());
    std::vector<uint64_t> addresses(kFrames, 0);
    if (c.ownAddresses) {
        ASSERT_EQ(QvGetAddressList(handle_, 0, kFrames, addresses.data()), QV_ERR_NONE);
    }
    std::vector<std::vector<uint8_t>> live;
    for (const uint32_t frame : read) live.push_back(ReadImage(handle_, addresses[frame], frame, imageBytes));
    qvtest::TempDir dir;
    const std::string folder = dir.Path("recording");
    std::filesystem::create_directories(folder);
    std::string base = folder + "/rec";
    for (uint32_t seq = 0; seq < kFrames; ++seq) {
        // Frames at their own addresses leave the size to the driver (0);
        // others go by their index in the recording.
        const uint32_t frame = c.ownAddresses ? 0 : seq;
        ASSERT_EQ(QvMemoryDownloadRawFrame(handle_, base.data(), static_cast<uint32_t>(addresses[seq]),
                                           static_cast<uint32_t>(addresses[seq] >> 32), frame, seq, kFrames),
                  QV_ERR_NONE)
            << "frame " << seq;
    }
    ASSERT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
    handle_ = nullptr;

    // The raw-file plug-in: each frame's bytes as the camera keeps them.
    const std::string xml = qvtest::ReadFile(folder + "/rawfile.xml");
    ASSERT_EQ(std::strtoul(Element(xml, "FrameCount").c_str(), nullptr, 10), kFrames) << xml;
    const uint32_t frameSize = static_cast<uint32_t>(std::strtoul(Element(xml, "FrameSize").c_str(), nullptr, 10));
    ASSERT_NE(frameSize, 0u) << xml;
    {
        RawPlugIn player(dir.Path(""), "recording");
        ASSERT_TRUE(player.Open());
        for (const uint32_t frame : read) {
            const std::vector<uint8_t> kept = KeptFrame(frame, v);
            // A record of its own length for each frame at its own address;
            // else records of the recording's frame size, back to back.
            const uint32_t length = c.ownAddresses ? static_cast<uint32_t>(kept.size()) : frameSize;
            ASSERT_GE(length, kept.size()) << "a record cannot hold the camera's frame " << frame;
            const std::vector<uint8_t> got = player.Read(uint64_t{frame} * frameSize, frame, length);
            const auto wrong = std::mismatch(kept.begin(), kept.end(), got.begin());
            EXPECT_TRUE(wrong.first == kept.end()) << "frame " << frame << ": byte " << wrong.first - kept.begin()
                                                   << " of its " << kept.size() << " is not the camera's";
        }
    }

    // The driver's player: the images read from the camera.
    QV_HANDLE played = nullptr;
    ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &played), QV_ERR_NONE);
    const _QV_SETTINGS ps = WriteTripSettings(played, v);
    EXPECT_EQ(ps.nRoiWidth, s.nRoiWidth);
    EXPECT_EQ(ps.nRoiHeight, s.nRoiHeight);
    EXPECT_EQ(ps.nImgFormat, s.nImgFormat);
    EXPECT_EQ(ps.nPixDepth, s.nPixDepth);
    EXPECT_EQ(ps.bPlus, s.bPlus);
    const size_t rowBytes = imageBytes / s.nRoiHeight;
    for (size_t k = 0; k < read.size(); ++k) {
        const uint32_t frame = read[k];
        const std::vector<uint8_t> image = ReadImage(played, 0, frame, imageBytes);
        Images images = c.images;
        if (images == Images::ProcessedJ5 && v.plus) images = Images::BuiltFromSamples;
        if (images == Images::BuiltFromSamples) continue;
        // The rows where the two read-outs repair differently.
        const size_t apart = images == Images::ProcessedJ5 ? s.nRoiHeight - 2 : s.nRoiHeight;
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < imageBytes; ++i)
            if (i / rowBytes != apart && image[i] != live[k][i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << "frame " << frame << ": " << wrong
                             << " bytes differ from the camera's image, the first "
                             << "at row " << first / rowBytes << ", byte " << first % rowBytes;
    }
    EXPECT_EQ(QvCloseCamera(played), QV_ERR_NONE);
}

TEST_P(RecordingRoundTrip, FramesPlayBackAsTheCameraHoldsThemAndAsItsImages) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const TripCamera& c = GetParam();
    for (const bool plus : {false, true}) {
        if (plus && !c.plus) continue;
        for (const uint32_t depth : {8u, c.deepDepth}) {
            if (depth == 0) continue;
            SCOPED_TRACE(std::string(plus ? "plus mode, " : "") + std::to_string(depth) + "-bit samples");
            RoundTrip({.plus = plus, .depth = depth});
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, RecordingRoundTrip, testing::ValuesIn(kCameras),
                         [](const testing::TestParamInfo<TripCamera>& info) { return std::string(info.param.name); });

}  // namespace
