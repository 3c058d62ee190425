// The P transport on the test network, against simulated cameras at their own
// addresses in the camera namespace: discovery by directed broadcast, the
// records it gives, commands over UDP, open and close, keep-alive and
// announcements by multicast.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ports/common/discovery.h"
#include "ports/common/keep_alive.h"
#include "ports/jge/jg_bit_port.h"
#include "tests/ports/camera_network.h"
#include "tests/ports/pg_test_port.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/process_resources.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/test_network.h"

namespace {

using qvsim::Fault;
using qvtest::CommandsWithCode;
using qvtest::PCameraSpec;

using qvtest::CameraIp;
using qvtest::CameraNetwork;
using qvtest::Eventually;
using qvtest::kHost;
using qvtest::kNetMask;

// One camera is set up with chosen values, and every expectation below is traced back to them or
// to the test network's adapter. The model number and sub-model are not plain copies of what the
// camera holds: 18 with sub-model 4 is listed as 18 and 3.
TEST_F(CameraNetwork, DiscoveryListsACameraWithItsIdentityAndAddresses) {
    auto& camera = AddCamera(2, {.modelNumber = 18, .subModel = 4, .serial = 4242, .hwVersion = 0x0133});
    camera.Camera().Change([](qvsim::CSimCamera& m) {
        m.name = "gate";
        m.infoItems[51] = {0, 0xFFFFFF00};
    });
    const auto found = Discover();
    ASSERT_EQ(found.size(), 1u);
    const _QV_ENUMITEMEX& r = found[0];
    EXPECT_EQ(r.nState, 356u);
    EXPECT_EQ(r.nCameraId, 0xB0000u);
    EXPECT_EQ(r.nModelCode, 18u);
    EXPECT_EQ(r.nSubModel, 3u);
    EXPECT_EQ(r.nSerialNo, 4242u);
    EXPECT_EQ(r.nHwVersion, 0x0133u);
    // 0x33 is the low byte of the camera's hardware version 0x0133; the minor number stays 0 and
    // does not take the high byte.
    EXPECT_EQ(r.nVerMajor, 0x33);
    EXPECT_EQ(r.nVerMinor, 0);
    EXPECT_EQ(r.nInterface, 1u);
    EXPECT_EQ(r.bOpen, 0u);
    EXPECT_EQ(r.nIpAddress, 0xC6120002u);
    EXPECT_EQ(r.nIpMask, 0xFFFFFF00u);
    EXPECT_STREQ(r.szIpText, "198.18.0.2");
    // The MAC address is split into its upper two bytes and lower four: 0x001A and 0x2B3C4D5E read
    // together as 00-1A-2B-3C-4D-5E.
    EXPECT_EQ(r.nMacHigh, 0x001Au);
    EXPECT_EQ(r.nMacLow, 0x2B3C4D5Eu);
    EXPECT_STREQ(r.szMacText, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(r.nCmdPort, 1029u);
    EXPECT_STREQ(r.szAdapterIpText, "[198.18.0.1]");
    EXPECT_STREQ(r.szAdapterMaskText, "[255.255.255.0]");
    EXPECT_EQ(r.nAdapterIp, kHost);
    EXPECT_EQ(r.nAdapterMask, kNetMask);
    // The adapter's own MAC address is not known to the test, so only its shape is checked: six
    // pairs of digits and five separators make 17 characters.
    EXPECT_EQ(strlen(r.szAdapterMacText), 17u);
    EXPECT_EQ(r.nAdapterMtu, 1500u);
    EXPECT_STREQ(r.szName, "gate");
    // The request went to the subnet's broadcast address, as the camera saw it.
    const auto requests = CommandsWithCode(camera.Camera(), 0x01);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (qvsim::Datagram{0x01, 0x00, 0x08, 0x01, 0x08, 0x00, 0x00, 0x00}));
}

// Records are matched by position, so Discover has to give them in the order of the addresses 2, 3
// and 7. The second and third cameras get their own macLow, which keeps the MAC addresses
// distinct.
TEST_F(CameraNetwork, DiscoveryListsThreeCamerasOnceEach) {
    AddCamera(2, {.serial = 1002});
    AddCamera(3, {.modelNumber = 30, .subModel = 7, .serial = 1003, .macLow = 0x03});
    AddCamera(7, {.modelNumber = 26, .serial = 1007, .macLow = 0x07});
    const auto found = Discover();
    ASSERT_EQ(found.size(), 3u);
    const uint32_t serials[] = {1002, 1003, 1007}, models[] = {19, 37, 27}, hosts[] = {2, 3, 7};
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i].nSerialNo, serials[i]);
        EXPECT_EQ(found[i].nModelCode, models[i]);
        EXPECT_EQ(found[i].nIpAddress, CameraIp(static_cast<int>(hosts[i])));
        EXPECT_EQ(found[i].nState, 356u);
        ids.push_back(found[i].nCameraId);
    }
    // Which camera gets which id is left open; only the set of three consecutive ids, without a
    // duplicate, is required.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0xB0000, 0xB0001, 0xB0002}));
}

