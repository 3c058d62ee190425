// The KF transport against simulated KF cameras on the private test network,
// through the entry points the plug-in exports: discovery and the records it
// fills, the open sequence, the operations, the watchdog, what open and close
// leave behind, and replies that are late or come from elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ports/common/port_entries.h"
#include "ports/kf/kf_port.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/process_resources.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/test_network.h"

namespace {

using Entries = qvport::TPortEntries<CKFPort>;
using qvsim::CSimKFCamera;
using qvsim::CSimKFModel;
using qvsim::KFFault;
using qvsim::KFRule;

constexpr uint32_t kNetMask = 0xFFFFFF00;
// The numeric and text forms must name the same host: CameraIp(2) is 0xC6120002, which
// CameraText(2) spells 198.18.0.2. They agree only while host fits the last octet, since 256 would
// carry into the third one. Host 1 is taken by the adapter the ports send from.
uint32_t CameraIp(int host) { return 0xC6120000u + static_cast<uint32_t>(host); }
std::string CameraText(int host) { return "198.18.0." + std::to_string(host); }

// Checks the condition about every 2 ms, 4000 times for the default 8000 ms, and once more after
// the last sleep so that a change during that sleep still counts. Sleeps can overrun, so ms is
// roughly the shortest wait before giving up, not the longest. The condition runs many times on
// the calling thread and must not alter what it checks.
template <typename Condition>
bool Eventually(Condition condition, int ms = 8000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// What one port's announcement callback received.
struct Heard {
    // Guards texts, which a callback may extend while a test is reading them.
    std::mutex mutex;
    std::vector<std::string> texts;
    // Static so that it can serve as a plain function pointer; the context carries the Heard
    // object given to SetAnnouncementCallback. The text is copied into a string, so the port's
    // buffer is not needed after the return.
    static void Callback(void* context, char* text) {
        auto* self = static_cast<Heard*>(context);
        std::lock_guard lock(self->mutex);
        self->texts.emplace_back(text);
    }
    // Returns a copy made under the lock, so a test can compare or search it while further
    // announcements arrive.
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

// Functions without arguments, so that ExpectNothingLeft can pass them on and have the count read
// again while it settles.
size_t Threads() { return qvtest::CurrentResources().threads; }
size_t Descriptors() { return qvtest::CurrentResources().descriptors; }

// Holds the simulated cameras and the ports a test opens, and takes them down in a fixed order
// however the test ends.
class KFNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        // The adapter filter is a static member and would otherwise carry over from an earlier
        // test; with 0 the enumerations here find cameras without filtering.
        CKFPort::m_nEnumIPAdd = 0;
    }
    // Runs even when an ASSERT ended the test early. Ports are closed while their cameras are
    // still running, so that what Close sends can be answered. The watchdog periods are not tied
    // to a port, so they are reset here for the tests that follow.
    void TearDown() override {
        for (PO_HANDLE handle : open_) Entries::Close(handle);
        for (auto& camera : cameras_) camera->Stop();
        qvport::SetKFWatchdogPeriodsForTests(0, 0);
    }

    // Cameras and models live on the heap, so the returned reference, and the model reference
    // given to the camera, stay valid when later calls make the vectors grow. A failed start is
    // recorded but does not stop the test.
    CSimKFCamera& AddCamera(int host, qvsim::KFIdentity identity = {}) {
        models_.push_back(std::make_unique<CSimKFModel>(identity));
        cameras_.push_back(
            std::make_unique<CSimKFCamera>(*models_.back(), CameraIp(host), kNetMask, qvtest::CameraNamespaceSocket));
        EXPECT_TRUE(cameras_.back()->Start()) << "camera at " << CameraText(host);
        return *cameras_.back();
    }

    // The count goes in as the room in the array and comes back as the number of records, to which
    // the list is then cut.
    std::vector<_QV_ENUMITEMEX> Enumerate(uint32_t capacity = 8) {
        std::vector<_QV_ENUMITEMEX> list(capacity);
        uint32_t count = capacity;
        EXPECT_EQ(Entries::Enumerate(list.data(), &count, 0), PO_ERR_NONE);
        list.resize(count);
        return list;
    }

    // Runs a whole enumeration on every call, so the camera's log gains discovery traffic; tests
    // that compare the log clear it afterwards.
    _QV_ENUMITEMEX Listed(int host) {
        for (const auto& record : Enumerate())
            if (record.nIpAddress == CameraIp(host)) return record;
        // ADD_FAILURE rather than FAIL, because FAIL returns without a value and cannot be used in
        // a function that returns one. The caller goes on with a zeroed record.
        ADD_FAILURE() << "camera " << CameraText(host) << " not found";
        return {};
    }

    // Enumerates first, then opens the record found. A port that opened is noted for TearDown; on
    // failure the handle stays 0, which callers check with ASSERT_NE before using it.
    PO_HANDLE Open(int host) {
        _QV_ENUMITEMEX record = Listed(host);
        PO_HANDLE handle = 0;
        EXPECT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE) << CameraText(host);
        if (handle != 0) open_.push_back(handle);
        return handle;
    }
    void Close(PO_HANDLE handle) {
        open_.erase(std::remove(open_.begin(), open_.end(), handle), open_.end());
        EXPECT_EQ(Entries::Close(handle), PO_ERR_NONE);
    }

