// Address conversions, the adapter lists (through a list of interfaces the test
// gives, and once on this machine, listing only) and events. The ping helper's
// tests are in ping_test.cpp: they run a program, so they run in the private
// test network.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_types.h"
#include "ports/common/net_adapters.h"
#include "ports/common/net_address.h"
#include "ports/common/os_event.h"

namespace {

using qvport::InterfaceFacts;

// Each part of the text fills one byte, the first part the highest, and parts that are absent
// count as 0: "1.2" gives 0x01020000 and "[10.0" gives 0x0A000000. A closing bracket or a line end
// after the last digit does not change the number.
TEST(AddressConversion, TextToNumbers) {
    struct Case {
        const char* text;
        bool square;
        uint32_t value;
    };
    constexpr Case kCases[] = {
        {"[10.0.0.255]", true, 0x0A0000FF},
        {"[10.0", true, 0x0A000000},
        {"192.168.1.2", false, 0xC0A80102},
        {"10.1.2.3\r\n", false, 0x0A010203},
        {"300.1.1.1", false, 0x2C010101},
        {"", false, 0},
        {"[", true, 0},
        {"1.2", false, 0x01020000},
    };
    for (const auto& c : kCases) {
        // A start value that no row expects shows that the conversion writes its output even for
        // "" and "[", where the answer is 0.
        uint32_t value = 0xDEAD;
        if (c.square)
            StringAddressToLongSquare(c.text, &value);
        else
            StringAddressToLong(c.text, &value);
        EXPECT_EQ(value, c.value) << c.text;
    }
    uint8_t a = 9, b = 9, c = 9, d = 9;
    StringAddressToByteSquare("[172.16.5.4]", &a, &b, &c, &d);
    EXPECT_EQ(a, 172);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(d, 4);
    // The last part is a run of 1000 digits whose value fits no byte, so the check below shifts
    // that byte out and compares the first three parts alone.
    const std::string longText = "1.2.3." + std::string(1000, '4');
    uint32_t value = 0;
    StringAddressToLong(longText.c_str(), &value);  // only the first 255 characters are looked at
    EXPECT_EQ(value >> 8, 0x010203u);
}

TEST(AddressConversion, NumbersToText) {
    char text[kAddressTextBytes];
    ByteAddressToString(0xC0A8010Au, text);
    EXPECT_STREQ(text, "[192.168.1.10]");
    ByteAddressToString(255, 255, 255, 255, text);
    EXPECT_STREQ(text, "[255.255.255.255]");
    // The low four bytes of the MAC address come first and the high two second: 0x001A supplies
    // "00-1A" and 0x2B3C4D5E the rest. StringToMACAddress returns its halves in the same order.
    MACAddressToString(0x2B3C4D5E, 0x001A, text);
    EXPECT_STREQ(text, "00-1A-2B-3C-4D-5E");

    uint32_t low = 0, high = 0;
    // Lower-case digits are accepted, and a text with three of the six bytes is refused.
    EXPECT_TRUE(StringToMACAddress("00-1a-2b-3c-4d-5e", &low, &high));
    EXPECT_EQ(low, 0x2B3C4D5Eu);
    EXPECT_EQ(high, 0x001Au);
    EXPECT_FALSE(StringToMACAddress("00-1a-2b", &low, &high));
}

TEST(AddressConversion, ForbiddenAddresses) {
    struct Case {
        const char* ip;
        const char* mask;
        bool forbidden;
    };
    constexpr Case kCases[] = {
        {"239.1.1.1", "255.255.255.0", true},   {"224.0.0.1", "0.0.0.0", true},
        {"127.0.0.1", "255.0.0.0", true},       {"192.168.1.255", "255.255.255.0", true},
        {"192.168.1.0", "255.255.255.0", true}, {"192.168.1.10", "255.255.255.0", false},
        {"0.0.0.0", "255.255.255.0", false},    {"0.0.0.0", "0.0.0.0", false},
        {"240.0.0.1", "255.255.255.0", false},  {"223.255.0.1", "255.255.255.0", false},
    };
    for (const auto& c : kCases) {
        uint32_t ip = 0, mask = 0;
        StringAddressToLong(c.ip, &ip);
        StringAddressToLong(c.mask, &mask);
        EXPECT_EQ(IsForbiddenAddress(ip, mask), c.forbidden) << c.ip << "/" << c.mask;
    }
    uint32_t low = 5, high = 6;
    // The call reports success and leaves low at the 5 it held before, so a true result does not
    // mean that low was filled.
    EXPECT_TRUE(MACAddressFromIPAddress(1, &low, &high));
    EXPECT_EQ(low, 5u);
}

InterfaceFacts Facts(const char* name, const char* ip, const char* mask, uint8_t lastMacByte, uint32_t mtu) {
    InterfaceFacts facts;
    facts.name = name;
    facts.ip = ntohl(inet_addr(ip));
    facts.mask = ntohl(inet_addr(mask));
    const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, lastMacByte};
    memcpy(facts.mac, mac, 6);
    facts.mtu = mtu;
    return facts;
}

