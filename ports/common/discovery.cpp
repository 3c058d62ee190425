#include "ports/common/discovery.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/models/model_table.h"
#include "camera/models/reported_types.h"
#include "platform/byte_order.h"
#include "platform/os_strings.h"
#include "platform/os_thread.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/enum_records.h"
#include "ports/common/net_address.h"
#include "ports/common/udp_socket.h"

namespace qvport {
namespace {

// The binary reply (modes 0 and 1), little-endian, offsets from its start.
constexpr size_t kReplyStatusAt = 0;
constexpr size_t kReplyTypeAt = 8, kReplyColorAt = 12, kReplySerialAt = 16, kReplyFirmwareAt = 20,
                 kReplyHwVersionAt = 24, kReplySubModelAt = 30, kReplyHwRevisionAt = 32, kReplyMacHighAt = 36,
                 kReplyMacLowAt = 40, kReplyMaskAt = 48, kReplyLinkKindAt = 52;
constexpr size_t kBinaryReplyBytes = kReplyLinkKindAt + kWordBytes;  // a shorter reply lacks fields
constexpr uint32_t kLinkKindSlow = 4;                                // the camera sits on the 10/100 link

// The big-endian reply (mode 3).
constexpr size_t kBeFirmwareAt = 8, kBeHwVersionAt = 10, kBeMacHighAt = 18, kBeMacLowAt = 20, kBeMaskAt = 60,
                 kBeSerialTextAt = 224;
constexpr size_t kBigEndianReplyBytes = kBeSerialTextAt + 1;  // at least one character of the serial number

// The text reply (mode 2): lines "#AASS54...": the bus address in two
// hexadecimal digits, two status characters, the echoed request.
constexpr size_t kTextAddress = 1, kTextEcho = 5;
constexpr char kTextEchoChars[] = "54";
constexpr size_t kTextLineLeast = kTextEcho + 2;

// The requests.
constexpr char kTextRequest[] = "54\r\n";
constexpr uint8_t kBigEndianTag = 'B';
constexpr size_t kBeRequestWord1 = 2, kBeRequestWord2 = 4;
constexpr uint16_t kBeRequestValue1 = 512, kBeRequestValue2 = 2048;

constexpr uint32_t kInterfaceEthernet = 1, kInterfaceSlowEthernet = 5;

// The collector listens this long after the last answer, and never longer than
// the whole discovery may take.
constexpr uint32_t kQuietMs = 500;
constexpr uint32_t kDiscoveryMs = 1500;
constexpr size_t kReplyBytes = 1024;

// Local ports the binary discovery must not send from: the cameras' own command
// ports, which their answers would not reach.
constexpr uint16_t kJCommandPort = 1028, kPCommandPort = 1029;
constexpr int kMostBinds = 8;

constexpr uint32_t kAllAdapters = 0xFFFFFFFFu;

uint32_t AdapterMask(const _NET_AD_DESCR& adapter) {
    uint32_t mask = 0;
    StringAddressToLongSquare(adapter.mask_text, &mask);
    return mask;
}

bool OnAdapterSubnet(const _NET_AD_DESCR& adapter, uint32_t sender) {
    const uint32_t mask = AdapterMask(adapter);
    return (sender & mask) == (adapter.ip & mask);
}

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

size_t BuildDiscoveryRequest(uint32_t mode, uint8_t* out) {
    switch (mode) {
    case kDiscoverJ:
    case kDiscoverP: {
        memset(out, 0, kHeaderBytes);
        out[kHdrMarker] = kCommandMarker;
        out[kHdrFlags] = CMDF_BASE;
        out[kHdrCode] = CMD_ENUMERATE;
        StoreLE16(out + kHdrLength, static_cast<uint16_t>(kHeaderBytes));
        return kHeaderBytes;  // sequence id 0
    }
    case kDiscoverText: memcpy(out, kTextRequest, sizeof kTextRequest - 1); return sizeof kTextRequest - 1;
    case kDiscoverBigEndian:
        memset(out, 0, kDiscoveryRequestBytes);
        out[0] = kBigEndianTag;
        StoreBE16(out + kBeRequestWord1, kBeRequestValue1);
        StoreBE16(out + kBeRequestWord2, kBeRequestValue2);
        return kDiscoveryRequestBytes;
    default: return 0;
    }
}

bool CDiscoveryCollector::Listed(const char* ipText) const {
    for (uint32_t i = 0; i < m_found; ++i)
        if (strcmp(m_list[i].szIpText, ipText) == 0) return true;
    return false;
}

_QV_ENUMITEMEX* CDiscoveryCollector::NextRecord(const _NET_AD_DESCR& adapter, uint32_t sender) {
    if (m_found >= m_capacity) return nullptr;
    _QV_ENUMITEMEX* record = &m_list[m_found];
    memset(record, 0, sizeof *record);
    record->nIpAddress = sender;
    DottedAddress(sender, record->szIpText, sizeof record->szIpText);
    strcpy_s(record->szAdapterIpText, sizeof record->szAdapterIpText, adapter.ip_text);
    strcpy_s(record->szAdapterMaskText, sizeof record->szAdapterMaskText, adapter.mask_text);
    strcpy_s(record->szAdapterMacText, sizeof record->szAdapterMacText, adapter.mac_text);
    return record;
}

void CDiscoveryCollector::Take(const _NET_AD_DESCR& adapter, const uint8_t* datagram, size_t length, uint32_t sender) {
    // Only a camera on the adapter's own network answers a request sent there.
    if (datagram == nullptr || !OnAdapterSubnet(adapter, sender)) return;
    switch (m_mode) {
    case kDiscoverJ:
    case kDiscoverP: TakeBinary(adapter, datagram, length, sender); break;
    case kDiscoverText: TakeText(adapter, datagram, length, sender); break;
    case kDiscoverBigEndian: TakeBigEndian(adapter, datagram, length, sender); break;
    default: break;
    }
}

void CDiscoveryCollector::TakeBinary(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length,
                                     uint32_t sender) {
    if (length < kBinaryReplyBytes || reply[kReplyStatusAt] != RSP_OK) return;
    const uint32_t type = LoadLE32(reply + kReplyTypeAt);
    // The reply names the camera's model code as its type, before normalisation.
    const DiscoveryList listed = ModelRowOf(type).discovery;
    const bool pListed = listed == DiscoveryList::P || listed == DiscoveryList::PWithLinkKind;
    if (!(m_mode == kDiscoverJ ? listed == DiscoveryList::J : pListed)) return;
    char ipText[kAddressTextBytes];
    DottedAddress(sender, ipText, sizeof ipText);
    if (Listed(ipText)) return;
    _QV_ENUMITEMEX* record = NextRecord(adapter, sender);
    if (record == nullptr) return;

    // No row of discovery takes a camera that reports no sub-model (sub-model 0).
    const ModelAndSubModel normal =
        NormaliseCameraType(type, LoadLE16(reply + kReplySubModelAt), TypeRows::Discovery, false, 0);
    record->nModelCode = normal.model;
    record->nSubModel = normal.subModel;
    record->bColor = LoadLE32(reply + kReplyColorAt);
    record->nSerialNo = LoadLE32(reply + kReplySerialAt);
    record->nFirmware = LoadLE32(reply + kReplyFirmwareAt);
    record->nHwVersion = LoadLE32(reply + kReplyHwVersionAt);
    record->nHwRevision = LoadLE32(reply + kReplyHwRevisionAt);
    record->nMacHigh = LoadLE32(reply + kReplyMacHighAt);
    record->nMacLow = LoadLE32(reply + kReplyMacLowAt);
    record->nIpMask = LoadLE32(reply + kReplyMaskAt);
    const bool slow = listed == DiscoveryList::PWithLinkKind && LoadLE32(reply + kReplyLinkKindAt) == kLinkKindSlow;
    record->nInterface = slow ? kInterfaceSlowEthernet : kInterfaceEthernet;
    ++m_found;
}

void CDiscoveryCollector::TakeText(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length, uint32_t sender) {
    char ipText[kAddressTextBytes];
    DottedAddress(sender, ipText, sizeof ipText);
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && reply[end] != '\n') ++end;
        const uint8_t* line = reply + start;
        const size_t lineLength = end - start;
        start = end + 1;
        if (lineLength < kTextLineLeast || memcmp(line + kTextEcho, kTextEchoChars, 2) != 0) continue;
        // Only the first line from one sender makes a record.
        if (Listed(ipText)) return;
        _QV_ENUMITEMEX* record = NextRecord(adapter, sender);
        if (record == nullptr) return;
        const int high = HexDigit(line[kTextAddress]), low = HexDigit(line[kTextAddress + 1]);
        record->nCamAddress = static_cast<uint8_t>((high < 0 || low < 0) ? 0 : high * 16 + low);
        ++m_found;
    }
}