TEST_F(CameraNetwork, TheAdapterFilterChoosesWhereDiscoveryAsks) {
    auto& camera = AddCamera(4);
    struct Case {
        uint32_t filter;
        size_t found;
    };
    const Case cases[] = {{0, 1}, {0xFFFFFFFF, 1}, {kHost, 1}, {0xC6120077, 0}, {0x0A000001, 0}};
    for (const Case& c : cases) {
        // The camera's log grows from case to case, so the count is taken before each discovery
        // and subtracted afterwards. The difference shows that an adapter filtered out sends no
        // request at all, rather than having its replies dropped.
        const size_t asked = CommandsWithCode(camera.Camera(), 0x01).size();
        // The filter is set on the class, not on one port, so it must be in place before Discover
        // and holds until something sets it again.
        CPGBitPort::m_nEnumIPAdd = c.filter;
        EXPECT_EQ(Discover().size(), c.found) << std::hex << c.filter;
        EXPECT_EQ(CommandsWithCode(camera.Camera(), 0x01).size() - asked, c.found) << "nothing sent for " << c.filter;
    }
}

// Three of the four cameras fail in different ways: no reply at all, a reply that is too short,
// and a reply with status 2. None of them may be listed or keep the good camera at address 6 from
// being found.
TEST_F(CameraNetwork, DiscoverySurvivesASilentCameraAndAMalformedReply) {
    AddCamera(2).Camera().Script({Fault::Silence, 0, 0, 1000});
    auto& cut = AddCamera(3, {.serial = 3, .macLow = 3});
    cut.SetDiscoveryAnswer([&cut](const qvsim::Datagram& request) {
        // The camera's own reply, cut short of its last fields.
        qvsim::Datagram reply = cut.Camera().Answer(request).at(0);
        reply.resize(40);
        return reply;
    });
    AddCamera(5, {.serial = 5}).Camera().Script({Fault::Status, 0x01, 2});
    AddCamera(6, {.serial = 6, .macLow = 6});
    const auto found = Discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nSerialNo, 6u);
}

// Discovery is answered but the identity read, command 0xC0, is not. The record is kept with what
// the discovery reply gave, and nState is 0 instead of 356, so a caller has to look at nState
// before relying on the other identity fields.
TEST_F(CameraNetwork, ACameraWhoseIdentityCannotBeReadIsListedWithStateZero) {
    auto& camera = AddCamera(2, {.serial = 77});
    camera.Camera().Script({Fault::Silence, 0xC0, 0, 1000});
    // The unanswered identity read waits a fifth of its time; so do the
    // answered exchanges of the same discovery, which no scope can part from it.
    const qvtest::ShortExchangeWaits shortWaits(5);
    const auto found = Discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nState, 0u);
    EXPECT_EQ(found[0].nSerialNo, 77u) << "what discovery found stays";
}

