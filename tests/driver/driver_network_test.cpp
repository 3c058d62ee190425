// The driver's public interface with the built plug-ins, against simulated
// cameras on the private test network: enumeration of the P-family Ethernet
// port, network pre-configuration and the Wi-Fi calls, and the sample program
// run against the same cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "QvDriver.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/sim/sim_road_check.h"
#include "tests/support/eventually.h"
#include "tests/support/process_resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kNetMask = 0xFFFFFF00;

uint32_t CameraIp(int host) { return 0xC6120000u + static_cast<uint32_t>(host); }

// Reads the camera's status `reads` times, or, with none given, until it says
// the camera is not busy (at most 100 reads, each of which passes frames on
// the simulated camera). False when a read fails or the camera stays busy.
bool ReadStatus(QV_HANDLE h, int reads = 0) {
    uint32_t busy = 1, state = 0;
    for (int i = 0; i < (reads != 0 ? reads : 100) && (reads != 0 || busy != 0); ++i)
        if (QvGetCameraStatus(h, &busy, &state, nullptr, nullptr, nullptr, nullptr) != QV_ERR_NONE) return false;
    return reads != 0 || busy == 0;
}

// A camera parameter as the simulated camera holds it now (0: never set).
uint32_t ParameterOf(const qvsim::CSimCamera& camera, uint32_t number) {
    return camera.Look([&](const qvsim::CSimCamera& c) {
        const auto found = c.parameters.find(number);
        return found != c.parameters.end() ? found->second : 0u;
    });
}

// The address, mask and gateway last sent to a camera's MAC address.
std::array<uint32_t, 3> AddressSet(qvsim::CSimNetworkCamera& camera) {
    return camera.Camera().Look([](const qvsim::CSimCamera& c) {
        return std::array<uint32_t, 3>{c.newAddress, c.newMask, c.gateway};
    });
}

// Reads the camera's settings into `settings`, sets the record mode and a
// BGR24 window of width x height, writes them to the camera and gives the
// size of the window's image; 0 when a step fails.
uint32_t WriteBgrWindow(QV_HANDLE h, _QV_SETTINGS& settings, uint32_t recMode, uint32_t width, uint32_t height) {
    settings = {};
    settings.nSize = sizeof settings;
    uint32_t imageBytes = 0;
    const bool written = QvReadCameraSettings(h, &settings) == QV_ERR_NONE &&
                         QvSetParameter(h, &settings, QVP_REC_MODE, recMode) == QV_ERR_NONE &&
                         QvSetParameter(h, &settings, QVP_ROIWIDTH, width) == QV_ERR_NONE &&
                         QvSetParameter(h, &settings, QVP_ROIHEIGHT, height) == QV_ERR_NONE &&
                         QvSetParameter(h, &settings, QVP_IMG_FORMAT, 2) == QV_ERR_NONE &&  // BGR24
                         QvSetParameter(h, &settings, QVP_PIX_DEPTH, 24) == QV_ERR_NONE &&
                         QvRefreshCameraSettings(h, &settings) == QV_ERR_NONE &&
                         QvGetParameter(h, &settings, QVP_FRAME_SIZE_IMG, &imageBytes) == QV_ERR_NONE;
    return written ? imageBytes : 0;
}

class DriverOnTheNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
    }
    void TearDown() override {
        StopNeighbours();
        for (auto& camera : cameras_) camera->Stop();
    }

    // parameters: camera parameters the camera holds from the start, by number;
    // setUp: what else the camera is made of before it starts to serve.
    qvsim::CSimNetworkCamera& AddCamera(int host, qvsim::PCameraSpec spec,
                                        const std::map<uint32_t, uint32_t>& parameters = {},
                                        const std::function<void(qvsim::CSimCamera&)>& setUp = nullptr) {
        models_.push_back(std::make_unique<qvsim::CSimCamera>());
        qvsim::MakePCamera(*models_.back(), spec);
        for (const auto& [number, value] : parameters) models_.back()->parameters[number] = value;
        if (setUp) setUp(*models_.back());
        cameras_.push_back(std::make_unique<qvsim::CSimNetworkCamera>(*models_.back(), CameraIp(host), kNetMask,
                                                                      qvtest::CameraNamespaceSocket));
        EXPECT_TRUE(cameras_.back()->Start()) << "camera at 198.18.0." << host;
        return *cameras_.back();
    }

    // The cameras of the P-family Ethernet port, by address.
    std::vector<_QV_ENUMITEM> Enumerate() {
        std::vector<_QV_ENUMITEM> items(16);
        uint32_t count = static_cast<uint32_t>(items.size());
        EXPECT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_PGE), QV_ERR_NONE);
        items.resize(count);
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.nIpAddress < b.nIpAddress; });
        return items;
    }
    uint32_t IdOf(int host) {
        for (const auto& item : Enumerate())
            if (item.nIpAddress == CameraIp(host)) return item.nCameraId;
        ADD_FAILURE() << "camera 198.18.0." << host << " not listed";
        return 0;
    }

    // Two cameras at 198.18.0.2 and .3: the second opened as `worked`, the
    // first's id in `cycled`, for the test's thread to open and close. Beside
    // the test's thread, until StopNeighbours: one thread enumerating the port
    // back to back (a camera browser keeping its list fresh), each list counted
    // bad unless it lists both cameras, the worked one as open and the cycled
    // one as its open or close left it; and one working the open camera (its
    // status, information and settings read and written).
    void StartNeighbours(QV_HANDLE& worked, uint32_t& cycled) {
        AddCamera(2, {.serial = 2002, .macLow = 2});
        AddCamera(3, {.serial = 3003, .macLow = 3});
        ASSERT_EQ(QvOpenCamera(IdOf(3), &worked), QV_ERR_NONE);
        // Taken once the worked camera is open: an open camera keeps its id,
        // and the other is listed after it, under the same id each time.
        const uint32_t id = cycled = IdOf(2);
        enumerating_ = std::thread([this, id] {
            while (!neighboursDone_) {
                const std::vector<_QV_ENUMITEM> items = Enumerate();
                if (items.size() != 2 || items[0].nCameraId != id || items[1].bOpen != 1 || items[0].bOpen > 1)
                    ++badLists_;
                ++enumerations_;
            }
        });
        working_ = std::thread([this, worked] {
            while (!neighboursDone_) {
                uint32_t busy = 0, state = 0, width = 0, unused = 0;
                _QV_SETTINGS s{};
                s.nSize = sizeof s;
                if (QvGetCameraStatus(worked, &busy, &state, nullptr, nullptr, nullptr, nullptr) != QV_ERR_NONE ||
                    QvGetCameraInfo(worked, QVI_MAX_WIDTH, &width, &unused) != QV_ERR_NONE ||
                    QvReadCameraSettings(worked, &s) != QV_ERR_NONE ||
                    QvRefreshCameraSettings(worked, &s) != QV_ERR_NONE)
                    ++failedWork_;
                ++workCalls_;
            }
        });
    }
    void StopNeighbours() {
        neighboursDone_ = true;
        if (enumerating_.joinable()) enumerating_.join();
        if (working_.joinable()) working_.join();
    }

    std::vector<std::unique_ptr<qvsim::CSimCamera>> models_;
    std::vector<std::unique_ptr<qvsim::CSimNetworkCamera>> cameras_;
    std::atomic<bool> neighboursDone_{false};
    std::atomic<int> enumerations_{0}, badLists_{0}, workCalls_{0}, failedWork_{0};
    std::thread enumerating_, working_;
};

TEST_F(DriverOnTheNetwork, EnumerationListsTheCamerasWithModelSerialNameAddressAndState) {
    AddCamera(2, {.modelNumber = 18, .serial = 2002, .macLow = 2}).Camera().Change([](auto& c) { c.name = "left"; });
    AddCamera(3, {.modelNumber = 30, .subModel = 7, .serial = 3003, .firmware = 197, .macLow = 3});
    // A TR-M camera whose memory calibration failed at start-up: listed, but it cannot record.
    auto& failed = AddCamera(4, {.modelNumber = 30, .subModel = 7, .serial = 4004, .macLow = 4}).Camera();
    failed.Change([](auto& c) {
        c.hardwareError = 10006;
        c.registers[0x84080008] = 0x0BAD;
    });
    auto items = Enumerate();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].nState, 1u);
    EXPECT_EQ(items[2].nSerialNo, 4004u);
    EXPECT_EQ(items[2].nDdrRegister, 0x0BADu);
    std::vector<uint32_t> ids;
    for (const auto& item : items) ids.push_back(item.nCameraId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0xB0000, 0xB0001, 0xB0002}));
    items.pop_back();
    struct Expected {
        uint32_t model, serial, ip;
        const char* name;
    };
    const Expected expected[] = {{19, 2002, CameraIp(2), "left"}, {37, 3003, CameraIp(3), "Cam_0000003003"}};
    for (size_t i = 0; i < 2; ++i) {
        const _QV_ENUMITEM& item = items[i];
        EXPECT_EQ(item.nState, 356u) << i;
        EXPECT_EQ(item.nModelCode, expected[i].model) << i;
        EXPECT_EQ(item.nSerialNo, expected[i].serial) << i;
        EXPECT_EQ(item.nIpAddress, expected[i].ip) << i;
        EXPECT_EQ(item.nIpMask, 0xFFFFFF00u) << i;
        EXPECT_STREQ(item.szName, expected[i].name) << i;
        EXPECT_EQ(item.nInterface, 1u) << i;
        EXPECT_EQ(item.bOpen, 0u) << i;
        EXPECT_EQ(item.nAdapterIp, 0xC6120001u) << i;
        EXPECT_EQ(item.nAdapterMask, 0xFFFFFF00u) << i;
        EXPECT_EQ(item.nCmdPort, 1029u) << i;
        EXPECT_EQ(item.nMacHigh, 0x001Au) << i;
    }
    EXPECT_EQ(items[0].nMacLow, 2u);
    EXPECT_EQ(items[1].nMacLow, 3u);
    EXPECT_EQ(items[1].nCapabilities & 0x10, 0x10u) << "TR-M firmware above 196";
}

