// The judge of discovery replies, with replies of the test's making: which are
// kept, how each fills its record, and the requests each mode sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "ports/common/discovery.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHost = 0xC6120001;  // 198.18.0.1

// Value-initialising the descriptor leaves every field not set here at zero. The address is given
// twice, as a host-order number and as text, and the two must agree because nothing here derives
// one from the other.
_NET_AD_DESCR Adapter(uint32_t ip, const char* ipText, const char* maskText, const char* macText) {
    _NET_AD_DESCR adapter{};
    adapter.ip = ip;
    strcpy(adapter.ip_text, ipText);
    strcpy(adapter.mask_text, maskText);
    strcpy(adapter.mac_text, macText);
    return adapter;
}

const _NET_AD_DESCR kAdapter = Adapter(kHost, "[198.18.0.1]", "[255.255.255.0]", "02:00:00:00:00:01");

// A binary reply at the offsets the cameras use: status 0, type at 8, colour 12,
// serial 16, firmware 20, hardware version 24, sub-model (u16) 30, revision 32,
// MAC high 36, MAC low 40, mask 48, link kind 52; 56 bytes.
struct Reply {
    uint8_t status = 0;
    // The defaults describe a reply that P mode keeps, so a test changes only the field it is
    // about.
    uint32_t type = 19, color = 1, serial = 12345, firmware = 150, hwVersion = 0x0203;
    uint16_t subModel = 0;
    uint32_t hwRevision = 3, macHigh = 0x001A, macLow = 0x2B3C4D5E, mask = 0xFFFFFF00, linkKind = 0;

    // Builds the datagram little-endian, whatever the host's byte order. Offsets without a store
    // stay zero.
    Bytes Bytes56() const {
        Bytes b(56, 0);
        b[0] = status;
        b[3] = 0x01;  // the request's code, echoed
        StoreLE32(&b[8], type);
        StoreLE32(&b[12], color);
        StoreLE32(&b[16], serial);
        StoreLE32(&b[20], firmware);
        StoreLE32(&b[24], hwVersion);
        StoreLE16(&b[30], subModel);
        StoreLE32(&b[32], hwRevision);
        StoreLE32(&b[36], macHigh);
        StoreLE32(&b[40], macLow);
        StoreLE32(&b[48], mask);
        StoreLE32(&b[52], linkKind);
        return b;
    }
};

// The records hold one entry more than the capacity given to the collector; found is the
// collector's own count, so entries from found on are still blank.
struct Collected {
    std::vector<_QV_ENUMITEMEX> records;
    uint32_t found = 0;
};

// Hands the replies, each from its sender, to a collector of the mode with room for `capacity`.
Collected Collect(uint32_t mode, const std::vector<std::pair<Bytes, uint32_t>>& replies, uint32_t capacity = 8,
                  const _NET_AD_DESCR& adapter = kAdapter) {
    Collected out;
    // The vector gets its full size before the collector takes a pointer into it, as growing it
    // later would leave that pointer dangling.
    out.records.assign(capacity + 1, _QV_ENUMITEMEX{});
    out.records[capacity].nSerialNo = 0xC0FFEE;  // beyond the capacity: must stay untouched
    qvport::CDiscoveryCollector collector(mode, out.records.data(), capacity);
    // One collector takes all the replies in order, so what it kept from earlier ones affects
    // later ones. Cases that must not influence each other need separate calls to Collect.
    for (const auto& [reply, sender] : replies) collector.Take(adapter, reply.data(), reply.size(), sender);
    out.found = collector.Found();
    EXPECT_EQ(out.records[capacity].nSerialNo, 0xC0FFEEu) << "written beyond the caller's capacity";
    return out;
}