TEST_F(CameraNetwork, AnAdapterThatCannotBeUsedIsLeftOutAndTheOthersAsked) {
    AddCamera(2, {.serial = 22});
    // The system's adapters, behind one that no socket can be bound to.
    std::vector<qvport::InterfaceFacts> facts;
    ASSERT_EQ(qvport::QuerySystemInterfaces(facts), 0);
    // The unusable adapter goes in front, so discovery meets the failure first and has to carry on
    // to reach the adapter that has the camera.
    facts.insert(facts.begin(), qvtest::Interface("qvgone", 0xCB007101, kNetMask, 9));  // 203.0.113.1, not here
    const auto before = qvtest::CurrentResources();
    {
        qvtest::FakeInterfaces interfaces(facts);
        std::vector<_QV_ENUMITEMEX> list(4);
        // The count works both ways: it goes in as the room in the array, 4, and comes back as the
        // number of records, 1.
        uint32_t count = 4;
        EXPECT_EQ(GEEnumerate(list.data(), &count, qvport::kDiscoverP, 1029, 0), 1u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(list[0].nSerialNo, 22u);
    }
    // Compared after the inner scope, when the substituted adapter list and the record array are
    // gone, so that only what the discovery itself left open could make a difference.
    EXPECT_EQ(qvtest::ResourcesSettlingAt(before), before) << "every socket of the discovery is closed";
}

TEST_F(CameraNetwork, DiscoveryWritesNoMoreRecordsThanTheCallersArrayHolds) {
    AddCamera(2, {.macLow = 2});
    AddCamera(3, {.macLow = 3});
    AddCamera(4, {.macLow = 4});
    // The array really has three records while Enumerate is told of one. A write past the stated
    // room then lands in memory the test owns, where the marker in list[1] shows it.
    std::vector<_QV_ENUMITEMEX> list(3);
    list[1].nSerialNo = 0xC0FFEE;
    uint32_t total = 1;
    CPGBitPort port;
    port.Enumerate(list.data(), &total, 0);
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(list[0].nState, 356u);
    EXPECT_EQ(list[1].nSerialNo, 0xC0FFEEu) << "written past the caller's array";

    // The caller's own records stay, and a camera they describe is not listed again.
    std::vector<_QV_ENUMITEMEX> kept(4);
    // The kept record has no MAC address and a serial number that is not the camera's, so the IP
    // address alone must identify camera 3 as already listed.
    kept[0].nIpAddress = CameraIp(3);
    kept[0].nSerialNo = 0xAAAA;
    total = 4;
    // The last argument is the number of records already in the array. The total comes back with
    // them included: one kept and two appended make 3.
    port.Enumerate(kept.data(), &total, 1);
    ASSERT_EQ(total, 3u);
    EXPECT_EQ(kept[0].nSerialNo, 0xAAAAu);
    std::vector<uint32_t> appended = {kept[1].nIpAddress, kept[2].nIpAddress};
    std::sort(appended.begin(), appended.end());
    EXPECT_EQ(appended, (std::vector<uint32_t>{CameraIp(2), CameraIp(4)}));
    // Ids follow the position in the array, counting the kept record: position 1 gives 0xB0001 and
    // position 2 gives 0xB0002.
    EXPECT_EQ(kept[1].nCameraId, 0xB0001u);
    EXPECT_EQ(kept[2].nCameraId, 0xB0002u);
}

// ---- commands over UDP ----

using qvtest::OpenCamera;

TEST_F(OpenCamera, AnswersAreTakenOnlyFromTheCameraAsked) {
    auto& camera = AddCamera(2);
    // The record is taken while the camera still answers from its own address; the cases change
    // that afterwards.
    _QV_ENUMITEMEX record = Listed(2);
    struct Case {
        const char* what;
        uint32_t answerFrom;
        uint32_t waitDivisor;  // the answers that never count need not be waited for so long
        bool opens;
    };
    const Case cases[] = {{"the camera answers", 0, 1, true},
                          {"another address answers for it", CameraIp(9), 20, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(camera.AnswerFrom(c.answerFrom)) << c.what;
        const qvtest::ShortExchangeWaits waits(c.waitDivisor);
        CPGBitPort port;
        EXPECT_EQ(port.Open(&record), c.opens) << c.what;
        EXPECT_TRUE(port.Close());
    }
}

TEST_F(OpenCamera, OpenAndCloseFiftyTimesLeaveNoThreadSocketOrSemaphore) {
    auto& camera = AddCamera(2);
    _QV_ENUMITEMEX record = Listed(2);
    // Counted after Listed, so that whatever the discovery used is not part of the comparison.
    const auto before = qvtest::CurrentResources();
    for (int i = 0; i < 50; ++i) {
        CPGBitPort port;
        ASSERT_TRUE(port.Open(&record)) << "open " << i;
        // A command between open and close shows that the port was really usable in each round,
        // not just opened and dropped.
        ASSERT_TRUE(port.FlushSensor()) << "open " << i;
        ASSERT_TRUE(port.Close());
    }
    EXPECT_EQ(qvtest::ResourcesSettlingAt(before), before);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), 0x04).size(), 50u);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), 0x05).size(), 50u) << "a Detach per open";
}