void CDiscoveryCollector::TakeBigEndian(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length,
                                        uint32_t sender) {
    if (length < kBigEndianReplyBytes) return;
    char ipText[kAddressTextBytes];
    DottedAddress(sender, ipText, sizeof ipText);
    if (Listed(ipText)) return;
    _QV_ENUMITEMEX* record = NextRecord(adapter, sender);
    if (record == nullptr) return;
    record->nFirmware = LoadBE16(reply + kBeFirmwareAt);
    record->nHwVersion = LoadBE16(reply + kBeHwVersionAt);
    record->nMacHigh = LoadBE16(reply + kBeMacHighAt);
    record->nMacLow = LoadBE32(reply + kBeMacLowAt);
    record->nIpMask = LoadBE32(reply + kBeMaskAt);
    // The serial number as decimal text, which need not be terminated in the reply.
    char serial[kReplyBytes] = {};
    memcpy(serial, reply + kBeSerialTextAt, std::min(length - kBeSerialTextAt, sizeof serial - 1));
    record->nSerialNo = static_cast<uint32_t>(strtoul(serial, nullptr, 10));
    record->nModelCode = kBigEndianReplyModel;
    record->nInterface = kInterfaceEthernet;
    ++m_found;
}

}  // namespace qvport

namespace {

using qvport::CUdpSocket;

// One adapter's socket, with the adapter it belongs to.
struct DiscoverySocket {
    CUdpSocket socket;
    const _NET_AD_DESCR* adapter;
};

// What the caller's thread and the collector thread share while a discovery runs.
struct CollectorContext {
    std::vector<DiscoverySocket>* sockets;
    qvport::CDiscoveryCollector* collector;
};

// A socket of the binary modes, bound to the adapter at a port the cameras'
// answers can reach; invalid when it cannot be made or bound.
CUdpSocket BindBinarySocket(const _NET_AD_DESCR& adapter) {
    CUdpSocket socket;
    for (int bind = 1; bind <= qvport::kMostBinds; ++bind) {
        socket = CUdpSocket::Open();
        if (!socket.Valid() || !socket.Bind(adapter.ip, 0)) return CUdpSocket();
        const uint16_t port = socket.LocalPort();
        fprintf(stderr, "ENU: Assigned local port %d\n", port);
        if (port != qvport::kJCommandPort && port != qvport::kPCommandPort) return socket;
        fprintf(stderr, "ENU: Assigned invalid local port %d\n", port);
    }
    // Eight binds gave a camera port: a new socket, bound by the system when it sends.
    return CUdpSocket::Open();
}

uint32_t CollectReplies(void* argument) {
    auto& context = *static_cast<CollectorContext*>(argument);
    auto& sockets = *context.sockets;
    std::vector<const CUdpSocket*> waitOn;
    for (const auto& entry : sockets) waitOn.push_back(&entry.socket);
    std::unique_ptr<bool[]> readable(new bool[sockets.size()]);

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(qvport::kDiscoveryMs);
    uint8_t reply[qvport::kReplyBytes];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
        const uint64_t quietUs = uint64_t{qvport::kQuietMs} * 1000;
        if (left <= 0) break;
        const uint64_t waitUs = static_cast<uint64_t>(left) < quietUs ? static_cast<uint64_t>(left) : quietUs;
        if (qvport::WaitAnyReadable(waitOn, waitUs, {readable.get(), sockets.size()}) <= 0) break;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (!readable[i]) continue;
            // Each reply is read into a cleared buffer, so no byte of an earlier one is taken for it.
            memset(reply, 0, sizeof reply);
            uint32_t sender = 0;
            const int got = sockets[i].socket.ReceiveFrom(reply, sizeof reply, &sender);
            if (got <= 0) break;
            char senderText[kAddressTextBytes];
            qvport::DottedAddress(sender, senderText, sizeof senderText);
            fprintf(stderr, "ENU: Received datagram from %s\n", senderText);
            context.collector->Take(*sockets[i].adapter, reply, static_cast<size_t>(got), sender);
        }
    }
    return 0;
}

}  // namespace

