/*
 * Reads the IPv4 interfaces from the system, or from a test's query, and offers them in layers.
 * FillList writes them as a linked list into a caller's buffer, ReadList calls such a list
 * function with a buffer it can enlarge, and EnumerateNetworkAdapters joins the two lists by
 * hardware address into one array. The lookups by address at the end each enumerate afresh and
 * search that array, so no result is cached between calls. The only state shared between calls is
 * the test query, guarded by a mutex.
 */
#include "ports/common/net_adapters.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/os_strings.h"
#include "ports/common/net_address.h"
#include "ports/common/udp_socket.h"

namespace qvport {
namespace {

// The interface list is asked with a request of this size: at most 25 interfaces.
constexpr size_t kInterfaceRequestBytes = 1024;
constexpr uint32_t kDefaultMtu = 1500;
constexpr uint32_t kMtuUnknown = 0xFFFFFFFFu;  // as some systems report it; 0 too
constexpr uint32_t kIfTypeEthernet = 6;
constexpr uint32_t kIfTypeWireless = 71;
constexpr uint32_t kMacBytes = 6;
constexpr char kLoopbackPrefix[] = "lo";  // interface names the lists leave out
constexpr char kWirelessPrefix[] = "wl";  // interface names of wireless adapters

// A search backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool NameStartsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

std::mutex g_queryMutex;
InterfaceQuery g_testQuery;

bool IsLoopbackName(const std::string& name) { return NameStartsWith(name, kLoopbackPrefix); }

uint32_t SockaddrIpv4(const sockaddr& address) {
    // Copied rather than cast, which avoids reading a sockaddr through a pointer to another type.
    sockaddr_in in{};
    memcpy(&in, &address, sizeof in);
    return ntohl(in.sin_addr.s_addr);
}

// Closes the query socket on every way out.
struct SocketCloser {
    int fd;
    ~SocketCloser() {
        if (fd >= 0) close(fd);
    }
};

int ListInterfaces(std::vector<InterfaceFacts>& out) {
    InterfaceQuery query;
    {
        // The query is copied under the lock and called after its release, so a slow query holds
        // up nobody and one that sets another query cannot deadlock.
        std::lock_guard lock(g_queryMutex);
        query = g_testQuery;
    }
    out.clear();
    return query ? query(out) : QuerySystemInterfaces(out);
}

std::vector<InterfaceFacts> WithoutLoopback(const std::vector<InterfaceFacts>& all) {
    std::vector<InterfaceFacts> kept;
    for (const auto& facts : all)
        if (!IsLoopbackName(facts.name)) kept.push_back(facts);
    return kept;
}

// The full text takes 18 bytes with its terminator. This form is also the key that joins the two
// lists in EnumerateNetworkAdapters.
void ColonMacText(const uint8_t mac[kMacBytes], char* out, size_t size) {
    snprintf(out, size, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// The buffer protocol shared by both lists: the size needed counts every
// interface the system reported; the elements are the kept ones.
template <typename Element, typename Fill>
int FillList(void* buffer, uint32_t* length, Fill fill) {
    if (length == nullptr) return OS_ADAPTERS_FAILED;
    std::vector<InterfaceFacts> all;
    if (ListInterfaces(all) != 0) return OS_ADAPTERS_FAILED;
    // Loopback counts here although it is not written: with "lo" and "eth0" the info list asks for
    // 2 * 248 = 496 bytes, and *length ends as 248.
    const uint32_t needed = static_cast<uint32_t>(sizeof(Element) * all.size());
    // A null buffer passes only when the system reports no interface at all; otherwise it serves
    // to ask for the size.
    if (*length < needed || (buffer == nullptr && needed > 0)) {
        *length = needed;
        return OS_ADAPTERS_BUFFER_TOO_SMALL;
    }
    const std::vector<InterfaceFacts> kept = WithoutLoopback(all);
    auto* elements = static_cast<Element*>(buffer);
    for (size_t i = 0; i < kept.size(); ++i) {
        memset(&elements[i], 0, sizeof(Element));
        fill(elements[i], kept[i], static_cast<uint32_t>(i));
        // The links point into the caller's buffer, so they hold only while the elements stay
        // where they are.
        elements[i].pNext = i + 1 < kept.size() ? &elements[i + 1] : nullptr;
    }
    *length = static_cast<uint32_t>(sizeof(Element) * kept.size());
    return OS_ADAPTERS_OK;
}

// Asks a list function into a buffer that grows to the size it names.
template <typename Element>
std::vector<Element> ReadList(int (*list)(void*, uint32_t*)) {
    std::vector<Element> elements(1);
    uint32_t length = sizeof(Element);
    int result = list(elements.data(), &length);
    if (result == OS_ADAPTERS_BUFFER_TOO_SMALL) {
        // One element more than asked for leaves room for an interface that appears between the
        // two calls: 496 bytes give 3 elements. If still more appear, the second call fails too
        // and the result is an empty list.
        elements.resize(length / sizeof(Element) + 1);
        length = static_cast<uint32_t>(elements.size() * sizeof(Element));
        result = list(elements.data(), &length);
    }
    if (result != OS_ADAPTERS_OK) return {};
    // The length now holds the bytes used, so this drops the spare elements. Shrinking does not
    // move the others, which keeps their links valid.
    elements.resize(length / sizeof(Element));
    return elements;
}

}  // namespace

// Appends to `out` without clearing it, and a failure part-way leaves the entries added so far;
// ListInterfaces clears the list beforehand and FillList discards it on failure.
int QuerySystemInterfaces(std::vector<InterfaceFacts>& out) {
    SocketCloser sock{socket(AF_INET, SOCK_DGRAM, 0)};
    if (sock.fd < 0) {
        perror("socket");
        return OS_ADAPTERS_FAILED;
    }
    alignas(ifreq) char request[kInterfaceRequestBytes];
    ifconf conf{};
    conf.ifc_len = sizeof request;
    conf.ifc_buf = request;
    if (ioctl(sock.fd, SIOCGIFCONF, &conf) != 0) {
        perror("ioctl(SIOCGIFCONF)");
        return OS_ADAPTERS_FAILED;
    }
    // The kernel has replaced ifc_len by the number of bytes it wrote, which gives the number of
    // entries.
    const size_t count = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
    for (size_t i = 0; i < count; ++i) {
        ifreq entry;
        memcpy(&entry, request + i * sizeof(ifreq), sizeof entry);
        InterfaceFacts facts;
        // The length is bounded by the field, so a name without a terminator is not read past its
        // end.
        facts.name.assign(entry.ifr_name, strnlen(entry.ifr_name, IFNAMSIZ));
        facts.ip = SockaddrIpv4(entry.ifr_addr);
        // Loopback entries keep a zero mask, hardware address and MTU: FillList needs them only
        // for its size count.
        if (!IsLoopbackName(facts.name)) {
            // One request structure serves three queries. The answers share a union beside the
            // name, so the name survives for the next query, but each answer must be copied out
            // before the next one overwrites it.
            ifreq query{};
            memcpy(query.ifr_name, entry.ifr_name, IFNAMSIZ);
            if (ioctl(sock.fd, SIOCGIFNETMASK, &query) != 0) {
                perror("ioctl(SIOCGIFNETMASK)");
                // One interface that cannot be queried fails the whole list, not just its own
                // entry.
                return OS_ADAPTERS_FAILED;
            }
            facts.mask = SockaddrIpv4(query.ifr_netmask);
            if (ioctl(sock.fd, SIOCGIFHWADDR, &query) != 0) {
                perror("ioctl(SIOCGIFHWADDR)");
                return OS_ADAPTERS_FAILED;
            }
            memcpy(facts.mac, query.ifr_hwaddr.sa_data, sizeof facts.mac);
            if (ioctl(sock.fd, SIOCGIFMTU, &query) != 0) {
                perror("ioctl(SIOCGIFMTU)");
                return OS_ADAPTERS_FAILED;
            }
            facts.mtu = static_cast<uint32_t>(query.ifr_mtu);
        }
        out.push_back(std::move(facts));
    }
    return OS_ADAPTERS_OK;
}

void SetInterfaceQueryForTests(InterfaceQuery query) {
    std::lock_guard lock(g_queryMutex);
    g_testQuery = std::move(query);
}

}  // namespace qvport

using qvport::InterfaceFacts;

int OS_NetGetAdaptersInfo(void* buffer, uint32_t* length) {
    return qvport::FillList<_OS_ADAPTER_INFO>(
        buffer, length, [](_OS_ADAPTER_INFO& element, const InterfaceFacts& facts, uint32_t) {
            element.nAddressLength = qvport::kMacBytes;
            memcpy(element.abAddress, facts.mac, qvport::kMacBytes);
            strcpy_s(element.szName, sizeof element.szName, facts.name.c_str());
            qvport::DottedAddress(facts.ip, element.szIpAddress, sizeof element.szIpAddress);
            qvport::DottedAddress(facts.mask, element.szIpMask, sizeof element.szIpMask);
            strcpy_s(element.szDescription, sizeof element.szDescription, "Network interface");
        });
}

int OS_GetAdaptersAddresses(void* buffer, uint32_t* length) {
    return qvport::FillList<_OS_ADAPTER_ADDRESSES>(
        buffer, length, [](_OS_ADAPTER_ADDRESSES& element, const InterfaceFacts& facts, uint32_t index) {
            element.nIndex = index;
            memcpy(element.abAddress, facts.mac, qvport::kMacBytes);
            element.nAddressLength = qvport::kMacBytes;
            element.nMtu = facts.mtu;
            element.nIfType = qvport::NameStartsWith(facts.name, qvport::kWirelessPrefix) ? qvport::kIfTypeWireless
                                                                                          : qvport::kIfTypeEthernet;
        });
}

int EnumerateNetworkAdapters(_NET_AD_DESCR* descr, int* count) {
    if (descr == nullptr || count == nullptr) return 0;
    // The capacity must be read before *count is cleared for the early results; a negative one
    // counts as 0.
    const int capacity = std::max(*count, 0);
    *count = 0;
    const auto adapters = qvport::ReadList<_OS_ADAPTER_INFO>(OS_NetGetAdaptersInfo);
    int filled = 0;
    for (const auto& adapter : adapters) {
        // Adapters beyond the capacity are left out, and the result does not tell that there were
        // more.
        if (filled >= capacity) break;
        _NET_AD_DESCR& entry = descr[filled++];
        memset(&entry, 0, sizeof entry);
        strcpy_s(entry.name, sizeof entry.name, adapter.szDescription);
        if (char* cut = strstr(entry.name, " - ")) *cut = '\0';
        qvport::ColonMacText(adapter.abAddress, entry.mac_text, sizeof entry.mac_text);
        // The brackets are needed by the next call, which drops the first character whatever it
        // is.
        snprintf(entry.ip_text, sizeof entry.ip_text, "[%s]", adapter.szIpAddress);
        StringAddressToLongSquare(entry.ip_text, &entry.ip);
        snprintf(entry.mask_text, sizeof entry.mask_text, "[%s]", adapter.szIpMask);
        // Stays 0 when the second list cannot be read or does not hold this hardware address.
        entry.mtu = 0;
    }
    // The MTU is known by hardware address: each goes to the first adapter with that address.
    for (const auto& address : qvport::ReadList<_OS_ADAPTER_ADDRESSES>(OS_GetAdaptersAddresses)) {
        if (address.nAddressLength < qvport::kMacBytes) continue;
        char mac[32];
        qvport::ColonMacText(address.abAddress, mac, sizeof mac);
        for (int i = 0; i < filled; ++i) {
            if (strcmpi(descr[i].mac_text, mac) == 0) {
                descr[i].mtu =
                    (address.nMtu == 0 || address.nMtu == qvport::kMtuUnknown) ? qvport::kDefaultMtu : address.nMtu;
                break;
            }
        }
    }
    *count = filled;
    return filled;
}

void FindAdapterMTU(uint32_t ip, uint32_t* mtu) {
    if (mtu == nullptr) return;
    constexpr int kCapacity = 32;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kCapacity);
    int count = kCapacity;
    EnumerateNetworkAdapters(adapters.get(), &count);
    *mtu = qvport::kDefaultMtu;
    for (int i = 0; i < count; ++i) {
        // An MTU of 0 or 1400 is raised to 1500, while 9000 passes unchanged. Without a match the
        // default set before the loop stands.
        if (adapters[i].ip == ip) {
            *mtu = std::max(adapters[i].mtu, qvport::kDefaultMtu);
            break;
        }
    }
}

// Returns the number of adapters enumerated, at most 10, and not whether one matched: a match
// shows only in *ip, which is 0 otherwise. The text must use colons to match; letter case does not
// matter.
int IPAddressFromMACAddress(const char* macText, uint32_t* ip) {
    constexpr int kCapacity = 10;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kCapacity);
    int count = kCapacity;
    EnumerateNetworkAdapters(adapters.get(), &count);
    if (ip) *ip = 0;
    for (int i = 0; i < count && macText != nullptr; ++i) {
        if (strcmpi(adapters[i].mac_text, macText) == 0) {
            if (ip) *ip = adapters[i].ip;
            break;
        }
    }
    return count;
}

// The address asked for is handed back even when no adapter has it; the mask and hardware address
// then stay 0.
void FindAdapterAddresses(uint32_t ip, uint32_t* ipOut, uint32_t* mask, uint32_t* macLow, uint32_t* macHigh) {
    if (ipOut) *ipOut = ip;
    if (mask) *mask = 0;
    if (macLow) *macLow = 0;
    if (macHigh) *macHigh = 0;
    constexpr int kCapacity = 64;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kCapacity);
    int count = kCapacity;
    EnumerateNetworkAdapters(adapters.get(), &count);
    char wanted[kAddressTextBytes];
    ByteAddressToString(ip, wanted);
    for (int i = 0; i < count; ++i) {
        if (strcmp(adapters[i].ip_text, wanted) != 0) continue;  // a later match overwrites an earlier one
        if (mask) StringAddressToLongSquare(adapters[i].mask_text, mask);
        StringToMACAddress(adapters[i].mac_text, macLow, macHigh);
    }
}