TEST_F(DriverOnTheNetwork, AnAdapterFilterThatMatchesNoAdapterFindsNoCamera) {
    auto& camera = AddCamera(2, {});
    ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_ENUM_ADAPTER, 0xC6120099, 0), QV_ERR_NONE);
    EXPECT_TRUE(Enumerate().empty());
    EXPECT_TRUE(camera.Camera().Commands().empty()) << "nothing was sent";
    ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_ENUM_ADAPTER, 0xC6120001, 0), QV_ERR_NONE);
    EXPECT_EQ(Enumerate().size(), 1u);
}

TEST_F(DriverOnTheNetwork, KeyTwoSetsTheAddressOfTheCameraWithThatMacAddress) {
    auto& other = AddCamera(2, {.macLow = 0x02});
    auto& target = AddCamera(3, {.macLow = 0x4D5E});
    EXPECT_EQ(QvPreConfigCamera(reinterpret_cast<uintptr_t>("00-1a-00-00-4d-5e"), QV_PRECFG_IP_BY_MAC, 0xC6120063,
                                0xFFFFFF00),
              QV_ERR_NONE);
    EXPECT_EQ(AddressSet(target)[0], 0xC6120063u);
    EXPECT_EQ(AddressSet(target)[1], 0xFFFFFF00u);
    EXPECT_EQ(AddressSet(other)[0], 0u);
    // No camera has this MAC address: both Gigabit-Ethernet plug-ins ask in vain.
    EXPECT_EQ(QvPreConfigCamera(reinterpret_cast<uintptr_t>("00:1A:00:00:00:77"), QV_PRECFG_IP_BY_MAC, 0xC6120064,
                                0xFFFFFF00),
              QV_ERR_PORT);
}

TEST_F(DriverOnTheNetwork, CameraKeysReachTheEnumeratedCamera) {
    auto& camera = AddCamera(4, {.firmware = 150, .macLow = 4});
    const uint32_t id = IdOf(4);
    ASSERT_EQ(QvPreConfigCamera(id, QV_PRECFG_SET_IP, 0xC6120044, 0xFFFF0000), QV_ERR_NONE);
    EXPECT_EQ(AddressSet(camera)[0], 0xC6120044u);
    EXPECT_EQ(AddressSet(camera)[1], 0xFFFF0000u);
    ASSERT_EQ(QvPreConfigCamera(id, QV_PRECFG_GATEWAY, 0xC61200FE, 0), QV_ERR_NONE);
    EXPECT_EQ(AddressSet(camera)[2], 0xC61200FEu);
    ASSERT_EQ(QvPreConfigCamera(id, QV_PRECFG_RESTORE_IP, 0, 0), QV_ERR_NONE);
    EXPECT_EQ(AddressSet(camera)[0], CameraIp(4)) << "the address found at enumeration";
    EXPECT_EQ(AddressSet(camera)[1], 0xFFFFFF00u);
}

TEST_F(DriverOnTheNetwork, WiFiCommandsAndScansReachTheCamera) {
    auto& camera = AddCamera(5, {.macLow = 5});
    auto& sim = camera.Camera();
    sim.Change([](qvsim::CSimCamera& c) {
        // The parameters the camera reports: the network name at 4, words at 36, 40 and 56.
        memcpy(&c.wifiParameters[4], "lab-net", 8);
        qvsim::PutLE32(c.wifiParameters, 36, 11);
        qvsim::PutLE32(c.wifiParameters, 40, 22);
        qvsim::PutLE32(c.wifiParameters, 56, 33);
        // Two access points: a count byte, then three signed bytes and a 32-byte name each.
        c.wifiScan[0] = 2;
        const int8_t first[3] = {-40, 6, 1}, second[3] = {-71, 11, 0};
        memcpy(&c.wifiScan[1], first, 3);
        memcpy(&c.wifiScan[4], "hall", 5);
        memcpy(&c.wifiScan[36], second, 3);
        memcpy(&c.wifiScan[39], "yard", 5);
    });
    const uint32_t id = IdOf(5);

    _QV_WIFI_CMD join{};
    join.nWord0 = 0x0103;
    strcpy(join.szNetworkName, "lab-net");
    strcpy(join.szPassPhrase, "secret-phrase");
    ASSERT_EQ(QvWiFiCommand(id, 0, &join), QV_ERR_NONE);
    const auto joined = sim.Look([](const qvsim::CSimCamera& c) { return c.wifiJoin; });
    EXPECT_EQ(joined[0], 0x03) << "the low byte of word 0";
    EXPECT_STREQ(reinterpret_cast<const char*>(&joined[1]), "lab-net");
    EXPECT_STREQ(reinterpret_cast<const char*>(&joined[33]), "secret-phrase");
    const auto connected = [&] { return sim.Look([](const qvsim::CSimCamera& c) { return c.wifiConnected; }); };
    EXPECT_TRUE(connected());

    _QV_WIFI_CMD query{};
    ASSERT_EQ(QvWiFiCommand(id, 2, &query), QV_ERR_NONE);
    EXPECT_STREQ(query.szNetworkName, "lab-net");
    EXPECT_EQ(query.nWord1, 11u);
    EXPECT_EQ(query.nWord2, 22u);
    EXPECT_EQ(query.nWord0, 33u);

    ASSERT_EQ(QvWiFiCommand(id, 1, &query), QV_ERR_NONE);
    EXPECT_FALSE(connected());

    std::array<_QV_WIFI_AP, 4> points{};
    int32_t count = 4;
    ASSERT_EQ(QvWiFiEnumAccessPoints(id, points.data(), &count), QV_ERR_NONE);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(points[0].anScanValue[0], -40);
    EXPECT_EQ(points[0].anScanValue[1], 6);
    EXPECT_EQ(points[0].anScanValue[2], 1);
    EXPECT_STREQ(points[0].szNetworkName, "hall");
    EXPECT_EQ(points[1].anScanValue[0], -71);
    EXPECT_STREQ(points[1].szNetworkName, "yard");
}

TEST_F(DriverOnTheNetwork, TheSampleProgramShowsTheCamerasItIsAskedToLookFor) {
    AddCamera(6, {.serial = 6006, .macLow = 6}).Camera().Change([](auto& c) { c.name = "bench"; });
    auto run = [](const std::string& arguments) {
        std::string output;
        FILE* sample = popen((std::string(QV_SAMPLE_PROGRAM) + " " + arguments + " 2>/dev/null").c_str(), "r");
        if (sample == nullptr) return output;
        char line[512];
        while (fgets(line, sizeof line, sample) != nullptr) output += line;
        EXPECT_EQ(pclose(sample), 0) << arguments;
        return output;
    };
    const std::string found = run("0x80");
    EXPECT_NE(found.find("Cameras found on the ports of filter 0x80: 1\n"), std::string::npos) << found;
    EXPECT_NE(found.find("  camera 0B0000  model 19  serial 6006  Ethernet  \"bench\"\n"), std::string::npos) << found;
    EXPECT_NE(found.find("      address 198.18.0.6\n"), std::string::npos) << found;
    // Without an argument it looks at recordings only and sends nothing.
    const size_t asked = cameras_.back()->Camera().Commands().size();
    const std::string local = run("");
    EXPECT_NE(local.find("Cameras found on the ports of filter 0x10000: 0\n"), std::string::npos) << local;
    EXPECT_EQ(cameras_.back()->Camera().Commands().size(), asked);
}

// ---- Open cameras on the network -------------------------------------------------

// What an application's callbacks heard: texts and completions, in order.
class Heard {
public:
    static void Text(void* context, char* text) { static_cast<Heard*>(context)->Add(text); }
    static void Done(void* context, QV_ERROR result, uint32_t flags) {
        static_cast<Heard*>(context)->Add("done " + std::to_string(result) + " " + std::to_string(flags));
    }
    // Waits for the n-th entry (a generous bound: the event, not the time, is tested).
    bool WaitFor(size_t n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_entries.size() >= n; });
    }
    std::vector<std::string> Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    void Add(std::string entry) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

// Commands of one code the camera received: the code is byte 3 of the 8-byte header.
size_t CommandsWithCode(const qvsim::CSimCamera& camera, uint8_t code) {
    size_t n = 0;
    for (const auto& command : camera.Commands()) n += command.size() >= 8 && command[3] == code ? 1 : 0;
    return n;
}

constexpr uint8_t kAttachCode = 0x04;
constexpr uint8_t kDetachCode = 0x05;
constexpr uint16_t kStatusBusyBit = 0x1;  // Get Status: the camera is busy