    // Declared before cameras_, so it is destroyed after them: each camera is built on a reference
    // to its model.
    std::vector<std::unique_ptr<CSimKFModel>> models_;
    std::vector<std::unique_ptr<CSimKFCamera>> cameras_;
    // Handles TearDown still has to close. A test that calls Entries::Open itself either adds its
    // handle here or closes it itself, never both.
    std::vector<PO_HANDLE> open_;
};

// ---- discovery ----

TEST_F(KFNetwork, EnumerateListsEveryCameraWithItsIdentity) {
    qvsim::KFIdentity named;
    named.typeCode = 11;  // model 12, sub-model 1
    named.serial = 4321;
    named.name = "north gate";
    named.firmware = 0x04030100;
    named.cameraType = qvsim::KFIdentity::kColourCamera;
    AddCamera(2, named);
    qvsim::KFIdentity unknown;
    unknown.typeCode = 14;  // no KF camera reports it: listed without identity
    AddCamera(3, unknown);

    std::vector<_QV_ENUMITEMEX> list = Enumerate();
    // Fatal, because the lookups by address further down need both cameras in the list.
    ASSERT_EQ(list.size(), 2u);
    std::vector<uint32_t> ids;
    for (const auto& record : list) {
        ids.push_back(record.nCameraId);
        EXPECT_EQ(record.nState, 356u);
        EXPECT_EQ(record.nCmdPort, 1027u);
        EXPECT_EQ(record.nVerMajor, 1);
        EXPECT_EQ(record.nVerMinor, 0);
        EXPECT_EQ(record.nCamAddress, 0) << "Open asks the camera for its bus address";
        EXPECT_STREQ(record.szAdapterIpText, "[198.18.0.1]");
        EXPECT_EQ(record.nAdapterIp, 0xC6120001u);
        EXPECT_STREQ(record.szMacText, "00-00-00-00-00-00");
    }
    // The test does not rely on the order in which cameras answer: the ids are sorted before the
    // comparison, and records are looked up by address.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x30000, 0x30001}));

    auto byIp = [&](int host) {
        return *std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.nIpAddress == CameraIp(host); });
    };
    const _QV_ENUMITEMEX a = byIp(2);
    EXPECT_STREQ(a.szIpText, "198.18.0.2");
    EXPECT_EQ(a.nModelCode, 12u);
    EXPECT_EQ(a.nSubModel, 0u) << "the sub-model is not copied";
    EXPECT_EQ(a.nSerialNo, 4321u);
    EXPECT_STREQ(a.szName, "north gate");
    EXPECT_EQ(a.nFirmware, 0x04030100u);
    EXPECT_EQ(a.bColor, 1u);
    EXPECT_EQ(a.nSensorType, 4u);
    EXPECT_EQ(a.nBayerPattern, 3u);
    EXPECT_EQ(a.nInterface, 1u);
    EXPECT_EQ(a.nMemConfig, 2u);
    EXPECT_EQ(a.nMinTimeNs, 5000u);
    EXPECT_EQ(a.nCapabilities, 64u);
    EXPECT_EQ(a.bHasFlash, 1u);
    EXPECT_EQ(a.nHwRevision, 4u);

    const _QV_ENUMITEMEX b = byIp(3);
    EXPECT_EQ(b.nModelCode, 0u);
    EXPECT_EQ(b.nSerialNo, 0u);
    EXPECT_STREQ(b.szName, "");
}