// The adapter lists over interfaces the test gives.
class AdapterList : public testing::Test {
protected:
    // The lambda holds its own copy of the list, because the query runs later, after the argument
    // is gone. Its return value of 0 means success; QueryFailureGivesNoAdapter returns 1 instead.
    void Use(std::vector<InterfaceFacts> interfaces) {
        qvport::SetInterfaceQueryForTests([interfaces](std::vector<InterfaceFacts>& out) {
            out = interfaces;
            return 0;
        });
    }
    // The replacement query is not tied to the fixture object, so it has to be taken out here;
    // otherwise HostAdapters would list the invented interfaces instead of this machine's.
    void TearDown() override { qvport::SetInterfaceQueryForTests(nullptr); }

    // The count goes in as the room in the list and comes back as the number of entries filled,
    // which is also the return value. The list is cut to it so that tests can check its size.
    std::vector<_NET_AD_DESCR> Enumerate(int capacity) {
        std::vector<_NET_AD_DESCR> list(capacity);
        int count = capacity;
        const int result = EnumerateNetworkAdapters(list.data(), &count);
        EXPECT_EQ(result, count);
        list.resize(count);
        return list;
    }
};

TEST_F(AdapterList, LoopbackNamesAreLeftOut) {
    Use({Facts("lo", "127.0.0.1", "255.0.0.0", 0, 65536), Facts("lo0", "127.0.0.2", "255.0.0.0", 1, 1500),
         Facts("loop1", "127.0.0.3", "255.0.0.0", 2, 1500), Facts("eth0", "192.168.10.5", "255.255.255.0", 3, 1500),
         Facts("wlan0", "10.1.0.7", "255.255.0.0", 4, 1500)});
    // The first call, without a buffer, only asks for the size: five interfaces of 248 bytes, 1240
    // in all. That same length then goes in as the room available and comes back as the bytes
    // used, 2 * 248 = 496, since three of the five names begin with "lo".
    uint32_t length = 0;
    EXPECT_EQ(OS_NetGetAdaptersInfo(nullptr, &length), OS_ADAPTERS_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5u * 248) << "the size needed counts every interface the system lists";
    std::vector<_OS_ADAPTER_INFO> info(5);
    EXPECT_EQ(OS_NetGetAdaptersInfo(info.data(), &length), OS_ADAPTERS_OK);
    ASSERT_EQ(length, 2u * 248);
    EXPECT_STREQ(info[0].szName, "eth0");
    EXPECT_STREQ(info[0].szIpAddress, "192.168.10.5");
    EXPECT_STREQ(info[0].szIpMask, "255.255.255.0");
    EXPECT_STREQ(info[0].szDescription, "Network interface");
    EXPECT_EQ(info[0].nAddressLength, 6u);
    EXPECT_EQ(info[0].pNext, &info[1]);
    EXPECT_STREQ(info[1].szName, "wlan0");
    EXPECT_EQ(info[1].pNext, nullptr);

    // These records take 40 bytes each, so 200 bytes go in and 80 come back. wlan0 is fifth in the
    // query but has index 1, which shows that the numbering follows the filtered list.
    std::vector<_OS_ADAPTER_ADDRESSES> addresses(5);
    length = 5 * 40;
    EXPECT_EQ(OS_GetAdaptersAddresses(addresses.data(), &length), OS_ADAPTERS_OK);
    ASSERT_EQ(length, 2u * 40);
    EXPECT_EQ(addresses[0].nIfType, 6u);
    EXPECT_EQ(addresses[1].nIfType, 71u) << "wl... is wireless";
    EXPECT_EQ(addresses[1].nIndex, 1u);
    EXPECT_EQ(addresses[1].abAddress[5], 4);
}