TEST_F(DriverOnTheNetwork, ACameraIsOpenedAttachedGivenSettingsHeardAndClosed) {
    auto& camera = AddCamera(2, {.serial = 2002, .macLow = 2});
    const uint32_t id = IdOf(2);
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(id, &handle), QV_ERR_NONE);
    ASSERT_NE(handle, nullptr);
    auto listed = Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bOpen, 1u) << "listed as open";
    EXPECT_EQ(listed[0].nCameraId, id) << "with the same id";
    EXPECT_EQ(QvOpenCamera(id, &handle), QV_ERR_IN_USE);

    const size_t attachesBefore = CommandsWithCode(camera.Camera(), kAttachCode);
    // The port attaches again and the settings are read back.
    EXPECT_EQ(QvAttach(handle), QV_ERR_NONE);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), kAttachCode), attachesBefore + 1);

    Heard heard;
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvQueueCameraSettings(handle, &settings, Heard::Done, 3, &heard), QV_ERR_NONE);
    ASSERT_TRUE(heard.WaitFor(1));
    // The record is validated and written to the camera.
    EXPECT_EQ(heard.Entries(), std::vector<std::string>{"done 0 3"});

    ASSERT_EQ(QvSetAnnouncementCallback(handle, Heard::Text, &heard), QV_ERR_NONE);
    ASSERT_TRUE(camera.Announce("REC_DONE"));
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(heard.Entries().back(), "REC_DONE_[198.18.0.2]");

    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
    EXPECT_GE(CommandsWithCode(camera.Camera(), kDetachCode), 1u);
    listed = Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bOpen, 0u);
    ASSERT_TRUE(camera.Announce("ACQ_STARTED"));
    // A text would come within a listener's wait; nobody listens any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard.Entries().size(), 2u);
}

// The settings a camera runs with come back through its plug-in's parameter
// reads with the read-back's repairs: on P firmware 125 the camera numbers
// sync-in modes 1 and 2 the other way, a frame count of 0xFFFFFFFF means 100,
// and the camera's window loses its dark rows.
TEST_F(DriverOnTheNetwork, TheSettingsReadBackFromTheCameraCarryTheRepairs) {
    constexpr uint32_t kCameraSyncIn = 7, kCameraFrames = 28, kCameraRoiWidth = 21, kCameraRoiHeight = 22;
    AddCamera(2, {.serial = 2004, .firmware = 125, .macLow = 4},
              {{kCameraSyncIn, 1}, {kCameraFrames, 0xFFFFFFFF}, {kCameraRoiWidth, 640}, {kCameraRoiHeight, 488}});
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &handle), QV_ERR_NONE);
    ASSERT_EQ(QvAttach(handle), QV_ERR_NONE) << "the settings are read back";
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadCameraSettings(handle, &settings), QV_ERR_NONE);
    EXPECT_EQ(settings.nSyncInCfg, 2u);
    EXPECT_EQ(settings.nFrames, 100u);
    EXPECT_EQ(settings.nRoiWidth, 640u);
    EXPECT_EQ(settings.nRoiHeight, 480u) << "the camera's window holds the sensor's 8 dark rows";
    EXPECT_EQ(settings.nRoiPixels, 640u * 480u);
    EXPECT_EQ(settings.nImgZoom, 100u);
    EXPECT_EQ(settings.nValidated, SETTINGS_VALIDATED);
    // Without recorded segments the array is empty.
    std::vector<_QV_SETTINGS> array(4);
    uint32_t count = 4;
    ASSERT_EQ(QvReadCameraSettingsArray(handle, 0, array.data(), nullptr, &count), QV_ERR_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// A record refreshed into a P camera with firmware 125 reads back from the
// camera with the read-back's repairs: the ROI and frames it was given, and the
// sync-in mode the camera holds numbered the other way.
TEST_F(DriverOnTheNetwork, ARefreshedRecordReadsBackFromTheCamera) {
    constexpr uint32_t kCameraSyncIn = 7, kCameraFrames = 28;
    auto& network = AddCamera(2, {.serial = 2006, .firmware = 125, .macLow = 6});
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &handle), QV_ERR_NONE);
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadDefaultSettings(handle, &settings), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_FRAMES, 321), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_SYNCIN_CFG, 1), QV_ERR_NONE);
    ASSERT_EQ(QvRefreshCameraSettings(handle, &settings), QV_ERR_NONE);
    const uint32_t held = ParameterOf(network.Camera(), kCameraSyncIn);
    ASSERT_EQ(ParameterOf(network.Camera(), kCameraFrames), 321u);

    _QV_SETTINGS back{};
    back.nSize = sizeof back;
    ASSERT_EQ(QvReadCameraSettings(handle, &back), QV_ERR_NONE);
    EXPECT_EQ(back.nFrames, 321u);
    EXPECT_EQ(back.nRoiWidth, settings.nRoiWidth);
    EXPECT_EQ(back.nRoiHeight, settings.nRoiHeight);
    const uint32_t swapped[] = {0, 2, 1, 4, 3};
    ASSERT_LT(held, 5u);
    EXPECT_EQ(back.nSyncInCfg, swapped[held]) << "the camera holds " << held;
    EXPECT_EQ(back.nValidated, SETTINGS_VALIDATED);
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// User data goes to the camera's flash page by page in the area its mode word
// selects and comes back within the caller's buffer; power-up settings are
// the camera's own: it is told to save them, and no record is sent.
TEST_F(DriverOnTheNetwork, UserDataAndPowerUpSettingsInTheCamerasFlash) {
    constexpr uint8_t kSaveConfigurationCode = 0xCF;
    constexpr uint32_t kUserPage = 3, kUserArea = (kUserPage << 16) + 0x2000;
    auto& camera = AddCamera(2, {.serial = 2005, .macLow = 5}, {}, [](qvsim::CSimCamera& c) { c.flashByArea = true; });
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &handle), QV_ERR_NONE);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
    ASSERT_EQ(QvWriteUserDataToFlash(handle, 1, kUserPage, static_cast<uint32_t>(data.size()), data.data()),
              QV_ERR_NONE);
    uint32_t size = 0;
    ASSERT_EQ(QvReadUserDataFromFlash(handle, 1, kUserPage, &size, nullptr), QV_ERR_NONE);
    EXPECT_EQ(size, 3000u);
    std::vector<uint8_t> back(2500, 0xEE);
    size = 2400;
    ASSERT_EQ(QvReadUserDataFromFlash(handle, 1, kUserPage, &size, back.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2400, back.begin()));
    EXPECT_EQ(back[2400], 0xEE) << "no more than the buffer holds";
    EXPECT_EQ(camera.Camera().Look([&](const auto& c) { return c.flashAreas.count(kUserArea); }), 1u);

    const size_t saves = CommandsWithCode(camera.Camera(), kSaveConfigurationCode);
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    EXPECT_EQ(QvWriteSettingsToFlash(handle, &settings), QV_ERR_NONE);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), kSaveConfigurationCode), saves + 1);
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// Two cameras, each with its own callback: a camera's text reaches its own
// callback once, and stops when its camera is closed.
TEST_F(DriverOnTheNetwork, EachCamerasAnnouncementsReachItsOwnCallbackOnce) {
    auto& first = AddCamera(2, {.serial = 2002, .macLow = 2});
    auto& second = AddCamera(3, {.serial = 3003, .macLow = 3});
    QV_HANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &a), QV_ERR_NONE);
    ASSERT_EQ(QvOpenCamera(IdOf(3), &b), QV_ERR_NONE);
    Heard heardA, heardB;
    ASSERT_EQ(QvSetAnnouncementCallback(a, Heard::Text, &heardA), QV_ERR_NONE);
    ASSERT_EQ(QvSetAnnouncementCallback(b, Heard::Text, &heardB), QV_ERR_NONE);
    ASSERT_TRUE(first.Announce("ACQ_STARTED"));
    ASSERT_TRUE(heardA.WaitFor(1));
    ASSERT_TRUE(second.Announce("REC_DONE"));
    ASSERT_TRUE(heardB.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heardA.Entries(), std::vector<std::string>{"ACQ_STAR_[198.18.0.2]"});
    EXPECT_EQ(heardB.Entries(), std::vector<std::string>{"REC_DONE_[198.18.0.3]"});

    EXPECT_EQ(QvCloseCamera(a), QV_ERR_NONE);
    ASSERT_TRUE(first.Announce("REC_DONE"));
    ASSERT_TRUE(second.Announce("ACQ_STARTED"));
    ASSERT_TRUE(heardB.WaitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heardA.Entries().size(), 1u) << "a closed camera's callback hears nothing";
    EXPECT_EQ(heardB.Entries(), (std::vector<std::string>{"REC_DONE_[198.18.0.3]", "ACQ_STAR_[198.18.0.3]"}));
    EXPECT_EQ(QvCloseCamera(b), QV_ERR_NONE);
}

// A request-queue callback runs once its request's work has let the camera's
// settings go, and an announcement outside any call: from either, a call that
// writes the settings or reads the recording goes on as from anywhere else
// (a recording read does not wait for the queue whose thread runs it), and
// only the close of the callback's own camera answers busy.
struct CallsFromACallback {
    QV_HANDLE handle = nullptr;
    uint32_t word = 0;  // a word of the camera's memory: a frame's read needs a recording
    Heard* heard = nullptr;
    // The result of each call, in the order made, then the entry "called".
    void Call() {
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        results = {QvReadCameraSettings(handle, &s), QvSetParameter(handle, &s, QVP_BRIGHTNESS, 30),
                   QvReadMemory(handle, QV_MEM_IMAGE, 0, 0, &word, sizeof word), QvCloseCamera(handle)};
        char called[] = "called";
        Heard::Text(heard, called);
    }
    static void FromQueue(void* context, QV_ERROR, uint32_t) { static_cast<CallsFromACallback*>(context)->Call(); }
    static void FromAnnouncement(void* context, char*) { static_cast<CallsFromACallback*>(context)->Call(); }
    std::vector<QV_ERROR> results;
};