TEST_F(OpenCamera, AFailedOpenReleasesItsSocketsAndDetaches) {
    auto& camera = AddCamera(2);
    _QV_ENUMITEMEX record = Listed(2);
    // Somebody holds the announcement port and shares it with nobody.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(10506);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const auto before = qvtest::CurrentResources();
    {
        CPGBitPort port;
        EXPECT_FALSE(port.Open(&record));
        // Checked while the port object still exists: Open itself has to release the command
        // socket on failure, not Close or the destructor.
        EXPECT_EQ(qvtest::ResourcesSettlingAt(before), before) << "the command socket is released";
    }
    // One 0x04 shows that the camera had been reached before the announcement port failed, so
    // there is something to undo with 0x05.
    EXPECT_EQ(CommandsWithCode(camera.Camera(), 0x04).size(), 1u);
    EXPECT_EQ(CommandsWithCode(camera.Camera(), 0x05).size(), 1u) << "the camera is detached";
    close(holder);
}

// Only silence is tried again. A status or an answer with the wrong id ends the command after one
// try, while a silent camera is asked twice before FlushSensor gives up.
TEST_F(OpenCamera, StatusesAndSilenceOverTheNetwork) {
    auto& camera = AddCamera(2);
    _QV_ENUMITEMEX record = Listed(2);
    CPGBitPort port;
    ASSERT_TRUE(port.Open(&record));
    struct Case {
        const char* what;
        qvsim::FaultRule rule;
        bool done;
        size_t tries;
        uint32_t waitDivisor;  // only for the tries that go unanswered
    };
    const Case cases[] = {
        {"answered", {Fault::Status, 0xCB, 0, 0}, true, 1, 1},
        {"status 5", {Fault::Status, 0xCB, 5, 1}, false, 1, 1},
        {"wrong id", {Fault::WrongSequence, 0xCB, 4, 1}, false, 1, 1},
        {"silent", {Fault::Silence, 0xCB, 0, 2}, false, 2, 4},
    };
    for (const Case& c : cases) {
        const size_t before = CommandsWithCode(camera.Camera(), 0xCB).size();
        camera.Camera().Script(c.rule);
        {
            const qvtest::ShortExchangeWaits waits(c.waitDivisor);
            EXPECT_EQ(port.FlushSensor(), c.done) << c.what;
        }
        // The tries are counted before the recovery command below, which sends one more 0xCB.
        EXPECT_EQ(CommandsWithCode(camera.Camera(), 0xCB).size() - before, c.tries) << c.what;
        EXPECT_TRUE(port.FlushSensor()) << c.what << ": the next command goes through";
    }
    EXPECT_TRUE(port.Close());
}