// The description's name is the fixed text "Network interface", not eth0, so callers tell adapters
// apart by address or MAC. The MAC is written with colons here, whereas MACAddressToString uses
// dashes.
TEST_F(AdapterList, DescriptionsCarryBracketedTextsAndTheMtu) {
    Use({Facts("eth0", "192.168.10.5", "255.255.255.0", 0xAB, 9000),
         Facts("eth1", "198.18.0.1", "255.255.255.0", 0xCD, 0)});
    const auto list = Enumerate(64);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "Network interface");
    EXPECT_STREQ(list[0].ip_text, "[192.168.10.5]");
    EXPECT_EQ(list[0].ip, 0xC0A80A05u);
    EXPECT_STREQ(list[0].mask_text, "[255.255.255.0]");
    EXPECT_STREQ(list[0].mac_text, "02:00:5E:10:20:AB");
    EXPECT_EQ(list[0].mtu, 9000u);
    EXPECT_EQ(list[1].mtu, 1500u) << "an MTU the system reports as 0 counts as 1500";
}

// With room for one of three interfaces the call still succeeds and keeps the first in the query's
// order.
TEST_F(AdapterList, CapacityLimitsTheList) {
    Use({Facts("eth0", "10.0.0.1", "255.0.0.0", 1, 1500), Facts("eth1", "10.0.0.2", "255.0.0.0", 2, 1500),
         Facts("eth2", "10.0.0.3", "255.0.0.0", 3, 1500)});
    const auto list = Enumerate(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].ip_text, "[10.0.0.1]");
}

// Both records have the MAC ending in 01, and the MTU goes to the first entry with that MAC. The
// alias stays at 0, which differs from an interface that reports 0 itself and is listed with 1500.
TEST_F(AdapterList, AliasesSharingAMacGiveTheMtuToTheFirst) {
    auto eth0 = Facts("eth0", "10.0.0.1", "255.0.0.0", 1, 9000);
    auto alias = Facts("eth0:1", "10.0.0.9", "255.0.0.0", 1, 9000);
    Use({eth0, alias});
    const auto list = Enumerate(8);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mtu, 9000u);
    EXPECT_EQ(list[1].mtu, 0u);
}

// An MTU of 1400 is raised to 1500, 9000 is kept, and an address that belongs to no adapter also
// gives 1500, so the result does not tell whether an adapter was found.
TEST_F(AdapterList, AdapterMtuIsNeverBelow1500) {
    Use({Facts("eth0", "192.168.1.2", "255.255.255.0", 1, 1400),
         Facts("eth1", "192.168.2.2", "255.255.255.0", 2, 9000)});
    struct Case {
        const char* ip;
        uint32_t mtu;
    };
    for (const Case& c : {Case{"192.168.1.2", 1500}, Case{"192.168.2.2", 9000}, Case{"192.168.3.3", 1500}}) {
        uint32_t mtu = 0;
        FindAdapterMTU(ntohl(inet_addr(c.ip)), &mtu);
        EXPECT_EQ(mtu, c.mtu) << c.ip;
    }
}