TEST_F(DriverOnTheNetwork, QueueCallbacksAndAnnouncementsGoOnWithAnyCallButTheCloseOfTheirCamera) {
    auto& camera = AddCamera(2, {.serial = 2002, .macLow = 2});
    Heard heard;
    CallsFromACallback calls;
    calls.heard = &heard;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &calls.handle), QV_ERR_NONE);
    const std::vector<QV_ERROR> expected = {QV_ERR_NONE, QV_ERR_NONE, QV_ERR_NONE, QV_ERR_BUSY};

    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadCameraSettings(calls.handle, &settings), QV_ERR_NONE);
    ASSERT_EQ(QvQueueCameraSettings(calls.handle, &settings, CallsFromACallback::FromQueue, 3, &calls), QV_ERR_NONE);
    ASSERT_TRUE(heard.WaitFor(1));
    EXPECT_EQ(calls.results, expected) << "from the request queue's callback";

    calls.results.clear();
    ASSERT_EQ(QvSetAnnouncementCallback(calls.handle, CallsFromACallback::FromAnnouncement, &calls), QV_ERR_NONE);
    ASSERT_TRUE(camera.Announce("REC_DONE"));
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(calls.results, expected) << "from the announcement";
    EXPECT_EQ(QvCloseCamera(calls.handle), QV_ERR_NONE);
}

// The recording-to-disk mode and its write block as the status gives them.
// The status reads its own copies of the two, made as each call that wrote
// the settings ends, so that it answers while another call holds the settings
// (here a copy from the recorder disk, from inside whose progress callback
// another thread asks). A Z camera, whose modes go past 1: from mode 2 on the
// camera counts what it writes itself, and no write block is given.
TEST_F(DriverOnTheNetwork, TheStatusGivesTheDiskModeAndWriteBlockTheLastSettingsWriteLeft) {
    AddCamera(2, {.modelNumber = 29, .serial = 30030, .macLow = 2, .newGen = true});
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &h), QV_ERR_NONE);
    constexpr uint32_t kNotGiven = 0xDEADBEEF;
    auto statusWriteBlock = [&] {
        uint32_t busy = 0, state = 0, block = kNotGiven;
        EXPECT_EQ(QvGetCameraStatus(h, &busy, &state, nullptr, nullptr, &block, nullptr), QV_ERR_NONE);
        return block;
    };
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    ASSERT_EQ(QvReadCameraSettings(h, &s), QV_ERR_NONE);
    auto write = [&](uint32_t mode, uint32_t block) {
        EXPECT_EQ(QvSetParameter(h, &s, QVP_PROP, mode), QV_ERR_NONE) << mode;
        EXPECT_EQ(QvSetParameter(h, &s, QVP_PROP_WR_BLK, block), QV_ERR_NONE) << block;
        EXPECT_EQ(QvRefreshCameraSettings(h, &s), QV_ERR_NONE) << mode << " " << block;
    };
    struct DiskCase {
        uint32_t mode, block, given;
    };
    constexpr DiskCase kDiskCases[] = {{0, 7, 7}, {2, 9, kNotGiven}, {1, 11, 11}, {5, 12, kNotGiven}, {0, 13, 13}};
    for (const DiskCase& c : kDiskCases) {
        write(c.mode, c.block);
        EXPECT_EQ(statusWriteBlock(), c.given) << "mode " << c.mode << ", block " << c.block;
    }

    // From inside the copy's progress callback, which runs holding the
    // settings alone, the copier waits until this thread has asked.
    struct Meeting {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false, asked = false, waitedInVain = false;
        static void Progress(void* context, uint32_t, uint32_t) {
            auto* m = static_cast<Meeting*>(context);
            std::unique_lock hold(m->lock);
            if (m->inside) return;
            m->inside = true;
            m->changed.notify_all();
            // A generous bound, so that a status that waited for this hold
            // fails the test instead of hanging it.
            m->waitedInVain = !m->changed.wait_for(hold, std::chrono::seconds(60), [&] { return m->asked; });
        }
    } meeting;
    QV_ERROR copied = QV_ERR_FAILED;
    std::thread copier([&] { copied = QvMemoryReadFromDisk(h, 0, 0, 0, 0, 0, 2, Meeting::Progress, &meeting); });
    bool inside = false;
    {
        std::unique_lock hold(meeting.lock);
        inside = meeting.changed.wait_for(hold, std::chrono::seconds(60), [&] { return meeting.inside; });
    }
    uint32_t given = 0;
    if (inside) given = statusWriteBlock();
    {
        std::lock_guard hold(meeting.lock);
        meeting.asked = true;
    }
    meeting.changed.notify_all();
    copier.join();
    EXPECT_TRUE(inside) << "the copy's progress callback ran";
    EXPECT_EQ(given, 13u) << "while the copy held the settings";
    EXPECT_FALSE(meeting.waitedInVain) << "the status waited for the copy's hold";
    EXPECT_EQ(copied, QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

// Opening, using and closing a camera fifty times leaves no thread, socket,
// semaphore or (in the sanitizer tree) memory behind.
TEST_F(DriverOnTheNetwork, OpeningAndClosingFiftyTimesLeavesNothingBehind) {
    auto& camera = AddCamera(2, {.macLow = 2});
    // A camera that reports itself busy, so the queue never serves what is
    // queued below and close has to drop it.
    camera.Camera().Change([](auto& c) { c.statusWord = kStatusBusyBit; });
    const uint32_t id = IdOf(2);
    Heard heard;
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    auto cycle = [&](int round) {
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(QvOpenCamera(id, &handle), QV_ERR_NONE) << "round " << round;
        ASSERT_EQ(QvSetAnnouncementCallback(handle, Heard::Text, &heard), QV_ERR_NONE) << "round " << round;
        ASSERT_EQ(QvQueueCameraSettings(handle, &settings, nullptr, 0, nullptr), QV_ERR_NONE) << "round " << round;
        QV_FRAME frame{};
        std::vector<uint8_t> buffer(16u << 20);
        frame.pBuffer = buffer.data();
        frame.nBufferSize = static_cast<uint32_t>(buffer.size());
        frame.nFrames = 1;
        // Still queued at close: the camera is busy.
        ASSERT_EQ(QvQueueOneFrame(handle, &frame, Heard::Done, 3, &heard), QV_ERR_NONE) << "round " << round;
        ASSERT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << "round " << round;
    };
    cycle(0);  // what the first open sets up for good (the camera's plug-in binding, thread keys)
    const auto before = qvtest::CurrentResources();
    for (int round = 1; round <= 50; ++round) cycle(round);
    EXPECT_EQ(qvtest::ResourcesSettlingAt(before), before);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), kAttachCode), 51u);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), kDetachCode), 51u);
    EXPECT_TRUE(heard.Entries().empty()) << "dropped requests are not reported";
}