TEST_F(OpenCamera, KeepAliveReportsTheLostCameraThenItsReturn) {
    auto& camera = AddCamera(3);
    _QV_ENUMITEMEX record = Listed(3);
    qvport::SetKeepAlivePeriodsForTests(20, 20);
    // Declared before the port and therefore destroyed after it, so the address given to the
    // callback stays valid as long as the port exists.
    qvtest::AnnouncementLog heard;
    CPGBitPort port;
    ASSERT_TRUE(port.Open(&record));
    ASSERT_TRUE(port.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &heard));
    {
        // The polls of the silent camera wait a tenth of their time; the open
        // and the poll that finds the camera back, their own.
        const qvtest::ShortExchangeWaits shortWaits(10);
        camera.Camera().Script({Fault::Silence, 0, 0, 1'000'000});
        // The command below has to wait for this announcement: only then has the port noted the
        // loss and can report PO_ERR_GE_DISCONNECTED.
        ASSERT_TRUE(heard.WaitFor(1));
        EXPECT_FALSE(port.FlushSensor());
        EXPECT_EQ(port.GetErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    }
    // The silence was set for a million commands and would not end by itself, so it is replaced.
    // The new rule marks one answer to the poll, command 0x0E, as coming from a rebooted camera.
    camera.Camera().Rescript({{Fault::Rebooted, 0x0E, 0, 1}});
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"DISCONNE_[198.18.0.3]", "REBOOTED_[198.18.0.3]"}));
    // The same port works again after the return, without being closed and opened.
    EXPECT_TRUE(port.FlushSensor());
    EXPECT_TRUE(port.Close());
}

TEST_F(OpenCamera, EachAnnouncementReachesTheApplicationOnceFromItsCamerasPort) {
    auto& first = AddCamera(2, {.macLow = 2});
    auto& second = AddCamera(3, {.macLow = 3});
    _QV_ENUMITEMEX firstRecord = Listed(2), secondRecord = Listed(3);
    qvtest::AnnouncementLog heard;
    CPGBitPort firstPort, secondPort;
    ASSERT_TRUE(firstPort.Open(&firstRecord));
    // Both ports listen for announcements at the same time, so their sockets have to share the
    // port number; the unshared holder in the failed-open test is what makes Open fail there.
    ASSERT_TRUE(secondPort.Open(&secondRecord));
    ASSERT_TRUE(firstPort.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &heard));
    ASSERT_TRUE(secondPort.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &heard));
    ASSERT_TRUE(first.Announce("ACQ_STARTED"));
    // Waiting for the first text before the second camera speaks fixes the order in which the
    // texts are compared.
    ASSERT_TRUE(heard.WaitFor(1));
    ASSERT_TRUE(second.Announce("REC_DONE"));
    ASSERT_TRUE(heard.WaitFor(2));
    // Both ports hear both datagrams; a third text would come within a listener's wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A text is the announcement's first eight characters, an underscore and the camera's address
    // in brackets: ACQ_STARTED becomes ACQ_STAR, while REC_DONE has just eight and stays whole.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"ACQ_STAR_[198.18.0.2]", "REC_DONE_[198.18.0.3]"}));
    EXPECT_TRUE(firstPort.Close());
    EXPECT_TRUE(secondPort.Close());
}