TEST_F(AdapterList, OnlyLoopbackGivesAnEmptyList) {
    Use({Facts("lo", "127.0.0.1", "255.0.0.0", 0, 65536)});
    EXPECT_TRUE(Enumerate(64).empty());
    uint32_t mtu = 0;
    FindAdapterMTU(0x7F000001, &mtu);
    EXPECT_EQ(mtu, 1500u);
}

// A failed query must bring the count from 64 down to 0, and Enumerate checks that the return
// value is 0 as well. The direct call gets 1000 bytes, room for four records, so its failure
// cannot be mistaken for a buffer that is too small.
TEST_F(AdapterList, QueryFailureGivesNoAdapter) {
    qvport::SetInterfaceQueryForTests([](std::vector<InterfaceFacts>&) { return 1; });
    EXPECT_TRUE(Enumerate(64).empty());
    uint32_t length = 1000;
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(OS_NetGetAdaptersInfo(buffer.data(), &length), OS_ADAPTERS_FAILED);
}

TEST_F(AdapterList, AddressesFoundByMacAndByIp) {
    Use({Facts("eth0", "192.168.1.2", "255.255.255.0", 0x11, 1500),
         Facts("eth1", "10.9.8.7", "255.255.0.0", 0x22, 1500)});
    uint32_t ip = 5;
    // The return value is 2 for the known MAC and for the unknown one, so it does not signal a
    // match; an address of 0 does. Letter case in the MAC is ignored.
    EXPECT_EQ(IPAddressFromMACAddress("02:00:5e:10:20:22", &ip), 2);
    EXPECT_EQ(ip, 0x0A090807u);
    EXPECT_EQ(IPAddressFromMACAddress("02:00:5E:10:20:99", &ip), 2);
    EXPECT_EQ(ip, 0u);

    uint32_t out = 0, mask = 1, low = 1, high = 1;
    FindAdapterAddresses(0x0A090807, &out, &mask, &low, &high);
    EXPECT_EQ(out, 0x0A090807u);
    EXPECT_EQ(mask, 0xFFFF0000u);
    // The MAC 02:00:5E:10:20:22 is split into its last four bytes, 0x5E102022, and its first two,
    // 0x0200.
    EXPECT_EQ(low, 0x5E102022u);
    EXPECT_EQ(high, 0x0200u);
    // The outputs still hold eth1's values here, so the zeros show that a lookup without a match
    // clears them.
    FindAdapterAddresses(0x01020304, &out, &mask, &low, &high);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(low, 0u);
}

// This machine's adapters, listed only: nothing is sent.
TEST(HostAdapters, ListIsWellFormed) {
    // Which adapters this machine has is unknown, so only the form of each entry is checked, and a
    // machine with none passes as well.
    constexpr int kCapacity = 64;
    std::vector<_NET_AD_DESCR> list(kCapacity);
    int count = kCapacity;
    const int result = EnumerateNetworkAdapters(list.data(), &count);
    EXPECT_EQ(result, count);
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i) {
        const auto& adapter = list[i];
        EXPECT_EQ(adapter.ip_text[0], '[') << adapter.ip_text;
        uint32_t back = 0;
        StringAddressToLongSquare(adapter.ip_text, &back);
        EXPECT_EQ(back, adapter.ip);
        EXPECT_NE(adapter.ip >> 24, 127u) << "loopback is not listed";
        EXPECT_EQ(strlen(adapter.mac_text), 17u);
        EXPECT_EQ(adapter.mask_text[0], '[');
        EXPECT_GT(adapter.mtu, 0u) << "every adapter has its MTU";
    }
    uint32_t length = 0;
    const int first = OS_NetGetAdaptersInfo(nullptr, &length);
    EXPECT_TRUE(first == OS_ADAPTERS_BUFFER_TOO_SMALL || first == OS_ADAPTERS_OK);
    // One record more than the size asked for keeps the buffer from being empty when the system
    // lists no interface.
    std::vector<_OS_ADAPTER_INFO> info(length / sizeof(_OS_ADAPTER_INFO) + 1);
    length = static_cast<uint32_t>(info.size() * sizeof(_OS_ADAPTER_INFO));
    ASSERT_EQ(OS_NetGetAdaptersInfo(info.data(), &length), OS_ADAPTERS_OK);
    for (size_t i = 0; i < length / sizeof(_OS_ADAPTER_INFO); ++i)
        EXPECT_NE(std::string(info[i].szName).rfind("lo", 0), 0u) << info[i].szName;
}