TEST(DiscoveryReply, BinaryReplyFillsItsRecordFromTheReplyTheSenderAndTheAdapter) {
    Reply reply;
    reply.subModel = 5;  // type 19, sub-model 5: model code 23, sub-model 1
    const Collected c = Collect(qvport::kDiscoverP, {{reply.Bytes56(), 0xC6120007}});
    ASSERT_EQ(c.found, 1u);
    const _QV_ENUMITEMEX& r = c.records[0];
    EXPECT_EQ(r.nModelCode, 23u);
    EXPECT_EQ(r.nSubModel, 1u);
    EXPECT_EQ(r.bColor, 1u);
    EXPECT_EQ(r.nSerialNo, 12345u);
    EXPECT_EQ(r.nFirmware, 150u);
    EXPECT_EQ(r.nHwVersion, 0x0203u);
    EXPECT_EQ(r.nHwRevision, 3u);
    EXPECT_EQ(r.nMacHigh, 0x001Au);
    EXPECT_EQ(r.nMacLow, 0x2B3C4D5Eu);
    EXPECT_EQ(r.nIpMask, 0xFFFFFF00u);
    EXPECT_EQ(r.nInterface, 1u);
    // The camera's address comes from the datagram's sender, since the reply built above carries
    // none. Its text has no brackets, unlike the adapter's text copied below.
    EXPECT_EQ(r.nIpAddress, 0xC6120007u);
    EXPECT_STREQ(r.szIpText, "198.18.0.7");
    EXPECT_STREQ(r.szAdapterIpText, "[198.18.0.1]");
    EXPECT_STREQ(r.szAdapterMaskText, "[255.255.255.0]");
    EXPECT_STREQ(r.szAdapterMacText, "02:00:00:00:00:01");
    EXPECT_EQ(r.nCameraId, 0u) << "ids are the transport's";
    EXPECT_EQ(r.nState, 0u);
}

TEST(DiscoveryReply, SubModelZeroIsNotNormalised) {
    Reply reply;
    // Type 31 does have sub-models that turn into other model codes, for example sub-model 5 into
    // model 34, but the default 0 matches no such row and the pair passes through.
    reply.type = 31;
    const Collected c = Collect(qvport::kDiscoverP, {{reply.Bytes56(), 0xC6120007}});
    ASSERT_EQ(c.found, 1u);
    EXPECT_EQ(c.records[0].nModelCode, 31u);
    EXPECT_EQ(c.records[0].nSubModel, 0u);
}

TEST(DiscoveryReply, SlowLinkKindMakesInterfaceFiveForTheLaterTypesOnly) {
    struct Case {
        uint32_t type, linkKind, interfaceType;
    };
    // Only link kind 4 gives interface 5, and only for types 27, 31 and 46 here. Type 27 with
    // kinds 0 and 3 shows that the kind matters; types 18 and 19 with kind 4 show that the type
    // matters too.
    const Case cases[] = {{27, 4, 5}, {46, 4, 5}, {31, 4, 5}, {27, 0, 1}, {27, 3, 1}, {19, 4, 1}, {18, 4, 1}};
    for (const Case& k : cases) {
        Reply reply;
        reply.type = k.type;
        reply.linkKind = k.linkKind;
        const Collected c = Collect(qvport::kDiscoverP, {{reply.Bytes56(), 0xC6120007}});
        ASSERT_EQ(c.found, 1u) << k.type;
        EXPECT_EQ(c.records[0].nInterface, k.interfaceType) << "type " << k.type << " link kind " << k.linkKind;
    }
}

TEST(DiscoveryReply, EachModeKeepsItsOwnCameraTypes) {
    struct Case {
        uint32_t mode, type;
        bool kept;
    };
    // Types 17 and 47 lie just outside the P mode's span of 18 to 46. Types 21 and 26 lie inside
    // it but belong to J, so a plain range check would not pass.
    const Case cases[] = {
        {qvport::kDiscoverJ, 9, true},   {qvport::kDiscoverJ, 10, true},  {qvport::kDiscoverJ, 11, true},
        {qvport::kDiscoverJ, 21, true},  {qvport::kDiscoverJ, 26, true},  {qvport::kDiscoverJ, 18, false},
        {qvport::kDiscoverJ, 22, false}, {qvport::kDiscoverJ, 27, false}, {qvport::kDiscoverP, 18, true},
        {qvport::kDiscoverP, 20, true},  {qvport::kDiscoverP, 27, true},  {qvport::kDiscoverP, 46, true},
        {qvport::kDiscoverP, 9, false},  {qvport::kDiscoverP, 17, false}, {qvport::kDiscoverP, 21, false},
        {qvport::kDiscoverP, 26, false}, {qvport::kDiscoverP, 47, false},
    };
    for (const Case& k : cases) {
        Reply reply;
        reply.type = k.type;
        EXPECT_EQ(Collect(k.mode, {{reply.Bytes56(), 0xC6120007}}).found, k.kept ? 1u : 0u)
            << "mode " << k.mode << " type " << k.type;
    }
}