TEST_F(KFNetwork, EnumerateNamesACameraWithoutNameBySerialAndHonoursTheCaller) {
    qvsim::KFIdentity quiet;
    quiet.serial = 77;
    // kAlways keeps the name query unanswered through all three enumerations of this test, not
    // just the first.
    AddCamera(2, quiet).Model().Script({.fault = KFFault::Silence, .code = KFCMD_CAMERA_ID, .times = KFRule::kAlways});
    AddCamera(3);
    // The unanswered name query waits 120 ms; so do the answered queries of the
    // same enumerations, which no scope can part from it.
    const qvtest::ShortExchangeWaits shortWaits(10);
    // The serial number 77 is padded with zeros to ten digits to make the substitute name.
    EXPECT_STREQ(Listed(2).szName, "Cam_0000000077");

    // The caller already knows the camera at .3 and has room for one more record.
    std::vector<_QV_ENUMITEMEX> list(2);
    list[0].nIpAddress = CameraIp(3);
    // An id that discovery does not hand out here, so the check below can tell a kept record from
    // one written anew.
    list[0].nCameraId = 0x1234;
    uint32_t count = 2;
    // The last argument is the number of records already filled in, while count still covers the
    // whole array, known records included. It goes in as 2 and comes back as 2: one known, one
    // new.
    EXPECT_EQ(Entries::Enumerate(list.data(), &count, 1), PO_ERR_NONE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[0].nCameraId, 0x1234u) << "the caller's record stays";
    EXPECT_EQ(list[1].nIpAddress, CameraIp(2));
    // The only new record gets 0x30001, not the 0x30000 with which a list that starts empty
    // begins.
    EXPECT_EQ(list[1].nCameraId, 0x30001u);

    // No room at all: nothing is written past the caller's array.
    std::vector<_QV_ENUMITEMEX> tight(2);
    // Two cameras answer but count allows one record. The 0xA5 pattern in the second element would
    // be overwritten by a write past the end, which the check of nState detects.
    memset(&tight[1], 0xA5, sizeof tight[1]);
    count = 1;
    EXPECT_EQ(Entries::Enumerate(tight.data(), &count, 0), PO_ERR_NONE);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(tight[1].nState, 0xA5A5A5A5u);
}