// An enumeration made while a camera is open lists it as open; after its close
// it opens again by that list's id, without another enumeration (as another
// thread's enumeration may have been the last).
TEST_F(DriverOnTheNetwork, ACameraListedOpenByTheLastEnumerationOpensAgainOnceClosed) {
    AddCamera(2, {.macLow = 2});
    const uint32_t id = IdOf(2);
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(id, &handle), QV_ERR_NONE);
    const std::vector<_QV_ENUMITEM> listed = Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].nCameraId, id);
    EXPECT_EQ(listed[0].bOpen, 1u);
    ASSERT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
    handle = nullptr;
    ASSERT_EQ(QvOpenCamera(id, &handle), QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// One thread opens and closes a camera four times while another enumerates the
// port and a third works another open camera. Every enumeration lists both
// cameras, the worked one as open, and the cycled one as its open or close
// left it; the thread sanitizer sees whether the close changes what an
// enumeration reads of a camera listed as open outside the driver's lock.
TEST_F(DriverOnTheNetwork, EnumerationGoesOnBesideACameraOpenedAndClosedAndAnotherWorked) {
    constexpr int kCycles = 4;  // each close the enumeration overlaps shows the sanitizer the race
    QV_HANDLE worked = nullptr;
    uint32_t cycled = 0;
    ASSERT_NO_FATAL_FAILURE(StartNeighbours(worked, cycled));
    int opened = 0;
    for (int round = 0; round < kCycles; ++round) {
        QV_HANDLE handle = nullptr;
        const QV_ERROR open = QvOpenCamera(cycled, &handle);
        EXPECT_EQ(open, QV_ERR_NONE) << "round " << round;
        if (open != QV_ERR_NONE) break;
        ++opened;
        uint32_t width = 0, unused = 0;
        EXPECT_EQ(QvGetCameraInfo(handle, QVI_MAX_WIDTH, &width, &unused), QV_ERR_NONE) << "round " << round;
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << "round " << round;
    }
    StopNeighbours();
    EXPECT_EQ(opened, kCycles);
    EXPECT_EQ(badLists_.load(), 0) << "of " << enumerations_.load() << " enumerations";
    EXPECT_GT(enumerations_.load(), 0);
    EXPECT_EQ(failedWork_.load(), 0) << "of " << workCalls_.load() << " rounds of calls";
    EXPECT_EQ(QvCloseCamera(worked), QV_ERR_NONE);
}

// One thread enumerates back to back (a camera browser keeping its list
// fresh: each enumeration holds the driver's lists through its discovery
// wait), a second works another open camera, and the main thread opens and
// closes a camera ten times. Each open and each close waits for the
// enumeration in progress and at most the one after it (asked for before it),
// never for the enumerations the thread goes on to make. Counted in
// enumerations, not time.
TEST_F(DriverOnTheNetwork, OpenAndCloseWaitForAtMostTheEnumerationInProgressOfAThreadThatKeepsEnumerating) {
    constexpr int kCycles = 10;
    constexpr int kMostEnumerationsWaitedFor = 2;
    QV_HANDLE worked = nullptr;
    uint32_t cycled = 0;
    ASSERT_NO_FATAL_FAILURE(StartNeighbours(worked, cycled));
    // The enumerations that end while `call` runs, made as one of them begins.
    const auto enumerationsDuring = [&](const std::function<QV_ERROR()>& call) {
        const int next = enumerations_.load() + 1;
        EXPECT_TRUE(qvtest::Eventually([&] { return enumerations_.load() >= next; }, std::chrono::seconds(30)));
        const int at = enumerations_.load();
        EXPECT_EQ(call(), QV_ERR_NONE);
        return enumerations_.load() - at;
    };
    for (int round = 0; round < kCycles && !HasFailure(); ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        QV_HANDLE handle = nullptr;
        EXPECT_LE(enumerationsDuring([&] { return QvOpenCamera(cycled, &handle); }), kMostEnumerationsWaitedFor)
            << "enumerations that ended while the open waited";
        if (handle == nullptr) break;
        uint32_t width = 0, unused = 0;
        EXPECT_EQ(QvGetCameraInfo(handle, QVI_MAX_WIDTH, &width, &unused), QV_ERR_NONE);
        EXPECT_LE(enumerationsDuring([&] { return QvCloseCamera(handle); }), kMostEnumerationsWaitedFor)
            << "enumerations that ended while the close waited";
    }
    StopNeighbours();
    EXPECT_EQ(badLists_.load(), 0) << "of " << enumerations_.load() << " enumerations";
    EXPECT_EQ(failedWork_.load(), 0) << "of " << workCalls_.load() << " rounds of calls";
    EXPECT_EQ(QvCloseCamera(worked), QV_ERR_NONE);
}

// Set Parameter numbers of the camera that the settings writer uses.
constexpr uint32_t kCamExposure = 1, kCamFrames = 28, kCamBrightness = 59, kCamSaturation = 62;
constexpr uint32_t kCamFocus = 137;

TEST_F(DriverOnTheNetwork, SettingsChangedByIdReachTheCameraAndTheLensMoves) {
    auto& network = AddCamera(2, {.serial = 2002, .macLow = 2, .newGen = true});
    qvsim::CSimCamera& camera = network.Camera();
    // A camera that describes its lens: variant byte 7, focal 14-140 mm,
    // apertures 32-80, standing at 50 mm.
    camera.Change([](qvsim::CSimCamera& c) {
        c.fwInfo[9] = 7;
        c.lensReplies[3] = "il....0012000E008C0A20..50";
        c.lensReplies[4] = "in................0032....0008";
    });
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &handle), QV_ERR_NONE);

    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadDefaultSettings(handle, &settings), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_EXPOSURE, 50'000), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_FRAMES, 321), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_BRIGHTNESS, 31), QV_ERR_NONE);
    EXPECT_EQ(QvSetParameter(handle, &settings, QVP_BINNING, 5), QV_ERR_BAD_ARGUMENT);
    const QV_ERROR validated = QvValidateCameraSettings(handle, &settings);
    EXPECT_TRUE(validated == QV_ERR_NONE || validated == QV_ERR_BAD_RECORD_SIZE) << validated;
    EXPECT_EQ(settings.nValidated, SETTINGS_VALIDATED);
    ASSERT_EQ(QvRefreshCameraSettings(handle, &settings), QV_ERR_NONE);
    EXPECT_EQ(ParameterOf(camera, kCamExposure), settings.nExposureSteps);
    EXPECT_EQ(ParameterOf(camera, kCamFrames), 321u);
    EXPECT_EQ(ParameterOf(camera, kCamBrightness), 31u);
    uint32_t value = 0;
    ASSERT_EQ(QvGetParameter(handle, &settings, QVP_FRAMES, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 321u);

    // A queued record goes the same way.
    Heard heard;
    ASSERT_EQ(QvSetParameter(handle, &settings, QVP_SATURATION, 17), QV_ERR_NONE);
    ASSERT_EQ(QvQueueCameraSettings(handle, &settings, Heard::Done, 3, &heard), QV_ERR_NONE);
    ASSERT_TRUE(heard.WaitFor(1));
    EXPECT_EQ(heard.Entries(), std::vector<std::string>{"done 0 3"});
    EXPECT_EQ(ParameterOf(camera, kCamSaturation), 17u);

    // The lens was identified at open and moves through its camera parameter.
    uint32_t flags = 0, second = 0;
    ASSERT_EQ(QvGetParameter(handle, &settings, 2040, &flags), QV_ERR_NONE);
    EXPECT_EQ(flags, 1u) << "a lens the camera describes";
    _LENS_CFG lens{};
    ASSERT_EQ(QvGetCameraInfo(handle, QVI_LENS_CONFIG, reinterpret_cast<uint32_t*>(&lens), &second), QV_ERR_NONE);
    EXPECT_EQ(lens.nFocalMin, 14u);
    EXPECT_EQ(lens.nFocalMax, 140u);
    EXPECT_EQ(lens.nFNumberMin, 282u);
    ASSERT_EQ(QvSetParameterToCamera(handle, QVP_LENS_POSITION, 51), QV_ERR_NONE);
    EXPECT_EQ(ParameterOf(camera, kCamFocus), 13056u);  // 51 of 0..255 in the scale 65280
    // The lens zoomed to 70 mm.
    camera.Change([](qvsim::CSimCamera& c) { c.lensReplies[4] = "in................0046....0008"; });
    ASSERT_EQ(QvGetParameter(handle, &settings, QVP_ZOOM_POSITION, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 70u);

    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

constexpr uint32_t kCallAlways = 0x3;  // queue flags: the callback on success and on failure

// What the end-of-recording request reports to its callback.
struct RecordingEnd {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QV_ERROR> results;
    // Notified under the lock: a waiter that saw the result may destroy this
    // at once, and the queue's thread must be done with it by then.
    static void Done(void* context, QV_ERROR result, uint32_t) {
        auto* self = static_cast<RecordingEnd*>(context);
        std::lock_guard guard(self->mutex);
        self->results.push_back(result);
        self->changed.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return results.size() >= n; });
    }
};

// A Z camera recorded through the public interface: armed (3), triggered (4),
// ended through the request queue (5), stopped and erased (1), and its trigger
// frame located; live streaming on (2) and off in between.
TEST_F(DriverOnTheNetwork, ARecordingIsArmedTriggeredEndedStoppedAndLocated) {
    auto& sim = AddCamera(7, {.modelNumber = 26, .serial = 7007, .firmware = 160, .macLow = 7}).Camera();
    sim.Change([](qvsim::CSimCamera& c) { c.stoppedFrames = 100; });
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(7), &h), QV_ERR_NONE);
    auto status = [&] {
        uint32_t busy = 9, state = 9;
        EXPECT_EQ(QvGetCameraStatus(h, &busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE);
        return std::array<uint32_t, 2>{busy, state};
    };
    sim.Change([](qvsim::CSimCamera& c) { c.cameraState = 1; });
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_IDLE}));

    // Live streaming: a grab the camera streams until it is closed.
    ASSERT_EQ(QvLive(h, QV_LIVE_ON), QV_ERR_NONE);
    const auto streaming = [&] { return sim.Look([](const qvsim::CSimCamera& c) { return c.liveStreaming; }); };
    EXPECT_TRUE(streaming());
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_LIVE}));
    ASSERT_EQ(QvLive(h, QV_LIVE_OFF), QV_ERR_NONE);
    EXPECT_FALSE(streaming());
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_IDLE}));

    for (const bool external : {false, true}) {
        SCOPED_TRACE(external ? "external trigger" : "software trigger");
        sim.Change([&](qvsim::CSimCamera& c) { c.triggerTimeSteps = external ? 18000 : 9000; });
        sim.framesPerStatus = 50;
        RecordingEnd end;
        ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, 100, 10, RecordingEnd::Done, kCallAlways, &end), QV_ERR_NONE);
        const auto armed = sim.RecordingNow();
        EXPECT_TRUE(armed.armed);
        EXPECT_EQ(armed.frames, 100u);
        EXPECT_EQ(armed.preTrigger, 10u);
        EXPECT_EQ(status(), (std::array<uint32_t, 2>{1, QV_STATE_RECORDING}));
        // Frames stop passing while the triggered state is looked at.
        sim.framesPerStatus = 0;
        if (external)
            sim.ExternalTrigger();
        else
            ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
        EXPECT_EQ(status(), (std::array<uint32_t, 2>{1, QV_STATE_TRIGGERED}));
        // The post-trigger frames pass; the queue sees the camera free.
        sim.framesPerStatus = 30;
        ASSERT_TRUE(end.WaitFor(1));
        EXPECT_EQ(end.results, std::vector<QV_ERROR>{QV_ERR_NONE});
        EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_REC_DONE}));

        const auto ended = sim.RecordingNow();
        ASSERT_GE(ended.atTrigger, 50u) << "the ring filled before the trigger";
        EXPECT_EQ(ended.recorded, ended.atTrigger + 90) << "the 90 post-trigger frames";
        uint32_t low = 9, high = 9, index = 0, timeNs = 0;
        ASSERT_EQ(QvMemoryReadTriggerPosition(h, &low, &high, &index, &timeNs), QV_ERR_NONE);
        EXPECT_EQ(index, ended.atTrigger % 100) << "the trigger frame's place in the ring";
        EXPECT_EQ(index, sim.Look([](const qvsim::CSimCamera& c) { return c.triggerWords[0]; }));
        // 9000 steps of the 90 MHz clock are 100 us; the external trigger's 18000, 200 us.
        EXPECT_EQ(timeNs, external ? 200000u : 100000u);

        uint32_t frames = 0;
        ASSERT_EQ(QvMemoryStopGrab(h, &frames), QV_ERR_NONE);
        EXPECT_EQ(frames, 100u);
        // The recording stays in the camera until its memory is erased.
        EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_REC_DONE}));
        ASSERT_EQ(QvEraseMemory(h), QV_ERR_NONE);
        EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_IDLE}));
    }
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