TEST(DiscoveryReply, RepliesThatCannotBeACameraOfTheAdaptersNetworkAreDropped) {
    Reply good;
    Reply failed;
    failed.status = 2;
    const Bytes whole = good.Bytes56();
    // 55 bytes lose only the last byte of the link kind, so every earlier field is still whole and
    // the length alone must reject the reply.
    const Bytes cut(whole.begin(), whole.begin() + 55);
    struct Case {
        const char* what;
        Bytes reply;
        uint32_t sender;
    };
    const Case cases[] = {
        {"status 2", failed.Bytes56(), 0xC6120007},
        {"one byte short of the record", cut, 0xC6120007},
        {"empty", {}, 0xC6120007},
        {"sender outside the adapter's subnet", good.Bytes56(), 0x0A000005},
        {"sender on a neighbouring subnet", good.Bytes56(), 0xC6120107},
    };
    for (const Case& k : cases) EXPECT_EQ(Collect(qvport::kDiscoverP, {{k.reply, k.sender}}).found, 0u) << k.what;
    // The subnet follows the adapter's mask.
    const _NET_AD_DESCR wide = Adapter(0x0A010005, "[10.1.0.5]", "[255.255.0.0]", "02:00:00:00:00:02");
    EXPECT_EQ(Collect(qvport::kDiscoverP, {{good.Bytes56(), 0x0A01FE09}}, 8, wide).found, 1u);
    EXPECT_EQ(Collect(qvport::kDiscoverP, {{good.Bytes56(), 0x0A02FE09}}, 8, wide).found, 0u);
}

TEST(DiscoveryReply, OneRecordPerCameraAddress) {
    Reply first, second;
    second.serial = 999;
    const Collected c =
        Collect(qvport::kDiscoverP,
                {{first.Bytes56(), 0xC6120007}, {second.Bytes56(), 0xC6120007}, {second.Bytes56(), 0xC6120008}});
    ASSERT_EQ(c.found, 2u);
    EXPECT_EQ(c.records[0].nSerialNo, 12345u) << "the first answer wins";
    EXPECT_STREQ(c.records[1].szIpText, "198.18.0.8");
}

TEST(DiscoveryReply, RecordsStopAtTheCallersCapacity) {
    std::vector<std::pair<Bytes, uint32_t>> replies;
    for (uint32_t host = 2; host < 2 + 130; ++host) replies.push_back({Reply().Bytes56(), 0xC6120000 + host});
    const _NET_AD_DESCR wide = Adapter(kHost, "[198.18.0.1]", "[255.255.0.0]", "02:00:00:00:00:01");
    const Collected c = Collect(qvport::kDiscoverP, replies, 128, wide);
    EXPECT_EQ(c.found, 128u);
    // Record i holds host i + 2, so the last of the 128 is 127 + 2 = 129; hosts 130 and 131 find
    // no room.
    EXPECT_STREQ(c.records[127].szIpText, "198.18.0.129");
}

TEST(DiscoveryReply, TextRepliesGiveTheBusAddressOncePerSender) {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // After the # come two hex digits of bus address, here 05, then two more digits, then the 54
    // that echoes the request.
    Collected c = Collect(qvport::kDiscoverText, {{text("#051154\n"), 0xC6120009}});
    ASSERT_EQ(c.found, 1u);
    EXPECT_EQ(c.records[0].nCamAddress, 5);
    EXPECT_EQ(c.records[0].nIpAddress, 0xC6120009u);
    EXPECT_STREQ(c.records[0].szIpText, "198.18.0.9");
    EXPECT_STREQ(c.records[0].szAdapterIpText, "[198.18.0.1]");

    c = Collect(qvport::kDiscoverText, {{text("#051154\n#1A0054\n"), 0xC6120009}});
    EXPECT_EQ(c.found, 1u) << "two lines from one sender";
    // The address is read as hexadecimal, so 1A gives 26. A line may end in CR LF as well as in LF
    // alone.
    c = Collect(qvport::kDiscoverText, {{text("noise\n#1A0054\r\n"), 0xC6120009}});
    ASSERT_EQ(c.found, 1u) << "the first line that echoes the request counts";
    EXPECT_EQ(c.records[0].nCamAddress, 0x1A);
    // The echoed 54 stands at offsets 5 and 6, so a line needs at least seven characters; these
    // have six and five.
    c = Collect(qvport::kDiscoverText, {{text("#05115\n#0511"), 0xC6120009}});
    EXPECT_EQ(c.found, 0u) << "lines too short to echo the request";
}