TEST_F(CameraNetwork, AddressSetUpReachesTheCameraOfTheMacAddressByBroadcast) {
    auto& other = AddCamera(2, {.macLow = 0x02});
    auto& target = AddCamera(3, {.macLow = 0x03});
    _QV_ENUMITEMEX record{};  // known by its MAC address only, as the driver's key 2 knows it
    record.nMacLow = 0x03;
    record.nMacHigh = 0x001A;
    record.nInterface = 1;
    CPGBitPort port;
    ASSERT_TRUE(port.SetIpAddress(&record, 0xC6120063, 0xFFFFFF00));
    EXPECT_EQ(target.Camera().Look([](const qvsim::CSimCamera& m) { return m.newAddress; }), 0xC6120063u);
    EXPECT_EQ(target.Camera().Look([](const qvsim::CSimCamera& m) { return m.newMask; }), 0xFFFFFF00u);
    EXPECT_EQ(other.Camera().Look([](const qvsim::CSimCamera& m) { return m.newAddress; }), 0u);
    // Nothing makes the other camera handle the broadcast before SetIpAddress returns, so its log
    // is polled instead of read once.
    EXPECT_TRUE(Eventually([&] { return CommandsWithCode(other.Camera(), 0x17).size() == 1; }))
        << "the other camera heard it too";
    ASSERT_TRUE(port.SetDefaultGw(&record, 0xC61200FE));
    EXPECT_EQ(target.Camera().Look([](const qvsim::CSimCamera& m) { return m.gateway; }), 0xC61200FEu);
}

TEST_F(CameraNetwork, ABroadcastThatCannotBeSentLeavesNoSocketOpen) {
    // An adapter no socket can be bound to, alone.
    qvtest::FakeInterfaces interfaces({qvtest::Interface("qvgone", 0xCB007101, kNetMask, 9)});
    _QV_ENUMITEMEX record{};
    record.nMacLow = 0x03;
    const auto before = qvtest::CurrentResources();
    CPGBitPort port;
    EXPECT_FALSE(port.SetIpAddress(&record, 0xC6120063, 0xFFFFFF00));
    // The port is still alive here, so SetIpAddress must itself have closed whatever it opened
    // before failing.
    EXPECT_EQ(qvtest::ResourcesSettlingAt(before), before);
}

TEST_F(CameraNetwork, ARecordWithoutACameraAddressSendsNothing) {
    // Whatever listens at the cameras' port on this host would get a datagram
    // sent to an empty address (the system takes 0.0.0.0 for the host itself).
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(1029);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    const qvtest::ShortExchangeWaits shortWaits(50);
    // An empty text, an address of three parts and a plain word must all be refused before
    // sending. The middle one matters because inet_aton would accept it, reading 198.18.0 as
    // 198.18.0.0.
    for (const char* address : {"", "198.18.0", "camera"}) {
        _QV_ENUMITEMEX record{};
        strcpy(record.szIpText, address);
        CPGBitPort port;
        EXPECT_FALSE(port.WiFiSendCommand(&record, 1, nullptr)) << '"' << address << '"';
    }
    char datagram[64];
    // With MSG_DONTWAIT an empty queue gives -1 at once; a blocking read would hang here just when
    // the test should pass.
    EXPECT_EQ(recv(listener, datagram, sizeof datagram, MSG_DONTWAIT), -1) << "a command reached the host";
    close(listener);
}

TEST_F(CameraNetwork, TheJPluginSetsAddressesAtItsOwnCommandPort) {
    // This camera takes commands at port 1028 instead of the 1029 used by the P transport, so
    // SetIpAddress can succeed only if CJGBitPort broadcasts to its own port.
    auto& camera = AddCamera(5, {.macLow = 0x05}, 1028);
    _QV_ENUMITEMEX record{};
    record.nMacLow = 0x05;
    record.nMacHigh = 0x001A;
    CJGBitPort port;
    ASSERT_TRUE(port.SetIpAddress(&record, 0xC6120064, 0xFFFFFF00));
    EXPECT_EQ(camera.Camera().Look([](const qvsim::CSimCamera& m) { return m.newAddress; }), 0xC6120064u);
}

}  // namespace