// A ring recording read the moment the camera reports itself free, while the
// driver's own end of the recording still waits for the camera's slow answer
// to the trigger position: the download and the address list wait for that
// end, so the downloaded recording names the ring's first frame and the list
// starts there, on every run.
TEST_F(DriverOnTheNetwork, ARingRecordingReadAsSoonAsTheCameraIsFreeStartsAtItsFirstFrame) {
    constexpr uint32_t kFrames = 100, kPreTrigger = 10;
    constexpr uint8_t kGetTriggerPosition = 0x0D;
    auto& sim =
        AddCamera(8, {.modelNumber = 26, .serial = 8008, .macLow = 8, .newGen = true, .colour = false}).Camera();
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(8), &h), QV_ERR_NONE);
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadCameraSettings(h, &settings), QV_ERR_NONE);
    // A ring recording of small frames.
    ASSERT_EQ(QvSetParameter(h, &settings, QVP_REC_MODE, 1), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(h, &settings, QVP_ROIWIDTH, 64), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(h, &settings, QVP_ROIHEIGHT, 32), QV_ERR_NONE);
    ASSERT_EQ(QvRefreshCameraSettings(h, &settings), QV_ERR_NONE);

    // The ring fills before the trigger and goes on past its end: its oldest
    // frame is not frame 0.
    sim.framesPerStatus = 50;
    sim.Script({.fault = qvsim::Fault::Slow, .code = kGetTriggerPosition, .value = 400});
    ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, kFrames, kPreTrigger, nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_TRUE(ReadStatus(h, 3));
    ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
    ASSERT_TRUE(ReadStatus(h)) << "the recording ended";

    qvtest::TempDir dir;
    const std::string folder = dir.Path("recording");
    std::filesystem::create_directories(folder);
    std::string base = folder + "/rec";
    ASSERT_EQ(QvMemoryDownloadRawFrame(h, base.data(), 0, 0, 0, 0, 1), QV_ERR_NONE);
    std::vector<uint64_t> addresses(kFrames);
    ASSERT_EQ(QvGetAddressList(h, 0, kFrames, addresses.data()), QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);

    const uint32_t first = sim.RecordingNow().recorded % kFrames;
    ASSERT_NE(first, 0u) << "a ring that wrapped";
    ASSERT_NE(first, kFrames - 1);
    // The frames lie evenly spaced from the recording's start (0): the list
    // begins at the first frame's address and wraps to the start.
    const uint64_t spacing = addresses[1] - addresses[0];
    ASSERT_NE(spacing, 0u);
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_EQ(addresses[k], (first + k) % kFrames * spacing) << "place " << k << " of the list";

    // The downloaded recording names the same first frame.
    QV_HANDLE played = nullptr;
    ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &played), QV_ERR_NONE);
    _QV_SETTINGS kept{};
    kept.nSize = sizeof kept;
    EXPECT_EQ(QvReadCameraSettings(played, &kept), QV_ERR_NONE);
    EXPECT_EQ(kept.nFirstFrameIdx, first) << "the first frame the downloaded recording names";
    EXPECT_EQ(QvCloseCamera(played), QV_ERR_NONE);
}

// A call that reads a recording waits up to 10 s for an end the camera has
// reached to be booked; one that returns later than this has waited it out,
// where it should have returned in milliseconds (a check for a hang, not a
// measure of speed).
constexpr auto kHangCheck = std::chrono::seconds(5);

// Each call that reads a ring recording, made the moment the camera reports
// the recording ended while the driver's own end of it still waits for the
// camera's slow answer to the trigger position: the call runs once that end
// is booked, and no later. So the camera has been asked for the trigger
// position by the time the call returns, it is asked once in all (the call
// finds the position booked), and what the call gives names the ring's first
// frame where it names one.
TEST_F(DriverOnTheNetwork, EachRecordingReadMadeAsSoonAsTheCameraIsFreeRunsOnceTheEndIsBooked) {
    constexpr uint32_t kFrames = 100, kPreTrigger = 10;
    constexpr uint8_t kGetTriggerPosition = 0x0D, kGetRegister = 0xCC;
    constexpr size_t kAtCode = 3;  // a command's code, in its header
    auto& sim = AddCamera(8, {.serial = 8008, .macLow = 8, .newGen = true}).Camera();
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(8), &h), QV_ERR_NONE);
    _QV_SETTINGS settings{};
    const uint32_t imageBytes = WriteBgrWindow(h, settings, 1, 64, 32);
    ASSERT_NE(imageBytes, 0u);
    std::vector<uint8_t> image(imageBytes);
    qvtest::TempDir dir;

    // What one ended recording is: its first frame in the ring, its trigger
    // frame's place and the frames the camera recorded.
    struct Ended {
        uint64_t first, atTrigger, recorded;
    };
    struct Read {
        const char* call;
        std::function<QV_ERROR()> run;
        QV_ERROR result = QV_ERR_NONE;
        std::function<void(const Ended&)> check = [](const Ended&) {};
        long asks = 1;  // the trigger-position exchanges of the round: the end's, and the call's own
    };
    uint32_t value = 0, index = 0, low = 0, high = 0, time = 0, count = 0;
    std::vector<uint64_t> addresses(kFrames);
    QV_FRAME frame{};
    frame.pBuffer = image.data();
    frame.nBufferSize = imageBytes;
    frame.nFrames = 1;
    std::string folder, base;
    const Read reads[] = {
        {"QvGetParameter", [&] { return QvGetParameter(h, &settings, QVP_SYNC_COUNT, &value); }, QV_ERR_NONE,
         [&](const Ended&) { EXPECT_EQ(value, kFrames) << "the frames the ring holds, as the camera counts them"; }},
        {"QvReadCameraSettings", [&] { return QvReadCameraSettings(h, &settings); }, QV_ERR_NONE,
         [&](const Ended& e) { EXPECT_EQ(settings.nFirstFrameIdx, e.first); }},
        {"QvSynchGrab", [&] { return QvSynchGrab(h, &frame, 2000); }},
        {"QvMemoryReadTriggerPosition", [&] { return QvMemoryReadTriggerPosition(h, &low, &high, &index, &time); },
         QV_ERR_NONE, [&](const Ended& e) { EXPECT_EQ(index, e.atTrigger % kFrames); }, 2},  // and the trigger's time
        {"QvMemoryReadFrame", [&] { return QvMemoryReadFrame(h, 0, 0, 0, image.data()); }},
        {"QvMemoryPreview", [&] { return QvMemoryPreview(h, &frame, &count); }, QV_ERR_NONE, [](const Ended&) {},
         2},  // the frame it shows
        {"QvGetAddressList", [&] { return QvGetAddressList(h, 0, kFrames, addresses.data()); }, QV_ERR_NONE,
         [&](const Ended& e) {
             // The frames lie evenly spaced from the recording's start (0).
             ASSERT_NE(e.first, kFrames - 1);
             EXPECT_EQ(addresses[0], e.first * (addresses[1] - addresses[0])) << "the list starts at the first frame";
         }},
        {"QvMemoryDownloadRawFrame", [&] { return QvMemoryDownloadRawFrame(h, base.data(), 0, 0, 0, 0, 1); },
         QV_ERR_NONE,
         [&](const Ended& e) {
             QV_HANDLE played = nullptr;
             ASSERT_EQ(QvOpenRawCamera(folder.data(), &played), QV_ERR_NONE);
             _QV_SETTINGS kept{};
             kept.nSize = sizeof kept;
             EXPECT_EQ(QvReadCameraSettings(played, &kept), QV_ERR_NONE);
             EXPECT_EQ(kept.nFirstFrameIdx, e.first) << "the first frame the downloaded recording names";
             EXPECT_EQ(QvCloseCamera(played), QV_ERR_NONE);
         }},
        // A camera's memory holds no saved recording to copy: refused, once the end is booked.
        {"QvMemorySaveRawFrame", [&] { return QvMemorySaveRawFrame(h, base.data(), 0, 0, 1); }, QV_ERR_NOT_SUPPORTED},
        {"QvReadMemory", [&] { return QvReadMemory(h, QV_MEM_IMAGE, 0, 0, image.data(), imageBytes); }},
    };
    // The camera's exchanges since the mark: its trigger-position answers, and
    // whether the end of the recording (the camera asked where the trigger
    // fell, then how many frames it recorded) is among them.
    const auto codeAt = [&](const qvsim::Datagram& c) { return c.size() > kAtCode ? c[kAtCode] : 0; };
    const auto asked = [&](size_t mark) {
        const auto commands = sim.Commands();
        return std::count_if(commands.begin() + static_cast<std::ptrdiff_t>(mark), commands.end(),
                             [&](const auto& c) { return codeAt(c) == kGetTriggerPosition; });
    };
    const auto endBooked = [&](size_t mark) {
        const auto commands = sim.Commands();
        for (size_t k = mark; k + 1 < commands.size(); ++k)
            if (codeAt(commands[k]) == kGetTriggerPosition && codeAt(commands[k + 1]) == kGetRegister) return true;
        return false;
    };
    int round = 0;
    for (const Read& read : reads) {
        SCOPED_TRACE(read.call);
        folder = dir.Path("recording" + std::to_string(round++));
        std::filesystem::create_directories(folder);
        base = folder + "/rec";
        // The ring fills before the trigger and goes on past its end.
        sim.framesPerStatus = 50;
        sim.Script({.fault = qvsim::Fault::Slow, .code = kGetTriggerPosition, .value = 400});
        RecordingEnd end;
        ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, kFrames, kPreTrigger, RecordingEnd::Done, kCallAlways, &end), QV_ERR_NONE);
        ASSERT_TRUE(ReadStatus(h, 3));
        const size_t mark = sim.Commands().size();
        ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
        ASSERT_TRUE(ReadStatus(h)) << "the recording ended";

        const auto called = std::chrono::steady_clock::now();
        EXPECT_EQ(read.run(), read.result);
        EXPECT_LT(std::chrono::steady_clock::now() - called, kHangCheck) << "waited out its whole wait for the end";
        EXPECT_TRUE(endBooked(mark)) << "returned before the end of the recording was booked";
        ASSERT_TRUE(end.WaitFor(1));
        EXPECT_EQ(asked(mark), read.asks) << "the trigger position asked again";
        const auto recording = sim.RecordingNow();
        const uint64_t first = recording.recorded % kFrames;
        ASSERT_NE(first, 0u) << "a ring that wrapped";
        read.check({.first = first, .atTrigger = recording.atTrigger, .recorded = recording.recorded});
        ASSERT_EQ(QvMemoryStopGrab(h, nullptr), QV_ERR_NONE);
    }
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