TEST(DiscoveryReply, BigEndianReplyFillsItsFields) {
    Bytes reply(240, 0);
    StoreBE16(&reply[8], 0x0102);   // firmware
    StoreBE16(&reply[10], 0x0304);  // hardware version
    StoreBE16(&reply[18], 0x0011);  // MAC high
    StoreBE32(&reply[20], 0x22334455);
    StoreBE32(&reply[60], 0xFFFF0000);
    // The serial number is decimal text from offset 224, ended here by the zero bytes that follow
    // it.
    memcpy(&reply[224], "4000123", 7);
    const Collected c = Collect(qvport::kDiscoverBigEndian, {{reply, 0xC6120004}});
    ASSERT_EQ(c.found, 1u);
    const _QV_ENUMITEMEX& r = c.records[0];
    EXPECT_EQ(r.nFirmware, 0x0102u);
    EXPECT_EQ(r.nHwVersion, 0x0304u);
    EXPECT_EQ(r.nMacHigh, 0x0011u);
    EXPECT_EQ(r.nMacLow, 0x22334455u);
    EXPECT_EQ(r.nIpMask, 0xFFFF0000u);
    EXPECT_EQ(r.nSerialNo, 4000123u);
    // Nothing in the reply holds 30, as the bytes not filled above are zero: the mode itself fixes
    // the model code, and likewise interface 1 below.
    EXPECT_EQ(r.nModelCode, 30u);
    EXPECT_EQ(r.nSubModel, 0u);
    EXPECT_EQ(r.bColor, 0u);
    EXPECT_EQ(r.nInterface, 1u);
    EXPECT_STREQ(r.szIpText, "198.18.0.4");

    // The serial text may run to the end of the datagram unterminated.
    Bytes edge(232, 0);
    // 224 + 8 = 232, so the digits fill the datagram to its last byte and parsing must stop at the
    // length, not at a terminator.
    memcpy(&edge[224], "12345678", 8);
    EXPECT_EQ(Collect(qvport::kDiscoverBigEndian, {{edge, 0xC6120004}}).records[0].nSerialNo, 12345678u);
    // 224 bytes end exactly where the serial text would begin.
    EXPECT_EQ(Collect(qvport::kDiscoverBigEndian, {{Bytes(224, 0), 0xC6120004}}).found, 0u) << "no serial text";
}

TEST(DiscoveryRequest, EachModeSendsItsRequest) {
    uint8_t request[qvport::kDiscoveryRequestBytes];
    const Bytes binary = {0x01, 0x00, 0x08, 0x01, 0x08, 0x00, 0x00, 0x00};
    for (uint32_t mode : {qvport::kDiscoverJ, qvport::kDiscoverP}) {
        // Filling with 0xAA first shows up any byte the builder leaves unwritten, including those
        // that should be zero.
        memset(request, 0xAA, sizeof request);
        ASSERT_EQ(qvport::BuildDiscoveryRequest(mode, request), 8u);
        EXPECT_EQ(Bytes(request, request + 8), binary) << mode;
    }
    ASSERT_EQ(qvport::BuildDiscoveryRequest(qvport::kDiscoverText, request), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(request), 4), "54\r\n");

    // The fill is repeated because the check below covers every byte up to 2048, and zeros left by
    // an earlier step would hide a gap.
    memset(request, 0xAA, sizeof request);
    ASSERT_EQ(qvport::BuildDiscoveryRequest(qvport::kDiscoverBigEndian, request), 2048u);
    EXPECT_EQ(request[0], 'B');
    EXPECT_EQ(request[1], 0);
    EXPECT_EQ(LoadBE16(&request[2]), 512);
    // The big-endian word at offset 4 equals the length the builder returned.
    EXPECT_EQ(LoadBE16(&request[4]), 2048);
    for (size_t i = 6; i < 2048; ++i) ASSERT_EQ(request[i], 0) << "byte " << i;
    EXPECT_EQ(qvport::BuildDiscoveryRequest(4, request), 0u) << "no fifth mode";
}

}  // namespace