TEST_F(KFNetwork, DiscoveryAndItsIdentifyBroadcastKeepToTheAdapterFilter) {
    CSimKFCamera& camera = AddCamera(2);
    // Collects the sender of each "54" request the camera received. The identify broadcast and
    // discovery both send that text, so the size of the result counts the two together and its
    // values show which adapter they left from.
    auto identifies = [&] {
        std::vector<uint32_t> senders;
        for (const auto& entry : camera.Model().Log())
            if (entry.text == "54\r\n") senders.push_back(entry.sender);
        return senders;
    };
    _QV_LINKINIT link{};
    link.nEnumIPAdd = 0xC6120001;  // the host's adapter on the camera network
    Entries::LinkInit(&link);
    EXPECT_EQ(Enumerate().size(), 1u);
    // The identify broadcast, then discovery's request, both from that adapter.
    EXPECT_EQ(identifies(), (std::vector<uint32_t>{0xC6120001, 0xC6120001}));

    // Without this the two requests of the first half would still be in the log when the test
    // checks that nothing was sent.
    camera.Model().ClearLog();
    link.nEnumIPAdd = 0xC6120077;  // no adapter of the host
    Entries::LinkInit(&link);
    EXPECT_TRUE(Enumerate().empty());
    EXPECT_TRUE(identifies().empty()) << "nothing is sent";
    // Clears the static filter again, as tests outside this fixture do not pass through its SetUp.
    CKFPort::m_nEnumIPAdd = 0;
}

// ---- open and the operations ----

TEST_F(KFNetwork, OpenSendsItsSequenceToTheCamera) {
    qvsim::KFIdentity identity;
    // An address other than the usual 01, so it shows up as the 07 in the messages. The listed
    // record carries bus address 0, so 07 can only come from the camera's answer to the "54" that
    // Open sends first.
    identity.busAddress = 0x07;
    CSimKFCamera& camera = AddCamera(4, identity);
    _QV_ENUMITEMEX record = Listed(4);
    // Listing the camera already sent it a "54"; only what Open sends may count. Entries::Open is
    // called directly because the fixture's Open would enumerate once more.
    camera.Model().ClearLog();
    PO_HANDLE handle = 0;
    ASSERT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE);
    open_.push_back(handle);
    // Each entry is a regular expression that must match the whole message. Two of them accept any
    // six digits; the others contain no special characters and so match literally.
    const std::vector<std::string> expected = {"54\r\n",
                                               "#0748\r\n",
                                               "#070102\r\n",
                                               "#0740\r\n",
                                               "#079802\r\n",
                                               "#0783010000\r\n",
                                               "#07538000\r\n",
                                               "#07538000SLOW\r\n",
                                               "#078F1E\r\n",
                                               "#078700\r\n",
                                               "#0708[0-9]{6}\r\n",
                                               "#0709[0-9]{6}\r\n",
                                               "#070D0200000000\r\n",
                                               "#070C00\"0\"\r\n",
                                               "#074700000000000000\r\n",
                                               "#070A0000\r\n"};
    const std::vector<std::string> sent = camera.Model().Texts();
    // Fatal, so that the loop below cannot index past the end of expected.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(std::regex_match(sent[i], std::regex(expected[i]))) << i << ": " << sent[i];
    for (const auto& entry : camera.Model().Log()) EXPECT_EQ(entry.sender, 0xC6120001u);
}

TEST_F(KFNetwork, OperationsThroughTheEntryPoints) {
    CSimKFCamera& camera = AddCamera(2);
    camera.Model().Change([](qvsim::KFValues& v) {
        v.temperature = -10;  // "F6"
        v.firstFrame = 100;
        v.lastFrame = 250;
        v.state = qvsim::kfstate::kReady;
    });
    PO_HANDLE handle = Open(2);
    ASSERT_NE(handle, 0u);
    auto& model = camera.Model();
    model.ClearLog();

    uint32_t value = 0;
    EXPECT_EQ(Entries::GetPortParameter(handle, QVP_BOARD_TEMP, &value), PO_ERR_NONE);
    // The camera sends one byte, F6, which must be sign-extended: taken as unsigned it would read
    // 246.
    EXPECT_EQ(static_cast<int32_t>(value), -10);
    EXPECT_EQ(Entries::GetLatestFrameIndex(handle, &value), PO_ERR_NONE);
    // The index counts from the first frame, 250 - 100 = 150. Both numbers come from a single
    // exchange, the one "#0145" in the list below.
    EXPECT_EQ(value, 150u);
    EXPECT_EQ(Entries::GetStatus(handle, 0, &value), PO_ERR_NONE);
    EXPECT_EQ(value, 0x40001u);
    EXPECT_EQ(Entries::Attach(handle), PO_ERR_NONE);
    EXPECT_EQ(Entries::Trigger(handle), PO_ERR_NONE);
    EXPECT_EQ(Entries::EraseMemory(handle), PO_ERR_NONE);
    char name[] = "west";
    EXPECT_EQ(Entries::WriteCameraName(handle, name), PO_ERR_NONE);
    // One message for each of the seven calls, in call order. The name travels between double
    // quotes.
    EXPECT_EQ(model.Texts(), (std::vector<std::string>{"#0150\r\n", "#0145\r\n", "#0140\r\n", "#010102\r\n",
                                                       "#0174\r\n", "#0196\r\n", "#015201\"west\"\r\n"}));
    model.ClearLog();
    // A quote inside the name would end the quoted text early, so the call has to fail before
    // anything is sent.
    char quote[] = "we\"st";
    EXPECT_EQ(Entries::WriteCameraName(handle, quote), PO_ERR_GENERIC);
    EXPECT_TRUE(model.Texts().empty()) << "a refused name is not sent";
}