// The calls that read a recording, made while the camera still records: each
// waits for one look at the camera, which is still busy, and returns (and
// the recording goes on), however long the recording lasts.
TEST_F(DriverOnTheNetwork, ARecordingReadDuringTheRecordingReturnsAfterOneLookAtTheCamera) {
    auto& sim = AddCamera(8, {.serial = 8008, .macLow = 8, .newGen = true}).Camera();
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(8), &h), QV_ERR_NONE);
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    ASSERT_EQ(QvReadCameraSettings(h, &settings), QV_ERR_NONE);
    // No frame passes: the recording lasts until it is stopped.
    sim.framesPerStatus = 0;
    ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
    const std::pair<const char*, std::function<QV_ERROR()>> reads[] = {
        {"QvGetParameter",
         [&] {
             uint32_t value = 0;
             return QvGetParameter(h, &settings, QVP_SYNC_COUNT, &value);
         }},
        {"QvReadCameraSettings", [&] { return QvReadCameraSettings(h, &settings); }},
        {"QvMemoryReadTriggerPosition",
         [&] {
             uint32_t index = 0;
             return QvMemoryReadTriggerPosition(h, nullptr, nullptr, &index, nullptr);
         }},
    };
    for (const auto& [call, run] : reads) {
        SCOPED_TRACE(call);
        const auto called = std::chrono::steady_clock::now();
        EXPECT_EQ(run(), QV_ERR_NONE);
        EXPECT_LT(std::chrono::steady_clock::now() - called, kHangCheck) << "waited out its whole wait for the end";
        uint32_t busy = 0, state = 0;
        ASSERT_EQ(QvGetCameraStatus(h, &busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE);
        EXPECT_EQ(busy, 1u) << "the recording goes on";
    }
    EXPECT_EQ(QvMemoryStopGrab(h, nullptr), QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

// The main road through the public functions, on the road camera (a P4 before
// the new generation, which keeps each recorded frame at its own address): 8
// frames recorded and located through the address list, downloaded frame by
// frame from their addresses, the download opened with the raw-file player and
// copied frame by frame. Both folders hold exactly the camera's frames.
TEST_F(DriverOnTheNetwork, TheMainRoadRecordsDownloadsAndCopiesTheCamerasFrames) {
    constexpr uint32_t kFrames = 8;
    using Road = qvsim::RoadCamera;
    AddCamera(2, {.serial = 2002, .macLow = 2}, {}, [](qvsim::CSimCamera& c) { qvsim::MakeRoadCamera(c); });
    qvtest::TempDir dir;
    std::string download = dir.Path("download"), copy = dir.Path("copy");
    std::filesystem::create_directories(download);
    std::filesystem::create_directories(copy);

    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(2), &h), QV_ERR_NONE);
    ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, kFrames, 0, nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
    // Each status read passes 8 frames: the recording ends within a few.
    ASSERT_TRUE(ReadStatus(h)) << "the recording ended";

    std::vector<uint64_t> addresses(kFrames);
    ASSERT_EQ(QvGetAddressList(h, 0, kFrames, addresses.data()), QV_ERR_NONE);
    for (uint32_t j = 0; j < kFrames; ++j) EXPECT_EQ(addresses[j], Road::FrameAddress(j)) << j;
    std::string base = download + "/rec";
    for (uint32_t seq = 0; seq < kFrames; ++seq)
        ASSERT_EQ(QvMemoryDownloadRawFrame(h, base.data(), static_cast<uint32_t>(addresses[seq]),
                                           static_cast<uint32_t>(addresses[seq] >> 32), 0, seq, kFrames),
                  QV_ERR_NONE)
            << seq;
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);

    // The copy finds its source in the folder of recordings, as the sample sets it.
    std::string recordings = dir.Path("");
    ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(recordings.c_str()), 0),
              QV_ERR_NONE);
    ASSERT_EQ(QvOpenRawCamera(download.data(), &h), QV_ERR_NONE);
    base = copy + "/rec";
    for (uint32_t seq = 0; seq < kFrames; ++seq)
        ASSERT_EQ(QvMemorySaveRawFrame(h, base.data(), 0, seq, kFrames), QV_ERR_NONE) << seq;
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);

    for (const std::string& folder : {download, copy}) {
        const qvsim::RoadCheck check = qvsim::CheckRoadRecording(folder, kFrames);
        EXPECT_TRUE(check.ok) << folder << ": " << check.why;
        EXPECT_EQ(check.frames, kFrames) << folder;
    }
}

// ---- One camera, two application threads -----------------------------------------

// What a settings read shows of the values that change below: the two records
// written, raw mode (neutral processing, the sensor's own format) and a frame
// read's format set aside.
struct ShownSettings {
    std::array<uint32_t, 22> words{};
    static ShownSettings Of(const _QV_SETTINGS& s) {
        return {{s.nImgFormat,  s.nPixDepth,  s.nSharpen, uint32_t{s.wGamma} << 16 | s.wGamma1,
                 s.nBrightness, s.nContrast,  s.nHue,     s.nSaturation,
                 s.nWb11,       s.nWb12,      s.nWb13,    s.nWb21,
                 s.nWb22,       s.nWb23,      s.nWb31,    s.nWb32,
                 s.nWb33,       s.nGaussFlt,  s.nCiMode,  s.nJpeg,
                 s.nLut,        s.nExposureNs}};
    }
    bool operator==(const ShownSettings&) const = default;
};

std::string Describe(const ShownSettings& shown) {
    std::string text;
    for (const uint32_t word : shown.words) text += std::to_string(word) + " ";
    return text;
}

// The settings in force as one thread changes them: each change is announced
// before its call and marked in force after it, so that a read made meanwhile
// by another thread knows every record it may see: those in force from just
// before it began to just after it ended, the one in flight at its end among
// them.
class SettingsInForce {
public:
    explicit SettingsInForce(const ShownSettings& first) : m_states{first} {}
    void Announce(const ShownSettings& next) {
        std::lock_guard lock(m_mutex);
        m_states.push_back(next);
    }
    void InForce() {
        std::lock_guard lock(m_mutex);
        m_inForce = m_states.size() - 1;
    }
    size_t Now() const {
        std::lock_guard lock(m_mutex);
        return m_inForce;
    }
    // Whether a read that began when Now() was `from` and ended at `to` may show `seen`.
    bool MayShow(size_t from, size_t to, const ShownSettings& seen) const {
        std::lock_guard lock(m_mutex);
        const size_t last = std::min(to + 1, m_states.size() - 1);
        for (size_t k = from; k <= last; ++k)
            if (m_states[k] == seen) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ShownSettings> m_states;
    size_t m_inForce = 0;
};

// Waits for a queued request's callback.
struct QueuedDone {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QV_ERROR> result;
    static void Done(void* context, QV_ERROR result, uint32_t) {
        auto* self = static_cast<QueuedDone*>(context);
        std::lock_guard guard(self->mutex);
        self->result = result;
        self->changed.notify_all();
    }
    std::optional<QV_ERROR> Wait() {
        std::unique_lock guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return result.has_value(); });
        return result;
    }
};