uint32_t GEEnumerate(_QV_ENUMITEMEX* list, uint32_t* count, uint32_t mode, uint32_t port, uint32_t adapterIp) {
    if (count == nullptr) return 0;
    const uint32_t capacity = *count;
    *count = 0;
    if (list == nullptr) return 0;

    constexpr int kAdapterCapacity = 64;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kAdapterCapacity);
    int listed = kAdapterCapacity;
    EnumerateNetworkAdapters(adapters.get(), &listed);

    uint8_t request[qvport::kDiscoveryRequestBytes];
    const size_t requestLength = qvport::BuildDiscoveryRequest(mode, request);
    if (requestLength == 0) return 0;
    const bool binary = mode == qvport::kDiscoverJ || mode == qvport::kDiscoverP;
    constexpr uint32_t kEveryHost = 0xFFFFFFFFu;

    std::vector<DiscoverySocket> sockets;
    for (int i = 0; i < listed; ++i) {
        const _NET_AD_DESCR& adapter = adapters[i];
        if (!qvport::AdapterAsked(adapter, adapterIp)) continue;
        const uint32_t mask = qvport::AdapterMask(adapter);
        const uint32_t destination = binary ? (adapter.ip & mask) | ~mask : kEveryHost;

        // An adapter whose socket cannot be made, bound, allowed to broadcast or
        // send is left out; the others are still asked. Its socket closes here.
        CUdpSocket socket = binary ? BindBinarySocket(adapter) : CUdpSocket::Open();
        if (!socket.Valid() || (!binary && !socket.Bind(adapter.ip, 0))) continue;
        if (!socket.AllowBroadcast()) continue;
        if (!socket.SendTo(request, requestLength, destination, static_cast<uint16_t>(port))) continue;
        sockets.push_back({std::move(socket), &adapter});
    }
    if (sockets.empty()) return 0;

    qvport::CDiscoveryCollector collector(mode, list, capacity);
    CollectorContext context{&sockets, &collector};
    // The collector stops itself: after a quiet spell, and at the discovery's end.
    OS_THREAD_HANDLE thread = OS_ThreadCreate(CollectReplies, &context, 0);
    if (thread == nullptr) return 0;
    OS_ThreadWait(thread, OS_INFINITE);
    OS_ThreadDestroy(thread);
    *count = collector.Found();
    return *count;
}

namespace qvport {

bool AdapterAsked(const _NET_AD_DESCR& adapter, uint32_t adapterIp) {
    return adapter.ip != 0 && (adapterIp == 0 || adapterIp == kAllAdapters || adapterIp == adapter.ip);
}

void BroadcastFromAskedAdapters(const char* text, uint16_t port, uint32_t adapterIp) {
    constexpr uint32_t kEveryHost = 0xFFFFFFFFu;
    constexpr int kAdapterCapacity = 64;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kAdapterCapacity);
    int listed = kAdapterCapacity;
    EnumerateNetworkAdapters(adapters.get(), &listed);
    for (int i = 0; i < listed; ++i) {
        if (!AdapterAsked(adapters[i], adapterIp)) continue;
        CUdpSocket socket = CUdpSocket::Open();
        if (!socket.Valid() || !socket.Bind(adapters[i].ip, 0) || !socket.AllowBroadcast()) continue;
        socket.SendTo(reinterpret_cast<const uint8_t*>(text), strlen(text), kEveryHost, port);
    }
}

}  // namespace qvport