TEST_F(KFNetwork, AddressesReadAndWrittenThroughTheRecord) {
    CSimKFCamera& camera = AddCamera(3);
    camera.Model().Change([](qvsim::KFValues& v) {
        v.ipAddress = 0xC6120003;
        v.subnetMask = 0xFFFFFF00;
    });
    _QV_ENUMITEMEX record = Listed(3);
    uint32_t ip = 0, mask = 0;
    camera.Model().ClearLog();
    // Works from a listed record without an open port, which is why each of these calls starts
    // with its own "54".
    EXPECT_EQ(Entries::GetIpAddress(&record, &ip, &mask), PO_ERR_NONE);
    EXPECT_EQ(ip, 0xC6120003u);
    EXPECT_EQ(mask, 0xFFFFFF00u);
    EXPECT_EQ(camera.Model().Texts(), (std::vector<std::string>{"54\r\n", "#014D\r\n", "#014E\r\n"}));

    // A camera with an address takes the mask first.
    camera.Model().ClearLog();
    EXPECT_EQ(Entries::SetIpAddress(&record, 0xC6120033, 0xFFFF0000), PO_ERR_NONE);
    // The bare "#014D" reads the address in use, and the answer decides the order of the two
    // writes. The same codes followed by eight hex digits write: C6120033 is 198.18.0.51.
    EXPECT_EQ(camera.Model().Texts(),
              (std::vector<std::string>{"54\r\n", "#010102\r\n", "#014D\r\n", "#014EFFFF0000\r\n", "#014DC6120033\r\n",
                                        "#015F\r\n"}));
    // One without takes the address first; clearing the address clears the mask.
    camera.Model().Change([](qvsim::KFValues& v) { v.ipAddress = 0; });
    camera.Model().ClearLog();
    // The mask passed in is not zero, so the zeros written after "#014E" follow from the zero
    // address alone.
    EXPECT_EQ(Entries::SetIpAddress(&record, 0, 0xFFFF0000), PO_ERR_NONE);
    EXPECT_EQ(camera.Model().Texts(),
              (std::vector<std::string>{"54\r\n", "#010102\r\n", "#014D\r\n", "#014D00000000\r\n", "#014E00000000\r\n",
                                        "#015F\r\n"}));
}

// ---- replies that do not belong ----