// An application with two threads on one camera: one records, downloads and
// reads frames, grabs live frames, writes and queues settings and switches raw
// mode; the other polls the status, as a settings display does, reads the
// camera's information and its settings. Every settings read shows a record
// that was in force while it ran, never one half written or a download's or a
// frame read's temporary values, and both threads' calls answer as they do
// one thread at a time.
TEST_F(DriverOnTheNetwork, TwoThreadsOnOneCameraSeeOnlySettingsInForce) {
    constexpr uint32_t kFrames = 40, kPreTrigger = 4;
    constexpr int kRounds = 6;
    auto& sim = AddCamera(9, {.serial = 9009, .macLow = 9, .newGen = true}).Camera();
    sim.framesPerStatus = 30;
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(9), &h), QV_ERR_NONE);
    auto read = [&] {
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        EXPECT_EQ(QvReadCameraSettings(h, &s), QV_ERR_NONE);
        return s;
    };
    // Two records that differ from each other and from raw mode in every
    // processing value, on a small ring recording.
    _QV_SETTINGS base = read();
    ASSERT_EQ(QvSetParameter(h, &base, QVP_REC_MODE, 1), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(h, &base, QVP_ROIWIDTH, 64), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(h, &base, QVP_ROIHEIGHT, 32), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(h, &base, QVP_IMG_FORMAT, 2), QV_ERR_NONE);  // BGR24
    ASSERT_EQ(QvSetParameter(h, &base, QVP_PIX_DEPTH, 24), QV_ERR_NONE);
    _QV_SETTINGS first = base, second = base;
    struct Value {
        QV_PARAM id;
        uint32_t first, second;
    };
    for (const Value v :
         {Value{QVP_SHARPEN, 3, 5}, Value{QVP_BRIGHTNESS, 30, 20}, Value{QVP_CONTRAST, 12, 8}, Value{QVP_HUE, 170, 190},
          Value{QVP_SATURATION, 12, 8}, Value{QVP_GAMMA, 12, 14}, Value{QVP_EXPOSURE, 100000, 200000}}) {
        ASSERT_EQ(QvSetParameter(h, &first, v.id, v.first), QV_ERR_NONE) << v.id;
        ASSERT_EQ(QvSetParameter(h, &second, v.id, v.second), QV_ERR_NONE) << v.id;
    }

    // One thread first: what each step leaves in force, read back.
    ASSERT_EQ(QvRefreshCameraSettings(h, &first), QV_ERR_NONE);
    const ShownSettings shownFirst = ShownSettings::Of(read());
    ASSERT_EQ(QvRefreshCameraSettings(h, &second), QV_ERR_NONE);
    const ShownSettings shownSecond = ShownSettings::Of(read());
    ASSERT_EQ(QvEnableRawMode(h, 1), QV_ERR_NONE);
    const ShownSettings shownRaw = ShownSettings::Of(read());
    ASSERT_EQ(QvEnableRawMode(h, 0), QV_ERR_NONE);
    ASSERT_EQ(ShownSettings::Of(read()), shownSecond) << "raw mode off restores the processing";
    ASSERT_NE(shownFirst, shownSecond);
    ASSERT_NE(shownRaw, shownSecond);
    uint32_t imageBytes = 0;
    ASSERT_EQ(QvGetParameter(h, &second, QVP_FRAME_SIZE_IMG, &imageBytes), QV_ERR_NONE);
    ASSERT_NE(imageBytes, 0u);

    qvtest::TempDir dir;
    int downloads = 0;
    // The main thread's round: each call answers as it does alone.
    auto round = [&](SettingsInForce& inForce) {
        inForce.Announce(shownFirst);
        ASSERT_EQ(QvRefreshCameraSettings(h, &first), QV_ERR_NONE);
        inForce.InForce();
        inForce.Announce(shownSecond);
        QueuedDone queued;
        ASSERT_EQ(QvQueueCameraSettings(h, &second, QueuedDone::Done, kCallAlways, &queued), QV_ERR_NONE);
        ASSERT_EQ(queued.Wait(), std::optional<QV_ERROR>(QV_ERR_NONE));
        inForce.InForce();

        RecordingEnd end;
        ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, kFrames, kPreTrigger, RecordingEnd::Done, kCallAlways, &end), QV_ERR_NONE);
        ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
        ASSERT_TRUE(ReadStatus(h)) << "the recording ended";
        const std::string folder = dir.Path("recording" + std::to_string(downloads++));
        std::filesystem::create_directories(folder);
        std::string file = folder + "/rec";
        ASSERT_EQ(QvMemoryDownloadRawFrame(h, file.data(), 0, 0, 0, 0, 1), QV_ERR_NONE);
        ASSERT_TRUE(end.WaitFor(1));
        EXPECT_EQ(end.results, std::vector<QV_ERROR>{QV_ERR_NONE});
        std::vector<uint8_t> image(imageBytes);
        ASSERT_EQ(QvMemoryReadFrame(h, 0, 0, 0, image.data()), QV_ERR_NONE);
        ASSERT_EQ(QvMemoryStopGrab(h, nullptr), QV_ERR_NONE);
        QV_FRAME live{};
        live.pBuffer = image.data();
        live.nBufferSize = imageBytes;
        live.nFrames = 1;
        ASSERT_EQ(QvSynchGrab(h, &live, 2000), QV_ERR_NONE);

        inForce.Announce(shownRaw);
        ASSERT_EQ(QvEnableRawMode(h, 1), QV_ERR_NONE);
        inForce.InForce();
        inForce.Announce(shownSecond);
        ASSERT_EQ(QvEnableRawMode(h, 0), QV_ERR_NONE);
        inForce.InForce();
    };

    SettingsInForce inForce(shownSecond);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, unexpected{0}, failedCalls{0};
    std::string firstUnexpected;
    std::thread display([&] {
        while (!done) {
            const size_t from = inForce.Now();
            uint32_t busy = 0, state = 0, width = 0, unused = 0;
            if (QvGetCameraStatus(h, &busy, &state, nullptr, nullptr, nullptr, nullptr) != QV_ERR_NONE) ++failedCalls;
            if (QvGetCameraInfo(h, QVI_MAX_WIDTH, &width, &unused) != QV_ERR_NONE) ++failedCalls;
            _QV_SETTINGS s{};
            s.nSize = sizeof s;
            if (QvReadCameraSettings(h, &s) != QV_ERR_NONE) ++failedCalls;
            const ShownSettings seen = ShownSettings::Of(s);
            ++reads;
            if (!inForce.MayShow(from, inForce.Now(), seen) && unexpected++ == 0) firstUnexpected = Describe(seen);
        }
    });
    for (int r = 0; r < kRounds && !HasFatalFailure(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        round(inForce);
    }
    done = true;
    display.join();
    EXPECT_EQ(unexpected.load(), 0) << "of " << reads.load() << " settings reads; the first: " << firstUnexpected
                                    << "\n(the records in force: " << Describe(shownFirst) << "/ "
                                    << Describe(shownSecond) << "/ raw " << Describe(shownRaw) << ")";
    EXPECT_EQ(failedCalls.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

// A thread that keeps calling on a camera (a download frame by frame, frames
// read back to back) over a link so slow that each of its calls takes about a
// third of a second: another thread's call on the same camera, made while one
// of those calls runs, waits for that call and at most the one after it (asked
// for before it), never for the calls the first thread goes on to make. Whole
// calls are the bound, a hang check, not a speed; each kind of call is made a
// few times, as a lock that lets the thread that just let it go take it back
// keeps the other thread waiting at some of the first thread's calls, not at
// every one.
TEST_F(DriverOnTheNetwork, AnotherThreadsCallWaitsForAtMostTheCallsInProgressOfAThreadThatKeepsCalling) {
    constexpr uint32_t kFrames = 12;
    constexpr int kMostCallsWaitedFor = 2;
    constexpr int kRounds = 3;
    auto& camera = AddCamera(9, {.serial = 9009, .macLow = 9, .newGen = true});
    QV_HANDLE h = nullptr;
    ASSERT_EQ(QvOpenCamera(IdOf(9), &h), QV_ERR_NONE);
    _QV_SETTINGS settings{};
    const uint32_t imageBytes = WriteBgrWindow(h, settings, 0, 192, 96);
    ASSERT_NE(imageBytes, 0u);
    ASSERT_EQ(QvMemoryStartGrab(h, 0, 0, kFrames, 0, nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_EQ(QvTrigger(h), QV_ERR_NONE);
    ASSERT_TRUE(ReadStatus(h)) << "the recording ended";

    qvtest::TempDir dir;
    int passes = 0;
    std::string base;
    std::vector<uint8_t> image(imageBytes);
    // The pace of the camera's datagrams: a frame's come far closer together
    // than the plug-in waits for the next, so that nothing is asked again.
    struct Worker {
        const char* what;
        uint64_t datagramsPerSecond;
        bool wholePasses;  // stops only after the last frame of a pass
        std::function<QV_ERROR(uint32_t call)> call;
    };
    const Worker workers[] = {
        {"a download frame by frame", 60, true,
         [&](uint32_t call) {
             const uint32_t seq = call % kFrames;
             if (seq == 0) {
                 const std::string folder = dir.Path("download" + std::to_string(passes++));
                 std::filesystem::create_directories(folder);
                 base = folder + "/rec";
             }
             return QvMemoryDownloadRawFrame(h, base.data(), 0, 0, seq, seq, kFrames);
         }},
        {"frames read back to back", 150, false,
         [&](uint32_t call) { return QvMemoryReadFrame(h, 0, 0, call % kFrames, image.data()); }},
    };
    struct OtherCall {
        const char* what;
        std::function<QV_ERROR()> call;
    };
    const OtherCall others[] = {
        {"QvGetCameraInfo",
         [&] {
             uint32_t width = 0, unused = 0;
             return QvGetCameraInfo(h, QVI_MAX_WIDTH, &width, &unused);
         }},
        {"QvReadCameraSettings",
         [&] {
             _QV_SETTINGS read{};
             read.nSize = sizeof read;
             return QvReadCameraSettings(h, &read);
         }},
        {"QvRefreshCameraSettings", [&] { return QvRefreshCameraSettings(h, &settings); }},
        {"QvAbort", [&] { return QvAbort(h); }},
    };
    for (const Worker& worker : workers) {
        SCOPED_TRACE(worker.what);
        camera.PaceImages(worker.datagramsPerSecond);
        std::atomic<uint32_t> done{0};
        std::atomic<bool> stop{false};
        std::atomic<int> failed{0};
        std::thread keepsCalling([&] {
            for (uint32_t call = 0; !stop || (worker.wholePasses && call % kFrames != 0); ++call) {
                if (worker.call(call) != QV_ERR_NONE) ++failed;
                ++done;
            }
        });
        for (int round = 0; round < kRounds; ++round) {
            for (const OtherCall& other : others) {
                SCOPED_TRACE(::testing::Message() << other.what << ", round " << round);
                // Made as one of the worker's calls begins.
                const uint32_t next = done.load() + 1;
                ASSERT_TRUE(qvtest::Eventually([&] { return done.load() >= next; }, std::chrono::seconds(30)));
                const uint32_t at = done.load();
                EXPECT_EQ(other.call(), QV_ERR_NONE);
                EXPECT_LE(static_cast<int>(done.load() - at), kMostCallsWaitedFor)
                    << "the worker's calls that ended while this call waited";
            }
        }
        stop = true;
        keepsCalling.join();
        EXPECT_EQ(failed.load(), 0) << "of " << done.load() << " calls";
    }
    camera.PaceImages(0);
    EXPECT_EQ(QvCloseCamera(h), QV_ERR_NONE);
}

}  // namespace