TEST(Events, AutoResetEventReleasesOneWaitPerSet) {
    OS_EVENT_HANDLE event = OS_EventCreate(0, 0, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_TIMEOUT) << "not set: a 0 ms wait ends at once";
    EXPECT_EQ(OS_EventSet(event), OS_RESULT_OK);
    // Sets are counted: two in a row, with no wait between them, release two waits, and the third
    // wait runs into its time-out.
    EXPECT_EQ(OS_EventSet(event), OS_RESULT_OK);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_OK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_EventWait(event, 30), OS_RESULT_TIMEOUT);
    // The bound is 5 ms under the requested 30 ms, so a timer that ends slightly early does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(25));
    EXPECT_EQ(OS_EventDestroy(event), OS_RESULT_OK);
}

// Created with 1, 1, the event starts out set and a wait does not use it up, in contrast to the 0,
// 0 events of the other tests. Only a reset makes the next wait time out.
TEST(Events, ManualResetEventStaysSetUntilReset) {
    OS_EVENT_HANDLE event = OS_EventCreate(1, 1, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_EventReset(event), OS_RESULT_OK);
    EXPECT_EQ(OS_EventWait(event, 0), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_EventReset(event), OS_RESULT_OK) << "resetting an event that is not set succeeds";
    EXPECT_EQ(OS_EventDestroy(event), OS_RESULT_OK);
}

// Events created without a name share no state: setting one leaves the other unset.
TEST(Events, PrivateEventsAreIndependent) {
    OS_EVENT_HANDLE a = OS_EventCreate(0, 0, nullptr);
    OS_EVENT_HANDLE b = OS_EventCreate(0, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(OS_EventSet(a), OS_RESULT_OK);
    EXPECT_EQ(OS_EventWait(b, 0), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_EventWait(a, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_EventDestroy(a), OS_RESULT_OK);
    EXPECT_EQ(OS_EventDestroy(b), OS_RESULT_OK);
}

// A null handle gives 0 from set, reset and wait. A record whose tag is not an event's is turned
// down with OS_RESULT_BAD_HANDLE, by destroy too, which matters here because the record lies on
// the stack. A name of 5000 characters yields no event.
TEST(Events, NullAndForeignHandles) {
    EXPECT_EQ(OS_EventSet(nullptr), 0);
    EXPECT_EQ(OS_EventReset(nullptr), 0);
    EXPECT_EQ(OS_EventWait(nullptr, 100), 0);
    _OS_EVENT foreign{};
    foreign.nTag = 0x54525653;
    EXPECT_EQ(OS_EventSet(&foreign), OS_RESULT_BAD_HANDLE);
    EXPECT_EQ(OS_EventWait(&foreign, 0), OS_RESULT_BAD_HANDLE);
    EXPECT_EQ(OS_EventDestroy(&foreign), OS_RESULT_BAD_HANDLE);
    const std::string tooLong(5000, 'e');
    EXPECT_EQ(OS_EventCreate(0, 0, tooLong.c_str()), nullptr);
}

}  // namespace