TEST_F(KFNetwork, ALateReplyIsNotTakenByTheNextExchange) {
    CSimKFCamera& camera = AddCamera(2);
    PO_HANDLE handle = Open(2);
    ASSERT_NE(handle, 0u);
    // The state reply comes after the exchange gave up, and says "lost".
    camera.Model().Script({.fault = KFFault::Late, .code = KFCMD_GET_CAMERA_STATE, .delayMs = 300});
    // Both rules fall on the same state request, the next one: its reply carries "11" and leaves
    // 300 ms late. The request after it is answered normally.
    camera.Model().Script({.fault = KFFault::Data, .code = KFCMD_GET_CAMERA_STATE, .text = "11"});
    uint32_t status = 0;
    {
        // The wait of 120 ms must stay below the reply's delay of 300 ms, or the first GetStatus
        // would succeed.
        const qvtest::ShortExchangeWaits shortWaits(10);  // 1.2 s becomes 120 ms
        EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_GENERIC);
    }
    // About 180 ms of the delay remain when the exchange gives up. Sleeping 400 ms makes sure the
    // late reply has arrived before the next request goes out, so a port that simply took the
    // first reply it found would report the wrong state.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_NONE);
    EXPECT_EQ(status, 0x20000u) << "this exchange's own reply, not the late one";
}

TEST_F(KFNetwork, AReplyFromAnotherAddressIsIgnored) {
    CSimKFCamera& camera = AddCamera(2);
    // Sets up the second address from which the OtherAddress rule below makes the camera answer.
    ASSERT_TRUE(camera.AnswerOthersFrom(CameraIp(9)));
    PO_HANDLE handle = Open(2);
    ASSERT_NE(handle, 0u);
    camera.Model().ClearLog();
    // The rule applies to one request only, so the second GetStatus is answered from the camera's
    // own address and succeeds.
    camera.Model().Script({.fault = KFFault::OtherAddress, .code = KFCMD_GET_CAMERA_STATE});
    uint32_t status = 0;
    {
        const qvtest::ShortExchangeWaits shortWaits(10);
        EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_GENERIC);
    }
    EXPECT_EQ(camera.Model().Texts().size(), 1u) << "sent once, and timed out";
    EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_NONE);
}

// ---- the watchdog ----

class KFWatchdogNetwork : public KFNetwork {
protected:
    void SetUp() override {
        // The base comes first, since it prepares the network and the filter; its TearDown later
        // resets the periods set here.
        KFNetwork::SetUp();
        qvport::SetKFWatchdogPeriodsForTests(kSilenceMs, 10);  // a poll comes after 150 ms of silence
    }
    // From the moment a camera falls silent until it is found lost: the open's
    // exchanges before it, and the polls the camera answers again after it,
    // wait as long as the product's do, however late a loaded machine lets the
    // camera answer; the watchdog's polls of a silent camera need not.
    static constexpr uint32_t kPollWaitDivisor = 10;  // the poll waits 100 ms
    static constexpr uint32_t kSilenceMs = 150;
};

TEST_F(KFWatchdogNetwork, ASilentCameraIsLostAtTheFourthPollAndBackAtTheFirstAnswer) {
    CSimKFCamera& camera = AddCamera(2);
    PO_HANDLE handle = Open(2);
    ASSERT_NE(handle, 0u);
    Heard heard;
    Entries::SetAnnouncementCallback(handle, Heard::Callback, &heard);
    uint32_t status = 0;
    {
        // Shortened waits end with this block, before the camera speaks again, so the polls it
        // then answers have their full time.
        const qvtest::ShortExchangeWaits pollWaits(kPollWaitDivisor);
        camera.GoSilent();
        // Cleared after the camera falls silent, so polls it still answered are not counted. A
        // silent camera goes on logging what it receives, which is how its unanswered polls can be
        // counted.
        camera.Model().ClearLog();
        ASSERT_TRUE(Eventually([&] { return !heard.Texts().empty(); }));
        // The text is the bus address 01, then 01, the code A4 and the value 11, followed by the
        // camera's address in brackets. A text from the camera with bus address 02 starts with
        // "#02" instead.
        EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"#0101A411_[198.18.0.2]"}));
        EXPECT_EQ(camera.Model().Texts(), std::vector<std::string>(4, "#0140\r\n")) << "four polls, then lost";

        camera.Model().ClearLog();
        // The status call fails while the camera is lost, but the error code can still be read and
        // tells the caller why.
        EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_GENERIC);
        uint32_t code = 0;
        EXPECT_EQ(Entries::GetErrorCode(handle, &code), PO_ERR_NONE);
        EXPECT_EQ(code, static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    }

    camera.Speak();
    ASSERT_TRUE(Eventually([&] { return heard.Texts().size() == 2; }));
    EXPECT_EQ(heard.Texts().back(), "#0101A800_[198.18.0.2]");
    EXPECT_EQ(Entries::GetStatus(handle, 0, &status), PO_ERR_NONE);
    EXPECT_EQ(status, 0x20000u);
}

TEST_F(KFWatchdogNetwork, TwoCamerasEachHeardOnlyByItsOwnPort) {
    qvsim::KFIdentity second;
    // A different bus address makes the announcements of the two cameras differ in their text as
    // well as in their sender.
    second.busAddress = 0x02;
    CSimKFCamera& a = AddCamera(2);
    CSimKFCamera& b = AddCamera(3, second);
    PO_HANDLE portA = Open(2), portB = Open(3);
    ASSERT_NE(portA, 0u);
    ASSERT_NE(portB, 0u);
    Heard heardA, heardB;
    Entries::SetAnnouncementCallback(portA, Heard::Callback, &heardA);
    Entries::SetAnnouncementCallback(portB, Heard::Callback, &heardB);

    // B keeps announcing while A falls silent.
    bool lost = false;
    {
        const qvtest::ShortExchangeWaits pollWaits(kPollWaitDivisor);
        a.GoSilent();
        // Atomic because this thread sets it while the announcer reads it.
        std::atomic<bool> stop{false};
        std::thread announcer([&] {
            // 400 rounds of 20 ms last at least 8 s, the default limit of Eventually, so B keeps
            // talking for about as long as the test waits. Gaps of 20 ms are far below the 150 ms
            // of silence that trigger a poll, so if B's messages counted for A, A would hardly
            // ever be polled.
            for (int i = 0; i < 400 && !stop; ++i) {
                b.Model().AnnounceCode(0xB0, 0x01);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // The result is kept and asserted only after the join. An ASSERT here could return while
        // the thread is still joinable, and destroying such a std::thread ends the process.
        lost = Eventually([&] {
            const auto texts = heardA.Texts();
            return std::find(texts.begin(), texts.end(), "#0101A411_[198.18.0.2]") != texts.end();
        });
        stop = true;
        announcer.join();
    }
    ASSERT_TRUE(lost) << "B's announcements do not keep A's watchdog quiet";
    EXPECT_EQ(heardA.Texts(), (std::vector<std::string>{"#0101A411_[198.18.0.2]"})) << "none of B's reach A";
    const auto texts = heardB.Texts();
    ASSERT_FALSE(texts.empty());
    // Every text must be B's own, which also shows that the loss of A was not announced to B.
    for (const auto& text : texts) EXPECT_EQ(text, "#0201B001_[198.18.0.3]");

    // A state announcement of B changes B's state, not A's.
    b.Announce(qvsim::kfstate::kRecording);
    ASSERT_TRUE(Eventually([&] {
        const auto all = heardB.Texts();
        return std::find(all.begin(), all.end(), "#0201A405_[198.18.0.3]") != all.end();
    }));
    const auto withState = heardB.Texts();
    // An exact count, as the search above would also pass if the port delivered the announcement
    // twice.
    EXPECT_EQ(std::count(withState.begin(), withState.end(), "#0201A405_[198.18.0.3]"), 1) << "heard once";
    a.Speak();
    ASSERT_TRUE(Eventually([&] { return heardA.Texts().size() == 2; }));
    uint32_t status = 0;
    EXPECT_EQ(Entries::GetStatus(portA, 0, &status), PO_ERR_NONE);
    // B is recording by now, yet A still reports its own state.
    EXPECT_EQ(status, 0x20000u);
}

// ---- what open and close leave behind ----

void ExpectNothingLeft(const qvtest::ProcessResources& before, const char* what) {
    // Threads and descriptors may take a moment to go away after a close, so these counts get time
    // to settle; the semaphores are read once, after both.
    EXPECT_EQ(qvtest::CountSettlingAt(Threads, before.threads), before.threads) << what;
    EXPECT_EQ(qvtest::CountSettlingAt(Descriptors, before.descriptors), before.descriptors) << what;
    EXPECT_EQ(qvtest::MappedSemaphores(), before.semaphores) << what;
}

TEST_F(KFNetwork, FiftyOpensAndClosesLeaveNothingBehind) {
    AddCamera(2);
    _QV_ENUMITEMEX record = Listed(2);
    // Taken with the camera running and the enumeration done, so their threads and descriptors are
    // part of the baseline and only what the opens add can show.
    const qvtest::ProcessResources before = qvtest::CurrentResources();
    for (int i = 0; i < 50; ++i) {
        PO_HANDLE handle = 0;
        // The fixture's Open is avoided, as it would enumerate in every round. Over 50 rounds even
        // one thread or descriptor left per open adds up to a clear difference.
        ASSERT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE) << i;
        ASSERT_EQ(Entries::Close(handle), PO_ERR_NONE) << i;
    }
    ExpectNothingLeft(before, "50 opens and closes");
}

TEST_F(KFNetwork, AnOpenThatFailsAfterItsThreadStartedLeavesNothingBehind) {
    CSimKFCamera& camera = AddCamera(2);
    _QV_ENUMITEMEX record = Listed(2);
    // Listing is already done, so the one silent reply falls within Open, which must then undo
    // what it has set up.
    camera.Model().Script({.fault = KFFault::Silence, .code = KFCMD_DATAGRAM_SIZE});
    const qvtest::ProcessResources before = qvtest::CurrentResources();
    PO_HANDLE handle = 0;
    {
        // The silent step waits 120 ms; so do the answered steps before it, in the same call.
        const qvtest::ShortExchangeWaits shortWaits(10);
        EXPECT_EQ(Entries::Open(&record, &handle), PO_ERR_GENERIC);
    }
    // No handle is given out on failure, so the caller has nothing to close and Open has to
    // release everything itself.
    EXPECT_EQ(handle, 0u);
    ExpectNothingLeft(before, "failed open");
}

TEST_F(KFNetwork, CloseWhileRecordingWithAbortUnansweredLeavesNothingBehind) {
    CSimKFCamera& camera = AddCamera(2);
    // In this state Close sends the abort "#0186" to the camera.
    camera.Model().Change([](qvsim::KFValues& v) { v.state = qvsim::kfstate::kRecording; });
    _QV_ENUMITEMEX record = Listed(2);
    // Each of the five closes must find its abort unanswered, so the rule may not be used up by
    // the first.
    camera.Model().Script({.fault = KFFault::Silence, .code = KFCMD_ABORT_DOWNLOAD, .times = KFRule::kAlways});
    const qvtest::ProcessResources before = qvtest::CurrentResources();
    for (int i = 0; i < 5; ++i) {
        PO_HANDLE handle = 0;
        ASSERT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE);
        // Drops the messages of the open, so that only those of Close are compared.
        camera.Model().ClearLog();
        {
            const qvtest::ShortExchangeWaits shortWaits(10);  // the unanswered abort waits 120 ms
            // An unanswered abort does not make Close fail, and the check that follows shows that
            // it is sent once and not repeated.
            EXPECT_EQ(Entries::Close(handle), PO_ERR_NONE);
        }
        EXPECT_EQ(camera.Model().Texts(), (std::vector<std::string>{"#0186\r\n"}));
    }
    ExpectNothingLeft(before, "close in state 5");
}

}  // namespace
